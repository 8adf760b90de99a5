// Hostile files in the demo campaign, played through the real main loop on the recording device:
// a script turn no action can take, keys past 32 bits in the level text and in the checkpoint,
// a model vertex far too high, a heal of INT_MIN, and a pipe in place of the checkpoint. Each
// leaves its row and the game running.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "game/core/Settings.h"
#include "game/input/Input.h"
#include "game/shell/Game.h"
#include "tests/core/LogRows.h"
#include "tests/harness/DemoCampaign.h"
#include "tests/harness/Harness.h"

namespace {

using Rows = std::vector<std::string>;

// Copies the bytes of the first entry with exactly this name. An unknown name gives an empty
// string, so the callers check a find position or a size before they edit.
std::string Entry(const demo::Output& c, const std::string& name)
{
    for (const fmt::PakEntry& e : c.data)
        if (e.name == name) return std::string(e.data.begin(), e.data.end());
    return "";
}

// Works on the campaign in memory and adds no entry for an unknown name. Call it before Begin(),
// which writes the campaign to disk; a change made later does not reach the running game.
void Replace(demo::Output* c, const std::string& name, const fmt::Bytes& bytes)
{
    for (fmt::PakEntry& e : c->data)
        if (e.name == name) e.data = bytes;
}
void Replace(demo::Output* c, const std::string& name, const std::string& text)
{
    Replace(c, name, fmt::Bytes(text.begin(), text.end()));
}

// The order in a test is SetUp() for a fresh campaign, edits through Replace(), Begin() to write
// it and start the game, then Play() and the checks. The edits and the expected rows share model,
// the model of the level's first object.
class HostileCampaign : public ::testing::Test {
protected:
    void SetUp() override
    {
        campaign = Campaign();
        std::istringstream level(Entry(campaign, "level1.txt"));
        std::string w;
        // Stops just after the first "objekt", so the next read takes that object's model number.
        // With no such word the stream has failed, the read leaves model at its initial -1 and the
        // assertion stops the test.
        while (level >> w && w != "objekt") {}
        level >> model;
        ASSERT_GE(model, 0);
    }
    // The campaign as changed so far, level 1 started the way the shop's play item starts it.
    void Begin()
    {
        harness::Options o;
        o.music = false;
        o.sound = false;
        // The harness comes first because the campaign and setup.dat go into its directory, and
        // both must be there before Init() starts the game.
        h = std::make_unique<harness::Harness>(o);
        ASSERT_TRUE(h->Ready());
        std::string error;
        ASSERT_TRUE(demo::WriteCampaign(campaign, h->directory, false, false, &error)) << error;
        Settings s = SettingsDefaults();
        s.sound = 255;
        s.music = 255;
        s.logging = 1;
        s.windowed = 1;
        // The settings go out as the raw bytes of the struct followed by four zero bytes, so a
        // change to the layout of Settings changes this file too.
        ASSERT_TRUE(h->WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0')));
        game = new Game(h->platform);
        gGame = game;
        ASSERT_TRUE(game->Init(h->window.get()));
        game->difficulty = 1;
        game->LoadWeapons();
        game->level = 1;
        game->health = game->startHealth = 100;
        game->mode = 7 + 40;
        game->nextMode = 0;
        game->modeTimer = 0;
        // Starting takes many passes. The cap of 400 passes, 6.8 s of game time, turns a start
        // that never reaches mode 0 into a failed assertion instead of an endless loop.
        for (int f = 0; f < 400 && game->mode != 0; ++f) Play(1);
        ASSERT_EQ(game->mode, 0);
    }
    void TearDown() override
    {
        // The game goes before the harness, whose platform and window it was given. Everything is
        // nulled, so a second TearDown() does no harm: the tests that loop over cases call it
        // themselves and the framework calls it once more.
        delete game;
        game = nullptr;
        gGame = nullptr;
        gSettings = SettingsDefaults();
        h.reset();
    }
    // Passes of 17 ms, walking forward and firing every other pass when asked.
    void Play(int frames, bool walk = false)
    {
        // A game that quits ends the passes early, which is why the tests check quit after
        // playing.
        for (int f = 0; f < frames && !game->quit; ++f) {
            h->input.ReleaseAllKeys();
            if (walk) h->input.SetKey(input::Key::Up, true);
            // Button 0 is down on even passes and up on odd ones, so that firing is a row of
            // separate presses rather than one long hold.
            h->input.SetButton(0, walk && f % 2 == 0);
            h->clock.Advance(17);
            game->RunPass();
        }
    }
    // Dies and waits for the restart from the checkpoint.
    void DieAndRestart()
    {
        game->health = 0;
        Play(60);
        // Mode 0 alone would not do, as the game may still be in it just after the death; health
        // above 0 shows that the restart has happened.
        for (int f = 0; f < 400 && !(game->mode == 0 && game->health > 0); ++f) Play(1);
        ASSERT_EQ(game->mode, 0);
    }
    Rows Complaints() const
    {
        Rows out;
        // rfind with position 0 matches at the start of the row alone, so a row that merely
        // mentions an error further on is not taken.
        for (const std::string& r : LogRows())
            if (r.rfind("Error: ", 0) == 0 || r.rfind("Warning: ", 0) == 0) out.push_back(r);
        return out;
    }
    std::string Name(const char* ext) const { return "object" + std::to_string(model) + ext; }

    demo::Output campaign;
    std::unique_ptr<harness::Harness> h;
    Game* game = nullptr;
    int model = -1;
};

TEST_F(HostileCampaign, AScriptTurnNoActionTakesIsWrappedAndTheGamePlaysOn)
{
    // The mended turns are remainders of 360 that keep their sign: -1000000 is -2777 * 360 - 280,
    // and -2147483648 is -5965232 * 360 - 128.
    const struct { const char* turn; const char* mended; } cases[] = {{"-1000000", "-280"}, {"-2147483648", "-128"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turn);
        // The framework has already run SetUp() once. Running it again per case brings back the
        // unchanged campaign, so the edit of one case does not pile up on the last.
        SetUp();
        std::string script = Entry(campaign, Name(".txt"));
        const size_t at = script.find("Event nicnapraci");
        ASSERT_NE(at, std::string::npos);
        // "Event nicnapraci" has 16 characters and one separator follows, so 17 lands at the start
        // of the event's actions and the new one becomes akce 0 in the expected row.
        script.insert(at + 17, std::string("pohyb 0 otoceni ") + c.turn + " doba 500 ");   // its first action
        Replace(&campaign, Name(".txt"), script);
        Begin();
        Play(300, true);
        EXPECT_FALSE(game->quit);
        const Rows complaints = Complaints();
        ASSERT_FALSE(complaints.empty());
        EXPECT_EQ(complaints[0], "Warning: Model " + std::to_string(model) + ", event 0, akce 0: otoceni " + c.turn +
                                     " je prilis velke, pouzivam " + c.mended + ".");
        for (const std::string& r : complaints) EXPECT_EQ(r.find("Moc velka rotace"), std::string::npos);
        TearDown();
    }
}

TEST_F(HostileCampaign, LevelKeysPastTheWorldAreLeftOut)
{
    std::string level = Entry(campaign, "level1.txt");
    // The search for a key starts at the first "objekt", so the new keys belong to object 0, as
    // the rows say. They go in before its first own key, which stays as it was.
    const size_t at = level.find(" key ", level.find("objekt"));
    ASSERT_NE(at, std::string::npos);
    level.insert(at, " key 2147483647 4 300 key 99999999999 4 0");
    Replace(&campaign, "level1.txt", level);
    Begin();
    Play(200, true);
    EXPECT_FALSE(game->quit);
    // 99999999999 does not fit in 32 bits and is reported as 2147483647, the largest int32. Both
    // keys then fail the world's limit and each gets its own row.
    EXPECT_EQ(Complaints(), (Rows{"Warning: Objekt 0: key 2147483647, 4, 300 je mimo svet (+-1000000), key vynechavam.",
                                  "Warning: Objekt 0: key 2147483647, 4, 0 je mimo svet (+-1000000), key vynechavam."}));
    // Leaving out the bad keys must not cost the object the keys it had of its own.
    EXPECT_GT(game->objects.objects[0].keyCount, 0);
}

// The checkpoint of this run with the first record changed, then a death: it is refused whole and
// the stage starts again from the level's own text.
TEST_F(HostileCampaign, ACheckpointOutOfReachIsRefusedAtTheRestart)
{
    struct Case { const char* what; size_t offset; int32_t value; };
    // Offsets count from the start of the first record, which begins at byte 6 of the file: offset
    // 288 is written at byte 294. The size check before the write covers all of them.
    const Case cases[] = {{"turns INT_MIN", 40, INT32_MIN}, {"key -2^31", 288, INT32_MIN},
                          {"key 2147483520", 368, 2147483520}, {"keys 2e9", 328, 2000000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Begin();
        Play(30);
        // The file is the one this run wrote, so apart from the changed numbers it is a checkpoint
        // the game would take.
        std::string save = h->ReadFile("data/save.dat");
        ASSERT_GT(save.size(), 6u + 480);
        const int objects = game->objects.objectCount;
        // The turns are twenty int32 values in a row from offset 40, file bytes 46 to 125; the
        // other cases change one value of 4 bytes.
        const size_t first = c.offset == 40 ? 20 : 1;   // all twenty turns, or one key
        for (size_t k = 0; k < first; ++k) std::memcpy(&save[6 + c.offset + 4 * k], &c.value, 4);
        ASSERT_TRUE(h->WriteFile("data/save.dat", save));
        // Rows up to here belong to the start. Counting them before the death lets the check below
        // look at what the restart itself logged.
        const size_t mark = LogRows().size();
        DieAndRestart();
        Play(200, true);
        EXPECT_FALSE(game->quit);
        Rows rows = LogRows(), errors;
        for (size_t k = mark; k < rows.size(); ++k)
            if (rows[k].rfind("Error: ", 0) == 0) errors.push_back(rows[k]);
        EXPECT_EQ(errors, Rows{"Error: Soubor data\\save.dat: objekt 0 ma souradnice nebo otoceni mimo rozsah - "
                               "nenahravam ho."});
        EXPECT_EQ(game->objects.objectCount, objects);   // from level1.txt again
        TearDown();
    }
}

TEST_F(HostileCampaign, AModelVertexFarTooHighLeavesTheModelOut)
{
    std::string mdl = Entry(campaign, Name(".mdl"));
    ASSERT_GT(mdl.size(), 4u);
    uint16_t indices = 0;
    std::memcpy(&indices, &mdl[2], 2);
    const float height = 1e5f;
    // The indices are 2 bytes each after a head of 4 bytes, with their count at byte 2, and the
    // vertices follow them. With 300 indices the first height would be at byte 4 + 600 = 604.
    std::memcpy(&mdl[4 + 2 * size_t(indices)], &height, 4);   // phase 0, vertex 0
    Replace(&campaign, Name(".mdl"), mdl);
    Begin();
    Play(300, true);
    EXPECT_FALSE(game->quit);
    const Rows complaints = Complaints();
    ASSERT_FALSE(complaints.empty());
    EXPECT_EQ(complaints[0], "Error: Soubor " + Name(".mdl") + ": faze 0, vertex 0: vyska 100000 mimo rozsah, model "
                                                               "vynechavam.");
}

TEST_F(HostileCampaign, AHealOfIntMinFillsTheHealthOnly)
{
    // The last effect of effects.txt becomes a heal of INT_MIN, placed where the player starts.
    std::string effects = Entry(campaign, "effects.txt");
    std::istringstream words(effects);
    std::string w;
    // Effects are numbered from 0, so the count of those present is the number of the one added:
    // after three effects the new one is 3. The level text and the expected row use the same
    // number.
    int count = 0;
    while (words >> w) count += w == "effect";
    effects.insert(effects.rfind("endoffile"), "effect particles 0 damage -2147483648 0 end\n");
    Replace(&campaign, "effects.txt", effects);
    std::string level = Entry(campaign, "level1.txt");
    level.insert(level.rfind("endoffile"), "efekt " + std::to_string(count) + " 0 0 0 1\n");
    Replace(&campaign, "level1.txt", level);
    Begin();
    EXPECT_EQ(game->health, game->startHealth);
    // The health is full after Begin(), where a heal would not show. From 30 it must rise, and
    // although the mended effect heals by 1000000 it has to stop at startHealth, which is 100.
    game->health = 30;
    game->StartStagePlacements();                    // as the restart does
    EXPECT_EQ(game->health, game->startHealth);
    Play(100, true);
    EXPECT_FALSE(game->quit);
    EXPECT_GT(game->health, 0);
    EXPECT_LE(game->health, game->startHealth);
    EXPECT_EQ(Complaints(), Rows{"Warning: &nbsp;&nbsp;&nbsp;&nbsp;Efekt " + std::to_string(count) +
                                 ": damage -2147483648 mimo +-1000000, pouzivam -1000000."});
}

TEST_F(HostileCampaign, APipeAsTheCheckpointIsRefusedWithoutWaiting)
{
    Begin();
    Play(30);
    // mkfifo() fails when the path exists, so the real checkpoint goes first. This has to come
    // after Begin() and the passes, once the game has made its own file.
    std::remove(h->Path("data/save.dat").c_str());
    ASSERT_EQ(mkfifo(h->Path("data/save.dat").c_str(), 0600), 0);
    DieAndRestart();                                 // would wait for ever in open()
    Play(100, true);
    EXPECT_FALSE(game->quit);
    EXPECT_EQ(Complaints(), Rows{"Error: Soubor data\\save.dat neni obycejny soubor - nenahravam ho."});
}

} // namespace
