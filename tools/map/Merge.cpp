// Coplanar neighbours merged: faces of one plane, texture, projection and leaf whose union is
// convex become one polygon.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "tools/map/Pipeline.h"

namespace mapc {

namespace {

// The convex hull of two windings on one plane, turning as a does; empty when their union is
// not convex (the hull would cover more than both).
Winding Union(const Winding& a, const Winding& b, const Plane& pl) {
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(pl.n[k]) > std::fabs(pl.n[axis])) axis = k;
    int u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
    std::vector<Vec3> pts(a);
    pts.insert(pts.end(), b.begin(), b.end());
    std::sort(pts.begin(), pts.end(), [&](const Vec3& p, const Vec3& q) { return p[u] < q[u] || (p[u] == q[u] && p[v] < q[v]); });
    auto cross = [&](const Vec3& o, const Vec3& p, const Vec3& q) {
        return (p[u] - o[u]) * (q[v] - o[v]) - (p[v] - o[v]) * (q[u] - o[u]);
    };
    Winding hull(pts.size() * 2);
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 1e-6) --k;
        hull[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 1e-6) --k;
        hull[k++] = pts[i];
    }
    hull.resize(k > 0 ? k - 1 : 0);
    CleanWinding(&hull);
    if (hull.size() < 3) return {};
    if (std::fabs(WindingArea(hull) - WindingArea(a) - WindingArea(b)) > 0.05) return {};
    bool turnA = Dot(Cross(a[1] - a[0], a[2] - a[0]), pl.n) > 0;
    bool turnH = Dot(Cross(hull[1] - hull[0], hull[2] - hull[0]), pl.n) > 0;
    if (turnA != turnH) std::reverse(hull.begin(), hull.end());
    return hull;
}

bool SameMapping(const TexMapping& a, const TexMapping& b) {
    for (int i = 0; i < 2; ++i)
        if (std::fabs(a.axis[i].x - b.axis[i].x) > 1e-9 || std::fabs(a.axis[i].y - b.axis[i].y) > 1e-9 ||
            std::fabs(a.axis[i].z - b.axis[i].z) > 1e-9 || std::fabs(a.offset[i] - b.offset[i]) > 1e-9 || a.size[i] != b.size[i])
            return false;
    return true;
}

// Merges within groups of one plane, texture and kind (and node when byNode); join gives the
// node of the union of two faces, or -1 where they must stay apart.
template <typename Join>
void MergeGroups(const Scene& scene, std::vector<Face>* faces, bool byNode, Join join) {
    std::map<std::tuple<int, int, int, bool>, std::vector<size_t>> groups;
    for (size_t i = 0; i < faces->size(); ++i) {
        const Face& f = (*faces)[i];
        groups[{byNode ? f.node : 0, f.plane, f.texture, f.detail}].push_back(i);
    }
    std::vector<uint8_t> gone(faces->size(), 0);
    auto point = [](const Vec3& v) {
        return std::make_tuple(std::llround(v.x * 8), std::llround(v.y * 8), std::llround(v.z * 8));
    };
    using Point = decltype(point(Vec3{}));
    for (auto& [key, list] : groups) {
        const Plane& pl = scene.planes[std::get<1>(key)];
        // Passes over the pairs that share an edge, each face merging once a pass, until none merge.
        for (bool merged = true; merged;) {
            merged = false;
            std::map<std::pair<Point, Point>, std::vector<size_t>> edges;
            for (size_t f : list) {
                if (gone[f]) continue;
                const Winding& w = (*faces)[f].w;
                for (size_t k = 0; k < w.size(); ++k) {
                    Point p = point(w[k]), q = point(w[(k + 1) % w.size()]);
                    edges[p < q ? std::make_pair(p, q) : std::make_pair(q, p)].push_back(f);
                }
            }
            std::vector<uint8_t> touched(faces->size(), 0);
            for (auto& [edge, sharing] : edges)
                for (size_t x = 0; x + 1 < sharing.size(); ++x)
                    for (size_t y = x + 1; y < sharing.size(); ++y) {
                        size_t i = sharing[x], j = sharing[y];
                        if (i == j || gone[i] || gone[j] || touched[i] || touched[j]) continue;
                        Face& a = (*faces)[std::min(i, j)];
                        Face& b = (*faces)[std::max(i, j)];
                        if (!SameMapping(a.tex, b.tex)) continue;
                        const int node = join(a, b);
                        if (node < 0) continue;
                        Winding u = Union(a.w, b.w, pl);
                        if (u.empty()) continue;
                        a.w = std::move(u);
                        a.node = node;
                        gone[std::max(i, j)] = 1;
                        touched[std::min(i, j)] = 1;
                        merged = true;
                    }
        }
    }
    std::vector<Face> out;
    for (size_t i = 0; i < faces->size(); ++i)
        if (!gone[i]) out.push_back(std::move((*faces)[i]));
    *faces = std::move(out);
}

} // namespace

void MergeFaces(const Scene& scene, std::vector<Face>* faces) {
    MergeGroups(scene, faces, true, [](const Face& a, const Face&) { return a.node; });
}

void MergeAcrossClusters(const Scene& scene, const Tree& tree, size_t clusters, const std::vector<uint8_t>& clusterPvs,
                         std::vector<Face>* faces) {
    // Every cluster that sees b's also sees a's: a's cluster may draw both.
    auto within = [&](int b, int a) {
        if (a == b) return true;
        if (a < 0 || b < 0 || size_t(a) >= clusters || size_t(b) >= clusters) return false;
        const uint8_t* ra = clusterPvs.data() + size_t(a) * clusters;
        const uint8_t* rb = clusterPvs.data() + size_t(b) * clusters;
        for (size_t k = 0; k < clusters; ++k)
            if (rb[k] && !ra[k]) return false;
        return true;
    };
    MergeGroups(scene, faces, false, [&](const Face& a, const Face& b) {
        const int ca = tree.nodes[size_t(a.node)].cluster, cb = tree.nodes[size_t(b.node)].cluster;
        if (within(cb, ca)) return a.node;
        if (within(ca, cb)) return b.node;
        return -1;
    });
}

} // namespace mapc
