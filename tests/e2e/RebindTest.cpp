// The real torv with forward bound to i in torv.cfg: in level 1, facing stage 1's exit, holding
// w leaves the player where he stands, holding i walks him out onto stage 2.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/Session.h"

namespace {

using e2e::Wait;

class Rebind : public e2e::Session {
protected:
    Rebind() : Session("rebind") {}
};

TEST_F(Rebind, ForwardBoundToIWalksOnIAndNotOnW)
{
    std::ofstream(dir / "torv.cfg") << "# forward on i\nbind i forward\n";
    ASSERT_TRUE(StartTorv());
    ASSERT_TRUE(IntoLevelOne()) << "level 1 did not start";
    Wait(900);
    for (int i = 0; i < 5; ++i) torv.MoveMouse(157, 0);   // a quarter turn right: the exit ahead
    Wait(300);

    Step("01_before");
    const e2e::Picture before = last;
    torv.KeyDown("w");
    Wait(3000);
    Step("02_w_held");
    torv.KeyUp("w");
    EXPECT_FALSE(Logged("Nahravam novy stage: 2")) << "w still walks";
    // Standing still: the walls ahead are where they were (the HUD's clock aside).
    int moved = 0;
    for (int y = 60; y < 380; ++y)
        for (int x = 0; x < before.width; ++x) {
            const uint8_t* a = before.At(x, y);
            const uint8_t* b = last.At(x, y);
            moved += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
        }
    EXPECT_LT(moved, 2000) << "the view changed while w was held";

    torv.KeyDown("i");
    const bool stage2 = WaitFor("Nahravam novy stage: 2", 15);
    torv.KeyUp("i");
    Step("03_i_walked");
    EXPECT_TRUE(stage2) << "i did not walk the player to the exit";

    for (const std::string& r : LogRows()) EXPECT_EQ(r.rfind("Warning: torv.cfg", 0), std::string::npos) << r;
    torv.Key("Escape");
    Wait(1000);
}

} // namespace
