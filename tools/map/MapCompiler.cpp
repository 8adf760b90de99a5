/*
 * Compiles a text description of box-shaped rooms and point lights into a stage: a BSP tree,
 * textured polygons, lightmap pages, leaf visibility and light records. ParseStageSource fills the
 * StageSource that CompileStage reads, and WriteStageFiles encodes the result into five files.
 * CompileStage cuts space into a grid along the room coordinates, builds the tree and its leaves
 * from it, and derives walls, light and portals from those leaves. The order matters: light is
 * traced through the finished tree, and texture numbers must be final before lightmap patches are
 * packed. Leaf numbers tie the stages together, so leaves must not be reordered once the tree is
 * built.
 */
#include "tools/map/MapCompiler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <array>
#include <filesystem>
#include <functional>
#include <map>

namespace mapc {

namespace {

// A line of 0 means the error concerns the stage as a whole and gets no prefix; otherwise the
// message reads like "12: no room".
bool Fail(std::string* error, int line, const std::string& text) {
    if (error) *error = (line > 0 ? std::to_string(line) + ": " : std::string()) + text;
    return false;
}

// Accepts an optional sign and decimal digits, within one million either way. *v is written only
// on success. "+5" passes; "-" alone and "1.5" do not.
bool ParseInt(const std::string& s, int* v) {
    if (s.empty()) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    // Ten characters at most, sign included, so the sum below cannot overflow a long long before
    // the range test.
    if (i == s.size() || s.size() > 10) return false;
    long long x = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        x = x * 10 + (s[i] - '0');
    }
    if (s[0] == '-') x = -x;
    if (x < -1000000 || x > 1000000) return false;
    *v = int(x);
    return true;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> t;
    std::string cur;
    for (char c : line) {
        // '\r' counts as a blank so that files with CRLF line ends parse; '\n' never gets here
        // because the caller has already cut the lines.
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!cur.empty()) t.push_back(cur), cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) t.push_back(cur);
    return t;
}

} // namespace

// Reads one statement per line and stops at the first error. *out is cleared on entry and may be
// partly filled on failure, so use it only after a true result.
bool ParseStageSource(const std::string& text, StageSource* out, std::string* error) {
    *out = StageSource{};
    int lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // A last line without '\n' leaves pos one past the size, which ends the loop.
        pos = end + 1;
        ++lineNo;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::vector<std::string> t = Split(line);
        if (t.empty()) continue;
        const std::string& k = t[0];
        // Reads count tokens starting at token from. Values parsed before a bad token have already
        // been stored in dst when it returns false.
        auto ints = [&](size_t from, size_t count, int* dst) {
            if (t.size() < from + count) return false;
            for (size_t i = 0; i < count; ++i)
                if (!ParseInt(t[from + i], &dst[i])) return false;
            return true;
        };
        if (k == "room") {
            Room r{};
            r.line = lineNo;
            int v[6];
            if (!ints(1, 6, v)) return Fail(error, lineNo, "room needs six whole numbers X0 Y0 Z0 X1 Y1 Z1");
            // The statement word and six corners make 7 tokens, so three names give 10 and six
            // give 13. Other counts are refused rather than guessed at.
            if (t.size() != 10 && t.size() != 13) return Fail(error, lineNo, "room needs 3 or 6 texture names after its corners");
            for (int a = 0; a < 3; ++a) {
                r.min[a] = v[a];
                r.max[a] = v[a + 3];
                // Strict comparison gives each room a volume, so it covers at least one grid cell
                // and no wall rectangle has zero width.
                if (r.max[a] <= r.min[a]) return Fail(error, lineNo, "room is empty: each maximum must exceed its minimum");
            }
            // Slots are numbered axis * 2 + side, as Faces looks them up: 0 and 1 are the x walls,
            // 2 the floor, 3 the ceiling, 4 and 5 the z walls. With three names, the third covers
            // all four walls.
            if (t.size() == 10) {
                r.tex[0] = r.tex[1] = r.tex[4] = r.tex[5] = t[9];
            } else {
                r.tex[0] = t[9]; r.tex[1] = t[10]; r.tex[4] = t[11]; r.tex[5] = t[12];
            }
            r.tex[2] = t[7];
            r.tex[3] = t[8];
            for (const std::string& n : r.tex)
                if (n.size() >= fmt::MapTextureNameField) return Fail(error, lineNo, "texture name longer than 49 characters");
            out->rooms.push_back(r);
        } else if (k == "light") {
            Light l{};
            l.line = lineNo;
            int v[8];
            if (t.size() != 9 || !ints(1, 8, v)) return Fail(error, lineNo, "light needs X Y Z R G B RADIUS FLARE");
            for (int a = 0; a < 3; ++a) { l.pos[a] = v[a]; l.rgb[a] = v[3 + a]; }
            l.radius = v[6];
            l.flare = v[7];
            for (int c : l.rgb)
                if (c < 0 || c > 255) return Fail(error, lineNo, "light colour outside 0..255");
            // The lower bound keeps the division by the radius in LightAt defined, and the upper
            // one lets the radius fit the 16-bit field of the light record.
            if (l.radius <= 0 || l.radius > 65535) return Fail(error, lineNo, "light radius outside 1..65535");
            if (l.flare < 0 || l.flare > 10) return Fail(error, lineNo, "flare type outside 0..10");
            out->lights.push_back(l);
        } else if (k == "ambient") {
            // Ambient and texscale may be repeated, and the last one wins. Start and goal may
            // appear only once.
            if (t.size() != 4 || !ints(1, 3, out->ambient)) return Fail(error, lineNo, "ambient needs R G B");
            for (int c : out->ambient)
                if (c < 0 || c > 255) return Fail(error, lineNo, "ambient colour outside 0..255");
        } else if (k == "texscale") {
            // Zero must be refused because texture coordinates are divided by this value.
            if (t.size() != 2 || !ints(1, 1, &out->texScale) || out->texScale <= 0) return Fail(error, lineNo, "texscale needs one positive number");
        } else if (k == "start") {
            if (t.size() != 4 || !ints(1, 3, out->start)) return Fail(error, lineNo, "start needs X Y Z");
            // Lines count from 1, so a startLine of 0 doubles as "not seen yet". goalLine works
            // the same way.
            if (out->startLine) return Fail(error, lineNo, "second start point");
            out->startLine = lineNo;
        } else if (k == "goal") {
            if (t.size() != 4 || !ints(1, 3, out->goal)) return Fail(error, lineNo, "goal needs X Y Z");
            if (out->goalLine) return Fail(error, lineNo, "second goal point");
            out->goalLine = lineNo;
        } else {
            return Fail(error, lineNo, "unknown statement \"" + k + "\"");
        }
    }
    // CompileStage relies on this check: BuildGrid takes the first and last room coordinate, which
    // do not exist without a room.
    if (out->rooms.empty()) return Fail(error, lineNo, "no room");
    if (!out->startLine) return Fail(error, lineNo, "no start point");
    if (!out->goalLine) return Fail(error, lineNo, "no goal point");
    return true;
}

namespace {

// Distance in world units within which TraceNode treats a point as lying on a plane.
constexpr float kEps = 0.01f;

// The empty space as a grid of cells between the distinct room coordinates.
struct Grid {
    std::vector<int> c[3];                           // cell i along axis a spans c[a][i] .. c[a][i + 1]
    int n[3] = {};
    std::vector<int> owner;                          // last room holding the cell, -1 solid
    std::vector<int> prefix;                         // (n+1)^3 summed empty counts

    // The x index runs fastest, then y, then z. The prefix table uses the same order with one more
    // entry per axis.
    int Index(int i, int j, int k) const { return (k * n[1] + j) * n[0] + i; }
    bool Empty(int i, int j, int k) const {
        // Outside the grid counts as solid, so callers may ask about a neighbour without a range
        // check.
        if (i < 0 || j < 0 || k < 0 || i >= n[0] || j >= n[1] || k >= n[2]) return false;
        return owner[size_t(Index(i, j, k))] >= 0;
    }
    // Number of empty cells whose indices lie below i, j and k. It is 0 when one of the three is
    // 0.
    int P(int i, int j, int k) const { return prefix[size_t((k * (n[1] + 1) + j) * (n[0] + 1) + i)]; }
    // Empty cells in the half-open box lo..hi, from eight table entries. Along one axis this would
    // be P(hi) - P(lo); with three, overlaps taken off twice must be added back. The tree builder
    // asks this for each possible cut, so it must not scan cells.
    int Count(const int lo[3], const int hi[3]) const {
        return P(hi[0], hi[1], hi[2]) - P(lo[0], hi[1], hi[2]) - P(hi[0], lo[1], hi[2]) - P(hi[0], hi[1], lo[2]) +
               P(lo[0], lo[1], hi[2]) + P(lo[0], hi[1], lo[2]) + P(hi[0], lo[1], lo[2]) - P(lo[0], lo[1], lo[2]);
    }
};

void BuildGrid(const StageSource& src, Grid* g) {
    for (int a = 0; a < 3; ++a) {
        for (const Room& r : src.rooms) { g->c[a].push_back(r.min[a]); g->c[a].push_back(r.max[a]); }
        // Rooms spanning x 0..100 and 100..300 leave 0, 100, 300 here. With the border the axis
        // becomes -64, 0, 100, 300, 364, which makes four cells.
        std::sort(g->c[a].begin(), g->c[a].end());
        g->c[a].erase(std::unique(g->c[a].begin(), g->c[a].end()), g->c[a].end());
        // A layer of solid around everything, so every leaf is closed by planes on all sides.
        g->c[a].insert(g->c[a].begin(), g->c[a].front() - 64);
        g->c[a].push_back(g->c[a].back() + 64);
        g->n[a] = int(g->c[a].size()) - 1;
    }
    g->owner.assign(size_t(g->n[0]) * g->n[1] * g->n[2], -1);
    for (size_t ri = 0; ri < src.rooms.size(); ++ri) {
        const Room& r = src.rooms[ri];
        int lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            // Each room bound was put into the axis above, so lower_bound finds that exact value
            // and not just a near one.
            lo[a] = int(std::lower_bound(g->c[a].begin(), g->c[a].end(), r.min[a]) - g->c[a].begin());
            hi[a] = int(std::lower_bound(g->c[a].begin(), g->c[a].end(), r.max[a]) - g->c[a].begin());
        }
        // Rooms are written in source order, so where they overlap the later room becomes the
        // owner.
        for (int k = lo[2]; k < hi[2]; ++k)
            for (int j = lo[1]; j < hi[1]; ++j)
                for (int i = lo[0]; i < hi[0]; ++i) g->owner[size_t(g->Index(i, j, k))] = int(ri);
    }
    int s0 = g->n[0] + 1, s1 = g->n[1] + 1;
    g->prefix.assign(size_t(s0) * s1 * (g->n[2] + 1), 0);
    for (int k = 1; k <= g->n[2]; ++k)
        for (int j = 1; j <= g->n[1]; ++j)
            for (int i = 1; i <= g->n[0]; ++i) {
                // Entry (i, j, k) closes with cell (i - 1, j - 1, k - 1). The ascending loops
                // matter because the sum reads seven entries that must already be final.
                int v = g->Empty(i - 1, j - 1, k - 1) ? 1 : 0;
                g->prefix[size_t((k * s1 + j) * s0 + i)] = v + g->P(i - 1, j, k) + g->P(i, j - 1, k) + g->P(i, j, k - 1) -
                                                           g->P(i - 1, j - 1, k) - g->P(i - 1, j, k - 1) - g->P(i, j - 1, k - 1) +
                                                           g->P(i - 1, j - 1, k - 1);
            }
}

// Half-open, like the boxes given to Grid::Count.
struct LeafBox { int lo[3], hi[3]; };                // in cells

struct TreeBuilder {
    const Grid& g;
    fmt::BspFile& bsp;
    // Filled in step with bsp.leaves, so boxes[i] and leaves[i] describe the same leaf, once in
    // cells and once in world units.
    std::vector<LeafBox>& boxes;
    int maxDepth = 0;

    // Child reference: >= 0 node, -1 solid, <= -2 leaf (-2 - index).
    int Build(const int lo[3], const int hi[3], int depth) {
        maxDepth = std::max(maxDepth, depth);
        int vol = (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
        int e = g.Count(lo, hi);
        if (e == 0) return -1;
        // A region with no solid cell is one convex box and becomes a leaf without further cuts.
        if (e == vol) {
            boxes.push_back({{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}});
            fmt::BspLeaf leaf{};
            for (int a = 0; a < 3; ++a) { leaf.min[a] = float(g.c[a][size_t(lo[a])]); leaf.max[a] = float(g.c[a][size_t(hi[a])]); }
            bsp.leaves.push_back(leaf);
            // Leaf 0 is returned as -2 and leaf 3 as -5, which keeps -1 free for solid.
            return -2 - int(bsp.leaves.size() - 1);
        }
        // A region that gets here mixes empty and solid cells, so it has at least two cells and
        // some axis offers a cut.
        int bestAxis = -1, bestCut = 0, bestCost = 1 << 30, bestBalance = 1 << 30;
        for (int a = 0; a < 3; ++a)
            for (int cut = lo[a] + 1; cut < hi[a]; ++cut) {
                int l0[3] = {lo[0], lo[1], lo[2]}, l1[3] = {hi[0], hi[1], hi[2]};
                int h0[3] = {lo[0], lo[1], lo[2]}, h1[3] = {hi[0], hi[1], hi[2]};
                l1[a] = cut;
                h0[a] = cut;
                int cost = SideCost(l0, l1) + SideCost(h0, h1);
                int balance = std::abs(g.Count(l0, l1) - g.Count(h0, h1));
                // The cheaper pair of sides wins, and equal costs go to the cut that splits the
                // empty cells most evenly. On a full tie the earlier cut stays, so the same source
                // gives the same tree.
                if (cost < bestCost || (cost == bestCost && balance < bestBalance)) {
                    bestAxis = a; bestCut = cut; bestCost = cost; bestBalance = balance;
                }
            }
        int a = bestAxis;
        int l0[3] = {lo[0], lo[1], lo[2]}, l1[3] = {hi[0], hi[1], hi[2]};
        int h0[3] = {lo[0], lo[1], lo[2]}, h1[3] = {hi[0], hi[1], hi[2]};
        l1[a] = bestCut;
        h0[a] = bestCut;
        bool lowEmpty = g.Count(l0, l1) > 0, highEmpty = g.Count(h0, h1) > 0;
        // The front side must hold empty space; prefer a whole leaf in front, since a leaf may
        // only ever be a front child.
        bool frontHigh = highEmpty;
        // When both sides hold space, the low side goes in front only if it is a whole leaf and
        // the high side is not. This saves the extra node that Wrap would add.
        if (highEmpty && lowEmpty) frontHigh = !(IsFull(l0, l1) && !IsFull(h0, h1));
        float coord = float(g.c[size_t(a)][size_t(bestCut)]);
        // The slot is taken before the recursion, so a parent comes before its children and the
        // first call gets node 0, the root.
        size_t self = bsp.nodes.size();
        bsp.nodes.push_back({});
        fmt::BspNode node{};
        // The plane must be positive in front. For a cut at 100 with the high side in front it is
        // x - 100; with the low side in front it is 100 - x, so a point at 40 gives 60.
        node.plane[a] = frontHigh ? 1.0f : -1.0f;
        node.plane[3] = frontHigh ? -coord : coord;
        int front = frontHigh ? Build(h0, h1, depth + 1) : Build(l0, l1, depth + 1);
        int back = frontHigh ? Build(l0, l1, depth + 1) : Build(h0, h1, depth + 1);
        // The back field can hold only a node or -1, so a leaf returned for that side must first
        // be put behind a node.
        if (back <= -2) back = Wrap(back, node.plane);
        node.frontIsLeaf = front <= -2;
        node.front = front <= -2 ? -2 - front : front;
        node.back = back;
        // Stored by index and only now, because the recursive calls push nodes and may move the
        // vector's storage.
        bsp.nodes[self] = node;
        return int(self);
    }

    // A leaf behind a plane gets a node of its own that faces it, with solid behind.
    int Wrap(int leafRef, const float plane[4]) {
        fmt::BspNode w{};
        // Negating all four terms swaps the sides of the same plane, so the space behind the
        // parent lies in front of this node.
        for (int i = 0; i < 4; ++i) w.plane[i] = -plane[i];
        w.frontIsLeaf = true;
        w.front = -2 - leafRef;
        w.back = -1;
        bsp.nodes.push_back(w);
        return int(bsp.nodes.size() - 1);
    }

    bool IsFull(const int lo[3], const int hi[3]) const {
        return g.Count(lo, hi) == (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
    }

    // 0 for solid, 1 for a side whose empty cells form one box, 3 for anything else.
    int SideCost(const int lo[3], const int hi[3]) const {
        int e = g.Count(lo, hi);
        if (e == 0) return 0;
        int b0[3], b1[3];
        for (int a = 0; a < 3; ++a) {
            // The bounds start inside out, so the first slab with empty space sets both of them
            // through min and max.
            b0[a] = hi[a];
            b1[a] = lo[a];
            // Tests slabs one cell thick to find the bounding box of the empty cells along this
            // axis.
            for (int s = lo[a]; s < hi[a]; ++s) {
                int s0[3] = {lo[0], lo[1], lo[2]}, s1[3] = {hi[0], hi[1], hi[2]};
                s0[a] = s;
                s1[a] = s + 1;
                if (g.Count(s0, s1) > 0) { b0[a] = std::min(b0[a], s); b1[a] = std::max(b1[a], s + 1); }
            }
        }
        // The cells form one box exactly when they fill their bounding box. An L of three cells
        // bounded by 2 x 2 x 1 has 3 against 4 and costs 3.
        return e == (b1[0] - b0[0]) * (b1[1] - b0[1]) * (b1[2] - b0[2]) ? 1 : 3;
    }
};

// True when the segment s..e stays in empty space below this node. Running too deep or hitting a
// bad node index counts as blocked.
bool TraceNode(const fmt::BspFile& bsp, int node, const float s[3], const float e[3], int depth) {
    if (depth > 200 || node < 0 || size_t(node) >= bsp.nodes.size()) return false;
    const fmt::BspNode& n = bsp.nodes[size_t(node)];
    float ds = n.plane[0] * s[0] + n.plane[1] * s[1] + n.plane[2] * s[2] + n.plane[3];
    float de = n.plane[0] * e[0] + n.plane[1] * e[1] + n.plane[2] * e[2] + n.plane[3];
    // Points up to kEps behind the plane still count as in front, so a segment that runs along a
    // wall is not blocked by it.
    if (ds > -kEps && de > -kEps) return n.frontIsLeaf ? true : TraceNode(bsp, n.front, s, e, depth + 1);
    if (ds < -kEps && de < -kEps) return n.back < 0 ? false : TraceNode(bsp, n.back, s, e, depth + 1);
    if (n.back < 0) return false;
    // Fraction of the way from s to e where the plane is met: distances 30 and -10 give 30 / 40 =
    // 0.75.
    float t = ds / (ds - de);
    float p[3] = {s[0] + t * (e[0] - s[0]), s[1] + t * (e[1] - s[1]), s[2] + t * (e[2] - s[2])};
    // p ends one part and begins the other. Which end belongs to the front depends on the side s
    // is on, and both parts must be clear.
    const float* frontPart[2] = {ds > -kEps ? s : p, ds > -kEps ? p : e};
    const float* backPart[2] = {ds > -kEps ? p : s, ds > -kEps ? e : p};
    if (!TraceNode(bsp, n.back, backPart[0], backPart[1], depth + 1)) return false;
    return n.frontIsLeaf ? true : TraceNode(bsp, n.front, frontPart[0], frontPart[1], depth + 1);
}

// Boundary rectangles of one leaf face, merged greedily over cells of equal texture.
struct Rect {
    // The u axis is z for x walls and x otherwise; the v axis is z for floors and ceilings and y
    // otherwise.
    int axis, side;                                  // side 0: the face at the leaf's minimum
    float plane;                                     // coordinate of the face
    float u0, u1, v0, v1;                            // extents along the two other axes
    int tex, leaf;
};

// Finds the walls of one leaf by testing the cells just beyond its six sides, then joins cells of
// equal texture into rectangles. texIds grows over the calls for all leaves, so numbers given here
// are provisional until CompileStage sorts them by name.
void Faces(const Grid& g, const StageSource& src, const LeafBox& box, int leaf,
           std::map<std::string, int>& texIds, std::vector<Rect>* out) {
    for (int axis = 0; axis < 3; ++axis) {
        int ua = axis == 0 ? 2 : 0, va = axis == 1 ? 2 : 1;    // x-walls: (z, y); floors: (x, z); z-walls: (x, y)
        for (int side = 0; side < 2; ++side) {
            int layer = side == 0 ? box.lo[axis] : box.hi[axis] - 1;
            int beyond = side == 0 ? layer - 1 : layer + 1;
            int nu = box.hi[ua] - box.lo[ua], nv = box.hi[va] - box.lo[va];
            // -1 marks a cell that needs no wall, either because the space continues there or
            // because a rectangle already covers it.
            std::vector<int> tex(size_t(nu) * nv, -1);
            for (int v = 0; v < nv; ++v)
                for (int u = 0; u < nu; ++u) {
                    int cell[3], next[3];
                    cell[axis] = layer; cell[ua] = box.lo[ua] + u; cell[va] = box.lo[va] + v;
                    next[axis] = beyond; next[ua] = cell[ua]; next[va] = cell[va];
                    // An empty neighbour makes this cell an opening into another leaf, so no wall
                    // is drawn.
                    if (g.Empty(next[0], next[1], next[2])) continue;
                    // The last room holding this cell whose own face lies here gives the texture.
                    float coord = float(g.c[size_t(axis)][size_t(side == 0 ? layer : layer + 1)]);
                    int faceSlot = axis * 2 + side;
                    int pick = -1;
                    for (size_t ri = 0; ri < src.rooms.size(); ++ri) {
                        const Room& r = src.rooms[ri];
                        bool holds = true;
                        for (int a = 0; a < 3; ++a) {
                            float lo = float(g.c[size_t(a)][size_t(cell[a])]), hi = float(g.c[size_t(a)][size_t(cell[a] + 1)]);
                            if (lo < float(r.min[a]) || hi > float(r.max[a])) holds = false;
                        }
                        if (holds && float(side == 0 ? r.min[axis] : r.max[axis]) == coord) pick = int(ri);
                    }
                    if (pick < 0) pick = g.owner[size_t(g.Index(cell[0], cell[1], cell[2]))];
                    const std::string& name = src.rooms[size_t(pick)].tex[faceSlot];
                    auto it = texIds.find(name);
                    // The right side of an assignment is evaluated first in C++17, so a new name
                    // gets the table size before its own insertion: 0, then 1, then 2.
                    int id = it == texIds.end() ? (texIds[name] = int(texIds.size())) : it->second;
                    tex[size_t(v * nu + u)] = id;
                }
            // Greedy merge: widest run along u, then as many rows as match.
            for (int v = 0; v < nv; ++v)
                for (int u = 0; u < nu; ++u) {
                    int t = tex[size_t(v * nu + u)];
                    if (t < 0) continue;
                    int w = 1;
                    while (u + w < nu && tex[size_t(v * nu + u + w)] == t) ++w;
                    // A row joins only if all w cells match. A face of 3 x 2 cells in one texture
                    // gives w 3 and h 2, hence a single rectangle.
                    int h = 1;
                    for (;; ++h) {
                        if (v + h >= nv) break;
                        bool row = true;
                        for (int x = 0; x < w && row; ++x) row = tex[size_t((v + h) * nu + u + x)] == t;
                        if (!row) break;
                    }
                    // Covered cells are cleared so that the scan does not start another rectangle
                    // in them.
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) tex[size_t((v + y) * nu + u + x)] = -1;
                    Rect r{};
                    r.axis = axis; r.side = side; r.tex = t; r.leaf = leaf;
                    r.plane = float(g.c[size_t(axis)][size_t(side == 0 ? box.lo[axis] : box.hi[axis])]);
                    r.u0 = float(g.c[size_t(ua)][size_t(box.lo[ua] + u)]);
                    r.u1 = float(g.c[size_t(ua)][size_t(box.lo[ua] + u + w)]);
                    r.v0 = float(g.c[size_t(va)][size_t(box.lo[va] + v)]);
                    r.v1 = float(g.c[size_t(va)][size_t(box.lo[va] + v + h)]);
                    out->push_back(r);
                }
        }
    }
}

// Position and size in texels on a lightmap page; spacing is the world distance between two
// samples.
struct Patch { int x, y, w, h; float spacing; };

// The line along axis through pos: the axis and the two other coordinates.
std::array<float, 3> LineKey(int axis, const float pos[3]) {
    // Float keys compare reliably here: the coordinates come from whole numbers of about a million
    // at most, which a float holds exactly.
    int a = axis == 0 ? 1 : 0, b = axis == 2 ? 1 : 2;
    return {float(axis), pos[a], pos[b]};
}

// Light arriving at p, on the lightmap's 0..255 scale; normal may be null for a point in the air.
// The lightmap is added signed and doubled to the texture, so about 64 leaves a texture as it is.
void LightAt(const StageSource& src, const fmt::BspFile& bsp, const float p[3], const float* normal, float out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = float(src.ambient[c]);
    for (const Light& l : src.lights) {
        float lp[3] = {float(l.pos[0]), float(l.pos[1]), float(l.pos[2])};
        float d[3] = {lp[0] - p[0], lp[1] - p[1], lp[2] - p[2]};
        float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The cheap tests on distance and angle come before SegmentClear, which walks the tree.
        if (dist >= float(l.radius)) continue;
        float lambert = 1.0f;
        if (normal) {
            // A light exactly at p has no direction, so it counts as head-on instead of dividing
            // by zero.
            float cosine = dist > 0 ? (d[0] * normal[0] + d[1] * normal[1] + d[2] * normal[2]) / dist : 1.0f;
            if (cosine <= 0) continue;
            // A lit surface keeps 0.35 even at a grazing angle and reaches 1 when it faces the
            // light.
            lambert = 0.35f + 0.65f * cosine;
        }
        if (!SegmentClear(bsp, p, lp)) continue;
        // Falls off linearly to 0 at the radius. A channel of 255 with radius 400, seen head-on
        // from 100 away, adds 255 * 0.75 * 0.4 = 76.5.
        float k = (1.0f - dist / float(l.radius)) * lambert * 0.4f;
        for (int c = 0; c < 3; ++c) out[c] += float(l.rgb[c]) * k;
    }
    // Only the top needs a limit, since ambient and the light terms are never negative.
    for (int c = 0; c < 3; ++c) out[c] = std::min(255.0f, out[c]);
}


// Portal flow for the PVS: a leaf is visible from a source portal when some straight line through
// the source, every portal on the way and the target can exist. Each target portal is clipped by
// the source's plane and by separating planes between the source and the portal last passed;
// tolerances only ever keep more, so the result never hides a leaf a line reaches.
using Poly = std::vector<std::array<double, 3>>;

struct PlaneD { double n[3], d; };

// Signed distance from the plane. It is in world units only when n has unit length, which the eps
// tolerances rely on.
double Dist(const PlaneD& p, const std::array<double, 3>& v) { return p.n[0] * v[0] + p.n[1] * v[1] + p.n[2] * v[2] + p.d; }

// Keeps the part of poly with distance >= -eps.
Poly ClipFront(const Poly& poly, const PlaneD& pl, double eps) {
    Poly out;
    size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const auto& a = poly[i];
        const auto& b = poly[(i + 1) % n];
        double da = Dist(pl, a), db = Dist(pl, b);
        if (da >= -eps) out.push_back(a);
        if ((da >= -eps) != (db >= -eps)) {
            // Cuts where the distance is -eps, not 0. With da 3, db -1 and eps 0.01, t is 3.01 / 4
            // = 0.7525. The divisor cannot be 0 because the two ends lie on different sides of
            // -eps.
            double t = (da + eps) / (da - db);
            out.push_back({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t});
        }
    }
    // Fewer than three points enclose no area. Clearing them lets callers use empty() as the test
    // for nothing left.
    if (out.size() < 3) out.clear();
    return out;
}

// Clips target by the planes through an edge of source and a corner of pass that have the source
// behind and the pass in front.
Poly ClipToSeparators(const Poly& source, const Poly& pass, Poly target, double eps) {
    for (size_t i = 0; i < source.size() && !target.empty(); ++i) {
        const auto& v1 = source[i];
        const auto& v2 = source[(i + 1) % source.size()];
        for (const auto& w : pass) {
            double e1[3] = {v2[0] - v1[0], v2[1] - v1[1], v2[2] - v1[2]}, e2[3] = {w[0] - v1[0], w[1] - v1[1], w[2] - v1[2]};
            // The cross product of the source edge and the line to w is normal to the plane
            // through all three points.
            PlaneD pl{{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]}, 0};
            double len = std::sqrt(pl.n[0] * pl.n[0] + pl.n[1] * pl.n[1] + pl.n[2] * pl.n[2]);
            // w lies on the line of the edge, so the three points define no plane.
            if (len < 1e-6) continue;
            for (double& c : pl.n) c /= len;
            pl.d = -(pl.n[0] * v1[0] + pl.n[1] * v1[1] + pl.n[2] * v1[2]);
            // The first source corner clearly off the plane decides the side; the rest lie on the
            // same side because the source is convex and the plane runs through one of its edges.
            int side = 0;
            for (const auto& s : source) {
                double d = Dist(pl, s);
                if (d < -eps) { side = -1; break; }
                if (d > eps) { side = 1; break; }
            }
            if (side == 0) continue;                 // the source lies in this plane
            if (side > 0) { for (double& c : pl.n) c = -c; pl.d = -pl.d; }
            // If part of the pass lies on the source's side, the plane does not separate the two
            // and clipping by it could drop space a line can reach.
            bool separates = true;
            for (const auto& q : pass) separates = separates && Dist(pl, q) >= -eps;
            if (!separates) continue;
            target = ClipFront(target, pl, eps);
            if (target.empty()) break;
        }
    }
    return target;
}

} // namespace

// True when the straight line from a to b meets no solid. A tree without nodes counts as blocked,
// and a line that only touches a wall within kEps counts as clear.
bool SegmentClear(const fmt::BspFile& bsp, const float a[3], const float b[3]) {
    if (bsp.nodes.empty()) return false;
    return TraceNode(bsp, 0, a, b, 0);
}

// Runs all steps from grid to statistics. *out is cleared first and may be partly filled after a
// false result. The source must hold at least one room, as ParseStageSource ensures.
bool CompileStage(const StageSource& src, CompiledStage* out, std::string* error) {
    *out = CompiledStage{};
    Grid g;
    BuildGrid(src, &g);
    std::vector<LeafBox> boxes;
    TreeBuilder tb{g, out->bsp, boxes};
    int lo[3] = {0, 0, 0}, hi[3] = {g.n[0], g.n[1], g.n[2]};
    int root = tb.Build(lo, hi, 0);
    if (root <= -2) {
        // Cannot happen with the solid border around the grid, but keep node 0 a node.
        fmt::BspNode top{};
        top.plane[3] = 1;                            // always in front
        top.frontIsLeaf = true;
        top.front = -2 - root;
        top.back = -1;
        out->bsp.nodes.push_back(top);
    }
    // The depth counts recursive calls, and Wrap can put one more node below a counted one, hence
    // the margin of 2. A maxDepth of 97 passes and 98 fails.
    if (tb.maxDepth + 2 > 99) return Fail(error, 0, "the tree is deeper than the game's 100-node walk");
    size_t leaves = out->bsp.leaves.size();
    // Polygons store their leaf as a 16-bit number.
    if (leaves > 65535) return Fail(error, 0, "more than 65535 leaves");

    for (const Light& l : src.lights) {
        if (fmt::BspLocateLeaf(out->bsp, float(l.pos[0]), float(l.pos[1]), float(l.pos[2])) < 0)
            return Fail(error, l.line, "light stands in solid");
    }
    // The start is tested 45 units above its given height, so a start point placed on the floor
    // still falls inside the room. The goal below is tested at its own height.
    if (fmt::BspLocateLeaf(out->bsp, float(src.start[0]), float(src.start[1]) + 45, float(src.start[2])) < 0)
        return Fail(error, src.startLine, "start point is not inside a room");
    if (fmt::BspLocateLeaf(out->bsp, float(src.goal[0]), float(src.goal[1]), float(src.goal[2])) < 0)
        return Fail(error, src.goalLine, "goal point is not inside a room");

    // Boundary rectangles.
    std::map<std::string, int> texIds;
    std::vector<Rect> rects;
    // boxes and leaves are parallel, so i serves as the leaf number of the rectangles.
    for (size_t i = 0; i < boxes.size(); ++i) Faces(g, src, boxes[i], int(i), texIds, &rects);
    // This limit also keeps texture numbers within the 8-bit field of the polygon.
    if (texIds.size() > fmt::MapMaxTextures) return Fail(error, 0, "more than 100 textures");
    // Texture numbers in name order, so the table reads well and builds repeat.
    std::vector<std::string> names(texIds.size());
    {
        int next = 0;
        std::map<int, int> remap;
        // The map iterates in name order while the ids follow first use. If "wall" got 0 and
        // "floor" got 1, they become floor 0 and wall 1.
        for (auto& [name, id] : texIds) { remap[id] = next; names[size_t(next)] = name; ++next; }
        for (Rect& r : rects) r.tex = remap[r.tex];
    }
    // From here on the order is fixed: patches, pageOf and the polygons all use the same index as
    // rects. A stable sort keeps the leaf order among equal textures.
    std::stable_sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) { return a.tex < b.tex; });

    // Lightmap patches, packed in texture order so both numbers never decrease.
    std::vector<Patch> patches(rects.size());
    std::vector<int> pageOf(rects.size());
    int page = 0, shelfX = 0, shelfY = 0, shelfH = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        float extent = std::max(r.u1 - r.u0, r.v1 - r.v0);
        // Samples lie at least 16 units apart, and further on surfaces longer than 1920. A length
        // of 3000 gives spacing 25 and 120 steps, so no patch exceeds 123 texels and it always
        // fits on a page.
        float spacing = std::max(16.0f, std::ceil(extent / 120.0f));
        Patch p{};
        p.spacing = spacing;
        // A width of 100 at spacing 16 takes 7 steps, thus 8 samples, and 10 texels with the
        // border.
        p.w = int(std::ceil((r.u1 - r.u0) / spacing)) + 3;   // samples plus a border texel each side
        p.h = int(std::ceil((r.v1 - r.v0) / spacing)) + 3;
        // Patches fill a shelf from left to right. A full shelf starts the next one below its
        // tallest patch, and a full page starts a new page; earlier gaps are not revisited.
        if (shelfX + p.w > fmt::LightmapSize) { shelfX = 0; shelfY += shelfH; shelfH = 0; }
        if (shelfY + p.h > fmt::LightmapSize) { ++page; shelfX = 0; shelfY = 0; shelfH = 0; }
        p.x = shelfX;
        p.y = shelfY;
        shelfX += p.w;
        shelfH = std::max(shelfH, p.h);
        patches[i] = p;
        pageOf[i] = page;
    }
    size_t pageCount = rects.empty() ? 0 : size_t(page) + 1;
    if (pageCount > fmt::MapMaxLightmaps) return Fail(error, 0, "more than 100 lightmap pages");
    out->pages.assign(pageCount, fmt::Lightmap{});

    // Every polygon corner, by the axis-aligned line it lies on, for the T-junction fix.
    std::map<std::array<float, 3>, std::vector<float>> lines;
    for (const Rect& r : rects) {
        int ua = r.axis == 0 ? 2 : 0, va = r.axis == 1 ? 2 : 1;
        const float cs[4][2] = {{r.u0, r.v0}, {r.u1, r.v0}, {r.u1, r.v1}, {r.u0, r.v1}};
        for (const auto& c : cs) {
            float pos[3];
            pos[r.axis] = r.plane; pos[ua] = c[0]; pos[va] = c[1];
            // A corner lies on three axis-parallel lines and is recorded under each, so an edge
            // can find it whichever way it runs.
            for (int along = 0; along < 3; ++along) lines[LineKey(along, pos)].push_back(pos[along]);
        }
    }
    for (auto& [key, v] : lines) {
        // Sorted and free of repeats, because the outline code below takes the values in order and
        // must not add a vertex twice.
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    }
    size_t vertexTotal = 0;
    // Polygons and their baked light.
    for (size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        const Patch& pa = patches[i];
        int ua = r.axis == 0 ? 2 : 0, va = r.axis == 1 ? 2 : 1;
        float normal[3] = {0, 0, 0};
        // Side 0 is the wall at the leaf's minimum, so its normal points up the axis.
        normal[r.axis] = r.side == 0 ? 1.0f : -1.0f;   // faces into the leaf
        fmt::MapPolygon poly{};
        for (int a = 0; a < 3; ++a) poly.normal[a] = normal[a];
        poly.leaf = uint16_t(r.leaf);
        poly.texture = uint8_t(r.tex);
        poly.lightmap = uint8_t(pageOf[i]);
        const float corner[4][2] = {{r.u0, r.v0}, {r.u1, r.v0}, {r.u1, r.v1}, {r.u0, r.v1}};
        auto vertexAt = [&](float cu, float cv) {
            float pos[3];
            pos[r.axis] = r.plane; pos[ua] = cu; pos[va] = cv;
            fmt::MapVertex v{};
            v.x = pos[0]; v.y = pos[1]; v.z = pos[2];
            // Texture coordinates come from world position, so a texture runs on unbroken across
            // neighbouring polygons in the same plane. Walls use -y.
            float scale = float(src.texScale);
            if (r.axis == 1) { v.u = pos[0] / scale; v.v = pos[2] / scale; }
            else if (r.axis == 0) { v.u = pos[2] / scale; v.v = -pos[1] / scale; }
            else { v.u = pos[0] / scale; v.v = -pos[1] / scale; }
            // The 1.5 skips the border texel and lands on the centre of the first sample. A point
            // 32 units from u0 at spacing 16 is at texel 3.5 of the patch.
            v.lu = (float(pa.x) + 1.5f + (cu - r.u0) / pa.spacing) / 256.0f;
            v.lv = (float(pa.y) + 1.5f + (cv - r.v0) / pa.spacing) / 256.0f;
            return v;
        };
        // The outline takes in every corner of another polygon that lies on one of its edges, so
        // neighbours share their edge vertices and no crack opens at a T-junction. A centre vertex
        // fans the outline into triangles.
        std::vector<std::array<float, 2>> outline;
        for (int e = 0; e < 4; ++e) {
            const float* c0 = corner[e];
            const float* c1 = corner[(e + 1) % 4];
            outline.push_back({c0[0], c0[1]});
            // k tells which of the two coordinates changes along this edge; the other one stays
            // fixed.
            int k = c0[0] != c1[0] ? 0 : 1;
            int along = k == 0 ? ua : va;
            float pos[3];
            pos[r.axis] = r.plane; pos[ua] = c0[0]; pos[va] = c0[1];
            auto it = lines.find(LineKey(along, pos));
            if (it == lines.end()) continue;
            float lo = std::min(c0[k], c1[k]), hi = std::max(c0[k], c1[k]);
            std::vector<float> mid;
            // Strictly between the ends, since both corners are pushed by their own edges.
            for (float t : it->second)
                if (t > lo && t < hi) mid.push_back(t);
            // The stored values ascend, but two of the four edges run downwards, and the outline
            // must keep one direction.
            if (c1[k] < c0[k]) std::reverse(mid.begin(), mid.end());
            for (float t : mid) outline.push_back(k == 0 ? std::array<float, 2>{t, c0[1]} : std::array<float, 2>{c0[0], t});
        }
        // One place is kept for the centre. Fourteen outline points make 14 triangles and 42
        // indices, which stays within the limit of 48.
        if (outline.size() > fmt::MapMaxPolyVertices - 1) {
            outline.clear();                         // too many to take in: the plain rectangle
            for (const auto& c : corner) outline.push_back({c[0], c[1]});
        }
        poly.vertices.push_back(vertexAt((r.u0 + r.u1) * 0.5f, (r.v0 + r.v1) * 0.5f));
        for (const auto& o : outline) poly.vertices.push_back(vertexAt(o[0], o[1]));
        // Clockwise as seen from the side the normal faces.
        auto P = [&](size_t k) { const fmt::MapVertex& v = poly.vertices[k]; return std::array<float, 3>{v.x, v.y, v.z}; };
        // The first triangle settles the winding for all, because the fan turns one way around its
        // centre. If its cross product points against the normal, the two outer indices are
        // swapped.
        auto a0 = P(0), a1 = P(1), a2 = P(2);
        float e1[3] = {a1[0] - a0[0], a1[1] - a0[1], a1[2] - a0[2]}, e2[3] = {a2[0] - a0[0], a2[1] - a0[1], a2[2] - a0[2]};
        float cr[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        bool forward = cr[0] * normal[0] + cr[1] * normal[1] + cr[2] * normal[2] > 0;
        size_t n = outline.size();
        for (size_t k = 0; k < n; ++k) {
            // Vertex 0 is the centre, so outline points start at 1. The last triangle wraps round:
            // with four points, k 3 joins vertices 4 and 1.
            uint8_t b1 = uint8_t(1 + k), b2 = uint8_t(1 + (k + 1) % n);
            poly.indices.insert(poly.indices.end(), {0, forward ? b1 : b2, forward ? b2 : b1});
        }
        vertexTotal += poly.vertices.size();
        poly.flags = 0;
        out->map.polygons.push_back(std::move(poly));

        fmt::Lightmap& lm = out->pages[size_t(pageOf[i])];
        int su = pa.w - 2, sv = pa.h - 2;            // sample columns and rows
        std::vector<float> samples(size_t(su) * sv * 3);
        for (int y = 0; y < sv; ++y)
            for (int x = 0; x < su; ++x) {
                float pos[3];
                // Lifted half a unit off the wall, so the light traces start in open space and not
                // in the surface.
                pos[r.axis] = r.plane + normal[r.axis] * 0.5f;
                // The last step can pass the edge and is held there: on a width of 100, sample 7
                // falls at 112, is cut to 100 and then pulled in to 99.5.
                pos[ua] = std::min(r.u1, r.u0 + float(x) * pa.spacing);
                pos[va] = std::min(r.v1, r.v0 + float(y) * pa.spacing);
                // Pull samples off the edges a little so they do not sit inside a neighbouring wall.
                pos[ua] = std::clamp(pos[ua], r.u0 + 0.5f, r.u1 - 0.5f);
                // Clamp needs its lower bound not above the upper one. Sides are whole numbers of
                // at least 1, so at worst both bounds meet in the middle.
                pos[va] = std::clamp(pos[va], r.v0 + 0.5f, r.v1 - 0.5f);
                LightAt(src, out->bsp, pos, normal, &samples[size_t(y * su + x) * 3]);
            }
        for (int y = 0; y < pa.h; ++y)
            for (int x = 0; x < pa.w; ++x) {
                // Border texels repeat the nearest sample, so filtering at the edge of a polygon
                // does not pick up a neighbouring patch. With 8 samples, texels 0 and 1 both take
                // sample 0, and texels 8 and 9 take sample 7.
                int sx = std::clamp(x - 1, 0, su - 1), sy = std::clamp(y - 1, 0, sv - 1);
                uint8_t* t = lm.At(pa.x + x, pa.y + y);
                for (int c = 0; c < 3; ++c) t[c] = uint8_t(std::lround(samples[size_t(sy * su + sx) * 3 + size_t(c)]));
            }
    }
    if (vertexTotal > fmt::MapMaxVertices) return Fail(error, 0, "more than 65535 vertices");
    out->map.textures = names;
    for (int a = 0; a < 3; ++a) { out->map.start[a] = src.start[a]; out->map.goal[a] = src.goal[a]; }

    // Leaf colours from the light at the middle of each leaf, at an object's height; the game shows
    // 2 v + 80, so v is chosen to make that about 1.6 times the light.
    for (fmt::BspLeaf& l : out->bsp.leaves) {
        // Sixty units above the floor, but at least one below the ceiling: a leaf 40 high is
        // sampled at 39.
        float p[3] = {(l.min[0] + l.max[0]) * 0.5f, std::min(l.max[1] - 1.0f, l.min[1] + 60.0f), (l.min[2] + l.max[2]) * 0.5f};
        float rgb[3];
        LightAt(src, out->bsp, p, nullptr, rgb);
        // Light 100 gives (160 - 80) / 2 = 40, which is shown as 160. Light of 50 or less stores
        // 0, and the cap of 87 is shown as 254, still within a byte.
        for (int c = 0; c < 3; ++c) l.colour[c] = uint8_t(std::clamp((rgb[c] * 1.6f - 80.0f) * 0.5f, 0.0f, 87.0f));
    }

    // Portals between leaves that share a face, and the conservative portal flood.
    struct Portal { int from, to, axis, dir; float coord, lo[3], hi[3]; };
    std::vector<Portal> portals;
    // For each leaf, the indices of the portals that lead out of it.
    std::vector<std::vector<int>> leaving(leaves);
    for (size_t i = 0; i < leaves; ++i)
        for (size_t j = 0; j < leaves; ++j) {
            if (i == j) continue;
            const fmt::BspLeaf &A = out->bsp.leaves[i], &B = out->bsp.leaves[j];
            for (int a = 0; a < 3; ++a) {
                // Exact comparison works because both values come from the same grid coordinate.
                // Only the leaf on the low side matches, so a shared face is found once and the
                // twin below covers the way back.
                if (A.max[a] != B.min[a]) continue;
                Portal p{int(i), int(j), a, 1, A.max[a], {}, {}};
                bool area = true;
                for (int b = 0; b < 3; ++b) {
                    p.lo[b] = std::max(A.min[b], B.min[b]);
                    p.hi[b] = std::min(A.max[b], B.max[b]);
                    // Leaves that touch only along an edge or at a corner share no area and get no
                    // portal.
                    if (b != a && p.hi[b] <= p.lo[b]) area = false;
                }
                if (!area) continue;
                p.lo[a] = p.hi[a] = p.coord;
                portals.push_back(p);
                leaving[i].push_back(int(portals.size() - 1));
                Portal q = p;
                q.from = int(j); q.to = int(i); q.dir = -1;
                portals.push_back(q);
                leaving[j].push_back(int(portals.size() - 1));
            }
        }
    auto mightSee = [&](const Portal& p, const Portal& q) {
        // Some of q strictly in front of p, and some of p strictly behind q.
        float qFront = p.dir > 0 ? q.hi[p.axis] - p.coord : p.coord - q.lo[p.axis];
        float pBehind = q.dir > 0 ? p.lo[q.axis] - q.coord : q.coord - p.hi[q.axis];
        return qFront > 0 && pBehind < 0;
    };
    auto polyOf = [](const Portal& p) {
        int u = p.axis == 0 ? 1 : 0, v = p.axis == 2 ? 1 : 2;
        Poly poly;
        // The corners run around the rectangle, so neighbouring entries form its edges. The
        // clipping code depends on that, but not on the direction of the turn.
        const double corner[4][2] = {{p.lo[u], p.lo[v]}, {p.hi[u], p.lo[v]}, {p.hi[u], p.hi[v]}, {p.lo[u], p.hi[v]}};
        for (const auto& c : corner) {
            std::array<double, 3> q{};
            q[size_t(p.axis)] = p.coord; q[size_t(u)] = c[0]; q[size_t(v)] = c[1];
            poly.push_back(q);
        }
        return poly;
    };
    std::vector<Poly> shapes;
    for (const Portal& p : portals) shapes.push_back(polyOf(p));
    out->pvs.assign(leaves * leaves, 0);
    std::vector<uint8_t> onPath(leaves, 0);
    for (size_t i = 0; i < leaves; ++i) {
        // A leaf always sees itself, even when it has no portals.
        out->pvs[i * leaves + i] = 1;
        for (int pi : leaving[i]) {
            const Portal& p = portals[size_t(pi)];
            // Positive on the side the source portal leads to; what lies behind it cannot be
            // reached through that portal.
            PlaneD front{{0, 0, 0}, 0};
            front.n[p.axis] = p.dir;
            front.d = -double(p.dir) * p.coord;
            // Depth-first through the leaves a line from the source portal can enter; a straight
            // line enters each convex leaf once, so a leaf is never twice on one path.
            std::function<void(int, const Poly&, bool)> flow = [&](int leaf, const Poly& pass, bool first) {
                out->pvs[i * leaves + size_t(leaf)] = 1;
                onPath[size_t(leaf)] = 1;
                for (int qi : leaving[size_t(leaf)]) {
                    const Portal& q = portals[size_t(qi)];
                    if (onPath[size_t(q.to)] || q.to == int(i) || !mightSee(p, q)) continue;
                    // Clipping starts from the whole portal each time, since the part that remains
                    // depends on the path taken to it.
                    Poly target = ClipFront(shapes[size_t(qi)], front, 0.01);
                    // On the first step the pass is the source portal itself, so no plane can
                    // separate the two and only the front plane applies.
                    if (!first && !target.empty()) target = ClipToSeparators(shapes[size_t(pi)], pass, target, 0.01);
                    if (target.empty()) continue;
                    // The clipped part is handed on as the next pass, so the view can narrow along
                    // the path and the search ends where nothing is left.
                    flow(q.to, target, false);
                }
                // Released on the way back, because another path may enter this leaf through a
                // different opening and see further from it.
                onPath[size_t(leaf)] = 0;
            };
            onPath[i] = 1;
            flow(p.to, shapes[size_t(pi)], true);
            onPath[i] = 0;
        }
    }
    size_t ones = 0;
    for (size_t i = 0; i < leaves; ++i)
        for (size_t j = 0; j < leaves; ++j) {
            // A line of sight works both ways, so a pair found from either end is set for both.
            // This makes the matrix symmetric.
            uint8_t v = out->pvs[i * leaves + j] | out->pvs[j * leaves + i];
            out->pvs[i * leaves + j] = out->pvs[j * leaves + i] = v;
        }
    for (uint8_t v : out->pvs) ones += v;

    for (const Light& l : src.lights) {
        fmt::LightDef d{};
        for (int c = 0; c < 3; ++c) { d.colour[c] = l.rgb[c] / 255.0; d.position[c] = l.pos[c]; }
        d.radius = uint16_t(l.radius);
        d.flare = uint8_t(l.flare);
        out->lights.push_back(d);
    }

    Stats& s = out->stats;
    s.polygons = out->map.polygons.size();
    s.vertices = vertexTotal;
    s.nodes = out->bsp.nodes.size();
    s.leaves = leaves;
    s.pages = pageCount;
    // Share of ones in the matrix, diagonal included. Two leaves that see each other give 4 / 4 =
    // 1, and two that do not give 0.5.
    s.pvsDensity = leaves ? double(ones) / double(leaves * leaves) : 0;
    s.depth = tb.maxDepth;
    return true;
}

// Encodes all five files in memory before touching the disk, so a stage that breaks a format limit
// replaces nothing.
bool WriteStageFiles(const CompiledStage& st, const std::string& dir, int level, int stageNumber, std::string* error) {
    // The two numbers are joined without a separator and become a prefix: level 1 and stage 2 give
    // "12map.dat" inside dir.
    std::string base = (std::filesystem::path(dir) / (std::to_string(level) + std::to_string(stageNumber))).string();
    fmt::Bytes map, lm, bsp, pvs, lights;
    if (!fmt::WriteMap(st.map, &map, error)) return false;
    if (!fmt::WriteLightmaps(st.pages, &lm, error)) return false;
    if (!fmt::WriteBsp(st.bsp, &bsp, error)) return false;
    fmt::WritePvs(st.pvs, st.bsp.leaves.size(), &pvs);
    fmt::WriteLights(st.lights, &lights);
    std::error_code ec;
    // The overload with an error code does not throw. Its result is not examined; what is reported
    // is a failed file write.
    std::filesystem::create_directories(dir, ec);
    const std::pair<const char*, const fmt::Bytes*> files[] = {
        {"map.dat", &map}, {"lightmap.dat", &lm}, {"bsp.dat", &bsp}, {"pvs.dat", &pvs}, {"lights.dat", &lights}};
    // Stops at the first file that cannot be written; files written before it stay in place.
    for (auto [name, data] : files)
        if (!fmt::WriteFileAtomic(base + name, *data)) {
            if (error) *error = "cannot write " + base + name;
            return false;
        }
    return true;
}

} // namespace mapc
