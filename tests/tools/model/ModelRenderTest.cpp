// An imported MD2 figure in a stage of the demo campaign on OpenGL: it takes the place of the
// pick-up model, and the view with it differs from the same view without it exactly inside the
// box its extents give, and nowhere else. Both pictures are kept as PNG beside the test.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "platform/image/Image.h"
#include "tests/harness/DemoCampaign.h"
#include "tests/harness/Harness.h"
#include "tests/tools/model/ModelRun.h"
#include "tools/demo/Demo.h"
#include "tools/formats/Media.h"

using namespace modeltest;

namespace {

constexpr int Figure = 6;                            // the demo's pick-up model, placed in stage 11

struct Shot {
    fmt::Image image;
    uint32_t At(int x, int y) const
    {
        const uint8_t* p = image.At(x, y);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

class FigureGl : public DemoGl {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(NeedTestModels());
        const fs::path dir = fs::absolute("figure");
        fs::remove_all(dir);
        fs::create_directories(dir);
        const ToolRun r = Torvmodel({"import", (TestModels / "MD2/sydney.md2").string(), (dir / "figure.mdl").string(),
                                     "--phases", "stand:0", "--height", "110", "--texture", (dir / "figure.bmp").string()});
        ASSERT_EQ(r.code, 0) << r.err;
        demo::Output campaign = Campaign();
        const std::string n = "object" + std::to_string(Figure);
        fmt::PakPut(&campaign.data, n + ".mdl", ReadBytes(dir / "figure.mdl"));
        for (auto it = campaign.objects.begin(); it != campaign.objects.end();)
            it = it->name.rfind(n, 0) == 0 && it->name.size() == n.size() + 4 ? campaign.objects.erase(it) : it + 1;
        fmt::PakPut(&campaign.objects, n + ".bmp", ReadBytes(dir / "figure.bmp"));

        Settings s = GlPictureSettings(640, 480);
        s.hud = 0;
        ASSERT_NO_FATAL_FAILURE(StartGl(s, campaign));
        Game& g = *gGame;
        ASSERT_NO_FATAL_FAILURE(EnterLevel(g, 1));
        g.frameClock.frameTime = 0;                  // the objects hold still between the pictures
        fs::create_directory("Screenshots");
    }
    void Take(Shot* shot, const char* keep)
    {
        fs::remove("Screenshots/shot0.bmp");
        gGame->RenderFrame();
        gGame->RenderFrame();                        // the front buffer holds the second
        ASSERT_TRUE(gGame->SaveScreenshot());
        const std::string bmp = h->ReadFile("Screenshots/shot0.bmp");
        ASSERT_TRUE(fmt::DecodeImage(fmt::Bytes(bmp.begin(), bmp.end()), &shot->image));
        ASSERT_EQ(shot->image.width, 640);
        fmt::Bytes png;
        fmt::WritePng(shot->image, &png);
        const fs::path file = fs::path(TORV_BINARY_DIR) / "tests/tools/model" / keep;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
};

TEST_F(FigureGl, TheFigureShowsInsideItsBoxAndTheStageIsUntouchedElsewhere)
{
    Game& g = *gGame;
    ASSERT_TRUE(ModelLoaded(g.objects.models[Figure]));
    ASSERT_NE(g.objects.mainTexture[Figure], nullptr);
    int figure = -1;
    for (int i = 0; i < g.objects.objectCount && figure < 0; ++i)
        if (g.objects.objects[i].model == Figure) figure = i;
    ASSERT_GE(figure, 0);
    ObjectInstance& o = g.objects.objects[figure];
    g.position[0] = o.x - 260;                       // before it, the eye at a standing player's height
    g.position[2] = o.z;
    g.position[1] = 90;
    g.yaw = std::atan2(o.x - g.position[0], o.z - g.position[2]);
    g.pitch = 0;
    Shot with, without;
    ASSERT_NO_FATAL_FAILURE(Take(&with, "md2_figure_in_stage.png"));
    const uint8_t stage1 = o.stage1, stage2 = o.stage2;
    o.stage1 = o.stage2 = 9;                         // in no stage of the level: the same view without it
    ASSERT_NO_FATAL_FAILURE(Take(&without, "md2_figure_removed.png"));
    o.stage1 = stage1;
    o.stage2 = stage2;

    // The screen box of the figure's extents, a pixel wider all round.
    const ModelDef& m = g.objects.models[Figure];
    const float e = m.horizontalExtent[0], top = m.height[0];
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (float dx : {-e, e})
        for (float dz : {-e, e})
            for (float dy : {0.0f, top}) {
                float sx = 0, sy = 0;
                g.ProjectToScreen(o.x + dx, o.y + dy, o.z + dz, &sx, &sy);
                x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
            }
    ASSERT_TRUE(x0 > 0 && x1 < 640 && y0 > 0 && y1 < 480) << x0 << " " << y0 << " " << x1 << " " << y1;
    int inside = 0, outside = 0, boxArea = 0;
    for (int py = 0; py < 480; ++py)
        for (int px = 0; px < 640; ++px) {
            const bool in = px >= x0 - 1 && px <= x1 + 1 && py >= y0 - 1 && py <= y1 + 1;
            const bool differs = with.At(px, py) != without.At(px, py);
            boxArea += in;
            (in ? inside : outside) += differs;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, boxArea / 8) << "box " << x0 << " " << y0 << " " << x1 << " " << y1;
    EXPECT_GT(y1 - y0, 120);                         // 110 units tall from 260 away fill a good part of the view
}

} // namespace
