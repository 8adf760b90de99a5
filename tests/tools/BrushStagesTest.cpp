// The campaign's stages as brush maps: each one in the repository is what the generator draws,
// and each compiles without a leak within the data model's limits, with more than boxes in it
// (angled walls, pillars). The figures of every stage are printed for the record.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "tools/demo/Demo.h"
#include "tools/map/BrushCompiler.h"

namespace {

std::string Committed(int level, int stage) {
    std::ifstream in(std::string(TORV_SOURCE_DIR) + "/tools/demo/stages/" + std::to_string(level) + std::to_string(stage) + ".map",
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(BrushStages, EveryStageIsInTheRepositoryAndCompiles) {
    for (auto [level, stage] : demo::StageList()) {
        SCOPED_TRACE("stage " + std::to_string(level) + std::to_string(stage));
        const std::string text = demo::BrushStageText(level, stage);
        if (Committed(level, stage) != text) {
            // What the generator draws now, beside the test, to be copied into the repository.
            const std::string name = std::to_string(level) + std::to_string(stage) + ".map";
            std::ofstream(std::string(TORV_BINARY_DIR) + "/tests/tools/" + name, std::ios::binary) << text;
            ADD_FAILURE() << "tools/demo/stages/" << name << " differs from the generator's; its output is in the build folder";
        }
        mapc::BrushOptions opt;
        opt.threads = 2;
        opt.stage = stage;
        mapc::BrushResult r;
        std::string error;
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(mapc::CompileBrushMap(text, opt, &r, &error)) << error;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_TRUE(r.leak.empty());
        const fmt::MapFile& m = r.stage.map;
        EXPECT_LE(m.textures.size(), 100u);
        EXPECT_LE(r.stats.vertices, 65535u);
        EXPECT_LE(r.stats.pages, 100u);
        // Walls that are neither along x nor along z: the angled corners.
        std::set<std::pair<int, int>> normals;
        for (const fmt::MapPolygon& p : m.polygons) normals.insert({int(std::lround(p.normal[0] * 10)), int(std::lround(p.normal[2] * 10))});
        EXPECT_GE(normals.size(), 8u);
        const double* t = r.stats.seconds;
        std::printf("stage %d%d: %zu polygons, %zu textures, %zu lightmap pages, %zu leaves, %zu clusters, visible %.1f%%, %.2f s "
                    "(geometry %.2f, portals %.2f, visibility %.2f, light %.2f, write %.2f)\n", level, stage, m.polygons.size(),
                    m.textures.size(), r.stats.pages, r.stats.leaves, r.stats.clusters, r.stats.visShare * 100, s, t[0], t[1], t[2], t[3], t[4]);
    }
}

} // namespace
