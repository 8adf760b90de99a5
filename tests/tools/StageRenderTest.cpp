// Every demo stage drawn by the game's own level renderer on OpenGL, from the start point towards
// the goal: the picture is covered by lit walls, neither black nor burnt out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "game/core/Settings.h"
#include "game/world/LevelMap.h"
#include "platform/gfx/Math.h"
#include "platform/gfx/gl/GlApi.h"
#include "platform/image/Image.h"
#include "tests/core/TestDir.h"
#include "tests/platform_gfx/SdlTestWindow.h"
#include "tools/demo/Demo.h"

namespace {

// Builds the demo campaign's art and stages in memory, writes them out as a texture pak and map
// files, and loads each stage back through LoadLevelMap. One device, its render states and the
// global settings are prepared once, before the first map, and shared by all stages. Each stage is
// then viewed from its start, rendered, presented and read back from the front buffer, and its
// pixels are counted to judge coverage and brightness.
constexpr uint32_t W = 320, H = 240;

// ASSERT_TRUE needs a void function and leaves only Put, so a failed write marks the test as
// failed while the caller goes on.
void Put(const std::string& path, const fmt::Bytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(fmt::WriteFileAtomic(path, bytes)) << path;
}

} // namespace

TEST(StageRender, EveryStageIsLitFromItsStart) {
    std::unique_ptr<gfx::Api> api(gfx::CreateGlApi());
    ASSERT_NE(api, nullptr) << "the render tests need a display";
    SdlTestWindow window{int(W), int(H)};
    ASSERT_NE(window.NativeHandle(), nullptr);
    // Taken before TestDir is made, so the pictures go to the folder the test was started in,
    // whatever the working directory is later.
    const std::filesystem::path pictures = std::filesystem::current_path();

    demo::Output o;
    {
        demo::Typeface sans, bold;
        std::string error;
        ASSERT_TRUE(sans.Open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        ASSERT_TRUE(bold.Open("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
        ASSERT_TRUE(demo::MakeArt(sans, bold, &o, &error)) << error;
        ASSERT_TRUE(demo::MakeStages(&o, &error)) << error;
    }
    TestDir dir;
    fmt::Bytes pak;
    ASSERT_TRUE(fmt::WritePak(o.textures, &pak, nullptr));
    Put("data/textures.pak", pak);
    for (const auto& [name, bytes] : o.maps) Put("maps/" + name, bytes);

    gfx::PresentParams pp{};
    pp.backBufferWidth = W;
    pp.backBufferHeight = H;
    pp.backBufferFormat = gfx::Format::X8R8G8B8;
    pp.backBufferCount = 1;
    pp.deviceWindow = &window;
    pp.windowed = true;
    // ZEnable and the ZBuffer part of ClearTarget below work on this depth buffer.
    pp.enableAutoDepthStencil = true;
    pp.autoDepthStencilFormat = gfx::Format::D16;
    gfx::Device* dev = nullptr;
    ASSERT_EQ(api->CreateDevice(0, gfx::DeviceType::Hardware, &window, gfx::CreateFlags::HardwareVertexProcessing, &pp, &dev),
              gfx::Result::Ok);
    // No Game object sets these globals here, so the test fills them itself before the first map
    // is loaded.
    gSettings = SettingsDefaults();
    gSettings.logging = 0;
    gCard.multitexture = true;
    gCard.addsigned2x = true;
    dev->SetRenderState(gfx::RenderState::Lighting, 0);
    dev->SetRenderState(gfx::RenderState::ZEnable, 1);
    dev->SetRenderState(gfx::RenderState::CullMode, uint32_t(gfx::Cull::Ccw));
    for (uint32_t stage = 0; stage < 2; ++stage) {
        dev->SetTextureStageState(stage, gfx::TextureStageState::MinFilter, uint32_t(gfx::TextureFilter::Linear));
        dev->SetTextureStageState(stage, gfx::TextureStageState::MagFilter, uint32_t(gfx::TextureFilter::Linear));
    }

    for (auto [level, stage] : demo::StageList()) {
        SCOPED_TRACE("stage " + std::to_string(level) + std::to_string(stage));
        std::unique_ptr<LevelMap> map(LoadLevelMap(dev, uint32_t(level), uint32_t(stage)));
        ASSERT_TRUE(map->ready);
        gfx::Vec3 eye{float(map->start[0]), float(map->start[1] + 90), float(map->start[2])};
        // Only the horizontal direction counts; a height difference between start and goal does
        // not tilt the view.
        float dx = float(map->goal[0] - map->start[0]), dz = float(map->goal[2] - map->start[2]);
        float len = std::sqrt(dx * dx + dz * dz);
        // With the goal straight above or below the start the length is 0 and the division below
        // would fail, so the view goes along +x.
        if (len < 1) { dx = 1; dz = 0; len = 1; }
        // Looks at a point 100 units ahead and 10 down. A goal 300 away in x and 400 in z gives
        // len 500, so the point lies at eye + (60, -10, 80).
        gfx::Vec3 at{eye.x + dx / len * 100, eye.y - 10, eye.z + dz / len * 100};
        dev->SetTransform(gfx::TransformType::World, gfx::MatrixIdentity());
        dev->SetTransform(gfx::TransformType::View, gfx::MatrixLookAtLH(eye, at, gfx::Vec3{0, 1, 0}));
        dev->SetTransform(gfx::TransformType::Projection, gfx::MatrixPerspectiveFovLH(1.122f, 4.0f / 3.0f, 5.0f, 10000.0f));
        map->currentLeaf = map->bsp->LocateLeaf(eye.x, eye.y, eye.z);
        ASSERT_GE(map->currentLeaf, 0);
        map->bsp->ExtractFrustum();
        dev->BeginScene();
        // Cleared to opaque black, so a pixel that no wall reaches has a channel sum of 0 and
        // counts as uncovered.
        dev->ClearTarget(gfx::Clear::Target | gfx::Clear::ZBuffer, 0xFF000000u, 1.0f);
        EXPECT_GT(map->RenderLevelMap(eye.x, eye.y, eye.z), 0u);
        dev->EndScene();
        dev->Present();

        gfx::Surface* s = nullptr;
        ASSERT_EQ(dev->CreateImageSurface(W, H, gfx::Format::A8R8G8B8, &s), gfx::Result::Ok);
        ASSERT_EQ(dev->GetFrontBuffer(s), gfx::Result::Ok);
        std::string shot = (pictures / ("stage" + std::to_string(level) + std::to_string(stage) + ".bmp")).string();
        image::SaveSurfaceToBmp(shot.c_str(), s);    // for a look by eye; the numbers below decide
        gfx::LockedRect r;
        ASSERT_EQ(s->LockRect(&r, gfx::Lock::ReadOnly), gfx::Result::Ok);
        size_t covered = 0, burnt = 0;
        double sum = 0;
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                uint32_t p;
                // Rows are found by the surface's pitch, which may exceed W * 4; memcpy reads the
                // pixel without relying on alignment.
                std::memcpy(&p, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
                // The sum of three channels, 0 to 765: covered means an average above 8, burnt an
                // average of at least 250.
                int lum = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
                covered += lum > 24;
                burnt += lum >= 3 * 250;
                sum += lum / 3.0;
            }
        s->UnlockRect();
        s->Release();
        double n = double(W) * H;
        // Of 76800 pixels more than 74496 must be covered, and below fewer than 3840 may be burnt.
        EXPECT_GT(double(covered) / n, 0.97);        // closed rooms: walls everywhere, no holes
        EXPECT_LT(double(burnt) / n, 0.05);
        double mean = sum / n;
        EXPECT_GT(mean, 40.0);
        EXPECT_LT(mean, 200.0);
        // Each map is gone before the next one loads and before the device it was given is
        // deleted.
        map.reset();
    }
    delete dev;
}
