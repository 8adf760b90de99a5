// The harness with the real window and OpenGL: the game's device draws and reads back.
#include "tests/harness/Harness.h"

#include <gtest/gtest.h>

namespace {

// Leaves each message to the window's default handling; the test needs a procedure only to
// register the class.
intptr_t Proc(window::Window* w, window::Message m, uintptr_t wp, intptr_t lp) { return w->DefWindowProc(m, wp, lp); }

TEST(HarnessWithOpenGl, DrawsIntoTheSdlWindow)
{
    harness::Options options;
    options.sdlWindow = true;
    options.openGl    = true;
    harness::Harness h(options);
    ASSERT_TRUE(h.Ready());
    ASSERT_NE(h.gl, nullptr);
    EXPECT_EQ(h.platform.graphics, h.gl.get());
    // The OpenGL backend takes the recorder's place in the platform, so just one of the two
    // exists.
    EXPECT_EQ(h.recorder, nullptr);
    window::Window* w = h.platform.window;
    ASSERT_TRUE(w->RegisterClass("Torv", Proc));
    ASSERT_TRUE(w->Create("Torv", ":: torv ::", window::Style::OverlappedWindow, 0, 0, 320, 240));
    w->Show();

    gfx::PresentParams pp{};
    pp.backBufferWidth  = 320;
    pp.backBufferHeight = 240;
    pp.backBufferFormat = gfx::Format::X8R8G8B8;
    pp.backBufferCount  = 1;
    pp.deviceWindow     = w;
    pp.windowed         = true;
    gfx::Device* device = nullptr;
    ASSERT_EQ(h.platform.graphics->CreateDevice(0, gfx::DeviceType::Hardware, w,
                                                gfx::CreateFlags::HardwareVertexProcessing, &pp, &device),
              gfx::Result::Ok);
    ASSERT_EQ(device->ClearTarget(gfx::Clear::Target, 0xFF2040C0u, 1.0f), gfx::Result::Ok);
    // The front buffer read below holds what was last presented, so the clear has to be presented
    // first.
    ASSERT_EQ(device->Present(), gfx::Result::Ok);
    gfx::Surface* copy = nullptr;
    ASSERT_EQ(device->CreateImageSurface(320, 240, gfx::Format::A8R8G8B8, &copy), gfx::Result::Ok);
    ASSERT_EQ(device->GetFrontBuffer(copy), gfx::Result::Ok);
    gfx::LockedRect rect{};
    ASSERT_EQ(copy->LockRect(&rect, 0), gfx::Result::Ok);
    const uint32_t* row = static_cast<const uint32_t*>(rect.bits);
    // The pitch is in bytes, so it is divided by four to step in 32-bit pixels. Row 120, column
    // 160 is the middle of 320 x 240.
    uint32_t corner = row[0], centre = static_cast<const uint32_t*>(rect.bits)[120 * (rect.pitch / 4) + 160];
    // Both pixels are copied out before the unlock, since the locked memory may not be used after
    // it. The surface is released before its device is deleted, and the harness with the window
    // goes last, at the end of the scope.
    copy->UnlockRect();
    copy->Release();
    delete device;
    EXPECT_EQ(corner, 0xFF2040C0u);
    EXPECT_EQ(centre, 0xFF2040C0u);
}

TEST(HarnessWithOpenGl, NeedsTheSdlWindow)
{
    harness::Options options;
    options.openGl = true;                              // headless window: nothing to draw into
    harness::Harness h(options);
    EXPECT_FALSE(h.Ready());
}

} // namespace
