// The campaign's enemies on OpenGL: each figure 200 units away, from the front and the side, in
// every phase, found on screen as the pixels that change when it is taken away. Every picture is
// kept as a PNG beside the test. A figure must fill more than a pillar would (its screen box at
// least a third as wide as it is tall), and a soldier shot dead ends lying on the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "platform/image/Image.h"
#include "tests/harness/DemoCampaign.h"
#include "tests/harness/Picture.h"
#include "tools/formats/Media.h"

namespace {

using harness::Picture;

struct ScreenBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, pixels = 0;
    int Width() const { return x1 - x0 + 1; }
    int Height() const { return y1 - y0 + 1; }
};

ScreenBox Changed(const Picture& with, const Picture& without)
{
    ScreenBox b;
    for (uint32_t y = 0; y < with.h; ++y)
        for (uint32_t x = 0; x < with.w; ++x)
            if (with.At(x, y) != without.At(x, y)) {
                b.x0 = std::min(b.x0, int(x));
                b.x1 = std::max(b.x1, int(x));
                b.y0 = std::min(b.y0, int(y));
                b.y1 = std::max(b.y1, int(y));
                ++b.pixels;
            }
    return b;
}

class FiguresGl : public DemoGl {
protected:
    void SetUp() override
    {
        Settings s = GlPictureSettings(640, 480);
        s.hud = 0;
        s.skybox = 1;
        s.bodies = 0;
        ASSERT_NO_FATAL_FAILURE(StartGl(s));
        Game& g = *gGame;
        ASSERT_NO_FATAL_FAILURE(EnterLevel(g, 1));
        g.frameClock.frameTime = 0;
        std::filesystem::create_directory("Screenshots");
        // The first room holds only a gem: it becomes the figure, the rest of the level's objects
        // leave the stage.
        ObjectSystem& os = g.objects;
        for (int i = 0; i < os.objectCount; ++i)
            if (os.objects[i].model == 6 && figure < 0) figure = i;
        ASSERT_GE(figure, 0);
        for (int i = 0; i < os.objectCount; ++i)
            if (i != figure) os.objects[i].stage1 = os.objects[i].stage2 = 9;
        ObjectInstance& o = os.objects[figure];
        o.x = 384;
        o.y = 0;
        o.z = 384;
        o.heading = 0;
        o.actionTurn = 0;
        o.actionStartX = o.actionTargetX = 384;       // the frame puts it between these
        o.actionStartY = o.actionTargetY = 0;
        o.actionStartZ = o.actionTargetZ = 384;
    }
    void Shoot(Picture* p, const std::string& keep = "")
    {
        std::filesystem::remove("Screenshots/shot0.bmp");
        gGame->RenderFrame();
        gGame->RenderFrame();
        ASSERT_TRUE(gGame->SaveScreenshot());
        std::string bmp = h->ReadFile("Screenshots/shot0.bmp");
        ASSERT_TRUE(image::DecodeArgb(bmp.data(), bmp.size(), &p->w, &p->h, &p->px));
        ASSERT_EQ(p->w, 640u);
        if (keep.empty()) return;
        fmt::Image img(int(p->w), int(p->h));
        for (uint32_t y = 0; y < p->h; ++y)
            for (uint32_t x = 0; x < p->w; ++x) {
                uint32_t c = p->At(x, y);
                img.Set(int(x), int(y), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
            }
        fmt::Bytes png;
        fmt::WritePng(img, &png);
        const std::string path = std::string(TORV_BINARY_DIR) + "/tests/objects/" + keep;
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    // The eye 200 units from the figure's base along (dx, dz), at half its standing height.
    void Look(float dx, float dz, float midHeight)
    {
        Game& g = *gGame;
        const ObjectInstance& o = g.objects.objects[figure];
        g.position[0] = o.x + 200 * dx;
        g.position[1] = o.y + midHeight;
        g.position[2] = o.z + 200 * dz;
        g.yaw = std::atan2(o.x - g.position[0], o.z - g.position[2]);
        g.pitch = 0;
    }
    // The figure's screen box in the current view, from a picture with it and one without.
    ScreenBox Measure(const std::string& keep)
    {
        ObjectInstance& o = gGame->objects.objects[figure];
        Picture with, without;
        Shoot(&with, keep);
        o.stage1 = 9;
        Shoot(&without);
        o.stage1 = 1;
        return Changed(with, without);
    }
    int figure = -1;
};

TEST_F(FiguresGl, EveryEnemyFillsItsBoxFromTheFrontAndTheSideInEveryPhase)
{
    Game& g = *gGame;
    const gfx::Viewport v = g.viewport;
    struct View { const char* name; float dx, dz; };
    const View views[] = {{"front", 1, 0}, {"side", 0, 1}};
    struct Enemy { int model; const char* name; };
    for (Enemy e : {Enemy{1, "soldier"}, Enemy{2, "heavy"}, Enemy{15, "boss"}}) {
        if (!ModelDrawable(g.objects.models[e.model])) g.LoadModel(e.model);
        const ModelDef& md = g.objects.models[e.model];
        ASSERT_TRUE(ModelDrawable(md)) << e.model;
        ASSERT_EQ(md.phaseCount, 10) << e.model;
        ObjectInstance& o = g.objects.objects[figure];
        o.model = uint8_t(e.model);
        o.life = 0;                                   // no triggers: the figure holds the phase it is given
        for (const View& view : views)
            for (int phase = 0; phase < 10; ++phase) {
                SCOPED_TRACE(std::string(e.name) + " " + view.name + " phase " + std::to_string(phase));
                o.event.movement[o.action] = 100;
                o.phase = uint8_t(phase);
                Look(view.dx, view.dz, md.height[0] / 2);
                const std::string file = std::string("figure_") + e.name + "_" + view.name + "_" + std::to_string(phase) + ".png";
                ScreenBox b = Measure(file);
                ASSERT_EQ(o.phase, phase);
                ASSERT_GT(b.pixels, 300);
                // Wholly inside the picture, not cut by its edges.
                EXPECT_GT(b.x0, int(v.x));
                EXPECT_LT(b.x1, int(v.x + v.width) - 1);
                EXPECT_GT(b.y0, int(v.y));
                EXPECT_LT(b.y1, int(v.y + v.height) - 1);
                EXPECT_GE(3 * b.Width(), b.Height()) << b.Width() << " x " << b.Height();
                std::printf("%-8s %-5s phase %d: screen box %3d x %3d, %5d pixels\n", e.name, view.name, phase, b.Width(),
                            b.Height(), b.pixels);
            }
    }
}

// The crates stand 200 units away as blocks of brown wood: as wide as they are high from the front
// and the side (the stack higher), in the colours of their planks rather than an untextured white.
TEST_F(FiguresGl, TheCratesShowAsWoodenBlocksFromTheFrontAndTheSide)
{
    Game& g = *gGame;
    struct Crate { int model; const char* name; float aspect; };   // height over width
    for (Crate c : {Crate{9, "crate", 1.0f}, Crate{11, "crate_stack", 1.8f}}) {
        if (!ModelDrawable(g.objects.models[c.model])) g.LoadModel(c.model);
        const ModelDef& md = g.objects.models[c.model];
        ASSERT_TRUE(ModelDrawable(md)) << c.model;
        ObjectInstance& o = g.objects.objects[figure];
        o.model = uint8_t(c.model);
        o.phase = 0;
        o.event.movement[o.action] = 100;
        for (auto [view, dx, dz] : {std::tuple{"front", 1.0f, 0.0f}, std::tuple{"side", 0.0f, 1.0f}}) {
            SCOPED_TRACE(std::string(c.name) + " " + view);
            Look(dx, dz, md.height[0] / 2);
            Picture with, without;
            Shoot(&with, std::string("figure_") + c.name + "_" + view + ".png");
            o.stage1 = 9;
            Shoot(&without);
            o.stage1 = 1;
            const ScreenBox b = Changed(with, without);
            ASSERT_GT(b.pixels, 4000);
            const double aspect = double(b.Height()) / b.Width();
            EXPECT_NEAR(aspect, c.aspect, 0.35) << b.Width() << " x " << b.Height();
            // The mean colour of the pixels the crate covers.
            double rgb[3] = {0, 0, 0};
            for (uint32_t y = 0; y < with.h; ++y)
                for (uint32_t x = 0; x < with.w; ++x)
                    if (with.At(x, y) != without.At(x, y))
                        for (int k = 0; k < 3; ++k) rgb[k] += (with.At(x, y) >> (16 - 8 * k)) & 0xFF;
            for (double& v : rgb) v /= b.pixels;
            EXPECT_GT(rgb[0], rgb[1] + 8) << rgb[0] << " " << rgb[1] << " " << rgb[2];
            EXPECT_GT(rgb[1], rgb[2] + 8) << rgb[0] << " " << rgb[1] << " " << rgb[2];
            EXPECT_GT(rgb[0], 60) << "too dark to read";
            std::printf("%-11s %-5s: screen box %3d x %3d, %5d pixels, mean colour %.0f %.0f %.0f\n", c.name, view, b.Width(),
                        b.Height(), b.pixels, rgb[0], rgb[1], rgb[2]);
        }
    }
}

TEST_F(FiguresGl, ASoldierShotDeadEndsLyingOnTheGround)
{
    Game& g = *gGame;
    ObjectInstance& o = g.objects.objects[figure];
    o.model = 1;
    ASSERT_TRUE(ModelDrawable(g.objects.models[1]));
    o.keyCount = 1;
    o.keyX[0] = 384;
    o.keyY[0] = 0;
    o.keyZ[0] = 384;
    o.life = 100;
    o.phase = 0;
    o.event.movement[o.action] = 100;
    const float standing = g.objects.models[1].height[0];
    Look(0, 1, standing / 2);                         // from the side, so the body lies across the view
    const ScreenBox stand = Measure("figure_soldier_before_death.png");

    g.DamageObject(figure, 1000, 0, 0, 0);
    ASSERT_EQ(o.life, 0u);
    g.frameClock.frameTime = 50;
    for (int i = 0; i < 40; ++i) g.RenderFrame();
    g.frameClock.frameTime = 0;
    EXPECT_EQ(o.phase, 9);
    EXPECT_LT(g.objects.models[1].height[9], standing * 0.4f);
    const ScreenBox dead = Measure("figure_soldier_dead.png");
    ASSERT_GT(dead.pixels, 100);
    // Lower than two fifths of the standing figure, on the floor where it stood.
    EXPECT_LT(5 * dead.Height(), 2 * stand.Height()) << dead.Height() << " against " << stand.Height();
    EXPECT_NEAR(dead.y1, stand.y1, stand.Height() / 6);
    std::printf("soldier standing %d x %d, dead %d x %d\n", stand.Width(), stand.Height(), dead.Width(), dead.Height());
}

} // namespace
