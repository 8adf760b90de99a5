// Every stage of the demo campaign compiled from its brush map and shown in the game on OpenGL,
// with its objects and sky box: the view from the start towards the exit and the view from the
// exit back, and a view of the props along a hall's wall, kept as PNG files beside the test. Each
// view is filled (lit walls, or the sky through windows and the courtyard), and together they
// show more than the floor, ceiling and walls of a box: surfaces facing many ways.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/world/LevelMap.h"
#include "platform/image/Image.h"
#include "tests/harness/DemoCampaign.h"
#include "tools/formats/Media.h"

namespace {

class StagesGl : public DemoGl {
protected:
    void SetUp() override
    {
        Settings s = GlPictureSettings(640, 480);
        s.hud = 0;
        s.skybox = 1;
        ASSERT_NO_FATAL_FAILURE(StartGl(s));
        std::filesystem::create_directory("Screenshots");
        // The texture names of each map's header: polygon, vertex and texture count, then 50-byte names.
        for (const auto& [name, bytes] : Campaign().maps) {
            if (name.size() != 9 || name.compare(2, 7, "map.dat") != 0 || bytes.size() < 12) continue;
            const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
            const uint32_t count = uint32_t(b[8]) | uint32_t(b[9]) << 8 | uint32_t(b[10]) << 16 | uint32_t(b[11]) << 24;
            ASSERT_LE(12 + size_t(count) * 50, bytes.size()) << name;
            for (uint32_t t = 0; t < count; ++t) textures[name.substr(0, 2)].push_back(std::string(reinterpret_cast<const char*>(b + 12 + t * 50), 49).c_str());
        }
    }
    // A point in front of a prop's side that sees its middle, looking at it; false when the stage has none.
    bool PropView(const std::string& stage, float eye[3], double* yaw)
    {
        static const std::set<std::string> props = {"crate", "tank", "timber", "books", "cabinet", "core_glow", "panel_lit", "vat"};
        Game& g = *gGame;
        const LevelMap& m = *g.levelMap;
        for (uint32_t i = 0; i < m.polygonCount; ++i) {
            const MapPolygon& p = m.polygons[i];
            if (p.vertexCount < 3 || p.texture >= textures[stage].size() || !props.count(textures[stage][p.texture])) continue;
            const float across = std::sqrt(p.normal[0] * p.normal[0] + p.normal[2] * p.normal[2]);
            if (across < 0.7f) continue;
            float c[3] = {0, 0, 0};
            for (int k = 0; k < p.vertexCount; ++k) {
                c[0] += p.vertices[k].x / p.vertexCount;
                c[1] += p.vertices[k].y / p.vertexCount;
                c[2] += p.vertices[k].z / p.vertexCount;
            }
            const float at[3] = {c[0] + p.normal[0] * 2, c[1], c[2] + p.normal[2] * 2};
            eye[0] = c[0] + p.normal[0] / across * 420;
            eye[1] = c[1] + 40;
            eye[2] = c[2] + p.normal[2] / across * 420;
            if (m.bsp->LocateLeaf(eye[0], eye[1], eye[2]) < 0 || !g.MoveClear(eye, at, -1, false)) continue;
            *yaw = std::atan2(double(c[0] - eye[0]), double(c[2] - eye[2]));
            return true;
        }
        return false;
    }
    std::map<std::string, std::vector<std::string>> textures;   // per stage, "11" on
    // Non-black share of the 3D band, and the picture kept as a PNG.
    double Shoot(const std::string& keep)
    {
        std::filesystem::remove("Screenshots/shot0.bmp");
        gGame->RenderFrame();
        gGame->RenderFrame();
        EXPECT_TRUE(gGame->SaveScreenshot());
        std::string bmp = h->ReadFile("Screenshots/shot0.bmp");
        uint32_t w = 0, ht = 0, *px = nullptr;
        if (!image::DecodeArgb(bmp.data(), bmp.size(), &w, &ht, &px)) {
            ADD_FAILURE() << "no screenshot";
            return 0;
        }
        fmt::Image img{int(w), int(ht)};
        const gfx::Viewport v = gGame->viewport;
        size_t lit = 0;
        for (uint32_t y = 0; y < ht; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t c = px[y * w + x];
                img.Set(int(x), int(y), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
                if (y >= v.y && y < v.y + v.height) lit += (c & 0xFFFFFFu) != 0;
            }
        image::FreeArgb(px);
        fmt::Bytes png;
        fmt::WritePng(img, &png);
        EXPECT_TRUE(fmt::WriteFileAtomic(std::string(TORV_BINARY_DIR) + "/tests/objects/" + keep, png));
        return double(lit) / (double(w) * v.height);
    }
    // Directions of the surfaces whose middle the eye sees inside the view.
    void Facings(std::set<std::pair<int, int>>* out)
    {
        Game& g = *gGame;
        const LevelMap& m = *g.levelMap;
        const float eye[3] = {float(g.position[0]), float(g.position[1]), float(g.position[2])};
        for (uint32_t i = 0; i < m.polygonCount; ++i) {
            const MapPolygon& p = m.polygons[i];
            if (p.vertexCount < 3) continue;
            float c[3] = {0, 0, 0};
            for (int k = 0; k < p.vertexCount; ++k) {
                c[0] += p.vertices[k].x / p.vertexCount;
                c[1] += p.vertices[k].y / p.vertexCount;
                c[2] += p.vertices[k].z / p.vertexCount;
            }
            for (int a = 0; a < 3; ++a) c[a] += p.normal[a] * 2;   // just off the surface
            float sx = 0, sy = 0;
            g.ProjectToScreen(c[0], c[1], c[2], &sx, &sy);
            const double fx = c[0] - eye[0], fy = c[1] - eye[1], fz = c[2] - eye[2];
            const double ahead = fx * std::sin(g.yaw) + fz * std::cos(g.yaw);
            if (ahead <= 0 || sx < 0 || sx >= 640 || sy < g.viewport.y || sy >= g.viewport.y + g.viewport.height) continue;
            if (fx * p.normal[0] + fy * p.normal[1] + fz * p.normal[2] >= 0) continue;     // its back
            if (!g.MoveClear(eye, c, -1, false)) continue;
            out->insert({int(std::lround(std::atan2(p.normal[2], p.normal[0]) * 8 / 3.14159265)), int(std::lround(p.normal[1] * 4))});
        }
    }
};

TEST_F(StagesGl, EveryStageIsFilledAndMoreThanBoxesFromItsStartAndItsExit)
{
    Game& g = *gGame;
    for (auto [level, stage] : demo::StageList()) {
        SCOPED_TRACE("stage " + std::to_string(level) + std::to_string(stage));
        g.level = level;
        g.stage = 1;
        g.mode = 47;
        g.nextMode = 0;
        g.DeleteLevelMap();
        g.ReleaseObjects(false);
        ASSERT_TRUE(g.InitLevel());
        while (g.stage < stage) g.ChangeStage();
        g.mode = 0;
        g.nextMode = 0;
        g.modeTimer = 2000;
        g.frameClock.frameTime = 0;
        const LevelMap& m = *g.levelMap;
        std::set<std::pair<int, int>> facings;
        const int32_t* ends[2][2] = {{m.start, m.goal}, {m.goal, m.start}};
        for (int view = 0; view < 2; ++view) {
            const int32_t* from = ends[view][0];
            const int32_t* to = ends[view][1];
            g.position[0] = from[0];
            g.position[1] = from[1] + (view == 0 ? 90 : 30);
            g.position[2] = from[2];
            g.yaw = std::atan2(double(to[0] - from[0]), double(to[2] - from[2]));
            g.pitch = 0;
            const std::string name = "stage" + std::to_string(level) + std::to_string(stage) + (view ? "_exit" : "_start") + ".png";
            const double filled = Shoot(name);
            EXPECT_GT(filled, 0.9) << name;
            Facings(&facings);
        }
        // The props along the walls.
        float eye[3];
        double yaw = 0;
        ASSERT_TRUE(PropView(std::to_string(level) + std::to_string(stage), eye, &yaw));
        for (int a = 0; a < 3; ++a) g.position[a] = eye[a];
        g.yaw = yaw;
        const std::string name = "stage" + std::to_string(level) + std::to_string(stage) + "_props.png";
        EXPECT_GT(Shoot(name), 0.9) << name;
        // A box shows six directions at most.
        EXPECT_GT(facings.size(), 6u);
        std::printf("stage %d%d: %zu directions of surfaces in view\n", level, stage, facings.size());
    }
}

} // namespace
