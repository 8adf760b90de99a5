// The console's history (Up and Down over the last 32 lines entered) and Tab completion of the
// command word, typed through Game::RunPass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/console/ConsoleRig.h"

namespace {

using namespace consoletest;
using Lines = std::vector<std::string>;

// The walk is checked on consoleInput after each key. Entered lines count from the newest back,
// and a line typed but not entered sits past the newest as the draft.
TEST(ConsoleHistory, UpAndDownWalkTheLinesEnteredAndComeBackToTheDraft)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.OpenConsole();

    rig.Press(Key::Up);                              // nothing entered yet
    EXPECT_STREQ(g.consoleInput, "");
    rig.Enter("fps on");
    rig.Enter("hud off");
    rig.Enter("hud off");                            // a repeat is kept once
    rig.Enter("");                                   // nor is an empty line kept
    // Left without Return, so "mi" is the draft: the first Up replaces it and the second Down must
    // bring it back.
    rig.Type("mi");
    struct Step { uint8_t key; const char* line; };
    const Step steps[] = {
        {Key::Up, "hud off"}, {Key::Up, "fps on"}, {Key::Up, "fps on"},   // the oldest stays
        {Key::Down, "hud off"}, {Key::Down, "mi"}, {Key::Down, "mi"},
    };
    for (const Step& s : steps) {
        rig.Press(s.key);
        EXPECT_STREQ(g.consoleInput, s.line);
    }

    // A recalled line runs as typed.
    rig.Press(Key::Back);
    rig.Press(Key::Back);
    // The last step left "mi" in the input and two Backs erase it, so these two Ups start from an
    // empty draft and pass "hud off" to reach "fps on".
    rig.Press(Key::Up);
    rig.Press(Key::Up);
    rig.Press(Key::Return);
    EXPECT_EQ(rig.Newest(3), (Lines{"fps on", "", "Zobrazeni FPS je zapnute."}));
    EXPECT_STREQ(g.consoleInput, "");
    // Running the recalled line enters it again as the newest; otherwise this Up would show "hud
    // off".
    rig.Press(Key::Up);
    EXPECT_STREQ(g.consoleInput, "fps on");
}

TEST(ConsoleHistory, KeepsTheLast32Lines)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.OpenConsole();
    for (int i = 0; i < 40; ++i) {
        std::string line = "maxfps " + std::to_string(100 + i);
        // Filling the buffer directly saves the two passes Type spends on each character; only
        // Return has to go through the main loop.
        std::snprintf(g.consoleInput, sizeof g.consoleInput, "%s", line.c_str());
        rig.Press(Key::Return);
    }
    // Two more Ups than the history holds, so the last two must stay on the oldest line: 139 - 31
    // = 108.
    for (int i = 0; i < 34; ++i) rig.Press(Key::Up);
    EXPECT_STREQ(g.consoleInput, "maxfps 108");      // the 32nd newest of 40
    // 31 Downs lead from 108 to 139, the newest; one more would leave the history for the draft.
    for (int i = 0; i < 31; ++i) rig.Press(Key::Down);
    EXPECT_STREQ(g.consoleInput, "maxfps 139");
}

TEST(ConsoleCompletion, AUniquePrefixCompletesAndSeveralAreListed)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.OpenConsole();

    struct Case { const char* typed; const char* after; Lines listed; };
    const Case cases[] = {
        {"wir", "wireframe", {}},
        {"reso", "resolution", {}},
        {"me", "mesh", {"mesh meshfastlock"}},       // completed as far as they agree
        {"dyn", "dynamic", {"dynamicib dynamicvb"}},
        {"re", "res", {"res resolution"}},
        {"xyz", "xyz", {}},
        {"zan", "zan", {}},                          // the cheats are not offered
        {"fps o", "fps o", {}},                      // only the command word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The ring outlives a case, so without this the lines listed for "me" would also be
        // counted for "dyn".
        rig.ClearRing();
        std::snprintf(g.consoleInput, sizeof g.consoleInput, "%s", c.typed);
        rig.Press(Key::Tab);
        EXPECT_STREQ(g.consoleInput, c.after);
        Lines ring;
        for (const std::string& line : rig.Newest(Game::ConsoleLines))
            if (!line.empty()) ring.push_back(line);
        EXPECT_EQ(ring, c.listed);
    }

    rig.ClearRing();
    g.consoleInput[0] = '\0';
    rig.Press(Key::Tab);                             // every command, as many to a line as fit
    // The leading empty string shows that the list takes six lines. The first is 49 characters
    // long; the fourth stops at 46, as " res" would make it 50.
    EXPECT_EQ(rig.Newest(7), (Lines{
        "",
        "addsigned2x backface bird bodies clear colors dis",
        "dynamicib dynamicvb effects fastlock flares fly",
        "fps frustrum fsaa hud lights logging maxfps mesh",
        "meshfastlock mip models multitexture music pvs",
        "res resolution skybox sound textures updatevb",
        "vsync weapon wireframe",
    }));
    EXPECT_STREQ(g.consoleInput, "");
}

TEST(ConsoleCompletion, EveryNameOfferedIsACommand)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.OpenConsole();
    rig.Press(Key::Tab);
    std::vector<std::string> names;
    // Six is the length of the full list; if the list grows by a line, this must grow too.
    for (const std::string& line : rig.Newest(6)) {
        size_t start = 0;
        while (start < line.size()) {
            size_t end = line.find(' ', start);
            if (end == std::string::npos) end = line.size();
            names.push_back(line.substr(start, end - start));
            start = end + 1;
        }
    }
    // Keeps the loop below from passing on an empty or partial list.
    ASSERT_EQ(names.size(), 36u);
    for (const std::string& name : names) {
        // Called without arguments, so a reply about a missing value passes too; only the
        // unknown-command reply fails.
        g.ConsoleCommand(name.c_str());
        EXPECT_NE(rig.Newest(1)[0], "Neznamy prikaz.") << name;
    }
}

} // namespace
