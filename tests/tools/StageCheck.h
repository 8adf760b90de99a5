// Checks a compiled stage read back from its five files against the rooms it was made from.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "tools/formats/Stage.h"
#include "tools/map/MapCompiler.h"

namespace stagecheck {

struct Files {
    fmt::MapFile map;
    std::vector<fmt::Lightmap> pages;
    fmt::BspFile bsp;
    std::vector<uint8_t> pvs;
    std::vector<fmt::LightDef> lights;
};

inline bool Load(const std::string& dir, int level, int stage, Files* f) {
    std::string base = dir + "/" + std::to_string(level) + std::to_string(stage);
    fmt::Bytes map, lm, bsp, pvs, lights;
    std::string error;
    if (!fmt::ReadFile(base + "map.dat", &map) || !fmt::ReadFile(base + "lightmap.dat", &lm) ||
        !fmt::ReadFile(base + "bsp.dat", &bsp) || !fmt::ReadFile(base + "pvs.dat", &pvs) ||
        !fmt::ReadFile(base + "lights.dat", &lights)) {
        ADD_FAILURE() << "missing stage file under " << base;
        return false;
    }
    bool ok = fmt::ReadMap(map, &f->map, &error) && fmt::ReadLightmaps(lm, &f->pages, &error) &&
              fmt::ReadBsp(bsp, &f->bsp, &error) && fmt::ReadLights(lights, &f->lights, &error);
    EXPECT_TRUE(ok) << base << ": " << error;
    fmt::ReadPvs(pvs, f->bsp.leaves.size(), &f->pvs);
    // Every page decodes to 196,608 bytes, and coding the pages again gives the file back.
    fmt::Bytes again;
    for (const fmt::Lightmap& page : f->pages) {
        EXPECT_EQ(page.rgb.size(), fmt::LightmapBytes);
        fmt::EncodeLightmap(page, &again);
    }
    EXPECT_EQ(again, lm) << base;
    // The stream holds exactly the upper triangle, so no leaf pair is left to the all-visible default.
    size_t L = f->bsp.leaves.size(), bits = L * (L - 1) / 2;
    EXPECT_EQ(pvs.size(), (bits + 7) / 8) << base;
    return ok;
}

inline bool InRooms(const mapc::StageSource& s, const float p[3], float margin) {
    for (const mapc::Room& r : s.rooms) {
        bool in = true;
        for (int a = 0; a < 3; ++a) in = in && p[a] > float(r.min[a]) + margin && p[a] < float(r.max[a]) - margin;
        if (in) return true;
    }
    return false;
}

inline bool NearRooms(const mapc::StageSource& s, const float p[3], float margin) {
    for (const mapc::Room& r : s.rooms) {
        bool in = true;
        for (int a = 0; a < 3; ++a) in = in && p[a] >= float(r.min[a]) - margin && p[a] <= float(r.max[a]) + margin;
        if (in) return true;
    }
    return false;
}

inline int Depth(const fmt::BspFile& b, int node, int d) {
    if (d > 150) return d;
    const fmt::BspNode& n = b.nodes[size_t(node)];
    int m = d + 1;
    if (!n.frontIsLeaf) m = std::max(m, Depth(b, n.front, d + 1));
    if (n.back >= 0) m = std::max(m, Depth(b, n.back, d + 1));
    return m;
}

// Every invariant the game relies on. samples sets the number of random points and segments.
inline void CheckStage(const mapc::StageSource& src, const Files& f, const std::string& what, int samples = 400) {
    SCOPED_TRACE(what);
    const size_t L = f.bsp.leaves.size();
    ASSERT_GT(L, 0u);
    ASSERT_FALSE(f.bsp.nodes.empty());

    // Limits of the data model.
    size_t vertices = 0;
    for (const auto& p : f.map.polygons) vertices += p.vertices.size();
    EXPECT_LE(vertices, 65535u);
    EXPECT_LE(f.map.textures.size(), 100u);
    EXPECT_LE(f.pages.size(), 100u);
    EXPECT_LE(L, 65535u);
    EXPECT_LT(Depth(f.bsp, 0, 0), 100);

    // Solid-leaf tree: each leaf is the front child of exactly one node; backs are nodes or solid.
    std::vector<int> refs(L, 0);
    for (const fmt::BspNode& n : f.bsp.nodes) {
        if (n.frontIsLeaf) { ASSERT_LT(size_t(n.front), L); ++refs[size_t(n.front)]; }
        else ASSERT_LT(size_t(n.front), f.bsp.nodes.size());
        ASSERT_TRUE(n.back == -1 || (n.back >= 0 && size_t(n.back) < f.bsp.nodes.size()));
    }
    for (size_t i = 0; i < L; ++i) {
        EXPECT_EQ(refs[i], 1) << "leaf " << i;
        const fmt::BspLeaf& l = f.bsp.leaves[i];
        EXPECT_EQ(fmt::BspLocateLeaf(f.bsp, (l.min[0] + l.max[0]) / 2, (l.min[1] + l.max[1]) / 2, (l.min[2] + l.max[2]) / 2), int(i));
    }

    // Polygons: on the boundary of the leaf they name, facing into it, wound clockwise from there,
    // and ordered so that texture and lightmap numbers never decrease.
    int lastTex = -1, lastLm = -1;
    for (size_t pi = 0; pi < f.map.polygons.size(); ++pi) {
        const fmt::MapPolygon& p = f.map.polygons[pi];
        ASSERT_LT(p.leaf, L);
        ASSERT_LT(p.lightmap, f.pages.size());
        EXPECT_GE(int(p.texture), lastTex) << "polygon " << pi;
        EXPECT_GE(int(p.lightmap), lastLm) << "polygon " << pi;
        lastTex = p.texture;
        lastLm = p.lightmap;
        const fmt::BspLeaf& l = f.bsp.leaves[p.leaf];
        int axis = -1;
        for (int a = 0; a < 3; ++a)
            if (std::fabs(std::fabs(p.normal[a]) - 1) < 1e-3f) axis = a;
        ASSERT_GE(axis, 0) << "polygon " << pi;
        float face = p.normal[axis] > 0 ? l.min[axis] : l.max[axis];
        for (const fmt::MapVertex& v : p.vertices) {
            float pos[3] = {v.x, v.y, v.z};
            EXPECT_FLOAT_EQ(pos[axis], face) << "polygon " << pi;
            for (int a = 0; a < 3; ++a) {
                EXPECT_GE(pos[a], l.min[a]) << "polygon " << pi;
                EXPECT_LE(pos[a], l.max[a]) << "polygon " << pi;
            }
            EXPECT_GE(v.lu, 0.0f); EXPECT_LE(v.lu, 1.0f); EXPECT_GE(v.lv, 0.0f); EXPECT_LE(v.lv, 1.0f);
        }
        for (size_t t = 0; t + 2 < p.indices.size(); t += 3) {
            const fmt::MapVertex &a = p.vertices[p.indices[t]], &b = p.vertices[p.indices[t + 1]], &c = p.vertices[p.indices[t + 2]];
            float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
            float cr[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            EXPECT_GT(cr[0] * p.normal[0] + cr[1] * p.normal[1] + cr[2] * p.normal[2], 0.0f) << "polygon " << pi;
        }
        // A point just in front of the polygon's middle is inside its leaf.
        float mid[3] = {0, 0, 0};
        for (const fmt::MapVertex& v : p.vertices) { mid[0] += v.x; mid[1] += v.y; mid[2] += v.z; }
        for (float& m : mid) m /= float(p.vertices.size());
        for (int a = 0; a < 3; ++a) mid[a] += p.normal[a] * 0.5f;
        EXPECT_EQ(fmt::BspLocateLeaf(f.bsp, mid[0], mid[1], mid[2]), int(p.leaf)) << "polygon " << pi;
    }

    // No T-junctions: no polygon corner lies inside another polygon's outer edge.
    std::vector<std::array<float, 3>> corners;
    for (const auto& p : f.map.polygons)
        for (const fmt::MapVertex& v : p.vertices) corners.push_back({v.x, v.y, v.z});
    for (size_t pi = 0; pi < f.map.polygons.size(); ++pi) {
        const fmt::MapPolygon& p = f.map.polygons[pi];
        std::map<std::pair<int, int>, int> uses;
        for (size_t t = 0; t + 2 < p.indices.size(); t += 3)
            for (int e = 0; e < 3; ++e) {
                int a = p.indices[t + size_t(e)], b = p.indices[t + size_t((e + 1) % 3)];
                ++uses[{std::min(a, b), std::max(a, b)}];
            }
        for (auto [edge, count] : uses) {
            if (count != 1) continue;                // inner edge of the fan
            const fmt::MapVertex &a = p.vertices[size_t(edge.first)], &b = p.vertices[size_t(edge.second)];
            for (const auto& c : corners) {
                float ab[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, ac[3] = {c[0] - a.x, c[1] - a.y, c[2] - a.z};
                float cr[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
                if (std::fabs(cr[0]) + std::fabs(cr[1]) + std::fabs(cr[2]) > 1e-3f) continue;
                float t = (ab[0] * ac[0] + ab[1] * ac[1] + ab[2] * ac[2]) / (ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]);
                EXPECT_FALSE(t > 1e-4f && t < 1 - 1e-4f) << "polygon " << pi << " has a T-junction at " << c[0] << " " << c[1] << " " << c[2];
            }
        }
    }

    // PVS: symmetric with ones on the diagonal.
    for (size_t i = 0; i < L; ++i) {
        EXPECT_EQ(f.pvs[i * L + i], 1);
        for (size_t j = 0; j < L; ++j) ASSERT_EQ(f.pvs[i * L + j], f.pvs[j * L + i]);
    }

    // Random points: inside rooms a leaf holding the point, inside walls -1; and no straight line
    // through the rooms (tested against the rooms themselves) joins two leaves the PVS separates.
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a) { lo[a] = 1e9f; hi[a] = -1e9f; }
    for (const mapc::Room& r : src.rooms)
        for (int a = 0; a < 3; ++a) { lo[a] = std::min(lo[a], float(r.min[a]) - 100); hi[a] = std::max(hi[a], float(r.max[a]) + 100); }
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> u01(0, 1);
    auto randomPoint = [&](float* p) { for (int a = 0; a < 3; ++a) p[a] = lo[a] + (hi[a] - lo[a]) * u01(rng); };
    std::vector<std::array<float, 3>> inside;
    int solidTested = 0;
    for (int n = 0; n < samples * 20 && (int(inside.size()) < samples || solidTested < samples); ++n) {
        float p[3];
        randomPoint(p);
        if (InRooms(src, p, 0.5f)) {
            int leaf = fmt::BspLocateLeaf(f.bsp, p[0], p[1], p[2]);
            ASSERT_GE(leaf, 0) << p[0] << " " << p[1] << " " << p[2];
            const fmt::BspLeaf& l = f.bsp.leaves[size_t(leaf)];
            for (int a = 0; a < 3; ++a) { EXPECT_GE(p[a], l.min[a]); EXPECT_LE(p[a], l.max[a]); }
            inside.push_back({p[0], p[1], p[2]});
        } else if (!NearRooms(src, p, 0.5f)) {
            EXPECT_EQ(fmt::BspLocateLeaf(f.bsp, p[0], p[1], p[2]), -1) << p[0] << " " << p[1] << " " << p[2];
            ++solidTested;
        }
    }
    ASSERT_FALSE(inside.empty());
    int clearLines = 0, crossLines = 0;
    for (int n = 0; n < samples * 40 && (n < samples * 4 || crossLines < samples); ++n) {
        const auto& a = inside[size_t(rng() % inside.size())];
        const auto& b = inside[size_t(rng() % inside.size())];
        float d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
        int steps = int(d / 2) + 1;
        // Loose: every sample inside the rooms. Deep: every sample 2 units inside one room, so with
        // samples 2 apart the whole segment keeps clear of solid.
        bool clear = true, deep = true;
        for (int s = 0; s <= steps && clear; ++s) {
            float t = float(s) / float(steps);
            float p[3] = {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
            clear = InRooms(src, p, 0.0f);
            deep = deep && InRooms(src, p, 2.0f);
        }
        if (!clear) continue;
        ++clearLines;
        int la = fmt::BspLocateLeaf(f.bsp, a[0], a[1], a[2]), lb = fmt::BspLocateLeaf(f.bsp, b[0], b[1], b[2]);
        crossLines += la != lb;
        EXPECT_EQ(f.pvs[size_t(la) * L + size_t(lb)], 1) << "leaves " << la << " and " << lb << " see each other";
        if (deep) {
            EXPECT_TRUE(mapc::SegmentClear(f.bsp, a.data(), b.data()))
                << a[0] << "," << a[1] << "," << a[2] << " -> " << b[0] << "," << b[1] << "," << b[2];
        }
    }
    EXPECT_GT(clearLines, 0);
}

} // namespace stagecheck
