// What the OpenGL backend puts on the screen itself, read from the X server's root window: a
// private 1280 x 1024 display with no window manager, as on a bare X server or a kiosk.
#include <gtest/gtest.h>
#include <SDL.h>
#include <cstdlib>
#include <memory>
#include "platform/gfx/gl/GlApi.h"
#include "tests/platform_gfx/SdlTestWindow.h"
#include <X11/Xlib.h>                                // after ours: its macros clash with our names
#include <X11/Xutil.h>

using namespace gfx;

namespace {

struct Spot { int x, y; uint32_t rgb; const char* what; };

class GlScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        x_ = XOpenDisplay(nullptr);
        ASSERT_NE(x_, nullptr);
        ASSERT_EQ(DisplayWidth(x_, DefaultScreen(x_)), 1280) << "the test wants its own 1280 x 1024 screen";
        ASSERT_EQ(DisplayHeight(x_, DefaultScreen(x_)), 1024);
        api_.reset(CreateGlApi());
        ASSERT_NE(api_, nullptr);
        window_ = std::make_unique<SdlTestWindow>(1024, 768, true);   // on the screen: the point here
        ASSERT_NE(window_->NativeHandle(), nullptr);
    }
    void TearDown() override
    {
        delete dev_;
        window_.reset();
        api_.reset();
        if (x_) XCloseDisplay(x_);
    }

    // The back buffer: blue, a red block in the top-left corner and a green one in the bottom-right.
    void Draw()
    {
        dev_->BeginScene();
        Viewport all{0, 0, 1024, 768, 0.0f, 1.0f}, topLeft{0, 0, 64, 48, 0.0f, 1.0f},
                 bottomRight{960, 720, 64, 48, 0.0f, 1.0f};
        dev_->SetViewport(all);
        dev_->ClearTarget(Clear::Target, 0xFF0000FFu, 1.0f);
        dev_->SetViewport(topLeft);
        dev_->ClearTarget(Clear::Target, 0xFFFF0000u, 1.0f);
        dev_->SetViewport(bottomRight);
        dev_->ClearTarget(Clear::Target, 0xFF00FF00u, 1.0f);
        dev_->SetViewport(all);
        dev_->EndScene();
    }

    uint32_t ScreenAt(int x, int y)
    {
        XImage* image = XGetImage(x_, DefaultRootWindow(x_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xDEADBEEF;
        uint32_t p = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return p;
    }

    // Presents until the screen shows every spot (the window system may take a few frames to
    // carry out a switch), at most two seconds; then reports the spots that differ.
    void ExpectScreen(std::initializer_list<Spot> spots)
    {
        for (int attempt = 0; attempt < 40; ++attempt) {
            SDL_PumpEvents();
            Draw();
            ASSERT_EQ(dev_->Present(), Result::Ok);
            XSync(x_, False);
            bool all = true;
            for (const Spot& s : spots) all = all && ScreenAt(s.x, s.y) == s.rgb;
            if (all) return;
            SDL_Delay(50);
        }
        for (const Spot& s : spots)
            EXPECT_EQ(ScreenAt(s.x, s.y), s.rgb) << s.what << " at (" << s.x << ", " << s.y << ")";
    }

    Display* x_ = nullptr;
    std::unique_ptr<Api> api_;
    std::unique_ptr<SdlTestWindow> window_;
    Device* dev_ = nullptr;
};

constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, Black = 0;

// 1024 x 768 on 1280 x 1024: 1280 x 960 from line 32, black bars above and below.
const std::initializer_list<Spot> WholeCentred = {
    {40, 60, Red, "top-left block"},         {1240, 960, Green, "bottom-right block"},
    {640, 512, Blue, "middle"},              {640, 16, Black, "upper bar"},
    {640, 1008, Black, "lower bar"},         {1270, 40, Blue, "right edge"},
};
// The 1024 x 768 window at the top-left corner, filled.
const std::initializer_list<Spot> InTheWindow = {
    {30, 20, Red, "top-left block"}, {990, 745, Green, "bottom-right block"}, {512, 384, Blue, "middle"},
};

TEST_F(GlScreen, FullScreenShowsTheWholePictureCentredAndAltEnterBothWaysKeepsIt)
{
    PresentParams pp{};
    pp.backBufferWidth = 1024;
    pp.backBufferHeight = 768;
    pp.backBufferFormat = Format::X8R8G8B8;
    pp.backBufferCount = 1;
    pp.deviceWindow = window_.get();
    pp.windowed = false;
    ASSERT_EQ(api_->CreateDevice(0, DeviceType::Hardware, window_.get(), CreateFlags::HardwareVertexProcessing, &pp, &dev_),
              Result::Ok);
    ExpectScreen(WholeCentred);

    pp.windowed = true;                              // to a window
    ASSERT_EQ(dev_->Reset(&pp), Result::Ok);
    ExpectScreen(InTheWindow);

    pp.windowed = false;                             // and back
    ASSERT_EQ(dev_->Reset(&pp), Result::Ok);
    ExpectScreen(WholeCentred);
}

} // namespace
