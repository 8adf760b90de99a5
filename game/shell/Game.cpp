/*
 * Builds and tears down the one game object, prepares a level and runs the per-frame clock steps.
 * The constructor does what needs no window, Init then brings up audio, device, input and menu in
 * that order, and the destructor accepts a start that stopped halfway. InitLevel serves first
 * starts and restarts alike: it loads what is absent, resets what is present and puts the player
 * back at the start values. BeginFrame supplies the frame time that the mode timer and the
 * statistics share.
 */
#include "game/shell/Game.h"

#include <cmath>
#include <cstdio>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/input/Input.h"

Game* gGame = nullptr;

// Settings are read before the log opens, so a failed load is only remembered here and reported
// after LogStart. The settings must also be final before the pointer is centred from their width
// and height.
Game::Game(const Platform& machine) : platform(machine)
{
    if (platform.clock) SetTimeClock(platform.clock);
    resourceHolders[static_cast<int>(ResourceSlot::Objects)] = &objectBufferHolder;
    // The last index, 629, stands for 6.29 rad, just past a full turn of about 6.283, so an angle
    // wrapped into one turn has an entry.
    for (int i = 0; i < SinTableSize; ++i) {
        // The step is the single-precision 0.01, the angle k x step then exact.
        tableSin[i] = static_cast<float>(std::sin(i * double(0.01f)));
        tableCos[i] = static_cast<float>(std::cos(i * double(0.01f)));
    }

    int setupRuns = 0;
    settingsFromDefaults = !LoadSettingsAtStart(platform.system, &gSettings, &setupRuns);
    ForceDebugFields(&gSettings);
    LogStart();
    LoadScores(&scores);
    if (settingsFromDefaults)
        LogWarning("Soubor setup.dat se nepodarilo nacist ani po %d spustenich setupu, pouzivam vychozi nastaveni.",
                   setupRuns);
    LogSettingsSummary(gSettings);
    LoadTorvConfig(TorvConfigFileName, &config);

    pointerX = gSettings.width / 2;
    pointerY = gSettings.height / 2;
}

Game::~Game()
{
    LogInfo("Ukonceni programu - uklidime po sobe...");
    if (MusicOn() && audio.music) audio.music->StopMusic();
    DeleteLevelMap();
    ReleaseObjects(true);                            // its rows in every case; it releases what exists
    ReleaseEffects();
    FreeCredits();
    // The holder slot is emptied before the delete, so it never points at a destroyed panel
    // engine.
    if (menu.panels) resourceHolders[static_cast<int>(ResourceSlot::Panels)] = nullptr;
    delete menu.panels;
    menu.panels = nullptr;
    FreeSounds(audio);                               // its rows only with sound on; sounds switched off go too
    DeleteMusic(audio);
    delete input;
    input = nullptr;
    // The device goes after the map, objects, effects and panels, whose release steps come
    // earlier.
    delete device;
    device = nullptr;
    d3d = nullptr;                                   // the api belongs to the platform bundle
    SetScreenPixels(0, 0);
    SetRecordScreenSize(0, 0);
    LogInfo("Hotovo. Good bye!");
    if (platform.clock && TimeClock() == platform.clock) SetTimeClock(nullptr);   // the clock may go with us
}

// On false, whatever was already created stays in its member and the destructor deletes it.
bool Game::Init(window::Window* gameWindow)
{
    window = gameWindow;
    LogInfo("Inicializace...");
    WireAudio(audio, platform, window);
    ApplyScreenExtras();
    if (!InitDirect3D(window)) return false;
    if (SoundOn()) InitSound(audio);                 // the game goes on without sound
    input = new Input;
    if (!input->Init(platform.input, window)) return false;
    input->SetGamepad(platform.gamepad);
    input->padDeadZone = static_cast<float>(config.paddeadzone);
    MenuInit();
    return true;
}

bool Game::InitLevel()
{
    LayoutScreen640 layout;
    LogInfo("Inicializace hry:");
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Vytvareni objektu a ladovani textur...");

    if (menu.panels && menu.hudBar == NoPanel) {
        DrawLoadingScreen(0, "Panel");
        CreateHudPanels();
    }

    // With a map already loaded, the stage start values survive. A player who entered the stage
    // with 1200 points and died with 1500 gets 1200 back below.
    if (!levelMap) {
        DrawLoadingScreen(1, "Map");
        LoadStageMap();
        stageStartScore = 0;
        stageStartClock = 0;
    }

    for (int i = 0; i < 3; ++i) position[i] = startPosition[i];
    yaw = startYaw;
    pitch = startPitch;
    forwardSpeed = verticalSpeed = strafeSpeed = 0;
    health = startHealth;
    displayedHealth = startHealth;

    if (SoundOn() && !audio.soundsLoaded) {
        DrawLoadingScreen(2, "Sounds");
        StartSoundLate();
        LoadSounds(audio);
    }

    // A nonzero definition count means the effects were loaded earlier, so only running emitters
    // and particles are ended.
    if (effects.particleDefCount > 0) {
        ResetEffects();
    } else {
        DrawLoadingScreen(3, "Particle effects");
        LoadEffects();
    }

    if (!lights.loaded) {
        DrawLoadingScreen(4, "Lights");
        LoadLights();
    }

    DrawLoadingScreen(5, "Meshes");
    LoadLevelObjects();

    DrawLoadingScreen(6, "Skybox");
    LoadSkybox();

    if (MusicOn() && !audio.music) {
        DrawLoadingScreen(7, "Music");
        StartLevelMusic(audio, true, level);
    }

    modeTimer = 0;
    // Restarts the clock so that the time spent loading does not count as the first frame's
    // duration.
    ResetFrameClock(true);
    LogInfo("Inicializace hry OK.");
    score = displayedScore = stageStartScore;
    levelClock = stageStartClock;
    combat.killTimer = KillTimerIdle;                // no combo across a restart
    combat.comboCounter = 0;
    return true;
}

void Game::DrawLoadingScreen(int step, const char* caption)
{
    // The text starts at 14 characters, so step 7 gives 21. The loop stops at 31, leaving the last
    // byte for the NUL.
    int length = std::snprintf(loadingText, sizeof loadingText, "Loading Game..");
    for (int i = 0; i < step && length + 1 < static_cast<int>(sizeof loadingText); ++i) loadingText[length++] = '.';
    loadingText[length] = '\0';
    // Only the pointer is kept, so the caption must outlive the call; InitLevel passes literals.
    loadingCaption = caption;

    // The remainder drops the phase: 0, 20 and 40 all count as playing. Text and caption are
    // already updated when this returns.
    if (mode % 20 == PlayingMode && nextMode % 20 == PlayingMode) return;   // a restart after death, any phase
    if (!device) return;

    // A 2D screen like the menus and the shop before it: laid out over the whole screen, so the
    // picture does not jump between them. The play frames get the letterbox band back after it.
    device->SetViewport(FullScreenViewport());
    if (gSettings.clear == 2 || widescreen) device->ClearTarget(gfx::Clear::Target, 0xFF000000u, 1.0f);
    if (widescreen) device->SetViewport(Viewport2D());
    device->BeginScene();
    if (menu.panels) {
        PanelEngine& pe = *menu.panels;
        const int32_t h = gSettings.height;
        uint32_t zEnable = 0;
        // The depth test state is saved here and put back after the 2D drawing.
        device->GetRenderState(gfx::RenderState::ZEnable, &zEnable);
        SetOrtho2D();
        pe.BeginPanels();
        pe.DrawPanel(menu.left, 0, 0, true);
        pe.DrawPanel(menu.right, 0, 0, true);
        char levelText[24];
        std::snprintf(levelText, sizeof levelText, "Level %d", level);
        pe.BeginText(menu.font, 0, true);
        pe.DrawText("New Game", menu.font, 50, 50, 255, 255, 255, 1.0f, 4.0f / 3.0f, false);
        pe.DrawText(levelText, menu.font, 50, 80, 255, 255, 255, 1.0f, 4.0f / 3.0f, false);
        pe.DrawText(loadingText, menu.font, 50, h - 240, 255, 255, 255, 1.0f, 4.0f / 3.0f, false);
        pe.DrawText(caption, menu.font, 50, h - 200, 255, 255, 255, 0.5f, 2.0f / 3.0f, false);
        pe.EndText(true);
        device->SetRenderState(gfx::RenderState::ZEnable, zEnable);
    }
    device->EndScene();
    device->Present();
    device->SetViewport(viewport);
}

void Game::BeginFrame()
{
    DemoFrameStart();
    // The demo may replace the measured time, so the result is written back to the clock for later
    // readers of frameTime.
    int32_t t = DemoFrameTime(frameClock.Begin());
    frameClock.frameTime = t;
    stats.AddFrame(t);
    modeTimer += t;
}

void Game::ResetFrameClock(bool clearFrameTime) { frameClock.Reset(clearFrameTime); }

void Game::UpdateStatistics()
{
    if (stats.Step(levelPolys, objectPolys))
        ConsolePrint("%3d sec, %3d fps, prum. %d + %d poly", stats.seconds, stats.lastSecondFrames,
                     stats.lastLevelPolys, stats.lastObjectPolys);
}
