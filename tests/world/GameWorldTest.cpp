// The world inside Game: step "Map" of the level start-up, the device restore of the level
// buffers, and the map's rows at shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include "game/shell/Game.h"
#include "game/world/LevelMap.h"
#include "tests/harness/Harness.h"
#include "tests/world/WorldFixture.h"

using namespace worldtest;

namespace {

class GameWorldTest : public ::testing::Test {
protected:
    // Called by each test instead of SetUp, so that a test can write its stage files and choose
    // the log level first. A failed ASSERT in here leaves only Start; the test itself runs on.
    void Start(uint8_t logging = 2)
    {
        Settings s = SettingsDefaults();
        s.sound = 0;
        s.music = 0;
        s.logging = logging;
        ASSERT_TRUE(h.WriteFile("setup.dat", &s, sizeof s));
        WriteTextures(FixtureTextures());
        gGame = new Game(h.platform);
        ASSERT_TRUE(gGame->Init(h.window.get()));
    }
    void TearDown() override
    {
        // Deleting a null pointer does nothing, so a test that has already deleted the game only
        // needs to set gGame to null.
        delete gGame;
        gGame = nullptr;
        gSettings.logging = 0;
        LogStart();
    }
    // Gives rows.size() for a row that is absent. A chain of "less than" checks ending in
    // rows.size() therefore proves that every row exists and that they come in this order.
    static size_t IndexOf(const std::vector<std::string>& rows, const std::string& row)
    {
        return size_t(std::find(rows.begin(), rows.end(), row) - rows.begin());
    }
    harness::Harness h;
};

} // namespace

TEST_F(GameWorldTest, StepMapLoadsStageOneAndLowersTheStartToTheFloor)
{
    Stage s = TwoRooms();
    s.map.start[1] = 40;                             // 40 above the floor: 130 for the eye, lowered to 91
    WriteStage(s, 3, 1);
    Start();
    gGame->level = 3;
    // Stage 2 and the checkpoint flag are set to values the start-up has to undo; only stage 1 of
    // this level was written.
    gGame->stage = 2;
    gGame->checkpointRestart = true;
    ASSERT_TRUE(gGame->InitLevel());
    LevelMap* map = gGame->levelMap;
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->ready);
    EXPECT_EQ(map->level, 3u);
    EXPECT_EQ(map->stage, 1u);
    EXPECT_EQ(gGame->stage, 1);
    EXPECT_FALSE(gGame->checkpointRestart);
    EXPECT_EQ(gGame->resourceHolders[int(ResourceSlot::LevelMap)], map);
    EXPECT_EQ(gGame->startPosition[0], 50.0);
    // The eye starts at 40 + 90 = 130 and goes down in steps of 1. At 92 the probe is at y = 0, on
    // the floor plane and still open; at 91 it is at -1, in solid, and the lowering stops.
    EXPECT_EQ(gGame->startPosition[1], 91.0);        // the point 92 below the eye is solid from here
    EXPECT_EQ(gGame->startPosition[2], 50.0);
    std::vector<std::string> rows = LogRows();
    size_t begin = IndexOf(rows, Info("Inicializace hry:"));
    size_t scene = IndexOf(rows, Info("Nahravani sceny..."));
    size_t done = IndexOf(rows, Info(Indent + "Polygonu: 20, Vertexu: 80, Indexu: 120, Textur: 3 Lightmap: 2"));
    size_t ok = IndexOf(rows, Info("Inicializace hry OK."));
    EXPECT_LT(begin, scene);
    EXPECT_LT(scene, done);
    EXPECT_LT(done, ok);
    EXPECT_LT(ok, rows.size());
    EXPECT_EQ(std::string(gGame->loadingCaption), "Skybox");   // the last step after the map

    // A second start-up (a restart) keeps the map.
    ASSERT_TRUE(gGame->InitLevel());
    EXPECT_EQ(gGame->levelMap, map);
}

TEST_F(GameWorldTest, TheStartIsLoweredAtMostTwoHundredTimes)
{
    Stage s = TwoRooms();
    // With no solid anywhere the search for a floor can't succeed, so only the step limit ends it,
    // at 890.
    s.bsp.nodes = {Node(0, 0, 0, 1, 0, -1, true)};  // every point is in leaf 0
    s.map.start[1] = 1000;
    WriteStage(s);
    Start(1);
    ASSERT_TRUE(gGame->InitLevel());
    EXPECT_EQ(gGame->startPosition[1], 1000.0 + 90.0 - 200.0);
}

TEST_F(GameWorldTest, DeviceRestoreRemakesTheLevelBuffers)
{
    WriteStage(TwoRooms());
    Start();
    ASSERT_TRUE(gGame->InitLevel());
    LevelMap* map = gGame->levelMap;
    // An arbitrary position, so that the value checked after the restore can't simply be a
    // leftover.
    map->vertexWritePosition = 100;
    size_t mark = LogRows().size();
    ASSERT_TRUE(gGame->RestoreDevice());
    EXPECT_NE(map->vertexBuffer, nullptr);
    EXPECT_NE(map->indexBuffer, nullptr);
    EXPECT_EQ(map->vertexWritePosition, 65536u);
    std::vector<std::string> rows = LogRows();
    // Drops the rows from before the restore; the first load also fills the buffers and its row
    // would otherwise be found first.
    rows.erase(rows.begin(), rows.begin() + long(mark));
    size_t release = IndexOf(rows, Info("Uvolnuju buffery mapy..."));
    size_t filled = IndexOf(rows, Info("80 vertexu do bufferu vyplneno."));
    EXPECT_LT(release, filled);
    EXPECT_LT(filled, rows.size());
}

TEST_F(GameWorldTest, ShutDownDeletesTheMapWithItsRows)
{
    WriteStage(TwoRooms());
    Start(1);
    ASSERT_TRUE(gGame->InitLevel());
    delete gGame;
    // Keeps TearDown from deleting the game a second time.
    gGame = nullptr;
    std::vector<std::string> rows = LogRows();
    size_t bye = IndexOf(rows, Info("Ukonceni programu - uklidime po sobe..."));
    size_t map = IndexOf(rows, Info("Uvolnuju mapu..."));
    size_t freed = IndexOf(rows, Info("Uvolneni mapy OK..."));
    size_t end = IndexOf(rows, Info("Hotovo. Good bye!"));
    EXPECT_LT(bye, map);
    EXPECT_LT(map, freed);
    EXPECT_LT(freed, end);
    EXPECT_LT(end, rows.size());
}

TEST_F(GameWorldTest, TheStageChangeLoadsTheNextStagesMap)
{
    WriteStage(TwoRooms(), 1, 1);
    Stage second = TwoRooms();
    // A different start is the mark by which the second stage's map is recognised.
    second.map.start[0] = 250;
    WriteStage(second, 1, 2);
    Start(1);
    ASSERT_TRUE(gGame->InitLevel());
    EXPECT_EQ(gGame->levelMap->stage, 1u);
    gGame->stage = 2;
    // InitLevel would not do here, as it keeps a map that is already loaded. This call frees the
    // old map and loads the one for the current stage.
    gGame->LoadCurrentMap();
    ASSERT_NE(gGame->levelMap, nullptr);
    EXPECT_EQ(gGame->levelMap->stage, 2u);
    EXPECT_EQ(gGame->levelMap->start[0], 250);
    EXPECT_EQ(gGame->resourceHolders[int(ResourceSlot::LevelMap)], gGame->levelMap);
    std::vector<std::string> rows = LogRows();
    size_t freed = IndexOf(rows, Info("Uvolneni mapy OK..."));
    size_t loaded = IndexOf(rows, Error("Chyba - nelze otevrit soubor maps\\12map.dat."));
    EXPECT_LT(freed, rows.size());
    // An index equal to rows.size() means that the error row was not written.
    EXPECT_EQ(loaded, rows.size());                  // the second stage was there
    gGame->DeleteLevelMap();
    EXPECT_EQ(gGame->levelMap, nullptr);
    // The holder slot has to be emptied along with the pointer, or the device restore below could
    // reach a deleted map.
    EXPECT_EQ(gGame->resourceHolders[int(ResourceSlot::LevelMap)], nullptr);
    EXPECT_TRUE(gGame->RestoreDevice());             // nothing of the map is touched any more
}
