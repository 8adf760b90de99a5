// Without any display the SDL window cannot be made, and says so.
#include "platform/window/SdlWindow.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Takes the display settings out of the environment, then checks that Create fails with a readable
// message and that the window object still answers queries afterwards.
intptr_t Proc(window::Window* w, window::Message m, uintptr_t wp, intptr_t lp) { return w->DefWindowProc(m, wp, lp); }

TEST(SdlWindowWithoutDisplay, CreateFailsWithAMessage)
{
    // SDL picks its video driver from these variables; one left set could let Create succeed.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    std::unique_ptr<window::Window> w(window::CreateSdlWindow());
    ASSERT_TRUE(w->RegisterClass("Torv", Proc));
    // Capture starts right before Create, so only its own output is compared.
    testing::internal::CaptureStderr();
    bool created = w->Create("Torv", ":: torv ::", window::Style::OverlappedWindow, 0, 0, 640, 480);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(created);
    EXPECT_NE(err.find("torv: cannot open a window: no display (DISPLAY is not set or unreachable)\n"),
              std::string::npos) << err;
    EXPECT_EQ(w->NativeHandle(), nullptr);
    EXPECT_FALSE(w->IsForeground());
    window::Msg msg{};
    EXPECT_FALSE(w->PeekMessage(&msg, true));
}

} // namespace
