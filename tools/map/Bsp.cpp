// The solid-leaf tree: structural brushes split by their own side planes until every leaf is
// wholly inside a brush (solid) or outside all of them (empty). Detail brushes are cut in later,
// inside the leaves they touch.
#include <algorithm>
#include <cmath>

#include "tools/map/Pipeline.h"

namespace mapc {

namespace {

// Side planes face out and the windings are already cut to the piece. PieceSide trusts the box, so
// whoever changes sides must call Bounds again.
struct Piece {                                   // a brush, or the part of one inside a node
    std::vector<BrushSide> sides;
    Vec3 mins, maxs;
};

void Bounds(Piece* p) {
    p->mins = {1e30, 1e30, 1e30};
    p->maxs = {-1e30, -1e30, -1e30};
    for (const BrushSide& s : p->sides)
        for (const Vec3& v : s.w)
            for (int a = 0; a < 3; ++a) {
                p->mins[a] = std::min(p->mins[a], v[a]);
                p->maxs[a] = std::max(p->maxs[a], v[a]);
            }
}

// -1 back, 1 front, 0 across (by its windings).
int PieceSide(const Piece& p, const Plane& pl) {
    // The box first: exact for axial planes.
    double lo = 0, hi = 0;
    // Takes for each axis the box corner that gives the smallest and the greatest distance. With
    // the plane x = 64, a box from 64 to 128 has lo - d = 0 and counts as in front, one from 0 to
    // 64 as behind; touching the plane is not being across it.
    for (int a = 0; a < 3; ++a) {
        double n = pl.n[a];
        lo += n * (n > 0 ? p.mins[a] : p.maxs[a]);
        hi += n * (n > 0 ? p.maxs[a] : p.mins[a]);
    }
    if (lo - pl.d >= -kOnPlane) return 1;
    if (hi - pl.d <= kOnPlane) return -1;
    bool front = false, back = false;
    for (const BrushSide& s : p.sides)
        for (const Vec3& v : s.w) {
            double d = pl.Dist(v);
            front |= d > kOnPlane;
            back |= d < -kOnPlane;
        }
    if (front && back) return 0;
    return front ? 1 : -1;
}

double Volume(const Piece& p, const PlaneTable& planes) {
    if (p.sides.empty() || p.sides[0].w.empty()) return 0;
    Vec3 corner = p.sides[0].w[0];
    double v = 0;
    for (const BrushSide& s : p.sides)
        if (s.w.size() >= 3) v += WindingArea(s.w) * -planes[s.plane].Dist(corner) / 3.0;
    return v;
}

// Cuts a piece in two along the plane. The flags say which outputs were filled; when both parts
// turn out too small, neither is.
void SplitPiece(const Piece& p, int plane, const PlaneTable& planes, Piece* front, Piece* back, bool* hasFront, bool* hasBack) {
    const Plane& pl = planes[plane];
    Winding mid = BaseWinding(pl);
    for (const BrushSide& s : p.sides) {
        ClipWinding(&mid, planes[s.plane].Flipped(), 0);
        if (mid.empty()) break;
    }
    *hasFront = *hasBack = false;
    if (mid.size() < 3 || WindingArea(mid) < 1.0) {
        // The plane only grazes the piece: it lies on one side.
        int side = PieceSide(p, pl);
        // f and b are the farthest reaches in front and behind, and the larger one takes the whole
        // piece when PieceSide cannot decide: 3 in front against 0.5 behind goes to the front.
        double f = 0, b = 0;
        for (const BrushSide& s : p.sides)
            for (const Vec3& v : s.w) {
                f = std::max(f, pl.Dist(v));
                b = std::min(b, pl.Dist(v));
            }
        if (side > 0 || (side == 0 && f > -b)) { *front = p; *hasFront = true; }
        else { *back = p; *hasBack = true; }
        return;
    }
    Piece parts[2];
    for (const BrushSide& s : p.sides) {
        Winding f, b;
        Side cls = SplitWinding(s.w, pl, &f, &b);
        BrushSide c = s;
        if (cls == Side::Front || (cls == Side::Cross && f.size() >= 3)) {
            c.w = cls == Side::Front ? s.w : f;
            parts[0].sides.push_back(c);
        }
        if (cls == Side::Back || (cls == Side::Cross && b.size() >= 3)) {
            c.w = cls == Side::Back ? s.w : b;
            parts[1].sides.push_back(c);
        }
    }
    BrushSide cap;
    cap.tested = true;
    cap.plane = plane ^ 1;                       // the front part faces back across the cut
    cap.w = mid;
    parts[0].sides.push_back(cap);
    cap.plane = plane;
    std::reverse(cap.w.begin(), cap.w.end());
    parts[1].sides.push_back(cap);
    for (int k = 0; k < 2; ++k) {
        Bounds(&parts[k]);
        // A solid needs four sides at least, and a part under one cubic unit is dropped as a
        // sliver.
        bool ok = parts[k].sides.size() >= 4 && Volume(parts[k], planes) >= 1.0;
        if (!ok) continue;
        if (k == 0) { *front = std::move(parts[0]); *hasFront = true; }
        else { *back = std::move(parts[1]); *hasBack = true; }
    }
}

// The convex space a node holds: its boundary planes (facing out) and their windings.
struct Region {
    // sides[i] is the winding on planes[i]; the two lists must grow in step, since SplitRegion
    // pairs them by index.
    std::vector<Plane> planes;
    std::vector<Winding> sides;
};

// Two planes an axis, both facing out: a minimum of -16 becomes normal -1 with d 16. Each of the
// six windings is then cut by the other five planes.
Region BoxRegion(Vec3 mins, Vec3 maxs) {
    Region r;
    for (int a = 0; a < 3; ++a) {
        Plane hi, lo;
        hi.n[a] = 1;
        hi.d = maxs[a];
        lo.n[a] = -1;
        lo.d = -mins[a];
        r.planes.push_back(hi);
        r.planes.push_back(lo);
    }
    for (const Plane& p : r.planes) {
        Winding w = BaseWinding(p);
        for (const Plane& q : r.planes)
            if (&q != &p) ClipWinding(&w, q.Flipped(), 0);
        r.sides.push_back(std::move(w));
    }
    return r;
}

constexpr double kRegionCut = 0.1;               // a plane nearer than this to all of a region leaves it whole

// 1 or -1: the region lies wholly in front of or behind the plane; 0: the plane cuts it.
int RegionSide(const Region& r, const Plane& pl) {
    // Starting from 0 means an empty region, or one that stays within the margin on both sides, is
    // reported as behind.
    double lo = 0, hi = 0;
    for (const Winding& w : r.sides)
        for (const Vec3& v : w) {
            const double d = pl.Dist(v);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    if (hi <= kRegionCut) return -1;
    if (lo >= -kRegionCut) return 1;
    return 0;
}

void SplitRegion(const Region& r, const Plane& pl, Region* front, Region* back) {
    *front = Region{};
    *back = Region{};
    // A plane that cuts nothing hands the whole region to one side and leaves the other empty.
    // Build and Insert take an empty region as none and then work with the node's box alone.
    if (const int side = RegionSide(r, pl)) {
        *(side > 0 ? front : back) = r;
        return;
    }
    Winding mid = BaseWinding(pl);
    for (size_t i = 0; i < r.sides.size(); ++i) {
        ClipWinding(&mid, r.planes[i].Flipped(), 0);
        Winding f, b;
        Side cls = SplitWinding(r.sides[i], pl, &f, &b);
        if (cls == Side::Front) f = r.sides[i];
        if (cls == Side::Back) b = r.sides[i];
        if (f.size() >= 3) {
            front->planes.push_back(r.planes[i]);
            front->sides.push_back(std::move(f));
        }
        if (b.size() >= 3) {
            back->planes.push_back(r.planes[i]);
            back->sides.push_back(std::move(b));
        }
    }
    if (mid.size() >= 3 && !front->sides.empty() && !back->sides.empty()) {
        // The new wall faces out of each part, so the front gets the flipped plane. Without it the
        // mid of a later cut would not be trimmed here.
        front->planes.push_back(pl.Flipped());
        front->sides.push_back(mid);
        back->planes.push_back(pl);
        back->sides.push_back(std::move(mid));
    }
}

void RegionBounds(const Region& r, Vec3* mins, Vec3* maxs) {
    *mins = {1e30, 1e30, 1e30};
    *maxs = {-1e30, -1e30, -1e30};
    for (const Winding& w : r.sides)
        for (const Vec3& v : w)
            for (int a = 0; a < 3; ++a) {
                (*mins)[a] = std::min((*mins)[a], v[a]);
                (*maxs)[a] = std::max((*maxs)[a], v[a]);
            }
}

struct Builder {
    const PlaneTable& planes;
    // tree.nodes grows while Build recurses, so nodes are reached by index each time; a reference
    // kept across a call could dangle.
    Tree& tree;

    bool Axial(int plane) const {
        const Vec3& n = planes[plane].n;
        return std::fabs(n.x) == 1 || std::fabs(n.y) == 1 || std::fabs(n.z) == 1;
    }

    // The plane of an untested side that splits fewest pieces and balances best; axial first.
    int Choose(const std::vector<Piece>& pieces) const {
        std::vector<int> candidates;
        for (const Piece& p : pieces)
            for (const BrushSide& s : p.sides)
                if (!s.tested) candidates.push_back(s.plane & ~1);
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        if (candidates.empty()) return -1;
        // Big nodes try a spread of the candidates; the tree stays good and the time bounded.
        size_t stride = std::max<size_t>(1, candidates.size() / 96);
        int best = -1;
        long bestScore = 0;
        for (int pass = 0; pass < 2 && best < 0; ++pass)
            for (size_t ci = 0; ci < candidates.size(); ci += stride) {
                int c = candidates[ci];
                if (Axial(c) != (pass == 0)) continue;
                const Plane& pl = planes[c];
                long front = 0, back = 0, split = 0;
                for (const Piece& p : pieces) {
                    int side = PieceSide(p, pl);
                    if (side > 0) ++front;
                    else if (side < 0) ++back;
                    else ++split;
                }
                if (split == 0 && (front == 0 || back == 0)) {
                    // Only the pieces' own faces lie on it: still useful when it closes a side.
                    bool own = false;
                    for (const Piece& p : pieces)
                        for (const BrushSide& s : p.sides) own |= !s.tested && (s.plane & ~1) == c;
                    if (!own) continue;
                }
                // One split weighs as much as an imbalance of five. 4 in front, 2 behind and 1
                // split score 5 + 2 = 7; 5 in front and 2 behind score 3 and win. On a tie the
                // lower plane number stays.
                long score = 5 * split + std::labs(front - back);
                if (best < 0 || score < bestScore) { best = c; bestScore = score; }
            }
        return best;
    }

    // With a region (detail inside a leaf), a plane that does not cut the space makes no node:
    // the pieces beyond it lie outside and go, so no leaf is left without volume.
    int Build(std::vector<Piece> pieces, Vec3 mins, Vec3 maxs, const Region* region = nullptr) {
        int self = int(tree.nodes.size());
        tree.nodes.emplace_back();
        if (region && region->sides.empty()) region = nullptr;
        if (region) RegionBounds(*region, &mins, &maxs);
        tree.nodes[size_t(self)].mins = mins;
        tree.nodes[size_t(self)].maxs = maxs;
        int plane = Choose(pieces);
        // side tells where the region lies, so a piece wholly on the other side cannot reach it
        // and goes. The rest are kept uncut with the plane marked as tested, which makes Choose
        // move on and the loop end.
        for (int side; region && plane >= 0 && (side = RegionSide(*region, planes[plane])) != 0; plane = Choose(pieces)) {
            std::vector<Piece> kept;
            for (Piece& p : pieces) {
                if (PieceSide(p, planes[plane]) == -side) continue;
                for (BrushSide& s : p.sides)
                    if ((s.plane & ~1) == plane) s.tested = true;
                kept.push_back(std::move(p));
            }
            pieces = std::move(kept);
        }
        // All the planes of any remaining piece have been used on the way down, so it fills the
        // whole node and the leaf is solid; without pieces it is empty.
        if (plane < 0) {
            tree.nodes[size_t(self)].solid = !pieces.empty();
            return self;
        }
        std::vector<Piece> sides[2];
        for (const Piece& p : pieces) {
            Piece f, b;
            bool hf, hb;
            int s = PieceSide(p, planes[plane]);
            if (s > 0) { f = p; hf = true; hb = false; }
            else if (s < 0) { b = p; hb = true; hf = false; }
            else SplitPiece(p, plane, planes, &f, &b, &hf, &hb);
            if (hf) sides[0].push_back(std::move(f));
            if (hb) sides[1].push_back(std::move(b));
        }
        // A plane is used once on a way down: marking its sides in both lists takes it out of the
        // children's candidates, and so the recursion ends.
        for (auto& list : sides)
            for (Piece& p : list)
                for (BrushSide& s : p.sides)
                    if ((s.plane & ~1) == plane) s.tested = true;
        Vec3 cmins[2] = {mins, mins}, cmaxs[2] = {maxs, maxs};
        const Plane& pl = planes[plane];
        // Only axial planes tighten the box. The chosen number is even and faces the positive way,
        // so testing for 1 is enough: x = 64 in a box from 0 to 256 leaves 64 to 256 in front and
        // 0 to 64 behind. A sloped plane leaves both children the parent's box.
        for (int a = 0; a < 3; ++a)
            if (pl.n[a] == 1) { cmins[0][a] = pl.d; cmaxs[1][a] = pl.d; }
        tree.nodes[size_t(self)].plane = plane;
        Region parts[2];
        if (region) SplitRegion(*region, pl, &parts[0], &parts[1]);
        int f = Build(std::move(sides[0]), cmins[0], cmaxs[0], region ? &parts[0] : nullptr);
        int b = Build(std::move(sides[1]), cmins[1], cmaxs[1], region ? &parts[1] : nullptr);
        tree.nodes[size_t(self)].child[0] = f;
        tree.nodes[size_t(self)].child[1] = b;
        return self;
    }
};

} // namespace

// Builds the tree from the structural brushes alone, though detail widens the box too, so that
// InsertDetail later finds its pieces inside it.
void BuildTree(Scene& scene, Tree* tree) {
    *tree = Tree{};
    std::vector<Piece> pieces;
    Vec3 mins{1e30, 1e30, 1e30}, maxs{-1e30, -1e30, -1e30};
    for (const Brush& b : scene.brushes) {
        for (int a = 0; a < 3; ++a) {
            mins[a] = std::min(mins[a], b.mins[a]);
            maxs[a] = std::max(maxs[a], b.maxs[a]);
        }
        if (b.detail) continue;
        Piece p;
        p.sides = b.sides;
        p.mins = b.mins;
        p.maxs = b.maxs;
        pieces.push_back(std::move(p));
    }
    for (int a = 0; a < 3; ++a) {
        mins[a] -= 16;
        maxs[a] += 16;
    }
    tree->mins = mins;
    tree->maxs = maxs;
    Builder bld{scene.planes, *tree};
    tree->root = bld.Build(std::move(pieces), mins, maxs);
    // The outside is one more node, not solid, that no child link leads to, so walks from the root
    // do not meet it.
    tree->outside = int(tree->nodes.size());
    tree->nodes.emplace_back();
}

namespace {

// Counts empty leaves front first and gives each the same number as leaf and as cluster; solid
// ones are passed over.
void Clusters(Tree& t, int node, size_t* count) {
    TreeNode& n = t.nodes[size_t(node)];
    if (n.plane < 0) {
        if (!n.solid) n.leaf = n.cluster = int((*count)++);
        return;
    }
    Clusters(t, n.child[0], count);
    Clusters(t, n.child[1], count);
}

// Pushes the detail pieces down to the empty leaves they reach and builds each such leaf into a
// subtree of its own.
void Insert(Builder& bld, int node, std::vector<Piece> pieces, const Region& region) {
    if (pieces.empty()) return;
    Tree& t = bld.tree;
    if (t.IsLeaf(node)) {
        if (t.nodes[size_t(node)].solid) return;
        // Read before Build, which appends nodes and may move the array.
        const int cluster = t.nodes[size_t(node)].cluster;
        const Vec3 mins = t.nodes[size_t(node)].mins, maxs = t.nodes[size_t(node)].maxs;
        size_t first = t.nodes.size();
        int sub = bld.Build(std::move(pieces), mins, maxs, region.sides.empty() ? nullptr : &region);
        // All the new cells keep the cluster of the leaf they came from, so visibility found on
        // the structural tree still applies to them.
        for (size_t i = first; i < t.nodes.size(); ++i) t.nodes[i].cluster = cluster;
        // The parent's link and the faces' node numbers stay good this way; the copy left at sub
        // is reached by nothing.
        t.nodes[size_t(node)] = t.nodes[size_t(sub)];    // the leaf's slot takes the subtree's root
        return;
    }
    const int plane = t.nodes[size_t(node)].plane;
    std::vector<Piece> sides[2];
    for (const Piece& p : pieces) {
        Piece f, b;
        bool hf = false, hb = false;
        int s = PieceSide(p, bld.planes[plane]);
        if (s > 0) { f = p; hf = true; }
        else if (s < 0) { b = p; hb = true; }
        else SplitPiece(p, plane, bld.planes, &f, &b, &hf, &hb);
        if (hf) sides[0].push_back(std::move(f));
        if (hb) sides[1].push_back(std::move(b));
    }
    for (auto& list : sides)
        for (Piece& p : list)
            for (BrushSide& s : p.sides)
                if ((s.plane & ~1) == (plane & ~1)) s.tested = true;
    const int front = t.nodes[size_t(node)].child[0], back = t.nodes[size_t(node)].child[1];
    Region parts[2];
    SplitRegion(region, bld.planes[plane], &parts[0], &parts[1]);
    Insert(bld, front, std::move(sides[0]), parts[0]);
    Insert(bld, back, std::move(sides[1]), parts[1]);
}

} // namespace

size_t NumberClusters(Tree* tree) {
    size_t count = 0;
    Clusters(*tree, tree->root, &count);
    return count;
}

void InsertDetail(Scene& scene, Tree* tree) {
    std::vector<Piece> pieces;
    for (const Brush& b : scene.brushes) {
        if (!b.detail) continue;
        Piece p;
        p.sides = b.sides;
        p.mins = b.mins;
        p.maxs = b.maxs;
        pieces.push_back(std::move(p));
    }
    Builder bld{scene.planes, *tree};
    Insert(bld, tree->root, std::move(pieces), BoxRegion(tree->mins, tree->maxs));
}

namespace {

// Drops a face through the tree and keeps the parts that end in empty leaves; what lies in solid
// is gone.
void Filter(const Scene& s, const Tree& t, Face f, int node, std::vector<Face>* out) {
    const TreeNode& n = t.nodes[size_t(node)];
    if (n.plane < 0) {
        if (n.solid) return;
        f.node = node;
        out->push_back(std::move(f));
        return;
    }
    // A face on the node's plane goes to the side it looks at, decided by plane number and not by
    // distance, so rounding cannot send it into the wall behind.
    if (f.plane == n.plane) return Filter(s, t, std::move(f), n.child[0], out);
    if (f.plane == (n.plane ^ 1)) return Filter(s, t, std::move(f), n.child[1], out);
    Winding fr, bk;
    Side cls = SplitWinding(f.w, s.planes[n.plane], &fr, &bk);
    if (cls == Side::Front || cls == Side::On) return Filter(s, t, std::move(f), n.child[0], out);
    if (cls == Side::Back) return Filter(s, t, std::move(f), n.child[1], out);
    Face b = f;
    f.w = std::move(fr);
    b.w = std::move(bk);
    if (f.w.size() >= 3) Filter(s, t, std::move(f), n.child[0], out);
    if (b.w.size() >= 3) Filter(s, t, std::move(b), n.child[1], out);
}

} // namespace

void FilterFaces(const Scene& scene, const Tree& tree, std::vector<Face>* faces) {
    std::vector<Face> out;
    for (Face& f : *faces) Filter(scene, tree, std::move(f), tree.root, &out);
    *faces = std::move(out);
}

namespace {

// Needs the leaf numbers from WriteGameTree, so PlaceFaces can only run after it.
void EmptyLeavesUnder(const Tree& t, int node, std::vector<int>* out) {
    const TreeNode& n = t.nodes[size_t(node)];
    if (n.plane < 0) {
        if (!n.solid && n.leaf >= 0) out->push_back(node);
        return;
    }
    EmptyLeavesUnder(t, n.child[0], out);
    EmptyLeavesUnder(t, n.child[1], out);
}

double BoxVolume(const fmt::BspLeaf& l) {
    return double(l.max[0] - l.min[0]) * double(l.max[1] - l.min[1]) * double(l.max[2] - l.min[2]);
}

} // namespace

// Gives each face one game leaf under its structural leaf, the one whose box grows least to hold
// it, and stores the grown box at once, so later faces measure against it. A face already inside a
// box grows it by 0; one reaching 64 units past a 64 cube in x, and no further elsewhere, costs
// 262144. The first of equals wins.
void PlaceFaces(const Tree& tree, std::vector<Face>* faces, fmt::BspFile* bsp) {
    std::vector<Face> kept;
    std::vector<int> under;
    for (Face& f : *faces) {
        under.clear();
        EmptyLeavesUnder(tree, f.node, &under);
        if (under.empty()) continue;                 // the detail fills the whole leaf
        fmt::BspLeaf grown{};
        int best = -1;
        double bestGrowth = 0;
        for (int node : under) {
            fmt::BspLeaf g = bsp->leaves[size_t(tree.nodes[size_t(node)].leaf)];
            const double before = BoxVolume(g);
            for (const Vec3& v : f.w)
                for (int a = 0; a < 3; ++a) {
                    g.min[a] = std::min(g.min[a], float(v[a]));
                    g.max[a] = std::max(g.max[a], float(v[a]));
                }
            const double growth = BoxVolume(g) - before;
            if (best < 0 || growth < bestGrowth) {
                best = node;
                bestGrowth = growth;
                grown = g;
            }
        }
        f.node = best;
        bsp->leaves[size_t(tree.nodes[size_t(best)].leaf)] = grown;
        kept.push_back(std::move(f));
    }
    *faces = std::move(kept);
}

namespace {

// Writes the nodes in the game's form, where the front holds a leaf or a node and the back is a
// node or -1 for solid. Everything in Emit that flips or adds nodes serves this shape.
struct GameWriter {
    const Scene& s;
    Tree& t;
    fmt::BspFile& out;
    int depth = 0;
    std::vector<signed char> solid;                  // -1 not known yet

    bool Solid(int node) {
        signed char& known = solid[size_t(node)];
        if (known < 0) {
            const TreeNode& n = t.nodes[size_t(node)];
            known = n.plane < 0 ? n.solid : (Solid(n.child[0]) && Solid(n.child[1]));
        }
        return known != 0;
    }
    static void Set(fmt::BspNode* g, const Plane& p) {
        g->plane[0] = float(p.n.x);
        g->plane[1] = float(p.n.y);
        g->plane[2] = float(p.n.z);
        // The game's plane is a x + b y + c z + w, so the distance changes sign.
        g->plane[3] = float(-p.d);
    }
    // Writes the subtree of a node that is not all solid; returns the game node index.
    int Emit(int node, int d) {
        depth = std::max(depth, d + 1);
        const TreeNode& n = t.nodes[size_t(node)];
        // The slot is taken before the children are written, so the root is node 0, but filled
        // last, since the vector may move meanwhile.
        int slot = int(out.nodes.size());
        out.nodes.emplace_back();
        if (n.plane < 0) {
            // A lone empty leaf: a node that always holds it.
            fmt::BspNode g{};
            // With a zero normal and 1 as the last term the sum is 1 for every point, so every
            // point is in front.
            g.plane[3] = 1;
            g.frontIsLeaf = true;
            g.front = n.leaf;
            g.back = -1;
            out.nodes[size_t(slot)] = g;
            return slot;
        }
        int f = n.child[0], b = n.child[1];
        Plane p = s.planes[n.plane];
        bool fs = Solid(f), bs = Solid(b);
        // The caller rules out a node that is solid on both sides, so after the swap the front is
        // not solid. A solid front and leaf 5 behind become front 5, back -1, with the plane
        // flipped.
        if (fs) {                                    // the front must hold something: flip
            std::swap(f, b);
            std::swap(fs, bs);
            p = p.Flipped();
        }
        fmt::BspNode g{};
        Set(&g, p);
        const TreeNode& fn = t.nodes[size_t(f)];
        if (fn.plane < 0) {
            g.frontIsLeaf = true;
            g.front = fn.leaf;
        } else {
            g.frontIsLeaf = false;
            g.front = Emit(f, d + 1);
        }
        if (bs) {
            g.back = -1;
        } else if (t.nodes[size_t(b)].plane < 0) {
            // A leaf behind: a node facing it with solid behind.
            fmt::BspNode w{};
            // Only the front can name a leaf, so the one behind gets a node of its own. The
            // flipped plane puts everything that comes here in front of it.
            Set(&w, p.Flipped());
            w.frontIsLeaf = true;
            w.front = t.nodes[size_t(b)].leaf;
            w.back = -1;
            g.back = int(out.nodes.size());
            out.nodes.push_back(w);
            depth = std::max(depth, d + 2);
        } else {
            g.back = Emit(b, d + 1);
        }
        out.nodes[size_t(slot)] = g;
        return slot;
    }
};

// The empty cells in tree order; the cells of one cluster share a game leaf, numbered in the
// order their first cell comes.
void NumberLeaves(Tree& t, int node, std::vector<int>* cells, std::vector<int>* clusterLeaf, int* leaves) {
    // Cells of clusters 3, 3 and 1 in that order get leaves 0, 0 and 1. This replaces any number
    // the leaf had from Clusters, so leaf and cluster can differ from now on.
    TreeNode& n = t.nodes[size_t(node)];
    if (n.plane < 0) {
        if (n.solid) return;
        cells->push_back(node);
        if (n.cluster >= 0) {
            if (size_t(n.cluster) >= clusterLeaf->size()) clusterLeaf->resize(size_t(n.cluster) + 1, -1);
            int& shared = (*clusterLeaf)[size_t(n.cluster)];
            if (shared < 0) shared = (*leaves)++;
            n.leaf = shared;
        } else {
            n.leaf = (*leaves)++;
        }
        return;
    }
    NumberLeaves(t, n.child[0], cells, clusterLeaf, leaves);
    NumberLeaves(t, n.child[1], cells, clusterLeaf, leaves);
}

} // namespace

// Returns the number of empty cells, which can exceed the number of leaves. A tree without empty
// space gives no nodes or leaves and a depth of 0.
size_t WriteGameTree(const Scene& scene, Tree& tree, fmt::BspFile* out, int* depth) {
    out->nodes.clear();
    out->leaves.clear();
    std::vector<int> cells, clusterLeaf;
    int leaves = 0;
    NumberLeaves(tree, tree.root, &cells, &clusterLeaf, &leaves);
    out->leaves.resize(size_t(leaves));
    std::vector<uint8_t> seen(size_t(leaves), 0);
    for (int node : cells) {
        const TreeNode& n = tree.nodes[size_t(node)];
        fmt::BspLeaf& l = out->leaves[size_t(n.leaf)];
        for (int a = 0; a < 3; ++a) {
            // A shared leaf gets the box around all its cells: 0 to 64 and 64 to 128 give 0 to
            // 128. seen is set only after the three axes, so the first cell fills them all.
            const bool first = !seen[size_t(n.leaf)];
            l.min[a] = first ? float(n.mins[a]) : std::min(l.min[a], float(n.mins[a]));
            l.max[a] = first ? float(n.maxs[a]) : std::max(l.max[a], float(n.maxs[a]));
        }
        seen[size_t(n.leaf)] = 1;
    }
    GameWriter w{scene, tree, *out, 0, {}};
    w.solid.assign(tree.nodes.size(), -1);
    if (!cells.empty()) w.Emit(tree.root, 0);
    *depth = w.depth;
    return cells.size();
}

} // namespace mapc
