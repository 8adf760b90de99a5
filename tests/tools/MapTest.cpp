// torvmap: the compiled stage files against the rooms they came from, and rejected sources.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tools/StageCheck.h"

namespace {

// Feeds stage sources, written as text, to the map compiler and checks both what it builds and
// what it refuses. A source first goes through ParseStageSource, which fills a StageSource, and
// then through CompileStage, which turns that into polygons, tree and lightmap pages. Good stages
// are checked on data read back from its coded form, either the stage files or the lightmap
// stream. Bad ones must fail in the expected step with the expected message.
const char* kThreeRooms =
    "# two rooms and a corridor\n"
    "room 0 0 0 512 256 512 floor1 ceil1 wall1\n"
    "room 512 0 192 1024 160 320 floor2 ceil1 wall2\n"
    "room 1024 0 0 1536 320 768 floor1 ceil1 wall1 wall2 wall1 wall2\n"
    "room 1200 0 700 1300 200 1400 floor2 ceil1 wall1\n"
    "room 1100 0 1300 1600 260 1700 floor2 ceil1 wall2\n"
    "room 200 256 200 300 400 300 floor1 ceil1 wall1\n"
    "light 256 200 256 255 220 180 600 1\n"
    "light 1280 250 384 120 160 255 700 2\n"
    "light 1350 200 1500 255 255 255 500 0\n"
    "start 100 0 100\n"
    "goal 1400 0 1600\n";

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure the
// test is marked failed but the caller still gets a stage, perhaps an incomplete one. The parsed
// source goes out through src, since StageCheck compares the result with the rooms themselves.
mapc::CompiledStage Compile(const std::string& text, mapc::StageSource* src) {
    std::string error;
    mapc::CompiledStage out;
    EXPECT_TRUE(mapc::ParseStageSource(text, src, &error)) << error;
    EXPECT_TRUE(mapc::CompileStage(*src, &out, &error)) << error;
    return out;
}

} // namespace

TEST(Torvmap, StageFilesHoldEveryInvariant) {
    mapc::StageSource src;
    // The rooms touch in several ways. The first two share the plane x = 512, the fourth overlaps
    // the third for z 700 to 768 and the fifth for z 1300 to 1400, and the last stands on the
    // first one's ceiling at y = 256.
    mapc::CompiledStage st = Compile(kThreeRooms, &src);
    std::string dir = std::filesystem::absolute("torvmap_case").string();
    std::string error;
    ASSERT_TRUE(mapc::WriteStageFiles(st, dir, 3, 2, &error)) << error;
    stagecheck::Files f;
    ASSERT_TRUE(stagecheck::Load(dir, 3, 2, &f));
    // With 600 samples, CheckStage draws up to 12,000 random points, stopping early once it has
    // 600 inside rooms and 600 in solid. An ASSERT failing in there ends only CheckStage, so the
    // lines below still run.
    stagecheck::CheckStage(src, f, "three rooms", 600);
    EXPECT_EQ(f.map.start[0], 100);
    EXPECT_EQ(f.map.goal[2], 1600);
    // Each name appears once and in sorted order, although the source names floor1 first and
    // repeats several.
    EXPECT_EQ(f.map.textures, (std::vector<std::string>{"ceil1", "floor1", "floor2", "wall1", "wall2"}));
    ASSERT_EQ(f.lights.size(), 3u);
    EXPECT_EQ(f.lights[1].flare, 2);
    EXPECT_EQ(f.lights[1].position[0], 1280.0);
    EXPECT_EQ(st.stats.leaves, f.bsp.leaves.size());
    EXPECT_LT(st.stats.pvsDensity, 1.0);             // the far rooms do not see the first one
}

TEST(Torvmap, LightReachesOnlyWhereShadowRaysPass) {
    // One lit room joined by a bent corridor to a room without a light of its own.
    mapc::StageSource src;
    // The light stands at x 200, z 200 and the only way out is the opening at x = 400, z 0 to 100.
    // A ray through it is already heading towards lower z, so it cannot turn into the leg that
    // starts at z = 100.
    mapc::CompiledStage st = Compile("room 0 0 0 400 200 400 f c w\n"
                                     "room 400 0 0 600 200 100 f c w\n"
                                     "room 500 0 100 600 200 600 f c w\n"
                                     "room 300 0 600 800 200 1000 f c w\n"
                                     "light 200 100 200 255 255 255 2000 1\n"
                                     "ambient 10 10 10\n"
                                     "start 100 0 100\ngoal 600 0 800\n", &src);
    fmt::Bytes lm;
    ASSERT_TRUE(fmt::WriteLightmaps(st.pages, &lm, nullptr));
    std::vector<fmt::Lightmap> pages;
    ASSERT_TRUE(fmt::ReadLightmaps(lm, &pages, nullptr));
    // Brightest texel on the floor of the first room against the floor of the hidden room.
    auto floorLight = [&](float x0, float x1, float z0, float z1) {
        // Stays 0 when no polygon matches, which fails both expectations below instead of passing
        // by accident.
        int best = 0;
        for (const fmt::MapPolygon& p : st.map.polygons) {
            if (p.normal[1] < 0.5f) continue;
            const fmt::MapVertex& v = p.vertices[0];
            // Only the first corner is tested and the bounds are inclusive, so a floor polygon
            // counts as a whole or not at all, and one starting exactly on a shared edge counts
            // for both sides.
            if (v.x < x0 || v.x > x1 || v.z < z0 || v.z > z1) continue;
            float u0 = 1, u1 = 0, v0 = 1, v1 = 0;
            for (const fmt::MapVertex& c : p.vertices) {
                u0 = std::min(u0, c.lu); u1 = std::max(u1, c.lu); v0 = std::min(v0, c.lv); v1 = std::max(v1, c.lv);
            }
            // Lightmap coordinates run from 0 to 1 over a page 256 texels wide, so 0.25 to 0.5
            // covers texels 64 to 127. Reading the first channel is enough because the light and
            // the ambient colour here are both grey.
            for (int y = int(v0 * 256); y < int(v1 * 256); ++y)
                for (int x = int(u0 * 256); x < int(u1 * 256); ++x) best = std::max(best, int(pages[p.lightmap].At(x, y)[0]));
        }
        return best;
    };
    EXPECT_GT(floorLight(0, 400, 0, 400), 100);   // right under the light
    EXPECT_EQ(floorLight(300, 800, 600, 1000), 10);  // ambient only: every shadow ray is blocked
}

TEST(Torvmap, MalformedSourcesNameTheLine) {
    struct Case { const char* text; const char* error; };
    const std::string base = "room 0 0 0 100 100 100 f c w\nstart 50 0 50\ngoal 50 0 50\n";
    // Line numbers start at 1 and count blank and comment lines, as the cases with an empty line
    // and with "# fine" show. Something missing from the whole source is reported at its last
    // line. A faulty statement is reported ahead of a missing room, as with "ambient 1 2".
    const Case cases[] = {
        {"room 0 0 0 100 100 100 f c w\nroom 0 0 0 10 10 f c w\nstart 50 0 50\ngoal 50 0 50\n", "2: room needs six whole numbers"},
        {"room 0 0 0 100 100 100 f c\nstart 1 0 1\ngoal 1 0 1\n", "1: room needs 3 or 6 texture names"},
        {"room 0 0 0 0 100 100 f c w\nstart 1 0 1\ngoal 1 0 1\n", "1: room is empty"},
        {"room 0 0 0 100 100 100 f c w\nstart 50 0 50\ngoal 50 0 50\nlight 1 2 3 4 5 6 7\n", "4: light needs"},
        {"room 0 0 0 100 100 100 f c w\nstart 50 0 50\ngoal 50 0 50\n\nlight 1 2 3 300 5 6 7 1\n", "5: light colour outside"},
        {"room 0 0 0 100 100 100 f c w\nlight 1 2 3 4 5 6 7 11\n", "2: flare type outside"},
        {"room 0 0 0 100 100 100 f c w\nstart 50 0 x\n", "2: start needs"},
        {"room 0 0 0 100 100 100 f c w\n# fine\nwindow 1 2\n", "3: unknown statement \"window\""},
        {"room 0 0 0 100 100 100 f c w\nstart 1 0 1\nstart 1 0 1\n", "3: second start point"},
        {"room 0 0 0 100 100 100 f c w\nstart 1 0 1\n", "2: no goal point"},
        {"start 1 0 1\ngoal 1 0 1\n", "2: no room"},
        {"ambient 1 2\n", "1: ambient needs"},
        {"texscale 0\n", "1: texscale needs"},
    };
    for (const Case& c : cases) {
        mapc::StageSource src;
        std::string error;
        EXPECT_FALSE(mapc::ParseStageSource(c.text, &src, &error)) << c.text;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test and the expected texts may stop early.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got \"" << error << "\" for\n" << c.text;
    }
    // These sources are well formed and fail only against the geometry, such as a light at x 200
    // when the room ends at 100. The line number must therefore survive parsing for CompileStage
    // to report it.
    const Case compileCases[] = {
        {"room 0 0 0 100 100 100 f c w\nstart 500 0 50\ngoal 50 0 50\n", "2: start point is not inside a room"},
        {"room 0 0 0 100 100 100 f c w\nstart 50 0 50\ngoal 50 500 50\n", "3: goal point is not inside a room"},
        {"room 0 0 0 100 100 100 f c w\nstart 50 0 50\ngoal 50 0 50\nlight 200 50 50 255 255 255 100 1\n", "4: light stands in solid"},
    };
    for (const Case& c : compileCases) {
        mapc::StageSource src;
        mapc::CompiledStage st;
        std::string error;
        ASSERT_TRUE(mapc::ParseStageSource(c.text, &src, &error)) << error;
        EXPECT_FALSE(mapc::CompileStage(src, &st, &error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got \"" << error << "\"";
    }
    mapc::StageSource src;
    std::string error;
    EXPECT_TRUE(mapc::ParseStageSource(base, &src, &error)) << error;
}

TEST(Torvmap, TooManyTexturesIsRefused) {
    std::string text = "start 5 0 5\ngoal 5 0 5\n";
    // Forty rooms side by side with three names of their own give 120 textures, over the limit of
    // 100. Parsing accepts this; the compiler refuses it, with no line number in the message.
    for (int i = 0; i < 40; ++i)
        text += "room " + std::to_string(i * 100) + " 0 0 " + std::to_string(i * 100 + 100) + " 100 100 a" +
                std::to_string(i) + " b" + std::to_string(i) + " c" + std::to_string(i) + "\n";
    mapc::StageSource src;
    mapc::CompiledStage st;
    std::string error;
    ASSERT_TRUE(mapc::ParseStageSource(text, &src, &error)) << error;
    EXPECT_FALSE(mapc::CompileStage(src, &st, &error));
    EXPECT_EQ(error, "more than 100 textures");
}
