// Pictures of the fixture stage drawn by the world code on the OpenGL backend, read back from
// the front buffer. Room A is seen from near its west wall, looking east through the opening
// into the corridor and on to room B's far wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>
#include "game/world/LevelMap.h"
#include "platform/gfx/Math.h"
#include "platform/gfx/gl/GlApi.h"
#include "platform/image/Image.h"
#include "platform/window/SdlWindow.h"
#include "tests/world/WorldFixture.h"

using namespace worldtest;

namespace {

constexpr uint32_t W = 320, H = 180;

struct Rgb { int r, g, b; };
Rgb ToRgb(uint32_t argb) { return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)}; }

::testing::AssertionResult Near(uint32_t got, Rgb want, int tolerance = 3)
{
    Rgb g = ToRgb(got);
    if (std::abs(g.r - want.r) <= tolerance && std::abs(g.g - want.g) <= tolerance && std::abs(g.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << g.r << ", " << g.g << ", " << g.b << ") want (" << want.r << ", "
                                         << want.g << ", " << want.b << ")";
}

// Points of the picture (x, y from the top left) and what covers them.
constexpr uint32_t WallAX = 160, WallAY = 30;        // A's east wall above the opening
constexpr uint32_t FarBX = 160, FarBY = 104;         // B's east wall, through the corridor
constexpr uint32_t FloorX = 40, FloorY = 170;        // low on the left: A, beside the opening

class SceneRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        DefaultWorldSettings();
        api.reset(gfx::CreateGlApi());
        ASSERT_NE(api, nullptr) << "the render tests need a display";
        win.reset(window::CreateSdlWindow());
        ASSERT_TRUE(win->RegisterClass("TorvTest", [](window::Window*, window::Message, uintptr_t, intptr_t) -> intptr_t { return 0; }));
        ASSERT_TRUE(win->Create("TorvTest", "world render", 0, 0, 0, int(W), int(H)));
        gfx::PresentParams pp;
        pp.backBufferWidth = W;
        pp.backBufferHeight = H;
        pp.backBufferFormat = gfx::Format::X8R8G8B8;
        pp.backBufferCount = 1;
        pp.deviceWindow = win.get();
        pp.windowed = true;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = gfx::Format::D16;
        ASSERT_EQ(api->CreateDevice(0, gfx::DeviceType::Hardware, win.get(), gfx::CreateFlags::HardwareVertexProcessing,
                                    &pp, &dev),
                  gfx::Result::Ok);
        const gfx::Caps& caps = dev->DeviceCaps();
        gCard.multitexture = caps.maxTextureBlendStages > 1;
        gCard.addsigned2x = caps.opAddSigned2x && gCard.multitexture;
        ASSERT_TRUE(gCard.multitexture && gCard.addsigned2x) << "this backend offers both lightmap paths";
        DefaultStates();
        WriteTextures(LitTextures());
    }
    void TearDown() override
    {
        map.reset();
        delete dev;
        win.reset();
        api.reset();
        StopLog();
    }

    // The states every drawing code may rely on, as at device creation.
    void DefaultStates()
    {
        using gfx::RenderState;
        using gfx::TextureStageState;
        dev->SetRenderState(RenderState::CullMode, uint32_t(gfx::Cull::Ccw));
        dev->SetRenderState(RenderState::FillMode, uint32_t(gfx::FillMode::Solid));
        dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
        dev->SetRenderState(RenderState::Lighting, 0);
        for (uint32_t s = 0; s < 2; ++s) {
            dev->SetTextureStageState(s, TextureStageState::MagFilter, uint32_t(gfx::TextureFilter::Linear));
            dev->SetTextureStageState(s, TextureStageState::MinFilter, uint32_t(gfx::TextureFilter::Linear));
            dev->SetTextureStageState(s, TextureStageState::TexCoordIndex, s);
        }
        dev->SetTextureStageState(0, TextureStageState::MipFilter, uint32_t(gfx::TextureFilter::Linear));
    }

    void Load(const Stage& s)
    {
        WriteStage(s);
        map.reset(LoadLevelMap(dev, 1, 1));
        ASSERT_TRUE(map->ready);
    }

    // One frame from the fixed eye, the camera and order of the game's frame.
    std::vector<uint32_t> Frame()
    {
        gfx::Vec3 eye = {20, 50, 50};
        dev->ClearTarget(gfx::Clear::Target | gfx::Clear::ZBuffer, 0xFF000000u, 1.0f);
        dev->BeginScene();
        dev->SetRenderState(gfx::RenderState::ZEnable, 1);
        dev->SetRenderState(gfx::RenderState::SrcBlend, uint32_t(gfx::Blend::One));
        dev->SetRenderState(gfx::RenderState::DestBlend, uint32_t(gfx::Blend::Zero));
        dev->SetTransform(gfx::TransformType::World, gfx::MatrixIdentity());
        dev->SetTransform(gfx::TransformType::View, gfx::MatrixLookAtLH(eye, {eye.x + 1, eye.y, eye.z}, {0, 1, 0}));
        dev->SetTransform(gfx::TransformType::Projection, gfx::MatrixPerspectiveFovLH(1.122f, 1.9946620f, 5, 10000));
        map->currentLeaf = map->bsp->LocateLeaf(eye.x, eye.y, eye.z);
        map->bsp->ExtractFrustum();
        triangles = map->RenderLevelMap(eye.x, eye.y, eye.z);
        dev->EndScene();
        dev->Present();

        gfx::Surface* s = nullptr;
        EXPECT_EQ(dev->CreateImageSurface(W, H, gfx::Format::A8R8G8B8, &s), gfx::Result::Ok);
        EXPECT_EQ(dev->GetFrontBuffer(s), gfx::Result::Ok);
        gfx::LockedRect r;
        s->LockRect(&r, gfx::Lock::ReadOnly);
        std::vector<uint32_t> px(W * H);
        for (uint32_t y = 0; y < H; ++y)
            std::memcpy(px.data() + y * W, static_cast<uint8_t*>(r.bits) + size_t(y) * r.pitch, W * 4);
        s->UnlockRect();
        if (const char* out = std::getenv("TORV_WORLD_PICTURES")) {
            std::string path = std::string(out) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                               std::to_string(++shots) + ".bmp";
            image::SaveSurfaceToBmp(path.c_str(), s);
        }
        s->Release();
        return px;
    }

    static uint32_t At(const std::vector<uint32_t>& px, uint32_t x, uint32_t y) { return px[y * W + x]; }
    static int Luma(uint32_t argb) { Rgb c = ToRgb(argb); return c.r + c.g + c.b; }

    TestDir dir;
    std::unique_ptr<gfx::Api> api;
    std::unique_ptr<window::Window> win;
    gfx::Device* dev = nullptr;
    std::unique_ptr<LevelMap> map;
    uint32_t triangles = 0;
    int shots = 0;
};

} // namespace

// The reference is the picture of this test, kept beside it; every pixel may differ by a few
// steps of rounding (3 per channel), and at most 0.5 % of them (triangle edges) by more.
TEST_F(SceneRender, LitRoomMatchesTheReferencePicture)
{
    Load(LitStage());
    std::vector<uint32_t> px = Frame();
    // Add-signed 2x of texture and lightmap: (t + l - 127.5) x 2 per channel.
    EXPECT_TRUE(Near(At(px, WallAX, WallAY), {245, 125, 125}));
    EXPECT_TRUE(Near(At(px, FloorX, FloorY), {245, 125, 125}));
    EXPECT_TRUE(Near(At(px, FarBX, FarBY), {105, 105, 225}));
    EXPECT_EQ(map->polygonsDrawn, 17u);              // all but B's wall with the opening, which faces away

    std::string reference = std::string(TORV_SOURCE_DIR) + "/tests/world/reference/lit_room.bmp";
    std::ifstream in(reference, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint32_t rw = 0, rh = 0, *ref = nullptr;
    ASSERT_TRUE(image::DecodeArgb(bytes.data(), bytes.size(), &rw, &rh, &ref)) << reference;
    ASSERT_EQ(rw, W);
    ASSERT_EQ(rh, H);
    int far = 0, worst = 0;
    for (uint32_t i = 0; i < W * H; ++i) {
        Rgb a = ToRgb(px[i]), b = ToRgb(ref[i]);
        int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        worst = std::max(worst, d);
        if (d > 3) ++far;
    }
    image::FreeArgb(ref);
    EXPECT_LE(far, int(W * H / 200)) << "pixels off by more than 3: " << far << ", worst " << worst;
}

TEST_F(SceneRender, WithLightsOffTheRoomIsDarker)
{
    Load(LitStage());
    std::vector<uint32_t> lit = Frame();
    gSettings.lights = 0;
    std::vector<uint32_t> dark = Frame();
    EXPECT_TRUE(Near(At(dark, WallAX, WallAY), {100, 40, 40}));   // the texture alone
    EXPECT_TRUE(Near(At(dark, FarBX, FarBY), {40, 40, 100}));
    long litSum = 0, darkSum = 0;
    for (uint32_t i = 0; i < W * H; ++i) {
        litSum += Luma(lit[i]);
        darkSum += Luma(dark[i]);
    }
    EXPECT_LT(darkSum, litSum * 6 / 10);
}

TEST_F(SceneRender, TwoPassesAddTheDarkenedLightmapsToTheDarkenedTextures)
{
    gCard.multitexture = false;                      // a one-stage card: lightmaps lowered by 60 at load
    gCard.addsigned2x = false;
    Load(LitStage());
    std::vector<uint32_t> px = Frame();
    // texture × 180/255 + (lightmap − 60)
    EXPECT_TRUE(Near(At(px, WallAX, WallAY), {161, 118, 118}, 4));
    EXPECT_TRUE(Near(At(px, FarBX, FarBY), {108, 108, 151}, 4));
}

TEST_F(SceneRender, ARoomThePvsHidesIsAbsent)
{
    Stage s = LitStage();
    Load(s);
    std::vector<uint32_t> all = Frame();
    EXPECT_TRUE(Near(At(all, FarBX, FarBY), {105, 105, 225}));

    s.pvs = {1, 1, 0, 1, 1, 1, 0, 1, 1};            // A no longer sees B
    Load(s);
    std::vector<uint32_t> hidden = Frame();
    EXPECT_TRUE(Near(At(hidden, FarBX, FarBY), {0, 0, 0}));       // the clear colour through the corridor
    EXPECT_TRUE(Near(At(hidden, WallAX, WallAY), {245, 125, 125})); // the rest stays
    int blue = 0;
    for (uint32_t v : hidden) {
        Rgb c = ToRgb(v);
        if (c.b > c.r + 60) ++blue;
    }
    EXPECT_EQ(blue, 0) << "no pixel of room B";

    gSettings.pvs = 0;                               // the switch brings it back
    std::vector<uint32_t> again = Frame();
    EXPECT_TRUE(Near(At(again, FarBX, FarBY), {105, 105, 225}));
}
