// The OpenGL api without a display, and the focus rule of a fullscreen device.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "platform/gfx/gl/GlApi.h"

using gfx::FocusTracker;
using gfx::Result;

// The api is created in a forked child, so clearing the display variables and redirecting stderr
// leave the other tests untouched. The child answers through its exit code and leaves with _exit,
// which runs none of the test program's exit handlers.
TEST(GlApi, NoDisplayGivesNullAndSaysSoOnStderr)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        gfx::Api* api = gfx::CreateGlApi();
        _exit(api == nullptr ? 0 : 1);
    }
    // The parent's copy of the write end has to go, or read would never see the end of the pipe.
    close(fds[1]);
    std::string err;
    char buf[256];
    // Reading until the end before waitpid keeps the child from blocking on a full pipe.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "CreateGlApi gave an api without a display";
    EXPECT_NE(err.find("torv: no display for graphics"), std::string::npos) << err;
}

TEST(FocusTracker, FullscreenLosesTheDeviceWithTheFocus)
{
    // The arguments are fullscreen, focused and minimised. Losing the focus counts only once it
    // has been held, and regaining it leads to DeviceNotReset, not straight to Ok; DeviceReset
    // must come between.
    FocusTracker f;
    EXPECT_EQ(f.Update(true, false, false), Result::Ok);          // never had the focus yet
    EXPECT_EQ(f.Update(true, true, false), Result::Ok);
    EXPECT_EQ(f.Update(true, false, false), Result::DeviceLost);
    EXPECT_EQ(f.Update(true, false, false), Result::DeviceLost);
    EXPECT_EQ(f.Update(true, true, true), Result::DeviceLost);    // back, but still minimised
    EXPECT_EQ(f.Update(true, true, false), Result::DeviceNotReset);
    EXPECT_EQ(f.Update(true, true, false), Result::DeviceNotReset);   // stays until the reset
    f.DeviceReset();
    EXPECT_EQ(f.Update(true, true, false), Result::Ok);
    EXPECT_EQ(f.Update(true, true, true), Result::DeviceLost);    // minimising loses it too
}

TEST(FocusTracker, WindowedNeverLosesTheDevice)
{
    FocusTracker f;
    EXPECT_EQ(f.Update(false, true, false), Result::Ok);
    EXPECT_EQ(f.Update(false, false, false), Result::Ok);
    EXPECT_EQ(f.Update(false, false, true), Result::Ok);
}

TEST(PlacePicture, KeepsTheAspectWithBlackBorders)
{
    // The smaller of the two scales wins and the rest is split evenly. For 1024x768 in 1920x1080
    // that is 1080 / 768 = 1.40625, giving a width of 1440 and bars of (1920 - 1440) / 2 = 240 on
    // each side.
    struct Case { uint32_t bw, bh; int32_t dw, dh; gfx::PresentRect want; } cases[] = {
        {1024, 768, 1920, 1080, {240, 0, 1680, 1080}},    // 4:3 on a wide screen: bars left and right
        {640, 480, 1280, 1024, {0, 32, 1280, 992}},       // 4:3 on 5:4: bars above and below
        {1024, 768, 1280, 1024, {0, 32, 1280, 992}},
        {800, 600, 800, 600, {0, 0, 800, 600}},
        {640, 480, 1000, 480, {180, 0, 820, 480}},        // a window stretched by hand
        {1024, 768, 1024, 768, {0, 0, 1024, 768}},
    };
    for (const Case& c : cases) {
        gfx::PresentRect r = gfx::PlacePicture(c.bw, c.bh, c.dw, c.dh);
        EXPECT_EQ(r.x0, c.want.x0) << c.bw << "x" << c.bh << " in " << c.dw << "x" << c.dh;
        EXPECT_EQ(r.y0, c.want.y0) << c.bw << "x" << c.bh << " in " << c.dw << "x" << c.dh;
        EXPECT_EQ(r.x1, c.want.x1) << c.bw << "x" << c.bh << " in " << c.dw << "x" << c.dh;
        EXPECT_EQ(r.y1, c.want.y1) << c.bw << "x" << c.bh << " in " << c.dw << "x" << c.dh;
    }
}
