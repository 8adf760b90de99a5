/*
 * Checks the recording graphics device: the results it returns, the calls it logs, the state it
 * tracks and the failures it can be told to produce. Most tests build a Fixture, which creates a
 * device through a RecordingApi, then make calls and read back the log, the counters or the
 * current state. Errors come about in two ways, by breaking a rule such as drawing outside a
 * scene, or by setting a field of the device's failures member. Resources are released before the
 * Fixture goes, because its destructor deletes the device they came from.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "platform/gfx/Math.h"
#include "platform/gfx/recorder/Recorder.h"
#include "tests/platform_gfx/AllocationCounter.h"

using namespace gfx;

namespace {

// 12 bytes of position, 4 of colour and 8 of texture coordinates make the 24. The flag values add
// up to 322, the number the call log shows for SetVertexShader.
constexpr uint32_t Fvf3 = Fvf::Xyz | Fvf::Diffuse | Fvf::Tex1;   // 24-byte panel and effect vertex

// Owns one api and one 1024 x 768 device made from it. pp stays available so that a test can
// change it and pass it to Reset.
struct Fixture {
    RecordingApi api;
    RecordingDevice* dev = nullptr;
    PresentParams pp;

    explicit Fixture(bool depth = true)
    {
        pp.backBufferWidth = 1024;
        pp.backBufferHeight = 768;
        pp.backBufferFormat = Format::X8R8G8B8;
        pp.enableAutoDepthStencil = depth;
        pp.autoDepthStencilFormat = Format::D16;
        Device* d = nullptr;
        // EXPECT rather than ASSERT, because the ASSERT macros return from the function and cannot
        // be used in a constructor.
        EXPECT_EQ(api.CreateDevice(0, DeviceType::Hardware, nullptr, CreateFlags::HardwareVertexProcessing, &pp, &d),
                  Result::Ok);
        // The cast relies on RecordingApi creating RecordingDevice objects; it gives the tests
        // access to the log, the counters and the failure settings.
        dev = static_cast<RecordingDevice*>(d);
    }
    // The body runs before the members are destroyed, so the device is deleted while its api still
    // exists.
    ~Fixture() { delete dev; }
};

std::string Describe(const RecordedCall& c)
{
    char text[160];
    DescribeCall(c, text, sizeof text);
    return text;
}

} // namespace

TEST(Recorder, ApiReportsTheConfiguredAdapter)
{
    RecordingConfig cfg;
    cfg.caps.maxTextureBlendStages = 1;
    cfg.caps.opAddSigned2x = false;
    std::strcpy(cfg.adapter.description, "Test card");
    cfg.depthFormatCount = 1;                          // D16 only
    // Refuses just this pair of device type and flags, so the same request with software vertex
    // processing further down succeeds.
    cfg.AddRefusal(DeviceType::Hardware, CreateFlags::HardwareVertexProcessing);
    RecordingApi api(cfg);

    Caps caps;
    ASSERT_EQ(api.GetDeviceCaps(0, DeviceType::Hardware, &caps), Result::Ok);
    EXPECT_EQ(caps.maxTextureBlendStages, 1u);
    EXPECT_FALSE(caps.opAddSigned2x);
    AdapterIdentifier id;
    ASSERT_EQ(api.GetAdapterIdentifier(0, &id), Result::Ok);
    EXPECT_STREQ(id.description, "Test card");
    EXPECT_EQ(api.GetAdapterIdentifier(1, &id), Result::InvalidCall);

    EXPECT_EQ(api.CheckDeviceFormat(0, DeviceType::Hardware, Format::X8R8G8B8, Usage::DepthStencil, Format::D16), Result::Ok);
    EXPECT_EQ(api.CheckDeviceFormat(0, DeviceType::Hardware, Format::X8R8G8B8, Usage::DepthStencil, Format::D32),
              Result::NotAvailable);

    PresentParams pp;
    pp.backBufferWidth = 640;
    pp.backBufferHeight = 480;
    Device* d = nullptr;
    EXPECT_EQ(api.CreateDevice(0, DeviceType::Hardware, nullptr, CreateFlags::HardwareVertexProcessing, &pp, &d),
              Result::NotAvailable);
    EXPECT_EQ(d, nullptr);
    ASSERT_EQ(api.CreateDevice(0, DeviceType::Hardware, nullptr, CreateFlags::SoftwareVertexProcessing, &pp, &d),
              Result::Ok);
    EXPECT_EQ(d->DeviceCaps().maxTextureBlendStages, 1u);
    // Refused requests are logged as well: entry 0 is the hardware attempt that failed, entry 1
    // the software one that worked.
    EXPECT_EQ(api.RequestCount(), 2u);
    EXPECT_EQ(api.Request(0).result, Result::NotAvailable);
    EXPECT_EQ(api.Request(1).behaviorFlags, CreateFlags::SoftwareVertexProcessing);
    EXPECT_EQ(api.LastDevice(), d);
    // Deleting the device must also clear the api's pointer to it, so that LastDevice() does not
    // hand out a dangling one.
    delete d;
    EXPECT_EQ(api.LastDevice(), nullptr);
}

TEST(Recorder, DefaultModesAreTheFourGameSizesInBothDepths)
{
    RecordingApi api;
    ASSERT_EQ(api.GetAdapterModeCount(0), 8u);
    // Columns are width, height and raw format number. The sizes run through one format and then
    // start again in the other, so index 4 is 320 x 240 in format 22, and index 8 is the first one
    // past the end.
    const uint32_t expect[8][3] = {{320, 240, 23}, {640, 480, 23}, {800, 600, 23}, {1024, 768, 23},
                                   {320, 240, 22}, {640, 480, 22}, {800, 600, 22}, {1024, 768, 22}};
    for (uint32_t i = 0; i < 8; ++i) {
        DisplayMode m;
        ASSERT_EQ(api.EnumAdapterModes(0, i, &m), Result::Ok);
        EXPECT_EQ(m.width, expect[i][0]);
        EXPECT_EQ(m.height, expect[i][1]);
        EXPECT_EQ(static_cast<uint32_t>(m.format), expect[i][2]);
    }
    DisplayMode m;
    EXPECT_EQ(api.EnumAdapterModes(0, 8, &m), Result::InvalidCall);
    Caps caps;
    api.GetDeviceCaps(0, DeviceType::Hardware, &caps);
    EXPECT_EQ(caps.maxTextureBlendStages, 2u);
    EXPECT_TRUE(caps.opAddSigned2x);
}

TEST(Recorder, StartsWithTheDeviceDefaults)
{
    Fixture f;
    const DeviceState& s = f.dev->State();
    EXPECT_EQ(s.renderStates[int(RenderState::CullMode)], uint32_t(Cull::Ccw));
    EXPECT_EQ(s.renderStates[int(RenderState::ZEnable)], 1u);
    EXPECT_EQ(s.renderStates[int(RenderState::TextureFactor)], 0xFFFFFFFFu);
    EXPECT_EQ(s.stageStates[0][int(TextureStageState::ColorOp)], uint32_t(TextureOp::Modulate));
    EXPECT_EQ(s.stageStates[1][int(TextureStageState::ColorOp)], uint32_t(TextureOp::Disable));
    // Stage 1 starts with coordinate set 1 even though its colour operation is disabled.
    EXPECT_EQ(s.stageStates[1][int(TextureStageState::TexCoordIndex)], 1u);
    Viewport vp;
    f.dev->GetViewport(&vp);
    // Nothing has set a viewport yet, so this is the back buffer size taken from the creation
    // parameters.
    EXPECT_EQ(vp.width, 1024u);
    EXPECT_EQ(vp.height, 768u);
}

TEST(Recorder, RecordsStatesAndDrawsWithTheBoundState)
{
    Fixture f;
    VertexBuffer* vb = nullptr;
    Texture* tex = nullptr;
    ASSERT_EQ(f.dev->CreateVertexBuffer(24 * 6, Usage::WriteOnly | Usage::Dynamic, Fvf3, Pool::Default, &vb), Result::Ok);
    ASSERT_EQ(f.dev->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, &tex), Result::Ok);
    void* p = nullptr;
    // A size of 0 locks the whole buffer, and the log shows the resolved size: 24 * 6 = 144 bytes,
    // room for two triangles.
    ASSERT_EQ(vb->Lock(0, 0, &p, Lock::Discard), Result::Ok);
    std::memset(p, 0, 24 * 6);
    vb->Unlock();

    f.dev->BeginScene();
    f.dev->SetRenderState(RenderState::TextureFactor, 0xFF808080u);
    f.dev->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::TFactor);
    f.dev->SetTexture(0, tex);
    f.dev->SetStreamSource(0, vb, 24);
    f.dev->SetVertexShader(Fvf3);
    EXPECT_EQ(f.dev->DrawPrimitive(PrimitiveType::TriangleList, 0, 2), Result::Ok);
    // Changed again after the draw on purpose: StateAt(8) must give the value in force at the
    // draw, 0xFF808080, while State() gives this later one.
    f.dev->SetRenderState(RenderState::TextureFactor, 0xFFFFFFFFu);
    f.dev->EndScene();

    // The two creation calls are not in this log; it begins with the buffer lock, which puts the
    // draw at index 8.
    ASSERT_EQ(f.dev->CallCount(), 11u);
    const char* expect[] = {
        "Lock(0, 144, 8192, 0) = D3D_OK", "Unlock(0) = D3D_OK", "BeginScene() = D3D_OK",
        "SetRenderState(12, 4286611584) = D3D_OK", "SetTextureStageState(0, 2, 3) = D3D_OK",
        "SetTexture(0) = D3D_OK", "SetStreamSource(0, 24) = D3D_OK", "SetVertexShader(322) = D3D_OK",
        "DrawPrimitive(4, 0, 2) = D3D_OK", "SetRenderState(12, 4294967295) = D3D_OK", "EndScene() = D3D_OK"};
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(Describe(f.dev->Call(i)), expect[i]) << i;

    const RecordedCall& draw = f.dev->Call(8);
    EXPECT_EQ(draw.binding.textures[0], tex);
    EXPECT_EQ(draw.binding.stream, vb);
    EXPECT_EQ(draw.binding.fvf, Fvf3);
    RecordedState at = f.dev->StateAt(8);
    EXPECT_EQ(at.state.renderStates[int(RenderState::TextureFactor)], 0xFF808080u);
    EXPECT_EQ(at.state.stageStates[0][int(TextureStageState::ColorArg2)], TextureArg::TFactor);
    EXPECT_EQ(f.dev->State().renderStates[int(RenderState::TextureFactor)], 0xFFFFFFFFu);
    EXPECT_EQ(f.dev->Counters().draws, 1u);
    EXPECT_EQ(f.dev->Counters().primitives, 2u);
    EXPECT_EQ(f.dev->Counters().discardLocks, 1u);
    EXPECT_EQ(f.dev->CountCalls(CallKind::SetRenderState), 2u);

    tex->Release();
    EXPECT_EQ(f.dev->BoundTexture(0), nullptr);          // a released texture is no longer bound
    vb->Release();
}

// Draws are checked against the sizes of the bound buffers. The vertex buffer holds 4 vertices,
// and the 12-byte index buffer holds 6 indices of 16 bits, enough for two triangles.
TEST(Recorder, DrawsOutsideTheBufferOrTheSceneAreRefused)
{
    Fixture f;
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    f.dev->CreateVertexBuffer(24 * 4, 0, Fvf3, Pool::Managed, &vb);
    f.dev->CreateIndexBuffer(12, 0, Format::Index16, Pool::Managed, &ib);
    f.dev->SetStreamSource(0, vb, 24);
    // The same call succeeds further down between BeginScene and EndScene, so the missing scene is
    // the sole reason for this refusal.
    EXPECT_EQ(f.dev->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), Result::InvalidCall);   // no scene
    f.dev->BeginScene();
    // Two triangles from index 1 need 1 + 6 = 7 indices, one too many. With base 1, four vertices
    // end at 1 + 4 = 5, past the 4 there are; base 2 with two vertices ends exactly at 4.
    struct Case { const char* name; uint32_t base, minIndex, numVertices, startIndex, count; Result r; } cases[] = {
        {"fits", 0, 0, 4, 0, 2, Result::Ok},
        {"index past the end", 0, 0, 4, 1, 2, Result::InvalidCall},
        {"vertex past the end", 1, 0, 4, 0, 2, Result::InvalidCall},
        {"base vertex inside", 2, 0, 2, 0, 1, Result::Ok},
    };
    for (const Case& c : cases) {
        f.dev->SetIndices(ib, c.base);
        EXPECT_EQ(f.dev->DrawIndexedPrimitive(PrimitiveType::TriangleList, c.minIndex, c.numVertices, c.startIndex, c.count), c.r)
            << c.name;
    }
    EXPECT_EQ(f.dev->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), Result::Ok);
    // A strip of two triangles takes 4 vertices, so starting at 1 would need a fifth.
    EXPECT_EQ(f.dev->DrawPrimitive(PrimitiveType::TriangleStrip, 1, 2), Result::InvalidCall);
    f.dev->failures.draw = Result::Fail;
    EXPECT_EQ(f.dev->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), Result::Fail);
    f.dev->EndScene();
    ib->Release();
    vb->Release();
}

// Walks the device through Ok, DeviceLost, DeviceNotReset and back to Ok. Reset is refused while
// the device is lost, and still refused after it is regained for as long as a default-pool
// resource lives; a refused Reset leaves the device waiting for another.
TEST(Recorder, LostDeviceFailsTheCooperativeTestUntilReset)
{
    Fixture f;
    VertexBuffer* vb = nullptr;
    f.dev->CreateVertexBuffer(240, Usage::Dynamic, Fvf3, Pool::Default, &vb);
    EXPECT_EQ(f.dev->TestCooperativeLevel(), Result::Ok);

    f.dev->LoseDevice();
    EXPECT_EQ(f.dev->TestCooperativeLevel(), Result::DeviceLost);
    EXPECT_EQ(f.dev->TestCooperativeLevel(), Result::DeviceLost);
    EXPECT_EQ(f.dev->Present(), Result::DeviceLost);
    EXPECT_EQ(f.dev->Reset(&f.pp), Result::DeviceLost);

    f.dev->RegainDevice();
    EXPECT_EQ(f.dev->TestCooperativeLevel(), Result::DeviceNotReset);
    EXPECT_EQ(f.dev->Reset(&f.pp), Result::InvalidCall);   // the default-pool buffer still lives
    EXPECT_EQ(f.dev->TestCooperativeLevel(), Result::DeviceNotReset);
    vb->Release();

    // Moved away from its default so that finding Ccw after the Reset proves the states were
    // restored. The smaller back buffer does the same for the viewport.
    f.dev->SetRenderState(RenderState::CullMode, uint32_t(Cull::None));
    f.pp.backBufferWidth = 800;
    f.pp.backBufferHeight = 600;
    EXPECT_EQ(f.dev->Reset(&f.pp), Result::Ok);
    EXPECT_EQ(f.dev->TestCooperativeLevel(), Result::Ok);
    EXPECT_EQ(f.dev->State().renderStates[int(RenderState::CullMode)], uint32_t(Cull::Ccw));   // states back to defaults
    Viewport vp;
    f.dev->GetViewport(&vp);
    EXPECT_EQ(vp.width, 800u);
    EXPECT_EQ(vp.height, 600u);
    EXPECT_EQ(f.dev->Present(), Result::Ok);
}

TEST(Recorder, InjectedResetFailures)
{
    Fixture f;
    f.dev->failures.reset = Result::DeviceLost;
    // resetCount is how many Resets are still to fail. With 1, the second call succeeds although
    // failures.reset still holds the error.
    f.dev->failures.resetCount = 1;
    EXPECT_EQ(f.dev->Reset(&f.pp), Result::DeviceLost);
    EXPECT_EQ(f.dev->Reset(&f.pp), Result::Ok);

    f.dev->failures.reset = Result::OutOfVideoMemory;
    // Large enough that Resets keep failing until the count is set to 0 below. Meanwhile the
    // device reports DeviceNotReset, even though it was never lost.
    f.dev->failures.resetCount = 0xFFFFFFFFu;
    EXPECT_EQ(f.dev->Reset(&f.pp), Result::OutOfVideoMemory);
    EXPECT_EQ(f.dev->Reset(&f.pp), Result::OutOfVideoMemory);
    EXPECT_EQ(f.dev->TestCooperativeLevel(), Result::DeviceNotReset);
    f.dev->failures.resetCount = 0;
    EXPECT_EQ(f.dev->Reset(&f.pp), Result::Ok);
    EXPECT_EQ(f.dev->TestCooperativeLevel(), Result::Ok);
}

TEST(Recorder, FailedLockReturnsItsError)
{
    Fixture f;
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    Texture* tex = nullptr;
    f.dev->CreateVertexBuffer(280, Usage::Dynamic, Fvf::Xyz, Pool::Default, &vb);
    f.dev->CreateIndexBuffer(20, Usage::Dynamic, Format::Index16, Pool::Default, &ib);
    // A level count of 0 asks for the full chain: 4 x 4, 2 x 2 and 1 x 1, hence 3 levels.
    f.dev->CreateTexture(4, 4, 0, 0, Format::X8R8G8B8, Pool::Managed, &tex);
    EXPECT_EQ(tex->LevelCount(), 3u);

    f.dev->failures.lock = Result::OutOfVideoMemory;
    // Starts as non-null so that the check after the failed Lock shows that Lock itself cleared
    // it.
    void* p = reinterpret_cast<void*>(1);
    LockedRect rect;
    EXPECT_EQ(vb->Lock(0, 28, &p, Lock::NoOverwrite), Result::OutOfVideoMemory);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(ib->Lock(0, 0, &p, Lock::Discard), Result::OutOfVideoMemory);
    EXPECT_EQ(tex->LockRect(0, &rect, 0), Result::OutOfVideoMemory);
    // A failed call is logged with its error too; the last entry here is the LockRect.
    EXPECT_EQ(f.dev->Call(f.dev->CallCount() - 1).result, Result::OutOfVideoMemory);

    f.dev->failures.lock = Result::Ok;
    ASSERT_EQ(vb->Lock(28, 28, &p, Lock::NoOverwrite), Result::Ok);
    // Refused although bytes 0 to 27 do not overlap the locked 28 to 55: a buffer takes one lock
    // at a time.
    EXPECT_EQ(vb->Lock(0, 28, &p, 0), Result::InvalidCall);        // already locked
    vb->Unlock();
    EXPECT_EQ(vb->Unlock(), Result::InvalidCall);
    EXPECT_EQ(vb->Lock(280, 1, &p, 0), Result::InvalidCall);       // past the end
    ASSERT_EQ(tex->LockRect(2, &rect, 0), Result::Ok);
    // Level 2 is a single 4-byte pixel, so a row is 4 bytes.
    EXPECT_EQ(rect.pitch, 4);
    tex->UnlockRect(2);
    tex->Release();
    ib->Release();
    vb->Release();
    EXPECT_EQ(f.dev->LiveResources(), 0u);
}

TEST(Recorder, InjectedRenderStateAndCreationFailures)
{
    Fixture f;
    // Makes this one state fail and leaves others alone, as FillMode shows. Count is refused
    // without any injection, being no real state.
    f.dev->failures.failingState = RenderState::MultisampleAntialias;
    EXPECT_EQ(f.dev->SetRenderState(RenderState::MultisampleAntialias, 1), Result::Fail);
    EXPECT_EQ(f.dev->SetRenderState(RenderState::FillMode, uint32_t(FillMode::Solid)), Result::Ok);
    EXPECT_EQ(f.dev->SetRenderState(RenderState::Count, 0), Result::InvalidCall);

    f.dev->failures.create = Result::OutOfVideoMemory;
    // A non-null start value again: a refused creation must set the caller's pointer to null and
    // leave no live resource behind.
    VertexBuffer* vb = reinterpret_cast<VertexBuffer*>(1);
    Texture* tex = nullptr;
    EXPECT_EQ(f.dev->CreateVertexBuffer(100, 0, Fvf::Xyz, Pool::Default, &vb), Result::OutOfVideoMemory);
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(f.dev->CreateTexture(4, 4, 1, 0, Format::R5G6B5, Pool::Managed, &tex), Result::OutOfVideoMemory);
    EXPECT_EQ(f.dev->LiveResources(), 0u);
}

// Present is what moves the clear colour to the front buffer. The white clear after it stays in
// the back buffer, so the copy must still show 0xFF203040 from first pixel to last.
TEST(Recorder, FrontBufferHoldsTheLastPresentedClearColour)
{
    Fixture f;
    Surface* s = nullptr;
    ASSERT_EQ(f.dev->CreateImageSurface(1024, 768, Format::A8R8G8B8, &s), Result::Ok);
    f.dev->ClearTarget(Clear::Target | Clear::ZBuffer, 0xFF203040u, 1.0f);
    f.dev->Present();
    f.dev->ClearTarget(Clear::Target, 0xFFFFFFFFu, 1.0f);           // not presented yet
    ASSERT_EQ(f.dev->GetFrontBuffer(s), Result::Ok);
    LockedRect r;
    s->LockRect(&r, Lock::ReadOnly);
    // Indexing the image as one array assumes rows without padding, that is a pitch of 1024 * 4
    // bytes.
    auto* px = static_cast<const uint32_t*>(r.bits);
    EXPECT_EQ(px[0], 0xFF203040u);
    EXPECT_EQ(px[1024 * 768 - 1], 0xFF203040u);
    s->UnlockRect();
    s->Release();

    ASSERT_EQ(f.dev->CreateImageSurface(640, 480, Format::A8R8G8B8, &s), Result::Ok);
    EXPECT_EQ(f.dev->GetFrontBuffer(s), Result::InvalidCall);       // not the screen's size
    s->Release();
}

// Runs a typical frame of locks, state changes and draws, and requires that repeating it makes no
// heap allocation.
TEST(Recorder, AFrameAllocatesNothing)
{
    Fixture f;
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    Texture* tex = nullptr;
    f.dev->CreateVertexBuffer(65535 * 28, Usage::WriteOnly | Usage::Dynamic, Fvf::Xyz | Fvf::Tex2, Pool::Default, &vb);
    f.dev->CreateIndexBuffer(65535 * 2, Usage::WriteOnly | Usage::Dynamic, Format::Index16, Pool::Default, &ib);
    f.dev->CreateTexture(64, 64, 0, 0, Format::X8R8G8B8, Pool::Managed, &tex);
    auto frame = [&] {
        f.dev->TestCooperativeLevel();
        f.dev->BeginScene();
        f.dev->ClearTarget(Clear::Target | Clear::ZBuffer, 0xFF000000u, 1.0f);
        f.dev->SetTransform(TransformType::View, MatrixIdentity());
        for (uint32_t i = 0; i < 20; ++i) {
            void* p = nullptr;
            // The first lock of a frame discards the old contents and later ones append behind it.
            // Batch i fills vertices i * 30 to i * 30 + 29, 840 bytes, so the last of the 20 ends
            // at byte 16800, well inside the buffer.
            vb->Lock(i * 28 * 30, 28 * 30, &p, i ? Lock::NoOverwrite : Lock::Discard);
            vb->Unlock();
            ib->Lock(i * 60, 60, &p, i ? Lock::NoOverwrite : Lock::Discard);
            ib->Unlock();
            LockedRect r;
            tex->LockRect(1, &r, 0);
            tex->UnlockRect(1);
            f.dev->SetRenderState(RenderState::SrcBlend, uint32_t(Blend::One));
            f.dev->SetTextureStageState(1, TextureStageState::ColorOp, uint32_t(TextureOp::AddSigned2x));
            f.dev->SetTexture(0, tex);
            f.dev->SetStreamSource(0, vb, 28);
            f.dev->SetVertexShader(Fvf::Xyz | Fvf::Tex2);
            // The base moves the batch's vertex numbers 0 to 29 onto the range just locked. The 60
            // bytes of indices are 30 entries, which is why the draw starts at index i * 30.
            f.dev->SetIndices(ib, i * 30);
            f.dev->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 30, i * 30, 10);
            f.dev->DrawPrimitive(PrimitiveType::TriangleList, i * 30, 10);
        }
        f.dev->EndScene();
        f.dev->Present();
    };
    // Allocations made once, on first use, happen here, before the scope starts counting.
    frame();                                            // warm-up
    alloc_count::Scope scope;
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(scope.Stop(), 0);
    // Guards against a frame that does nothing: 6 frames of 20 * 2 draws make 240. The count runs
    // on across Present.
    EXPECT_GT(f.dev->Counters().draws, 200u);
    tex->Release();
    ib->Release();
    vb->Release();
}
