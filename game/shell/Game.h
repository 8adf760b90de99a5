// The application object: every subsystem's state lives here, as plain members and fixed tables
// sized by the data model, and the Parts of the game read and write it directly. One instance,
// created by WinMain before the window and deleted after the main loop; gGame points at it.
//
// Layout: one banner per subsystem. A subsystem adds its members and method declarations in its
// own section and keeps its types in its own headers (game/world/LevelMap.h, game/audio/...).
// Pointers are null until created and set back to null when released, so every release path can
// run after a partial start.
#pragma once
#include <cstdint>

#include "game/audio/Audio.h"
#include "game/config/TorvConfig.h"
#include "game/core/Base.h"
#include "game/core/Timing.h"
#include "game/demo/Demo.h"
#include "game/device/DeviceResources.h"
#include "game/effects/Effects.h"
#include "game/objects/Damage.h"
#include "game/objects/Objects.h"
#include "game/player/Player.h"
#include "game/scores/Scores.h"
#include "game/ui/Menu.h"
#include "game/world/Lights.h"
#include "platform/Platform.h"

class Input;
class LevelMap;

constexpr int SinTableSize = 630;                    // step 0.01 rad

class Game : public Base {
public:
    explicit Game(const Platform& platform);         // defaults, setup.dat, LogStart, summary
    ~Game() override;                                // shut-down, a log row at each step

    // ==== shell: start-up, level start-up, shut-down ==========================================
    bool Init(window::Window* window);               // device, sound, input, menu; false: cannot run
    bool InitLevel();                                // loads what the level and stage need; always true
    void DrawLoadingScreen(int step, const char* caption);  // one frame of the loading screen

    Platform        platform;                        // the machine; not owned
    window::Window* window = nullptr;                // the game window, set by Init
    bool            quit = false;                    // window closed: the main loop ends at its next check
    bool            settingsFromDefaults = false;    // setup.dat was unusable after the setup runs
    char            loadingText[32] = {};            // "Loading Game.." and a dot per step
    const char*     loadingCaption = "";             // caption of the loading step being drawn

    // ==== frame clock and statistics (main loop) ==============================================
    void BeginFrame();                               // frame time, FPS limit, mode timer, statistics time
    void ResetFrameClock(bool clearFrameTime);       // frame start = now (frame time = 0 when asked)
    void UpdateStatistics();                         // after the mode handling of an active frame

    FrameClock frameClock;                           // frame start, frame time, FPS limit
    FrameStats stats;                                // per-second frame and polygon counts
    int32_t    levelPolys  = 0;                      // drawn by the last frame: level geometry
    int32_t    objectPolys = 0;                      //                          objects

    // ==== modes (main loop) ===================================================================
    static constexpr uint8_t PlayingMode = 0;
    uint8_t mode      = 12;                          // base mode + 20 x phase (0 steady, 1 entering, 2 leaving)
    uint8_t nextMode  = 12;
    int32_t modeTimer = 0;                           // ms of the current phase
    bool    active    = true;                        // device usable; cleared while it is lost

    void Run();                                      // the main loop; returns on the quit request or mode 4
    void RunPass();                                  // one pass: messages, clock, modes, keys, update, frame
    void ChangeStage();                              // the leaving stage's map out, the next one in
    void ChangeMode();                               // loading and unloading of a finished leaving phase
    void AddLevelResult();                           // bonuses of a finished level, best score, next level
    void AdvancePlayClocks();                        // animation, flash, combo, level and message clocks
    void StepDisplayedValues();                      // displayed health and score towards the real ones
    void EveryModeKeys();                            // Alt+Enter, M, 1-5, F12
    void DrawPassFrame();                            // the pass's frame, then 5 ms in safe mode (also inactive)

    int32_t  score = 0;                              // points of the run
    int32_t  displayedScore = 0;                     // counts up to score on the HUD
    int32_t  stageStartScore = 0;                    // score when the current stage began
    uint32_t stageStartClock = 0;                    // level clock when the current stage began
    uint16_t bonusTime = 0;                          // s; the level's time for the full time bonus
    bool     cheatUsed = false;                      // a cheat or debugging command ran this run
    int32_t  whiteFlash = 0;                         // ms of the white flash; 0 or >= 30000: stopped
    int32_t  redFlash = 0;                           // ms of the red (hit) flash; same rule
    uint32_t animationClock = 0;                     // ms, always running in play
    bool     loopEnded = false;                      // mode 4 reached (Run returns)

    // ==== frame (playing and stage-change modes) =============================================
    void RenderFrame();                              // device check, menu screens or the level with its HUD
    void SetCamera();                                // 3D states, view and projection for the current view
    void SetOrtho2D();                               // width x height orthographic, identity world and view
    void ProjectToScreen(float x, float y, float z, float* sx, float* sy) const;  // screen pixels, y down
    void ClearLetterbox();                           // black bars by the clear setting
    void DrawHud();                                  // flashes, HUD panels and texts, fades, "Loading..." (whole screen)
    void DrawBossBar();                              // level 7, stage 2: the boss's life near it, or the exit call
    void CreateHudPanels();                          // HUD bar and the flare sprites, once (level start-up)

    gfx::Matrix viewMatrix = {};                     // of the last SetCamera
    gfx::Matrix projectionMatrix = {};

    // ==== console =============================================================================
    static constexpr int ConsoleLines = 10;
    static constexpr int ConsoleLineBytes = 50;      // 49 characters and the NUL
    char    consoleLine[ConsoleLines][ConsoleLineBytes] = {};
    uint8_t consoleIndex = 0;                        // the line the next message overwrites
    bool    consoleOpen = false;
    char    consoleInput[ConsoleLineBytes] = {};
    static constexpr int ConsoleHistoryLines = 32;
    char    consoleHistory[ConsoleHistoryLines][ConsoleLineBytes] = {};   // lines entered, for the run
    uint8_t historyCount = 0;                        // lines kept, up to 32
    uint8_t historyNext = 0;                         // the slot the next entered line takes
    int8_t  historyBrowse = -1;                      // how many lines back Up has walked; -1: the line typed
    char    consoleDraft[ConsoleLineBytes] = {};     // the line typed before Up walked back

    void Console();                                  // one pass of typing; Up/Down history, Tab completion;
                                                     // Enter runs the line and clears it
    void RecallHistory(int step);                    // Up +1, Down -1
    void CompleteCommand();                          // a unique prefix completes; several are listed
    void ConsoleCommand(const char* line);           // the echo, an empty line, then the command and its reply
    void DrawConsole();                              // the ring, oldest first, the prompt and the input line
    void SetScreenSize(int32_t width, int32_t height);  // window, presentation, device reset, panels laid out
    void LayoutScreenPanels();                       // fonts, HUD, crosshair, fade, halves, flares for the size

    // ==== device (Direct3D) ===================================================================
    bool        InitDirect3D(window::Window* window);   // api, report, formats, device; false: cannot run
    gfx::Format FindModeFormat(int bits);               // format of the first mode of the set size, or Unknown
    bool        SetDefaultRenderStates();               // states, cleared buffers, letterbox viewport; true
    bool        BuildPresentParams();                   // from the current settings; false: no format fits
    bool        RestoreDevice();                        // release, reset, restore; false: reset failed
    bool        CheckDevice();                          // start of a frame: false when the frame draws nothing
                                                        // (device lost, or just restored; quit on a failed restore)
    bool        SaveScreenshot();                       // first free Screenshots\shot%d.bmp; false: no file
    void        SaveWantedScreenshot();                 // after a Present: the one F12 asked for
    bool        ChooseDepthFormat();                    // depth format into the present params, with its rows
    void        ReportCaps(const gfx::AdapterIdentifier& id, const gfx::Caps& caps);  // the capability rows
    void        SetLetterboxViewport();                 // 16:9 band centred vertically
    gfx::Viewport FullScreenViewport() const;           // the whole back buffer: 2D screens, bars

    // torv.cfg's screen (Screen.cpp); without its lines the original's screen, untouched.
    bool          widescreen = false;                   // 3D over the whole screen, 2D laid out at 1024 x 768
    void          ApplyScreenExtras();                  // the file's size and widescreen, before the device
    bool          ScreenSizeFor(ScreenSize size, int32_t* width, int32_t* height) const;  // false: Stored, or no desktop
    void          UseScreenSize(int32_t width, int32_t height, bool sizeWindow = true);  // back buffer (and window)
    void          FollowWindowSize(int32_t width, int32_t height);  // window resized at native
    float         ViewAspect() const;                   // the projection's: the band's, or widened for the screen
    gfx::Viewport Viewport2D() const;                   // menus and pictures: the whole screen, or its centred 4:3
    int32_t       HudLayoutWidth() const;               // the HUD's layout width: the screen's shape at the height
    int32_t       FlareLayoutWidth() const;             // the coronas': round, sized to the 3D picture
    void          ResizeScreen(int32_t width, int32_t height);  // a size chosen in play; torv.cfg follows it
    void          SetNativeScreen();                    // console "resolution native": reset, panels, torv.cfg
    void          SetOrtho2DWidth(int32_t width, int32_t height = 0);  // 2D projection, 0: the layout height

    gfx::Api*          d3d    = nullptr;             // the platform's api while in use
    gfx::Device*       device = nullptr;             // owned
    gfx::DisplayMode   desktopMode = {};             // read once at creation
    gfx::PresentParams presentParams = {};           // kept for every reset
    gfx::Viewport      viewport = {};                // the letterbox viewport
    bool               screenshotWanted = false;     // F12 seen: saved once the next picture is presented
    DeviceResources*   resourceHolders[static_cast<int>(ResourceSlot::Count)] = {};  // default-pool buffers

    // ==== input ===============================================================================
    Input*     input = nullptr;                      // owned; created by Init
    TorvConfig config;                               // torv.cfg: screen extras, bindings, mouse

    // ==== world (level map, BSP tree, PVS, scene, lights) =====================================
    int32_t level = 1;                               // current level, 1..7
    int32_t stage = 1;                               // current stage of the level
    bool    checkpointRestart = false;               // the next InitLevel restarts from the checkpoint
    LevelMap* levelMap = nullptr;                    // owned; the map of the current stage, with its BSP tree
    double    startPosition[3] = {};                 // eye point where the stage begins (InitLevel step "Map")
    double    startYaw = 0, startPitch = 0;          // view angles at the stage start
    void LoadStageMap();                             // step "Map": stage 1's map, the start point lowered to the floor
    double StandingEye(double x, double y, double z) const;  // eye height over the floor below (x, y, z): y + eye
                                                     // height, lowered until the feet touch solid, 200 at most
    void LoadCurrentMap();                           // LoadLevelMap of level and stage into levelMap and its holder
                                                     // slot (the stage change); an old map is deleted first
    void DeleteLevelMap();                           // deletes the map (rows of its own) and empties its holder slot
    void LoadLights();                               // maps\LSlights.dat of the current stage into lights
    void DrawFlares();                               // the coronas of this frame (2D phase)

    LightTable lights;                               // coronas of the current stage

    // ==== player ==============================================================================
    int32_t difficulty      = 2;
    int32_t health          = 100;
    int32_t displayedHealth = 100;
    int32_t startHealth     = 100;
    float   eyeHeight       = 90.0f;                 // eye above the feet, world units

    void UpdatePlayer(int dt);                       // one step of at most 17 ms: movement, weapon, exit
    void PushOut(double ox, double oy, double oz, bool vertical);  // out of what the probe at offset o hits
    bool MoveClear(const float s[3], const float e[3], int skipObject,  // true when s..e is free; false leaves
                   bool testStartArea);                                 // the stopping plane in the BSP tree
    bool PointEmpty(double x, double y, double z) const;               // in a leaf of the current map
    bool TouchesGround() const;                      // a foot corner 3 below the feet, or the centre, in solid
    void StageExitTest();                            // the goal point: next stage, level complete or a message
    void RequestMode(uint8_t target);                // leaving phase towards target (timer 0, mode + 40)
    void RequestInGameMenu();                        // Escape in play; nothing while already leaving

    double   position[3] = {};                       // the eye point, y up
    double   previousPosition[3] = {};               // at the start of the current frame (main loop)
    double   yaw = 0, pitch = 0;                     // radians; pitch within +-1.1
    double   forwardSpeed = 0;                       // units/ms along the view, +-1.0 (+-1.2 with item 8)
    double   verticalSpeed = 0;                      // units/ms, up positive, never below -1.5
    double   strafeSpeed = 0;                        // +-0.35
    float    viewDirection[3] = {1, 0, 0};           // unit view vector, set by the camera each frame
    float    moveDirection[3] = {};                  // unit displacement of this step, or zero
    float    playerRadius = PlayerRadius;
    uint32_t walkTime = 0;                           // ms walked; wall contact resets it (view bob)
    uint32_t levelClock = 0;                         // ms of play, advanced by the main loop
    uint32_t previousLevelClock = 0;                 // its value before the last advance (footsteps)
    bool     airborne = false;                       // the last step fell or rose
    uint32_t pushOutCorrections = 0;                 // corrections the last step's push-outs made

    // ==== weapons =============================================================================
    void LoadWeapons();                              // zbrane.txt from data\data.pak, weapon sounds, prices
    void LoadWeaponSounds();                         // "zbran%d.wav" for the weapons of the list
    void SelectWeapon(int weapon);                   // keys 1-5: 0-4, or the message when not owned
    void WeaponKeys();                               // keys 1-5 pressed, with the console closed
    void UpdateWeapon();                             // recoil offset and firing, once per step
    void AimShot();                                  // the shot direction: the view direction of this frame
    void AdvanceFireTimer(int32_t frameTime);        // main loop, every playing frame: only while 1-29999
    void ShowHudMessage(const char* text, bool hidden);  // message line; hidden: the timer says it is over
    Sound* WeaponSound(int weapon) const;            // null without one

    WeaponDef weapons[MaxWeapons];
    uint8_t   weaponCount = 0;
    uint8_t   currentWeapon = 0;
    int32_t   fireTimer = 0;                         // 0 never fired; a shot sets 1; the loop advances 1-29999
    double    recoil = 0;                            // radians added to the pitch by the camera
    uint32_t  shotsFired = 0;                        // shots since start
    char      hudMessage[HudMessageBytes] = {};      // the message line
    int32_t   hudMessageTimer = 2400;                // ms since it was shown; the loop advances it

    // ==== objects (models, scripts, placement, animation, drawing) ============================
    float tableSin[SinTableSize];                    // sin(i * 0.01)
    float tableCos[SinTableSize];                    // cos(i * 0.01)

    void LoadModel(int model);                       // textures, geometry and script of slot 0-29
    void ReloadModels();                             // every loaded slot again (texture or model detail changed)
    bool LoadLevelObjects();                         // models, scripts, objects and effect placements; true
    void StartStagePlacements();                     // SpawnEffect for each placement of the current stage
    bool SaveObjectState(const char* name);          // the object state file of the current objects
    bool LoadObjectState(const char* name, bool fromArchive);  // objects and placements back; false: refused
    void RestoreCheckpoint();                        // restart after death: data\save.dat, or the level's own files
                                                     // when it is damaged; nothing when it could not be written
    bool LoadSkybox();                               // the six faces of the level's sky box
    int  DrawSkybox();                               // triangles drawn: 12 or 0
    bool SkyBehindLevel() const;                     // drawn after the level at the far plane, not first
    int  UpdateObjects();                            // events, actions, movement, drawing; triangles drawn
    void ReleaseObjects(bool releaseBuffers);        // model and sky box textures, geometry (FreeModels: the level
                                                     // counts as not loaded); buffers when asked
    bool StartEvent(int object, uint8_t event, int32_t x, int32_t y, int32_t z);  // false: the event has no actions
    void StartAction(int object);                    // key choice, turn, target, duration of the current action
    float TableSin(float angle) const;               // table sine, angle wrapped into one turn; 0 past +-1e8
    float TableCos(float angle) const;
    bool CreateObjectBuffers();                      // the shared dynamic buffers; false when either fails
    void ReleaseObjectBuffers();                     // before a device reset: both buffers, when they exist
    void RestoreObjectBuffers();                     // after it: CreateObjectBuffers
    bool ObjectVisible(int object);                  // frustum box, then near distance or a free ray
    int  DrawObjects();                              // the visible list into the buffers and drawn; triangles
    void CarryPlayer(int object);                    // a blocked player box moves with the object
    bool LockObjectBatch(uint32_t vertices, uint32_t indices, void** v, void** i);  // the append-or-discard locks

    // enemies and damage: the triggers and action effects run inside UpdateObjects
    void ObjectTriggers(int object);                 // sight, near, pick-up, far, lost sight; once a frame
    void PlayActionEffect(int object, uint8_t effect, int32_t x, int32_t y, int32_t z, int16_t parameter);
                                                     // effect = number + 1; the attack roll, fireball or effect
    void ShootObjects();                             // the current shot against the objects' boxes and the wall
    void DamageObject(int object, int32_t damage, int32_t x, int32_t y, int32_t z);  // (0,0,0): no hit point
    void MarkWall(const float p[3], const float v[3], const WeaponDef& weapon);     // a shot that hit no enemy
    bool SightSetVisible(int object, float halfWidth, float low);  // one free line from the eye to its nine points
    int32_t SightCover(int object);                  // hit-chance points lost to blocked sight points
    void ComboStep();                                // an enemy killed by a shot: combo award, kill timer 0
    void CountStageEnemies(int* total, int* dead) const;  // enemies of the current stage, and the dead ones;
                                                     // none with the meshes off
    int  BossObject() const;                         // level 7, stage 2, meshes on: the first object of model 15; else -1
    bool LevelEnemiesDown() const;                   // the level has objects and no enemy among them lives

    CombatState combat;                              // shot direction, kill timer, combo counter

    ObjectSystem objects;                            // model slots, placed objects, placements, buffers, sky box
    ObjectBufferHolder objectBufferHolder{this};     // in resourceHolders from construction on

    // ==== effects =============================================================================
    void LoadEffects();                              // particles.txt, effects.txt, buffers and atlas
    void ReleaseEffects();                           // buffers and atlas, each when present
    void ResetEffects();                             // every emitter and particle finished
    bool SpawnEffect(float x, float y, float z, uint8_t effect, float vx, float vy, float vz);  // true
    void SteerParticleDef(uint8_t particleDef, float dx, float dy, float dz, float x, float y, float z);
    void ExplodeAt(float x, float y, float z, int32_t damage, int32_t radius);  // area damage: objects, player
    void ExplodeObjects(float x, float y, float z, int32_t damage, int32_t radius);  // ExplodeAt's objects' half,
                                                     // with "Extra damage bonus!!" (game/objects/Damage.cpp)
    bool StartEmitter(float x, float y, float z, uint8_t particleDef, float vx, float vy, float vz);  // false: no slot
    void UpdateEffects(uint16_t dt);                 // emitters, fireballs, emission, particle ages; any effects level
    void DrawEffects();                              // the live particles in at most two draws; nothing with effects off
    bool CreateEffectBuffers();                      // vertex and static index buffer; true with effects off
    void ReleaseEffectBuffers();                     // device loss: both buffers, the atlas stays
    void RestoreEffectBuffers();                     // after a device reset
    void LoadParticleAtlas();                        // particles.tga from data\objects.pak
    void FireEffect(uint8_t effect);                 // a shot's effect at the muzzle, the stream steered along the view
    void FireballTest(Emitter& emitter, const ParticleDef& def);  // a moving emitter against the player
    int32_t ScaleByDifficulty(int32_t damage) const; // x1.2 on Normal, x1.55 on Hardcore
    void HurtPlayer(int32_t damage, const char* deathRow);  // health, hit or death sound, the row, red flash

    EffectSystem effects;                            // definitions, emitters, particle layers, buffers, atlas

    // ==== ui: panels, fonts, menus ============================================================
    int32_t pointerX = 0;                            // menu pointer, screen centre at start
    int32_t pointerY = 0;
    MenuState menu;                                  // panel engine, panel ids, highlights, credits

    bool MenuInit();                                 // panel engine, fonts, pointer, pictures; true
    void SetMainMenuItems();                         // "Back to game" only with a loaded game
    void UpdateMenu();                               // one frame of a menu mode; draws it at its end
    bool DrawMenuScreen();                           // the current screen; true when 320 x 240 was laid out at 640
    void LoadCredits();                              // credits.txt into menu.credits, scroll 0
    void FreeCredits();
    void CreateEndPanel();                           // "theend.jpg" panel for the ending, once
    void LayoutMenuPanels();                         // every panel for the current screen size
    void MenuPictures(const char* left, const char* right);   // both halves' textures (no key, reduced)
    void MenuLayoutHalves();                         // left and right pictures on the screen halves, fade full screen
    void MenuLeave(uint8_t target);                  // leaving phase towards target, unless leaving already
    bool OptionsClick(int item);                     // options item clicked; true: a new screen size to apply
    void ApplyDisplayChange();                       // pending size, device restore, layout, setup.dat
    void NameEntry();                                // keys of the name entry
    void UpdatePresentation(bool confirm);           // timing of level complete, credits, intro, ending
    void SetMenu2D();                                // 2D projection of the screen size, no depth test

    // ==== audio: sounds and music =============================================================
    // Sound switched on after the start: the device now, and the weapon sounds loaded into it.
    void       StartSoundLate();
    AudioState audio;                                // sound device, sound table, music player, last track

    // ==== scores ==============================================================================
    ScoreTable scores = {};                          // best scores, unlocked levels, name (data\scores.dat)

    // ==== demos ===============================================================================
    bool    RecordDemo(const char* name);            // console "record": at once in play (the stage restarts
                                                     // from its checkpoint), else at the next level start
    void    StopDemo();                              // console "stop": the recording written, a playback ended
    bool    PlayDemo(const char* path, const char* name);  // checks the whole file, then plays it from the next
                                                     // pass; false with a row, nothing changed
    bool    PlayDemoNamed(const char* name);         // demos\NAME.dem
    bool    PlayNewestDemo();                        // the level selection's D: the newest demos\*.dem
    void    DemoFrameStart();                        // start of a frame: a start due now, the second's checksum
    int32_t DemoFrameTime(int32_t measured);         // the frame time to use: the recorded one in playback
    void    DemoBeforeLevelStart();                  // the shop's level start, before InitLevel
    void    DemoLevelStarted();                      // and after it
    bool    DemoLevelEnded();                        // the summary is due; true: a playback ended (to 5 instead)
    void    DemoGameLeft();                          // the loop ended: a recording is written
    DemoSnapshot TakeDemoSnapshot(uint32_t second) const;  // what the checksums compare

    DemoState demo{this};                            // recorder and player; the input's tap
};

extern Game* gGame;                                  // the one Game; the window procedure reaches it here

void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));  // a line into gGame's ring
