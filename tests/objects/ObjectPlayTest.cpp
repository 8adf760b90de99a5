// The objects of the demo campaign in play, through the real main loop on the recording device:
// the level start with its sky box rows, the level-1 door that blocks while closed and lets the
// player through once open, the level-3 lift that carries a player holding no key and leaves one
// across the room alone, a pick-up in place, and a death that restarts the stage with the objects
// the checkpoint stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/Settings.h"
#include "game/input/Input.h"
#include "game/shell/Game.h"
#include "game/world/BspTree.h"
#include "game/world/LevelMap.h"
#include "tests/core/LogRows.h"
#include "tests/harness/DemoCampaign.h"
#include "tests/harness/Harness.h"
#include "tests/objects/ObjectRows.h"

namespace {

class ObjectPlay : public ::testing::Test {
protected:
    void Begin(int level, uint8_t logging = 2)
    {
        harness::Options o;
        o.music = false;
        o.sound = false;
        h = std::make_unique<harness::Harness>(o);
        ASSERT_TRUE(h->Ready());
        std::string error;
        ASSERT_TRUE(demo::WriteCampaign(Campaign(), h->directory, false, false, &error)) << error;
        Settings s = SettingsDefaults();
        s.sound = 255;
        s.music = 255;
        s.logging = logging;
        s.windowed = 1;
        s.skybox = 1;
        ASSERT_TRUE(h->WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0')));
        game = new Game(h->platform);
        gGame = game;
        ASSERT_TRUE(game->Init(h->window.get()));
        game->level = level;
        game->stage = 1;
        game->mode = game->nextMode = 0;
        mark = LogRows().size();
        ASSERT_TRUE(game->InitLevel());
        game->modeTimer = 5000;
    }
    void TearDown() override
    {
        delete game;
        game = nullptr;
        gGame = nullptr;
        gSettings = SettingsDefaults();
        h.reset();
    }
    // Frames of play of ms each through the real pass, with the given keys held.
    void Play(int frames, int ms = 17, std::initializer_list<uint8_t> keys = {})
    {
        for (int f = 0; f < frames; ++f) {
            h->input.ReleaseAllKeys();
            for (uint8_t k : keys) h->input.SetKey(k, true);
            h->clock.Advance(ms);
            game->RunPass();
        }
    }
    int FirstOfModel(int model) const
    {
        for (int i = 0; i < game->objects.objectCount; ++i)
            if (game->objects.objects[i].model == model && game->objects.objects[i].stage1 == game->stage) return i;
        return -1;
    }
    std::vector<std::string> NewRows() const
    {
        std::vector<std::string> rows = LogRows();
        return std::vector<std::string>(rows.begin() + static_cast<long>(std::min(mark, rows.size())), rows.end());
    }

    std::unique_ptr<harness::Harness> h;
    Game* game = nullptr;
    size_t mark = 0;
};

constexpr double Pi = 3.141592653589793;

TEST_F(ObjectPlay, TheLevelStartEndsWithTheObjectsAndTheSkyBox)
{
    Begin(1);
    const std::vector<std::string> rows = NewRows();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(rows.end() - 4, rows.end()),
              (std::vector<std::string>{"Loadmodels ok.", "Nahravam Skybox...", "Skybox nahrany OK...",
                                        "Inicializace hry OK."}));
    for (const std::string& r : rows) {
        EXPECT_NE(r.rfind("Error:", 0), 0u) << r;
        EXPECT_NE(r.rfind("Warning:", 0), 0u) << r;
    }
    for (const gfx::Texture* face : game->objects.skyboxFace) EXPECT_NE(face, nullptr);
    // The shut-down releases the objects with their buffers, before the panels go.
    mark = LogRows().size();
    delete game;
    game = nullptr;
    gGame = nullptr;
    const std::vector<std::string> down = NewRows();
    const std::vector<std::string> release = ObjectReleaseRows();
    auto at = std::search(down.begin(), down.end(), release.begin(), release.end());
    ASSERT_NE(at, down.end());
    auto panels = std::find(down.begin(), down.end(), "Textury panelu odstraneny.");
    EXPECT_LT(at, panels);
}

TEST_F(ObjectPlay, TheLevelOneDoorBlocksWhileClosedAndOpensWhenWalkedTo)
{
    Begin(1, 1);
    const int door = FirstOfModel(4);
    ASSERT_GE(door, 0);
    const ObjectInstance& d = game->objects.objects[door];
    ASSERT_EQ(d.x, 1024.0f);
    ASSERT_EQ(d.y, 0.0f);

    // Put down right in front of it (already near, so nothing tells it the player came): walking
    // on runs into the closed door.
    game->position[0] = game->previousPosition[0] = 900;
    game->yaw = Pi / 2;
    Play(60, 17, {input::Key::Up});
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_LT(game->position[0], 1024 - 8 - 15 + 0.5);
    EXPECT_GT(game->position[0], 990.0);

    // Back out of its reach, then towards it again: it rises and the way is free.
    game->yaw = -Pi / 2;
    Play(60, 17, {input::Key::Up});
    ASSERT_LT(game->position[0], 1024 - 400.0);
    game->yaw = Pi / 2;
    float highest = 0;
    for (int f = 0; f < 120 && game->position[0] < 1200; ++f) {
        Play(1, 17, {input::Key::Up});
        highest = std::max(highest, d.y);
    }
    EXPECT_GT(highest, 120.0f);                      // above the head when the player went through
    EXPECT_GT(game->position[0], 1200.0);
    EXPECT_NE(game->health, 0);
}

TEST_F(ObjectPlay, TheLevelThreeLiftCarriesThePlayerUpWithNoKeyHeld)
{
    Begin(3, 1);
    gSettings.invulnerable = 1;                      // the level's soldiers shoot at a rider too
    const int lift = FirstOfModel(5);
    ASSERT_GE(lift, 0);
    const ObjectInstance& l = game->objects.objects[lift];
    ASSERT_EQ(l.y, 0.0f);
    const float top = game->objects.models[5].height[0];
    game->position[0] = game->previousPosition[0] = l.x;
    game->position[1] = game->previousPosition[1] = l.y + top + 90 + 2;   // dropped onto it
    game->position[2] = game->previousPosition[2] = l.z;
    Play(60);                                        // standing on it, waiting for the ride
    EXPECT_NEAR(game->position[1], l.y + top + 90, 3.0);
    float lowest = l.y;
    for (int f = 0; f < 700 && l.y < 304; ++f) {
        Play(1);
        lowest = std::min(lowest, l.y);
        ASSERT_NEAR(game->position[1] - 90, l.y + top, 6.0) << "frame " << f << ", the lift at " << l.y;
    }
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_EQ(l.y, 304.0f);
    EXPECT_NEAR(game->position[1], 304 + top + 90, 6.0);
    EXPECT_NEAR(game->position[0], l.x, 1.0);        // carried straight up
}

// A player in the room's far corner, its box into both walls and the floor, while the objects run
// on their own: the lift riding across the room leaves it where it stands.
TEST_F(ObjectPlay, TheLevelThreeLiftLeavesAPlayerInTheCornerAcrossTheRoom)
{
    Begin(3, 1);
    gSettings.invulnerable = 1;
    const int lift = FirstOfModel(5);
    ASSERT_GE(lift, 0);
    const ObjectInstance& l = game->objects.objects[lift];
    Play(1);
    const double at[3] = {1410, 85, 10};
    for (int k = 0; k < 3; ++k) game->position[k] = game->previousPosition[k] = at[k];
    float lowest = l.y, highest = l.y;
    game->frameClock.frameTime = 17;
    for (int f = 0; f < 700; ++f) {
        game->UpdateObjects();
        lowest = std::min(lowest, l.y);
        highest = std::max(highest, l.y);
        for (int k = 0; k < 3; ++k) ASSERT_EQ(game->position[k], at[k]) << "frame " << f << ", axis " << k;
    }
    EXPECT_LT(lowest + 100, highest);               // the lift rode meanwhile
}

TEST_F(ObjectPlay, APickUpStandsInTheFirstRoomAndIsDrawn)
{
    Begin(1, 1);
    const int gem = FirstOfModel(6);
    ASSERT_GE(gem, 0);
    const ObjectInstance& g = game->objects.objects[gem];
    EXPECT_TRUE(ModelDrawable(game->objects.models[6]));
    EXPECT_EQ(game->objects.models[6].zmizet, 3);    // never solid: walked over
    // Face it from the start and look: it is on the visible list.
    game->yaw = std::atan2(g.x - game->position[0], g.z - game->position[2]);
    Play(2);
    bool listed = false;
    for (int i = 0; i < game->objects.visibleCount; ++i) listed |= game->objects.visible[i] == gem;
    EXPECT_TRUE(listed);
    EXPECT_GT(game->objectPolys, 0);
}

TEST_F(ObjectPlay, DyingRestartsTheStageWithTheObjectsOfTheCheckpoint)
{
    Begin(1, 1);
    ObjectInstance stored[MaxObjects];
    std::memcpy(stored, game->objects.objects, sizeof stored);
    const int count = game->objects.objectCount;
    Play(200);                                       // the soldiers walk their rounds
    bool moved = false;
    for (int i = 0; i < count; ++i) moved |= game->objects.objects[i].x != stored[i].x;
    ASSERT_TRUE(moved);

    game->health = 0;
    for (int f = 0; f < 100 && !(game->mode == 20 && game->modeTimer == 0); ++f) Play(1);
    ASSERT_EQ(game->mode, 20);                       // entering again, red
    ASSERT_EQ(game->objects.objectCount, count);
    for (int i = 0; i < count; ++i) {
        const ObjectInstance& o = game->objects.objects[i];
        EXPECT_EQ(o.x, stored[i].x) << i;
        EXPECT_EQ(o.z, stored[i].z) << i;
        EXPECT_EQ(o.action, stored[i].action) << i;
        EXPECT_EQ(o.currentKey, stored[i].currentKey) << i;
        EXPECT_EQ(o.life, stored[i].life) << i;
    }
}

TEST_F(ObjectPlay, AltEnterAndAFocusLossKeepTheObjectsDrawn)
{
    Begin(1, 1);
    const int gem = FirstOfModel(6);
    const ObjectInstance& g = game->objects.objects[gem];
    game->yaw = std::atan2(g.x - game->position[0], g.z - game->position[2]);
    Play(2);
    const int before = game->objectPolys;
    ASSERT_GT(before, 0);

    h->input.SetKey(input::Key::LMenu, true);
    h->input.SetKey(input::Key::Return, true);
    h->clock.Advance(17);
    game->RunPass();
    ASSERT_EQ(h->recorder->LastDevice()->Counters().resets, 1u);
    Play(3);
    EXPECT_EQ(game->objectPolys, before);
    EXPECT_NE(game->objects.vertexBuffer, nullptr);

    h->recorder->LastDevice()->LoseDevice();
    Play(2);
    EXPECT_FALSE(game->active);
    h->recorder->LastDevice()->RegainDevice();
    Play(4);
    EXPECT_TRUE(game->active);
    EXPECT_EQ(game->objectPolys, before);
}

} // namespace
