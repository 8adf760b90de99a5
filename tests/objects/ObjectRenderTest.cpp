// Objects and the sky box on OpenGL, read back from screenshots of level 1 of the demo campaign:
// the same view with meshes on and off differs where the pick-up stands, and a view above the
// level shows the sky where it is black with the sky box off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/shell/WinMain.h"
#include "game/world/LevelMap.h"
#include "platform/image/Image.h"
#include "tests/harness/DemoCampaign.h"
#include "tests/harness/Harness.h"
#include "tests/harness/Picture.h"
#include "tools/demo/Demo.h"
#include "tools/formats/Media.h"
#include "tools/formats/Pak.h"

namespace {

struct Picture : harness::Picture {
    int Differing(const Picture& o, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const
    {
        int n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) n += At(x, y) != o.At(x, y);
        return n;
    }
    int NotBlack(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const
    {
        int n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) n += At(x, y) != 0;
        return n;
    }
};

class ObjectsGl : public DemoGl {
protected:
    void SetUp() override
    {
        Settings s = GlPictureSettings(640, 480);
        s.hud = 0;
        s.skybox = 1;
        ASSERT_NO_FATAL_FAILURE(StartGl(s));
        Game& g = *gGame;
        ASSERT_NO_FATAL_FAILURE(EnterLevel(g, 1));
        g.frameClock.frameTime = 0;                  // the objects hold still between the pictures
        std::filesystem::create_directory("Screenshots");
    }
    void Shoot(Picture* p, const char* keep = nullptr)
    {
        std::filesystem::remove("Screenshots/shot0.bmp");
        gGame->RenderFrame();
        gGame->RenderFrame();                        // the front buffer holds the second
        ASSERT_TRUE(gGame->SaveScreenshot());
        if (keep)
            std::filesystem::copy_file("Screenshots/shot0.bmp", std::string(TORV_BINARY_DIR) + "/tests/objects/" + keep,
                                       std::filesystem::copy_options::overwrite_existing);   // for a person to look at
        std::string bmp = h->ReadFile("Screenshots/shot0.bmp");
        ASSERT_TRUE(image::DecodeArgb(bmp.data(), bmp.size(), &p->w, &p->h, &p->px));
        ASSERT_EQ(p->w, 640u);
    }
};

TEST_F(ObjectsGl, ThePickUpIsDrawnWhereMeshesOffShowTheRoomBehindIt)
{
    Game& g = *gGame;
    int gem = -1;
    for (int i = 0; i < g.objects.objectCount && gem < 0; ++i)
        if (g.objects.objects[i].model == 6) gem = i;
    ASSERT_GE(gem, 0);
    const ObjectInstance& o = g.objects.objects[gem];
    g.position[0] = o.x - 200;                       // two hundred units before it, at its height
    g.position[2] = o.z;
    g.position[1] = 90;
    g.yaw = std::atan2(o.x - g.position[0], o.z - g.position[2]);
    g.pitch = -0.2;
    Picture on, off;
    ASSERT_NO_FATAL_FAILURE(Shoot(&on, "objects_on.bmp"));
    gSettings.mesh = 0;
    ASSERT_NO_FATAL_FAILURE(Shoot(&off, "objects_off.bmp"));
    float sx = 0, sy = 0;
    g.ProjectToScreen(o.x, o.y + 20, o.z, &sx, &sy);
    const uint32_t cx = static_cast<uint32_t>(sx), cy = static_cast<uint32_t>(sy);
    ASSERT_TRUE(cx > 40 && cx < 600 && cy > 40 && cy < 440) << sx << ", " << sy;
    // Around the pick-up's projection the pictures differ; far from it they are the same.
    EXPECT_GT(on.Differing(off, cx - 30, cy - 30, cx + 30, cy + 30), 400);
    EXPECT_EQ(on.Differing(off, 0, 0, 640, 60), 0);
    EXPECT_LT(on.Differing(off, 0, 0, 640, 480), 640 * 480 / 8);
}

TEST_F(ObjectsGl, TheSkyIsDrawnAroundTheEyeAndIsBlackWithoutTheSkyBox)
{
    Game& g = *gGame;
    g.position[1] = 5000;                            // high above the stage: nothing of the level in view
    g.pitch = 0.3;
    Picture sky, none;
    ASSERT_NO_FATAL_FAILURE(Shoot(&sky, "skybox_on.bmp"));
    gSettings.skybox = 0;
    ASSERT_NO_FATAL_FAILURE(Shoot(&none, "skybox_off.bmp"));
    // The 3D band of 640 x 360 from line 60.
    EXPECT_GT(sky.NotBlack(0, 60, 640, 420), 640 * 360 * 9 / 10);
    EXPECT_EQ(none.NotBlack(0, 60, 640, 420), 0);
}

TEST_F(ObjectsGl, TheSkyFillsOnlyWhatTheLevelLeavesBlack)
{
    Game& g = *gGame;
    g.position[0] = 1000;                            // above the first room, looking down on it
    g.position[1] = 1500;
    g.position[2] = 250;
    g.pitch = -1.1;
    gSettings.mesh = 0;
    Picture sky, none;
    ASSERT_NO_FATAL_FAILURE(Shoot(&sky, "skybox_level_on.bmp"));
    gSettings.skybox = 0;
    ASSERT_NO_FATAL_FAILURE(Shoot(&none, "skybox_level_off.bmp"));
    int level = 0, levelKept = 0, gaps = 0, gapsFilled = 0;
    for (uint32_t y = 60; y < 420; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            if (none.At(x, y) != 0) {
                ++level;
                levelKept += sky.At(x, y) == none.At(x, y);
            } else {
                ++gaps;
                gapsFilled += sky.At(x, y) != 0;
            }
        }
    ASSERT_GT(level, 640 * 360 / 10);                // both are in view
    ASSERT_GT(gaps, 640 * 360 / 10);
    EXPECT_EQ(levelKept, level);                     // not a pixel of the level is covered
    EXPECT_GT(gapsFilled, gaps * 99 / 100);
}

// Where the level can blend, the sky box is drawn first, under it: the picture is the one of the
// sky-first order pixel for pixel (a game without a depth buffer draws it first; telling the game
// so only changes where the sky goes). A grate's holes show the sky; a one-stage card adds its
// lightmaps in a second pass, and with "clear" 1 the frames build on the one before.
class SkyOrderGl : public DemoGl {
protected:
    void Start(bool grates, bool oneStage)
    {
        Settings s = GlPictureSettings(640, 480);
        s.hud = 0;
        s.skybox = 1;
        s.clear = 1;
        ASSERT_NO_FATAL_FAILURE(StartGl(s));
        if (grates) {
            ASSERT_NO_FATAL_FAILURE(PunchHoles());
        }
        if (oneStage) gCard.multitexture = false;
        Game& g = *gGame;
        ASSERT_NO_FATAL_FAILURE(EnterLevel(g, 1));
        g.frameClock.frameTime = 0;
        g.position[0] = 1000;                        // above the first room, looking down on it
        g.position[1] = 1500;
        g.position[2] = 250;
        g.pitch = -1.1;
        std::filesystem::create_directory("Screenshots");
    }
    void TearDown() override
    {
        gCard.multitexture = multitexture;
        DemoGl::TearDown();
    }
    // Every level texture becomes a grate: pure blue squares, which the loader makes transparent.
    void PunchHoles()
    {
        const std::string pak = h->ReadFile("data/textures.pak");
        std::vector<fmt::PakEntry> entries;
        std::string error;
        ASSERT_TRUE(fmt::ReadPak(fmt::Bytes(pak.begin(), pak.end()), &entries, &error)) << error;
        for (fmt::PakEntry& e : entries) {
            uint32_t w = 0, hgt = 0;
            uint32_t* px = nullptr;
            if (!image::DecodeArgb(e.data.data(), e.data.size(), &w, &hgt, &px)) continue;
            fmt::Image img{int(w), int(hgt)};
            for (uint32_t y = 0; y < hgt; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t c = px[y * w + x];
                    if ((x / 8 + y / 8) % 2) img.Set(int(x), int(y), 0, 0, 255);
                    else img.Set(int(x), int(y), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
                }
            image::FreeArgb(px);
            e.data.clear();
            fmt::WriteBmp(img, &e.data);             // the decoder goes by the bytes, not the name
        }
        fmt::Bytes out;
        ASSERT_TRUE(fmt::WritePak(entries, &out, &error)) << error;
        ASSERT_TRUE(h->WriteFile("data/textures.pak", out.data(), out.size()));
    }
    // frames pictures from a black back buffer, in the order the game chooses or sky first.
    void Frames(bool skyFirst, int frames, std::vector<std::string>* out)
    {
        Game& g = *gGame;
        const bool depth = g.presentParams.enableAutoDepthStencil;
        if (skyFirst) g.presentParams.enableAutoDepthStencil = false;
        g.device->ClearTarget(gfx::Clear::Target, 0xFF000000u, 1.0f);
        for (int i = 0; i < frames; ++i) {
            std::filesystem::remove("Screenshots/shot0.bmp");
            g.RenderFrame();
            ASSERT_TRUE(g.SaveScreenshot());
            out->push_back(h->ReadFile("Screenshots/shot0.bmp"));
        }
        g.presentParams.enableAutoDepthStencil = depth;
    }
    const bool multitexture = gCard.multitexture;
};

TEST_F(SkyOrderGl, AGrateShowsTheSkyAsIfTheSkyWereDrawnFirst)
{
    ASSERT_NO_FATAL_FAILURE(Start(true, false));
    ASSERT_TRUE(gGame->levelMap && gGame->levelMap->clearTexels);
    EXPECT_FALSE(gGame->SkyBehindLevel());
    std::vector<std::string> chosen, first, none;
    ASSERT_NO_FATAL_FAILURE(Frames(false, 1, &chosen));
    ASSERT_NO_FATAL_FAILURE(Frames(true, 1, &first));
    gSettings.skybox = 0;
    ASSERT_NO_FATAL_FAILURE(Frames(false, 1, &none));
    EXPECT_TRUE(chosen[0] == first[0]);
    EXPECT_FALSE(chosen[0] == none[0]);              // the sky is there, through the holes too
}

// An opaque level on a two-stage card keeps the sky behind it: still the sky-first picture.
TEST_F(SkyOrderGl, BehindAnOpaqueLevelTheSkyGivesTheSkyFirstPicture)
{
    ASSERT_NO_FATAL_FAILURE(Start(false, false));
    ASSERT_TRUE(gGame->SkyBehindLevel());
    std::vector<std::string> chosen, first;
    ASSERT_NO_FATAL_FAILURE(Frames(false, 3, &chosen));
    ASSERT_NO_FATAL_FAILURE(Frames(true, 3, &first));
    ASSERT_EQ(chosen.size(), 3u);
    for (size_t i = 0; i < chosen.size(); ++i) EXPECT_TRUE(chosen[i] == first[i]) << "frame " << i;
}

TEST_F(SkyOrderGl, AOneStageCardOverSeveralFramesGivesTheSkyFirstPicture)
{
    ASSERT_NO_FATAL_FAILURE(Start(false, true));
    ASSERT_TRUE(gGame->levelMap && !gGame->levelMap->clearTexels);
    EXPECT_FALSE(gGame->SkyBehindLevel());
    std::vector<std::string> chosen, first;
    ASSERT_NO_FATAL_FAILURE(Frames(false, 4, &chosen));
    ASSERT_NO_FATAL_FAILURE(Frames(true, 4, &first));
    ASSERT_EQ(chosen.size(), 4u);
    for (size_t i = 0; i < chosen.size(); ++i) EXPECT_TRUE(chosen[i] == first[i]) << "frame " << i;
}

} // namespace
