// The main loop on the recording device: passes run through Game::RunPass with a manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/core/Settings.h"
#include "game/input/Input.h"
#include "game/shell/Game.h"
#include "game/shell/WinMain.h"
#include "game/world/LevelMap.h"
#include "tests/ui/UiFixture.h"

namespace {

using Rows = std::vector<std::string>;

// Steps the game's main loop one pass at a time on a hand-driven clock, so frame times and phase
// limits can be checked to the millisecond. A test puts the game in a mode with Enter or Play,
// sets fields of Game directly, calls Pass, then reads the fields, the log rows and the recording
// device's call counts. Log rows and device counts are running totals, so a test takes a mark or a
// count first and looks at the difference. Settings live in the global gSettings, which some tests
// change while the rig is running.
struct LoopRig : uitest::MenuRig {
    explicit LoopRig(const Settings& s = uitest::MenuSettings(1024, 768)) : uitest::MenuRig(s) {}

    // The clock moves before the pass runs, so the pass measures ms as its own frame time. The
    // default of 17 is about one frame at 60 Hz.
    void Pass(uint32_t ms = 17)
    {
        h.clock.Advance(ms);
        game->RunPass();
    }
    // In play on a stage of level 1 (no stage files: the map is empty, which the loop does not mind).
    void Play()
    {
        Game& g = *game;
        // Level and stage must be set before InitLevel, which loads by them.
        g.level = 1;
        g.stage = 1;
        g.InitLevel();
        Enter(0, 2000);
        // Away from the goal point at the origin, so the exit does not take the player.
        g.position[0] = g.position[2] = 5000;
    }
    // A mark is the number of rows logged so far; RowsSince turns it back into the rows added
    // later.
    size_t Mark() const { return LogRows().size(); }
    Rows RowsSince(size_t mark) const
    {
        // One copy of the log serves both iterators. The min keeps the start inside it, so a mark
        // past the end gives an empty list.
        Rows all = LogRows();
        return Rows(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
    }
    static bool Has(const Rows& rows, const std::string& row)
    {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    }
};

TEST(Loop, DisplayedHealthAndScoreFollowTheRealOnes)
{
    LoopRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    // The menu, mode 3, is enough for this: the shown values follow there too. In play a health of
    // 0 would start the death fade, and some cases below use 0.
    rig.Enter(3);
    // The shown values step towards the real ones by whole divisions of the frame time. At 17 ms
    // health moves 17 / 10 = 1 and score 17 / 5 = 3, so 50 becomes 51 and 0 becomes 3; at 100 ms
    // the steps are 10 and 20. From 41 a step of 10 would reach 31, but it stops at the real 40.
    struct Case { int32_t health, shownHealth, score, shownScore; uint32_t ms; int32_t wantHealth, wantScore; };
    const Case cases[] = {
        {100, 50, 1000, 0, 17, 51, 3},      // at least 1, frame / 10 and frame / 5
        {100, 50, 1000, 0, 100, 60, 20},
        {40, 50, 0, 30, 17, 49, 27},        // down again
        {40, 41, 10, 12, 100, 40, 10},      // never past the real value
        {0, 3, 0, 0, 100, 0, 0},
        {7, 7, 5, 5, 17, 7, 5},
    };
    for (const Case& c : cases) {
        g.health = c.health;
        g.displayedHealth = c.shownHealth;
        g.score = c.score;
        g.displayedScore = c.shownScore;
        rig.Pass(c.ms);
        EXPECT_EQ(g.displayedHealth, c.wantHealth) << c.health << " " << c.shownHealth << " " << c.ms;
        EXPECT_EQ(g.displayedScore, c.wantScore) << c.score << " " << c.shownScore << " " << c.ms;
    }
}

TEST(Loop, PlayClocksAdvanceAndWrapAfterAnHour)
{
    LoopRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.Play();
    g.levelClock = 1000;
    g.hudMessageTimer = 100;
    g.whiteFlash = 0;
    g.redFlash = 20;
    rig.Pass(17);
    EXPECT_EQ(g.levelClock, 1017u);
    EXPECT_EQ(g.previousLevelClock, 1000u);
    EXPECT_EQ(g.hudMessageTimer, 117);
    EXPECT_EQ(g.whiteFlash, 0);                      // a stopped flash stays stopped
    EXPECT_EQ(g.redFlash, 37);

    // A clock that has reached an hour drops to 60000 before the frame is added, giving 60000 + 20
    // = 60020. The previous clock drops with it, so the difference between the two is still the 20
    // ms of the frame. A flash at 30000 has run out and is no longer advanced.
    g.levelClock = 3600000;
    g.hudMessageTimer = 3600000;
    g.redFlash = 30000;
    rig.Pass(20);
    EXPECT_EQ(g.levelClock, 60020u);
    EXPECT_EQ(g.previousLevelClock, 60000u);
    EXPECT_EQ(g.hudMessageTimer, 60020);
    EXPECT_EQ(g.redFlash, 30000);

    // Menus leave the play clocks alone.
    rig.Enter(3);
    rig.Pass(50);
    EXPECT_EQ(g.levelClock, 60020u);
}

// A mode number carries its phase: 20 more while fading in, 40 more while leaving, as in 13, 53,
// 23, 3 of the intro. The timer must exceed 500, so 490 + 10 keeps the phase and one more
// millisecond ends it.
TEST(Loop, AnEnteringPhaseEndsAfterHalfASecond)
{
    LoopRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.Play();
    g.mode = 20;
    g.modeTimer = 490;
    rig.Pass(10);
    EXPECT_EQ(g.mode, 20);                           // 500 is not past
    rig.Pass(1);
    EXPECT_EQ(g.mode, 0);

    // A leaving phase changes the mode only past 500 ms too.
    g.mode = 40;
    // Leaving needs a target: nextMode is taken over as it stands and the timer starts again from
    // 0.
    g.nextMode = 3;
    g.modeTimer = 490;
    rig.Pass(10);
    EXPECT_EQ(g.mode, 40);
    rig.Pass(1);
    EXPECT_EQ(g.mode, 3);
    EXPECT_EQ(g.modeTimer, 0);
}

// With nextMode 9 the leaving phase is cut at 250 ms instead of 500: 240 + 10 is not enough, and
// the 5 ms of the second pass trigger the load. Play then resumes in mode 0 within that same pass.
TEST(Loop, TheStageChangeLoadsTheNextStageAndKeepsThePlace)
{
    LoopRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.Play();
    g.position[0] = 5120;
    g.position[1] = 90;
    g.position[2] = -5040;
    g.yaw = 1.5;
    g.score = 700;
    g.levelClock = 12345;
    g.forwardSpeed = 0.9;
    g.mode = 40;
    g.nextMode = 9;
    g.modeTimer = 240;
    rig.Pass(10);
    EXPECT_EQ(g.stage, 1);                           // 250 is not past
    // Taken between the two passes, so the rows checked below belong to the pass that loads the
    // stage.
    size_t mark = rig.Mark();
    rig.Pass(5);
    Rows rows = rig.RowsSince(mark);
    EXPECT_EQ(g.stage, 2);
    EXPECT_EQ(g.mode, 0);
    EXPECT_EQ(g.nextMode, 9);                        // "Loading..." fades out
    EXPECT_EQ(g.modeTimer, 250);
    ASSERT_TRUE(LoopRig::Has(rows, "Nahravam novy stage: 2"));
    ASSERT_TRUE(LoopRig::Has(rows, "New stage loaded."));
    // The file name is built from level and stage, so level 1 stage 2 reads 12map.dat.
    ASSERT_TRUE(LoopRig::Has(rows, "Cteni ze souboru maps\\12map.dat..."));
    ASSERT_TRUE(LoopRig::Has(rows, "Inicializace svetel..."));
    // The presence checks above must come first: a missing second row would make its find return
    // end, and this comparison would then pass without proving an order.
    EXPECT_LT(std::find(rows.begin(), rows.end(), "Nahravam novy stage: 2"),
              std::find(rows.begin(), rows.end(), "New stage loaded."));
    EXPECT_EQ(g.startPosition[0], g.position[0]);   // where the player stood
    EXPECT_EQ(g.startPosition[2], g.position[2]);
    EXPECT_EQ(g.startYaw, 1.5);
    EXPECT_EQ(g.stageStartScore, 700);
    EXPECT_EQ(g.stageStartClock, 12345u + 10);      // the first pass of the fade ran the clock
    EXPECT_EQ(g.forwardSpeed, 0.0);
    ASSERT_NE(g.levelMap, nullptr);
    EXPECT_EQ(g.levelMap->stage, 2u);
}

// A health of 0 in play starts the leaving phase with nextMode 20, so the game goes straight into
// fading in on the same stage. The start values set here are distinct from the current ones, which
// shows that each checked field was really put back.
TEST(Loop, DeathFadesToRedAndRestartsTheStageAtItsStartValues)
{
    LoopRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.Play();
    g.startPosition[0] = 10;
    g.startPosition[1] = 90;
    g.startPosition[2] = 20;
    g.stageStartScore = 300;
    g.stageStartClock = 4000;
    g.startHealth = 120;
    g.position[0] = 999;
    g.score = 800;
    g.levelClock = 9000;
    g.health = 0;
    rig.Pass(17);
    EXPECT_EQ(g.mode, 40);
    EXPECT_EQ(g.nextMode, 20);
    EXPECT_EQ(g.modeTimer, 0);
    rig.Pass(17);
    EXPECT_EQ(g.mode, 40);                           // dying once is enough

    // The timer grows in steps of 17 and stops at 29 * 17 = 493, so the next single pass reaches
    // 510 and makes the change. The limit of 40 passes turns a stuck timer into a failed check
    // instead of an endless loop.
    for (int i = 0; i < 40 && g.modeTimer < 490; ++i) rig.Pass(17);
    ASSERT_EQ(g.mode, 40);
    const size_t presents = rig.Recorder()->CountCalls(gfx::CallKind::Present);
    size_t mark = rig.Mark();
    rig.Pass(17);
    Rows rows = rig.RowsSince(mark);
    EXPECT_EQ(g.mode, 20);                           // fading in from red
    EXPECT_TRUE(LoopRig::Has(rows, "Novy rezim 40"));
    EXPECT_TRUE(LoopRig::Has(rows, "Inicializace hry OK."));
    EXPECT_FALSE(LoopRig::Has(rows, "Nahravani sceny..."));   // the map stays
    // The flag outlives the restart and counts at the end of the level: with it set, the result
    // gives no points for having played several stages, as the last bonus case below shows.
    EXPECT_TRUE(g.checkpointRestart);
    EXPECT_EQ(g.score, 300);
    EXPECT_EQ(g.displayedScore, 300);
    EXPECT_EQ(g.levelClock, 4000u);
    EXPECT_EQ(g.health, 120);
    EXPECT_EQ(g.position[0], 10);
    // The frame of the change itself and the pass's own: no loading screen in between.
    EXPECT_EQ(rig.Recorder()->CountCalls(gfx::CallKind::Present) - presents, 2u);

    // Dying again while still fading in leaves from the steady mode and restarts once more.
    g.health = 0;
    rig.Pass(17);
    EXPECT_EQ(g.mode, 40);
    EXPECT_EQ(g.nextMode, 20);
    for (int i = 0; i < 40 && g.mode == 40; ++i) rig.Pass(17);
    EXPECT_EQ(g.mode, 20);
    EXPECT_EQ(g.health, 120);
}

// DrawLoadingScreen is called directly, so the two halves differ only in mode and nextMode.
// Leaving for mode 20 is the restart after death and presents nothing; leaving mode 7 for mode 0
// presents one frame.
TEST(Loop, ARestartDrawsNoLoadingScreenInTheLeavingPhase)
{
    LoopRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    g.mode = 40;
    g.nextMode = 20;
    const size_t presents = rig.Recorder()->CountCalls(gfx::CallKind::Present);
    g.DrawLoadingScreen(1, "Map");
    EXPECT_EQ(rig.Recorder()->CountCalls(gfx::CallKind::Present), presents);
    g.mode = 47;                                     // leaving the shop for a level start
    g.nextMode = 0;
    g.DrawLoadingScreen(1, "Map");
    EXPECT_EQ(rig.Recorder()->CountCalls(gfx::CallKind::Present), presents + 1);
}

TEST(Loop, ALevelCompletedInHalfItsBonusTimeEarnsItsBonuses)
{
    struct Case { int level, stage; bool restart; int32_t before, want; };
    // The sums are 200 per level, 850 for taking 50 s of a bonus time of 100, and twice the health
    // left. Level 1 with 80 health earns 200 + 850 + 160 = 1210 on top of the 1000 before, 2210 in
    // all. Reaching stage 2 adds 300 more unless the stage was restarted.
    const Case cases[] = {
        {1, 1, false, 1000, 1000 + 200 + 850 + 2 * 80},
        {3, 1, false, 0, 600 + 850 + 160},
        {1, 2, false, 0, 200 + 850 + 160 + 100 * 3},     // two stages without a reload
        {1, 2, true, 0, 200 + 850 + 160},
    };
    for (const Case& c : cases) {
        // Each case needs its own rig: the best score of 2210 from the first case would otherwise
        // stand above the 1510 of the third, which has the same level and difficulty.
        LoopRig rig;
        ASSERT_TRUE(rig.Ok());
        Game& g = *rig.game;
        g.difficulty = 1;
        g.level = c.level;
        g.stage = c.stage;
        g.checkpointRestart = c.restart;
        g.bonusTime = 100;
        g.levelClock = 50000;
        g.health = 80;
        g.score = c.before;
        // The best level starts at the one being completed, so the result has to raise it by
        // exactly one.
        g.scores.bestLevel[1] = static_cast<uint8_t>(c.level);
        g.mode = 46;
        g.nextMode = 5;
        g.modeTimer = 495;
        rig.Pass(10);
        EXPECT_EQ(g.mode, 5);
        EXPECT_EQ(g.score, c.want) << c.level << " " << c.stage;
        // On difficulty 1 the best scores start at index 10, so level 1 is at 10 and level 3 at
        // 12.
        EXPECT_EQ(g.scores.best[10 + c.level - 1], c.want);
        EXPECT_EQ(g.scores.bestLevel[1], c.level + 1);
    }
}

TEST(Loop, TheLevelResultStoresTheScoreTableOnce)
{
    LoopRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.h.WriteFile("data/scores.dat/keep", "");    // a folder in the way: every store fails with its row
    g.level = 1;
    g.stage = 1;
    g.mode = 46;
    g.nextMode = 5;
    g.modeTimer = 495;
    size_t mark = rig.Mark();
    rig.Pass(10);
    ASSERT_EQ(g.mode, 5);
    const Rows rows = rig.RowsSince(mark);
    // The number of warning rows is the number of attempts to store, so a second store during the
    // same mode change would show up as 2.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Warning: Soubor data\\scores.dat nelze zapsat, score se neulozi."), 1);
}

TEST(Loop, TheLightLimitRowOnlyWhenLightsStayOut)
{
    // Either side of the limit: 99 lights just fit and log no limit row, while the hundredth is
    // left out and does. Both runs end with a count of 99.
    for (int lightsInFile : {99, 100}) {
        LoopRig rig;
        ASSERT_TRUE(rig.Ok());
        Game& g = *rig.game;
        std::string file;
        for (int i = 0; i < lightsInFile; ++i) {
            // Length and fill are given explicitly, and appending strings keeps embedded zero
            // bytes, so each record takes its full size in the file.
            std::string r(LightRecordBytes, '\0');
            r[26] = 1;
            file += r;
        }
        rig.h.WriteFile("maps/11lights.dat", file);
        g.level = 1;
        g.stage = 1;
        size_t mark = rig.Mark();
        g.LoadLights();
        const Rows rows = rig.RowsSince(mark);
        EXPECT_EQ(g.lights.count, 99);
        EXPECT_EQ(LoopRig::Has(rows, "&nbsp;&nbsp;&nbsp;&nbsp;Dosazen limit 99 svetel s koronou."), lightsInFile > 99)
            << lightsInFile;
        // The count is the last row logged, after the limit row when there is one.
        EXPECT_EQ(rows.back(), "&nbsp;&nbsp;&nbsp;&nbsp;Pocet svetel s koronou: 99");
    }
}

TEST(Loop, ModeFourEndsTheLoopAndClosingTheWindowToo)
{
    {
        LoopRig rig;
        ASSERT_TRUE(rig.Ok());
        Game& g = *rig.game;
        g.mode = 4;
        size_t mark = rig.Mark();
        g.Run();                                     // returns by itself
        Rows rows = rig.RowsSince(mark);
        // The whole list is compared, so mode 4 must end the loop without logging anything between
        // its first and last row.
        EXPECT_EQ(rows, (Rows{"Zaciname GameLoop.", "A to je konec."}));
    }
    {
        LoopRig rig;
        ASSERT_TRUE(rig.Ok());
        Game& g = *rig.game;
        // The window is registered with the game's own WndProc, so the posted Close message goes
        // through the real handler, which is what sets quit.
        rig.h.window->RegisterClass(WindowClassName, WndProc);
        rig.h.window->Create(WindowClassName, WindowTitle, 0, 0, 0, 640, 480);
        rig.Enter(3);
        rig.Pass();
        rig.h.headless->Post(window::Message::Close);
        size_t presents = rig.Recorder()->CountCalls(gfx::CallKind::Present);
        rig.Pass();
        EXPECT_TRUE(g.quit);
        EXPECT_EQ(rig.Recorder()->CountCalls(gfx::CallKind::Present), presents);   // nothing drawn after it
    }
    {
        // The quit message only fails its read: the error row, and the loop goes on.
        LoopRig rig;
        ASSERT_TRUE(rig.Ok());
        Game& g = *rig.game;
        rig.h.window->RegisterClass(WindowClassName, WndProc);
        rig.h.window->Create(WindowClassName, WindowTitle, 0, 0, 0, 640, 480);
        rig.Enter(3);
        rig.Pass();
        rig.h.window->PostQuitMessage(0);
        size_t mark = rig.Mark();
        size_t presents = rig.Recorder()->CountCalls(gfx::CallKind::Present);
        rig.Pass();
        EXPECT_EQ(rig.RowsSince(mark), (Rows{"Error: Nepovedlo se ziskat message."}));
        // The quit message does not set quit; in these cases that comes from Close.
        EXPECT_FALSE(g.quit);
        EXPECT_GT(rig.Recorder()->CountCalls(gfx::CallKind::Present), presents);
    }
}

TEST(Loop, WhileInactiveAPassOnlySleeps)
{
    LoopRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.Enter(3);
    g.active = false;
    // SleptMs is a running total, so the checks below add up: 200 for the inactive pass, 205 more
    // with safe mode, nothing for an active menu pass, and 5 for a played one.
    const uint64_t slept = rig.h.clock.SleptMs();
    const int32_t timer = g.modeTimer;
    size_t mark = rig.Mark();
    rig.Pass();
    EXPECT_EQ(rig.h.clock.SleptMs() - slept, 200u);
    EXPECT_EQ(rig.RowsSince(mark), (Rows{"Inactive!"}));
    // An unchanged timer shows that an inactive pass does not advance the mode, even though the
    // clock moved.
    EXPECT_EQ(g.modeTimer, timer);

    // Safe mode adds its 5 ms after the frame, inactive or not.
    gSettings.safemode = 1;
    rig.Pass();
    EXPECT_EQ(rig.h.clock.SleptMs() - slept, 200u + 205u);
    g.active = true;
    rig.Pass();
    EXPECT_EQ(rig.h.clock.SleptMs() - slept, 200u + 205u);      // a menu pass goes on without it
    rig.Play();
    rig.Pass();
    EXPECT_EQ(rig.h.clock.SleptMs() - slept, 200u + 205u + 5u);
}

TEST(Loop, SafeModeLocksTheBackBufferOnceAPlayedFrame)
{
    Settings s = uitest::MenuSettings(1024, 768);
    // Safe mode must be set before the rig is built, because the lockable back buffer is asked for
    // in the parameters the device is created with.
    s.safemode = 1;
    LoopRig rig(s);
    ASSERT_TRUE(rig.Ok());
    gfx::RecordingDevice* dev = rig.Recorder();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->Params().flags, gfx::PresentFlag::LockableBackBuffer);
    rig.Enter(3);
    uint32_t locks = dev->Counters().backBufferLocks;
    rig.Pass();
    EXPECT_EQ(dev->Counters().backBufferLocks, locks);   // a menu frame has no such step
    rig.Play();
    // Counted again after Play, so locks made while entering the stage do not mix with those of
    // the three passes.
    locks = dev->Counters().backBufferLocks;
    for (int i = 0; i < 3; ++i) rig.Pass();
    EXPECT_EQ(dev->Counters().backBufferLocks, locks + 3);
    // The step follows the setting at run time: the device keeps its lockable back buffer, but the
    // next frame no longer locks it.
    gSettings.safemode = 0;
    rig.Pass();
    EXPECT_EQ(dev->Counters().backBufferLocks, locks + 3);
}

// After a failed read the pass sleeps 500 ms, then restarts the frame clock at the current time
// with a frame time of 0. Without that restart the next pass would count the wait as play time and
// move the level clock by 520 instead of 20.
TEST(Loop, AFailedInputReadWarnsWaitsAndRestartsTheFrameClock)
{
    LoopRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.Play();
    rig.Pass();
    const uint32_t clock = g.levelClock;
    const uint64_t slept = rig.h.clock.SleptMs();
    rig.h.input.InjectReadResult(input::DeviceKind::Keyboard, input::Result::Fail, 1);
    size_t mark = rig.Mark();
    rig.Pass(30);
    EXPECT_TRUE(LoopRig::Has(rig.RowsSince(mark), "Warning: Chyba pri cteni z klavesnice/mysky!"));
    EXPECT_EQ(rig.h.clock.SleptMs() - slept, 500u);
    EXPECT_EQ(g.frameClock.frameTime, 0);
    EXPECT_EQ(g.levelClock, clock);                  // the pass goes on with no time
    EXPECT_EQ(g.frameClock.frameStart, GetTimeMs());
    rig.Pass(20);
    EXPECT_EQ(g.levelClock, clock + 20);             // the pause is not play time
}

TEST(Loop, WithoutInputTheIntroRunsToTheMainMenu)
{
    LoopRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    ASSERT_EQ(g.mode, 12);
    std::vector<std::pair<int, uint32_t>> seen = {{12, 0}};
    uint32_t at = 0;
    // The time limit ends the loop if the intro gets stuck; the comparison below then shows how
    // far it came.
    while (at < 30000 && g.mode != 3) {
        rig.Pass(10);
        at += 10;
        // Only changes are kept, each with the time of the pass that made it. Limits must be
        // exceeded, so with 10 ms passes a 4000 ms picture ends at 4010, a 2000 ms one after 2010
        // and a 500 ms fade after 510.
        if (seen.back().first != g.mode) seen.push_back({g.mode, at});
    }
    // 4 s logo, 2 s caption, 4 s partner, 2 s caption and its fade, 8 s title and its fade, the fade-in.
    const std::vector<std::pair<int, uint32_t>> expected = {
        {12, 0}, {14, 4010}, {15, 6020}, {16, 10030}, {56, 12040}, {13, 12550}, {53, 20560}, {23, 21070}, {3, 21580}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(uitest::TexturesSet(g.menu.left),
              (std::vector<std::string>{"vantorixlogo.jpg", "partnerlogo.jpg", "logo1.jpg", "menuback1.jpg"}));
}

// The keys are read as a held state, not as a press, so three passes with both down switch to full
// screen, to the window and to full screen again. The fourth pass, with Return up, switches
// nothing.
TEST(Loop, AltEnterHeldSwitchesTheWindowModeEveryFrame)
{
    struct Case { bool play; size_t rowsPerFrame; };
    for (const Case c : {Case{true, 1}, Case{false, 2}}) {       // the menus restore once more themselves
        LoopRig rig;
        ASSERT_TRUE(rig.Ok());
        if (c.play) rig.Play();
        else rig.Enter(3);
        // The first case leaves this setting at 0, so the check also confirms that building a new
        // rig has set it back.
        ASSERT_EQ(gSettings.windowed, 1);
        const size_t resets = rig.Recorder()->CountCalls(gfx::CallKind::Reset);
        size_t mark = rig.Mark();
        rig.h.input.SetKey(input::Key::RMenu, true);
        rig.h.input.SetKey(input::Key::Return, true);
        for (int i = 0; i < 3; ++i) rig.Pass();
        rig.h.input.SetKey(input::Key::Return, false);
        rig.Pass();
        std::vector<std::string> switches;
        for (const std::string& r : rig.RowsSince(mark))
            if (r.rfind("Prepnuti", 0) == 0) switches.push_back(r);
        // Each text is repeated once per row of a frame: in play the three rows alternate, in the
        // menu each comes twice in a row, with a device reset for each, 3 or 6 in all.
        std::vector<std::string> want;
        for (const char* r : {"Prepnuti na celou obrazovku!", "Prepnuti do okna!", "Prepnuti na celou obrazovku!"})
            want.insert(want.end(), c.rowsPerFrame, r);
        EXPECT_EQ(switches, want) << c.play;
        EXPECT_EQ(gSettings.windowed, 0);
        EXPECT_EQ(rig.Recorder()->CountCalls(gfx::CallKind::Reset) - resets, 3 * c.rowsPerFrame);
    }
}

// The shotgun message serves as proof that the weapon key was handled, since the player does not
// own the weapon. With the console open the same keys must leave both the track and the message
// alone.
TEST(Loop, MAndTheWeaponKeysWorkInEveryModeButNotWithTheConsoleOpen)
{
    LoopRig rig;
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    rig.Enter(3);
    g.audio.lastTrack = 3;
    rig.Press(input::Key::M);                        // another random level track, in a menu too
    // The track must differ from the last one, so the random choice may not repeat it; 1 to 7 are
    // the level tracks.
    EXPECT_NE(g.audio.lastTrack, 3);
    EXPECT_GE(g.audio.lastTrack, 1);
    EXPECT_LE(g.audio.lastTrack, 7);
    rig.Press(input::Key::D3);
    EXPECT_STREQ(g.hudMessage, "You have no shotgun.");

    rig.Play();
    rig.Pass();
    rig.Press(input::Key::Grave);                    // the console opens in play
    ASSERT_TRUE(g.consoleOpen);
    // Emptied first, because the message from the earlier press would otherwise look like a
    // reaction to the key.
    std::snprintf(g.hudMessage, sizeof g.hudMessage, "%s", "");
    const int track = g.audio.lastTrack;
    rig.Press(input::Key::M);
    rig.Press(input::Key::D3);
    EXPECT_EQ(g.audio.lastTrack, track);
    EXPECT_STREQ(g.hudMessage, "");
    rig.Press(input::Key::Grave);
    EXPECT_FALSE(g.consoleOpen);
    rig.Press(input::Key::D3);
    EXPECT_STREQ(g.hudMessage, "You have no shotgun.");
}

TEST(Loop, F12SavesAScreenshotInEveryMode)
{
    LoopRig rig;
    ASSERT_TRUE(rig.Ok());
    // Writing a file into it makes sure the folder exists before the first picture is saved.
    rig.h.WriteFile("Screenshots/.keep", "");
    rig.Enter(3);
    rig.Press(input::Key::F12);
    EXPECT_TRUE(rig.h.Exists("Screenshots/shot0.bmp"));
    rig.Play();
    // Down for one pass and up for the next makes a single press. It must give one picture under
    // the next number, so shot1 appears and shot2 does not.
    rig.h.input.SetKey(input::Key::F12, true);
    rig.Pass();
    rig.h.input.SetKey(input::Key::F12, false);
    rig.Pass();
    EXPECT_TRUE(rig.h.Exists("Screenshots/shot1.bmp"));
    EXPECT_FALSE(rig.h.Exists("Screenshots/shot2.bmp"));
    // Each press asked the device to keep the picture it was saved from.
    EXPECT_EQ(rig.h.recorder->LastDevice()->FrontBufferRequests(), 2u);
}

} // namespace
