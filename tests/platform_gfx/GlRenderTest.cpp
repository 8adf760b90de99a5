// Pictures drawn by the OpenGL backend, read back through the front-buffer copy.
#include <algorithm>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>
#include "platform/gfx/Math.h"
#include "platform/gfx/gl/GlApi.h"
#include "platform/image/Image.h"
#include "tests/platform_gfx/AllocationCounter.h"
#include "tests/platform_gfx/SdlTestWindow.h"
#include <SDL_opengl.h>

using namespace gfx;

namespace {

// Position, vertex colour and one texture coordinate pair. The flags describe PanelVertex to the
// device, so a change to one needs the same change in the other; so does the vertex stride, 24
// bytes here, that the draws and stream sources take from sizeof.
constexpr uint32_t PanelFvf = Fvf::Xyz | Fvf::Diffuse | Fvf::Tex1;
// Position and two texture coordinate pairs with no vertex colour, matching LevelVertex at 28
// bytes. The missing colour matters to the blending test, where one case draws through this format
// for that reason.
constexpr uint32_t LevelFvf = Fvf::Xyz | Fvf::Tex2;

// Copied byte for byte into locked vertex buffers and handed raw to DrawPrimitiveUP, so the field
// order is part of the format: position, then colour as 0xAARRGGBB, then texture coordinates.
struct PanelVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// Here u, v are coordinate set 0 and lu, lv set 1; a texture stage picks one of them through its
// TexCoordIndex state.
struct LevelVertex {
    float x, y, z;
    float u, v, lu, lv;
};

struct Rgb {
    int r, g, b;
};

// Drops the alpha byte, so comparisons made through Near say nothing about alpha. 0xFFC86428
// becomes (200, 100, 40).
Rgb ToRgb(uint32_t argb) { return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)}; }

::testing::AssertionResult Near(uint32_t got, Rgb want, int tolerance = 2)
{
    // The channels are signed ints, so a difference may go below zero before std::abs. The bound
    // is inclusive: with the default tolerance of 2, a wanted 100 accepts 98 to 102, and a
    // tolerance of 0 asks for the exact value.
    Rgb g = ToRgb(got);
    if (std::abs(g.r - want.r) <= tolerance && std::abs(g.g - want.g) <= tolerance && std::abs(g.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << g.r << ", " << g.g << ", " << g.b << ") want (" << want.r << ", "
                                         << want.g << ", " << want.b << ")";
}

// Fixture for all the tests here. SetUp makes the API object and a 320 x 240 window, and each test
// then calls Open for a device of its own size. A test draws between BeginScene and EndScene,
// calls Present, and reads the picture through Front and At. Quad depends on the size last given
// to Ortho, while Front and At depend on width_ and height_, so a test that resets the device to
// another size must update both pairs.
class GlRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No device is made here, which leaves a test free to replace the API object before it
        // calls Open. A failed assertion in SetUp makes GoogleTest skip the test body, so the
        // tests can use api_ and window_ without checking them.
        api_.reset(CreateGlApi());
        ASSERT_NE(api_, nullptr) << "the render tests need a display";
        window_ = std::make_unique<SdlTestWindow>(320, 240);
        ASSERT_NE(window_->NativeHandle(), nullptr);
    }
    void TearDown() override
    {
        // The device goes first, as it was made from the API object and draws into the window;
        // both must outlive it. Deleting a null dev_ does nothing, which covers tests that stopped
        // before Open or deleted the device themselves.
        delete dev_;
        dev_ = nullptr;
        window_.reset();
        api_.reset();
    }

    // Creates the device and puts it in the state the helpers expect. It overwrites dev_, so a
    // test that opens twice has to delete the first device before the second call.
    void Open(uint32_t w, uint32_t h, bool depth = false, MultisampleType samples = MultisampleType::None)
    {
        width_ = w;
        height_ = h;
        // Starts from default values so that nothing is left over from an earlier Open in the same
        // test. The finished parameters stay in pp_, where the reset tests copy them and change
        // single fields.
        pp_ = PresentParams{};
        pp_.backBufferWidth = w;
        pp_.backBufferHeight = h;
        pp_.backBufferFormat = Format::X8R8G8B8;
        pp_.backBufferCount = 1;
        pp_.deviceWindow = window_.get();
        pp_.windowed = true;
        pp_.enableAutoDepthStencil = depth;
        pp_.autoDepthStencilFormat = Format::D16;
        pp_.multiSampleType = samples;
        ASSERT_EQ(api_->CreateDevice(0, DeviceType::Hardware, window_.get(), CreateFlags::HardwareVertexProcessing, &pp_, &dev_),
                  Result::Ok);
        // The vertices carry no normals, so lighting is turned off and colours come straight from
        // vertices and textures. Culling is turned off as well, so winding plays no part until a
        // test asks for it. A successful Reset undoes at least the cull setting, and the tests
        // then set it again.
        dev_->SetRenderState(RenderState::Lighting, 0);
        dev_->SetRenderState(RenderState::CullMode, uint32_t(Cull::None));
        Ortho(w, h);
    }

    // Screen pixels with the top-left origin, as the panels use them.
    void Ortho(uint32_t w, uint32_t h)
    {
        // With world and view as identity, vertex positions go straight into the projection.
        dev_->SetTransform(TransformType::World, MatrixIdentity());
        dev_->SetTransform(TransformType::View, MatrixIdentity());
        // The projection puts the origin in the middle: x runs from -w/2 to w/2 and y from -h/2 at
        // the bottom to h/2 at the top. With the depth range 0 to 1, a vertex z is its depth
        // value, so the tests can reason in plain numbers such as 0.2 and 0.5.
        dev_->SetTransform(TransformType::Projection, MatrixOrthoLH(float(w), float(h), 0.0f, 1.0f));
        // Remembered for Quad, which turns pixel positions into these centred units. Vertices
        // built before a call to Ortho with another size keep their old positions and land
        // elsewhere.
        orthoW_ = w;
        orthoH_ = h;
    }

    // Two triangles over the pixel rectangle [x0, x1) x [y0, y1), clockwise on screen.
    void Quad(PanelVertex out[4], float x0, float y0, float x1, float y1, uint32_t color, float z = 0.5f)
    {
        // Moves the origin from the top-left corner to the middle and turns y upwards. On a 64 x
        // 64 picture hw and hh are 32, so pixel corner (0, 0) becomes (-32, 32) and (16, 16)
        // becomes (-16, 16).
        float hw = orthoW_ / 2.0f, hh = orthoH_ / 2.0f;
        // The order is top-left, top-right, bottom-left, bottom-right. It works as it stands for a
        // two-triangle strip; lists need the corners 0, 1, 2, 1, 3, 2, as QuadIndices gives them.
        out[0] = {x0 - hw, hh - y0, z, color, 0, 0};
        out[1] = {x1 - hw, hh - y0, z, color, 1, 0};
        out[2] = {x0 - hw, hh - y1, z, color, 0, 1};
        out[3] = {x1 - hw, hh - y1, z, color, 1, 1};
    }

    // A red quad on the left half of a 32 x 16 picture (vertices 0-3), a blue one on the right (4-7).
    VertexBuffer* TwoQuads()
    {
        // The positions are worked out by Quad, so the test must have opened a 32 x 16 picture
        // first. Returns null when creating or locking fails; otherwise the caller owns the buffer
        // and must release it.
        VertexBuffer* vb = nullptr;
        void* p = nullptr;
        if (dev_->CreateVertexBuffer(8 * sizeof(PanelVertex), Usage::WriteOnly, PanelFvf, Pool::Managed, &vb) != Result::Ok)
            return nullptr;
        // Offset 0 with size 0 locks the whole buffer, here eight vertices.
        if (vb->Lock(0, 0, &p, 0) != Result::Ok) {
            vb->Release();
            return nullptr;
        }
        Quad(static_cast<PanelVertex*>(p), 0, 0, 16, 16, 0xFFFF0000u);
        Quad(static_cast<PanelVertex*>(p) + 4, 16, 0, 32, 16, 0xFF0000FFu);
        vb->Unlock();
        return vb;
    }

    // The six indices of one quad whose four vertices start at first.
    IndexBuffer* QuadIndices(uint16_t first = 0)
    {
        // Same ownership as TwoQuads: null on failure, otherwise the caller releases it.
        IndexBuffer* ib = nullptr;
        void* p = nullptr;
        // Twelve bytes are six 16-bit indices.
        if (dev_->CreateIndexBuffer(12, Usage::WriteOnly, Format::Index16, Pool::Managed, &ib) != Result::Ok) return nullptr;
        if (ib->Lock(0, 0, &p, 0) != Result::Ok) {
            ib->Release();
            return nullptr;
        }
        // Both triangles keep the clockwise winding of the quad. With first = 4 the indices are 4,
        // 5, 6, 5, 7, 6, which pick the second quad of TwoQuads without a base vertex.
        const uint16_t idx[6] = {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 1),
                                 uint16_t(first + 3), uint16_t(first + 2)};
        std::memcpy(p, idx, sizeof idx);
        ib->Unlock();
        return ib;
    }

    // Draws from memory at depth 0.5 through the current texture stages and render states, so the
    // caller has to set those beforehand. The vertex format is set on each call, which lets tests
    // mix this with draws in LevelFvf.
    void DrawQuad(float x0, float y0, float x1, float y1, uint32_t color)
    {
        PanelVertex v[4];
        Quad(v, x0, y0, x1, y1, color);
        dev_->SetVertexShader(PanelFvf);
        ASSERT_EQ(dev_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(PanelVertex)), Result::Ok);
    }

    // Makes stage 0 pass the vertex colour and alpha through unchanged. The operation and the
    // arguments are set along with the null texture, so the result doesn't depend on what an
    // earlier draw left in the stage.
    void Untextured()
    {
        dev_->SetTexture(0, nullptr);
        dev_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
        dev_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
        dev_->SetTextureStageState(0, TextureStageState::AlphaOp, uint32_t(TextureOp::SelectArg1));
        dev_->SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Diffuse);
    }

    // Makes a texture with one level from texels given row by row, top row first. Four bytes are
    // copied per texel, so f has to be a 32-bit format, and texels must hold at least w * h
    // values. The caller releases the texture.
    Texture* Solid(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels, Format f = Format::A8R8G8B8)
    {
        Texture* t = nullptr;
        EXPECT_EQ(dev_->CreateTexture(w, h, 1, 0, f, Pool::Managed, &t), Result::Ok);
        LockedRect r;
        EXPECT_EQ(t->LockRect(0, &r, 0), Result::Ok);
        // Copied row by row because the pitch of the locked memory may be larger than w * 4 bytes.
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch, texels.data() + y * w, w * 4);
        t->UnlockRect(0);
        return t;
    }

    // Point sampling gives each pixel the exact colour of one texel. With blending between
    // neighbours, checks near the edge of two texels could not ask for exact values.
    void Point(uint32_t stage)
    {
        dev_->SetTextureStageState(stage, TextureStageState::MinFilter, uint32_t(TextureFilter::Point));
        dev_->SetTextureStageState(stage, TextureStageState::MagFilter, uint32_t(TextureFilter::Point));
    }

    // Returns the last presented picture, top row first, so it belongs after Present. The surface
    // must have the size of the back buffer; it is made from width_ and height_, which is why
    // tests update those two after a reset to another size.
    std::vector<uint32_t> Front()
    {
        Surface* s = nullptr;
        EXPECT_EQ(dev_->CreateImageSurface(width_, height_, Format::A8R8G8B8, &s), Result::Ok);
        EXPECT_EQ(dev_->GetFrontBuffer(s), Result::Ok);
        LockedRect r;
        s->LockRect(&r, Lock::ReadOnly);
        std::vector<uint32_t> px(width_ * height_);
        // The surface's pitch may be larger than a row of pixels; px is packed without gaps, which
        // At relies on.
        for (uint32_t y = 0; y < height_; ++y)
            std::memcpy(px.data() + y * width_, static_cast<uint8_t*>(r.bits) + y * r.pitch, width_ * 4);
        s->UnlockRect();
        s->Release();
        return px;
    }

    // The row length is width_, so px must come from a Front call made while width_ had its
    // present value.
    uint32_t At(const std::vector<uint32_t>& px, uint32_t x, uint32_t y) { return px[y * width_ + x]; }

    std::unique_ptr<Api> api_;
    std::unique_ptr<SdlTestWindow> window_;
    // Owned by the fixture through a raw pointer: TearDown deletes it, and a test that deletes it
    // earlier must set it to null.
    Device* dev_ = nullptr;
    PresentParams pp_;
    uint32_t width_ = 0, height_ = 0, orthoW_ = 0, orthoH_ = 0;
};

// Builds an uncompressed 24-bit BMP in memory from 0xAARRGGBB pixels given top row first. The
// alpha byte is dropped, as the format has no room for it.
std::vector<uint8_t> Bmp24(uint32_t w, uint32_t h, const std::vector<uint32_t>& px)
{
    // BMP rows are padded to a multiple of four bytes. For w = 2 the six colour bytes become (6 +
    // 3) & ~3 = 8.
    uint32_t row = (w * 3 + 3) & ~3u;
    // The 14-byte file header and the 40-byte info header start as zeros, so only the fields that
    // differ from zero are written below. The pixels are appended behind them.
    std::vector<uint8_t> b(54, 0);
    // Writes n bytes, lowest first, because BMP fields are little-endian whatever machine runs the
    // test.
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, 54 + row * h, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, w, 4);
    put(22, h, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    // A positive height means the bottom row is stored first. The decrement inside the condition
    // lets the unsigned y reach row 0 and then stop without wrapping round in the body.
    for (uint32_t y = h; y-- > 0;) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t c = px[y * w + x];
            // Pixels are stored blue, green, red, which is the order of the low three bytes of the
            // colour.
            b.push_back(uint8_t(c));
            b.push_back(uint8_t(c >> 8));
            b.push_back(uint8_t(c >> 16));
        }
        // Pads the row; a two-pixel row gets two zero bytes.
        for (uint32_t i = w * 3; i < row; ++i) b.push_back(0);
    }
    return b;
}

} // namespace

TEST_F(GlRender, TexturedQuadIsModulatedByTheTextureFactor)
{
    Open(64, 64);
    // Each texel covers one quarter of the 64 x 64 picture: the first two the upper left and
    // right, the last two the lower ones. Their colours are (200, 100, 40), white, (0, 128, 255)
    // and grey 90.
    Texture* t = Solid(2, 2, {0xFFC86428u, 0xFFFFFFFFu, 0xFF0080FFu, 0xFF5A5A5Au});
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target, 0xFF000000u, 1.0f);
    dev_->SetTexture(0, t);
    Point(0);
    // The factor is 128 in every channel, so 200 becomes 200 * 128 / 255 = 100.4 and 90 becomes
    // 45.2. The default tolerance of Near takes up the rounding.
    dev_->SetRenderState(RenderState::TextureFactor, 0xFF808080u);
    dev_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    dev_->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::TFactor);
    dev_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::Modulate));
    DrawQuad(0, 0, 64, 64, 0xFFFFFFFFu);
    dev_->EndScene();
    ASSERT_EQ(dev_->Present(), Result::Ok);
    auto px = Front();
    // texel * 128 / 255 in each quarter
    EXPECT_TRUE(Near(At(px, 16, 16), {100, 50, 20}));
    EXPECT_TRUE(Near(At(px, 48, 16), {128, 128, 128}));
    EXPECT_TRUE(Near(At(px, 16, 48), {0, 64, 128}));
    EXPECT_TRUE(Near(At(px, 48, 48), {45, 45, 45}));
    t->Release();
}

TEST_F(GlRender, ColourKeyedBlueTexelsAreTransparent)
{
    Open(64, 32);
    // The left texel is the key colour, blue, and the right one is red. Stretched over 64 pixels,
    // each covers 32 columns.
    std::vector<uint8_t> bmp = Bmp24(2, 1, {0xFF0000FFu, 0xFFFF0000u});
    Texture* t = nullptr;
    // The 0xFF0000FF argument is the colour key. The file has no alpha of its own, so the
    // transparency seen below can come only from the key.
    ASSERT_EQ(image::CreateTextureFromMemory(dev_, bmp.data(), bmp.size(), image::Default, image::Default, 1, 0,
                                             Format::Unknown, Pool::Managed, image::Default, image::Default, 0xFF0000FFu,
                                             nullptr, &t),
              Result::Ok);
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target, 0xFF00FF00u, 1.0f);
    // With source alpha over inverse source alpha, a texel of alpha 0 leaves the green background
    // as it was, and one of full alpha replaces it.
    dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev_->SetRenderState(RenderState::SrcBlend, uint32_t(Blend::SrcAlpha));
    dev_->SetRenderState(RenderState::DestBlend, uint32_t(Blend::InvSrcAlpha));
    dev_->SetTexture(0, t);
    Point(0);
    DrawQuad(0, 0, 64, 32, 0xFFFFFFFFu);
    dev_->EndScene();
    dev_->Present();
    auto px = Front();
    EXPECT_TRUE(Near(At(px, 10, 16), {0, 255, 0}, 0));     // the blue half shows the green behind it
    // Column 31 is the last one of the blue texel, so the key has to hold right up to the edge
    // with no blue or red fringe.
    EXPECT_TRUE(Near(At(px, 31, 5), {0, 255, 0}, 0));
    EXPECT_TRUE(Near(At(px, 40, 16), {255, 0, 0}, 0));
    t->Release();
}

TEST_F(GlRender, LightmapStageAndLightmapPass)
{
    Open(32, 32);
    Texture* base = Solid(1, 1, {0xFF3C6414u});            // (60, 100, 20)
    Texture* light = Solid(1, 1, {0xFF808080u});           // grey 128
    float hw = 16, hh = 16;
    // Covers the whole 32 x 32 picture in the centred units of Ortho. Both coordinate sets run
    // over the full texture, so the base and the light map line up in either set.
    LevelVertex quad[4] = {{-hw, hh, 0.5f, 0, 0, 0, 0}, {hw, hh, 0.5f, 1, 0, 1, 0},
                           {-hw, -hh, 0.5f, 0, 1, 0, 1}, {hw, -hh, 0.5f, 1, 1, 1, 1}};
    auto draw = [&] {
        dev_->SetVertexShader(LevelFvf);
        ASSERT_EQ(dev_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(LevelVertex)), Result::Ok);
    };
    // Draws one whole frame around the given body and returns the pixel in the middle, (16, 16).
    // The three frames share one device, so any state a body leaves behind reaches the next one.
    auto frame = [&](auto body) {
        dev_->BeginScene();
        dev_->ClearTarget(Clear::Target, 0xFF000000u, 1.0f);
        body();
        dev_->EndScene();
        dev_->Present();
        return Front()[16 * 32 + 16];
    };
    // Sets everything stage 0 needs to show the base texture alone. The coordinate index is
    // included because the last frame moves stage 0 to the second set.
    auto baseStage = [&] {
        dev_->SetTexture(0, base);
        dev_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
        dev_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
        dev_->SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
    };

    // One pass, stage 1 add-signed 2x: (base + light - 0.5) * 2 per channel.
    uint32_t oneIndex = frame([&] {
        baseStage();
        dev_->SetTexture(1, light);
        dev_->SetTextureStageState(1, TextureStageState::ColorArg1, TextureArg::Current);
        dev_->SetTextureStageState(1, TextureStageState::ColorArg2, TextureArg::Texture);
        // For the red channel this gives (60 + 128 - 127.5) * 2 = 121; green and blue come to 201
        // and 41 in the same way.
        dev_->SetTextureStageState(1, TextureStageState::ColorOp, uint32_t(TextureOp::AddSigned2x));
        dev_->SetTextureStageState(1, TextureStageState::TexCoordIndex, 1);
        draw();
        // Unbinds the light map and disables stage 1 so that the next frame shows the base texture
        // through stage 0 alone.
        dev_->SetTexture(1, nullptr);
        dev_->SetTextureStageState(1, TextureStageState::ColorOp, uint32_t(TextureOp::Disable));
    });
    EXPECT_TRUE(Near(oneIndex, {121, 201, 41}));

    // Stage 1 disabled leaves the base texture as it is.
    uint32_t plain = frame([&] {
        baseStage();
        draw();
    });
    EXPECT_TRUE(Near(plain, {60, 100, 20}, 1));

    // Base pass, then the lightmap added with ONE/ONE brightens it.
    uint32_t twoPass = frame([&] {
        baseStage();
        draw();
        // The second draw covers the same pixels, and with both factors at one the sum is 60 + 128
        // = 188, 100 + 128 = 228 and 20 + 128 = 148. No channel reaches 255, so nothing is cut
        // off.
        dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
        dev_->SetRenderState(RenderState::SrcBlend, uint32_t(Blend::One));
        dev_->SetRenderState(RenderState::DestBlend, uint32_t(Blend::One));
        dev_->SetTexture(0, light);
        // In this pass the light map sits in stage 0, so that stage has to read the second
        // coordinate pair.
        dev_->SetTextureStageState(0, TextureStageState::TexCoordIndex, 1);
        draw();
        dev_->SetRenderState(RenderState::AlphaBlendEnable, 0);
    });
    EXPECT_TRUE(Near(twoPass, {188, 228, 148}, 1));
    base->Release();
    light->Release();
}

TEST_F(GlRender, DynamicBufferAppendsWithoutOverwriteAndDiscardsWhenFull)
{
    Open(128, 16);
    constexpr uint32_t Capacity = 18;                      // room for three quads of six vertices
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(Capacity * sizeof(PanelVertex), Usage::WriteOnly | Usage::Dynamic, PanelFvf,
                                       Pool::Default, &vb),
              Result::Ok);
    const uint32_t colors[8] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u,
                                0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFFFFu, 0xFF808080u};
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target, 0xFF000000u, 1.0f);
    Untextured();
    // The stream and the vertex format are set once, before any lock. The draws in the loop rely
    // on the locks leaving both in place, even after a discard.
    dev_->SetStreamSource(0, vb, sizeof(PanelVertex));
    dev_->SetVertexShader(PanelFvf);
    // Starting the cursor at the end makes the first batch take the discard path, so the buffer
    // never has to be treated as empty in a special way.
    uint32_t cursor = Capacity, discards = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        uint32_t flags = Lock::NoOverwrite;
        // Batches 0, 3 and 6 find the cursor at 18, where 18 + 6 exceeds the capacity, and start
        // again at 0. That gives the three discards checked below; the others append at 6 and 12.
        if (cursor + 6 > Capacity) {
            cursor = 0;
            // A discard must leave the earlier draws with the vertices they were given, though the
            // same offsets are written again before the frame ends.
            flags = Lock::Discard;
            ++discards;
        }
        void* p = nullptr;
        ASSERT_EQ(vb->Lock(cursor * sizeof(PanelVertex), 6 * sizeof(PanelVertex), &p, flags), Result::Ok);
        PanelVertex q[4];
        Quad(q, float(i * 16), 0, float(i * 16 + 16), 16, colors[i]);
        // The buffer is drawn as a triangle list, so the shared corners 1 and 2 are written twice:
        // six vertices for each quad.
        PanelVertex list[6] = {q[0], q[1], q[2], q[1], q[3], q[2]};
        std::memcpy(p, list, sizeof list);
        vb->Unlock();
        ASSERT_EQ(dev_->DrawPrimitive(PrimitiveType::TriangleList, cursor, 2), Result::Ok);
        cursor += 6;
    }
    dev_->EndScene();
    dev_->Present();
    EXPECT_EQ(discards, 3u);
    auto px = Front();
    // Each batch has its own 16-pixel column, so a batch drawn with vertices written later would
    // leave its column black or in another colour.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_TRUE(Near(At(px, i * 16 + 8, 8), ToRgb(colors[i]), 0)) << "batch " << i;
    vb->Release();
}

TEST_F(GlRender, IndexedDrawCountsFromTheBaseVertex)
{
    Open(32, 16);
    VertexBuffer* vb = TwoQuads();
    IndexBuffer* ib = QuadIndices();
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(ib, nullptr);
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target, 0xFF000000u, 1.0f);
    Untextured();
    dev_->SetStreamSource(0, vb, sizeof(PanelVertex));
    dev_->SetVertexShader(PanelFvf);
    // The base vertex is added to every index, so 0 to 3 reach vertices 4 to 7, the blue quad.
    dev_->SetIndices(ib, 4);                               // only the second quad
    ASSERT_EQ(dev_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2), Result::Ok);
    // Eight vertices counted from base 4 would reach vertex 11, but the buffer ends at 7. The draw
    // must be refused rather than read past the end.
    EXPECT_EQ(dev_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 8, 0, 2), Result::InvalidCall);
    dev_->EndScene();
    dev_->Present();
    auto px = Front();
    // The left half must stay black: red here would mean the base vertex was ignored.
    EXPECT_TRUE(Near(At(px, 8, 8), {0, 0, 0}, 0));
    EXPECT_TRUE(Near(At(px, 24, 8), {0, 0, 255}, 0));
    ib->Release();
    vb->Release();
}

// A static buffer filled a part at a time keeps the earlier parts, and a draw from a part never
// written still works.
TEST_F(GlRender, StaticBufferFilledInPartsKeepsEveryPart)
{
    Open(48, 16);
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = QuadIndices();
    ASSERT_NE(ib, nullptr);
    // Room for four quads. The first two are filled by separate locks, vertices 8 to 15 are left
    // alone, and the last draw below uses 12 to 15.
    ASSERT_EQ(dev_->CreateVertexBuffer(16 * sizeof(PanelVertex), Usage::WriteOnly, PanelFvf, Pool::Managed, &vb), Result::Ok);
    PanelVertex red[4], blue[4];
    Quad(red, 0, 0, 16, 16, 0xFFFF0000u);
    Quad(blue, 16, 0, 32, 16, 0xFF0000FFu);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, sizeof red, &p, 0), Result::Ok);
    std::memcpy(p, red, sizeof red);
    vb->Unlock();
    // The second lock starts at byte 96, just behind the red quad, and must not disturb it.
    ASSERT_EQ(vb->Lock(4 * sizeof(PanelVertex), sizeof blue, &p, 0), Result::Ok);
    std::memcpy(p, blue, sizeof blue);
    vb->Unlock();
    // Reads both parts back through one lock, which checks the buffer's own contents before any
    // drawing is involved.
    ASSERT_EQ(vb->Lock(0, 8 * sizeof(PanelVertex), &p, Lock::ReadOnly), Result::Ok);
    EXPECT_EQ(std::memcmp(p, red, sizeof red), 0);
    EXPECT_EQ(std::memcmp(static_cast<PanelVertex*>(p) + 4, blue, sizeof blue), 0);
    vb->Unlock();
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target, 0xFF000000u, 1.0f);
    Untextured();
    dev_->SetStreamSource(0, vb, sizeof(PanelVertex));
    dev_->SetVertexShader(PanelFvf);
    for (uint32_t base : {0u, 4u, 12u}) {                 // the last quad was never written
        dev_->SetIndices(ib, base);
        ASSERT_EQ(dev_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2), Result::Ok) << base;
    }
    dev_->EndScene();
    dev_->Present();
    auto px = Front();
    EXPECT_TRUE(Near(At(px, 8, 8), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(At(px, 24, 8), {0, 0, 255}, 0));
    // The right third belongs to neither written quad, so it must keep the clear colour even after
    // the draw from vertices that were never filled.
    EXPECT_TRUE(Near(At(px, 40, 8), {0, 0, 0}, 0));
    ib->Release();
    vb->Release();
}

TEST_F(GlRender, FillingAnotherIndexBufferLeavesTheDrawsOnTheirOwn)
{
    Open(32, 16);
    VertexBuffer* vb = TwoQuads();
    // The left buffer holds indices 0 to 3 and the right one 4 to 7, so the colour on screen tells
    // which buffer a draw used.
    IndexBuffer* left = QuadIndices(0);
    IndexBuffer* right = QuadIndices(4);
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target, 0xFF000000u, 1.0f);
    Untextured();
    dev_->SetStreamSource(0, vb, sizeof(PanelVertex));
    dev_->SetVertexShader(PanelFvf);
    dev_->SetIndices(left, 0);
    // The vertex count of 8 spans both quads. Indices taken from the wrong buffer would therefore
    // pass the range check and show up as a blue quad.
    ASSERT_EQ(dev_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 8, 0, 2), Result::Ok);
    void* p = nullptr;                               // filled again between two draws from the left one
    // Locks and unlocks the buffer that isn't selected. The next draw follows without another
    // SetIndices, so it must still read from the left buffer.
    ASSERT_EQ(right->Lock(0, 0, &p, 0), Result::Ok);
    right->Unlock();
    ASSERT_EQ(dev_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 8, 0, 2), Result::Ok);
    dev_->EndScene();
    dev_->Present();
    auto px = Front();
    EXPECT_TRUE(Near(At(px, 8, 8), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(At(px, 24, 8), {0, 0, 0}, 0)) << "the second draw took the other buffer's indices";
    left->Release();
    right->Release();
    vb->Release();
}

TEST_F(GlRender, LetterboxViewportAt1024x768LeavesTheBarsBlack)
{
    Open(1024, 768);
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target, 0xFF000000u, 1.0f);
    // 576 rows starting at row 96 end before row 672, which leaves bars of 96 rows above and below
    // in a picture 768 rows high.
    Viewport vp{0, 96, 1024, 576, 0.0f, 1.0f};
    ASSERT_EQ(dev_->SetViewport(vp), Result::Ok);
    dev_->ClearTarget(Clear::Target, 0xFFFFFFFFu, 1.0f);   // only inside the viewport
    // The projection fills the viewport and not the whole picture, so it is set to the viewport's
    // size. Row 0 for Quad is then row 96 of the picture.
    Ortho(1024, 576);
    Untextured();
    DrawQuad(0, 0, 1024, 288, 0xFFFF0000u);                // upper half of the 3D picture
    dev_->EndScene();
    dev_->Present();
    auto px = Front();
    // Counts wrong pixels instead of checking each one, so a failure prints one number and not up
    // to 98304 messages.
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < 96; ++y)
        for (uint32_t x = 0; x < 1024; ++x) wrong += (At(px, x, y) & 0xFFFFFF) != 0;
    EXPECT_EQ(wrong, 0u) << "rows 0-95 must stay black";
    EXPECT_TRUE(Near(At(px, 512, 96), {255, 0, 0}, 0));
    // The red half is 288 rows high, so it covers rows 96 to 383 and white begins at 384. The
    // checks sit on both sides of each border to catch a shift by a single row.
    EXPECT_TRUE(Near(At(px, 3, 383), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(At(px, 3, 384), {255, 255, 255}, 0));
    EXPECT_TRUE(Near(At(px, 1000, 671), {255, 255, 255}, 0));
    EXPECT_TRUE(Near(At(px, 1000, 672), {0, 0, 0}, 0));
    EXPECT_TRUE(Near(At(px, 0, 767), {0, 0, 0}, 0));
}

TEST_F(GlRender, FrontBufferCopySavedAsBmpGivesThePictureBack)
{
    Open(40, 30);
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target, 0xFF102030u, 1.0f);
    Untextured();
    // Only two opposite quarters are drawn, so a file written upside down or mirrored would show
    // background where colour belongs.
    DrawQuad(0, 0, 20, 15, 0xFFFF8000u);
    DrawQuad(20, 15, 40, 30, 0xFF00C0FFu);
    dev_->EndScene();
    dev_->Present();
    Surface* s = nullptr;
    ASSERT_EQ(dev_->CreateImageSurface(40, 30, Format::A8R8G8B8, &s), Result::Ok);
    // The surface is kept for saving, which is why this test doesn't go through Front.
    ASSERT_EQ(dev_->GetFrontBuffer(s), Result::Ok);
    const char* path = "gl_front.bmp";
    ASSERT_EQ(image::SaveSurfaceToBmp(path, s), Result::Ok);
    LockedRect r;
    s->LockRect(&r, Lock::ReadOnly);
    std::vector<uint32_t> shot(40 * 30);
    // A row is 40 pixels of four bytes, 160 in all.
    for (int y = 0; y < 30; ++y) std::memcpy(&shot[y * 40], static_cast<uint8_t*>(r.bits) + y * r.pitch, 160);
    s->UnlockRect();
    s->Release();

    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A row of 40 pixels takes 120 bytes, already a multiple of four, so there is no padding: 54 +
    // 120 * 30 = 3654.
    ASSERT_EQ(file.size(), 54u + 120u * 30u);
    uint32_t w = 0, h = 0, *back = nullptr;
    ASSERT_TRUE(image::DecodeArgb(file.data(), file.size(), &w, &h, &back));
    ASSERT_EQ(w, 40u);
    ASSERT_EQ(h, 30u);
    // Whole words are compared, alpha included. The 24-bit file stores no alpha, so this holds
    // only if the decoder fills in 255 and the front-buffer copy has 255 as well.
    EXPECT_EQ(std::vector<uint32_t>(back, back + 40 * 30), shot);
    EXPECT_EQ(back[0], 0xFFFF8000u);
    EXPECT_EQ(back[29 * 40 + 39], 0xFF00C0FFu);
    // The lower left corner, which neither quad covers. Together with the two lines above it fixes
    // which way up the decoded picture is.
    EXPECT_EQ(back[29 * 40], 0xFF102030u);
    image::FreeArgb(back);
    std::remove(path);
}

TEST_F(GlRender, CullModesDropTheirWindingOnScreen)
{
    Open(32, 16);
    // Left triangle clockwise on screen, right one counter-clockwise.
    PanelVertex tris[6] = {{-16, 8, 0.5f, 0xFFFF0000u, 0, 0}, {0, 8, 0.5f, 0xFFFF0000u, 0, 0}, {-16, -8, 0.5f, 0xFFFF0000u, 0, 0},
                           {0, 8, 0.5f, 0xFF00FF00u, 0, 0},   {0, -8, 0.5f, 0xFF00FF00u, 0, 0}, {16, 8, 0.5f, 0xFF00FF00u, 0, 0}};
    // Each mode names the winding it removes: Ccw leaves the left triangle and Cw the right one.
    struct Case { Cull cull; bool left, right; } cases[] = {
        {Cull::Ccw, true, false}, {Cull::Cw, false, true}, {Cull::None, true, true}};
    for (const Case& c : cases) {
        dev_->BeginScene();
        dev_->ClearTarget(Clear::Target, 0xFF000000u, 1.0f);
        Untextured();
        dev_->SetRenderState(RenderState::CullMode, uint32_t(c.cull));
        dev_->SetVertexShader(PanelFvf);
        dev_->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, tris, sizeof(PanelVertex));
        dev_->EndScene();
        dev_->Present();
        auto px = Front();
        // Both sample points lie well inside their triangle. In pixels the left one has corners
        // (0, 0), (16, 0) and (0, 16), the right one (16, 0), (16, 16) and (32, 0).
        EXPECT_EQ((At(px, 3, 3) & 0xFFFFFF) != 0, c.left) << "cull " << uint32_t(c.cull);
        EXPECT_EQ((At(px, 18, 2) & 0xFFFFFF) != 0, c.right) << "cull " << uint32_t(c.cull);
    }
}

TEST_F(GlRender, PerspectiveDepthAndOrientation)
{
    Open(64, 64, true);
    dev_->SetTransform(TransformType::View, MatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0}));
    // A quarter-turn field of view and a square picture make the visible half-width equal to the
    // distance, so a point x at distance z lands on column 32 + x / z * 32.
    dev_->SetTransform(TransformType::Projection, MatrixPerspectiveFovLH(1.5707963f, 1.0f, 1.0f, 100.0f));
    auto square = [](PanelVertex out[4], float cx, float cy, float half, float z, uint32_t c) {
        out[0] = {cx - half, cy + half, z, c, 0, 0};
        out[1] = {cx + half, cy + half, z, c, 0, 0};
        out[2] = {cx - half, cy - half, z, c, 0, 0};
        out[3] = {cx + half, cy - half, z, c, 0, 0};
    };
    PanelVertex nearQuad[4], farQuad[4], marker[4];
    // Half-size 2 at distance 5 covers 2 / 5 * 32 = 12.8 pixels to each side of the middle, so the
    // corners of the picture are left to the far quad.
    square(nearQuad, 0, 0, 2, 5, 0xFF00FF00u);              // covers the middle, nearer
    square(farQuad, 0, 0, 60, 50, 0xFFFF0000u);             // fills the view, farther, drawn last
    square(marker, 8, 8, 2, 10, 0xFF0000FFu);               // up and to the right
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target | Clear::ZBuffer, 0xFF000000u, 1.0f);
    Untextured();
    dev_->SetVertexShader(PanelFvf);
    dev_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, nearQuad, sizeof(PanelVertex));
    dev_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, marker, sizeof(PanelVertex));
    // Drawn last, so without a working depth test it would cover both the green quad and the blue
    // marker.
    dev_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, farQuad, sizeof(PanelVertex));
    dev_->EndScene();
    dev_->Present();
    auto px = Front();
    EXPECT_TRUE(Near(At(px, 32, 32), {0, 255, 0}, 0));     // the near quad wins the depth test
    EXPECT_TRUE(Near(At(px, 3, 3), {255, 0, 0}, 0));
    // (8, 8) at distance 10 with a 90 degree view: x = 32 + 8/10 * 32 = 57.6, y = 32 - 25.6 = 6.4
    EXPECT_TRUE(Near(At(px, 57, 6), {0, 0, 255}, 0));
    // The marker's position mirrored in both directions. Red here and blue at (57, 6) show that x
    // grows to the right and y upwards.
    EXPECT_TRUE(Near(At(px, 6, 57), {255, 0, 0}, 0));
}

// A texture drawn without a mip filter gives GL its first level alone; drawn mipmapped, the
// levels never filled go as zeros.
TEST_F(GlRender, LevelsNeverFilledAreSentOnlyWhenAMipFilterSamplesThem)
{
    Open(16, 16);
    Ortho(16, 16);
    Texture* t = nullptr;
    // Three levels of 4, 2 and 1 texels; only level 0 is filled below.
    ASSERT_EQ(dev_->CreateTexture(4, 4, 3, 0, Format::X8R8G8B8, Pool::Managed, &t), Result::Ok);
    LockedRect r;
    ASSERT_EQ(t->LockRect(0, &r, 0), Result::Ok);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch)[x] = 0xFFFF0000u;
    t->UnlockRect(0);
    // Asks GL itself how wide a level is; 0 means the level was never given to it. The query reads
    // whatever is bound to unit 0, so it has to follow a draw that used the texture there.
    auto levelWidth = [](GLint level) {
        GLint w = -1;
        glActiveTexture(GL_TEXTURE0);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        return w;
    };
    const uint32_t select = uint32_t(TextureOp::SelectArg1);
    // The run without a mip filter has to come first: once the mipmapped draw has given GL the
    // smaller levels, their absence could no longer be checked.
    for (TextureFilter mip : {TextureFilter::None, TextureFilter::Point}) {
        SCOPED_TRACE(mip == TextureFilter::None ? "no mip filter" : "point mip filter");
        dev_->BeginScene();
        dev_->ClearTarget(Clear::Target, 0xFF00FF00u, 1.0f);
        dev_->SetTexture(0, t);
        Point(0);
        dev_->SetTextureStageState(0, TextureStageState::MipFilter, uint32_t(mip));
        dev_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
        dev_->SetTextureStageState(0, TextureStageState::ColorOp, select);
        DrawQuad(0, 0, 1, 1, 0xFFFFFFFFu);           // 4 texels to a pixel: level 2 where mipmapped
        EXPECT_EQ(levelWidth(0), 4);
        EXPECT_EQ(levelWidth(1), mip == TextureFilter::None ? 0 : 2);
        dev_->EndScene();
        dev_->Present();
        auto px = Front();
        // Without mipmaps the pixel samples the red level 0. With them it samples level 2, which
        // was never filled, and its zeros show as black.
        EXPECT_TRUE(Near(At(px, 0, 0), mip == TextureFilter::None ? Rgb{255, 0, 0} : Rgb{0, 0, 0}, 0));
        // A pixel outside the tiny quad keeps the clear colour, so the black one did come from the
        // draw.
        EXPECT_TRUE(Near(At(px, 8, 8), {0, 255, 0}, 0));
    }
    dev_->SetTextureStageState(0, TextureStageState::MipFilter, uint32_t(TextureFilter::None));
    t->Release();
}

// A depth clear of the viewport alone leaves the depth outside it as it was, whether or not the
// device clears the whole buffer where that gives the same result.
TEST_F(GlRender, DepthClearOfTheViewportKeepsTheDepthOutsideIt)
{
    Open(64, 64, true);
    dev_->SetRenderState(RenderState::CullMode, uint32_t(Cull::None));
    Ortho(64, 64);
    Untextured();
    // The band covers rows 16 to 47. Rows 0 to 15 and 48 to 63 are the part whose depth has to
    // survive the clears.
    const Viewport full{0, 0, 64, 64, 0.0f, 1.0f}, band{0, 16, 64, 32, 0.0f, 1.0f};
    auto quadAt = [&](float z, uint32_t color) {
        PanelVertex v[4];
        Quad(v, 0, 0, 64, 64, color, z);
        dev_->SetVertexShader(PanelFvf);
        ASSERT_EQ(dev_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(PanelVertex)), Result::Ok);
    };
    struct Case {
        const char* what;
        bool        nearOutside;                     // depth 0.2 written over the whole picture first
    };
    for (const Case& c : {Case{"depth written outside the band", true}, Case{"depth untouched outside the band", false}}) {
        SCOPED_TRACE(c.what);
        dev_->BeginScene();
        // The earlier case ended on the full viewport, but setting it here makes the first clear
        // cover the whole depth buffer whatever came before.
        dev_->SetViewport(full);
        dev_->ClearTarget(Clear::Target | Clear::ZBuffer, 0xFF000000u, 1.0f);
        if (c.nearOutside) quadAt(0.2f, 0xFF0000FFu);
        for (int frame = 0; frame < 2; ++frame) {    // the band's own depth, cleared again
            dev_->SetViewport(band);
            // The projection now fits the band, so row 0 for Quad is the band's top edge. The quad
            // is still 64 rows high; what hangs below the band is clipped, and the band is fully
            // covered.
            Ortho(64, 32);
            quadAt(0.1f, 0xFF00FF00u);
            // Clears depth without colour. If it failed, the band would keep 0.1 and the last quad
            // at 0.5 would be hidden behind green.
            ASSERT_EQ(dev_->ClearTarget(Clear::ZBuffer, 0, 1.0f), Result::Ok);
        }
        dev_->SetViewport(full);
        Ortho(64, 64);
        quadAt(0.5f, 0xFFFF0000u);                   // behind 0.2, in front of 1.0
        dev_->EndScene();
        dev_->Present();
        auto px = Front();
        EXPECT_TRUE(Near(At(px, 32, 32), {255, 0, 0}, 0));
        // With 0.2 written first, the quad at 0.5 loses outside the band and blue stays. A clear
        // that spilled over the whole buffer would let red through there. In the second case the
        // depth outside is 1.0 anyway, and red wins everywhere.
        const Rgb outside = c.nearOutside ? Rgb{0, 0, 255} : Rgb{255, 0, 0};
        EXPECT_TRUE(Near(At(px, 32, 4), outside, 0));
        EXPECT_TRUE(Near(At(px, 32, 60), outside, 0));
    }
}

TEST_F(GlRender, AlphaTestDropsTexelsBelowTheReference)
{
    Open(32, 16);
    // Two white texels with alpha 64 and 192, one on each side of the reference value of 128.
    Texture* t = Solid(2, 1, {0x40FFFFFFu, 0xC0FFFFFFu});
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target, 0xFF000000u, 1.0f);
    dev_->SetTexture(0, t);
    Point(0);
    dev_->SetRenderState(RenderState::AlphaTestEnable, 1);
    dev_->SetRenderState(RenderState::AlphaRef, 0x80);
    // The comparison is strict: 192 > 128 passes and 64 is dropped. Blending stays off, so alpha
    // affects the picture through this test alone.
    dev_->SetRenderState(RenderState::AlphaFunc, uint32_t(Cmp::Greater));
    DrawQuad(0, 0, 32, 16, 0xFFFFFFFFu);
    dev_->EndScene();
    dev_->Present();
    auto px = Front();
    EXPECT_TRUE(Near(At(px, 8, 8), {0, 0, 0}, 0));
    EXPECT_TRUE(Near(At(px, 24, 8), {255, 255, 255}, 0));
    t->Release();
}

// Blending by a source alpha that is surely full changes no pixel, so GL is spared it; every
// source that may carry less than full alpha still blends.
TEST_F(GlRender, BlendingIsLeftOutOnlyWhereTheSourceAlphaIsSurelyFull)
{
    Open(16, 16);
    Texture* opaque = Solid(1, 1, {0xFFFF0000u});
    Texture* half = Solid(1, 1, {0x80FF0000u});
    Texture* unused = Solid(1, 1, {0x00FF0000u}, Format::X8R8G8B8);   // its alpha byte means nothing
    // Starts fully opaque and is rewritten at alpha 128 by the one case with relock set, so that
    // what is known about a texture's alpha has to follow its contents.
    Texture* relocked = Solid(1, 1, {0xFFFF0000u});
    Texture* unfilled = nullptr;                     // level 1 never locked: zeros
    ASSERT_EQ(dev_->CreateTexture(2, 2, 2, 0, Format::A8R8G8B8, Pool::Managed, &unfilled), Result::Ok);
    LockedRect r;
    ASSERT_EQ(unfilled->LockRect(0, &r, 0), Result::Ok);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch)[x] = 0xFFFF0000u;
    unfilled->UnlockRect(0);

    // Alpha 128 over green gives 255 * 128 / 255 = 128 red and 255 * 127 / 255 = 127 green.
    const Rgb red = {255, 0, 0}, mixed = {128, 127, 0};   // red at alpha 128 over green
    struct Case {
        // One draw and its expected result: want is the pixel colour, and blends says whether GL's
        // blending must be on for it. The two are separate because a red pixel can come from a
        // blended draw too.
        const char* name;
        Texture*    texture;
        uint32_t    alphaOp, alphaArg2, diffuse, factor;
        Blend       src, dest;
        bool        relock, colours;                 // colours: the vertices carry a diffuse colour
        Rgb         want;
        bool        blends;
    };
    const uint32_t modulate = uint32_t(TextureOp::Modulate), select = uint32_t(TextureOp::SelectArg1);
    const uint32_t D = TextureArg::Diffuse, F = TextureArg::TFactor, full = 0xFFFFFFFFu, halfAlpha = 0x80FFFFFFu;
    const Blend SA = Blend::SrcAlpha, ISA = Blend::InvSrcAlpha;
    // The cases pair each alpha source with full and partial values. Full vertex alpha still
    // blends, while a format without vertex colours counts as full. One and Zero replace the
    // target whatever the alpha, so even the translucent texture needs no blending. The unfilled
    // level holds alpha 0, so its texture isn't taken as opaque although the drawn level is.
    const Case cases[] = {
        {"opaque texture", opaque, select, D, full, full, SA, ISA, false, true, red, false},
        {"texture without alpha", unused, select, D, full, full, SA, ISA, false, true, red, false},
        {"translucent texture", half, select, D, full, full, SA, ISA, false, true, mixed, true},
        {"opaque texture locked again translucent", relocked, select, D, full, full, SA, ISA, true, true, mixed, true},
        {"half diffuse alpha", opaque, modulate, D, halfAlpha, full, SA, ISA, false, true, mixed, true},
        {"full diffuse alpha, not known", opaque, modulate, D, full, full, SA, ISA, false, true, red, true},
        {"no vertex colours", opaque, modulate, D, full, full, SA, ISA, false, false, red, false},
        {"half texture factor", opaque, modulate, F, full, halfAlpha, SA, ISA, false, true, mixed, true},
        {"full texture factor", opaque, modulate, F, full, full, SA, ISA, false, true, red, false},
        {"one and zero", half, select, D, full, full, Blend::One, Blend::Zero, false, true, red, false},
        {"additive", opaque, select, D, full, full, Blend::One, Blend::One, false, true, {255, 255, 0}, true},
        {"a level never filled", unfilled, select, D, full, full, SA, ISA, false, true, red, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.relock) {
            ASSERT_EQ(c.texture->LockRect(0, &r, 0), Result::Ok);
            *static_cast<uint32_t*>(r.bits) = 0x80FF0000u;
            c.texture->UnlockRect(0);
        }
        // States carry over from case to case, so each value that the table varies is set again
        // here.
        dev_->BeginScene();
        dev_->ClearTarget(Clear::Target, 0xFF00FF00u, 1.0f);
        dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
        dev_->SetRenderState(RenderState::SrcBlend, uint32_t(c.src));
        dev_->SetRenderState(RenderState::DestBlend, uint32_t(c.dest));
        dev_->SetRenderState(RenderState::TextureFactor, c.factor);
        dev_->SetTexture(0, c.texture);
        Point(0);
        dev_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
        dev_->SetTextureStageState(0, TextureStageState::ColorOp, select);
        dev_->SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
        dev_->SetTextureStageState(0, TextureStageState::AlphaArg2, c.alphaArg2);
        dev_->SetTextureStageState(0, TextureStageState::AlphaOp, c.alphaOp);
        if (c.colours) {
            DrawQuad(0, 0, 16, 16, c.diffuse);
        } else {
            // The same full-picture quad without a colour field; the alpha stage still asks for
            // the diffuse value, which then comes from no vertex.
            LevelVertex v[4] = {{-8, 8, 0.5f, 0, 0, 0, 0}, {8, 8, 0.5f, 1, 0, 1, 0},
                                {-8, -8, 0.5f, 0, 1, 0, 1}, {8, -8, 0.5f, 1, 1, 1, 1}};
            dev_->SetVertexShader(LevelFvf);
            ASSERT_EQ(dev_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(LevelVertex)), Result::Ok);
        }
        // Read straight after the draw, while GL still holds the state that draw used; ending the
        // scene or presenting might change it.
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blends);
        dev_->EndScene();
        dev_->Present();
        auto px = Front();
        EXPECT_TRUE(Near(At(px, 8, 8), c.want, 1));
    }
    for (Texture* t : {opaque, half, unused, relocked, unfilled}) t->Release();
}

TEST_F(GlRender, ResetResizesAndWaitsForDefaultPoolResources)
{
    Open(64, 48);
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(240, Usage::Dynamic | Usage::WriteOnly, PanelFvf, Pool::Default, &vb), Result::Ok);
    Texture* t = Solid(1, 1, {0xFF336699u});
    // A copy, so pp_ keeps the sizes the device was opened with.
    PresentParams pp = pp_;
    pp.backBufferWidth = 100;
    pp.backBufferHeight = 50;
    // The vertex buffer lives in the default pool, and a reset is refused for as long as such a
    // resource exists. After its release the same call succeeds; the managed texture doesn't stand
    // in the way.
    EXPECT_EQ(dev_->Reset(&pp), Result::InvalidCall);
    vb->Release();
    ASSERT_EQ(dev_->Reset(&pp), Result::Ok);
    // Front and At take the picture's size from the fixture, and a reset made directly on the
    // device doesn't update it.
    width_ = 100;
    height_ = 50;
    Viewport vp;
    dev_->GetViewport(&vp);
    EXPECT_EQ(vp.width, 100u);
    EXPECT_EQ(vp.height, 50u);
    uint32_t cull = 0;
    dev_->GetRenderState(RenderState::CullMode, &cull);
    // Open had set the mode to None, so Ccw shows that a reset puts render states back to their
    // defaults. Tests that go on drawing must set what they need again, as happens next.
    EXPECT_EQ(cull, uint32_t(Cull::Ccw));
    // The managed texture came through the reset.
    dev_->SetRenderState(RenderState::CullMode, uint32_t(Cull::None));
    Ortho(100, 50);
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target, 0xFF000000u, 1.0f);
    dev_->SetTexture(0, t);
    DrawQuad(0, 0, 100, 50, 0xFFFFFFFFu);
    dev_->EndScene();
    dev_->Present();
    auto px = Front();
    // The last pixel of the new size, which also shows that the picture really reaches 100 x 50.
    EXPECT_TRUE(Near(At(px, 99, 49), {0x33, 0x66, 0x99}, 0));
    t->Release();
}

// Filling a texture that no stage uses, between two draws, leaves stage 0 sampling its own.
TEST_F(GlRender, AnUploadBetweenDrawsLeavesStageZeroItsTexture)
{
    Open(16, 16);
    Texture* red = Solid(1, 1, {0xFFFF0000u});
    Texture* green = Solid(1, 1, {0xFF00FF00u});
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target, 0xFF000000u, 1.0f);
    dev_->SetTexture(0, red);
    DrawQuad(0, 0, 8, 16, 0xFFFFFFFFu);
    LockedRect r;
    // The green texture isn't bound to any stage. Filling it may bind it inside GL, and the device
    // then has to put the red one back before the next draw.
    ASSERT_EQ(green->LockRect(0, &r, 0), Result::Ok);
    *static_cast<uint32_t*>(r.bits) = 0xFF00FF00u;
    green->UnlockRect(0);
    DrawQuad(8, 0, 16, 16, 0xFFFFFFFFu);             // no state changed since the first draw
    dev_->EndScene();
    dev_->Present();
    auto px = Front();
    EXPECT_TRUE(Near(At(px, 4, 8), {255, 0, 0}, 0));
    // Green here would mean the second draw sampled the texture that was just filled.
    EXPECT_TRUE(Near(At(px, 12, 8), {255, 0, 0}, 0));
    red->Release();
    green->Release();
}

// A static buffer asked for a discard or no-overwrite lock of a part takes the plain lock: the
// rest of what it holds stays. It is big enough that a fresh store would not come back the same.
TEST_F(GlRender, StaticBuffersTakeThePlainLockWhateverTheFlag)
{
    Open(32, 16);
    IndexBuffer* ib = QuadIndices();
    ASSERT_NE(ib, nullptr);
    const uint32_t vertices = 65536;
    for (uint32_t flag : {Lock::Discard, Lock::NoOverwrite}) {
        SCOPED_TRACE(flag == Lock::Discard ? "discard" : "no overwrite");
        VertexBuffer* vb = nullptr;
        // Without Usage::Dynamic the buffer is static. It takes 65536 * 24 bytes, about 1.5 MB.
        ASSERT_EQ(dev_->CreateVertexBuffer(vertices * sizeof(PanelVertex), 0, PanelFvf, Pool::Managed, &vb), Result::Ok);
        void* p = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &p, 0), Result::Ok);
        auto* v = static_cast<PanelVertex*>(p);
        // Every quad is the same blue one on the right, so any part of the buffer can be checked
        // by drawing it there.
        for (uint32_t i = 0; i < vertices; i += 4) Quad(v + i, 16, 0, 32, 16, 0xFF0000FFu);   // blue on the right
        vb->Unlock();
        PanelVertex red[4];
        Quad(red, 0, 0, 16, 16, 0xFFFF0000u);
        // Locks only the first four vertices. A true discard would give up the other 65532, and
        // the last quad would no longer be blue.
        ASSERT_EQ(vb->Lock(0, sizeof red, &p, flag), Result::Ok);
        std::memcpy(p, red, sizeof red);
        vb->Unlock();
        dev_->BeginScene();
        dev_->ClearTarget(Clear::Target, 0xFF000000u, 1.0f);
        Untextured();
        dev_->SetStreamSource(0, vb, sizeof(PanelVertex));
        dev_->SetVertexShader(PanelFvf);
        for (uint32_t base : {0u, vertices - 4}) {   // the first quad and the last one
            dev_->SetIndices(ib, base);
            ASSERT_EQ(dev_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2), Result::Ok) << base;
        }
        dev_->EndScene();
        dev_->Present();
        auto px = Front();
        EXPECT_TRUE(Near(At(px, 8, 8), {255, 0, 0}, 0));
        EXPECT_TRUE(Near(At(px, 24, 8), {0, 0, 255}, 0));
        // Checks the stored vertices too, since the picture alone shows no more than what was
        // drawn from them.
        ASSERT_EQ(vb->Lock((vertices - 4) * sizeof(PanelVertex), 4 * sizeof(PanelVertex), &p, Lock::ReadOnly), Result::Ok);
        EXPECT_EQ(static_cast<PanelVertex*>(p)[3].color, 0xFF0000FFu);
        vb->Unlock();
        vb->Release();
    }
    ib->Release();
}

// A reset that cannot build its framebuffers leaves the device lost but resettable, on the old
// framebuffers with every state as it was set; the next good reset brings it back.
TEST_F(GlRender, AFailedResetLeavesTheDeviceResettableWithItsStates)
{
    Open(32, 16, true);
    // Two settings away from the defaults, so that states lost in the failed reset would be
    // noticed below.
    dev_->SetRenderState(RenderState::ZWriteEnable, 0);
    dev_->SetRenderState(RenderState::ZFunc, uint32_t(Cmp::LessEqual));
    PresentParams huge = pp_;
    huge.backBufferWidth = 1u << 20;                 // no renderbuffer is that wide
    huge.backBufferHeight = 16;
    EXPECT_NE(dev_->Reset(&huge), Result::Ok);
    // The failure is remembered: the device reports that it needs a reset until one succeeds, and
    // asking doesn't clear it.
    EXPECT_EQ(dev_->TestCooperativeLevel(), Result::DeviceNotReset);
    EXPECT_EQ(dev_->TestCooperativeLevel(), Result::DeviceNotReset);   // asked again, still so
    EXPECT_EQ(dev_->Present(), Result::DeviceLost);
    GLboolean mask = GL_TRUE;
    // Asks GL directly, because the device's own record could be right while GL's state had been
    // changed during the failed attempt.
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GLboolean(GL_FALSE));            // as ZWriteEnable 0 says

    // Without depth writes a near quad leaves the far one after it in front.
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target | Clear::ZBuffer, 0xFF000000u, 1.0f);
    Untextured();
    PanelVertex v[4];
    // The near quad at 0.2 writes no depth, so the buffer still holds 1.0 and the quad at 0.8
    // passes. If depth writes had come back on, the picture would stay red.
    Quad(v, 0, 0, 32, 16, 0xFFFF0000u, 0.2f);
    dev_->SetVertexShader(PanelFvf);
    dev_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(PanelVertex));
    Quad(v, 0, 0, 32, 16, 0xFF00FF00u, 0.8f);
    dev_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(PanelVertex));
    dev_->EndScene();
    std::vector<uint32_t> row(32);
    // The device is lost and Present fails, so Front can't be used; the pixels are read from the
    // framebuffer that was drawn into. A BGRA read stores blue first, which gives 0xAARRGGBB words
    // on a little-endian machine, as ToRgb expects.
    glReadPixels(0, 8, 32, 1, GL_BGRA, GL_UNSIGNED_BYTE, row.data());
    EXPECT_TRUE(Near(row[16], {0, 255, 0}, 0));

    // The original parameters are known to work. A successful reset brings back the default
    // culling, so the cull mode and the projection are set again before drawing.
    ASSERT_EQ(dev_->Reset(&pp_), Result::Ok);
    EXPECT_EQ(dev_->TestCooperativeLevel(), Result::Ok);
    dev_->SetRenderState(RenderState::CullMode, uint32_t(Cull::None));
    Ortho(32, 16);
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target | Clear::ZBuffer, 0xFF000000u, 1.0f);
    Untextured();
    DrawQuad(0, 0, 32, 16, 0xFF0000FFu);
    dev_->EndScene();
    ASSERT_EQ(dev_->Present(), Result::Ok);
    EXPECT_TRUE(Near(At(Front(), 16, 8), {0, 0, 255}, 0));
}

// The back buffer's surface locks only when it was asked for as lockable, and then holds the
// picture drawn so far, top row first.
TEST_F(GlRender, ALockableBackBufferReadsThePictureDrawn)
{
    Open(32, 16);
    Surface* back = nullptr;
    ASSERT_EQ(dev_->GetBackBuffer(&back), Result::Ok);
    LockedRect r;
    EXPECT_EQ(back->LockRect(&r, 0), Result::InvalidCall);
    // Given back before the reset, which replaces the back buffer it belongs to.
    back->Release();
    PresentParams lockable = pp_;
    lockable.flags = PresentFlag::LockableBackBuffer;
    ASSERT_EQ(dev_->Reset(&lockable), Result::Ok);
    dev_->SetRenderState(RenderState::CullMode, uint32_t(Cull::None));
    Ortho(32, 16);
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target, 0xFF000000u, 1.0f);
    Untextured();
    DrawQuad(0, 0, 32, 4, 0xFFFF0000u);               // the top rows red
    dev_->EndScene();
    ASSERT_EQ(dev_->GetBackBuffer(&back), Result::Ok);
    EXPECT_EQ(back->Desc().width, 32u);
    EXPECT_EQ(back->Desc().height, 16u);
    // Locked after the scene has ended but before Present, so it shows the drawing itself and not
    // a presented copy.
    ASSERT_EQ(back->LockRect(&r, 0), Result::Ok);
    const auto row = [&](uint32_t y) { return static_cast<const uint32_t*>(static_cast<const void*>(static_cast<uint8_t*>(r.bits) + y * r.pitch)); };
    // Row 1 lies within the four red rows and row 12 below them. Stored bottom row first, the two
    // would change places in colour.
    EXPECT_TRUE(Near(row(1)[16], {255, 0, 0}, 0));
    EXPECT_TRUE(Near(row(12)[16], {0, 0, 0}, 0));
    // The lock and the reference are both given up before the picture is presented.
    EXPECT_EQ(back->UnlockRect(), Result::Ok);
    back->Release();
    EXPECT_EQ(dev_->Present(), Result::Ok);
}

TEST_F(GlRender, AFrameAllocatesNothing)
{
    Open(64, 64, true);
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(600 * sizeof(PanelVertex), Usage::WriteOnly | Usage::Dynamic, PanelFvf,
                                       Pool::Default, &vb),
              Result::Ok);
    ASSERT_EQ(dev_->CreateIndexBuffer(600 * 2, Usage::WriteOnly | Usage::Dynamic, Format::Index16, Pool::Default, &ib),
              Result::Ok);
    Texture* t = Solid(2, 2, {0xFFFFFFFFu, 0xFF808080u, 0xFF404040u, 0xFF000000u});
    PanelVertex q[4];
    Quad(q, 0, 0, 64, 64, 0xFFFFFFFFu);
    const uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
    // A frame that touches the calls a running game would make many times: locks, state changes
    // and all three kinds of draw. It must not allocate itself, so it builds nothing on the heap
    // and makes no call to Front.
    auto frame = [&] {
        dev_->TestCooperativeLevel();
        dev_->BeginScene();
        dev_->ClearTarget(Clear::Target | Clear::ZBuffer, 0xFF000000u, 1.0f);
        dev_->SetTransform(TransformType::World, MatrixIdentity());
        for (uint32_t i = 0; i < 20; ++i) {
            void* p = nullptr;
            // The first batch of a frame discards the old contents and the others append behind
            // it, the usual way to stream data through a dynamic buffer.
            vb->Lock(i * 4 * sizeof(PanelVertex), 4 * sizeof(PanelVertex), &p, i ? Lock::NoOverwrite : Lock::Discard);
            std::memcpy(p, q, sizeof q);
            vb->Unlock();
            ib->Lock(i * 12, 12, &p, i ? Lock::NoOverwrite : Lock::Discard);
            std::memcpy(p, idx, sizeof idx);
            ib->Unlock();
            dev_->SetRenderState(RenderState::TextureFactor, 0xFF000000u | (i * 10));
            // Values alternate between batches, so the state changes are real ones and can't all
            // be skipped as repeats.
            dev_->SetRenderState(RenderState::SrcBlend, uint32_t(i % 2 ? Blend::One : Blend::SrcAlpha));
            dev_->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::TFactor);
            dev_->SetTextureStageState(1, TextureStageState::ColorOp, uint32_t(i % 2 ? TextureOp::AddSigned2x : TextureOp::Disable));
            dev_->SetTexture(0, t);
            dev_->SetTexture(1, i % 2 ? t : nullptr);
            dev_->SetStreamSource(0, vb, sizeof(PanelVertex));
            dev_->SetVertexShader(PanelFvf);
            // Batch i uses vertices from i * 4 and indices from i * 6, which is byte i * 12. For i
            // = 3 these are vertices 12 to 15 and indices 18 to 23; the stored indices stay 0 to 3
            // and the base vertex moves them.
            dev_->SetIndices(ib, i * 4);
            dev_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, i * 6, 2);
            dev_->DrawPrimitive(PrimitiveType::TriangleStrip, i * 4, 2);
            dev_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(PanelVertex));
        }
        dev_->EndScene();
        dev_->Present();
    };
    // Two frames run uncounted, so that memory the device sets up on first use and then keeps
    // isn't held against it.
    frame();
    frame();
    alloc_count::Scope scope;
    for (int i = 0; i < 3; ++i) frame();
    // Stop ends the counting before GoogleTest handles the result, so its own allocations aren't
    // included. Only operator new is counted, not memory taken by malloc directly, for example
    // inside a driver.
    EXPECT_EQ(scope.Stop(), 0);
    t->Release();
    ib->Release();
    vb->Release();
}

TEST_F(GlRender, MultisamplingSmoothsEdgesWhenAsked)
{
    auto edgePixels = [&](MultisampleType samples) {
        // The sample count is fixed when a device is created, so each call opens its own device.
        Open(32, 32, false, samples);
        // The slanted edge crosses all 32 columns over 29 rows, so it cuts through many pixels,
        // while the other two sides lie on the picture's border.
        PanelVertex tri[3] = {{-16, 16, 0.5f, 0xFFFFFFFFu, 0, 0}, {16, 16, 0.5f, 0xFFFFFFFFu, 0, 0},
                              {-16, -13, 0.5f, 0xFFFFFFFFu, 0, 0}};
        dev_->BeginScene();
        dev_->ClearTarget(Clear::Target, 0xFF000000u, 1.0f);
        Untextured();
        dev_->SetVertexShader(PanelFvf);
        dev_->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, tri, sizeof(PanelVertex));
        dev_->EndScene();
        dev_->Present();
        auto px = Front();
        int partial = 0;
        // The triangle is white on black, so one channel is enough: a value strictly between 0 and
        // 255 is a partly covered pixel.
        for (uint32_t c : px) partial += (c & 0xFF) != 0 && (c & 0xFF) != 0xFF;
        // Deleted here so the next call can open a device on the same window, and set to null so
        // TearDown doesn't delete it again.
        delete dev_;
        dev_ = nullptr;
        return partial;
    };
    EXPECT_EQ(edgePixels(MultisampleType::None), 0);
    EXPECT_GT(edgePixels(MultisampleType::Samples4), 10);
}

TEST_F(GlRender, FullscreenAndBackToAWindow)
{
    Open(320, 240);
    PresentParams pp = pp_;
    pp.windowed = false;
    pp.backBufferWidth = 640;
    pp.backBufferHeight = 480;
    ASSERT_EQ(dev_->Reset(&pp), Result::Ok);
    auto* sdl = static_cast<SDL_Window*>(window_->NativeHandle());
    // In SDL the desktop fullscreen value includes the plain fullscreen bit, so this passes for
    // either kind of fullscreen.
    EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    width_ = 640;
    height_ = 480;
    dev_->BeginScene();
    dev_->ClearTarget(Clear::Target, 0xFF4080C0u, 1.0f);
    dev_->EndScene();
    ASSERT_EQ(dev_->Present(), Result::Ok);
    auto px = Front();
    // The last pixel of the larger picture, to show that the front copy has the full size and not
    // the window's old one.
    EXPECT_TRUE(Near(At(px, 639, 479), {0x40, 0x80, 0xC0}, 0));


    pp.windowed = true;
    pp.backBufferWidth = 320;
    pp.backBufferHeight = 240;
    ASSERT_EQ(dev_->Reset(&pp), Result::Ok);
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    width_ = 320;
    height_ = 240;
    // The size of the vector follows from width_ and height_; the real check is inside Front,
    // which expects a copy of the new size to be available before anything is presented again.
    EXPECT_EQ(Front().size(), 320u * 240u);
}

// A back buffer of the window's size is drawn into the window itself, any other through an
// off-screen buffer; a window that changes size between frames moves the device from one to the
// other. The picture, read back after each present, is the same pixel for pixel on both ways.
TEST_F(GlRender, TheWindowAndTheOffscreenBufferDrawTheSamePicture)
{
    Open(320, 240, true);
    Texture* t = Solid(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0x800000FFu, 0xFFFFFFFFu});
    auto frame = [&] {
        // SDL reports a changed window size through its events, so they are pumped before each
        // frame.
        SDL_PumpEvents();
        dev_->BeginScene();
        dev_->ClearTarget(Clear::Target | Clear::ZBuffer, 0xFF102030u, 1.0f);
        PanelVertex v[4];
        dev_->SetVertexShader(PanelFvf);
        Untextured();
        // The depths decide the overlaps: red at 0.6, the textured quad at 0.45 and green at 0.3.
        // The textured quad therefore covers red but stays behind green, although green is drawn
        // before it, and a lost depth buffer would change the picture.
        Quad(v, 20, 20, 200, 160, 0xFFFF0000u, 0.6f);
        dev_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(PanelVertex));
        Quad(v, 120, 100, 300, 220, 0xFF00FF00u, 0.3f);
        dev_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(PanelVertex));
        dev_->SetTexture(0, t);                      // blended, textured, between the two in depth
        dev_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::Modulate));
        dev_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
        dev_->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Diffuse);
        dev_->SetTextureStageState(0, TextureStageState::AlphaOp, uint32_t(TextureOp::Modulate));
        dev_->SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
        dev_->SetTextureStageState(0, TextureStageState::AlphaArg2, TextureArg::Diffuse);
        dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
        Quad(v, 60, 40, 260, 200, 0xC0FFFFFFu, 0.45f);
        dev_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(PanelVertex));
        // Blending and the texture are put back so that every frame starts from the same state;
        // otherwise later pictures could differ for reasons unrelated to the window.
        dev_->SetRenderState(RenderState::AlphaBlendEnable, 0);
        dev_->SetTexture(0, nullptr);
        dev_->EndScene();
        EXPECT_EQ(dev_->Present(), Result::Ok);
    };
    frame();
    // The reference picture, taken while the window and the back buffer are both 320 x 240.
    const std::vector<uint32_t> inWindow = Front();
    // Three points that the textured quad doesn't reach, so their exact colours are known: plain
    // red, plain green and the background.
    EXPECT_TRUE(Near(At(inWindow, 30, 30), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(At(inWindow, 290, 210), {0, 255, 0}, 0));
    EXPECT_TRUE(Near(At(inWindow, 310, 10), {0x10, 0x20, 0x30}, 0));

    auto* sdl = static_cast<SDL_Window*>(window_->NativeHandle());
    const struct { int w, h; const char* what; } sizes[] = {
        {400, 240, "a wider window: off-screen, scaled"}, {320, 240, "its own size again: into the window"},
        {200, 150, "a smaller window"},                    {320, 240, "and back"},
    };
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.what);
        SDL_SetWindowSize(sdl, size.w, size.h);
        for (int i = 0; i < 3; ++i) frame();         // the window system's answer, the switch, a frame after it
        // The front copy has the back buffer's size, which the window's size doesn't change, so px
        // and the reference have equally many pixels.
        const std::vector<uint32_t> px = Front();
        int differing = 0;
        for (size_t i = 0; i < px.size(); ++i) differing += px[i] != inWindow[i];
        EXPECT_EQ(differing, 0);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    t->Release();
}

TEST_F(GlRender, WithoutEveryPictureKeptOnlyTheAnnouncedPictureIsReadBack)
{
    // Replaces the API object from SetUp while no device exists yet. The option has to be given
    // here because the device is created from this object.
    api_.reset(CreateGlApi({.keepEveryPicture = false}));
    ASSERT_NE(api_, nullptr);
    Open(320, 240);                                  // the window's size: drawn straight into it
    // Used to call GetFrontBuffer directly where it must fail; Front would report that failure as
    // an error of the test.
    Surface* s = nullptr;
    ASSERT_EQ(dev_->CreateImageSurface(320, 240, Format::A8R8G8B8, &s), Result::Ok);
    auto present = [&](uint32_t argb) {
        SDL_PumpEvents();
        dev_->BeginScene();
        dev_->ClearTarget(Clear::Target, argb, 1.0f);
        dev_->EndScene();
        EXPECT_EQ(dev_->Present(), Result::Ok);
    };
    present(0xFFFF0000u);
    EXPECT_EQ(dev_->GetFrontBuffer(s), Result::NotAvailable);
    // Has to come before the frame is presented: a picture drawn straight into the window isn't
    // kept unless it was asked for beforehand.
    dev_->KeepNextFrontBuffer();
    present(0xFF00FF00u);
    std::vector<uint32_t> px = Front();
    // Counts whole words, so every one of the 76800 pixels must match, alpha included.
    EXPECT_EQ(std::count(px.begin(), px.end(), 0xFF00FF00u), 320 * 240);
    present(0xFF0000FFu);                            // asked for once, not for ever
    EXPECT_EQ(dev_->GetFrontBuffer(s), Result::NotAvailable);
    s->Release();

    // A back buffer of another size is copied into the window anyway, and so always kept.
    SDL_SetWindowSize(static_cast<SDL_Window*>(window_->NativeHandle()), 400, 240);
    // Several frames, so that the new window size has reached the device by the time the last one
    // is presented.
    for (int i = 0; i < 3; ++i) present(0xFF2040C0u);
    px = Front();
    EXPECT_EQ(std::count(px.begin(), px.end(), 0xFF2040C0u), 320 * 240);
}

TEST_F(GlRender, EveryStateValueDrawsWithoutGlErrors)
{
    Open(16, 16, true);
    Texture* t = Solid(2, 2, {0x80FF0000u, 0xFF00FF00u, 0x400000FFu, 0xFFFFFFFFu});
    Texture* mips = nullptr;
    // Asking for 0 levels gives the full chain, 4, 2 and 1 texels here. None is filled, since this
    // test looks at GL errors and not at colours.
    ASSERT_EQ(dev_->CreateTexture(4, 4, 0, 0, Format::R5G6B5, Pool::Managed, &mips), Result::Ok);
    // GL keeps errors until they are read, one at a time. Emptying them first makes sure that the
    // first check below isn't blamed for something older.
    while (glGetError() != GL_NO_ERROR) {}
    LevelVertex quad[4] = {{-8, 8, 0.5f, 0, 0, 0, 0}, {8, 8, 0.5f, 1, 0, 1, 0}, {-8, -8, 0.5f, 0, 1, 0, 1}, {8, -8, 0.5f, 1, 1, 1, 1}};
    int draws = 0;
    // Draws once with the states as they stand and checks for errors at once, so a failure names
    // the value that caused it. The states set by one loop stay on for the loops after it.
    auto draw = [&](const char* what, uint32_t value) {
        dev_->SetVertexShader(LevelFvf);
        ASSERT_EQ(dev_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(LevelVertex)), Result::Ok);
        ++draws;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << what << " " << value;
    };
    dev_->BeginScene();
    dev_->SetTexture(0, t);
    dev_->SetTexture(1, mips);
    // Odd operations take arguments 1 and 3, even ones 0 and 2, each on both stages: 9 * 2 * 2 =
    // 36 draws.
    for (uint32_t op = 1; op <= 9; ++op)
        for (uint32_t arg = op % 2; arg <= 3; arg += 2)
            for (uint32_t stage = 0; stage < 2; ++stage) {
                dev_->SetTextureStageState(stage, TextureStageState::ColorOp, op);
                dev_->SetTextureStageState(stage, TextureStageState::ColorArg1, arg);
                dev_->SetTextureStageState(stage, TextureStageState::AlphaOp, op);
                dev_->SetTextureStageState(stage, TextureStageState::AlphaArg2, arg);
                // Packs the three values into one readable number: stage 1, operation 4 and
                // argument 2 give 142.
                draw("stage op/arg", stage * 100 + op * 10 + arg);
            }
    for (uint32_t f = 0; f <= 2; ++f)
        for (uint32_t a = 1; a <= 3; ++a) {
            dev_->SetTextureStageState(1, TextureStageState::MipFilter, f);
            dev_->SetTextureStageState(1, TextureStageState::MinFilter, f);
            dev_->SetTextureStageState(1, TextureStageState::AddressU, a);
            draw("filter/address", f * 10 + a);
        }
    for (uint32_t b = 1; b <= 10; ++b) {
        dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
        dev_->SetRenderState(RenderState::SrcBlend, b);
        // Runs the destination factor backwards, so the pairs are (1, 10), (2, 9) and so on to
        // (10, 1), and each value is used once on either side.
        dev_->SetRenderState(RenderState::DestBlend, 11 - b);
        draw("blend", b);
    }
    for (uint32_t c = 1; c <= 8; ++c) {
        dev_->SetRenderState(RenderState::ZFunc, c);
        dev_->SetRenderState(RenderState::AlphaTestEnable, 1);
        dev_->SetRenderState(RenderState::AlphaFunc, c);
        draw("compare", c);
    }
    for (uint32_t m = 1; m <= 3; ++m) {
        dev_->SetRenderState(RenderState::FillMode, m);
        dev_->SetRenderState(RenderState::CullMode, m);
        dev_->SetRenderState(RenderState::ShadeMode, m);
        draw("fill/cull/shade", m);
    }
    // Each switch is drawn off and then on, which makes 12 draws and leaves it on for the next
    // one.
    for (RenderState s : {RenderState::DitherEnable, RenderState::MultisampleAntialias, RenderState::FogEnable,
                          RenderState::Lighting, RenderState::ZWriteEnable, RenderState::ZEnable}) {
        dev_->SetRenderState(s, 0);
        draw("switch off", uint32_t(s));
        dev_->SetRenderState(s, 1);
        draw("switch on", uint32_t(s));
    }
    dev_->EndScene();
    EXPECT_EQ(dev_->Present(), Result::Ok);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // One term for each loop above, 78 in all. A draw that fails returns from the helper before it
    // is counted, and a changed loop range needs its term changed here.
    EXPECT_EQ(draws, 36 + 9 + 10 + 8 + 3 + 12);
    mips->Release();
    t->Release();
}
