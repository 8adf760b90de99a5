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

} // namespace

void MergeFaces(const Scene& scene, std::vector<Face>* faces) {
    std::map<std::tuple<int, int, int, bool>, std::vector<size_t>> groups;
    for (size_t i = 0; i < faces->size(); ++i) {
        const Face& f = (*faces)[i];
        groups[{f.node, f.plane, f.texture, f.detail}].push_back(i);
    }
    std::vector<uint8_t> gone(faces->size(), 0);
    for (auto& [key, list] : groups) {
        const Plane& pl = scene.planes[std::get<1>(key)];
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t i = 0; i < list.size(); ++i) {
                Face& a = (*faces)[list[i]];
                if (gone[list[i]]) continue;
                for (size_t j = i + 1; j < list.size(); ++j) {
                    Face& b = (*faces)[list[j]];
                    if (gone[list[j]] || !SameMapping(a.tex, b.tex)) continue;
                    Winding u = Union(a.w, b.w, pl);
                    if (u.empty()) continue;
                    a.w = std::move(u);
                    gone[list[j]] = 1;
                    merged = true;
                }
            }
        }
    }
    std::vector<Face> out;
    for (size_t i = 0; i < faces->size(); ++i)
        if (!gone[i]) out.push_back(std::move((*faces)[i]));
    *faces = std::move(out);
}

} // namespace mapc
