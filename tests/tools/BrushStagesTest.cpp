// The campaign's stages as brush maps: each one in the repository is what the generator draws,
// and each compiles without a leak within the data model's limits, with more than boxes in it
// (angled walls, pillars). The figures of every stage are printed for the record. The props along
// the halls' walls keep to their band, so that the middle of every room stays free for play.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "tests/tools/BrushMaps.h"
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
        brushtest::CheckCulling(r.stage);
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

TEST(BrushStages, PropsStandOnlyInTheBandAlongTheHallWallsAndAlikeInEveryStageOfAHall) {
    // Distance in x-z between two boxes, 0 when they touch or overlap.
    auto apart = [](const int alo[3], const int ahi[3], const int blo[3], const int bhi[3]) {
        const double dx = std::max({0, blo[0] - ahi[0], alo[0] - bhi[0]}), dz = std::max({0, blo[2] - ahi[2], alo[2] - bhi[2]});
        return std::sqrt(dx * dx + dz * dz);
    };
    // Level and hall box -> the props in it, as the first stage that has the hall draws them.
    std::map<std::array<int, 7>, std::vector<std::array<int, 6>>> halls;
    for (auto [level, stage] : demo::StageList()) {
        std::map<std::array<int, 7>, std::vector<std::array<int, 6>>> here;
        SCOPED_TRACE("stage " + std::to_string(level) + std::to_string(stage));
        struct Room { int lo[3], hi[3]; };
        std::vector<Room> rooms;
        std::istringstream in(demo::StageSourceText(level, stage));
        std::string word;
        while (in >> word) {
            Room r;
            if (word == "room" && in >> r.lo[0] >> r.lo[1] >> r.lo[2] >> r.hi[0] >> r.hi[1] >> r.hi[2]) rooms.push_back(r);
            std::getline(in, word);
        }
        std::vector<demo::PropBounds> props;
        demo::BrushStageText(level, stage, &props);
        EXPECT_FALSE(props.empty());
        for (const demo::PropBounds& p : props) {
            const std::string at = "prop " + std::to_string(p.lo[0]) + " " + std::to_string(p.lo[1]) + " " + std::to_string(p.lo[2]) + " .. " +
                                   std::to_string(p.hi[0]) + " " + std::to_string(p.hi[1]) + " " + std::to_string(p.hi[2]);
            const Room* hall = nullptr;
            for (const Room& r : rooms) {
                bool inside = true;
                for (int k = 0; k < 3; ++k) inside = inside && p.lo[k] >= r.lo[k] && p.hi[k] <= r.hi[k];
                if (inside && r.hi[0] - r.lo[0] >= 512 && r.hi[2] - r.lo[2] >= 512) hall = &r;
            }
            ASSERT_NE(hall, nullptr) << at << " is in no hall";
            here[{level, hall->lo[0], hall->lo[1], hall->lo[2], hall->hi[0], hall->hi[1], hall->hi[2]}].push_back(
                {p.lo[0], p.lo[1], p.lo[2], p.hi[0], p.hi[1], p.hi[2]});
            EXPECT_LE(std::min({p.hi[0] - hall->lo[0], hall->hi[0] - p.lo[0], p.hi[2] - hall->lo[2], hall->hi[2] - p.lo[2]}), 140) << at;
            for (int cx : {hall->lo[0], hall->hi[0]})
                for (int cz : {hall->lo[2], hall->hi[2]}) {
                    const int c[3] = {cx, 0, cz};
                    EXPECT_GE(apart(p.lo, p.hi, c, c), 260.0) << at << " by the corner " << cx << " " << cz;
                }
            // Where another room or corridor opens into the hall.
            for (const Room& r : rooms) {
                if (&r == hall || std::max(r.lo[1], hall->lo[1]) >= std::min(r.hi[1], hall->hi[1]) || apart(r.lo, r.hi, hall->lo, hall->hi) > 0)
                    continue;
                int lo[3], hi[3];
                for (int k = 0; k < 3; ++k) { lo[k] = std::max(r.lo[k], hall->lo[k]); hi[k] = std::min(r.hi[k], hall->hi[k]); }
                EXPECT_GE(apart(p.lo, p.hi, lo, hi), 260.0) << at << " by the opening " << lo[0] << " " << lo[2] << " .. " << hi[0] << " " << hi[2];
            }
        }
        // The player crosses a stage change in a shared hall: nothing there may move.
        for (const auto& [box, list] : here) {
            auto [it, fresh] = halls.insert({box, list});
            if (!fresh) {
                EXPECT_EQ(list, it->second) << "the hall at " << box[1] << " " << box[3] << " differs from the earlier stage's";
            }
        }
    }
}

} // namespace
