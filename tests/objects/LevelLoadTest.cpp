// A level's objects through LoadLevelObjects: the rows of a start from level%d.txt and of one from
// the pre-built state file, the stage change, the checkpoint and the restart after death.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "game/core/Settings.h"
#include "tests/objects/LoadFixture.h"
#include "tests/objects/ObjectRows.h"

using namespace loadtest;

namespace {

// Runs LoadLevelObjects and the checkpoint functions on a Game whose pak files each test fills,
// and compares log rows, object records and the bytes of data/save.dat. Put and PutModel only
// collect entries; Start writes the paks and builds the Game, so entries have to be put before it.
// A level load takes the level text if there is one, else the state file, and on success writes
// the checkpoint, which later restores read back. Mark limits NewRows to what is logged after it,
// and Start ends with one.
constexpr const char* LevelOne =
    "time 90\n"
    "objekt 3 1 2 alt\n key 100 4 200\n key 300 4 200\nend\n"
    "objekt 5\n key 0 0 0\nend\n"
    "efekt 4 10 20 30 1\n"
    "endoffile\n";

class LevelLoad : public LoadGame {
protected:
    void SetUp() override
    {
        // The two models cover different loads: 3 has an alternative texture, a movement and an
        // event, while 5 has none of these but two phases and a bmp.
        PutModel(3, Triangle(), IdleScript, true);
        PutObject("object5.bmp", Bmp(Flat(16, 16)));
        Put("object5.mdl", Mdl(Triangle(2)));
        Put("object5.txt", Text("Vyska 0 Rotace 0 Osy 0 Zivot 10 endoffile"));
        Put("level1.txt", Text(LevelOne));
    }
    fmt::Bytes SaveFile() { std::string s = h->ReadFile("data/save.dat"); return fmt::Bytes(s.begin(), s.end()); }
};

Rows Model3Rows()
{
    // The MAX row carries the triangle's largest radius, 20, and greatest height, 30; a second
    // phase, lifted by 1, gives 31 in model 5's rows.
    return Join({{N4 + "Nahravam model c. 3", "Nahravam texturu...", "Model ma alternativni texturu."},
                 GeometryRows(3, 3, 3, 1), IdleScriptRows(), {"MAX 20.00 30.00 0.00"}});
}

TEST_F(LevelLoad, ALevelStartWritesItsRowsAndPlacesItsObjects)
{
    Start();
    ASSERT_TRUE(game->LoadLevelObjects());
    // The order is part of the check: a model loads between its object's heading row and that
    // object's key rows, and the effect placement comes after the objects.
    const Rows expected = Join({
        {"Vytvarim buffery pro modely...", "Vytvarim Vertex Buffer pro objekty.", "Vytvarim Index Buffer pro objekty",
         "Nahravam modely...", "Nahravam udaje o modelech v levelu..", "Existuje textovy soubor - nahravam z nej",
         "Objekt 0: 3:"},
        Model3Rows(),
        {N4 + "key: 100, 0, 200", N4 + "key: 300, 0, 200", "Objekt 1: 5:", N4 + "Nahravam model c. 5",
         "Nahravam texturu...", "Alt texture nicht loaded."},
        GeometryRows(5, 3, 3, 2),
        {"MAX 20.00 30.00 0.00", "MAX 20.00 31.00 0.00", N4 + "key: 0, -4, 0", "Novy efekt 4",
         "...ok", "Loadmodels ok."},
    });
    EXPECT_EQ(NewRows(), expected);

    const ObjectSystem& s = game->objects;
    EXPECT_TRUE(s.levelLoaded);
    EXPECT_EQ(game->bonusTime, 90);
    ASSERT_EQ(s.objectCount, 2);
    const ObjectInstance& a = s.objects[0];
    EXPECT_EQ(a.model, 3);
    EXPECT_EQ(a.stage1, 1);
    EXPECT_EQ(a.stage2, 2);
    EXPECT_EQ(a.alternative, 1);
    EXPECT_EQ(a.keyCount, 2);
    EXPECT_EQ(a.keyY[0], 0);                         // the file value - 4
    EXPECT_EQ(a.keyX[1], 300);
    // The object starts at its first key, 100 4 200 in the file, with y lowered to 0.
    EXPECT_EQ(a.x, 100.0f);
    EXPECT_EQ(a.y, 0.0f);
    EXPECT_EQ(a.z, 200.0f);
    EXPECT_EQ(a.actionTargetX, 100);
    EXPECT_EQ(a.life, 60u);
    EXPECT_EQ(a.facingKey, 100);
    EXPECT_EQ(a.atKey, 1);
    EXPECT_EQ(a.event.actionCount, 1);               // event 0 of its model runs
    EXPECT_EQ(a.event.duration[0], 500);
    // Object 1 gives no stages in the text, which loads as stage 1 and second stage 0.
    EXPECT_EQ(s.objects[1].stage1, 1);
    EXPECT_EQ(s.objects[1].stage2, 0);
    EXPECT_EQ(s.objects[1].life, 10u);
    ASSERT_EQ(s.placementCount, 1);
    EXPECT_EQ(s.placements[0].effect, 4);
    EXPECT_EQ(s.placements[0].x, 10);
    EXPECT_EQ(s.placements[0].stage, 1);
    EXPECT_EQ(game->effects.usedEmitters, 1);        // started: it is in this stage
    EXPECT_NE(s.mainTexture[3], nullptr);
    EXPECT_EQ(Desc(s.altTexture[3]).format, gfx::Format::R5G6B5);
    EXPECT_EQ(s.altTexture[5], nullptr);
    EXPECT_NE(s.vertexBuffer, nullptr);
    EXPECT_NE(s.indexBuffer, nullptr);

    // The checkpoint holds exactly these records, as the format's own reader sees them.
    fmt::ObjectState saved;
    std::string error;
    ASSERT_TRUE(fmt::ReadObjectState(SaveFile(), &saved, &error)) << error;
    EXPECT_TRUE(game->objects.checkpointSaved);
    EXPECT_EQ(saved.bonusTime, 90);
    ASSERT_EQ(saved.objects.size(), 2u);
    EXPECT_EQ(saved.objects[0].model, 3);
    EXPECT_EQ(saved.objects[0].stage2, 2);
    EXPECT_EQ(saved.objects[0].keyZ[1], 200);
    EXPECT_EQ(saved.objects[0].life, 60u);
    EXPECT_EQ(saved.objects[0].event.duration[0], 500);
    // The checkpoint keeps the lowered height: 0 in the text is -4 here.
    EXPECT_EQ(saved.objects[1].keyY[0], -4);
    ASSERT_EQ(saved.effects.size(), 1u);
    EXPECT_EQ(saved.effects[0].z, 30);
    ASSERT_EQ(SaveFile().size(), 6u + 2 * 480 + 16);
    // The file body is the in-memory records themselves, 480 bytes each, so a change to
    // ObjectInstance's layout changes the save format and fails here.
    EXPECT_EQ(std::memcmp(SaveFile().data() + 6, &game->objects.objects[0], 960), 0);
}

TEST_F(LevelLoad, TheNextLevelComesFromItsStateFileWhenItHasNoText)
{
    // level12.dat (Normal, level 2) by the format writer: one soldier record and one placement.
    fmt::ObjectState st;
    st.bonusTime = 75;
    fmt::ObjectRecord r = {};
    r.model = 3;
    r.keyCount = 2;
    r.keyX[0] = 40; r.keyY[0] = 6; r.keyZ[0] = -8;
    r.keyX[1] = 90;
    r.x = 40; r.y = 6; r.z = -8;
    r.stage1 = 1;
    r.facingKey = 100;
    r.life = 77;
    r.event.actionCount = 1;
    r.event.movement[0] = 100;
    r.event.keyTarget[0] = 1;
    r.event.duration[0] = 300;
    st.objects.push_back(r);
    // In order x, y, z, effect and stage: effect 2 in stage 1.
    st.effects.push_back({5, 6, 7, 2, 1});
    fmt::Bytes file;
    std::string error;
    ASSERT_TRUE(fmt::WriteObjectState(st, &file, &error)) << error;
    Put("level12.dat", file);
    Start();
    ASSERT_TRUE(game->LoadLevelObjects());
    // Releasing clears levelLoaded, so the next call loads a level rather than treating it as a
    // stage change. The vertex and index buffers survive it, as the second expected row shows.
    game->ReleaseObjects(false);                     // the level ends: towards the level selection
    game->level = 2;
    Mark();
    ASSERT_TRUE(game->LoadLevelObjects());
    EXPECT_EQ(NewRows(), Join({{"Vytvarim buffery pro modely...", "Vertex a Index Buffer byly uz vytvoreny drive.",
                                "Nahravam modely...", "Nahravam udaje o modelech v levelu..",
                                "Nahravam ze souboru level12.dat"},
                               Model3Rows(), {"Novy efekt 2", "Hotovo", "Loadmodels ok."}}));
    ASSERT_EQ(game->objects.objectCount, 1);
    EXPECT_EQ(game->bonusTime, 75);
    const ObjectInstance& o = game->objects.objects[0];
    EXPECT_EQ(o.life, 77u);
    EXPECT_EQ(o.keyX[1], 90);
    EXPECT_EQ(o.event.keyTarget[0], 1);
    EXPECT_EQ(o.event.duration[0], 300);
    EXPECT_EQ(game->objects.placements[0].effect, 2);
    EXPECT_EQ(SaveFile(), file);                     // the checkpoint is the same file, byte for byte
}

TEST_F(LevelLoad, AHandBuiltStateFileLoadsFieldByField)
{
    std::string f(6 + 480 + 16, '\0');
    auto put = [&](size_t at, const void* v, size_t n) { std::memcpy(&f[at], v, n); };
    // Three 16-bit values: bonus time 200, one object, one effect placement. Records of 480 and 16
    // bytes follow without gaps.
    const uint16_t header[3] = {200, 1, 1};
    put(0, header, 6);
    const size_t o = 6;
    f[o + 0] = 7;                                    // movement of action 0
    f[o + 20] = 101;                                 // key target "next"
    const int32_t turn = -45;
    put(o + 40, &turn, 4);
    const uint16_t duration = 250;
    put(o + 120, &duration, 2);
    f[o + 220] = 1;                                  // action count
    f[o + 284] = 3;                                  // model
    const int32_t keys[3] = {11, 22, 33};
    // Each axis has its own table of ten 32-bit keys, so the first x, y and z keys sit 40 bytes
    // apart.
    put(o + 288, &keys[0], 4);
    put(o + 328, &keys[1], 4);
    put(o + 368, &keys[2], 4);
    f[o + 408] = 1;                                  // key count
    const float pos[3] = {11, 22, 33};
    put(o + 436, pos, 12);
    f[o + 448] = 1;                                  // alternative texture
    const float heading = 1.5f;
    put(o + 456, &heading, 4);
    f[o + 468] = 2;
    f[o + 470] = 100;
    const uint32_t life = 321;
    put(o + 476, &life, 4);
    // The placement starts right after the one record, at o + 480: three 32-bit coordinates, then
    // a byte for the effect and one for the stage.
    const int32_t place[3] = {-1, -2, -3};
    put(o + 480, place, 12);
    f[o + 480 + 12] = 9;
    f[o + 480 + 13] = 2;
    data.clear();                                    // no level text: level 2 on Normal is level12.dat
    // pictures is kept, so model 3 still finds its texture; only its geometry and script have to
    // go back into data.
    Put("object3.mdl", Mdl(Triangle()));
    Put("object3.txt", Text(IdleScript));
    Put("level12.dat", Text(f));
    Start(0);
    game->level = 2;
    game->difficulty = 1;
    ASSERT_TRUE(game->LoadLevelObjects());
    const ObjectInstance& g = game->objects.objects[0];
    ASSERT_EQ(game->objects.objectCount, 1);
    EXPECT_EQ(game->bonusTime, 200);
    EXPECT_EQ(g.event.movement[0], 7);
    EXPECT_EQ(g.event.keyTarget[0], 101);
    EXPECT_EQ(g.event.turn[0], -45);
    EXPECT_EQ(g.event.duration[0], 250);
    EXPECT_EQ(g.model, 3);
    // 22 as written in the file: only the level text's heights are lowered by 4.
    EXPECT_EQ(g.keyY[0], 22);
    EXPECT_EQ(g.z, 33.0f);
    EXPECT_EQ(g.alternative, 1);
    EXPECT_EQ(g.heading, 1.5f);
    EXPECT_EQ(g.stage1, 2);
    EXPECT_EQ(g.life, 321u);
    EXPECT_EQ(game->objects.placements[0].y, -2);
    EXPECT_EQ(game->objects.placements[0].effect, 9);
    // Bytes that no check above looks at come back the same too, since the whole file is compared.
    EXPECT_EQ(h->ReadFile("data/save.dat"), f);
}

TEST_F(LevelLoad, AStateFileWhoseCountsOrSizeDisagreeIsRefusedWhole)
{
    struct Case { const char* name; std::string bytes; const char* row; };
    // Base for the damaged records: one object of model 3 with one key. The low byte of the 16-bit
    // object count is at offset 2.
    std::string good(6 + 480, '\0');
    good[2] = 1;
    good[6 + 284] = 3;
    good[6 + 408] = 1;
    std::string tooMany = good;
    // The header now calls for 6 + 2 * 480 = 966 bytes, but the file has 486.
    tooMany[2] = 2;                                  // two objects, one record
    std::string bigCount(6, '\0');
    bigCount[2] = char(151);
    std::string badModel = good;
    badModel[6 + 284] = 30;
    std::string manyKeys = good;
    // One more than the ten entries each key table holds.
    manyKeys[6 + 408] = 11;
    auto withHeading = [&](float heading) {
        std::string b = good;
        std::memcpy(&b[6 + 456], &heading, 4);
        return b;
    };
    const Case cases[] = {
        {"short", std::string(4, '\0'), "Error: Soubor level12.dat je zkraceny (4 bajtu) - nenahravam ho."},
        {"counts", tooMany, "Error: Soubor level12.dat je poskozeny (486 bajtu, 2 objektu, 0 efektu) - nenahravam ho."},
        {"limit", bigCount, "Error: Soubor level12.dat je poskozeny (6 bajtu, 151 objektu, 0 efektu) - nenahravam ho."},
        {"model", badModel, "Error: Soubor level12.dat: objekt 0 je poskozeny - nenahravam ho."},
        {"keys", manyKeys, "Error: Soubor level12.dat: objekt 0 je poskozeny - nenahravam ho."},
        {"nan heading", withHeading(std::nanf("")), "Error: Soubor level12.dat: objekt 0 je poskozeny - nenahravam ho."},
        {"inf heading", withHeading(-INFINITY), "Error: Soubor level12.dat: objekt 0 je poskozeny - nenahravam ho."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data.clear();
        Put("level12.dat", Text(c.bytes));
        Start(1);
        game->level = 2;
        // A refused state file isn't a failed call: it returns true with no objects, and
        // stateRefused is what records the refusal.
        ASSERT_TRUE(game->LoadLevelObjects());
        // Two rows for each case: the exact cause, then the general failure.
        EXPECT_EQ(Complaints(), (Rows{c.row, "Error: Selhalo nahravani objektu."}));
        EXPECT_EQ(game->objects.objectCount, 0);
        EXPECT_TRUE(game->objects.stateRefused);
        // Ends this case's Game before the next Start replaces it. The framework calls TearDown
        // once more after the test, which then finds null pointers and has nothing left to delete.
        TearDown();
    }
}

TEST_F(LevelLoad, AStateFileHoldingWhatTheGameWritesLoads)
{
    // A script's key target past the key count, no key at all, and a heading far out of its range
    // (the aim wraps it): only what would index past the record's tables is refused.
    struct Case { const char* name; uint8_t keyCount, currentKey; float heading; };
    // The key tables hold ten entries, so 57 lies past the table as well as past the count of 2.
    const Case cases[] = {{"key past count", 2, 3, 0}, {"key past table", 2, 57, 0}, {"no keys", 0, 0, 0},
                          {"far heading", 1, 0, 3e8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string f(6 + 480, '\0');
        f[2] = 1;
        f[6 + 284] = 3;
        f[6 + 408] = char(c.keyCount);
        f[6 + 409] = char(c.currentKey);
        std::memcpy(&f[6 + 456], &c.heading, 4);
        data.clear();
        Put("object3.mdl", Mdl(Triangle()));
        Put("object3.txt", Text(IdleScript));
        Put("level12.dat", Text(f));
        Start(1);
        game->level = 2;
        ASSERT_TRUE(game->LoadLevelObjects());
        EXPECT_EQ(Complaints(), Rows{});
        ASSERT_EQ(game->objects.objectCount, 1);
        // Kept as saved, not clamped to the key count.
        EXPECT_EQ(game->objects.objects[0].currentKey, c.currentKey);
        EXPECT_FALSE(game->objects.stateRefused);
        TearDown();
    }
}

TEST_F(LevelLoad, AStageChangeOnlyStartsPlacementsEvenWhenNoModelHasATexture)
{
    // Drops everything SetUp put in, so no picture exists and model 9 is the only one with
    // geometry.
    data.clear();
    pictures.clear();
    Put("object9.mdl", Mdl(Triangle()));             // no texture: the model never loads
    Put("level1.txt", Text("objekt 9\n key 10 4 10\nend\nendoffile"));
    Start();
    ASSERT_TRUE(game->LoadLevelObjects());
    // The warning stands where the geometry and script rows would be, yet the object's key is
    // still read, with 4 lowered to 0.
    EXPECT_EQ(NewRows(), (Rows{"Vytvarim buffery pro modely...", "Vytvarim Vertex Buffer pro objekty.",
                               "Vytvarim Index Buffer pro objekty", "Nahravam modely...",
                               "Nahravam udaje o modelech v levelu..", "Existuje textovy soubor - nahravam z nej",
                               "Objekt 0: 9:",
                               "Warning: Model 9 nema texturu object9.jpg, .bmp ani .tga (chybi nebo je prazdna), model "
                               "nenahravam.",
                               N4 + "key: 10, 0, 10", "Loadmodels ok."}));
    ASSERT_EQ(game->objects.objectCount, 1);
    ObjectInstance& o = game->objects.objects[0];
    EXPECT_FALSE(ModelLoaded(game->objects.models[9]));
    EXPECT_EQ(o.event.actionCount, 0);               // placed, and inert
    EXPECT_EQ(o.actionDuration, 0);
    EXPECT_EQ(o.action, 0);

    o.x = 55;                                        // the stage's play moved it
    game->stage = 2;
    Mark();
    ASSERT_TRUE(game->LoadLevelObjects());
    EXPECT_EQ(NewRows(), Rows{});
    EXPECT_EQ(game->objects.objectCount, 1);
    EXPECT_EQ(game->objects.objects[0].x, 55.0f);    // kept: the level was not loaded again

    // With meshes off a new level loads nothing either.
    game->ReleaseObjects(false);
    // TearDown puts gSettings back, so this doesn't reach other tests.
    gSettings.mesh = 0;
    Mark();
    // Returns true although nothing was loaded; levelLoaded is what shows it.
    ASSERT_TRUE(game->LoadLevelObjects());
    EXPECT_EQ(NewRows(), Rows{});
    EXPECT_FALSE(game->objects.levelLoaded);
}

TEST_F(LevelLoad, TheRestartAfterDeathRestoresTheCheckpoint)
{
    Start(2);
    ASSERT_TRUE(game->LoadLevelObjects());
    const std::string checkpoint = h->ReadFile("data/save.dat");
    ObjectInstance& o = game->objects.objects[0];
    // Spoils position, life, count and bonus time, so that the checks below can only pass if the
    // restore writes all four.
    o.x = 999;
    o.life = 0;
    game->objects.objectCount = 1;
    game->bonusTime = 5;
    game->RestoreCheckpoint();
    EXPECT_EQ(game->objects.objectCount, 2);
    EXPECT_EQ(game->objects.objects[0].x, 100.0f);
    EXPECT_EQ(game->objects.objects[0].life, 60u);
    EXPECT_EQ(game->bonusTime, 90);
    EXPECT_EQ(h->ReadFile("data/save.dat"), checkpoint);

    // A damaged checkpoint: the level comes from its text again.
    ASSERT_TRUE(h->WriteFile("data/save.dat", checkpoint.substr(0, 500)));
    game->objects.objects[0].x = 999;
    Mark();
    game->RestoreCheckpoint();
    Rows rows = NewRows();
    // Stops before the fixed indices below read past a short log.
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0], "Nahravam ze souboru data\\save.dat");
    EXPECT_EQ(rows[1], "Error: Soubor data\\save.dat je poskozeny (500 bajtu, 2 objektu, 1 efektu) - nenahravam ho.");
    EXPECT_EQ(rows[2], "Vytvarim buffery pro modely...");
    EXPECT_EQ(rows.back(), "Loadmodels ok.");
    EXPECT_EQ(game->objects.objects[0].x, 100.0f);
    // Loading from the text has written the full checkpoint again over the damaged one.
    EXPECT_EQ(h->ReadFile("data/save.dat"), checkpoint);

    // A checkpoint that could not be written is not read: the objects keep their state.
    std::filesystem::remove_all(h->Path("data/save.dat"));
    // A folder of that name can't be opened as a file for writing, so the save fails;
    // checkpointSaved goes false and the restore below leaves the objects alone.
    std::filesystem::create_directory(h->Path("data/save.dat"));   // a folder in its place
    EXPECT_FALSE(game->SaveObjectState("data\\save.dat"));
    EXPECT_FALSE(game->objects.checkpointSaved);
    game->objects.objects[0].x = 999;
    game->RestoreCheckpoint();
    EXPECT_EQ(game->objects.objects[0].x, 999.0f);
}

TEST_F(LevelLoad, TheLoopSavesAtTheStageChangeAndRestoresAfterADeath)
{
    Start(0);
    game->InitLevel();
    ASSERT_EQ(game->objects.objectCount, 2);
    game->objects.objects[1].life = 0;               // shot in stage 1
    game->mode = 40 + 0;                             // leaving play towards the stage change
    game->nextMode = 9;
    // ChangeStage moves to stage 2 and saves, so the checkpoint now has object 1 dead; a later
    // restore goes back to here, not to the level's start.
    game->ChangeStage();
    EXPECT_EQ(game->stage, 2);
    fmt::ObjectState saved;
    std::string error;
    std::string bytes = h->ReadFile("data/save.dat");
    ASSERT_TRUE(fmt::ReadObjectState(fmt::Bytes(bytes.begin(), bytes.end()), &saved, &error)) << error;
    EXPECT_EQ(saved.objects[1].life, 0u);            // the stage's start as it was

    game->objects.objects[0].life = 3;               // hurt in stage 2, then the player dies
    game->mode = 40;
    game->nextMode = 20;
    game->ChangeMode();
    EXPECT_TRUE(game->checkpointRestart);
    // 60 instead of 3: the life from the start of stage 2. Object 1 stays dead, as it was in that
    // checkpoint, although the level text would give it 10.
    EXPECT_EQ(game->objects.objects[0].life, 60u);
    EXPECT_EQ(game->objects.objects[1].life, 0u);

    game->nextMode = 5;                              // the level selection drops the objects
    game->mode = 40;
    game->ChangeMode();
    // Next mode 5 releases the level and its models with it, so a later start has to load both
    // again.
    EXPECT_FALSE(game->objects.levelLoaded);
    EXPECT_FALSE(ModelLoaded(game->objects.models[3]));
}

} // namespace
