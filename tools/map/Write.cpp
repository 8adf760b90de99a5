// Faces to the game's polygons, and the placement text beside the stage files.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>

#include "tools/formats/Bytes.h"
#include "tools/map/Pipeline.h"

namespace mapc {

namespace {

// Every face corner, in cells of 64 units, so an edge finds the corners lying on it.
struct CornerGrid {
    std::unordered_map<long long, std::vector<Vec3>> cells;
    // Twenty bits an axis; the mask turns cell -1 into 0xFFFFF. Cells 2^20 apart share a key,
    // which does no harm, since Add and OnEdge both measure real distances.
    static long long Key(long long x, long long y, long long z) { return ((x & 0xFFFFF) << 40) | ((y & 0xFFFFF) << 20) | (z & 0xFFFFF); }
    // floor, not a cast, so that -1 falls in cell -1 and 1 in cell 0.
    static long long Cell(double v) { return (long long)std::floor(v / 64.0); }
    void Add(Vec3 v) {
        auto& c = cells[Key(Cell(v.x), Cell(v.y), Cell(v.z))];
        for (const Vec3& o : c)
            if (Length(o - v) < 0.01) return;
        c.push_back(v);
    }
    // Corners strictly inside the segment, in order from a.
    void OnEdge(Vec3 a, Vec3 b, std::vector<Vec3>* out) const {
        out->clear();
        Vec3 d = b - a;
        double len2 = Dot(d, d);
        if (len2 < 1e-6) return;
        std::vector<std::pair<double, Vec3>> found;
        long long lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            // Widened by the same 0.01 that the distance test below allows, so a corner just over
            // a cell border is still looked up.
            lo[k] = Cell(std::min(a[k], b[k]) - 0.01);
            hi[k] = Cell(std::max(a[k], b[k]) + 0.01);
        }
        std::vector<long long> keys;
        // An edge along x from 0 to 1024 with y = z = 0 spans cells -1..16 by -1..0 by -1..0,
        // which is 72 keys. A slanted edge fills a box in all three axes, and its count grows with
        // the cube of the length.
        if ((hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1) <= 4096) {
            for (long long x = lo[0]; x <= hi[0]; ++x)
                for (long long y = lo[1]; y <= hi[1]; ++y)
                    for (long long z = lo[2]; z <= hi[2]; ++z) keys.push_back(Key(x, y, z));
        } else {
            // A long slanted edge: the cells round points 32 units apart along it.
            const double len = std::sqrt(len2);
            const int steps = int(std::ceil(len / 32.0));
            for (int i = 0; i <= steps; ++i) {
                const Vec3 p = a + d * (double(i) / steps);
                for (long long x = Cell(p.x) - 1; x <= Cell(p.x) + 1; ++x)
                    for (long long y = Cell(p.y) - 1; y <= Cell(p.y) + 1; ++y)
                        for (long long z = Cell(p.z) - 1; z <= Cell(p.z) + 1; ++z) keys.push_back(Key(x, y, z));
            }
            // The blocks of 27 cells round neighbouring points overlap; without this a corner
            // would be found several times over.
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        }
        for (long long key : keys) {
            auto it = cells.find(key);
            if (it == cells.end()) continue;
            for (const Vec3& v : it->second) {
                // t runs from 0 at a to 1 at b. Times the length it is a distance in units, so
                // corners within 0.05 of either end count as the ends themselves and are left out.
                double t = Dot(v - a, d) / len2;
                if (t * std::sqrt(len2) < 0.05 || (1 - t) * std::sqrt(len2) < 0.05) continue;
                if (Length(a + d * t - v) > 0.01) continue;
                found.push_back({t, v});
            }
        }
        // The corners were found in the order of the keys, but the caller puts them into an
        // outline, which needs them from a to b.
        std::sort(found.begin(), found.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
        for (const auto& f : found) out->push_back(f.second);
    }
};

} // namespace

// Gives each face the corners of its neighbours that lie on its edges, so that faces meet vertex
// to vertex without cracks, then cuts it into polygons within the vertex limit. patches[i] must
// belong to faces[i].
void EmitPolygons(const Scene& scene, const Tree& tree, const std::vector<Face>& faces, const std::vector<Patch>& patches,
                  double luxel, fmt::MapFile* map) {
    // Filled from all the faces before the first is emitted, as an edge may need a corner of a
    // later face.
    CornerGrid grid;
    for (const Face& f : faces)
        for (const Vec3& v : f.w) grid.Add(v);
    std::vector<Vec3> mid;
    for (size_t i = 0; i < faces.size(); ++i) {
        const Face& f = faces[i];
        const Patch& p = patches[i];
        const Plane& pl = scene.planes[f.plane];
        Winding w;
        for (size_t k = 0; k < f.w.size(); ++k) {
            w.push_back(f.w[k]);
            grid.OnEdge(f.w[k], f.w[(k + 1) % f.w.size()], &mid);
            w.insert(w.end(), mid.begin(), mid.end());
        }
        // Start the fans at a corner of the face, not a point on an edge.
        auto vertex = [&](Vec3 v) {
            fmt::MapVertex m{};
            m.x = float(v.x);
            m.y = float(v.y);
            m.z = float(v.z);
            m.u = float((Dot(v, f.tex.axis[0]) + f.tex.offset[0]) / f.tex.size[0]);
            m.v = float((Dot(v, f.tex.axis[1]) + f.tex.offset[1]) / f.tex.size[1]);
            // The position in luxels, less the patch's start, plus its place on the page. With
            // luxel 16, s0 8 and p.x 20, a coordinate of 160 gives 20 + 1.5 + 10 - 8 = 23.5, which
            // is then divided by the page size.
            m.lu = float((p.x + 1.5 + v[p.axis[0]] / luxel - p.s0) / fmt::LightmapSize);
            m.lv = float((p.y + 1.5 + v[p.axis[1]] / luxel - p.t0) / fmt::LightmapSize);
            return m;
        };
        // Taken from the face's own corners: the first three points of w may lie on one edge, and
        // their cross product would be zero.
        bool forward = Dot(Cross(f.w[1] - f.w[0], f.w[2] - f.w[0]), pl.n) > 0;
        // Too many points for one polygon: cut along lines between points that do not share an
        // edge, so every cut crosses the inside and no point of the outline lies on one.
        std::vector<std::vector<size_t>> pieces, todo(1);
        for (size_t k = 0; k < w.size(); ++k) todo[0].push_back(k);
        while (!todo.empty()) {
            std::vector<size_t> piece = std::move(todo.back());
            todo.pop_back();
            const size_t m = piece.size();
            bool cut = false;
            // Tries the middle first, then ever further to both sides. A piece within the limit
            // skips the loop and is kept whole.
            for (size_t d = 0; m > fmt::MapMaxPolyVertices && d < m / 2 && !cut; ++d)
                for (size_t j : {m / 2 + d, m / 2 - d}) {
                    // Such a j would leave one side with just two points.
                    if (j < 2 || j + 1 >= m) continue;
                    // Both parts keep the two ends of the cut. With 20 points and j = 10, a is
                    // 0..10 and b is 10..19 and 0, eleven each.
                    std::vector<size_t> a(piece.begin(), piece.begin() + std::ptrdiff_t(j) + 1), b(piece.begin() + std::ptrdiff_t(j), piece.end());
                    b.push_back(piece[0]);
                    Winding wa, wb;
                    for (size_t k : a) wa.push_back(w[k]);
                    for (size_t k : b) wb.push_back(w[k]);
                    // A part whose points all lie along one edge has no area; try another cut.
                    if (WindingArea(wa) < 0.01 || WindingArea(wb) < 0.01) continue;
                    todo.push_back(std::move(b));
                    todo.push_back(std::move(a));
                    cut = true;
                    break;
                }
            if (!cut) pieces.push_back(std::move(piece));
        }
        std::reverse(pieces.begin(), pieces.end());
        for (const std::vector<size_t>& piece : pieces) {
            // Pieces past the limit (no cut found) go as fans that share their first point.
            for (size_t s = 1; s + 1 < piece.size(); s += 13) {
                size_t e = std::min(piece.size() - 1, s + 13);
                fmt::MapPolygon poly{};
                poly.normal[0] = float(pl.n.x);
                poly.normal[1] = float(pl.n.y);
                poly.normal[2] = float(pl.n.z);
                // The casts cut silently: leaf numbers must fit 16 bits, texture and page numbers
                // 8.
                poly.leaf = uint16_t(tree.nodes[size_t(f.node)].leaf);
                poly.texture = uint8_t(f.texture);
                poly.lightmap = uint8_t(p.page);
                poly.flags = 0;
                poly.vertices.push_back(vertex(w[piece[0]]));
                for (size_t k = s; k <= e; ++k) poly.vertices.push_back(vertex(w[piece[k]]));
                // Indices count within this polygon. The last two are swapped if the face winds
                // against its normal, so the triangles turn the same way about it for every face.
                for (uint8_t k = 1; size_t(k) + 1 < poly.vertices.size(); ++k)
                    poly.indices.insert(poly.indices.end(), {0, forward ? k : uint8_t(k + 1), forward ? uint8_t(k + 1) : k});
                map->polygons.push_back(std::move(poly));
            }
        }
    }
}

bool WritePlacement(const std::string& text, const std::string& dir, int level, int stage, std::string* error) {
    // Level and stage are joined without a separator, so level 12 and stage 3 give 123place.txt. A
    // stage of one digit keeps the names apart.
    std::string path = (std::filesystem::path(dir) / (std::to_string(level) + std::to_string(stage) + "place.txt")).string();
    if (!fmt::WriteFileAtomic(path, fmt::Bytes(text.begin(), text.end()))) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace mapc
