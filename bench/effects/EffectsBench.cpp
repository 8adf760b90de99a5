// The effects of a busy frame on the recording device: twenty emitters (half of them moving
// through a room, half in place) keep both layers of 70 particles full. UpdateEffects runs one
// 17 ms step, DrawEffects fills and draws the buffer. Counters per frame: bytes streamed into
// the vertex buffer, draw calls (at most 2), heap allocations (must stay 0).
#include <benchmark/benchmark.h>

#include <string>

#include "game/core/Random.h"
#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/world/LevelMap.h"
#include "platform/gfx/recorder/Recorder.h"
#include "tests/harness/CountingAllocator.h"
#include "tests/harness/Harness.h"
#include "tools/formats/Pak.h"
#include "tools/formats/Texts.h"
#include "tools/map/MapCompiler.h"

namespace {

// The constructor builds a ready-to-run game, and `ready` turns true only at its very end, so a
// benchmark must check it before touching `game`. An early return still completes construction, so
// the destructor runs and frees whatever was made.
struct Scene {
    harness::Harness h;
    Game* game = nullptr;
    bool ready = false;

    Scene()
    {
        std::vector<fmt::ParticleText> defs(3);
        defs[0].delka = 100;                         // what reset slots fall back to
        // Slots 1 and 2 differ only in `napovrch`, 0 and 1, which puts one definition on each
        // layer. Ten of the twenty emitters use each slot, and 10 x 60 gives the 600 a second.
        for (int i = 1; i < 3; ++i) {
            defs[size_t(i)].frekvence = 60;              // 600 a second a layer: the ring of 70 stays full
            defs[size_t(i)].zivotnost = 800;
            defs[size_t(i)].delka = 0;
            defs[size_t(i)].napovrch = i - 1;
            defs[size_t(i)].gravitace = 3;
            defs[size_t(i)].vektor[1] = 0.3f;
        }
        std::string particles, effects, error;
        fmt::Bytes pak;
        if (!fmt::WriteParticlesText(defs, &particles, &error) || !fmt::WriteEffectsText({}, &effects, &error))
            return;
        std::vector<fmt::PakEntry> entries(2);
        entries[0].name = "particles.txt";
        entries[0].data.assign(particles.begin(), particles.end());
        entries[1].name = "effects.txt";
        entries[1].data.assign(effects.begin(), effects.end());
        if (!fmt::WritePak(entries, &pak, &error)) return;
        h.WriteFile("data/data.pak", pak.data(), pak.size());
        Settings s = SettingsDefaults();
        s.logging = 0;
        s.sound = 255;
        s.music = 255;
        // The settings go out as the raw bytes of the struct plus four zero bytes, and must be on
        // disk before Init runs.
        h.WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0'));
        game = new Game(h.platform);
        gGame = game;
        if (!game->Init(h.window.get())) return;
        game->LoadEffects();

        mapc::StageSource src;
        mapc::CompiledStage out;
        fmt::Bytes bsp;
        if (!mapc::ParseStageSource("room 0 0 0 4000 2000 4000 f c w\nstart 100 0 100\ngoal 3900 0 3900\n", &src,
                                    &error) ||
            !mapc::CompileStage(src, &out, &error) || !fmt::WriteBsp(out.bsp, &bsp, &error))
            return;
        game->levelMap = new LevelMap(nullptr);
        game->levelMap->bsp->ReadBsp(bsp.data(), bsp.size(), "bench");
        game->position[0] = 2000;
        game->position[1] = 100;
        game->position[2] = 2000;
        // A fixed seed makes each run start from the same random sequence, so results stay
        // comparable.
        SeedRandom(1);
        // Even emitters move and use definition 1, odd ones stand still and use definition 2.
        // Their x runs from 200 to 200 + 150 x 19 = 3050, inside the room's 4000.
        for (int i = 0; i < MaxUsedEmitters; ++i) {
            const bool moving = i % 2 == 0;
            game->StartEmitter(200.0f + 150 * i, 500, 300, uint8_t(1 + i % 2), 0, 0, moving ? 0.05f : 0);
        }
        // Twenty steps of 17 ms make 340 ms; at 600 a second that is about 204 particles a layer,
        // well over the 70 a ring holds.
        for (int k = 0; k < 20; ++k) game->UpdateEffects(17);   // both rings full
        game->device->BeginScene();
        ready = true;
    }
    // The game goes first, while the harness it was built on still exists: `h` is a member and is
    // destroyed only after this body. `gGame` stays valid during the delete.
    ~Scene()
    {
        delete game;
        gGame = nullptr;
    }
    gfx::RecordingDevice* Device() { return h.recorder->LastDevice(); }
    void Rewind()                                    // the moving emitters back before they reach the wall
    {
        // Stepping by two touches the moving emitters alone. This relies on emitter i sitting in
        // slot i, as the constructor started them.
        for (int i = 0; i < MaxUsedEmitters; i += 2) game->effects.emitters[i].position[2] = 300;
    }
};

void BM_UpdateEffects(benchmark::State& state)
{
    Scene scene;
    if (!scene.ready) {
        state.SkipWithError("no scene");
        return;
    }
    long frames = 0, allocations = 0;
    for (auto _ : state) {
        // The count is read right around the call, so allocations by the benchmark loop itself
        // stay out of the figure.
        const long before = long(AllocationCount());
        scene.game->UpdateEffects(17);
        allocations += long(AllocationCount()) - before;
        // Counted per millisecond, 0.05 x 17 x 3000 = 2550, which takes an emitter from z 300 to
        // about 2850, short of the wall at 4000.
        if (++frames % 3000 == 0) scene.Rewind();
    }
    state.counters["allocs/frame"] = benchmark::Counter(double(allocations) / double(frames ? frames : 1));
}
BENCHMARK(BM_UpdateEffects);

// No step runs between draws, so each iteration draws the same particles and the per-frame
// averages describe one fixed picture.
void BM_DrawEffects(benchmark::State& state)
{
    Scene scene;
    if (!scene.ready) {
        state.SkipWithError("no scene");
        return;
    }
    // The counters add up over the whole loop, so anything recorded during set-up has to be
    // cleared first.
    scene.Device()->ResetCounters();
    long frames = 0, allocations = 0;
    uint64_t quadsDrawn = 0;
    for (auto _ : state) {
        const long before = long(AllocationCount());
        scene.game->DrawEffects();
        allocations += long(AllocationCount()) - before;
        ++frames;
    }
    const gfx::RecordingCounters& c = scene.Device()->Counters();
    // A quad is two triangles. The bytes below are computed from this, not measured: 140 quads
    // would give 560 vertices of EffectVertexBytes each.
    quadsDrawn = c.primitives / 2;
    const double n = double(frames ? frames : 1);
    state.counters["allocs/frame"] = benchmark::Counter(double(allocations) / n);
    state.counters["draws/frame"] = benchmark::Counter(double(c.draws) / n);
    state.counters["bytes/frame"] = benchmark::Counter(double(quadsDrawn) * 4 * EffectVertexBytes / n);
    state.counters["locks/frame"] = benchmark::Counter(double(c.discardLocks) / n);
    scene.Device()->ClearCalls();
}
BENCHMARK(BM_DrawEffects);

}  // namespace

BENCHMARK_MAIN();
