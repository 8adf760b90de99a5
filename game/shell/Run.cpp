// The main loop and its mode machine: every pass dispatches the messages, moves the frame clock
// on, finishes fades, performs a due stage or mode change, polls the input, handles the keys of
// every mode and then runs either the menu screen or the play update and the frame.
#include <cstdio>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/input/Input.h"
#include "game/shell/Game.h"
#include "game/world/LevelMap.h"
#include "platform/system/System.h"
#include "platform/window/Window.h"

namespace {

constexpr int      FadeMs         = 500;
constexpr int      StageChangeMs  = 250;
constexpr double   PadTurnRate    = 2.5;           // rad/s, the right stick all the way out
constexpr uint32_t ClockWrapMs    = 3600000;        // an hour: the clock goes on from a minute
constexpr uint32_t ClockWrapToMs  = 60000;

int  ModeBase(uint8_t mode)  { return mode % 20; }
int  ModePhase(uint8_t mode) { return mode / 20; }

// Displayed values follow the real ones by at least 1 per frame.
int32_t StepToward(int32_t shown, int32_t real, int32_t step)
{
    if (step < 1) step = 1;
    if (shown < real) return shown + step > real ? real : shown + step;
    if (shown > real) {
        int32_t v = shown - step < real ? real : shown - step;
        return v < 0 ? 0 : v;
    }
    return shown;
}

// Level clock and message timer: past an hour they go on from a minute.
uint32_t AdvanceWrapped(uint32_t clock, int32_t ms)
{
    return clock >= ClockWrapMs ? ClockWrapToMs + static_cast<uint32_t>(ms) : clock + static_cast<uint32_t>(ms);
}

} // namespace

void Game::Run()
{
    active = true;
    quit = false;
    loopEnded = false;
    if (input) {
        input->Poll();
        input->Poll();                               // nothing counts as newly pressed
    }
    LogInfo("Zaciname GameLoop.");
    ResetFrameClock(false);
    modeTimer = 0;
    while (!quit && !loopEnded) RunPass();
    DemoGameLeft();
}

void Game::RunPass()
{
    // 1. Messages. WM_QUIT does not end the loop; only the quit request does.
    window::Msg message;
    while (window && window->PeekMessage(&message, false)) {
        if (!window->GetMessage(&message)) LogError("Nepovedlo se ziskat message.");
        window->DispatchMessage(message);
        if (ModeBase(mode) == 12 && modeTimer == 0) ResetFrameClock(false);
    }
    if (quit) return;

    if (!active) {
        platform.clock->Sleep(200);
        LogInfo("Inactive!");
        DrawPassFrame();
        return;
    }

    BeginFrame();
    StepDisplayedValues();

    if (modeTimer > FadeMs && ModePhase(mode) == 1) mode = static_cast<uint8_t>(mode - 20);
    if (modeTimer > StageChangeMs && ModePhase(mode) == 2 && nextMode == 9) ChangeStage();
    if (modeTimer > FadeMs && ModePhase(mode) == 2) ChangeMode();

    UpdateStatistics();

    if (input) input->padPointer = ModeBase(mode) != 0 && ModeBase(mode) != 9;   // the pad works the menus
    if (input && !input->Poll()) {
        LogWarning("Chyba pri cteni z klavesnice/mysky!");
        platform.clock->Sleep(500);
        frameClock.frameTime = 0;
        ResetFrameClock(true);
    }

    EveryModeKeys();

    if (mode == 4) {
        LogDetail("A to je konec.");
        loopEnded = true;
        return;
    }

    if (ModeBase(mode) != 0 && ModeBase(mode) != 9) {
        UpdateMenu();                                // updates and draws the screen itself
        return;
    }

    AdvancePlayClocks();
    if (MusicOn() && audio.music && !audio.music->IsMusicPlaying()) audio.music->PlayMusic();
    for (int i = 0; i < 3; ++i) previousPosition[i] = position[i];

    if (input && ActionPressed(*input, config.bindings, Action::Console, consoleOpen)) consoleOpen = !consoleOpen;
    if (consoleOpen) Console();

    if (ModeBase(mode) == 0 && input) {
        const double turn = 0.002 * config.sensitivity;
        yaw += input->mouseX * turn;
        pitch -= input->mouseY * (config.invertmouse ? -turn : turn);
        if (input->PadConnected()) {
            const float dz = static_cast<float>(config.paddeadzone);
            const double padTurn = PadTurnRate * config.padsensitivity * frameClock.frameTime / 1000.0;
            yaw += PadLook(input->PadAxis(input::Pad::RightX), dz) * padTurn;
            pitch -= PadLook(input->PadAxis(input::Pad::RightY), dz) * (config.invertmouse ? -padTurn : padTurn);
        }
        RunSubSteps(frameClock.frameTime, [this](int32_t step) { UpdatePlayer(step); });
    }

    if (health == 0 && ModePhase(mode) != 2) {
        // Dying while still fading in from the last death: leave from the steady mode, or the
        // mode would land on a phase that nothing ends.
        mode = static_cast<uint8_t>(ModeBase(mode) + 40);
        nextMode = 20;                               // playing, fading in from red
        modeTimer = 0;
    }

    DrawPassFrame();
}

void Game::DrawPassFrame()
{
    RenderFrame();
    if (gSettings.safemode) platform.clock->Sleep(5);
}

void Game::StepDisplayedValues()
{
    const int32_t ft = frameClock.frameTime;
    displayedHealth = StepToward(displayedHealth, health, ft / 10);
    displayedScore = StepToward(displayedScore, score, ft / 5);
}

void Game::AdvancePlayClocks()
{
    const int32_t ft = frameClock.frameTime;
    animationClock += static_cast<uint32_t>(ft);
    if (whiteFlash != 0 && whiteFlash < 30000) whiteFlash += ft;
    if (redFlash != 0 && redFlash < 30000) redFlash += ft;
    AdvanceFireTimer(ft);
    if (combat.killTimer < KillTimerLimit) combat.killTimer += static_cast<uint32_t>(ft);
    if (levelClock >= ClockWrapMs) {
        previousLevelClock = ClockWrapToMs;
    } else {
        previousLevelClock = levelClock;
    }
    levelClock = AdvanceWrapped(levelClock, ft);
    hudMessageTimer = static_cast<int32_t>(AdvanceWrapped(static_cast<uint32_t>(hudMessageTimer), ft));
}

void Game::EveryModeKeys()
{
    if (!input) return;
    // Held, not pressed: every frame with both down switches once more.
    while ((input->KeyDown(input::Key::LMenu) || input->KeyDown(input::Key::RMenu)) &&
           input->KeyDown(input::Key::Return)) {
        gSettings.windowed = gSettings.windowed ? 0 : 1;
        LogInfo(gSettings.windowed ? "Prepnuti do okna!" : "Prepnuti na celou obrazovku!");
        BuildPresentParams();
        RestoreDevice();
        break;
    }
    if (!consoleOpen) {
        if (ActionPressed(*input, config.bindings, Action::Music, false)) StartLevelMusic(audio, false, level);
        WeaponKeys();
    }
    // The device keeps the next picture for it; the file is written once that one is presented.
    if (ActionPressed(*input, config.bindings, Action::Screenshot, consoleOpen) && device) {
        screenshotWanted = true;
        device->KeepNextFrontBuffer();
    }
}

void Game::ChangeStage()
{
    modeTimer = StageChangeMs;
    RenderFrame();

    if (currentWeapon < MaxWeaponSounds && audio.weapon[currentWeapon]) audio.weapon[currentWeapon]->StopSound();
    DeleteLevelMap();

    ++stage;
    LogInfo("Nahravam novy stage: %d", stage);
    LoadCurrentMap();
    LoadLights();
    LoadLevelObjects();                              // the models are loaded: only this stage's placements start
    SaveObjectState("data\\save.dat");

    forwardSpeed = verticalSpeed = strafeSpeed = 0;
    for (int i = 0; i < 3; ++i) startPosition[i] = position[i];
    startYaw = yaw;
    startPitch = pitch;
    stageStartScore = score;
    stageStartClock = levelClock;

    if (input) {
        input->Poll();
        input->Poll();
    }
    ResetFrameClock(false);
    LogInfo("New stage loaded.");
    mode = 0;
    modeTimer = StageChangeMs;                       // next mode stays 9: "Loading..." fades out
}

void Game::ChangeMode()
{
    LayoutScreen640 layout;
    const int old = ModeBase(mode);
    uint8_t target = nextMode;
    const int targetBase = ModeBase(target);

    modeTimer = FadeMs;
    if (currentWeapon < MaxWeaponSounds && audio.weapon[currentWeapon]) audio.weapon[currentWeapon]->StopSound();
    RenderFrame();

    if (old == 10) LogInfo("Novy rezim %d", mode);
    if ((old == 3 || old == 10) && targetBase == 8) {
        LoadCredits();
        if (MusicOn()) StartMusic(audio, "credits.wma", "music2.wma");
    }
    if (old == 8 && targetBase == 3) FreeCredits();
    if (old == 18 && targetBase == 5) {
        FreeCredits();
        MenuPictures("menuback1.jpg", "menuback2.jpg");
    }
    if (old == 0 && targetBase == 0) {
        // Restart after death: the loading screen stays away because mode and next mode are both play.
        LogInfo("Novy rezim %d", mode);
        InitLevel();
        RestoreCheckpoint();
        checkpointRestart = true;
    }
    if (old == 7 && target == 0) {
        LogInfo("Novy rezim %d", mode);
        DeleteLevelMap();
        lights.loaded = false;
        ReleaseObjects(false);
        stage = 1;
        DemoBeforeLevelStart();
        InitLevel();
        DemoLevelStarted();
    }
    if (target == 6) {
        // The summary screen and the level result read the run as it ended, before the objects go.
        menu.enemiesDown = LevelEnemiesDown();
        if (DemoLevelEnded()) target = 5;            // a played demo ends at its level's end: no summary
    }
    if (target == 5 || target == 6) {
        DeleteLevelMap();
        ReleaseObjects(false);
    }
    if (old == 16) {
        MenuLayoutHalves();
        MenuPictures("logo1.jpg", "logo2.jpg");
        if (MusicOn()) StartMusic(audio, "menumusic.wma", "music1.wma");
    }
    if (old == 13) MenuPictures("menuback1.jpg", "menuback2.jpg");
    if (target == 3) {
        if (old == 0) {
            pointerX = gSettings.width / 2;
            pointerY = gSettings.height / 2;
        }
        SetMainMenuItems();
    }
    if (old == 6) AddLevelResult();                  // stores the score table as well
    if (target == 17) {
        MenuPictures("outro11.jpg", "outro12.jpg");
        CreateEndPanel();
        DeleteMusic(audio);
        if (MusicOn()) StartMusic(audio, "outromusic.wma", "music2.wma");
    }

    mode = target;
    modeTimer = 0;
    frameClock.frameTime = 0;
    ResetFrameClock(true);
}

void Game::AddLevelResult()
{
    LevelBonuses b = ComputeLevelBonuses(level, stage, levelClock, bonusTime, health, checkpointRestart,
                                         menu.enemiesDown);
    score += static_cast<int32_t>(b.Total());
    UpdateScoresAfterLevel(&scores, difficulty, level, score, cheatUsed);
}
