// Hostile data through the real main loop on the demo campaign: a model whose hit script blasts
// itself and its neighbour, and a checkpoint whose object faces a heading far out of range.
#include <gtest/gtest.h>

#include <cmath>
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

// Writes a changed demo campaign into the harness directory, runs the real Game on it pass by pass
// and checks the log rows and object state that result. Begin must come first: it takes a model
// and a place from the demo's own level, swaps in the test's script and starts level 1. Play then
// drives frames on the harness clock, and Complaints filters the log. gGame and gSettings are
// globals, so TearDown puts both back after each test.
std::string Entry(const demo::Output& c, const std::string& name)
{
    for (const fmt::PakEntry& e : c.data)
        if (e.name == name) return std::string(e.data.begin(), e.data.end());
    return "";
}

// Overwrites the bytes of entries that already carry this name. A name that isn't in the pak
// changes nothing and reports nothing, because no entry is added.
void Replace(demo::Output* c, const std::string& name, const std::string& text)
{
    for (fmt::PakEntry& e : c->data)
        if (e.name == name) e.data = fmt::Bytes(text.begin(), text.end());
}

class HostileData : public ::testing::Test {
protected:
    // The demo campaign with level 1's objects replaced by two of the first object's model, with
    // script as its object script; effect 'sting' (damage 1 over 300) added to effects.txt.
    void Begin(const std::string& script, bool sting = false)
    {
        demo::Output c = Campaign();
        std::istringstream level(Entry(c, "level1.txt"));
        std::string w;
        while (level >> w && w != "objekt") {}
        level >> model;
        while (level >> w && w != "key") {}
        level >> key[0] >> key[1] >> key[2];
        // model stays -1 when the level has no objekt word, and a failed number sets it to 0, so
        // both cases stop here.
        ASSERT_GT(model, 0);
        std::string effects = Entry(c, "effects.txt");
        std::istringstream words(effects);
        // Counted before the insertion below, the number of effects is also the number the added
        // one gets, since numbering starts at 0: after 12 effects the new one is 12.
        int count = 0;
        while (words >> w) count += w == "effect";
        if (sting) {
            effects.insert(effects.rfind("endoffile"), "effect particles 0 damage 1 300 end\n");
            Replace(&c, "effects.txt", effects);
        }
        std::string s = script;
        for (size_t p; (p = s.find("STING")) != std::string::npos;) s.replace(p, 5, std::to_string(count));
        Replace(&c, "object" + std::to_string(model) + ".txt", s);
        const std::string k = std::to_string(key[0]) + " " + std::to_string(key[1]) + " ";
        // Both objects share x and y and stand 60 apart along z, well inside the sting's 300, so
        // one blast reaches both.
        Replace(&c, "level1.txt", "objekt " + std::to_string(model) + " key " + k + std::to_string(key[2]) +
                                      " end objekt " + std::to_string(model) + " key " + k +
                                      std::to_string(key[2] + 60) + " end endoffile");

        harness::Options o;
        o.music = false;
        o.sound = false;
        h = std::make_unique<harness::Harness>(o);
        ASSERT_TRUE(h->Ready());
        std::string error;
        ASSERT_TRUE(demo::WriteCampaign(c, h->directory, false, false, &error)) << error;
        Settings st = SettingsDefaults();
        st.sound = 255;
        st.music = 255;
        st.logging = 1;
        st.windowed = 1;
        // setup.dat is the Settings struct byte for byte plus four zero bytes.
        ASSERT_TRUE(h->WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&st), sizeof st) +
                                                  std::string(4, '\0')));
        game = new Game(h->platform);
        gGame = game;
        ASSERT_TRUE(game->Init(h->window.get()));
        game->level = 1;
        game->stage = 1;
        game->mode = game->nextMode = 0;
        ASSERT_TRUE(game->InitLevel());
        game->modeTimer = 5000;
    }
    void TearDown() override
    {
        // The Game was built on h->platform, so it goes before the harness. Deleting a null
        // pointer does nothing, which covers a Begin that stopped early.
        delete game;
        game = nullptr;
        gGame = nullptr;
        gSettings = SettingsDefaults();
        h.reset();
    }
    // Keys are released and set again before each pass, so they count as held for the whole call.
    // Each pass moves the clock by 17, so 120 frames cover 2040.
    void Play(int frames, std::initializer_list<uint8_t> keys = {})
    {
        for (int f = 0; f < frames && !game->quit; ++f) {
            h->input.ReleaseAllKeys();
            for (uint8_t k : keys) h->input.SetKey(k, true);
            h->clock.Advance(17);
            game->RunPass();
        }
    }
    std::vector<std::string> Complaints() const
    {
        std::vector<std::string> out;
        for (const std::string& r : LogRows())
            if (r.rfind("Error: ", 0) == 0 || r.rfind("Warning: ", 0) == 0) out.push_back(r);
        return out;
    }

    std::unique_ptr<harness::Harness> h;
    Game* game = nullptr;
    int model = -1, key[3] = {};
};

const char* Header = "Vyska 0 Rotace 0 Osy 0 Zivot 100 Zmizet 0 Nepritel 0 Humanoid 0 Lit 1 Norotate 0 "
                     "Pohyb stoji doba 100 faze 0 doba 100 end ";

TEST_F(HostileData, AHitScriptThatBlastsItselfAndItsNeighbourKeepsTheGameRunning)
{
    // Every idle round stings both objects; each sting starts their hit scripts, which sting again.
    Begin(std::string(Header) + "Event nicnapraci efekt STING doba 200 end Event zasazenhracem efekt STING doba 200 end "
                                "endoffile",
          true);
    ASSERT_EQ(game->objects.objectCount, 2);
    Play(120);
    EXPECT_FALSE(game->quit);
    EXPECT_EQ(Complaints(), std::vector<std::string>{});
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(game->objects.objects[i].life, 0u);
        // No pass is running here, so no object may still be marked as inside a blast, and the
        // depth below must be back at 0.
        EXPECT_EQ(game->combat.inBlast[i], false);
    }
    EXPECT_EQ(game->objects.objects[0].eventNumber, EventHit);  // the stings landed
    EXPECT_EQ(game->combat.blastDepth, 0);
}

TEST_F(HostileData, ACheckpointHeadingFarOutOfRangeAimsAndANonFiniteOneIsRefused)
{
    // The object stands still for a minute; coming near makes it shoot (effect 1 is a shot).
    Begin(std::string(Header) + "Event nicnapraci doba 60000 end Event blizkohrace efekt 1 doba 60000 end endoffile");
    ASSERT_EQ(game->objects.objectCount, 2);
    const double view[2] = {std::sin(game->yaw), std::cos(game->yaw)};   // where the Up key walks
    for (float heading : {3e8f, std::nanf("")}) {
        SCOPED_TRACE(heading);
        // The first object 420 ahead of the start (outside the near circle of 387), facing heading.
        std::string save = h->ReadFile("data/save.dat");
        ASSERT_EQ(save.size(), 6u + 2 * 480);
        // The loader stores a key's y as the file value less 4, so the record needs the lowered
        // height.
        const float at[3] = {float(game->startPosition[0] + 420 * view[0]), float(key[1] - 4),
                             float(game->startPosition[2] + 420 * view[1])};
        const int32_t keyAt[3] = {int32_t(at[0]), int32_t(at[1]), int32_t(at[2])};
        for (int a = 0; a < 3; ++a) {
            // Moves the whole record: the first key of each axis (tables 40 bytes apart), both
            // integers of the axis's pair at 412 and 416, and the float position at 436. Leaving
            // one out would keep part of the object at its old place.
            std::memcpy(&save[6 + 288 + 40 * a], &keyAt[a], 4);
            std::memcpy(&save[6 + 412 + 8 * a], &keyAt[a], 4);
            std::memcpy(&save[6 + 416 + 8 * a], &keyAt[a], 4);
            std::memcpy(&save[6 + 436 + 4 * a], &at[a], 4);
        }
        std::memcpy(&save[6 + 456], &heading, 4);
        ASSERT_TRUE(h->WriteFile("data/save.dat", save));
        const size_t mark = LogRows().size();
        game->health = 0;                                        // dies: the restart reads the checkpoint
        // The mode is still 0 when health drops, so these 60 frames let the death begin; without
        // them the loop below would end at once.
        Play(60);
        for (int f = 0; f < 200 && game->mode != 0; ++f) Play(1);
        ASSERT_EQ(game->mode, 0);
        Play(40, {input::Key::Up});
        EXPECT_FALSE(game->quit);
        std::vector<std::string> rows = LogRows(), errors;
        for (size_t k = mark; k < rows.size(); ++k)
            if (rows[k].rfind("Error: ", 0) == 0) errors.push_back(rows[k]);
        if (std::isnan(heading)) {
            EXPECT_EQ(errors, std::vector<std::string>{"Error: Soubor data\\save.dat: objekt 0 je poskozeny - nenahravam ho."});
        } else {
            EXPECT_EQ(errors, std::vector<std::string>{});
            EXPECT_EQ(game->objects.objects[0].eventNumber, EventNear);   // it came to shooting
            // The aim leaves the stored value as it was loaded, so exact equality holds.
            EXPECT_EQ(game->objects.objects[0].heading, heading);
        }
    }
}

}  // namespace
