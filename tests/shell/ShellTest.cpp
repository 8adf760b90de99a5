/*
 * Runs the game's start-up, shut-down, settings, level loading, loading screen and console against
 * the machine from TestPlatform, and compares what comes out with expected values. Most checks
 * read the log as plain rows; others read recorded device calls or the fields of Game. The row
 * helpers at the top build long expected logs from parts, so a whole run can be compared in order.
 * A test writes the setup record first and then calls WinMain or constructs Game, because the
 * settings are read at that point. gGame and gSettings are globals shared with the game, and the
 * fixture deletes a Game that is left over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/input/Input.h"
#include "game/shell/Game.h"
#include "game/shell/WinMain.h"
#include "tests/device/CapsRows.h"
#include "tests/objects/ObjectRows.h"
#include "tests/shell/TestPlatform.h"
#include "tests/ui/MenuRows.h"

namespace {

using Rows = std::vector<std::string>;
const std::string N = Nb4;

// Concatenates the parts in the order given, and an empty part adds nothing. An expected log can
// therefore mix literal rows with the results of row helpers and still be compared as one list,
// where a missing, extra or misplaced row fails.
Rows Join(std::initializer_list<Rows> parts)
{
    Rows out;
    for (const Rows& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Gives the seven rows the program logs about its settings, in log order. The values come from the
// settings passed in, so a test that expects the program to alter a setting has to pass the
// altered values.
Rows SummaryRows(const Settings& s)
{
    // Takes printf formats with a varying number of arguments. snprintf cuts at 127 characters
    // plus the terminator, so a longer row would lose its end here and no longer match the log.
    auto f = [](const char* fmt, auto... v) {
        char b[128];
        std::snprintf(b, sizeof b, fmt, v...);
        return std::string(b);
    };
    // Built once because the log holds this row twice: after the screen row and again after the
    // Dynamic VB row. Removing one use shifts the indexes of all later rows.
    std::string hw = f("Hardware vertex %d, mipmap %d, flares %d, bird %d", s.hwvertex, s.mip, s.flares, s.bird);
    return {f("Screen %d x %d x %d, fsaa %d, window %d, vsync %d, lights %d", s.width, s.height, s.colors, s.fsaa,
              s.windowed, s.vsync, s.lights),
            hw,
            f("Dynamic VB %d, Wireframe %d, Skybox %d, FastLock %d/%d", s.updatevb, s.wireframe, s.skybox, s.fastlock,
              s.meshfastlock),
            hw,
            f("Backface %d, Frustrum %d, PVS %d, clear %d", s.backface, s.frustrum, s.pvs, s.clear),
            f("Dynamic VB/IB %d/%d, bodies %d, fsaa %d, textures %d", s.dynamicvb, s.dynamicib, s.bodies, s.fsaa,
              s.textures),
            f("Effects %d, music %d, sound %d, models %d", s.effects, s.music, s.sound, s.models)};
}

// The texts are compared character for character, so their spelling has to follow the log exactly.
// N has to stay defined above this table, since namespace-scope objects in one source file are
// initialised in order of definition.
const Rows InputInitRows = {
    "Inicializace DirectInput:",
    N + "Inicializace klavesnice...", N + "SetDataFormat klavesnice...", N + "CetCooperativeLevel klavesnice...",
    N + "Klavesnice OK.",
    N + "Inicializace mysky...", N + "SetDataFormat mysky...", N + "CetCooperativeLevel mysky...", N + "Myska OK.",
    "Inicializace DirectInput OK.",
};

// The middle part follows the adapter and caps of the recording device, so it changes with the
// configuration. The mode row is fixed at 1024 x 768 x 16bit, so this helper fits only tests that
// run with that size and depth. The heading row stands both before and after the caps report.
Rows Direct3DRows(const gfx::RecordingConfig& cfg)
{
    return Join({{"Inicializace Direct3D"}, CapsReportRows(cfg.adapter, cfg.caps, false),
                 {"Inicializace Direct3D", N + "Urceni spravneho grafickeho modu...",
                  N + "Urceni spravneho grafickeho modu...",
                  N + "Graficky format back bufferu: 1024 x 768 x 16bit (format = 23).",
                  N + "Urceni spravneho formatu Z-bufferu...", N + "pouzijeme 16bitovy Z-buffer.",
                  "Fillmode byl nastaven.", "Alpha blending zapnut.", "Inicializace Direct3D probehla uspesne."}});
}

// Returns the index of the first equal row, or rows.size() when there is none. Tests use that
// value both as proof of absence and as an upper bound: an index below rows.size() means the row
// was logged.
size_t IndexOf(const Rows& rows, const std::string& row)
{
    return static_cast<size_t>(std::find(rows.begin(), rows.end(), row) - rows.begin());
}

// Each test gets a new fixture object and so a new platform, with its own directory, clock and
// devices. Tests that construct Game themselves store it in gGame, which hands its release to
// TearDown.
class ShellTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Runs before the member tp is destroyed, so Game still has its clock, window and devices
        // while its destructor works. After a WinMain that has cleared gGame, this deletes a null
        // pointer, which does nothing.
        delete gGame;
        gGame = nullptr;
    }
    TestPlatform tp;
};

TEST_F(ShellTest, AWholeStartUpAndShutDownOnTheRecordingDevice)
{
    WriteSetupDat(QuietSettings());
    // Has to be queued before WinMain is called, because that call returns only when the program
    // has ended and the test has no later chance to post it.
    tp.window.Post(window::Message::Close);          // the player closes the window at once
    EXPECT_EQ(WinMain(tp.Bundle()), 0);
    // WinMain has released the Game itself and cleared the pointer, so TearDown finds nothing left
    // to delete.
    EXPECT_EQ(gGame, nullptr);
    Settings shown = QuietSettings();
    // One comparison covers the whole run, so the order of release is part of the test: objects,
    // effects, panel, mouse, keyboard and DirectInput. Moving a release step in the shut-down code
    // means moving its rows here too.
    EXPECT_EQ(LogRows(), Join({SummaryRows(shown), {"Inicializace..."}, Direct3DRows(tp.graphics.config), InputInitRows,
                               MenuInitRowsWithoutArchives(1024, 768), {"Zaciname GameLoop."},
                               {"Ukonceni programu - uklidime po sobe..."}, ObjectReleaseRows(),
                               {"Uvolnuju efekty...", "Uvolneni efektu OK."}, PanelShutDownRows(),
                               {"Fuckovani mysky...",
                                "Fuckovani klavesnice...", "DirectInput uvolnen.", "Hotovo. Good bye!"}}));
    EXPECT_EQ(tp.window.ClassName(), "Torv");
    EXPECT_EQ(tp.window.Title(), ":: torv ::");
    EXPECT_EQ(tp.window.StyleBits(), window::Style::OverlappedWindow);
    EXPECT_EQ(tp.window.X(), 0);
    EXPECT_EQ(tp.window.Y(), 0);
    EXPECT_EQ(tp.window.Width(), 1024);
    EXPECT_EQ(tp.window.Height(), 768);
    EXPECT_EQ(tp.window.ShowCalls(), 1);
    EXPECT_EQ(tp.window.UpdateCalls(), 1);
    EXPECT_EQ(tp.graphics.LastDevice(), nullptr);    // the device was deleted
    EXPECT_EQ(tp.input.Record(input::DeviceKind::Keyboard).alive, 0u);
}

// A failed device counts as an ordinary end with exit code 0, while a failed window gives 1.
// Shut-down still releases objects and effects, but no panel or input rows appear, since the run
// never got that far. No Close message is needed, as the game loop is not reached.
TEST_F(ShellTest, WithoutDirect3DTheProgramShutsDownAndEndsWithZero)
{
    WriteSetupDat(QuietSettings());
    // Read by Bundle(), which then passes a null graphics pointer, so it has to be set before
    // Bundle() is called.
    tp.noGraphics = true;
    EXPECT_EQ(WinMain(tp.Bundle()), 0);
    EXPECT_EQ(LogRows(), Join({SummaryRows(QuietSettings()),
                               {"Inicializace...", "Inicializace Direct3D", "Error: \tNepovedlo se inicializovat Direct3D.",
                                "Ukonceni programu - uklidime po sobe..."},
                               ObjectReleaseRows(), {"Uvolnuju efekty...", "Uvolneni efektu OK.", "Hotovo. Good bye!"}}));
    EXPECT_EQ(tp.input.Record(input::DeviceKind::Keyboard).created, 0u);
}

TEST_F(ShellTest, WithoutAWindowTheProgramFailsWithAnErrorRow)
{
    Settings s = QuietSettings();
    // 0x7FFF0000 is 2147418112 in decimal, the number the error row below has to show for both
    // sides. The value still fits a signed 32-bit integer, so it prints as positive.
    s.width = 0x7FFF0000;                            // what a damaged setup.dat may ask for
    s.height = 0x7FFF0000;
    WriteSetupDat(s);
    tp.window.refuseCreate = true;
    EXPECT_EQ(WinMain(tp.Bundle()), 1);
    EXPECT_EQ(LogRows(), Join({SummaryRows(s),
                               {"Error: Nepodarilo se vytvorit okno (2147418112 x 2147418112).",
                                "Ukonceni programu - uklidime po sobe..."},
                               ObjectReleaseRows(), {"Uvolnuju efekty...", "Uvolneni efektu OK.", "Hotovo. Good bye!"}}));
    EXPECT_EQ(tp.graphics.LastDevice(), nullptr);
    EXPECT_EQ(tp.input.Record(input::DeviceKind::Keyboard).created, 0u);
}

TEST_F(ShellTest, WithoutInputTheProgramShutsDown)
{
    WriteSetupDat(QuietSettings());
    // Bundle() returns a Platform by value, so clearing one pointer in this copy leaves tp as it
    // was.
    Platform p = tp.Bundle();
    p.input = nullptr;
    EXPECT_EQ(WinMain(p), 0);
    Rows rows = LogRows();
    // The last eleven rows are four from the failed input start, four for the release of the
    // objects and three for the effects and the farewell. The rows before them are the same
    // start-up that the first test compares in full.
    Rows tail(rows.end() - 11, rows.end());
    EXPECT_EQ(tail, Join({{"Inicializace Direct3D probehla uspesne.", "Inicializace DirectInput:",
                           "Nepodarilo s inicializovat DirectInput.", "Ukonceni programu - uklidime po sobe..."},
                          ObjectReleaseRows(), {"Uvolnuju efekty...", "Uvolneni efektu OK.", "Hotovo. Good bye!"}}));
}

TEST_F(ShellTest, SoundStartsAfterTheDeviceAndIsReleasedAtShutDown)
{
    Settings s = QuietSettings();
    // QuietSettings forbids sound with 255, so a volume has to be set here for DirectSound to
    // start at all.
    s.sound = 80;
    WriteSetupDat(s);
    tp.window.Post(window::Message::Close);
    EXPECT_EQ(WinMain(tp.Bundle()), 0);
    Rows rows = LogRows();
    size_t d3d = IndexOf(rows, "Inicializace Direct3D probehla uspesne.");
    size_t ds = IndexOf(rows, "Inicializace DirectSound...");
    size_t di = IndexOf(rows, "Inicializace DirectInput:");
    size_t bye = IndexOf(rows, "Ukonceni programu - uklidime po sobe...");
    size_t primary = IndexOf(rows, "Mazu primarni soundbuffer");
    size_t dsound = IndexOf(rows, "Mazu Directsound");
    size_t mouse = IndexOf(rows, "Fuckovani mysky...");
    // A missing row has the index rows.size(), so this is checked before the order. With bye <
    // primary < dsound below, it also proves that those two rows are in the log.
    ASSERT_LT(dsound, rows.size());
    // Sound starts between the device and the input, and at shut-down it goes before the mouse,
    // with the primary buffer released ahead of DirectSound itself.
    EXPECT_LT(d3d, ds);
    EXPECT_LT(ds, di);
    EXPECT_LT(bye, primary);
    EXPECT_LT(primary, dsound);
    EXPECT_LT(dsound, mouse);
    EXPECT_EQ(rows.back(), "Hotovo. Good bye!");
}

TEST_F(ShellTest, ForbiddenSoundCreatesAndReleasesNothing)
{
    WriteSetupDat(QuietSettings());
    tp.window.Post(window::Message::Close);
    EXPECT_EQ(WinMain(tp.Bundle()), 0);
    Rows rows = LogRows();
    // An index equal to rows.size() means that the row was not found.
    EXPECT_EQ(IndexOf(rows, "Inicializace DirectSound..."), rows.size());
    EXPECT_EQ(IndexOf(rows, "Mazu Directsound"), rows.size());
}

// The record sets the cheats and wireframe to 1 and mesh and updatevb to 0, the opposite of what
// the constructor has to leave in gSettings. Without those contrary values the checks at the end
// would pass even if the constructor changed nothing.
TEST_F(ShellTest, TheConstructorsDefaults)
{
    Settings s = QuietSettings();
    s.width = 800;
    s.height = 600;
    s.bird = 1;
    s.fly = 1;
    s.invulnerable = 1;
    s.allweapons = 1;
    s.wireframe = 1;
    s.mesh = 0;
    s.updatevb = 0;
    WriteSetupDat(s);
    gGame = new Game(tp.Bundle());
    Game& g = *gGame;
    EXPECT_EQ(g.mode, 12);
    EXPECT_EQ(g.difficulty, 2);
    EXPECT_EQ(g.health, 100);
    EXPECT_EQ(g.displayedHealth, 100);
    EXPECT_EQ(g.startHealth, 100);
    EXPECT_EQ(g.eyeHeight, 90.0f);
    EXPECT_EQ(g.frameClock.fpsLimit, 0);
    // The pointer starts in the middle of the configured screen: 800 / 2 = 400 and 600 / 2 = 300.
    EXPECT_EQ(g.pointerX, 400);
    EXPECT_EQ(g.pointerY, 300);
    EXPECT_EQ(g.consoleIndex, 0);
    EXPECT_FALSE(g.consoleOpen);
    for (const auto& line : g.consoleLine) EXPECT_EQ(line[0], '\0');
    EXPECT_EQ(g.input, nullptr);
    EXPECT_EQ(g.device, nullptr);
    // The tables advance by 0.01 radian per entry, so index 157 holds the sine of 1.57 and index
    // 314 the cosine of 3.14. Index 629 stands for 6.29, just past a full turn of about 6.283.
    EXPECT_FLOAT_EQ(g.tableSin[157], std::sin(1.57f));
    EXPECT_FLOAT_EQ(g.tableCos[314], std::cos(3.14f));
    EXPECT_EQ(g.tableSin[0], 0.0f);
    EXPECT_FLOAT_EQ(g.tableCos[629], static_cast<float>(std::cos(6.29)));
    EXPECT_EQ(gSettings.bird, 0);
    EXPECT_EQ(gSettings.fly, 0);
    EXPECT_EQ(gSettings.invulnerable, 0);
    EXPECT_EQ(gSettings.allweapons, 0);
    EXPECT_EQ(gSettings.wireframe, 0);
    EXPECT_EQ(gSettings.mesh, 1);
    EXPECT_EQ(gSettings.updatevb, 1);
    Rows rows = LogRows();
    // The record had bird 1, wireframe 1 and Dynamic VB 0. That the rows show 0, 0 and 1 proves
    // the settings are corrected before the summary is logged, not after it.
    EXPECT_EQ(rows[1], "Hardware vertex 1, mipmap 1, flares 1, bird 0");
    EXPECT_EQ(rows[2], "Dynamic VB 1, Wireframe 0, Skybox 1, FastLock 1/1");
}

// Calls WndProc directly, without a message loop. Close asks the game to quit, Destroy posts Quit
// with code 0, and a message the procedure doesn't treat itself goes to the window's default
// handling.
TEST_F(ShellTest, TheWindowProcedure)
{
    WriteSetupDat(QuietSettings());
    gGame = new Game(tp.Bundle());
    tp.window.RegisterClass("Torv", WndProc);
    ASSERT_TRUE(tp.window.Create("Torv", ":: torv ::", window::Style::OverlappedWindow, 0, 0, 640, 480));
    EXPECT_EQ(WndProc(&tp.window, window::Message::Close, 0, 0), 0);
    EXPECT_TRUE(gGame->quit);
    EXPECT_FALSE(tp.window.Destroyed());             // closing does not destroy the window
    EXPECT_EQ(WndProc(&tp.window, window::Message::Destroy, 0, 0), 0);
    window::Msg m{};
    ASSERT_TRUE(tp.window.PeekMessage(&m, true));
    EXPECT_EQ(m.message, window::Message::Quit);
    EXPECT_EQ(m.wParam, 0u);
    // Creating the window may already have led to default handling of Paint, so the check compares
    // with the count before the call and not with a fixed number.
    uint32_t before = tp.window.DefaultHandled(window::Message::Paint);
    WndProc(&tp.window, window::Message::Paint, 0, 0);
    EXPECT_EQ(tp.window.DefaultHandled(window::Message::Paint), before + 1);
}

// ---- the setup tool at start ---------------------------------------------------------------------

TEST_F(ShellTest, WithoutSetupDatTheProgramBesideTheGameWritesOne)
{
    Settings s = QuietSettings();
    s.width = 800;
    s.height = 600;
    s.colors = 32;
    // The record goes under the name the fake setup tool looks for, so setup.dat is still missing
    // when Game starts. The tool's run copies it into place, and the second attempt to read it
    // succeeds.
    WriteSetupDat(s, "fake-setup.record");
    gGame = new Game(tp.Bundle());
    EXPECT_EQ(ReadWholeFile("fake-setup.log"), "run 1\n");   // one run, no arguments, no shell
    EXPECT_FALSE(gGame->settingsFromDefaults);
    EXPECT_EQ(gSettings.width, 800);
    // The summary is the whole log, so a run of the tool that succeeds adds no row of its own.
    EXPECT_EQ(LogRows(), SummaryRows(s));
}

TEST_F(ShellTest, ASetupThatNeverWritesStopsAfterFiveRunsWithTheDefaults)
{
    // Neither setup.dat nor fake-setup.record exists. The tool notes its run and writes nothing,
    // so reading fails again after each run until the limit of five ends the loop.
    gGame = new Game(tp.Bundle());
    EXPECT_EQ(ReadWholeFile("fake-setup.log"), "run 1\nrun 1\nrun 1\nrun 1\nrun 1\n");
    EXPECT_TRUE(gGame->settingsFromDefaults);
    Settings d = SettingsDefaults();
    // Compares the first 44 bytes as raw memory, so fields in that range are covered without being
    // named, including ones that no summary row shows.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&gSettings), 44), std::string(reinterpret_cast<const char*>(&d), 44));
    EXPECT_EQ(LogRows(), Join({{"Warning: Soubor setup.dat se nepodarilo nacist ani po 5 spustenich setupu, pouzivam "
                                "vychozi nastaveni."},
                               SummaryRows(d)}));
    EXPECT_FALSE(FileThere("setup.dat"));            // nothing is written on the player's behalf
}

TEST_F(ShellTest, AShortSetupDatIsRetriedToo)
{
    // Five bytes are too few for a record, and such a file is treated like a missing one. The tool
    // opens setup.dat for writing from scratch, so the good record replaces the short one and a
    // single run is enough.
    WriteWholeFile("setup.dat", "short");
    WriteSetupDat(QuietSettings(), "fake-setup.record");
    gGame = new Game(tp.Bundle());
    EXPECT_EQ(ReadWholeFile("fake-setup.log"), "run 1\n");
    EXPECT_FALSE(gGame->settingsFromDefaults);
}

// ---- level start-up and the loading screen -------------------------------------------------------

class LevelTest : public ShellTest {
protected:
    // Brings the game to the point where a level can start, then sets the mark and empties the
    // call list, so the tests see just what their own calls produce. It returns void because
    // ASSERT_TRUE can only be used in such functions.
    void Start(const Settings& s)
    {
        WriteSetupDat(s);
        gGame = new Game(tp.Bundle());
        ASSERT_TRUE(gGame->Init(&tp.window));
        // Taken after Init, whose own rows would otherwise show up in NewRows().
        mark = LogRows().size();
        tp.graphics.LastDevice()->ClearCalls();
    }
    // Rows logged since Start(). Before Start() the mark is 0 and the result would be the whole
    // log.
    Rows NewRows()
    {
        Rows all = LogRows();
        return Rows(all.begin() + static_cast<long>(mark), all.end());
    }
    // Picks the calls of one kind in recorded order. They are copies, so the result stays usable
    // after ClearCalls(). A device has to exist, which Start() sees to.
    std::vector<gfx::RecordedCall> Calls(gfx::CallKind kind)
    {
        std::vector<gfx::RecordedCall> out;
        gfx::RecordingDevice* d = tp.graphics.LastDevice();
        for (size_t i = 0; i < d->CallCount(); ++i)
            if (d->Call(i).kind == kind) out.push_back(d->Call(i));
        return out;
    }
    size_t mark = 0;
};

TEST_F(LevelTest, InitLevelRowsAndResets)
{
    Start(QuietSettings());
    Game& g = *gGame;
    // Values that differ from what a new level sets, so that the checks after InitLevel prove a
    // reset and not just an untouched default.
    g.health = 5;
    g.displayedHealth = 7;
    g.modeTimer = 1234;
    g.frameClock.frameTime = 40;
    // Moves the time away from the moment of Init. If InitLevel kept the old frame start, the last
    // check would be off by 777.
    tp.clock.Advance(777);
    EXPECT_TRUE(g.InitLevel());
    // The directory holds no level data, so the loaders report their missing files one after
    // another. InitLevel returns true all the same and ends with its OK row: missing data is
    // logged and the start-up goes on.
    EXPECT_EQ(NewRows(), (Rows{"Inicializace hry:", N + "Vytvareni objektu a ladovani textur...",
                               "Novy panel (1024 x 46), id=18", "Nahravani sceny...",
                               "Error: Chyba - nelze otevrit soubor maps\\11map.dat.", "Uvolnuju efekty...",
                               "Uvolneni efektu OK.", "Nahravam particle efekty...",
                               "Error: Nenalezen soubor particles.txt.", "Nahravam efekty...",
                               "Error: Nenalezen soubor effects.txt.", N + "Vytvarim buffery pro efekty...",
                               "Vytvarim Vertex Buffer pro efekty.", "Vytvarim Index Buffer pro efekty",
                               N + "Plnim staticky index buffer...", N + "Nahravam texturu...",
                               "Error: Nenalezeny particly.", "Inicializace svetel...",
                               "Warning: " + N + "Soubor maps\\11lights.dat chybi, stage nema zadna svetla.",
                               N + "Pocet svetel s koronou: 0", "Vytvarim buffery pro modely...",
                               "Vytvarim Vertex Buffer pro objekty.", "Vytvarim Index Buffer pro objekty",
                               "Nahravam modely...", "Nahravam udaje o modelech v levelu..",
                               "Nahravam ze souboru level21.dat", "Error: Selhalo nahravani objektu.",
                               "Error: Nepodarilo se zapsat soubor data\\save.dat.", "Nahravam Skybox...",
                               "Skybox texture 0 nicht loaded. Vypinam skybox.", "Inicializace hry OK."}));
    EXPECT_EQ(g.health, 100);
    EXPECT_EQ(g.displayedHealth, 100);
    EXPECT_EQ(g.modeTimer, 0);
    EXPECT_EQ(g.frameClock.frameTime, 0);
    EXPECT_EQ(g.frameClock.frameStart, GetTimeMs());
}

TEST_F(LevelTest, TheSmallScreenKeepsItsBackBufferDuringTheLevelStartUp)
{
    Settings s = QuietSettings();
    s.width = 320;
    s.height = 240;
    s.sound = 50;                                    // the sounds step draws a loading frame
    s.clear = 2;
    Start(s);
    EXPECT_TRUE(gGame->InitLevel());
    auto viewports = Calls(gfx::CallKind::SetViewport);
    // Seven steps draw a loading frame, and each frame sets two viewports: the whole screen first,
    // the letterbox last. The sounds step counts here because the test has set a volume.
    ASSERT_EQ(viewports.size(), 14u);                // the panel, map, sounds, effects, lights, meshes and sky box steps
    EXPECT_EQ(viewports[0].args[2], 320u);           // the full-screen clear covers the real back buffer
    EXPECT_EQ(viewports[0].args[3], 240u);
    // The letterbox leaves an eighth of the height free above and below: 240 / 8 = 30, and 240 - 2
    // * 30 = 180 remain.
    EXPECT_EQ(viewports[1].args[1], 30u);            // and the letterbox is the layout's quarter
    EXPECT_EQ(viewports[1].args[3], 180u);
    EXPECT_EQ(gSettings.width, 320);
    EXPECT_EQ(gSettings.height, 240);
    // A step's number plus two gives the dots. The seven steps run from 0 to 6, so the last one,
    // the sky box, shows eight.
    EXPECT_EQ(std::string(gGame->loadingText), "Loading Game........");
    EXPECT_EQ(std::string(gGame->loadingCaption), "Skybox");
}

TEST_F(LevelTest, TheLoadingScreen)
{
    Settings s = QuietSettings();
    s.clear = 2;
    Start(s);
    Game& g = *gGame;
    // Step 3 shows 3 + 2 = 5 dots, and step 0 further down shows two.
    g.DrawLoadingScreen(3, "Particle effects");
    EXPECT_EQ(std::string(g.loadingText), "Loading Game.....");
    std::vector<gfx::CallKind> kinds;
    gfx::RecordingDevice* d = tp.graphics.LastDevice();
    for (size_t i = 0; i < d->CallCount(); ++i) kinds.push_back(d->Call(i).kind);
    using K = gfx::CallKind;
    // The two slices below take three calls from the front and three from the back, so a shorter
    // list has to stop the test here.
    ASSERT_GE(kinds.size(), 6u);                      // the drawing in between: LoadingScreenTest
    // Drawn over the whole screen like the menus and the shop; the letterbox back for play after it.
    EXPECT_EQ(std::vector<K>(kinds.begin(), kinds.begin() + 3),
              (std::vector<K>{K::SetViewport, K::ClearTarget, K::BeginScene}));
    EXPECT_EQ(std::vector<K>(kinds.end() - 3, kinds.end()), (std::vector<K>{K::EndScene, K::Present, K::SetViewport}));
    EXPECT_EQ(d->Call(0).args[1], 0u);
    EXPECT_EQ(d->Call(0).args[2], 1024u);
    EXPECT_EQ(d->Call(0).args[3], 768u);
    // Opaque black in ARGB order.
    EXPECT_EQ(d->Call(1).args[1], 0xFF000000u);
    // The same letterbox share as on the small screen: 768 / 8 = 96 above, and 768 - 2 * 96 = 576
    // high.
    EXPECT_EQ(d->Call(d->CallCount() - 1).args[1], 96u);
    EXPECT_EQ(d->Call(d->CallCount() - 1).args[3], 576u);

    d->ClearCalls();
    // Changed after Start(), which works because the loading screen reads the global at the time
    // it draws. With 1 the target is not cleared, while the frame is still presented.
    gSettings.clear = 1;
    g.DrawLoadingScreen(0, "Panel");
    EXPECT_EQ(std::string(g.loadingText), "Loading Game..");
    EXPECT_EQ(d->CountCalls(K::ClearTarget), 0u);
    EXPECT_EQ(d->CountCalls(K::Present), 1u);
}

TEST_F(LevelTest, ARestartAfterDeathShowsNoLoadingScreen)
{
    Settings s = QuietSettings();
    // With sound on, the sounds step takes part too, so the check covers one more step that would
    // otherwise draw a loading frame.
    s.sound = 50;
    Start(s);
    Game& g = *gGame;
    // The current and the next mode are both play, which marks the level start as a restart. No
    // loading frame may then be presented.
    g.mode = Game::PlayingMode;
    g.nextMode = Game::PlayingMode;
    EXPECT_TRUE(g.InitLevel());
    EXPECT_EQ(tp.graphics.LastDevice()->CountCalls(gfx::CallKind::Present), 0u);
}

// ---- frame clock and statistics ------------------------------------------------------------------

TEST_F(ShellTest, StatisticsGoToTheConsoleEveryFifthSecond)
{
    WriteSetupDat(QuietSettings());
    gGame = new Game(tp.Bundle());
    Game& g = *gGame;
    // Starts the measurement at the current time, before the first frame, so that start-up does
    // not count towards the first five seconds.
    g.ResetFrameClock(true);
    g.levelPolys = 1000;
    g.objectPolys = 20;
    // 15 * 25 = 375 frames of 40 ms make 15000 ms, which gives exactly three reports at 1000 / 40
    // = 25 frames a second. The clock moves first, then BeginFrame takes the elapsed time, and the
    // statistics use it. The polygon counts stay the same, so their averages equal the values set
    // above.
    for (int frame = 0; frame < 15 * 25; ++frame) {
        tp.clock.Advance(40);
        g.BeginFrame();
        g.UpdateStatistics();
    }
    EXPECT_EQ(g.consoleIndex, 3);
    EXPECT_EQ(std::string(g.consoleLine[0]), "  5 sec,  25 fps, prum. 1000 + 20 poly");
    EXPECT_EQ(std::string(g.consoleLine[1]), " 10 sec,  25 fps, prum. 1000 + 20 poly");
    EXPECT_EQ(std::string(g.consoleLine[2]), " 15 sec,  25 fps, prum. 1000 + 20 poly");
    EXPECT_EQ(g.stats.lastSecondFrames, 25);
    EXPECT_EQ(g.modeTimer, 15000);
}

TEST_F(ShellTest, TheConsoleRingWrapsAndCutsLongLines)
{
    WriteSetupDat(QuietSettings());
    gGame = new Game(tp.Bundle());
    for (int i = 0; i < 12; ++i) ConsolePrint("radek %d", i);
    EXPECT_EQ(gGame->consoleIndex, 2);
    EXPECT_EQ(std::string(gGame->consoleLine[0]), "radek 10");
    EXPECT_EQ(std::string(gGame->consoleLine[2]), "radek 2");
    // Goes to slot 2, the next one due, and is cut to 49 characters, so an overlong line cannot
    // run into the next slot.
    ConsolePrint("%s", std::string(80, 'x').c_str());
    EXPECT_EQ(std::string(gGame->consoleLine[2]), std::string(49, 'x'));
}

} // namespace
