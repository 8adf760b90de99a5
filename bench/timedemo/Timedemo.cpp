// timedemo: level 1 of the demo campaign played through the real main loop as fast as it
// goes, from a recorded input script, on OpenGL or on the recording device. Prints frames per
// second, game-side microseconds per frame, bytes streamed per frame and heap allocations per
// frame. The level is played twice: the first lap also warms the driver's shader caches. Exits
// 1 when a frame of the second lap after a stage load allocated, or a lap did not finish the level.
//
//     timedemo [--gl | --recorder] [--frames N] [--script FILE] [--width W --height H]
//
// --frames N stops each lap after N frames; the level need not be finished then.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/shell/WinMain.h"
#include "game/world/LevelMap.h"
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

struct Lap {
    uint64_t frames = 0, steadyFrames = 0, steadyAllocations = 0, loadAllocations = 0, streamed = 0, worstFrame = 0;
    uint64_t effectBytes = 0, effectFrames = 0;      // particle quads streamed, frames that drew some
    double   gameSeconds = 0, wall = 0;
    bool     completed = false;
    double   end[3] = {};
    uint64_t objectTriangles = 0, objectBytes = 0;
};

// The script once through the real loop; frames after a stage or mode change count as loading.
Lap PlayLap(harness::Harness& h, Game& g, long frameLimit)
{
    Lap l;
    int             lastStage = g.stage;
    uint8_t         lastMode = g.mode;
    const LevelMap* lastMap = g.levelMap;
    bool            loading = true;
    const auto      start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < h.script.Count() && !g.quit && (frameLimit < 0 || static_cast<long>(l.frames) < frameLimit); ++i) {
        h.script.Apply(i);
        const uint64_t before = gAllocations;
        const auto t0 = std::chrono::steady_clock::now();
        tCounting = true;
        g.RunPass();
        tCounting = false;
        l.gameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const uint64_t made = gAllocations - before;
        ++l.frames;
        l.streamed += StreamedBytes(g.levelMap);
        // The objects' batch and the sky box's 24 vertices and 36 indices go through the object buffers.
        const uint64_t objects = uint64_t(g.objects.visibleVertices) * 20 + g.objects.visibleIndices * 2ull +
                                 (gSettings.skybox && g.objects.skyboxPresent ? 24 * 20 + 36 * 2 : 0);
        l.streamed += objects;
        l.objectBytes += objects;
        l.objectTriangles += uint64_t(g.objectPolys);
        const uint64_t quads = g.effects.quadsDrawn;
        g.effects.quadsDrawn = 0;                    // a pass that drew no frame adds nothing
        l.streamed += quads * 4 * EffectVertexBytes;
        l.effectBytes += quads * 4 * EffectVertexBytes;
        l.effectFrames += quads > 0;

        // A pass that changed the stage or the mode loaded something; the one after it settles.
        const bool changed = g.stage != lastStage || g.mode % 20 != lastMode % 20 || g.levelMap != lastMap;
        if (changed || loading) {
            l.loadAllocations += made;
        } else if (g.mode % 20 == 0 || g.mode % 20 == 9) {
            ++l.steadyFrames;
            l.steadyAllocations += made;
            if (made > l.worstFrame) l.worstFrame = made;
        }
        loading = changed;
        lastStage = g.stage;
        lastMode = g.mode;
        lastMap = g.levelMap;
    }
    l.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The level ends at the last exit once half its enemies are down; a walk that shoots none
    // reaches the exit and is told so.
    l.completed = g.stage == 2 && (g.mode % 20 == 6 || std::strcmp(g.hudMessage, "Kill at least 50% of enemies!") == 0);
    for (int k = 0; k < 3; ++k) l.end[k] = g.position[k];
    return l;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

int main(int argc, char** argv)
{
    bool gl = true;
    long frameLimit = -1;
    int width = 640, height = 480;
    bool noObjects = false;                          // meshes and sky box off: the frame rate without them
    std::string scriptPath = TORV_TIMEDEMO_SCRIPT;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--gl") gl = true;
        else if (a == "--recorder") gl = false;
        else if (a == "--frames" && i + 1 < argc) frameLimit = std::strtol(argv[++i], nullptr, 10);
        else if (a == "--script" && i + 1 < argc) scriptPath = argv[++i];
        else if (a == "--width" && i + 1 < argc) width = std::atoi(argv[++i]);
        else if (a == "--height" && i + 1 < argc) height = std::atoi(argv[++i]);
        else if (a == "--no-objects") noObjects = true;
        else {
            std::fprintf(stderr, "usage: timedemo [--gl | --recorder] [--frames N] [--script FILE] [--width W --height H] [--no-objects]\n");
            return 2;
        }
    }

    harness::Options options;
    options.openGl = gl;
    options.sdlWindow = gl;
    options.sound = false;
    options.music = false;
    harness::Harness h(options);
    if (!h.Ready()) {
        std::fprintf(stderr, "timedemo: the %s device could not be made\n", gl ? "OpenGL" : "recording");
        return 2;
    }
    demo::Output campaign;
    std::string error;
    if (!demo::MakeCampaign(&campaign, &error) || !demo::WriteCampaign(campaign, h.directory, false, false, &error)) {
        std::fprintf(stderr, "timedemo: demo campaign: %s\n", error.c_str());
        return 2;
    }
    if (!h.script.Parse(ReadText(scriptPath), &error)) {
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
    g.LoadWeapons();
    if (noObjects) gSettings.mesh = gSettings.skybox = 0;   // meshes are forced on at start

    // Two laps of the level: the first also warms the driver (Mesa compiles its shader variants on
    // first use, with allocations of its own), the second is the one that must not allocate.
    Lap laps[2];
    for (int lap = 0; lap < 2; ++lap) {
        // From the shop's play item: leaving mode 7 towards level 1.
        g.level = 1;
        g.stage = 1;
        g.mode = 47;
        g.nextMode = 0;
        g.modeTimer = 0;
        g.ResetFrameClock(true);
        laps[lap] = PlayLap(h, g, frameLimit);
    }
    for (int lap = 0; lap < 2; ++lap) {
        const Lap& l = laps[lap];
        std::printf("timedemo: %s %dx%d, lap %d: %llu frames, level 1 %s at (%.0f, %.0f, %.0f)\n",
                    gl ? "OpenGL" : "recording device", width, height, lap + 1,
                    static_cast<unsigned long long>(l.frames), l.completed ? "walked to its exit" : "NOT walked through", l.end[0],
                    l.end[1], l.end[2]);
        std::printf("  frames per second          %10.1f\n", l.wall > 0 ? l.frames / l.wall : 0.0);
        std::printf("  game-side us per frame     %10.1f\n", l.frames ? l.gameSeconds * 1e6 / l.frames : 0.0);
        std::printf("  bytes streamed per frame   %10.1f  (objects and sky box %.1f)\n",
                    l.frames ? double(l.streamed) / l.frames : 0.0, l.frames ? double(l.objectBytes) / l.frames : 0.0);
        std::printf("  object triangles per frame %10.1f\n", l.frames ? double(l.objectTriangles) / l.frames : 0.0);
        std::printf("  of which particles         %10.1f  (%llu frames drew particles)\n",
                    l.frames ? double(l.effectBytes) / l.frames : 0.0, static_cast<unsigned long long>(l.effectFrames));
        std::printf("  heap allocations per frame %10.3f  (%llu play frames after a load; worst %llu; %llu while loading)\n",
                    l.steadyFrames ? double(l.steadyAllocations) / l.steadyFrames : 0.0,
                    static_cast<unsigned long long>(l.steadyFrames), static_cast<unsigned long long>(l.worstFrame),
                    static_cast<unsigned long long>(l.loadAllocations));
    }
    const bool ok = laps[1].steadyAllocations == 0 && (frameLimit >= 0 || (laps[0].completed && laps[1].completed));

    delete gGame;
    gGame = nullptr;
    return ok ? 0 : 1;
}
