// What the loaders let in, on small fixtures: script turns an action cannot take, state records out
// of reach, model vertices that are not finite or too far, effect damage past what health holds,
// data files that are no regular files, and the rows where data used to vanish without a word.
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "game/core/Pak.h"
#include "platform/system/System.h"
#include "tests/objects/LoadFixture.h"
#include "tests/objects/ObjectFixture.h"

using namespace loadtest;

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();
const float NaN = std::nanf("");

std::string ScriptWithTurn(const std::string& turn)
{
    return "Vyska 0 Rotace 0 Osy 0 Zivot 60 Zmizet 0 Nepritel 1 Humanoid 0 Lit 1 Norotate 0\n"
           "Pohyb a doba 500 faze 0 doba 100 end\n"
           "Event nicnapraci pohyb 0 doba 300 otoceni 90 doba 200 end\n"
           "Event vidihrace pohyb 0 otoceni " + turn + " doba 500 end\nendoffile\n";
}

class DataLimits : public LoadGame {};

// The script's turn values as LoadModel leaves them, with the row for each one it wraps.
TEST_F(DataLimits, ScriptTurnsPastWhatAnActionTakesAreWrapped)
{
    struct Case { const char* turn; int32_t want; const char* row; };
    const Case cases[] = {
        {"-1000000", -280, "Warning: Model 1, event 1, akce 0: otoceni -1000000 je prilis velke, pouzivam -280."},
        {"-2147483648", -128, "Warning: Model 1, event 1, akce 0: otoceni -2147483648 je prilis velke, pouzivam -128."},
        {"-572958", -198, "Warning: Model 1, event 1, akce 0: otoceni -572958 je prilis velke, pouzivam -198."},
        {"-572957", -572957, nullptr},               // 9999.99 radians: still one action's turn
        {"999", 999, nullptr},
        {"hrac", TurnPlayer, nullptr},
        {"1003", 1003, nullptr},                     // no named turn: keeps the turn it had
        {"2147483647", 2147483647, nullptr},
    };
    for (const Case& c : cases) {
        data.clear();
        pictures.clear();
        PutModel(1, Triangle(), ScriptWithTurn(c.turn));
        Start(1);
        game->LoadModel(1);
        EXPECT_EQ(game->objects.models[1].events[EventSeesPlayer].turn[0], c.want) << c.turn;
        EXPECT_EQ(Complaints(), c.row ? Rows{c.row} : Rows{}) << c.turn;
        TearDown();
    }
}

// One record of a state file, built from a good one with one field changed.
struct RecordCase {
    const char* what;
    size_t offset;
    int32_t i;                                       // written when f is not used
    float f;
    bool useFloat;
    bool accepted;
    bool damaged = false;                            // refused by the record check before the reach check
};

TEST_F(DataLimits, StateRecordsOutOfReachAreRefusedWhole)
{
    const RecordCase cases[] = {
        {"turn INT_MIN", 40, INT32_MIN, 0, false, false},
        {"last turn INT_MIN", 116, INT32_MIN, 0, false, false},
        {"turn -572958", 40, -572958, 0, false, false},
        {"turn -572957", 40, -572957, 0, false, true},
        {"turn 1003", 40, 1003, 0, false, true},
        {"key x 2^31-1", 288, INT32_MAX, 0, false, false},
        {"key y -2^31", 328, INT32_MIN, 0, false, false},
        {"unused key slot z 2e9", 368 + 36, 2000000000, 0, false, false},
        {"key x 1000000", 288, 1000000, 0, false, true},
        {"key z -1000001", 368, -1000001, 0, false, false},
        {"action start x 2147483520", 412, 2147483520, 0, false, false},
        {"action target z -2^31", 432, INT32_MIN, 0, false, false},
        {"position x 1e7", 436, 0, 1e7f, true, false},
        {"position y NaN", 440, 0, NaN, true, false},
        {"position z -inf", 444, 0, -Inf, true, false},
        {"heading NaN", 456, 0, NaN, true, false, true},
        {"heading inf", 456, 0, Inf, true, false, true},
        {"heading 3e8", 456, 0, 3e8f, true, true},   // far, but finite: the action start wraps it
        {"turn 1e5", 460, 0, 1e5f, true, false},
        {"turn NaN", 460, 0, NaN, true, false},
        {"turn 9999", 460, 0, 9999.0f, true, true},
    };
    std::string good(6 + 480, '\0');
    good[2] = 1;
    good[6 + 284] = 3;                               // model 3, one key at the origin
    good[6 + 408] = 1;
    Start(2);
    for (const RecordCase& c : cases) {
        std::string bytes = good;
        if (c.useFloat) std::memcpy(&bytes[6 + c.offset], &c.f, 4);
        else std::memcpy(&bytes[6 + c.offset], &c.i, 4);
        Mark();
        EXPECT_EQ(CheckObjectState(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "save.dat"), c.accepted)
            << c.what;
        const Rows want = c.accepted  ? Rows{}
                          : c.damaged ? Rows{"Error: Soubor save.dat: objekt 0 je poskozeny - nenahravam ho."}
                                      : Rows{"Error: Soubor save.dat: objekt 0 ma souradnice nebo otoceni mimo rozsah - "
                                             "nenahravam ho."};
        EXPECT_EQ(NewRows(), want) << c.what;
    }
}

// A model whose vertex fields are not finite or reach past what the box and effect arithmetic
// holds is left out whole, naming the file, phase, vertex and field.
TEST_F(DataLimits, ModelVerticesMustBeFiniteAndInRange)
{
    struct Case { int phase, vertex, field; float value; const char* row; };
    const Case cases[] = {
        {0, 0, 0, 1e5f, "Error: Soubor object2.mdl: faze 0, vertex 0: vyska 100000 mimo rozsah, model vynechavam."},
        {0, 1, 0, Inf, "Error: Soubor object2.mdl: faze 0, vertex 1: vyska inf mimo rozsah, model vynechavam."},
        {1, 2, 0, -32768, "Error: Soubor object2.mdl: faze 1, vertex 2: vyska -32768 mimo rozsah, model vynechavam."},
        {0, 0, 0, 32767, nullptr},
        {0, 2, 3, NaN, "Error: Soubor object2.mdl: faze 0, vertex 2: polomer nan mimo rozsah, model vynechavam."},
        {1, 0, 3, 40000, "Error: Soubor object2.mdl: faze 1, vertex 0: polomer 40000 mimo rozsah, model vynechavam."},
        {0, 1, 1, NaN, "Error: Soubor object2.mdl: faze 0, vertex 1: u nan mimo rozsah, model vynechavam."},
        {1, 1, 2, NaN, nullptr},                     // texture coordinates of later phases are never read
        {0, 0, 2, 1e30f, nullptr},                   // far texture coordinates only repeat the texture
        {1, 0, 4, -Inf, "Error: Soubor object2.mdl: faze 1, vertex 0: uhel -inf mimo rozsah, model vynechavam."},
    };
    Start(2);
    for (const Case& c : cases) {
        fmt::ModelFile m = Triangle(2);
        float* v = &m.phases[size_t(c.phase)][size_t(c.vertex)].height;
        v[c.field] = c.value;
        const fmt::Bytes b = Mdl(m);
        ModelDef model;
        Mark();
        EXPECT_EQ(ReadModelGeometry(&model, 2, b.data(), b.size(), "object2.mdl"), c.row == nullptr) << c.row;
        EXPECT_EQ(Complaints(), c.row ? Rows{c.row} : Rows{});
        EXPECT_EQ(ModelLoaded(model), c.row == nullptr);
    }
}

TEST_F(DataLimits, EffectDamageIsClampedToWhatHealthCanHold)
{
    struct Case { const char* damage; int32_t want; const char* row; };
    const Case cases[] = {
        {"-2147483648 0", -1000000, "Warning: &nbsp;&nbsp;&nbsp;&nbsp;Efekt 0: damage -2147483648 mimo +-1000000, pouzivam -1000000."},
        {"2147483647 300", 1000000, "Warning: &nbsp;&nbsp;&nbsp;&nbsp;Efekt 0: damage 2147483647 mimo +-1000000, pouzivam 1000000."},
        {"-1000000 0", -1000000, nullptr},
        {"-25 0", -25, nullptr},
        {"200 300", 200, nullptr},
    };
    Start(2);
    for (const Case& c : cases) {
        EffectSystem fx;
        fx.particleDefCount = 1;
        const std::string text = std::string("effect particles 0 damage ") + c.damage + " end endoffile";
        Mark();
        ParseEffectDefs(text.data(), text.size(), &fx);
        EXPECT_EQ(fx.effectDefs[0].damage, c.want) << c.damage;
        EXPECT_EQ(Complaints(), c.row ? Rows{c.row} : Rows{}) << c.damage;
    }

    // A heal of any size fills the health to the maximum, a blow of any size empties it.
    for (int32_t d : {INT32_MIN, -1000000, INT32_MAX}) {
        game->health = 40;
        game->startHealth = 120;
        game->ExplodeAt(0, 0, 0, d, 0);
        EXPECT_EQ(game->health, d < 0 ? 120 : 0) << d;
    }
}

// A pipe, a device or a folder in place of a data file is refused at once, with a row.
TEST_F(DataLimits, DataFilesThatAreNoRegularFilesAreRefused)
{
    Start(2);
    ASSERT_EQ(mkfifo(h->Path("data/save.dat").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(h->Path("data/scores.dat").c_str(), 0700), 0);
    h->WriteFile("data/plain.dat", "abc");
    struct Case { const char* name; bool opens; bool notRegular; };
    const Case cases[] = {{"data\\save.dat", false, true}, {"data\\scores.dat", false, true}, {"/dev/zero", false, true},
                          {"data\\plain.dat", true, false}, {"data\\none.dat", false, false}};
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        bool notRegular = !c.notRegular;
        FILE* f = sys::OpenFile(c.name, "rb", &notRegular);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
        EXPECT_EQ(f != nullptr, c.opens) << c.name;
        EXPECT_EQ(notRegular, c.notRegular) << c.name;
        if (f) {
            char buf[4] = {};
            EXPECT_EQ(std::fread(buf, 1, 4, f), 3u);  // reads block again as usual
            std::fclose(f);
        }
    }
    Mark();
    EXPECT_FALSE(game->LoadObjectState("data\\save.dat", false));
    EXPECT_FALSE(game->objects.stateRefused);        // as a missing file: the objects keep their state
    EXPECT_EQ(Complaints(), Rows{"Error: Soubor data\\save.dat neni obycejny soubor - nenahravam ho."});
    Mark();
    EXPECT_EQ(OpenDataFile("data\\scores.dat"), nullptr);
    EXPECT_EQ(Complaints(), Rows{"Error: Soubor data\\scores.dat neni obycejny soubor - nenahravam ho."});
}

// Where a model, a script or a level used to drop out without a word.
TEST_F(DataLimits, DroppedDataGetsOneRowNamingIt)
{
    const std::string noise = "\x9c\x01\xfe pohyb\x7f\x02 key\x80 Event\x05 zz\xff\x10";
    PutModel(4, Triangle(), noise);
    PutObject("object5.jpg", Jpeg(Flat(8, 8)));
    Put("object5.mdl", fmt::Bytes(4, 0));            // V = 0 and I = 0
    Put("object5.txt", Text("endoffile"));
    Put("object6.mdl", Mdl(Triangle()));             // its texture entry is empty
    Put("object6.txt", Text(IdleScript));
    PutObject("object6.jpg", fmt::Bytes());
    Put("level1.txt", Text(noise));
    Start(1);
    struct Case { int model; Rows rows; };
    const Case cases[] = {
        {4, {"Warning: object4.txt nekonci slovem endoffile, ctu do konce souboru."}},
        {5, {"Warning: Soubor object5.mdl nema zadne vertexy ani indexy."}},
        {6, {"Warning: Model 6 nema texturu object6.jpg, .bmp ani .tga (chybi nebo je prazdna), model nenahravam."}},
    };
    for (const Case& c : cases) {
        Mark();
        game->LoadModel(c.model);
        EXPECT_EQ(Complaints(), c.rows) << c.model;
    }
    Mark();
    ASSERT_TRUE(game->LoadLevelObjects());
    EXPECT_EQ(Complaints(), Rows{"Warning: level1.txt nekonci slovem endoffile, ctu do konce souboru."});
    EXPECT_EQ(game->objects.objectCount, 0);
}

TEST_F(DataLimits, ABrokenParticleAtlasNamesItsFile)
{
    PutObject("particles.tga", Text("not a picture at all"));
    Start(1);
    game->LoadParticleAtlas();
    EXPECT_EQ(Complaints(), (Rows{"Error: Texture nicht loaded.",
                                  "Warning: &nbsp;&nbsp;&nbsp;&nbsp;particles.tga (20 bajtu) v data\\objects.pak nejde "
                                  "pouzit, particly budou bez textury."}));
    EXPECT_EQ(game->effects.atlas, nullptr);
}

class FarHeading : public objtest::ObjectGame {};

// Whatever heading a state file gave, a turn towards a point or the player stays within a turn.
TEST_F(FarHeading, TurnsTowardsAPointStartFromTheHeadingWithinHalfATurn)
{
    Start(1);
    struct Case { int32_t turn; float heading; } cases[] = {
        {TurnPlayer, 3e8f}, {TurnPlayer, -5e4f}, {TurnNext, 1e9f}, {TurnKeyPlayer, -2e7f}, {TurnAntiKeyPlayer, 12000.0f},
    };
    for (const Case& c : cases) {
        game->objects.models[1].events[EventIdle] = objtest::Script({{KeepPicture, KeyNone, c.turn, 1000}});
        ObjectInstance& o = Place(0, 1, 0, 0, 0, {{0, 0, 0}, {100, 0, 100}});
        o.heading = c.heading;
        o.atKey = 1;                                 // both neighbours of key 0 are key 1
        game->position[0] = 300;
        game->position[2] = -300;
        game->StartAction(0);
        EXPECT_FALSE(game->quit) << c.heading;
        EXPECT_LE(std::fabs(o.actionTurn), 3.1415927f) << c.heading;
        // Heading plus turn faces where the action wants, as for a heading within half a turn.
        const float want = c.turn == TurnPlayer ? HeadingTo(0, 0, 300, -300) : HeadingTo(0, 0, 100, 100);
        const float end = static_cast<float>(std::remainder(double(c.heading) + o.actionTurn - want, 6.2831853));
        EXPECT_NEAR(end, 0.0f, c.heading > 1e8f ? 0.5f : 0.01f) << c.heading;
    }
}

} // namespace
