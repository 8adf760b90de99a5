// The object pass on the recording device: UpdateObjects with its drawing (and the sky box) on
// the demo stage with the most objects, and on a synthetic stage of 150 patrolling soldiers. Per
// frame: objects drawn, draw calls, bytes streamed into the object buffers, heap allocations
// (must stay 0 after the load). --campaign DIR plays that campaign folder in place of the one the
// build wrote into its tree.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/world/LevelMap.h"
#include "tests/harness/CampaignFiles.h"
#include "tests/harness/CountingAllocator.h"
#include "tests/harness/Harness.h"

namespace {

std::string gCampaign = harness::CampaignFolder();

struct Stage {
    std::unique_ptr<harness::Harness> h;
    Game* game = nullptr;
    int level = 0, stage = 0, objects = 0;
    ~Stage()
    {
        delete game;
        gGame = nullptr;
    }
};

// A game on the demo campaign, level started, looking along the way through the level.
std::unique_ptr<Stage> StartDemo(int level)
{
    auto s = std::make_unique<Stage>();
    harness::Options o;
    o.music = false;
    o.sound = false;
    s->h = std::make_unique<harness::Harness>(o);
    std::string error;
    if (!harness::CopyCampaignFolder(gCampaign, s->h->directory, &error)) {
        std::fprintf(stderr, "bench_objects: %s\n", error.c_str());
        return nullptr;
    }
    Settings set = SettingsDefaults();
    set.sound = 255;
    set.music = 255;
    set.logging = 0;
    set.skybox = 1;
    s->h->WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&set), sizeof set) + std::string(4, '\0'));
    s->game = new Game(s->h->platform);
    gGame = s->game;
    if (!s->game->Init(s->h->window.get())) return nullptr;
    s->game->level = level;
    s->game->stage = 1;
    s->game->mode = s->game->nextMode = 0;
    s->game->InitLevel();
    s->game->yaw = 1.5707963;
    s->game->SetCamera();
    return s;
}

int ObjectsOfStage(const Game& g, int stage)
{
    int n = 0;
    for (int i = 0; i < g.objects.objectCount; ++i) n += g.objects.objects[i].stage1 == stage || g.objects.objects[i].stage2 == stage;
    return n;
}

// One frame's object share: the sky box, then UpdateObjects, inside a scene.
void RunFrames(benchmark::State& state, Game& g, gfx::RecordingDevice* d)
{
    long long bytes = 0, draws = 0, drawn = 0, allocations = 0, frames = 0;
    for (auto _ : state) {
        const size_t before = AllocationCount();
        d->ResetCounters();
        d->ClearCalls();
        g.frameClock.frameTime = 17;
        g.device->BeginScene();
        g.SetCamera();
        g.levelMap->bsp->ExtractFrustum();
        g.levelMap->currentLeaf = g.levelMap->bsp->LocateLeaf(float(g.position[0]), float(g.position[1]), float(g.position[2]));
        g.DrawSkybox();
        benchmark::DoNotOptimize(g.UpdateObjects());
        g.device->EndScene();
        allocations += static_cast<long long>(AllocationCount() - before);
        bytes += g.objects.visibleVertices * 20ll + g.objects.visibleIndices * 2ll + 24 * 20 + 36 * 2;
        draws += d->Counters().draws;
        drawn += g.objects.visibleCount;
        ++frames;
    }
    const double n = frames ? double(frames) : 1.0;
    state.counters["objects_drawn"] = double(drawn) / n;
    state.counters["draw_calls"] = double(draws) / n;
    state.counters["bytes_streamed"] = double(bytes) / n;
    state.counters["allocs_per_frame"] = double(allocations) / n;
}

void DensestDemoStage(benchmark::State& state)
{
    // The stage with the most objects of the seven levels.
    int bestLevel = 1, bestStage = 1, best = -1;
    for (int level = 1; level <= 7; ++level) {
        auto s = StartDemo(level);
        if (!s) continue;
        for (int stage = 1; stage <= 2; ++stage) {
            const int n = ObjectsOfStage(*s->game, stage);
            if (n > best) {
                best = n;
                bestLevel = level;
                bestStage = stage;
            }
        }
    }
    auto s = StartDemo(bestLevel);
    if (!s || bestStage != 1) {
        state.SkipWithError(s ? "the densest stage is a second stage" : "no demo campaign");
        return;
    }
    state.SetLabel("level " + std::to_string(bestLevel) + ", stage 1, " + std::to_string(best) + " objects");
    RunFrames(state, *s->game, s->h->recorder->LastDevice());
}
BENCHMARK(DensestDemoStage)->Unit(benchmark::kMicrosecond);

void Synthetic150(benchmark::State& state)
{
    auto s = StartDemo(1);
    if (!s) {
        state.SkipWithError("no demo campaign");
        return;
    }
    Game& g = *s->game;
    // 150 soldiers of the level's model 1 on a 15 x 10 grid ahead of the eye, each walking a square.
    ObjectSystem& o = g.objects;
    const ObjectInstance soldier = o.objects[1];
    for (int i = 0; i < MaxObjects; ++i) {
        ObjectInstance& x = o.objects[i];
        x = soldier;
        const int cx = 300 + 60 * (i % 15), cz = 100 + 60 * (i / 15);
        const int k[4][2] = {{cx, cz}, {cx + 40, cz}, {cx + 40, cz + 40}, {cx, cz + 40}};
        for (int j = 0; j < 4; ++j) {
            x.keyX[j] = k[j][0];
            x.keyY[j] = 0;
            x.keyZ[j] = k[j][1];
        }
        x.x = float(cx);
        x.z = float(cz);
        x.actionStartX = x.actionTargetX = cx;
        x.actionStartZ = x.actionTargetZ = cz;
        x.stage1 = 1;
        x.stage2 = 0;
    }
    o.objectCount = MaxObjects;
    g.position[0] = 150;
    g.position[2] = 384;
    state.SetLabel("150 objects, soldiers of level 1");
    RunFrames(state, g, s->h->recorder->LastDevice());
}
BENCHMARK(Synthetic150)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // --campaign DIR is ours; the rest goes to the benchmark library.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--campaign") == 0 && i + 1 < argc) gCampaign = std::filesystem::absolute(argv[++i]).string();
        else argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
