// The gamepad through SDL's game controller layer, on SDL's virtual joystick, through the real
// main loop: moving, turning, firing, weapons, the in-game menu, the menus' pointer, padbind
// from torv.cfg, and the pad plugged out and in again.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "game/input/Input.h"
#include "tests/console/ConsoleRig.h"

namespace {

using consoletest::ConsoleRig;
using consoletest::ConsoleSettings;
namespace Pad = input::Pad;

// Owns a virtual SDL controller: its device index and the open handle its inputs are set through.
// SDL's joystick subsystem must be running from construction to destruction. Plug and Unplug have
// to alternate, because a second Plug would overwrite the index and handle of the first device.
class VirtualPad {
public:
    VirtualPad() { Plug(); }
    ~VirtualPad() { Unplug(); }
    bool Ok() const { return joystick != nullptr; }
    void Plug()
    {
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
        joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (!joystick) return;
        // The raw range -32768..32767 maps to a trigger's 0..32767, so an axis left at zero would
        // read as a trigger half pulled.
        Axis(Pad::LeftTrigger, -32768);              // a trigger at rest
        Axis(Pad::RightTrigger, -32768);
    }
    void Unplug()
    {
        // The handle is closed before its device is detached. Both members are then reset, so the
        // destructor does nothing more after a test has already unplugged the stick.
        if (joystick) SDL_JoystickClose(joystick);
        joystick = nullptr;
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        index = -1;
    }
    // SDL hands a value set here to its readers at its next joystick update, so a test has to run
    // a pass before the game can see it.
    void Axis(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(joystick, axis, value); }
    void Button(int button, bool down) { SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0); }

private:
    int           index = -1;
    SDL_Joystick* joystick = nullptr;
};

// Joins a real SDL gamepad reader, a virtual stick for it to find and a game rig that polls it.
// SetUp makes the first two; each test calls Start itself, because the torv.cfg text and the
// choice of play or menus differ.
class GamepadLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        pad.reset(input::CreateSdlGamepad());
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        // SDL counts subsystem starts, so this one is the fixture's own and is paired with the
        // quit in TearDown.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        stick = std::make_unique<VirtualPad>();
        ASSERT_TRUE(stick->Ok()) << SDL_GetError();
    }
    void TearDown() override
    {
        // The game goes first because it was given a plain pointer to the pad. The stick must be
        // detached while the joystick subsystem still runs, so the quit comes last.
        rig.reset();
        stick.reset();
        pad.reset();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    void Start(const std::string& cfg = "", bool play = true)
    {
        rig = std::make_unique<ConsoleRig>(ConsoleSettings(), false, play, cfg);
        ASSERT_TRUE(rig->Ok());
        rig->game->input->SetGamepad(pad.get());
        rig->Passes(3);
    }
    Game& G() { return *rig->game; }
    double Walked(int passes)
    {
        // Net distance over the floor from start to end; height is left out, so a jump or a step
        // does not count as walking.
        const double x = G().position[0], z = G().position[2];
        rig->Passes(passes);
        return std::hypot(G().position[0] - x, G().position[2] - z);
    }

    std::unique_ptr<input::Gamepad> pad;
    std::unique_ptr<VirtualPad>     stick;
    std::unique_ptr<ConsoleRig>     rig;
};

TEST_F(GamepadLoop, TheLeftStickWalksPastTheDeadZoneAndTheRightOneTurnsOnItsCurve)
{
    Start();
    EXPECT_TRUE(G().input->PadConnected());
    G().yaw = 1.5707963;                             // down the corridor
    stick->Axis(Pad::LeftY, -6000);                  // 0.18 of the way: inside the dead zone
    EXPECT_EQ(Walked(30), 0.0);
    stick->Axis(Pad::LeftY, -32767);
    EXPECT_GT(Walked(30), 50.0);
    stick->Axis(Pad::LeftY, 0);
    // Lets the walk die down before the turning is measured.
    rig->Passes(40);

    struct Case { int16_t x; double yaw; };           // 10 passes of 17 ms at 2.5 rad/s
    // Full deflection turns 2.5 * 0.17 = 0.425 rad. For 16384 the stick is at 0.5, which is (0.5 -
    // 0.25) / 0.75 = 0.333 past the dead zone, squared 0.111, so about 0.047 rad. 7000 is 0.21,
    // under the 0.25 dead zone, and turns nothing.
    const Case cases[] = {
        {32767, 2.5 * 0.17},
        {-32767, -2.5 * 0.17},
        {16384, 2.5 * 0.17 * std::pow((16384 / 32767.0 - 0.25) / 0.75, 2)},
        {7000, 0.0},
    };
    for (const Case& c : cases) {
        // Turns add up from case to case, so each is measured from the yaw it starts with.
        const double yaw = G().yaw;
        stick->Axis(Pad::RightX, c.x);
        rig->Passes(10);
        stick->Axis(Pad::RightX, 0);
        rig->Pass();
        EXPECT_NEAR(G().yaw - yaw, c.yaw, 2e-3) << c.x;
    }
    const double pitch = G().pitch;
    stick->Axis(Pad::RightY, 32767);                 // down looks down
    rig->Passes(4);
    stick->Axis(Pad::RightY, 0);
    EXPECT_LT(G().pitch, pitch - 0.1);
}

TEST_F(GamepadLoop, TriggersFireButtonsChooseWeaponsAndStartOpensTheMenu)
{
    Start();
    gSettings.allweapons = 1;
    const uint32_t shots = G().shotsFired;
    stick->Axis(Pad::RightTrigger, 32767);
    rig->Pass();
    stick->Axis(Pad::RightTrigger, -32768);
    // Long enough for a second shot to show if the released trigger still counted as held.
    rig->Passes(40);
    EXPECT_EQ(G().shotsFired, shots + 1);

    struct Step { int button; int weapon; };
    // Weapons count from 0, so Y picking 1 is the second weapon. The pass after each release lets
    // the next button arrive as a new press.
    const Step steps[] = {{Pad::Y, 1}, {Pad::B, 2}, {Pad::X, 0}, {Pad::RightShoulder, 4}};
    for (const Step& s : steps) {
        stick->Button(s.button, true);
        rig->Pass();
        stick->Button(s.button, false);
        rig->Pass();
        EXPECT_EQ(G().currentWeapon, s.weapon) << s.button;
    }

    // A jumps in play (it is no click there).
    stick->Button(Pad::A, true);
    rig->Pass();
    // A stands for the left mouse button in the menus, so in play it must raise a jump without
    // also reporting a click.
    EXPECT_FALSE(G().input->MousePressed(0));
    EXPECT_GT(G().verticalSpeed, 0.0);
    stick->Button(Pad::A, false);
    // Time for the jump to end before Start is pressed.
    rig->Passes(60);

    stick->Button(Pad::Start, true);
    rig->Pass();
    stick->Button(Pad::Start, false);
    EXPECT_EQ(G().mode, 40);                         // leaving play for the in-game menu
    EXPECT_EQ(G().nextMode, 3);                      // the menu over the level
}

TEST_F(GamepadLoop, PadbindReplacesThePadsDefaultAndTheFileSetsTheStick)
{
    // The fourth line names a keyboard key, which padbind refuses with a log row giving its line
    // number; the three lines before it still apply.
    Start("padbind pad_b jump\npaddeadzone 0.05\npadsensitivity 2\npadbind w fire\n");
    EXPECT_TRUE(rig->h->ReadFile("gamelog.html").find("torv.cfg, radek 4: \"w\" neni tlacitko gamepadu.") !=
                std::string::npos);
    stick->Button(Pad::A, true);
    rig->Pass();
    stick->Button(Pad::A, false);
    // A jumps by default, but binding pad_b to jump replaces that, so the press must leave the
    // player on the floor.
    EXPECT_EQ(G().verticalSpeed, 0.0);
    rig->Pass();
    stick->Button(Pad::B, true);
    rig->Pass();
    stick->Button(Pad::B, false);
    EXPECT_GT(G().verticalSpeed, 0.0);

    const double yaw = G().yaw;
    stick->Axis(Pad::RightX, 32767);
    rig->Passes(10);
    stick->Axis(Pad::RightX, 0);
    rig->Pass();
    // Sensitivity 2 doubles the rate: 2 * 0.425 = 0.85 rad. The smaller dead zone does not alter
    // this, since a full stick reaches 1 on the curve with any dead zone.
    EXPECT_NEAR(G().yaw - yaw, 2 * 2.5 * 0.17, 2e-3);
}

TEST_F(GamepadLoop, TheMenusPointerFollowsTheStickAndAClicks)
{
    Start("", false);
    Game& g = G();
    g.SetMainMenuItems();
    // Mode and nextMode are set alike, so the passes stay in the menu with no change of mode under
    // way.
    g.mode = 3;
    g.nextMode = 3;
    g.modeTimer = 3000;
    rig->Passes(2);
    const int32_t x = g.pointerX, y = g.pointerY;
    stick->Axis(Pad::LeftX, 32767);
    stick->Axis(Pad::LeftY, -32767);
    rig->Passes(5);
    stick->Axis(Pad::LeftX, 0);
    stick->Axis(Pad::LeftY, 0);
    rig->Pass();
    // 5 passes of 8, doubled, make 80 to the right; pushing the stick up lowers y by the same 80.
    // The extra pass with the stick centred must add nothing.
    EXPECT_EQ(g.pointerX - x, 5 * 2 * 8);            // the menus move by twice the motion
    EXPECT_EQ(g.pointerY - y, -5 * 2 * 8);
    stick->Button(Pad::A, true);
    rig->Pass();
    EXPECT_TRUE(g.input->MousePressed(0));
    stick->Button(Pad::A, false);
    rig->Pass();
    EXPECT_FALSE(g.input->MouseDown(0));
}

TEST_F(GamepadLoop, ThePadCanBePluggedOutAndInAgain)
{
    Start();
    stick->Unplug();
    // The game notices a removed or added device only while its passes run.
    rig->Passes(2);
    EXPECT_FALSE(G().input->PadConnected());
    stick->Plug();
    ASSERT_TRUE(stick->Ok());
    rig->Passes(2);
    EXPECT_TRUE(G().input->PadConnected());
    const std::string log = rig->h->ReadFile("gamelog.html");
    // Both searches start at the top and find the first row of each kind, so the first connection
    // must come before the removal. The search further down starts at the removal and can only
    // match the second connection.
    const size_t in = log.find("Gamepad pripojen."), out = log.find("Gamepad odpojen.");
    ASSERT_NE(in, std::string::npos);
    ASSERT_NE(out, std::string::npos);
    EXPECT_LT(in, out);
    EXPECT_NE(log.find("Gamepad pripojen.", out), std::string::npos);

    G().yaw = 1.5707963;
    stick->Axis(Pad::LeftY, -32767);
    EXPECT_GT(Walked(30), 50.0);                     // the pad plugged in again works
}

} // namespace
