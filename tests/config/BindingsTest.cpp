// The binding table: defaults, bind and unbind from torv.cfg, the names, and the queries over a
// polled keyboard and mouse with the console's keys held back while it is open.
#include <gtest/gtest.h>

#include <string>

#include "game/config/TorvConfig.h"
#include "game/input/Bindings.h"
#include "game/input/Input.h"
#include "platform/input/ScriptedInput.h"

namespace {

namespace Key = input::Key;

std::string Inputs(const Bindings& b, Action a)
{
    std::string out;
    for (InputCode c : b.inputs[int(a)])
        if (c) out += std::string(out.empty() ? "" : " ") + InputName(c);
    return out;
}

TEST(Bindings, DefaultsAreTheGamesKeysAndBindReplacesThem)
{
    const Bindings d = Bindings::Defaults();
    const struct { Action a; const char* inputs; } defaults[] = {
        {Action::Forward, "up w"}, {Action::Back, "down s"}, {Action::Left, "left a"}, {Action::Right, "right d"},
        {Action::Jump, "lshift rshift space mouse2"}, {Action::Fire, "mouse1"}, {Action::Weapon1, "1"},
        {Action::Weapon5, "5"}, {Action::Music, "m"}, {Action::Screenshot, "f12"}, {Action::Console, "grave"},
        {Action::Menu, "escape"},
    };
    for (const auto& c : defaults) EXPECT_EQ(Inputs(d, c.a), c.inputs) << ActionName(c.a);

    TorvConfig config;
    ASSERT_TRUE(config.Parse("bind i forward\nbind KP8 forward\nbind space fire\nunbind m\nbind mouse3 jump\n"
                             "bind f1 weapon1\nbind f2 weapon1\nbind f3 weapon1\nbind f4 weapon1\n"));
    const Bindings& b = config.bindings;
    EXPECT_EQ(Inputs(b, Action::Forward), "i kp8");
    EXPECT_EQ(Inputs(b, Action::Fire), "space");     // the default mouse1 went
    EXPECT_EQ(Inputs(b, Action::Jump), "mouse3");    // space left jump for fire
    EXPECT_EQ(Inputs(b, Action::Music), "");
    EXPECT_EQ(Inputs(b, Action::Back), "down s");
    EXPECT_EQ(Inputs(b, Action::Weapon1), "f1 f2 f3 f4");
    EXPECT_FALSE(config.Parse("bind f5 weapon1"));   // four a action
    EXPECT_EQ(Inputs(b, Action::Weapon1), "f1 f2 f3 f4");
}

class BoundInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(in.Init(&api, nullptr)); in.Poll(); }
    void Poll() { ASSERT_TRUE(in.Poll()); }
    input::ScriptedInput api;
    Input                in;
};

TEST_F(BoundInput, QueriesFollowTheBoundInputsAndTheConsoleKeepsItsKeys)
{
    TorvConfig config;
    ASSERT_TRUE(config.Parse("bind i forward\nbind mouse3 forward\nbind f fire\nbind j console\n"));
    const Bindings& b = config.bindings;

    api.SetKey(Key::W, true);
    api.SetKey(Key::Up, true);
    Poll();
    EXPECT_FALSE(ActionDown(in, b, Action::Forward, false));
    api.SetKey(Key::I, true);
    Poll();
    EXPECT_TRUE(ActionDown(in, b, Action::Forward, false));
    EXPECT_TRUE(ActionPressed(in, b, Action::Forward, false));
    EXPECT_FALSE(ActionDown(in, b, Action::Forward, true));   // i is typed into the console
    Poll();
    EXPECT_TRUE(ActionDown(in, b, Action::Forward, false));
    EXPECT_FALSE(ActionPressed(in, b, Action::Forward, false));
    api.SetKey(Key::I, false);
    api.SetButton(2, true);
    Poll();
    EXPECT_TRUE(ActionDown(in, b, Action::Forward, true));    // a mouse button is no console key
    EXPECT_FALSE(ActionReleased(in, b, Action::Forward, false));   // i up, the button still held
    api.SetButton(2, false);
    Poll();
    EXPECT_TRUE(ActionReleased(in, b, Action::Forward, false));

    // A key bound to fire: pressed, held, released as the mouse button was.
    api.SetKey(Key::F, true);
    Poll();
    EXPECT_TRUE(ActionPressed(in, b, Action::Fire, false));
    api.SetKey(Key::F, false);
    Poll();
    EXPECT_TRUE(ActionReleased(in, b, Action::Fire, false));
    EXPECT_FALSE(ActionDown(in, b, Action::Fire, false));

    // The console's own key works while typing: it must close it.
    api.SetKey(Key::J, true);
    Poll();
    EXPECT_TRUE(ActionPressed(in, b, Action::Console, true));
}

} // namespace
