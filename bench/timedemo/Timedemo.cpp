// timedemo: a level of the demo campaign played through the real main loop as fast as it goes,
// on OpenGL or on the recording device. Prints frames per second, game-side microseconds per
// frame, bytes streamed per frame and heap allocations per frame, the floor of the machine at the
// same size (bench/floor, measured in the same run) with the ratio to its one-layer figure, and
// the time of every stage load against reading and decoding that stage's files.
//
// Without --level, the recorded walk of level 1 (bench/timedemo/level1.dem) is played; --demo FILE
// plays any demo of the demo campaign, --script FILE walks an input script instead. With --level N
// the player flies (no collision, invulnerable) through the rooms of every stage of level N to its
// exits, firing a burst every second; on the last stage it turns to the enemies the exit still
// needs dead (half of them, and on level 7 the boss) and shoots them down before it flies on to the
// exit. --record FILE walks the script once and keeps it as a demo.
// Each lap prints its frame-time distribution; --csv FILE writes every frame's time. --stress flies
// the worst legal stage (bench/timedemo/StressStage.h) in place of level 1, twice round its room,
// then shoots down the half of its enemies its exit waits for.
// --startup first times the start of the game up to its first intro frame.
// The level is played twice: the first lap also warms the driver's shader caches. Exits 1 when a
// frame of the second lap after a stage load allocated, a lap did not finish the level (told so:
// "NOT completed"), or the stress stage did not load whole.
//
//     timedemo [--gl | --recorder] [--level N | --demo FILE | --script FILE [--record FILE]] [--frames N]
//              [--width W --height H] [--no-floor] [--floor-seconds S] [--csv FILE] [--stress] [--startup]
//              [--campaign DIR] [--set NAME=VALUE ...]
//
// --campaign DIR plays the campaign folder DIR (data/, maps/, sources/ as torvdemo writes them; the
// flight's routes come from its sources/); without it, the one the build wrote into its tree.
//
// --set changes a switch of the settings for the run (lights, skybox, hud, mesh, flares, effects),
// so each layer's share of the frame can be measured by leaving it out.
//
// --frames N stops each lap after N frames; the level need not be finished then.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "bench/floor/Floor.h"
#include "bench/timedemo/FrameTimes.h"
#include "bench/timedemo/Hunt.h"
#include "bench/timedemo/Route.h"
#include "bench/timedemo/StageLoads.h"
#include "bench/timedemo/StressStage.h"
#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/shell/WinMain.h"
#include "game/world/LevelMap.h"
#include "tests/harness/CampaignFiles.h"
#include "tests/harness/Harness.h"
#include "tools/demo/Demo.h"

namespace {
thread_local bool tCounting = false;                 // only the game's own thread is counted
uint64_t          gAllocations = 0;
}

void* operator new(std::size_t n)
{
    if (tCounting) ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    if (tCounting) ++gAllocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void  operator delete(void* p) noexcept { std::free(p); }
void  operator delete[](void* p) noexcept { std::free(p); }
void  operator delete(void* p, std::size_t) noexcept { std::free(p); }
void  operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Switch {
    const char* name;
    uint8_t Settings::*field;
};
constexpr Switch Switches[] = {
    {"lights", &Settings::lights}, {"skybox", &Settings::skybox}, {"hud", &Settings::hud},
    {"mesh", &Settings::mesh},     {"flares", &Settings::flares}, {"effects", &Settings::effects},
};

// NAME=VALUE of one of the switches above; false when it is none of them or the value is not 0-255.
bool ParseSwitch(const std::string& text, uint8_t Settings::**field, uint8_t* value)
{
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq + 1 >= text.size()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str() + eq + 1, &end, 10);
    if (*end != '\0' || v < 0 || v > 255) return false;
    for (const Switch& s : Switches)
        if (text.compare(0, eq, s.name) == 0 && std::strlen(s.name) == eq) {
            *field = s.field;
            *value = uint8_t(v);
            return true;
        }
    return false;
}

// What the level's fill streamed to the device this frame (the particles are added by the lap).
uint64_t StreamedBytes(const LevelMap* map)
{
    if (!map) return 0;
    switch (map->stream) {
    case MapStream::VertexList: return uint64_t(map->frameIndexCount) * sizeof(MapVertex);
    case MapStream::VertexAndIndex: return uint64_t(map->frameVertexCount) * sizeof(MapVertex) + map->frameIndexCount * 2ull;
    case MapStream::IndexOnly: return map->frameIndexCount * 2ull;
    case MapStream::UserMemory: return uint64_t(map->frameIndexCount) * sizeof(MapVertex);
    case MapStream::None: return 0;
    }
    return 0;
}

constexpr int MaxStages = 4;
constexpr size_t DemoLapFrames = 1u << 17;         // room for the frame times of a played demo
constexpr int MaxLoads = 8;

struct LoadPass {
    int    level = 0, stage = 0;
    double seconds = 0;                              // the whole pass that loaded the stage
};

struct Lap {
    uint64_t frames = 0, steadyFrames = 0, steadyAllocations = 0, loadAllocations = 0, streamed = 0, worstFrame = 0;
    uint64_t solidFrames = 0;                        // play frames with the eye outside the level
    uint64_t effectBytes = 0, effectFrames = 0;      // particle quads streamed, frames that drew some
    double   gameSeconds = 0, steadySeconds = 0, steadyCpu = 0, steadyMainCpu = 0, wall = 0;
    bool     completed = false;
    double   end[3] = {};
    uint64_t objectTriangles = 0, objectBytes = 0;
    uint64_t levelPolygons = 0, objectsDrawn = 0;       // drawn by the frames, summed
    uint64_t draws = 0, stateChanges = 0, textureChanges = 0;   // play frames, on the recording device
    LoadPass loads[MaxLoads];
    int      loadCount = 0;
    bool     held = false;                           // the stress stage loaded, and whole
    timedemo::FrameTimes times;                      // every pass
};

// Steers the flight: each pass it aims the view at the stage's next waypoint; W is held throughout.
struct Pilot {
    std::vector<timedemo::Waypoint> routes[MaxStages + 1];   // by stage number
    int    lastStage = 0;                            // the level's last stage
    int    stage = 0;
    size_t next = 0;
    bool   atGoal = false;                           // within reach of the last stage's exit
    bool   hunting = false;                          // shooting what the exit still needs
    timedemo::Hunter hunter;

    void Start()
    {
        stage = 0;
        next = 0;
        atGoal = false;
        hunting = false;
    }
    void Steer(Game& g, input::ScriptedInput& in)
    {
        if (g.stage != stage) {
            stage = g.stage;
            next = 0;
        }
        if (stage < 1 || stage > MaxStages || routes[stage].empty()) return;
        const std::vector<timedemo::Waypoint>& route = routes[stage];
        // Once the goal is next on the last stage, first the enemies its exit waits for.
        hunting = stage == lastStage && next + 1 == route.size() && g.mode % 20 == 0 && hunter.Steer(g, in);
        if (hunting) return;
        while (next + 1 < route.size()) {
            const timedemo::Waypoint& w = route[next];
            const double dx = w.x - g.position[0], dy = w.y - g.position[1], dz = w.z - g.position[2];
            if (dx * dx + dy * dy + dz * dz > 40.0 * 40.0) break;
            ++next;
        }
        // At the last stage's exit: within its reach, where a shut exit holds the flight.
        if (next + 1 == route.size() && stage == lastStage) {
            const timedemo::Waypoint& w = route[next];
            const double dx = w.x - g.position[0], dy = w.y - g.position[1], dz = w.z - g.position[2];
            atGoal = dx * dx + dy * dy + dz * dz < GoalRadiusSq;
        }
        timedemo::AimAt(g.position, route[next], &g.yaw, &g.pitch);
    }
};

bool StressHeld(const Game& g, const timedemo::StressCounts& made);

// The script, or the demo being played, once through the real loop; frames after a stage or mode
// change count as loading. With stress, what the stage load kept is checked against it.
Lap PlayLap(harness::Harness& h, Game& g, long frameLimit, Pilot* pilot, bool demoRun,
            const timedemo::StressCounts* stress = nullptr)
{
    Lap l;
    int             lastStage = g.stage;
    uint8_t         lastMode = g.mode;
    const LevelMap* lastMap = g.levelMap;
    bool            loading = true;
    long            framesAtGoal = 0;
    if (pilot) pilot->Start();
    l.times.Reserve(demoRun ? DemoLapFrames : h.script.Count());
    const auto start = Clock::now();
    for (size_t i = 0; (demoRun ? !g.demo.finished : i < h.script.Count()) && !g.quit &&
                       (frameLimit < 0 || static_cast<long>(l.frames) < frameLimit); ++i) {
        if (demoRun) h.clock.Advance(17);            // the demo's frame times are the ones played
        else h.script.Apply(i);
        if (pilot) pilot->Steer(g, h.input);
        const uint64_t before = gAllocations;
        gfx::RecordingDevice* recorder = h.recorder ? h.recorder->LastDevice() : nullptr;
        const gfx::RecordingCounters counted = recorder ? recorder->Counters() : gfx::RecordingCounters{};
        const auto t0 = Clock::now();
        const double cpu0 = bench::ProcessCpuSeconds(), main0 = bench::ThreadCpuSeconds();
        tCounting = true;
        g.RunPass();
        tCounting = false;
        const double seconds = Since(t0), cpu = bench::ProcessCpuSeconds() - cpu0,
                     mainCpu = bench::ThreadCpuSeconds() - main0;
        l.gameSeconds += seconds;
        const uint64_t made = gAllocations - before;
        ++l.frames;
        l.streamed += StreamedBytes(g.levelMap);
        // The objects' batch and the sky box's 24 vertices and 36 indices go through the object buffers.
        const uint64_t objects = uint64_t(g.objects.visibleVertices) * 20 + g.objects.visibleIndices * 2ull +
                                 (gSettings.skybox && g.objects.skyboxPresent ? 24 * 20 + 36 * 2 : 0);
        l.streamed += objects;
        l.objectBytes += objects;
        l.objectTriangles += uint64_t(g.objectPolys);
        l.levelPolygons += uint64_t(g.levelPolys);
        l.objectsDrawn += g.objects.visibleCount;
        const uint64_t quads = g.effects.quadsDrawn;
        g.effects.quadsDrawn = 0;                    // a pass that drew no frame adds nothing
        l.streamed += quads * 4 * EffectVertexBytes;
        l.effectBytes += quads * 4 * EffectVertexBytes;
        l.effectFrames += quads > 0;

        // A pass that changed the stage or the mode loaded something; the one after it settles.
        // The pass a playback ends in writes its row and puts the player's state back.
        const bool changed = g.stage != lastStage || g.mode % 20 != lastMode % 20 || g.levelMap != lastMap ||
                             (demoRun && g.demo.finished);
        // Into play with a map: a level start or a stage change (a new map may reuse the old address).
        if (changed && g.levelMap && g.mode % 20 == 0) {
            if (l.loadCount < MaxLoads) l.loads[l.loadCount++] = LoadPass{g.level, g.stage, seconds};
            if (stress) l.held = StressHeld(g, *stress);
        }
        const bool play = g.mode % 20 == 0 || g.mode % 20 == 9;
        l.times.Add(seconds,
                    changed   ? timedemo::FrameKind::Change
                    : loading ? timedemo::FrameKind::Settle
                    : play    ? timedemo::FrameKind::Play
                              : timedemo::FrameKind::Screen,
                    g.level, g.stage, g.mode, cpu, mainCpu);
        if (changed || loading) {
            l.loadAllocations += made;
        } else if (play) {
            ++l.steadyFrames;
            l.steadySeconds += seconds;
            l.steadyCpu += cpu;
            l.steadyMainCpu += mainCpu;
            l.steadyAllocations += made;
            if (recorder) {
                const gfx::RecordingCounters& now = recorder->Counters();
                l.draws += now.draws - counted.draws;
                l.stateChanges += now.stateChanges - counted.stateChanges;
                l.textureChanges += now.textureChanges - counted.textureChanges;
            }
            if (made > l.worstFrame) l.worstFrame = made;
            if (g.levelMap && g.levelMap->currentLeaf < 0) ++l.solidFrames;
        }
        loading = changed;
        lastStage = g.stage;
        lastMode = g.mode;
        lastMap = g.levelMap;
        if (pilot) {
            if (g.mode % 20 == 6) break;             // the level summary: the flight is over
            if (pilot->hunting) framesAtGoal = 0;
            else if (pilot->atGoal && ++framesAtGoal > 300) break;   // the exit stays shut
        }
    }
    l.wall = Since(start);
    for (int k = 0; k < 3; ++k) l.end[k] = g.position[k];
    return l;
}

// What copying that many bytes costs here, best of many rounds: the yardstick for the game side.
double MemcpyMicroseconds(size_t bytes)
{
    if (bytes == 0) return 0;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    double best = 1e9;
    for (int round = 0; round < 50; ++round) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 100; ++i) {
            std::memcpy(to.data(), from.data(), bytes);
            asm volatile("" : : "r"(to.data()) : "memory");   // keeps the copy
        }
        const double s = Since(t0) / 100;
        if (s < best) best = s;
    }
    return best * 1e6;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The level's stages in the campaign folder: the highest N of its maps/<level><N>bsp.dat.
int StageCount(const std::string& campaign, int level)
{
    int n = 0;
    std::error_code ec;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(campaign + "/maps", ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() == 9 && name.compare(2, 7, "bsp.dat") == 0 && name[0] == char('0' + level) && name[1] >= '1' &&
            name[1] <= '9' && name[1] - '0' > n)
            n = name[1] - '0';
    }
    return n;
}

void PrintFloor(const bench::FloorFigures& f) { std::printf("%s\n", bench::FloorLine(f).c_str()); }

// The best of two floor measurements, case by case.
void KeepBest(bench::FloorFigures* best, const bench::FloorFigures& f)
{
    for (int c = 0; c < bench::FloorCaseCount; ++c) {
        if (f.fps[c] > best->fps[c]) best->fps[c] = f.fps[c];
        if (f.cpuMs[c] > 0 && f.cpuMs[c] < best->cpuMs[c]) best->cpuMs[c] = f.cpuMs[c];
        if (f.mainMs[c] > 0 && f.mainMs[c] < best->mainMs[c]) best->mainMs[c] = f.mainMs[c];
    }
}

// Each stage of the level loaded alone through LoadLevelMap, against the work it cannot avoid:
// its files read and decoded and the decoded texels uploaded once.
void PrintStageLoads(Game& g, int level, int stages, const Lap& warm)
{
    std::printf("stage loads (best of 9; the pass is the warm lap's frame that loaded the stage; raw: files read and\n"
                "decoded, texels uploaded once):\n");
    std::printf("  stage   pass ms   LoadLevelMap ms   raw ms   of which upload   bytes      images  pages  texels     "
                "pass/raw   load/raw\n");
    for (int stage = 1; stage <= stages; ++stage) {
        // A load and the raw work taken in turns, so a busy moment of the machine meets both.
        double load = 1e9;
        timedemo::RawLoad raw;
        for (int i = 0; i < 9; ++i) {
            const auto t0 = Clock::now();
            LevelMap* map = LoadLevelMap(g.device, uint32_t(level), uint32_t(stage));
            delete map;
            const double s = Since(t0);
            if (s < load) load = s;
            const timedemo::RawLoad r = timedemo::MeasureRawLoad(level, stage, 1, g.device);
            if (i == 0 || r.seconds < raw.seconds) raw = r;
        }
        double pass = 0;
        for (int k = 0; k < warm.loadCount; ++k)
            if (warm.loads[k].level == level && warm.loads[k].stage == stage) pass = warm.loads[k].seconds;
        std::printf("  %d%d    %8.1f   %15.1f   %6.1f   %15.1f   %-9llu  %6d  %5d  %-9llu  %8.2f   %8.2f\n", level, stage,
                    pass * 1e3, load * 1e3, raw.seconds * 1e3, raw.uploadSeconds * 1e3,
                    static_cast<unsigned long long>(raw.bytes), raw.images, raw.lightmaps,
                    static_cast<unsigned long long>(raw.texels), raw.seconds > 0 ? pass / raw.seconds : 0.0,
                    raw.seconds > 0 ? load / raw.seconds : 0.0);
    }
}

// What the game kept of the stress stage after loading it: all of it, or a line saying what not.
bool StressHeld(const Game& g, const timedemo::StressCounts& made)
{
    const LevelMap* map = g.levelMap;
    if (!map) {
        std::printf("stress stage: the game has no map\n");
        return false;
    }
    size_t drawn = 0;
    for (uint32_t k = 0; k < map->polygonCount; ++k) drawn += !(map->polygons[k].flags & PolygonNeverDrawn);
    const bool held = drawn == made.polygons && map->vertexCount == made.vertices && map->totalIndexCount == made.indices &&
                      map->textureCount == made.textures && map->lightmapCount == made.lightmaps &&
                      size_t(g.objects.objectCount) == made.objects && size_t(g.objects.placementCount) == made.effectPlacements &&
                      size_t(g.lights.count) == made.coronas && g.effects.usedEmitters == MaxUsedEmitters;
    std::printf("stress stage as loaded: %zu polygons drawn, %u vertices, %u indices, %u textures, %u lightmap pages, "
                "%d objects, %d effect placements, %d coronas, %d emitters%s\n",
                drawn, map->vertexCount, map->totalIndexCount, map->textureCount, map->lightmapCount, int(g.objects.objectCount),
                int(g.objects.placementCount), int(g.lights.count), int(g.effects.usedEmitters), held ? "" : " (NOT all of it)");
    return held;
}

} // namespace

int main(int argc, char** argv)
{
    bool gl = true, floor = true;
    long frameLimit = -1;
    int width = 640, height = 480, level = 0;
    double floorSeconds = 1.0;
    bool noObjects = false;                          // meshes and sky box off: the frame rate without them
    std::string scriptPath = TORV_TIMEDEMO_SCRIPT, csvPath;
    std::string demoPath = TORV_TIMEDEMO_DEMO;
    std::string recordPath, campaignDir = harness::CampaignFolder();
    bool script = false, stress = false, startup = false;
    std::vector<std::pair<uint8_t Settings::*, uint8_t>> sets;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--gl") gl = true;
        else if (a == "--recorder") gl = false;
        else if (a == "--level" && i + 1 < argc) level = std::atoi(argv[++i]);
        else if (a == "--frames" && i + 1 < argc) frameLimit = std::strtol(argv[++i], nullptr, 10);
        else if (a == "--script" && i + 1 < argc) scriptPath = argv[++i], script = true;
        else if (a == "--demo" && i + 1 < argc) demoPath = argv[++i];
        else if (a == "--record" && i + 1 < argc) recordPath = std::filesystem::absolute(argv[++i]).string(), script = true;   // the run works in a folder of its own
        else if (a == "--width" && i + 1 < argc) width = std::atoi(argv[++i]);
        else if (a == "--height" && i + 1 < argc) height = std::atoi(argv[++i]);
        else if (a == "--no-floor") floor = false;
        else if (a == "--floor-seconds" && i + 1 < argc) floorSeconds = std::atof(argv[++i]);
        else if (a == "--no-objects") noObjects = true;
        else if (a == "--stress") stress = true;
        else if (a == "--campaign" && i + 1 < argc) campaignDir = std::filesystem::absolute(argv[++i]).string();
        else if (a == "--startup") startup = true;
        else if (a == "--csv" && i + 1 < argc) csvPath = std::filesystem::absolute(argv[++i]).string();   // the game runs elsewhere
        else if (uint8_t Settings::*field = nullptr, value = 0;
                 a == "--set" && i + 1 < argc && ParseSwitch(argv[i + 1], &field, &value))
            sets.emplace_back(field, value), ++i;
        else {
            std::fprintf(stderr, "usage: timedemo [--gl | --recorder] [--level N | --demo FILE | --script FILE "
                                 "[--record FILE]] [--frames N] [--width W --height H] [--no-floor] "
                                 "[--floor-seconds S] [--no-objects] [--csv FILE] [--stress] [--startup] "
                                 "[--campaign DIR] [--set lights|skybox|hud|mesh|flares|effects=VALUE]\n");
            return 2;
        }
    }
    if (stress) level = timedemo::StressLevel;
    const int stages = stress ? 1 : StageCount(campaignDir, level ? level : 1);
    if (level != 0 && stages == 0) {
        std::fprintf(stderr, "timedemo: the campaign in %s has no level %d\n", campaignDir.c_str(), level);
        return 2;
    }
    floor = floor && gl;

    // The floor first, on a window of its own, before the game's exists.
    bench::FloorFigures floorFigures;
    std::string error;
    if (floor && !bench::MeasureFloor(width, height, floorSeconds, 1, &floorFigures, &error)) {
        std::fprintf(stderr, "timedemo: floor: %s\n", error.c_str());
        floor = false;
    }

    harness::Options options;
    options.openGl = gl;
    options.sdlWindow = gl;
    options.keepEveryPicture = false;                // as the game runs: no copy unless F12 asks
    options.sound = false;
    options.music = false;
    const auto platformStart = Clock::now();
    harness::Harness h(options);
    const double platformSeconds = Since(platformStart);
    if (!h.Ready()) {
        std::fprintf(stderr, "timedemo: the %s device could not be made\n", gl ? "OpenGL" : "recording");
        return 2;
    }
    demo::Output campaign;
    std::vector<timedemo::Waypoint> stressRoute;
    timedemo::StressCounts stressCounts;
    // The campaign folder copied as it stands; for the stress stage read, rewritten and written anew.
    if (stress ? !harness::LoadCampaignFolder(campaignDir, &campaign, &error) ||
                     !timedemo::MakeStressLevel(&campaign, &stressRoute, &stressCounts, &error) ||
                     !demo::WriteCampaign(campaign, h.directory, false, false, &error)
               : !harness::CopyCampaignFolder(campaignDir, h.directory, &error)) {
        std::fprintf(stderr, "timedemo: campaign %s: %s\n", campaignDir.c_str(), error.c_str());
        return 2;
    }

    Pilot pilot;
    const int playedLevel = level ? level : 1;
    if (level) {
        // W held for as long as any flight could take, firing a burst every second so the weapon's
        // effects are in the frame; the pilot ends the lap at the summary.
        h.script.Idle(40);
        harness::Frame fire = harness::Frame::Keys({input::Key::W});
        fire.Button(0);
        for (int second = 0; second < 300; ++second) {
            h.script.Add(harness::Frame::Keys({input::Key::W}), 50);
            h.script.Add(fire, 10);
        }
        pilot.lastStage = stages;
        if (stress) {
            pilot.routes[1] = stressRoute;
            std::printf("stress stage: %zu vertices, %zu indices, %zu polygons, %zu textures, %zu lightmap pages, "
                        "%zu objects, %zu effect placements, %zu coronas\n",
                        stressCounts.vertices, stressCounts.indices, stressCounts.polygons, stressCounts.textures,
                        stressCounts.lightmaps, stressCounts.objects, stressCounts.effectPlacements, stressCounts.coronas);
        }
        for (int stage = 1; stage <= pilot.lastStage && stage <= MaxStages && !stress; ++stage) {
            const std::string source = campaignDir + "/sources/" + std::to_string(level) + std::to_string(stage) + ".txt";
            const std::string text = ReadText(source);
            pilot.routes[stage] = text.empty() ? std::vector<timedemo::Waypoint>{} : timedemo::StageRoute(text, &error);
            if (text.empty()) error = "cannot read " + source;
            if (pilot.routes[stage].empty()) {
                std::fprintf(stderr, "timedemo: stage %d%d: %s\n", level, stage, error.c_str());
                return 2;
            }
        }
    } else if (script && !h.script.Parse(ReadText(scriptPath), &error)) {
        std::fprintf(stderr, "timedemo: %s: %s\n", scriptPath.c_str(), error.c_str());
        return 2;
    }

    Settings s = SettingsDefaults();
    s.width = width;
    s.height = height;
    s.windowed = 1;
    s.sound = 255;
    s.music = 255;
    s.logging = 1;
    h.WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0'));

    const auto gameStart = Clock::now();
    gGame = new Game(h.platform);
    Game& g = *gGame;
    h.window->RegisterClass(WindowClassName, WndProc);
    h.window->Create(WindowClassName, WindowTitle, window::Style::OverlappedWindow, 0, 0, width, height);
    h.window->Show();
    if (!g.Init(h.window.get())) {
        std::fprintf(stderr, "timedemo: the game did not start\n");
        delete gGame;
        return 2;
    }
    const double initSeconds = Since(gameStart);
    if (startup) {
        // The first pass of start-up mode 12 draws the intro's first picture.
        const auto t0 = Clock::now();
        g.RunPass();
        const double first = Since(t0);
        std::printf("start-up: platform %.1f ms, Game made and Init %.1f ms, first intro frame %.1f ms: %.1f ms in all "
                    "(before it: the program's loading and static start)\n",
                    platformSeconds * 1e3, initSeconds * 1e3, first * 1e3, (platformSeconds + initSeconds + first) * 1e3);
    }
    g.LoadWeapons();
    if (level) {
        gSettings.fly = 1;
        gSettings.invulnerable = 1;
    }
    if (noObjects) gSettings.mesh = gSettings.skybox = 0;   // meshes are forced on at start
    for (const auto& [field, value] : sets) gSettings.*field = value;

    // Two laps of the level: the first also warms the driver (Mesa compiles its shader variants on
    // first use, with allocations of its own), the second is the one that must not allocate.
    const bool demoRun = !level && !script;
    if (!recordPath.empty()) {
        // The script walked once from the level start, kept as a demo.
        g.RecordDemo("timedemo");
        g.level = 1;
        g.stage = 1;
        g.mode = 47;
        g.nextMode = 0;
        g.modeTimer = 0;
        PlayLap(h, g, frameLimit, nullptr, false);
        g.StopDemo();
        const std::string bytes = h.ReadFile("demos/timedemo.dem");
        std::ofstream out(recordPath, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        const bool written = !bytes.empty() && bool(out);
        std::printf("timedemo: %s: %zu bytes\n", recordPath.c_str(), bytes.size());
        delete gGame;
        gGame = nullptr;
        return written ? 0 : 1;
    }
    Lap laps[2];
    for (int lap = 0; lap < 2; ++lap) {
        if (demoRun) {
            if (!g.PlayDemo(demoPath.c_str(), "timedemo")) {
                std::fprintf(stderr, "timedemo: %s: %s\n", demoPath.c_str(), g.demo.report.c_str());
                delete gGame;
                gGame = nullptr;
                return 2;
            }
            g.demo.fast = true;
        } else {
            // From the shop's play item: leaving mode 7 towards the level.
            g.level = playedLevel;
            g.stage = 1;
            g.mode = 47;
            g.nextMode = 0;
            g.modeTimer = 0;
        }
        g.ResetFrameClock(true);
        laps[lap] = PlayLap(h, g, frameLimit, level ? &pilot : nullptr, demoRun, stress ? &stressCounts : nullptr);
        // A demo is done when it played in sync to its end. The flight ends at the summary; the
        // walked script shoots too few to open the last exit and ends there, told so.
        if (demoRun) {
            laps[lap].completed = g.demo.inSync;
            std::printf("timedemo: %s: %s\n", demoPath.c_str(), g.demo.report.c_str());
        } else {
            laps[lap].completed = g.stage == stages &&
                                  (g.mode % 20 == 6 || (!level && std::strcmp(g.hudMessage, "Kill at least 50% of enemies!") == 0));
        }
    }
    if (floor) {
        // Once more now that the game has run, to ride out a machine that was busy before.
        bench::FloorFigures again;
        if (bench::MeasureFloor(width, height, floorSeconds, 1, &again, &error)) KeepBest(&floorFigures, again);
        PrintFloor(floorFigures);
    }
    for (int lap = 0; lap < 2; ++lap) {
        const Lap& l = laps[lap];
        const double playFps = l.steadySeconds > 0 ? l.steadyFrames / l.steadySeconds : 0.0;
        std::printf("timedemo: %s %dx%d, level %d%s, lap %d: %llu frames, %s at (%.0f, %.0f, %.0f)\n",
                    gl ? "OpenGL" : "recording device", width, height, playedLevel,
                    level ? " flown" : demoRun ? " played" : " walked",
                    lap + 1, static_cast<unsigned long long>(l.frames), l.completed ? "completed" : "NOT completed",
                    l.end[0], l.end[1], l.end[2]);
        std::printf("  frames per second          %10.1f  (the whole lap, loads included)\n",
                    l.wall > 0 ? l.frames / l.wall : 0.0);
        std::printf("  play frames per second     %10.1f  (%llu frames of play)\n", playFps,
                    static_cast<unsigned long long>(l.steadyFrames));
        if (floor)
            std::printf("  ratio to the one-layer floor %8.2f\n", floorFigures.OneLayer() > 0 ? playFps / floorFigures.OneLayer() : 0.0);
        std::printf("  cpu ms per play frame      %10.2f  (every thread of the process; the floor's one layer: %.2f)\n",
                    l.steadyFrames ? l.steadyCpu * 1e3 / l.steadyFrames : 0.0, floor ? floorFigures.cpuMs[1] : 0.0);
        // The drawing thread hands the frame to the rasteriser's threads: its time adds to theirs.
        std::printf("  of which the main thread   %10.2f  (the floor's one layer: %.2f)\n",
                    l.steadyFrames ? l.steadyMainCpu * 1e3 / l.steadyFrames : 0.0, floor ? floorFigures.mainMs[1] : 0.0);
        std::printf("  game-side us per frame     %10.1f\n", l.frames ? l.gameSeconds * 1e6 / l.frames : 0.0);
        std::printf("  bytes streamed per frame   %10.1f  (their memcpy: %.3f us)\n", l.frames ? double(l.streamed) / l.frames : 0.0,
                    l.frames ? MemcpyMicroseconds(size_t(l.streamed / l.frames)) : 0.0);
        std::printf("  drawn per frame            %10.1f  level polygons, %.1f objects\n",
                    l.frames ? double(l.levelPolygons) / l.frames : 0.0, l.frames ? double(l.objectsDrawn) / l.frames : 0.0);
        std::printf("  of which objects, sky box  %10.1f  (%.1f object triangles a frame)\n",
                    l.frames ? double(l.objectBytes) / l.frames : 0.0, l.frames ? double(l.objectTriangles) / l.frames : 0.0);
        std::printf("  of which particles         %10.1f  (%llu frames drew particles)\n",
                    l.frames ? double(l.effectBytes) / l.frames : 0.0, static_cast<unsigned long long>(l.effectFrames));
        if (!gl && l.steadyFrames)
            std::printf("  draw calls per play frame  %10.1f  (%.1f state changes, %.1f texture changes)\n",
                        double(l.draws) / l.steadyFrames, double(l.stateChanges) / l.steadyFrames,
                        double(l.textureChanges) / l.steadyFrames);
        std::printf("  heap allocations per frame %10.3f  (%llu play frames after a load; worst %llu; %llu while loading)\n",
                    l.steadyFrames ? double(l.steadyAllocations) / l.steadyFrames : 0.0,
                    static_cast<unsigned long long>(l.steadyFrames), static_cast<unsigned long long>(l.worstFrame),
                    static_cast<unsigned long long>(l.loadAllocations));
        if (l.solidFrames)
            std::printf("  play frames outside the level %7llu\n", static_cast<unsigned long long>(l.solidFrames));
        timedemo::PrintDistribution(timedemo::Distribute(l.times));
        size_t startFrames = 0;
        const double startMs = timedemo::MsToFirstPlay(l.times, &startFrames);
        std::printf("  level start                %10.1f ms of work in the %zu passes from the shop's play item to the first "
                    "play frame (their fade: %zu x 17 ms of game time)\n",
                    startMs, startFrames, startFrames ? startFrames - 1 : 0);
    }
    if (!csvPath.empty()) {
        if (FILE* out = std::fopen(csvPath.c_str(), "w")) {
            for (int lap = 0; lap < 2; ++lap) timedemo::WriteCsv(out, laps[lap].times, lap + 1, lap == 0);
            std::fclose(out);
        } else {
            std::fprintf(stderr, "timedemo: cannot write %s\n", csvPath.c_str());
        }
    }
    PrintStageLoads(g, playedLevel, stages, laps[1]);
    {
        const Lap& w = laps[1];
        const double playFps = w.steadySeconds > 0 ? w.steadyFrames / w.steadySeconds : 0.0;
        const double cpuMs = w.steadyFrames ? w.steadyCpu * 1e3 / w.steadyFrames : 0.0;
        const double mainMs = w.steadyFrames ? w.steadyMainCpu * 1e3 / w.steadyFrames : 0.0;
        const timedemo::FrameDistribution d = timedemo::Distribute(w.times);
        double worstChange = 0;                      // the slowest pass that loaded a level or a stage
        for (int i = 0; i < d.changeCount; ++i)
            if (d.changes[i].mode % 20 == 0 && d.changes[i].ms > worstChange) worstChange = d.changes[i].ms;
        std::printf("summary: level %d%s %dx%d %s floor %.1f timedemo %.1f ratio %.2f allocations %.3f "
                    "cpu-ms floor %.2f timedemo %.2f cpu-ratio %.2f main-ms floor %.2f timedemo %.2f "
                    "frame-ms median %.2f p99 %.2f worst %.2f above3x %zu change-ms %.1f %s\n",
                    playedLevel, stress ? "-stress" : level ? "" : demoRun ? "-demo" : "-walk", width, height, gl ? "gl" : "recorder",
                    floor ? floorFigures.OneLayer() : 0.0, playFps,
                    floor && floorFigures.OneLayer() > 0 ? playFps / floorFigures.OneLayer() : 0.0,
                    w.steadyFrames ? double(w.steadyAllocations) / w.steadyFrames : 0.0, floorFigures.cpuMs[1], cpuMs,
                    cpuMs > 0 ? floorFigures.cpuMs[1] / cpuMs : 0.0, floorFigures.mainMs[1], mainMs, d.playMedian, d.playP99,
                    d.worst, d.aboveThree, worstChange, w.completed ? "completed" : "not-completed");
    }
    const bool ok = laps[1].steadyAllocations == 0 && (!stress || (laps[0].held && laps[1].held)) &&
                    (frameLimit >= 0 || (laps[0].completed && laps[1].completed));

    delete gGame;
    gGame = nullptr;
    return ok ? 0 : 1;
}
