// Brush map fixtures of the compiler tests: reading them and compiling them in memory.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/map/BrushCompiler.h"

namespace brushtest {

inline std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(TORV_SOURCE_DIR) + "/tests/tools/maps/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline mapc::BrushOptions Options(bool full = true) {
    mapc::BrushOptions o;
    o.fullVis = full;
    o.threads = 2;
    return o;
}

// Compiles and expects success; the summary line is printed for the record.
inline mapc::BrushResult Compile(const std::string& text, const mapc::BrushOptions& opt = Options()) {
    mapc::BrushResult r;
    std::string error;
    EXPECT_TRUE(mapc::CompileBrushMap(text, opt, &r, &error)) << error;
    const mapc::BrushStats& s = r.stats;
    std::printf("brushes %zu, faces %zu, polygons %zu, vertices %zu, leaves %zu, portals %zu, lightmap pages %zu, visible %.1f%%\n",
                s.brushes, s.faces, s.polygons, s.vertices, s.leaves, s.portals, s.pages, s.visShare * 100);
    return r;
}

// The error of a compile that must fail.
inline std::string Refused(const std::string& text, mapc::BrushResult* r = nullptr) {
    mapc::BrushResult local;
    std::string error;
    EXPECT_FALSE(mapc::CompileBrushMap(text, Options(false), r ? r : &local, &error));
    return error;
}

// An axis box brush in the Standard format, as the editor writes one.
inline std::string Box(int x0, int y0, int z0, int x1, int y1, int z1, const std::string& tex) {
    auto p = [](int x, int y, int z) { return "( " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " ) "; };
    std::string t = tex + " 0 0 0 1 1\n";
    return "{\n" + p(x0, y0, z0) + p(x0, y0 + 1, z0) + p(x0, y0, z0 + 1) + t + p(x0, y0, z0) + p(x0, y0, z0 + 1) + p(x0 + 1, y0, z0) + t +
           p(x0, y0, z0) + p(x0 + 1, y0, z0) + p(x0, y0 + 1, z0) + t + p(x1, y1, z1) + p(x1, y1 + 1, z1) + p(x1 + 1, y1, z1) + t +
           p(x1, y1, z1) + p(x1 + 1, y1, z1) + p(x1, y1, z1 + 1) + t + p(x1, y1, z1) + p(x1, y1, z1 + 1) + p(x1, y1 + 1, z1) + t + "}\n";
}

// A polygon is drawn whenever any part of it could be seen: its leaf's box holds every corner
// (the game's frustum test), and every leaf that sees a leaf the polygon lies in sees the
// polygon's leaf (the game's visibility test).
inline void CheckCulling(const mapc::CompiledStage& st) {
    const size_t L = st.bsp.leaves.size();
    ASSERT_EQ(st.pvs.size(), L * L);
    size_t misses = 0;
    for (const fmt::MapPolygon& p : st.map.polygons) {
        ASSERT_LT(p.leaf, L);
        const fmt::BspLeaf& box = st.bsp.leaves[p.leaf];
        for (const fmt::MapVertex& v : p.vertices) {
            const float xyz[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a) {
                EXPECT_GE(xyz[a], box.min[a]) << "a corner outside the box of leaf " << p.leaf;
                EXPECT_LE(xyz[a], box.max[a]) << "a corner outside the box of leaf " << p.leaf;
            }
        }
        // The middle of the area (points on an edge pull the corners' mean towards it).
        double c[3] = {0, 0, 0}, area = 0;
        for (size_t t = 0; t + 2 < p.indices.size(); t += 3) {
            const fmt::MapVertex &a = p.vertices[p.indices[t]], &b = p.vertices[p.indices[t + 1]], &d = p.vertices[p.indices[t + 2]];
            const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {d.x - a.x, d.y - a.y, d.z - a.z};
            const double cr[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            const double w = std::sqrt(cr[0] * cr[0] + cr[1] * cr[1] + cr[2] * cr[2]);
            c[0] += w * (a.x + b.x + d.x) / 3;
            c[1] += w * (a.y + b.y + d.y) / 3;
            c[2] += w * (a.z + b.z + d.z) / 3;
            area += w;
        }
        if (area <= 0) continue;
        for (double& v : c) v /= area;
        // Points of the face (its middle, and each corner a quarter of the way to it), just in front.
        std::vector<std::pair<int32_t, std::array<float, 3>>> in;
        for (size_t k = 0; k <= p.vertices.size(); ++k) {
            float q[3] = {float(c[0]), float(c[1]), float(c[2])};
            if (k < p.vertices.size()) {
                const float xyz[3] = {p.vertices[k].x, p.vertices[k].y, p.vertices[k].z};
                for (int a = 0; a < 3; ++a) q[a] = xyz[a] + (float(c[a]) - xyz[a]) * 0.25f;
            }
            const int32_t leaf = fmt::BspLocateLeaf(st.bsp, q[0] + p.normal[0] * 0.25f, q[1] + p.normal[1] * 0.25f,
                                                    q[2] + p.normal[2] * 0.25f);
            if (leaf >= 0) in.push_back({leaf, {q[0], q[1], q[2]}});
        }
        for (const auto& [b, q] : in)
            for (size_t a = 0; a < L; ++a)
                if (st.pvs[a * L + size_t(b)] && !st.pvs[a * L + p.leaf] && misses++ < 10)
                    ADD_FAILURE() << "leaf " << a << " sees leaf " << b << " at " << q[0] << " " << q[1] << " " << q[2]
                                  << " in front of a polygon of leaf " << p.leaf << ", but not that leaf";
    }
    EXPECT_EQ(misses, 0u);
}

} // namespace brushtest
