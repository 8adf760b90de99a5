// The console on the recording device, through Game::RunPass with typed keys: the typing rules,
// every command's reply and settings field, the reloads and device resets they cause, and the
// cheat flag's hold on the score table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "game/input/Input.h"
#include "game/scores/Scores.h"
#include "game/world/LevelMap.h"
#include "platform/music/SilentMusic.h"
#include "tests/console/ConsoleRig.h"

namespace {

using namespace consoletest;
using Lines = std::vector<std::string>;

// Field by field, for a readable failure.
std::string Differences(const Settings& got, const Settings& want)
{
    // Compares the two records byte by byte, so a field added to Settings is covered without a
    // change here. An empty result means equal. A wide field shows up as separate bytes: 800
    // (0x0320) where 640 (0x0280) was wanted reads "32 not 128" and "3 not 2" on a little-endian
    // machine.
    std::string out;
    const auto* a = reinterpret_cast<const uint8_t*>(&got);
    const auto* b = reinterpret_cast<const uint8_t*>(&want);
    for (size_t i = 0; i < sizeof(Settings); ++i)
        if (a[i] != b[i]) out += " byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " not " + std::to_string(b[i]);
    return out;
}

// Works in three stages on one open console: keys pressed together, then held keys and Backspace,
// then the length limit. Each stage begins with an emptied line, so a failure in one does not
// shift the expected text of the next.
TEST(Console, KeysAreTypedInTheirOrderOneAPassUpToFortyNine)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.OpenConsole();

    // The keys of a case go down together for a single pass, so the table fixes which one wins. A
    // digit beats a letter, Z beats A, a letter beats Space, and 9 beats 0. The losing keys are
    // dropped, not typed in a later pass.
    struct Case { std::vector<uint8_t> keys; const char* typed; };
    const Case cases[] = {
        {{Key::Space, Key::A}, "a"},
        {{Key::A, Key::Z}, "z"},
        {{Key::Z, Key::D0}, "0"},
        {{Key::D9, Key::D0, Key::Space}, "9"},
        {{Key::Q, Key::D1}, "1"},
        {{Key::LShift, Key::A}, "a"},                // no upper case
        {{Key::Comma, Key::Minus, Key::F1, Key::Numpad1}, ""},   // nothing else types
    };
    for (const Case& c : cases) {
        g.consoleInput[0] = '\0';
        for (uint8_t k : c.keys) rig.h->input.SetKey(k, true);
        rig.Pass();
        // The pass after the release lets the game see the keys up. Neighbouring cases share keys,
        // such as A in the first two, and a key that seemed still held would not type again.
        for (uint8_t k : c.keys) rig.h->input.SetKey(k, false);
        rig.Pass();
        EXPECT_STREQ(g.consoleInput, c.typed) << c.typed;
    }

    // Held keys type once; Backspace and a character in one pass replace the last one.
    g.consoleInput[0] = '\0';
    rig.Type("ab");
    rig.h->input.SetKey(Key::C, true);
    // Five passes with C down must add one letter, since a key types when it goes down and does
    // not repeat while held.
    rig.Passes(5);
    rig.h->input.SetKey(Key::C, false);
    rig.Pass();
    EXPECT_STREQ(g.consoleInput, "abc");
    // Backspace has to act before the character is added: "abc" becomes "ab" and then "abx". In
    // the other order the x would be added and removed again, leaving "abc".
    rig.Press({Key::Back, Key::X});
    EXPECT_STREQ(g.consoleInput, "abx");
    // Three presses empty "abx"; the fourth finds nothing to remove and must leave the terminator
    // at index 0.
    rig.Press(Key::Back);
    rig.Press(Key::Back);
    rig.Press(Key::Back);
    rig.Press(Key::Back);                            // on an empty line: nothing
    EXPECT_STREQ(g.consoleInput, "");

    // 49 characters, the rest ignored until Backspace makes room.
    rig.Type(std::string(55, 'k'));
    EXPECT_EQ(std::string(g.consoleInput), std::string(49, 'k'));
    // Backspace leaves 48 letters, so the first q fills place 49 and the second is ignored.
    rig.Press(Key::Back);
    rig.Type("qq");
    EXPECT_EQ(std::string(g.consoleInput), std::string(48, 'k') + "q");
    rig.ClearRing();
    rig.Press(Key::Return);
    // Return sends the full 49 characters as a command. The echo must hold the whole line, and the
    // input line is emptied afterwards even though the command is unknown.
    EXPECT_EQ(rig.Newest(3), (Lines{std::string(48, 'k') + "q", "", "Neznamy prikaz."}));
    EXPECT_STREQ(g.consoleInput, "");
}

TEST(Console, FpsOnPrintsTheLineAnEmptyLineAndTheReply)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    rig.OpenConsole();
    rig.Enter("fps on");
    // Newest(n) gives the last n console lines, oldest first. A command with one reply therefore
    // reads as echo, empty line, reply.
    EXPECT_EQ(rig.Newest(3), (Lines{"fps on", "", "Zobrazeni FPS je zapnute."}));
    EXPECT_EQ(gSettings.fps, 1);
    EXPECT_FALSE(rig.game->cheatUsed);
}

// Commands number the weapons from 1 while currentWeapon counts from 0, so "weapon 4" selects
// index 3. A number out of range leaves the weapon as it was.
TEST(Console, WeaponSevenRepliesThatThereAreFiveAndStillCountsAsACheat)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.OpenConsole();
    rig.Enter("weapon 7");
    EXPECT_EQ(rig.Newest(3), (Lines{"weapon 7", "", "Zbrani je jen 5."}));
    EXPECT_EQ(g.currentWeapon, 0);
    // The flag is set by the command itself, not by its success, so a refused number is enough to
    // mark the run.
    EXPECT_TRUE(g.cheatUsed);
    rig.Enter("weapon 4");
    EXPECT_EQ(rig.Newest(1), (Lines{"Aktivni zbran: Uzi."}));
    EXPECT_EQ(g.currentWeapon, 3);
}

TEST(Console, ClearWithoutAnArgumentOnlyTellsTheMode)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    rig.OpenConsole();
    // The copy is taken before the command, so the byte comparison below catches a change to any
    // field, not just to clear.
    const Settings before = gSettings;
    rig.Enter("clear");
    EXPECT_EQ(rig.Newest(3), (Lines{"clear", "", "Mazani obrazovky je zapnute (kazdou sekundu)."}));
    EXPECT_EQ(Differences(gSettings, before), "");
}

TEST(Console, DynamicVbOffBringsTheIndexBufferBackAndDynamicIbOffDrawsFromMemory)
{
    // The switches are set before the rig is built, so the level map starts out in vertex buffer
    // mode instead of being switched into it.
    Settings s = ConsoleSettings();
    s.dynamicvb = 1;
    s.dynamicib = 0;
    ConsoleRig rig(s);
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    ASSERT_TRUE(g.levelMap && g.levelMap->ready);
    rig.OpenConsole();
    // The stream mode is read after a pass here and after each command below, because it tells how
    // the map was last drawn. The buffers themselves are checked right after the command.
    rig.Pass();
    EXPECT_EQ(g.levelMap->stream, MapStream::VertexList);

    rig.Enter("dynamicvb off");
    // Switching the vertex buffer off also turns dynamicib from 0 to 1, which is why one command
    // reports both switches and changes two fields. The index buffer must exist before the next
    // pass draws from it.
    EXPECT_EQ(rig.Newest(4), (Lines{"dynamicvb off", "", "Dynamicky VB je vypnuty.", "Dynamicky IB je zapnuty."}));
    EXPECT_EQ(gSettings.dynamicvb, 0);
    EXPECT_EQ(gSettings.dynamicib, 1);
    EXPECT_NE(g.levelMap->indexBuffer, nullptr);
    rig.Pass();
    EXPECT_EQ(g.levelMap->stream, MapStream::IndexOnly);
    EXPECT_GT(g.levelPolys, 0);

    // Neither buffer: the level map streams the visible polygons from memory instead.
    rig.Enter("dynamicib off");
    EXPECT_EQ(rig.Newest(4), (Lines{"dynamicib off", "", "Dynamicky VB je vypnuty.", "Dynamicky IB je vypnuty."}));
    EXPECT_EQ(gSettings.dynamicib, 0);
    // The buffer is released by the command itself, so the next pass must already do without it.
    EXPECT_EQ(g.levelMap->indexBuffer, nullptr);
    rig.Pass();
    EXPECT_EQ(g.levelMap->stream, MapStream::UserMemory);
}

TEST(Console, MusicIsMadeOnDemandClampedAndForbiddenForTheRestOfTheRun)
{
    Settings s = ConsoleSettings();
    s.music = 0;
    ConsoleRig rig(s);
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.OpenConsole();
    ASSERT_EQ(g.audio.music, nullptr);

    // The steps run in order on one game and each starts from the state the last one left. Volume
    // is in hundredths of a decibel, worked out as 50 * percent - 5000: 40 gives -3000 and 100
    // gives 0. Values from 101 to 254 are clamped to 100, while 255 means forbidden and is not a
    // volume.
    struct Step { const char* line; const char* reply; uint8_t music; bool player; int32_t volume; };
    const Step steps[] = {
        {"music", "Hudba je vypnuta.", 0, false, 0},                // no argument: the state, nothing made
        {"music loud", "Hudba je vypnuta.", 0, false, 0},
        {"music 40", "Hlasitost hudby: 40 %", 40, true, 50 * 40 - 5000},
        {"music 150", "Hlasitost hudby: 100 %", 100, true, 0},      // clamped
        {"music", "Hlasitost hudby: 100 %", 100, true, 0},
        {"music off", "Hudba je vypnuta.", 0, false, 0},
        {"music 0", "Hudba je vypnuta.", 0, false, 0},
        {"music 254", "Hlasitost hudby: 100 %", 100, true, 0},
        {"music 255", "Hudba je zakazana", 255, false, 0},          // the track goes with its player
        {"music 50", "Hudba je zakazana", 255, false, 0},
        {"music off", "Hudba je zakazana", 255, false, 0},
        {"music", "Hudba je zakazana", 255, false, 0},
    };
    for (const Step& st : steps) {
        rig.Enter(st.line);
        EXPECT_EQ(rig.Newest(3), (Lines{st.line, "", st.reply}));
        EXPECT_EQ(gSettings.music, st.music) << st.line;
        // The player exists exactly while music is audible: it is made by the first non-zero
        // volume and removed by 0, "off" and 255. This is an ASSERT because the lines below
        // dereference the player.
        ASSERT_EQ(g.audio.music != nullptr, st.player) << st.line;
        if (!g.audio.music) continue;
        auto* graph = static_cast<music::SilentGraph*>(g.audio.music->graph);
        ASSERT_NE(graph, nullptr);
        // Starts at 1, which no step expects since the volumes are 0 or below. A GetVolume that
        // wrote nothing would therefore fail the comparison.
        int32_t volume = 1;
        graph->GetVolume(&volume);
        EXPECT_EQ(volume, st.volume) << st.line;
        EXPECT_NE(graph->File().find("Music.wma"), std::string::npos) << graph->File();
    }
    // Some passes of play follow the last step, so a player made again by the running game and not
    // by a command would be noticed.
    rig.Passes(3);
    EXPECT_EQ(g.audio.music, nullptr);               // play does not bring it back
}

TEST(Console, SoundSwitchedOnBeforeAnySoundIsLoadedIsHeardFromTheNextLevelOn)
{
    // With sound at 0 before the rig is built, the level starts without loading any sounds, which
    // the ASSERT below confirms. The rest depends on that: volume may be switched on while there
    // is nothing to play.
    Settings s = ConsoleSettings();
    s.sound = 0;
    ConsoleRig rig(s);
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    ASSERT_FALSE(g.audio.soundsLoaded);
    rig.OpenConsole();

    // Each step continues from the volume the previous one left. "sound many" keeps 100, so a word
    // that is not a number is no argument at all and is not read as 0, whereas "sound 0" does
    // switch the sound off.
    struct Step { const char* line; const char* reply; uint8_t sound; };
    const Step steps[] = {
        {"sound", "Zvuky jsou vypnute.", 0},
        {"sound 70", "Hlasitost zvuku: 70 %", 70},
        {"sound 101", "Hlasitost zvuku: 100 %", 100},
        {"sound many", "Hlasitost zvuku: 100 %", 100},
        {"sound 0", "Zvuky jsou vypnute.", 0},
        {"sound 60", "Hlasitost zvuku: 60 %", 60},
    };
    for (const Step& st : steps) {
        rig.Enter(st.line);
        EXPECT_EQ(rig.Newest(3), (Lines{st.line, "", st.reply}));
        EXPECT_EQ(gSettings.sound, st.sound) << st.line;
    }

    // Play with sound on and nothing loaded: jumping, firing and a fall touch no sound.
    rig.Press(Key::Grave);
    // The console must be closed before the keys below, or Space would go to the input line and
    // the player would not jump.
    ASSERT_FALSE(g.consoleOpen);
    rig.Press(Key::Space);
    rig.h->input.SetButton(0, true);
    rig.Passes(20);
    rig.h->input.SetButton(0, false);
    rig.Passes(30);
    EXPECT_FALSE(g.audio.soundsLoaded);

    // The next level start loads them.
    g.DeleteLevelMap();
    // Starting level 1 again after its map is deleted runs the level start with sound at 60, and
    // that is where the loading happens. The volume commands above changed just the setting.
    rig.Play(1);
    EXPECT_TRUE(g.audio.soundsLoaded);
    EXPECT_NE(g.audio.jump, nullptr);
    EXPECT_NE(g.audio.jump->buffer, nullptr);

    rig.OpenConsole();
    rig.Enter("sound 255");
    EXPECT_EQ(rig.Newest(1), (Lines{"Zvuky jsou zakazane"}));
    // Once 255 is stored, a later volume is refused and the setting stays 255, the same rule as
    // for music.
    rig.Enter("sound 20");
    EXPECT_EQ(rig.Newest(1), (Lines{"Zvuky jsou zakazane"}));
    EXPECT_EQ(gSettings.sound, 255);
}

TEST(Console, AnUnknownWordIsNotACommand)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    rig.OpenConsole();
    const Settings before = gSettings;
    // The first word must match a command in full; a known name with an extra letter is refused
    // and the "on" after it is not looked at.
    rig.Enter("fpss on");
    EXPECT_EQ(rig.Newest(3), (Lines{"fpss on", "", "Neznamy prikaz."}));
    rig.h->input.SetKey(Key::LShift, true);          // Shift+F types f
    rig.Enter("fps on");
    rig.h->input.SetKey(Key::LShift, false);
    EXPECT_EQ(rig.Newest(3), (Lines{"fps on", "", "Zobrazeni FPS je zapnute."}));
    // Return on an empty line still counts as a command: it prints an empty echo, the empty line
    // and the reply for an unknown word.
    rig.Enter("");
    EXPECT_EQ(rig.Newest(3), (Lines{"", "", "Neznamy prikaz."}));
    // One comparison covers all three lines: of everything entered since the copy, just "fps on"
    // may have left a mark.
    Settings want = before;
    want.fps = 1;
    EXPECT_EQ(Differences(gSettings, want), "");
}

TEST(Console, TheEleventhMessageTakesTheOldestLine)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.OpenConsole();
    rig.ClearRing();
    rig.Enter("hud off");                            // messages 1-3
    rig.Enter("pvs off");                            // 4-6
    rig.Enter("backface off");                       // 7-9
    // consoleIndex is the slot the next message will take. Nine messages from slot 0 leave it at
    // 9, with the tenth slot still free.
    EXPECT_EQ(g.consoleIndex, 9);
    EXPECT_STREQ(g.consoleLine[0], "hud off");
    rig.Enter("flares off");                         // 10-12: the 11th and 12th take lines 0 and 1
    // Message 10 goes to slot 9 and the index wraps, so messages 11 and 12 land in slots 0 and 1:
    // 12 % 10 = 2. Slot 0 changes from the first echo to the empty line of the fourth command.
    EXPECT_EQ(g.consoleIndex, 2);
    EXPECT_STREQ(g.consoleLine[0], "");
    EXPECT_STREQ(g.consoleLine[1], "Korony jsou vypnute.");
    // The ring now starts at slot 2, so the oldest line left is the reply to "hud off"; its echo
    // and empty line are gone.
    EXPECT_EQ(rig.Newest(10), (Lines{"Hud je vypnuty.", "pvs off", "", "PVS optimalizace je vypnuta.", "backface off", "",
                                     "Backface culling je vypnuty.", "flares off", "", "Korony jsou vypnute."}));
}

TEST(Console, ClosingKeepsTheLinesAndGivesTheKeysBackToThePlayer)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.OpenConsole();
    rig.Type("hud");
    // The position is taken with the console open, and the 20 passes with W held must leave it as
    // it was. The same key goes to the input line instead, once.
    const double x = g.position[0], z = g.position[2];
    rig.h->input.SetKey(Key::W, true);
    rig.Passes(20);
    rig.h->input.SetKey(Key::W, false);
    rig.Pass();
    EXPECT_STREQ(g.consoleInput, "hudw");
    EXPECT_DOUBLE_EQ(g.position[0], x);              // typing does not walk
    EXPECT_DOUBLE_EQ(g.position[2], z);

    rig.Press(Key::Grave);
    EXPECT_FALSE(g.consoleOpen);
    rig.Press(Key::Back);                            // the closed console takes no keys
    EXPECT_STREQ(g.consoleInput, "hudw");
    rig.h->input.SetKey(Key::W, true);
    rig.Passes(30);
    rig.h->input.SetKey(Key::W, false);
    // Adds the distance along both axes, so the check holds whichever way the player happens to
    // face.
    EXPECT_GT(std::abs(g.position[0] - x) + std::abs(g.position[2] - z), 1.0);

    rig.Press(Key::Grave);
    EXPECT_TRUE(g.consoleOpen);
    EXPECT_STREQ(g.consoleInput, "hudw");
}

// One command line, the lines it prints after its echo and empty line, and what it does to the
// settings record, the card flags and the cheat flag.
struct Row {
    // Handed to ConsoleCommand as it stands and expected back unchanged as the first printed line.
    const char* line;
    Lines       replies;
    void (*change)(Settings&);                       // the expected record from the one before
    // The flag expected from this command alone, since the loop clears it before each row.
    bool        cheat;
    bool (*holds)(const Game&) = nullptr;            // what else must hold afterwards
};

// For rows that must leave the record alone. The loop calls change without a null check, so such a
// row needs a function that does nothing.
void Same(Settings&) {}

// The rows run top to bottom on one game, so order matters: "weapon 0" expects index 4 because
// "weapon 5" came before it, and a bare command reports what the last row set. Some fields count
// downwards: bodies on is 0, models high is 0, fsaa runs from 0 for high to 2 for off, and
// textures from 0 for high to 3 for off. The frame limit and the card flags live outside Settings,
// so those rows use Same and check through holds.
const Row Rows[] = {
    {"lights off", {"Svetla jsou vypnuta."}, [](Settings& s) { s.lights = 0; }, false},
    {"lights", {"Svetla jsou vypnuta."}, Same, false},
    {"lights on", {"Svetla jsou zapnuta."}, [](Settings& s) { s.lights = 1; }, false},
    {"weapon 2", {"Aktivni zbran: Flamethrower."}, Same, true, [](const Game& g) { return g.currentWeapon == 1; }},
    {"weapon 5", {"Aktivni zbran: Bazooka."}, Same, true, [](const Game& g) { return g.currentWeapon == 4; }},
    {"weapon 0", {"Zbrani je jen 5."}, Same, true, [](const Game& g) { return g.currentWeapon == 4; }},
    {"weapon", {"Zbrani je jen 5."}, Same, true},
    {"bodies on", {"Tela nepratel zustavaji."}, [](Settings& s) { s.bodies = 0; }, false},
    {"bodies off", {"Tela nepratel mizi."}, [](Settings& s) { s.bodies = 1; }, false},
    {"pvs off", {"PVS optimalizace je vypnuta."}, [](Settings& s) { s.pvs = 0; }, false},
    {"pvs on", {"PVS optimalizace je zapnuta."}, [](Settings& s) { s.pvs = 1; }, false},
    {"hud off", {"Hud je vypnuty."}, [](Settings& s) { s.hud = 0; }, false},
    {"hud on", {"Hud je zapnuty."}, [](Settings& s) { s.hud = 1; }, false},
    {"zanth", {"Cheat aktivovan."}, [](Settings& s) { s.invulnerable = 1; }, true},
    {"zanth", {"Cheat deaktivovan."}, [](Settings& s) { s.invulnerable = 0; }, true},
    {"pelro", {"Cheat aktivovan."}, [](Settings& s) { s.allweapons = 1; }, true},
    {"pelro", {"Cheat deaktivovan."}, [](Settings& s) { s.allweapons = 0; }, true},
    {"turnipharvest", {}, Same, true, [](const Game& g) { return g.score == 5000; }},
    {"boltrack", {}, Same, true},
    {"frustrum off", {"Frustrum culling je vypnuty."}, [](Settings& s) { s.frustrum = 0; }, false},
    {"frustrum on", {"Frustrum culling je zapnuty."}, [](Settings& s) { s.frustrum = 1; }, false},
    {"backface off", {"Backface culling je vypnuty."}, [](Settings& s) { s.backface = 0; }, false},
    {"backface on", {"Backface culling je zapnuty."}, [](Settings& s) { s.backface = 1; }, false},
    {"updatevb off", {"Update Vertex Bufferu je vypnuty."}, [](Settings& s) { s.updatevb = 0; }, false},
    {"updatevb on", {"Update Vertex Bufferu je zapnuty."}, [](Settings& s) { s.updatevb = 1; }, false},
    {"fps on", {"Zobrazeni FPS je zapnute."}, [](Settings& s) { s.fps = 1; }, false},
    {"fps off", {"Zobrazeni FPS je vypnute."}, [](Settings& s) { s.fps = 0; }, false},
    {"fastlock off", {"Rychle lockovani je vypnute."}, [](Settings& s) { s.fastlock = 0; }, false},
    {"fastlock on", {"Rychle lockovani je zapnute."}, [](Settings& s) { s.fastlock = 1; }, false},
    {"meshfastlock off", {"Rychle lockovani meshu je vypnute."}, [](Settings& s) { s.meshfastlock = 0; }, false},
    {"meshfastlock on", {"Rychle lockovani meshu je zapnute."}, [](Settings& s) { s.meshfastlock = 1; }, false},
    {"fly on", {"Letani je zapnute."}, [](Settings& s) { s.fly = 1; }, true},
    {"fly off", {"Letani je vypnute."}, [](Settings& s) { s.fly = 0; }, true},
    {"fly", {"Letani je vypnute."}, Same, true},
    {"skybox off", {"SkyBox je vypnuty."}, [](Settings& s) { s.skybox = 0; }, false},
    {"skybox on", {"SkyBox je zapnuty."}, [](Settings& s) { s.skybox = 1; }, false},
    {"music 50", {"Hudba je zakazana"}, Same, false},
    {"sound 50", {"Zvuky jsou zakazane"}, Same, false},
    {"maxfps 60", {"Limit FPS: 60"}, Same, false, [](const Game& g) { return g.frameClock.fpsLimit == 60; }},
    {"maxfps", {"Limit FPS: 60"}, Same, false},
    {"maxfps sixty", {"Limit FPS: 60"}, Same, false},
    {"maxfps 0", {"FPS neni limitovana"}, Same, false, [](const Game& g) { return g.frameClock.fpsLimit == 0; }},
    {"mesh off", {"Meshe jsou vypnute."}, [](Settings& s) { s.mesh = 0; }, true},
    {"mesh on", {"Meshe jsou zapnute."}, [](Settings& s) { s.mesh = 1; }, true},
    {"mesh", {"Meshe jsou zapnute."}, Same, true},
    {"wireframe on", {"Wireframe je zapnuty."}, [](Settings& s) { s.wireframe = 1; }, false},
    {"wireframe off", {"WireFrame je vypnuty."}, [](Settings& s) { s.wireframe = 0; }, false},
    {"bird on", {"Ptaci pohled je zapnuty."}, [](Settings& s) { s.bird = 1; }, true},
    {"bird off", {"Ptaci pohled je vypnuty."}, [](Settings& s) { s.bird = 0; }, true},
    {"clear off", {"Mazani obrazovky je vypnute."}, [](Settings& s) { s.clear = 0; }, false},
    {"clear low", {"Mazani obrazovky je zapnute (kazdou sekundu)."}, [](Settings& s) { s.clear = 1; }, false},
    {"clear on", {"Mazani obrazovky je zapnute (kazdy frame)."}, [](Settings& s) { s.clear = 2; }, false},
    {"clear off", {"Mazani obrazovky je vypnute."}, [](Settings& s) { s.clear = 0; }, false},
    {"clear high", {"Mazani obrazovky je zapnute (kazdy frame)."}, [](Settings& s) { s.clear = 2; }, false},
    {"clear sometimes", {"Mazani obrazovky je zapnute (kazdy frame)."}, Same, false},
    {"effects off", {"Efekty jsou vypnute."}, [](Settings& s) { s.effects = 0; }, false},
    {"effects low", {"Efekty jsou zapnute (nizke)"}, [](Settings& s) { s.effects = 1; }, false},
    {"effects", {"Efekty jsou zapnute (nizke)"}, Same, false},
    {"effects on", {"Efekty jsou zapnute (vysoke)"}, [](Settings& s) { s.effects = 2; }, false},
    {"effects low", {"Efekty jsou zapnute (nizke)"}, [](Settings& s) { s.effects = 1; }, false},
    {"effects high", {"Efekty jsou zapnute (vysoke)"}, [](Settings& s) { s.effects = 2; }, false},
    {"models low", {"Detaily modelu: nizke"}, [](Settings& s) { s.models = 1; }, false},
    {"models", {"Detaily modelu: nizke"}, Same, false},
    {"models high", {"Detaily modelu: vysoke"}, [](Settings& s) { s.models = 0; }, false},
    {"addsigned2x off", {"Karta nema addsigned2x."}, Same, false, [](const Game&) { return !gCard.addsigned2x; }},
    {"addsigned2x on", {"Karta ma addsigned2x."}, Same, false, [](const Game&) { return gCard.addsigned2x; }},
    {"multitexture off", {"Karta nema kartamultitexture."}, Same, false,
     [](const Game&) { return !gCard.multitexture; }},
    {"multitexture on", {"Karta ma kartamultitexture."}, Same, false, [](const Game&) { return gCard.multitexture; }},
    {"mip off", {"Mipmapping je vypnuty."}, [](Settings& s) { s.mip = 0; }, false},
    {"mip on", {"Mipmapping je zapnuty."}, [](Settings& s) { s.mip = 1; }, false},
    {"flares off", {"Korony jsou vypnute."}, [](Settings& s) { s.flares = 0; }, false},
    {"flares on", {"Korony jsou zapnute."}, [](Settings& s) { s.flares = 1; }, false},
    {"resolution 800", {"Rozliseni: 800 x 600"}, [](Settings& s) { s.width = 800; s.height = 600; }, false},
    {"resolution 1024", {"Rozliseni: 1024 x 768"}, [](Settings& s) { s.width = 1024; s.height = 768; }, false},
    {"resolution 320", {"Rozliseni: 320 x 240"}, [](Settings& s) { s.width = 320; s.height = 240; }, false},
    {"resolution 999", {"Rozliseni: 320 x 240"}, Same, false},
    {"resolution", {"Rozliseni: 320 x 240"}, Same, false},
    {"resolution 640", {"Rozliseni: 640 x 480"}, [](Settings& s) { s.width = 640; s.height = 480; }, false},
    {"colors 32", {"Barevna hloubka: 32"}, [](Settings& s) { s.colors = 32; }, false},
    {"colors 24", {"Barevna hloubka: 32"}, Same, false},
    {"colors", {"Barevna hloubka: 32"}, Same, false},
    {"colors 16", {"Barevna hloubka: 16"}, [](Settings& s) { s.colors = 16; }, false},
    {"fsaa high", {"Antialias: high"}, [](Settings& s) { s.fsaa = 0; }, false},
    {"fsaa low", {"Antialias: low"}, [](Settings& s) { s.fsaa = 1; }, false},
    {"fsaa", {"Antialias: low"}, Same, false},
    {"fsaa off", {"Antialias: off"}, [](Settings& s) { s.fsaa = 2; }, false},
    {"vsync on", {"VSync: on"}, [](Settings& s) { s.vsync = 1; }, false},
    {"vsync off", {"VSync: off"}, [](Settings& s) { s.vsync = 0; }, false},
    {"textures low", {"Detaily textur: nizke"}, [](Settings& s) { s.textures = 2; }, false},
    {"textures medium", {"Detaily textur: stredni"}, [](Settings& s) { s.textures = 1; }, false},
    {"textures off", {"Detaily textur: zadne"}, [](Settings& s) { s.textures = 3; }, false},
    {"textures", {"Detaily textur: zadne"}, Same, false},
    {"textures high", {"Detaily textur: vysoke"}, [](Settings& s) { s.textures = 0; }, false},
    {"logging low", {"Logovani: nizke"}, [](Settings& s) { s.logging = 1; }, false},
    {"logging off", {"Logovani: vypnute"}, [](Settings& s) { s.logging = 0; }, false},
    {"logging high", {"Logovani: vysoke"}, [](Settings& s) { s.logging = 2; }, false},
    {"dynamicvb on", {"Dynamicky VB je zapnuty.", "Dynamicky IB je zapnuty."}, [](Settings& s) { s.dynamicvb = 1; },
     false},
    {"dynamicib off", {"Dynamicky VB je zapnuty.", "Dynamicky IB je vypnuty."}, [](Settings& s) { s.dynamicib = 0; },
     false},
    {"dynamicvb off", {"Dynamicky VB je vypnuty.", "Dynamicky IB je zapnuty."},
     [](Settings& s) { s.dynamicvb = 0; s.dynamicib = 1; }, false},
    {"dynamicib", {"Dynamicky VB je vypnuty.", "Dynamicky IB je zapnuty."}, Same, false},
    {"dis", {}, Same, false},
    {"res", {}, Same, false},
    {"fps  on  now", {"Zobrazeni FPS je zapnute."}, [](Settings& s) { s.fps = 1; }, false},
    {"help", {"Neznamy prikaz."}, Same, false},
    {"fpson", {"Neznamy prikaz."}, Same, false},
};

// Plays the whole table through one game. Commands go straight to ConsoleCommand, with no typing
// and no pass between rows, so what a row checks is the immediate effect of the command.
TEST(Console, EveryCommandRepliesAndChangesOnlyItsField)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.OpenConsole();
    ASSERT_TRUE(gCard.multitexture);
    for (const Row& r : Rows) {
        // The expected record is built from the current one before the command runs, so a wrong
        // result in one row is reported there and does not spoil the rows after it.
        Settings want = gSettings;
        r.change(want);
        // Cleared for each row, otherwise the first cheat would leave the flag set and every later
        // row expecting false would fail.
        g.cheatUsed = false;
        const uint8_t ring = g.consoleIndex;
        g.ConsoleCommand(r.line);
        Lines printed;
        // Collects what the command printed by walking from the old index to the new one, wrapping
        // at the end: from 9, three lines are slots 9, 0 and 1, and the index ends at 2. Ten lines
        // at once would bring the index back to its start and look like none, but the rows here
        // print two to four.
        for (int i = ring; i != g.consoleIndex; i = (i + 1) % Game::ConsoleLines) printed.push_back(g.consoleLine[i]);
        Lines expected = {r.line, ""};
        expected.insert(expected.end(), r.replies.begin(), r.replies.end());
        EXPECT_EQ(printed, expected) << r.line;
        // Compares the whole record, so a command that also touches a neighbouring field fails
        // even when its own field is right.
        EXPECT_EQ(Differences(gSettings, want), "") << r.line;
        EXPECT_EQ(g.cheatUsed, r.cheat) << r.line;
        EXPECT_TRUE(!r.holds || r.holds(g)) << r.line;
    }
}

TEST(Console, SwitchesReachTheDeviceAndTheLevelTextures)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    gfx::RecordingDevice* dev = rig.Recorder();
    ASSERT_TRUE(dev && g.levelMap && g.levelMap->ready);
    rig.OpenConsole();
    // Both helpers read the state the recording device holds at that moment. No pass runs between
    // the command and the check, so the command must set the state itself.
    auto renderState = [&](gfx::RenderState s) { return dev->State().renderStates[static_cast<int>(s)]; };
    auto mipFilter = [&] { return dev->State().stageStates[0][static_cast<int>(gfx::TextureStageState::MipFilter)]; };

    g.ConsoleCommand("wireframe on");
    EXPECT_EQ(renderState(gfx::RenderState::FillMode), static_cast<uint32_t>(gfx::FillMode::Wireframe));
    g.ConsoleCommand("wireframe off");
    EXPECT_EQ(renderState(gfx::RenderState::FillMode), static_cast<uint32_t>(gfx::FillMode::Solid));
    g.ConsoleCommand("mip off");
    EXPECT_EQ(mipFilter(), static_cast<uint32_t>(gfx::TextureFilter::None));
    g.ConsoleCommand("mip on");
    EXPECT_EQ(mipFilter(), static_cast<uint32_t>(gfx::TextureFilter::Point));

    // Lights off drops the lightmaps, on makes them again.
    ASSERT_GT(g.levelMap->lightmapCount, 0u);
    g.ConsoleCommand("lights off");
    // Just the first lightmap is looked at, as a sample; the count above must be over zero for
    // that entry to exist.
    EXPECT_EQ(g.levelMap->lightmaps[0], nullptr);
    g.ConsoleCommand("lights on");
    EXPECT_NE(g.levelMap->lightmaps[0], nullptr);

    // Texture detail: the level's textures are made again at the new size.
    ASSERT_NE(g.levelMap->textures[0], nullptr);
    // Copied by value, because the texture it describes is replaced by the next command.
    const gfx::SurfaceDesc high = g.levelMap->textures[0]->LevelDesc(0);
    g.ConsoleCommand("textures low");
    ASSERT_NE(g.levelMap->textures[0], nullptr);
    // Low detail divides each side by four, so a 256 wide texture would become 64. Both sides are
    // checked, since the shape has to stay the same.
    EXPECT_EQ(g.levelMap->textures[0]->LevelDesc(0).width, high.width / 4);
    EXPECT_EQ(g.levelMap->textures[0]->LevelDesc(0).height, high.height / 4);
    g.ConsoleCommand("textures");                    // no detail named: nothing is made again
    EXPECT_EQ(g.levelMap->textures[0]->LevelDesc(0).width, high.width / 4);
    g.ConsoleCommand("textures high");
    EXPECT_EQ(g.levelMap->textures[0]->LevelDesc(0).width, high.width);

    // The count is compared with its value just before the command, so discards made earlier, such
    // as by the texture reloads, do not matter.
    const uint32_t discards = dev->ManagedDiscards();
    g.ConsoleCommand("dis");
    EXPECT_EQ(dev->ManagedDiscards(), discards + 1);
    rig.Pass();
    EXPECT_GT(g.levelPolys, 0);                      // still drawn after all of it
}

TEST(Console, DeviceCommandsResetTheDeviceWithTheNewParameters)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    gfx::RecordingDevice* dev = rig.Recorder();
    ASSERT_NE(dev, nullptr);
    rig.OpenConsole();

    // Each row lists the full parameters expected after its command, and settings from earlier
    // rows stay in force: 800 x 600 lasts until "resolution 320", and the two samples last to the
    // end. "res" changes nothing but must still reset the device.
    struct Case { const char* line; uint32_t width, height; gfx::MultisampleType samples; uint32_t interval; };
    const Case cases[] = {
        {"resolution 800", 800, 600, gfx::MultisampleType::None, gfx::PresentInterval::Default},
        {"colors 32", 800, 600, gfx::MultisampleType::None, gfx::PresentInterval::Default},
        {"fsaa low", 800, 600, gfx::MultisampleType::Samples2, gfx::PresentInterval::Default},
        {"vsync on", 800, 600, gfx::MultisampleType::Samples2, gfx::PresentInterval::Default},
        {"res", 800, 600, gfx::MultisampleType::Samples2, gfx::PresentInterval::Default},
        {"resolution 320", 320, 240, gfx::MultisampleType::Samples2, gfx::PresentInterval::Default},
    };
    for (const Case& c : cases) {
        const size_t resets = dev->CountCalls(gfx::CallKind::Reset);
        // The call count and the log length are taken before the command, so that one reset and
        // its own log rows can be told apart from those of earlier cases.
        const size_t mark = LogRows().size();
        rig.Enter(c.line);
        EXPECT_EQ(dev->CountCalls(gfx::CallKind::Reset), resets + 1) << c.line;
        EXPECT_EQ(dev->Params().backBufferWidth, c.width) << c.line;
        EXPECT_EQ(dev->Params().backBufferHeight, c.height) << c.line;
        EXPECT_EQ(dev->Params().multiSampleType, c.samples) << c.line;
        EXPECT_EQ(dev->Params().presentationInterval, c.interval) << c.line;
        std::vector<std::string> rows = LogRows();
        rows.erase(rows.begin(), rows.begin() + static_cast<long>(mark));
        EXPECT_NE(std::find(rows.begin(), rows.end(), "Reinicializace okna..."), rows.end()) << c.line;
        EXPECT_NE(std::find(rows.begin(), rows.end(), "Obnovuju hru..."), rows.end()) << c.line;
        // rfind with position 0 matches only at the start of the row, so this fails for a row
        // beginning with "Error:" and not for one that has the word further in.
        for (const std::string& r : rows) EXPECT_NE(r.rfind("Error:", 0), 0u) << c.line << ": " << r;
    }
    EXPECT_EQ(rig.h->headless->ClientWidth(), 320);

    // The picture of the next frames has the new size: the screenshot and the letterbox.
    rig.Enter("resolution 1024");
    rig.Passes(2);
    // The picture is 16:9 inside a 4:3 back buffer: 1024 * 9 / 16 = 576 high, and the remaining
    // 192 rows are split evenly, so it starts at 96.
    EXPECT_EQ(g.viewport.width, 1024u);
    EXPECT_EQ(g.viewport.height, 576u);
    EXPECT_EQ(g.viewport.y, 96u);
    rig.h->WriteFile("Screenshots/.keep", "");
    ASSERT_TRUE(g.SaveScreenshot());
    const std::string bmp = rig.h->ReadFile("Screenshots/shot0.bmp");
    // In a BMP file the width is at byte 18 and the height at byte 22, four bytes each, so the two
    // reads end at byte 26. The height may be negative for rows stored top to bottom, hence the
    // abs below.
    ASSERT_GT(bmp.size(), 26u);
    int32_t w = 0, h = 0;
    std::memcpy(&w, bmp.data() + 18, 4);
    std::memcpy(&h, bmp.data() + 22, 4);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(std::abs(h), 768);

    // A size the console does not know resets nothing.
    const size_t resets = dev->CountCalls(gfx::CallKind::Reset);
    // Each of these names a real command with an argument it does not accept, and none of them may
    // cost a reset.
    rig.Enter("resolution 1280");
    rig.Enter("colors 8");
    rig.Enter("fsaa max");
    rig.Enter("vsync maybe");
    EXPECT_EQ(dev->CountCalls(gfx::CallKind::Reset), resets);
}

TEST(Console, ResolutionLaysThePanelsOutForTheNewSize)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    PanelEngine& pe = *g.menu.panels;
    rig.OpenConsole();
    ASSERT_NE(g.menu.hudBar, NoPanel);
    // At least one flare is needed, because the table below reads both flare[0] and
    // flare[flareCount - 1].
    ASSERT_GT(g.menu.flareCount, 0);
    rig.Enter("resolution 1024");

    // The flare sprites as the level start-up makes them: 0.16 of the width, truncated, 4:3.
    struct Want { uint8_t id; int32_t x, y, w, h; uint32_t colour; };
    // Ids are read after the command, so they name the panels of the new layout. The flares come
    // from 1024 * 0.16 = 163.84, cut to 163; the height is 163 * 4 / 3, cut to 217; and the corner
    // is half of each, -81 and 108. The fonts keep 256 x 256 at any size, while the bar, the fade
    // and the two halves follow the screen.
    const Want wants[] = {
        {g.menu.font, 0, 0, 256, 256, 0xFF9B9B9B},
        {g.menu.bigFont, 0, 0, 256, 256, 0xFFFFFFFF},
        {g.menu.hudBar, 0, 46 - 768, 1024, 46, 0xA0141432},
        {g.menu.crosshair, 512 - 8, 10 - 384, 16, 21, 0xFFFFFFFF},
        {g.menu.fade, 0, 0, 1024, 768, 0xFFFFFFFF},
        {g.menu.left, 0, 0, 512, 768, 0xFFFFFFFF},
        {g.menu.right, 512, 0, 512, 768, 0xFFFFFFFF},
        {g.menu.flare[0], -81, 108, 163, 217, 0xAAFFFFFF},
        {g.menu.flare[g.menu.flareCount - 1], -81, 108, 163, 217, 0xAAFFFFFF},
    };
    for (const Want& w : wants) {
        const Panel& p = pe.At(w.id);
        // The id is a uint8_t and would be printed as a character, so it is turned into an int for
        // the message.
        EXPECT_EQ(p.x, w.x) << int(w.id);
        EXPECT_EQ(p.y, w.y) << int(w.id);
        EXPECT_EQ(p.width, w.w) << int(w.id);
        EXPECT_EQ(p.height, w.h) << int(w.id);
        EXPECT_EQ(p.colour, w.colour) << int(w.id);
    }
}

TEST(Console, BoltrackStandsThePlayerAtTheExitAndTheNextStageCanBeWalked)
{
    ConsoleRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    ASSERT_TRUE(g.levelMap && g.levelMap->ready);
    const int32_t goal[3] = {g.levelMap->goal[0], g.levelMap->goal[1], g.levelMap->goal[2]};
    g.ConsoleCommand("boltrack");
    EXPECT_TRUE(g.cheatUsed);
    EXPECT_EQ(g.position[0], goal[0]);
    EXPECT_EQ(g.position[2], goal[2]);
    // The previous height is moved along with the new one, so the jump leaves no vertical step
    // between the two positions.
    EXPECT_EQ(g.previousPosition[1], g.position[1]);
    // The feet on the floor below the goal point, the eye within reach of it.
    EXPECT_FALSE(g.PointEmpty(g.position[0], g.position[1] - 92, g.position[2]));
    // Together with the check above, this puts the floor between 80 and 92 units below the eye:
    // the nearer point is free and the farther one is solid.
    EXPECT_TRUE(g.PointEmpty(g.position[0], g.position[1] - 80, g.position[2]));
    EXPECT_LT(std::abs(g.position[1] - goal[1]), 100.0);

    // Standing at the exit is not enough by itself; the stage changes during the passes that
    // follow. The walk below makes sense only in stage 2, hence the ASSERT.
    rig.Passes(40);
    ASSERT_EQ(g.stage, 2);
    const double x = g.position[0];
    g.yaw = 1.5708;                                  // along +x, the way on through stage 2
    rig.h->input.SetKey(Key::W, true);
    rig.Passes(60);
    rig.h->input.SetKey(Key::W, false);
    // More than 300 units in 60 passes needs over 5 a pass on average, so a player stuck in the
    // floor or against a wall fails.
    EXPECT_GT(g.position[0] - x, 300.0);
}

// Completing level 1 through the console's shortcuts: with the cheat flag the score table's file
// keeps its bytes; the same road without the flag stores the best score.
TEST(Console, ACheatKeepsTheBestScoreOutOfTheScoreTable)
{
    // Both runs take the same road in a fresh game with the same starting file, so the cheat flag
    // at the end is what decides the outcome.
    for (bool cheat : {true, false}) {
        ConsoleRig rig(ConsoleSettings(), false, false);
        ASSERT_TRUE(rig.Ok());
        Game& g = *rig.game;
        // Level 2 is open already on Normal, so finishing level 1 opens nothing new.
        ScoreTable t;
        ResetScores(&t);
        t.bestLevel[1] = 3;
        // The best scores lie in one array, a row of ScoreLevels entries per difficulty, so this
        // is level 1 on Normal. The 400 stored there is well under the 5000 reached below, so an
        // allowed run must replace it.
        t.best[1 * ScoreLevels + 0] = 400;
        uint8_t bytes[ScoresFileSize];
        EncodeScores(t, bytes);
        // Built with an explicit length, since the encoded table may contain zero bytes that would
        // end a plain C string. The file is written before LoadScores, so the game's table and the
        // file start out the same.
        const std::string file(reinterpret_cast<const char*>(bytes), sizeof bytes);
        rig.h->WriteFile("data/scores.dat", file);
        LoadScores(&g.scores);
        rig.Play(1);
        g.bonusTime = 10;

        rig.OpenConsole();
        if (cheat) {
            rig.Enter("turnipharvest");
            EXPECT_EQ(g.score, 5000);
        } else {
            // Gives this run the score that the command gives the other one, so the two differ in
            // the flag and not in the points.
            g.score = 5000;
        }
        // Stage 1's exit, then stage 2's: the level is complete.
        g.ConsoleCommand("boltrack");
        ASSERT_NE(g.levelMap, nullptr);
        EXPECT_EQ(g.position[0], g.levelMap->goal[0]);
        EXPECT_EQ(g.previousPosition[2], g.levelMap->goal[2]);
        // These passes carry the game from stage 1 to stage 2 while play goes on, so mode must
        // still be 0 afterwards.
        rig.Passes(60);
        EXPECT_EQ(g.stage, 2);
        EXPECT_EQ(g.mode, 0);
        // The last exit opens once half the stage's enemies are down: here all of them are.
        for (int i = 0; i < g.objects.objectCount; ++i)
            if (g.objects.models[g.objects.objects[i].model].nepritel) g.objects.objects[i].life = 0;
        g.ConsoleCommand("boltrack");
        // Must come after the last boltrack, which sets the flag again, and before the passes that
        // complete the level.
        if (!cheat) g.cheatUsed = false;             // the same road, as if no command had been a cheat
        rig.Passes(60);
        EXPECT_EQ(g.mode, 6);
        EXPECT_EQ(g.cheatUsed, cheat);
        rig.Press(Key::Space);                       // the summary gives way to the level selection
        rig.Passes(60);
        // The remainder accepts 5 as well as 25 or 45, so the check does not depend on which
        // multiple of 20 has been added to the mode.
        EXPECT_EQ(g.mode % 20, 5);
        const std::string after = rig.h->ReadFile("data/scores.dat");
        if (cheat) {
            // Compares the whole file and not just the score, so nothing else in the table may be
            // rewritten with new values either.
            EXPECT_EQ(after, file);
        } else {
            ASSERT_EQ(after.size(), ScoresFileSize);
            // Reads the score at bytes 20 and 21, low byte first: the starting 400 is 0x0190,
            // stored as 0x90 and 0x01. The casts to uint8_t matter, because a char of 0x90 can be
            // negative and would fill the upper bits with ones.
            const uint16_t best = static_cast<uint8_t>(after[20]) | static_cast<uint8_t>(after[21]) << 8;
            EXPECT_GT(best, 5000);
        }
    }
}

} // namespace
