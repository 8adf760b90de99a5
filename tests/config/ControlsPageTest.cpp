// The setup tool's controls page: torv.cfg read as the game reads it, written back with the lines
// it does not own kept, and the file it writes read by the game's own parser into what the page
// showed.
#include <gtest/gtest.h>

#include <string>

#include "game/config/TorvConfig.h"
#include "setup/Controls.h"

namespace {

using setup::ControlsPage;

// Skips empty slots and joins the rest in slot order with single spaces, the form page.keys has
// after Load, so the two compare as plain strings. An action with nothing bound gives "".
std::string GameKeys(const Bindings& b, Action a)
{
    std::string out;
    for (InputCode c : b.inputs[int(a)])
        if (c) out += std::string(out.empty() ? "" : " ") + InputName(c);
    return out;
}

// The names of a key list, one space apart.
std::string Joined(const std::string& list)
{
    std::string out, word;
    // The added space ends the last word; without it "up  kp8" would lose kp8. The second of two
    // spaces meets an empty word and adds nothing, which gives "up kp8".
    for (char c : list + " ") {
        if (c != ' ') { word += c; continue; }
        if (!word.empty()) out += (out.empty() ? "" : " ") + word;
        word.clear();
    }
    return out;
}

const char* const File =
    "# my keys\n"
    "bind i forward   # one hand\n"
    "padbind pad_b jump\n"
    "fov 100\n"
    "unbind m\n"
    "resolution native\n"
    "sensitivity 2.35\n";

TEST(ControlsPage, ShowsTheFileAsTheGameReadsItAndWritesItBackUntouched)
{
    ControlsPage page;
    page.Load(File);
    EXPECT_TRUE(page.native);
    EXPECT_FALSE(page.widescreen);
    // The page holds sensitivity in whole tenths: 2.35 shows as 24, and the 15 set in the next
    // test is written as 1.5.
    EXPECT_EQ(page.sensitivity, 24);
    EXPECT_EQ(page.keys[int(Action::Forward)], "i");
    EXPECT_EQ(page.keys[int(Action::Music)], "");
    // The padbind line adds nothing here, as the page lists only keyboard and mouse inputs.
    EXPECT_EQ(page.keys[int(Action::Jump)], "lshift rshift space mouse2");
    // An untouched setting keeps its own line, so 2.35 comes back as it was and not as the rounded
    // 2.4.
    EXPECT_EQ(page.Text(), File);

    ControlsPage empty;
    empty.Load("");
    EXPECT_EQ(empty.Text(), "");                     // nothing changed, nothing written
    for (int a = 0; a < BoundActions; ++a)
        EXPECT_EQ(empty.keys[a], GameKeys(Bindings::Defaults(), Action(a))) << ActionName(Action(a));
}

TEST(ControlsPage, ChangesAreWrittenSoTheGameReadsWhatThePageShowed)
{
    ControlsPage page;
    page.Load(File);
    page.native = false;
    page.widescreen = true;
    page.invertmouse = true;
    page.sensitivity = 15;
    page.keys[int(Action::Forward)] = "up  kp8";
    // Dropping the bind lines would only bring the defaults back, so an emptied action needs one
    // unbind for each default input: four for jump.
    page.keys[int(Action::Jump)] = "";
    page.keys[int(Action::Fire)] = "mouse1 lctrl";
    page.keys[int(Action::Music)] = "m";             // back to the default
    const std::string text = page.Text();
    // Kept lines come first in their old order, then the settings, the unbinds and the binds. The
    // old "unbind m" goes and no line replaces it, since m is already the default for music.
    EXPECT_EQ(text,
              "# my keys\n"
              "padbind pad_b jump\n"
              "fov 100\n"
              "sensitivity 1.5\n"
              "widescreen 1\n"
              "invertmouse 1\n"
              "unbind lshift\n"
              "unbind rshift\n"
              "unbind space\n"
              "unbind mouse2\n"
              "bind up forward\n"
              "bind kp8 forward\n"
              "bind mouse1 fire\n"
              "bind lctrl fire\n");

    TorvConfig game;
    game.Parse(text);                                // fov: one warning row, nothing else
    EXPECT_EQ(game.resolution, ScreenSize::Stored);
    EXPECT_TRUE(game.widescreen);
    EXPECT_TRUE(game.invertmouse);
    EXPECT_EQ(game.sensitivity, 1.5);
    ControlsPage again;
    again.Load(text);
    // The game's parser and a freshly loaded page must agree on each action, and both must match
    // what was typed, apart from the doubled space.
    for (int a = 0; a < BoundActions; ++a) {
        EXPECT_EQ(GameKeys(game.bindings, Action(a)), again.keys[a]) << ActionName(Action(a));
        EXPECT_EQ(again.keys[a], Joined(page.keys[a])) << ActionName(Action(a));
    }
    EXPECT_TRUE(game.bindings.Has(Action::Jump, PadInput + 1));   // the pad's line kept
}

TEST(ControlsPage, RefusesNamesTheGameDoesNotKnow)
{
    struct Case { const char* keys; const char* error; };
    // Names match in either case. The last row uses five known keys, so only the limit of four can
    // refuse it.
    const Case cases[] = {
        {"w x", ""},
        {"W Mouse3", ""},
        {"banana", "Dopředu: neznámá klávesa \"banana\"."},
        {"pad_a", "Dopředu: neznámá klávesa \"pad_a\"."},
        {"a b c d e", "Dopředu: nejvýše čtyři klávesy."},
    };
    for (const Case& c : cases) {
        ControlsPage page;
        page.Load("");
        page.keys[int(Action::Forward)] = c.keys;
        std::string error;
        EXPECT_EQ(page.Check(&error), c.error[0] == '\0') << c.keys;
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
