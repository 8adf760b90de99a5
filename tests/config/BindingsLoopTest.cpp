// Bindings, sensitivity and invert from torv.cfg through the real main loop: level 1 of the demo
// campaign in play, keys and buttons held on the scripted devices, Game::RunPass pass by pass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/console/ConsoleRig.h"

namespace {

using consoletest::ConsoleRig;
using consoletest::ConsoleSettings;
namespace Key = input::Key;

constexpr int Mouse = 0x100;                         // + button, in the cases below

// How far the player walks on the level's floor with one input held for 30 passes.
double Walked(ConsoleRig& rig, int input)
{
    Game& g = *rig.game;
    rig.Passes(5);
    const double x = g.position[0], z = g.position[2];
    auto set = [&](bool down) {
        if (input >= Mouse) rig.h->input.SetButton(input - Mouse, down);
        else rig.h->input.SetKey(uint8_t(input), down);
    };
    set(true);
    rig.Passes(30);
    set(false);
    rig.Passes(20);
    return std::hypot(g.position[0] - x, g.position[2] - z);
}

TEST(BoundKeys, TheBoundKeyWalksAndTheReplacedDefaultsDoNot)
{
    struct Case { const char* cfg; int input; bool walks; };
    const Case cases[] = {
        {"", Key::W, true},
        {"", Key::Up, true},
        {"bind i forward\n", Key::I, true},
        {"bind i forward\n", Key::W, false},
        {"bind i forward\n", Key::Up, false},
        {"bind mouse3 back\n", Mouse + 2, true},
        {"bind mouse3 back\n", Key::S, false},
        {"unbind w\n", Key::W, false},
        {"unbind w\n", Key::Up, true},
        {"bind w jump\n", Key::W, false},                // W left forward for jump
        {"bind x forward\nbind banana back\n", Key::X, true},   // a bad line costs only itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cfg) + " input " + std::to_string(c.input));
        ConsoleRig rig(ConsoleSettings(), false, true, c.cfg);
        ASSERT_TRUE(rig.Ok());
        const double d = Walked(rig, c.input);
        if (c.walks) EXPECT_GT(d, 50.0);
        else EXPECT_EQ(d, 0.0);
    }
}

TEST(BoundKeys, FireAndWeaponsFollowTheirBindings)
{
    ConsoleRig rig(ConsoleSettings(), false, true, "bind f fire\nbind f2 weapon2\nbind 2 weapon1\n");
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    gSettings.allweapons = 1;                        // every weapon to choose
    rig.Passes(3);
    const uint32_t shots = g.shotsFired;
    rig.h->input.SetButton(0, true);
    rig.Passes(2);
    rig.h->input.SetButton(0, false);
    rig.Passes(40);
    EXPECT_EQ(g.shotsFired, shots);                  // the left button no longer fires
    rig.Press(Key::F);
    EXPECT_EQ(g.shotsFired, shots + 1);

    struct Step { uint8_t key; int weapon; };
    const Step steps[] = {{Key::F2, 1}, {Key::D2, 0}, {Key::D3, 2}, {Key::D1, 2}};   // 1 lost its key to nothing
    for (const Step& s : steps) {
        rig.Press(s.key);
        EXPECT_EQ(g.currentWeapon, s.weapon) << int(s.key);
    }
}

TEST(MouseLook, SensitivityScalesTheTurnAndInvertFlipsThePitch)
{
    struct Case { const char* cfg; double yaw, pitch; };
    const Case cases[] = {
        {"", 0.002 * 40, -0.002 * 30},
        {"sensitivity 2.5\n", 0.005 * 40, -0.005 * 30},
        {"invertmouse 1\n", 0.002 * 40, 0.002 * 30},
        {"sensitivity 0.5\ninvertmouse 1\n", 0.001 * 40, 0.001 * 30},
        {"sensitivity 0\n", 0.002 * 40, -0.002 * 30},   // out of range: the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cfg);
        ConsoleRig rig(ConsoleSettings(), false, true, c.cfg);
        ASSERT_TRUE(rig.Ok());
        Game& g = *rig.game;
        rig.Passes(3);
        g.yaw = 0;
        g.pitch = 0;
        rig.h->input.AddMouseMotion(40, 30);
        rig.Pass();
        EXPECT_NEAR(g.yaw, c.yaw, 1e-12);
        EXPECT_NEAR(g.pitch, c.pitch, 1e-12);
    }
}

} // namespace
