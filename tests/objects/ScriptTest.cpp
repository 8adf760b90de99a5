// object%d.txt and level%d.txt as their parsers read them: the grammar's quirks, the limits of the
// tables, and numbers that point past what the model or the level has.
#include <algorithm>
#include <cstring>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "tests/objects/LoadFixture.h"
#include "tools/formats/Texts.h"

using namespace loadtest;

namespace {

// Feeds hand-written object and level texts to the parsers and compares the tables they fill and
// the rows they log. The Script tests parse straight into one ModelDef that is shared by the
// parses of a test, so a later parse also shows that earlier results were cleared. Parse notes the
// length of the log before it runs, and NewRows cuts the log there, so rows are compared for the
// latest parse alone. The Placement tests store the level text and model 3 as game data, start a
// Game and load through it. A Placement test that loads more than once tears the game down by hand
// between loads.
class Script : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSettings = SettingsDefaults();
        gSettings.logging = 2;
        LogStart();
        // Step phases are checked against this count: "faze 1" and "faze 2" pass, while "faze 5"
        // is refused and read as phase 0.
        model.phaseCount = 3;
    }
    // The settings are global, so the defaults go back for whichever test runs next.
    void TearDown() override { gSettings = SettingsDefaults(); }
    // The 4 passed on is the model number that comes back in the warnings as "Model 4". The model
    // is not reset here; clearing old movements, events and header values is left to the parser.
    void Parse(const std::string& text, int level = 1)
    {
        // Taken before the parse; taken after it, NewRows would come back empty.
        mark = LogRows().size();
        ParseObjectScript(&model, 4, text.data(), text.size(), level);
    }
    Rows NewRows()
    {
        Rows all = LogRows();
        return Rows(all.begin() + long(mark), all.end());
    }
    harness::Harness h;
    ModelDef model;
    size_t mark = 0;
};

// The full header in the order the parser expects. Zivot 60 differs from the default life of 100,
// so a header that was not read shows up in the checks.
constexpr const char* Header = "Vyska 0 Rotace 0 Osy 0 Zivot 60 Zmizet 2 Nepritel 1 Humanoid 1 Lit 1 Norotate 0 ";
// The durations 100, 200 and 300 tell the movements apart, which shows whether number 0 still
// means the first one.
constexpr const char* ThreeMoves = "Pohyb a doba 100 end Pohyb b doba 200 end Pohyb c doba 300 end ";

TEST_F(Script, TheExampleScriptReadsAsDescribed)
{
    Parse(std::string(Header) +
          "Pohyb chuze doba 800\n faze 1 doba 50\n faze 2 doba 50\nend\n"
          "Event vidihrace\n pohyb 0 key hrac otoceni keyhrac maxvzd 300 rychlost 4\n pohyb 0 otoceni hrac efekt 3 doba 600\n"
          "end\nendoffile\n");
    EXPECT_EQ(model.life, 60);
    EXPECT_EQ(model.zmizet, 2);
    EXPECT_EQ(model.nepritel, 1);
    EXPECT_EQ(model.humanoid, 1);
    ASSERT_EQ(model.movementCount, 1);
    const Movement& m = model.movements[0];
    EXPECT_EQ(m.totalDuration, 800);
    EXPECT_EQ(m.stepCount, 2);
    EXPECT_EQ(m.stepPhase[1], 2);
    EXPECT_EQ(m.stepShare[0], 50);
    const EventScript& e = model.events[EventSeesPlayer];
    ASSERT_EQ(e.actionCount, 2);
    EXPECT_EQ(e.keyTarget[0], KeyPlayer);
    EXPECT_EQ(e.turn[0], TurnKeyPlayer);
    EXPECT_EQ(e.distanceLimit[0], 300);
    EXPECT_EQ(e.speed[0], 4);
    EXPECT_EQ(e.turn[1], TurnPlayer);
    // A script's effect number is stored one higher, 3 as 4, which leaves 0 to mean no effect, as
    // in the first action's log row.
    EXPECT_EQ(e.effect[1], 4);
    EXPECT_EQ(e.duration[1], 600);
    EXPECT_EQ(model.events[EventIdle].actionCount, 0);
    // An event without a block still has its action slots preset, so movement 0 is not taken for a
    // request to play the first movement.
    EXPECT_EQ(model.events[EventIdle].movement[0], KeepPicture);
    // The log prints the stored codes: 103 for the player as key target, 1001 and 1000 for the two
    // turns. The second action names no key and shows 100.
    EXPECT_EQ(NewRows(), (Rows{N4 + "Pohyb 0, celkova doba 800, fazi 2", "Event vidihrace:",
                               N4 + "pohyb: 0, key: 103, otoceni: 1001, max. vzdal.: 300, doba: 0, efekt: 0",
                               N4 + "pohyb: 0, key: 100, otoceni: 1000, max. vzdal.: 0, doba: 600, efekt: 4"}));
}

TEST_F(Script, TheTableOfQuirks)
{
    // A header cut short keeps every later value at its default; the word that ends it is the
    // movements' first, so "pohyb n" still names the n-th movement.
    struct Cut { const char* text; int32_t life; uint8_t lit; };
    // Reading stops at the first word out of order. In the last row Rotace is due after Vyska, so
    // Zivot ends the header and its 70 is lost: life stays 100. The first row gets as far as life
    // 50 and leaves lit at its default 1.
    const Cut headers[] = {{"Vyska 0 Rotace 0 Osy 0 Zivot 50 ", 50, 1},
                              {"Vyska 0 Rotace 0 Osy 0 Zivot 50 Zmizet 0 Nepritel 0 Humanoid 0 Lit 0 ", 50, 0},
                              {"", 100, 1},
                              {"Vyska 0 Zivot 70 ", 100, 1}};
    for (const Cut& c : headers) {
        // Both are set to the opposite of their defaults, so a header that stops before them
        // passes only if the parser itself puts the defaults back.
        model.lit = 0;
        model.zmizet = 3;
        Parse(std::string(c.text) + ThreeMoves + "Event umira pohyb 0 doba 1 end endoffile");
        EXPECT_EQ(model.life, c.life) << c.text;
        EXPECT_EQ(model.zmizet, 0) << c.text;
        EXPECT_EQ(model.lit, c.lit) << c.text;
        ASSERT_EQ(model.movementCount, 3) << c.text;
        EXPECT_EQ(model.movements[0].totalDuration, 100) << c.text;
        EXPECT_EQ(model.events[EventDies].movement[0], 0) << c.text;
    }

    // A second "Pohyb" closes the first block.
    Parse(std::string(Header) + "Pohyb a doba 500 faze 1 doba 100 Pohyb b doba 500 faze 2 doba 100 end endoffile");
    // The second "Pohyb" is used up as the closing word, so movement b never opens and its "faze
    // 2" is not added as a step to the first.
    ASSERT_EQ(model.movementCount, 1);
    EXPECT_EQ(model.movements[0].stepCount, 1);
    EXPECT_EQ(model.movements[0].stepPhase[0], 1);

    // "rychlost" does not advance: "doba" starts a second action.
    Parse(std::string(Header) + ThreeMoves + "Event umira pohyb 2 rychlost 3 doba 400 end endoffile");
    const EventScript& d = model.events[EventDies];
    // Parts are expected in a fixed order, and one that cannot follow the last begins a new
    // action. Here movement 2 and speed 3 stay in action 0, while duration 400 lands in action 1,
    // which has no movement of its own.
    ASSERT_EQ(d.actionCount, 2);
    EXPECT_EQ(d.movement[0], 2);
    EXPECT_EQ(d.speed[0], 3);
    EXPECT_EQ(d.duration[0], 0);
    EXPECT_EQ(d.movement[1], KeepPicture);
    EXPECT_EQ(d.duration[1], 400);

    // key 4 warns and is kept; efekt without a parameter; an unknown event name is event 9.
    Parse(std::string(Header) + "Event nekdo key 4 doba 1 efekt 5 doba 2 end endoffile");
    const EventScript& p = model.events[EventPickedUp];
    // "efekt" comes before "doba" in the order of parts, so after "doba 1" it opens action 1, and
    // "doba 2" then joins it. The count is 2, not 3.
    ASSERT_EQ(p.actionCount, 2);
    EXPECT_EQ(p.keyTarget[0], 4);
    EXPECT_EQ(p.effect[1], 6);
    // The word after the effect number is "doba", not a number, so the parameter stays 0 and the
    // word is still read as the next part.
    EXPECT_EQ(p.effectParameter[1], 0);
    EXPECT_EQ(NewRows(), (Rows{"Event nekdo:", "Warning: Nerealny KEY!!",
                               N4 + "pohyb: 100, key: 4, otoceni: 0, max. vzdal.: 0, doba: 1, efekt: 0",
                               N4 + "pohyb: 100, key: 100, otoceni: 0, max. vzdal.: 0, doba: 2, efekt: 6"}));
    Parse(std::string(Header) + "Event sebral efekt 5 -7 otoceni 90 end endoffile");   // a part out of order
    // "otoceni" may not follow "efekt", so the 90 goes to action 1 and action 0 keeps turn 0. The
    // two actions of the previous parse, stored under the same event, are gone; otherwise the
    // count would be 4.
    EXPECT_EQ(model.events[EventPickedUp].actionCount, 2);
    EXPECT_EQ(model.events[EventPickedUp].effectParameter[0], -7);
    EXPECT_EQ(model.events[EventPickedUp].turn[0], 0);
    EXPECT_EQ(model.events[EventPickedUp].movement[1], KeepPicture);

    // Level 8: one 200 ms movement and life 10000, the events as usual.
    Parse(std::string(Header) + ThreeMoves + "Event nicnapraci pohyb 0 doba 9 end endoffile", 8);
    // The three movements and the life of 60 in the text give way to the fixed values.
    ASSERT_EQ(model.movementCount, 1);
    EXPECT_EQ(model.movements[0].totalDuration, 200);
    EXPECT_EQ(model.movements[0].stepShare[0], 100);
    EXPECT_EQ(model.life, 10000);
    EXPECT_EQ(model.events[EventIdle].duration[0], 9);

    // No "endoffile": the end of the text ends both passes.
    Parse(std::string(Header) + "Pohyb a doba 7 faze 1 doba 100");
    // The movement block is still open when the text runs out, yet it counts.
    EXPECT_EQ(model.movementCount, 1);
    Parse("");
    // An empty text also resets the model: life 60 and the one movement from the parse before are
    // replaced by the defaults.
    EXPECT_EQ(model.life, 100);
    EXPECT_EQ(model.movementCount, 0);
}

TEST_F(Script, NumericKeyTargetsAreStoredAsAByte)
{
    // Numbers above 3 warn; the byte may name a key past the object's, which StartAction reports.
    struct Case { const char* word; uint8_t stored; bool warns; };
    // The warning looks at the number as written, the table keeps its low byte. 357 - 256 = 101,
    // the same byte as "next", but only the number warns; -1 becomes 255 and is not above 3, so it
    // passes silently.
    const Case cases[] = {{"2", 2, false}, {"57", 57, true}, {"101", KeyNext, true}, {"102", KeyTurnBack, true},
                          {"103", KeyPlayer, true}, {"357", 101, true}, {"-1", 255, false}, {"next", KeyNext, false}};
    for (const Case& c : cases) {
        Parse(std::string(Header) + "Event nicnapraci key " + c.word + " doba 5 end endoffile");
        EXPECT_EQ(model.events[EventIdle].keyTarget[0], c.stored) << c.word;
        Rows warnings;
        for (const std::string& r : NewRows())
            if (r.rfind("Warning: ", 0) == 0) warnings.push_back(r);
        EXPECT_EQ(warnings, c.warns ? Rows{"Warning: Nerealny KEY!!"} : Rows{}) << c.word;
    }
}

TEST_F(Script, ARepeatedEventBlockAppendsItsActionsUpToTwenty)
{
    struct Case { int first, second, count; bool warns; };
    // In the second row 15 + 10 = 25 actions meet a table of 20: the first block keeps its 15 and
    // the second adds five. The third row starts with an empty block, which must not stop the
    // later one from filling the event.
    const Case cases[] = {{2, 3, 5, false}, {15, 10, 20, true}, {0, 4, 4, false}};
    for (const Case& c : cases) {
        std::string text = std::string(Header) + "Event vidihrace ";
        for (int k = 0; k < c.first; ++k) text += "doba " + std::to_string(k + 1) + " ";
        // Another event stands between the two blocks, so appending has to go by the event's own
        // count and not by the block read last.
        text += "end Event umira doba 9 end Event vidihrace ";
        for (int k = 0; k < c.second; ++k) text += "doba " + std::to_string(100 + k) + " ";
        text += "end endoffile";
        Parse(text);
        const EventScript& e = model.events[EventSeesPlayer];
        ASSERT_EQ(e.actionCount, c.count) << c.first << "+" << c.second;
        // Durations count from 1 in the first block and from 100 in the second. With 15 in the
        // first, slot 14 holds 15, slot 15 holds 100 and slot 19 holds 104.
        for (int k = 0; k < c.count; ++k)
            EXPECT_EQ(e.duration[k], k < c.first ? k + 1 : 100 + k - c.first) << k;
        EXPECT_EQ(model.events[EventDies].actionCount, 1);
        const Rows rows = NewRows();
        const bool warned = std::find(rows.begin(), rows.end(),
                                      "Warning: Model 4, event vidihrace: vic nez 20 akci, akci vynechavam.") != rows.end();
        EXPECT_EQ(warned, c.warns);
    }
}

TEST_F(Script, NumbersPastTheModelOrTheTablesAreRefused)
{
    std::string many = Header;
    // Eleven blocks for a table of ten. The phase of the eleventh is still checked, so its warning
    // names pohyb 10 although the movement is then left out.
    for (int i = 0; i < 11; ++i) many += "Pohyb m doba 10 faze 5 doba 100 end ";
    // A twelfth movement with eleven steps. The count has stayed at 10, so it is reported as pohyb
    // 10 again, and its step limit is checked even though it will not be kept.
    many += "Pohyb n doba 10 ";
    for (int i = 0; i < 11; ++i) many += "faze 1 doba 9 ";
    // One action with three numbers out of range, each handled its own way. With its "doba 1" and
    // the twenty that follow there are 21 actions, one more than fits.
    many += "end Event nicnapraci pohyb 11 key 12 efekt 40 doba 1 ";
    for (int i = 0; i < 20; ++i) many += "doba 3 ";
    many += "end endoffile";
    Parse(many);
    EXPECT_EQ(model.movementCount, 10);
    EXPECT_EQ(model.movements[0].stepPhase[0], 0);   // phase 5 of a 3-phase model
    const EventScript& e = model.events[EventIdle];
    EXPECT_EQ(e.actionCount, 20);
    EXPECT_EQ(e.movement[0], KeepPicture);           // movement 11 does not exist
    EXPECT_EQ(e.keyTarget[0], 12);                   // a key past the object's only warns when used
    EXPECT_EQ(e.effect[0], 0);                       // nor effect 40
    Rows warnings;
    // Only neighbouring repeats are folded into one. The two rows about more than ten movements
    // both remain, because the step warning lies between them.
    for (const std::string& r : NewRows())
        if (r.rfind("Warning: ", 0) == 0 && (warnings.empty() || warnings.back() != r)) warnings.push_back(r);
    EXPECT_EQ(warnings, (Rows{"Warning: Model 4, pohyb 0: faze 5 neexistuje, pouzivam fazi 0.",
                              "Warning: Model 4, pohyb 1: faze 5 neexistuje, pouzivam fazi 0.",
                              "Warning: Model 4, pohyb 2: faze 5 neexistuje, pouzivam fazi 0.",
                              "Warning: Model 4, pohyb 3: faze 5 neexistuje, pouzivam fazi 0.",
                              "Warning: Model 4, pohyb 4: faze 5 neexistuje, pouzivam fazi 0.",
                              "Warning: Model 4, pohyb 5: faze 5 neexistuje, pouzivam fazi 0.",
                              "Warning: Model 4, pohyb 6: faze 5 neexistuje, pouzivam fazi 0.",
                              "Warning: Model 4, pohyb 7: faze 5 neexistuje, pouzivam fazi 0.",
                              "Warning: Model 4, pohyb 8: faze 5 neexistuje, pouzivam fazi 0.",
                              "Warning: Model 4, pohyb 9: faze 5 neexistuje, pouzivam fazi 0.",
                              "Warning: Model 4, pohyb 10: faze 5 neexistuje, pouzivam fazi 0.",
                              "Warning: Model 4: vic nez 10 pohybu, pohyb vynechavam.",
                              "Warning: Model 4, pohyb 10: vic nez 10 kroku, krok vynechavam.",
                              "Warning: Model 4: vic nez 10 pohybu, pohyb vynechavam.",
                              "Warning: Model 4: pohyb 11 neexistuje, akce drzi obrazek.", "Warning: Nerealny KEY!!",
                              "Warning: Model 4: efekt 40 neexistuje, akce bude bez efektu.",
                              "Warning: Model 4, event nicnapraci: vic nez 20 akci, akci vynechavam."}));
}

TEST_F(Script, WhatTheFormatWriterWritesReadsBackFieldByField)
{
    fmt::ObjectScriptText t;
    t.zivot = 77; t.zmizet = 1; t.nepritel = 1; t.humanoid = 0; t.lit = 0; t.norotate = 1;
    // The steps use phases 0 to 2, which the three-phase model has, so none is replaced by phase
    // 0.
    t.movements = {{"stoji", 1000, {{0, 100}}}, {"chuze", 640, {{1, 30}, {2, 30}, {0, 40}}}};
    fmt::ActionText walk;
    walk.pohyb = 1; walk.key = "next"; walk.otoceni = "next"; walk.maxvzd = 250; walk.rychlost = 6;
    fmt::ActionText shoot;
    // No movement is set, so the action reads back as KeepPicture. Effect 7 comes back as 8, while
    // its parameter 15 is stored unchanged.
    shoot.key = "2"; shoot.otoceni = "-30"; shoot.efekt = 7; shoot.efektParam = 15; shoot.doba = 350;
    fmt::ActionText turn;
    turn.pohyb = 0; turn.otoceni = "antikeyhrac"; turn.doba = 90;
    // An event with an empty action list is written too, and must read back with no actions.
    t.events = {{"nicnapraci", {walk, shoot}}, {"dalekohrace", {turn}}, {"umira", {}}};
    std::string text, error;
    ASSERT_TRUE(fmt::WriteObjectScript(t, &text, &error)) << error;
    Parse(text);
    EXPECT_EQ(model.life, 77);
    EXPECT_EQ(model.zmizet, 1);
    EXPECT_EQ(model.lit, 0);
    EXPECT_EQ(model.norotate, 1);
    ASSERT_EQ(model.movementCount, 2);
    EXPECT_EQ(model.movements[1].totalDuration, 640);
    EXPECT_EQ(model.movements[1].stepCount, 3);
    EXPECT_EQ(model.movements[1].stepPhase[1], 2);
    EXPECT_EQ(model.movements[1].stepShare[2], 40);
    const EventScript& idle = model.events[EventIdle];
    ASSERT_EQ(idle.actionCount, 2);
    EXPECT_EQ(idle.movement[0], 1);
    EXPECT_EQ(idle.keyTarget[0], KeyNext);
    EXPECT_EQ(idle.turn[0], TurnNext);
    EXPECT_EQ(idle.distanceLimit[0], 250);
    EXPECT_EQ(idle.speed[0], 6);
    EXPECT_EQ(idle.movement[1], KeepPicture);
    EXPECT_EQ(idle.keyTarget[1], 2);
    EXPECT_EQ(idle.turn[1], -30);
    EXPECT_EQ(idle.effect[1], 8);
    EXPECT_EQ(idle.effectParameter[1], 15);
    EXPECT_EQ(idle.duration[1], 350);
    EXPECT_EQ(model.events[EventFar].turn[0], TurnAntiKeyPlayer);
    EXPECT_EQ(model.events[EventFar].duration[0], 90);
    EXPECT_EQ(model.events[EventDies].actionCount, 0);
    // What the writer produces must pass the parser without a complaint, not merely give the right
    // values.
    for (const std::string& r : NewRows()) EXPECT_NE(r.rfind("Warning", 0), 0u) << r;
}

// The level text through a Game whose models are loaded by the parse.
class Placement : public LoadGame {
protected:
    // The ASSERT ends only this helper, not the test that called it; after a failed load the
    // caller's checks still run.
    void Level(const std::string& text, int difficulty, const std::string& script = IdleScript)
    {
        // Files and pictures from an earlier call in the same test must not reach this one.
        data.clear();
        pictures.clear();
        PutModel(3, Triangle(), script);
        Put("level1.txt", Text(text));
        Start(2, difficulty);
        ASSERT_TRUE(game->LoadLevelObjects());
    }
    const ObjectSystem& S() { return game->objects; }
};

TEST_F(Placement, TheTableOfPlacements)
{
    Level("objekt 3 key 1 4 1 end objekt 3 1 2 key 2 4 2 end endoffile", 1);
    // The stage numbers before "key" are optional: left out, they read as 1 and 0; the second
    // object gives 1 and 2.
    ASSERT_EQ(S().objectCount, 2);
    EXPECT_EQ(S().objects[0].stage1, 1);
    EXPECT_EQ(S().objects[0].stage2, 0);
    EXPECT_EQ(S().objects[1].stage2, 2);
    EXPECT_EQ(game->bonusTime, 120);                 // no "time"
    // The next Level starts a new game in the same fixture, so the old one is taken down first.
    // The framework's own call follows after the last Level.
    TearDown();

    for (int d = 0; d < 3; ++d) {
        // The three numbers after "obt" switch the object on or off for difficulties 0, 1 and 2.
        // Difficulty 0 gets the first object, 1 the second, 2 both.
        Level("objekt 3 obt 1 0 1 key 5 4 5 end objekt 3 obt 0 1 1 key 6 4 6 end endoffile", d);
        const int want[3][2] = {{1, 5}, {1, 6}, {2, 5}};   // objects, x of the first
        EXPECT_EQ(S().objectCount, want[d][0]) << d;
        // A filtered object takes no slot: on difficulty 1 the second object of the text is number
        // 0, with x 6.
        EXPECT_EQ(S().objects[0].x, float(want[d][1])) << d;
        TearDown();
    }

    // Results are cut, not rounded: 999 gives 832 and 1198, 11 gives 9 and 13. Life 10 and life
    // 1000 stay the same on all three difficulties, while their neighbours 11 and 999 are scaled.
    const struct { int life, want[3]; } lives[] = {{100, {83, 100, 120}}, {10, {10, 10, 10}}, {1000, {1000, 1000, 1000}},
                                                   {11, {9, 11, 13}}, {999, {832, 999, 1198}},
                                                   // the product exact: 60 x 0.8333333f is 49.9999988
                                                   {60, {49, 60, 72}}, {12, {9, 12, 14}}, {59, {49, 59, 70}}};
    for (const auto& l : lives)
        for (int d = 0; d < 3; ++d) {
            Level("objekt 3 key 0 4 0 end endoffile", d,
                  "Vyska 0 Rotace 0 Osy 0 Zivot " + std::to_string(l.life) + " endoffile");
            EXPECT_EQ(S().objects[0].life, uint32_t(l.want[d])) << l.life << " on " << d;
            TearDown();
        }

    Level("time 45 efekt 4 100 0 200 2 objekt 3 key 0 4 0 efekt 5 1 2 3 1 endoffile", 1);
    EXPECT_EQ(game->bonusTime, 45);
    // "efekt" ends the object's block and at the same time begins a placement of its own, so both
    // effects are stored although no "end" is written.
    ASSERT_EQ(S().placementCount, 2);
    EXPECT_EQ(S().placements[0].stage, 2);
    EXPECT_EQ(S().placements[0].z, 200);
    EXPECT_EQ(S().placements[1].effect, 5);          // the block's closing word may be "efekt"
    EXPECT_EQ(game->effects.usedEmitters, 1);        // only the second is in stage 1
}

// Keys beyond a million units of the origin are left out with a row; the height counts as stored.
TEST_F(Placement, KeysOutOfReachAreLeftOut)
{
    struct Case { const char* key; int32_t storedY; const char* row; };
    // Heights are stored 4 lower than written, and the limit applies to the result: -999996
    // becomes -1000000 and stays, -999997 becomes -1000001 and goes. The lowest 32-bit height must
    // be refused too, not wrap round to a large positive one. A number too long for 32 bits is
    // read as 2147483647.
    const Case cases[] = {
        {"1000000 1000004 -1000000", 1000000, nullptr},
        {"0 -999996 0", -1000000, nullptr},
        {"0 -999997 0", 0, "Warning: Objekt 0: key 0, -999997, 0 je mimo svet (+-1000000), key vynechavam."},
        {"2147483647 4 300", 0, "Warning: Objekt 0: key 2147483647, 4, 300 je mimo svet (+-1000000), key vynechavam."},
        {"99999999999 4 0", 0, "Warning: Objekt 0: key 2147483647, 4, 0 je mimo svet (+-1000000), key vynechavam."},
        {"5 -2147483648 5", 0, "Warning: Objekt 0: key 5, -2147483648, 5 je mimo svet (+-1000000), key vynechavam."},
        {"-1000001 4 0", 0, "Warning: Objekt 0: key -1000001, 4, 0 je mimo svet (+-1000000), key vynechavam."},
    };
    for (const Case& c : cases) {
        // The second key keeps the object in the level when the first is refused, since an object
        // without keys is left out. Its height 11 is stored as 7, so it is easy to recognise once
        // it moves up to slot 0.
        Level(std::string("objekt 3 key ") + c.key + " key 7 11 7 end endoffile", 1);
        ASSERT_EQ(S().objectCount, 1) << c.key;
        const ObjectInstance& o = S().objects[0];
        EXPECT_EQ(Complaints(), c.row ? Rows{c.row} : Rows{}) << c.key;
        EXPECT_EQ(o.keyCount, c.row ? 1 : 2) << c.key;
        EXPECT_EQ(o.keyY[0], c.row ? 7 : c.storedY) << c.key;
        EXPECT_FALSE(game->quit);
        // After the last round the framework calls TearDown once more, with no new game in
        // between, so it has to bear being repeated.
        TearDown();
    }
}

TEST_F(Placement, WhatTheFormatWriterPlacesIsWhatLoads)
{
    fmt::LevelText t;
    t.time = 140;
    fmt::PlacedObjectText a;
    a.model = 3; a.stage1 = 2; a.stage2 = 3; a.alt = true; a.keys = {{10, 20, 30}, {40, 50, 60}};
    fmt::PlacedObjectText b;
    // Entry 1 is the difficulty this level is loaded with, so b must be missing from the result
    // and c moves up to slot 1.
    b.model = 3; b.filtered = true; b.difficulty[1] = 0; b.keys = {{1, 2, 3}};
    fmt::PlacedObjectText c;
    c.model = 3; c.keys = {{-7, 4, 9}};
    t.objects = {a, b, c};
    t.effects = {{12, 100, 110, 120, 2}};
    std::string text, error;
    ASSERT_TRUE(fmt::WriteLevelText(t, &text, &error)) << error;
    Level(text, 1);
    EXPECT_EQ(Complaints(), Rows{});
    EXPECT_EQ(game->bonusTime, 140);
    ASSERT_EQ(S().objectCount, 2);                   // b is not on Normal
    const ObjectInstance& o = S().objects[0];
    EXPECT_EQ(o.stage1, 2);
    EXPECT_EQ(o.stage2, 3);
    EXPECT_EQ(o.alternative, 1);
    EXPECT_EQ(o.keyCount, 2);
    // The same drop of 4 as in the keys above: 50 is stored as 46.
    EXPECT_EQ(o.keyY[1], 46);
    EXPECT_EQ(S().objects[1].keyX[0], -7);
    ASSERT_EQ(S().placementCount, 1);
    // A placed effect keeps its number as written, unlike the effect of a script action, and its
    // height 110 is not lowered as a key's is.
    EXPECT_EQ(S().placements[0].effect, 12);
    EXPECT_EQ(S().placements[0].y, 110);
    EXPECT_EQ(S().placements[0].stage, 2);
}

TEST_F(Placement, WhatTheTablesCannotHoldIsLeftOutWithARow)
{
    // The unknown model and the object without keys take no slot, so the third object, with its
    // eleven keys, is still reported as object 0.
    std::string t = "objekt 30 key 0 0 0 end objekt 3 end objekt 3 ";
    for (int k = 0; k < 11; ++k) t += "key " + std::to_string(k) + " 4 0 ";
    t += "end ";
    // With the object already stored this makes 151 for a table of 150, so the last one is
    // dropped.
    for (int i = 0; i < 150; ++i) t += "objekt 3 key 1 4 1 end ";
    for (int i = 0; i < 71; ++i) t += "efekt 1 0 0 0 1 ";
    // The effect table is already full here, yet the unknown number and the effect with three
    // numbers instead of five still get rows of their own.
    t += "efekt 40 0 0 0 1 efekt 2 0 0 endoffile";
    Level(t, 1);
    EXPECT_EQ(S().objectCount, 150);
    EXPECT_EQ(S().objects[0].keyCount, 10);
    EXPECT_EQ(S().placementCount, 70);
    EXPECT_EQ(Complaints(), (Rows{"Warning: Objekt 0: model 30 neexistuje, objekt vynechavam.",
                                  "Warning: Objekt 0 nema zadny key, objekt vynechavam.",
                                  "Warning: Objekt 0: vic nez 10 keyu, key vynechavam.",
                                  "Warning: Vic nez 150 objektu v levelu, objekt s modelem 3 vynechavam.",
                                  "Warning: Vic nez 70 efektu v levelu, efekt vynechavam.",
                                  "Warning: Efekt 40 v levelu neexistuje, vynechavam ho.",
                                  "Warning: Efekt v levelu nema pet cisel, vynechavam ho."}));
    // The save file left by the load is read back with the tools' reader, to show that tables
    // filled to their limits, 150 objects and 70 effects, are written whole.
    fmt::ObjectState saved;
    std::string error, bytes = h->ReadFile("data/save.dat");
    EXPECT_TRUE(fmt::ReadObjectState(fmt::Bytes(bytes.begin(), bytes.end()), &saved, &error)) << error;
    EXPECT_EQ(saved.objects.size(), 150u);
    EXPECT_EQ(saved.effects.size(), 70u);
}

} // namespace
