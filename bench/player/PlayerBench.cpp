// One UpdatePlayer step on a compiled stage (rooms, a step, a pit, corridors), walking and
// strafing in a circle with jumps and fire, on the test harness. Counters: BSP calls are not
// counted here; allocations per step must stay 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "tests/harness/CountingAllocator.h"
#include "game/core/Settings.h"
#include "game/input/Input.h"
#include "game/shell/Game.h"
#include "game/world/LevelMap.h"
#include "tests/harness/Harness.h"
#include "tools/map/MapCompiler.h"


namespace {

// The second room's floor is 20 higher, which makes the step at x = 600. The third room is the
// pit, 200 deep, from 200 to 400 in the middle of the first; the fourth is a corridor 200 wide.
const char* const Stage =
    "room 0 0 0 600 300 600 f c w\n"
    "room 600 20 0 1200 300 600 f c w\n"
    "room 200 -200 200 400 0 400 f c w\n"
    "room 1200 20 200 1800 200 400 f c w\n"
    "room 1800 0 0 2400 300 600 f c w\n"
    "start 100 0 100\ngoal 2300 0 500\n";

void BM_UpdatePlayer(benchmark::State& state)
{
    harness::Harness h;
    Settings s = SettingsDefaults();
    s.logging = 0;
    s.sound = 255;
    s.music = 255;
    h.WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0'));
    Game* game = new Game(h.platform);
    gGame = game;
    if (!game->Init(h.window.get())) {
        state.SkipWithError("no game");
        return;
    }
    mapc::StageSource src;
    mapc::CompiledStage out;
    std::string error;
    fmt::Bytes bsp;
    if (!mapc::ParseStageSource(Stage, &src, &error) || !mapc::CompileStage(src, &out, &error) ||
        !fmt::WriteBsp(out.bsp, &bsp, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    game->levelMap = new LevelMap(nullptr);
    game->levelMap->bsp->ReadBsp(bsp.data(), bsp.size(), "bench");
    game->levelMap->start[0] = 100;
    // Far beyond the map's end at x = 2400, so the circling player doesn't come upon the goal.
    game->levelMap->goal[0] = 100000;
    game->mode = game->nextMode = 0;
    game->stage = int(state.range(0));
    // In the first room, between the pit's edge at x = 400 and the step at 600, so both are close
    // by.
    const double start[3] = {500, 90, 300};
    for (int k = 0; k < 3; ++k) game->position[k] = start[k];

    long steps = 0, allocations = 0;
    for (auto _ : state) {
        // The view turns 0.013 radians a step, a full circle in about 483 steps.
        const double a = steps * 0.013;
        game->viewDirection[0] = float(std::cos(a));
        game->viewDirection[2] = float(std::sin(a));
        // Keys are set afresh each step; without the release, those from earlier steps would stay
        // down.
        h.input.ReleaseAllKeys();
        // The periods 300, 90, 77 and 13 differ, so walking, strafing, jumping and firing keep
        // meeting in new combinations. Forward is held for 250 steps of 300, backward for 50.
        h.input.SetKey(steps % 300 < 250 ? input::Key::Up : input::Key::Down, true);
        if (steps % 90 > 45) h.input.SetKey(input::Key::A, true);
        if (steps % 77 == 0) h.input.SetKey(input::Key::Space, true);
        h.input.SetButton(0, steps % 13 < 6);
        // Comes after the scripted keys and before UpdatePlayer, so the step works on this
        // iteration's input.
        game->input->Poll();
        for (int k = 0; k < 3; ++k) game->previousPosition[k] = game->position[k];
        game->AdvanceFireTimer(17);
        // Only UpdatePlayer counts for allocations, while the measured time covers the whole loop
        // body.
        const long before = long(AllocationCount());
        game->UpdatePlayer(17);
        allocations += long(AllocationCount()) - before;
        ++steps;
        if (game->position[1] < -1000) {             // out of the world: back to the start
            for (int k = 0; k < 3; ++k) game->position[k] = start[k];
            game->health = 100;
        }
    }
    state.counters["allocs/step"] = benchmark::Counter(double(allocations) / double(steps ? steps : 1));
    // `h` is a local declared before the game, so the harness outlives it.
    delete game;
    gGame = nullptr;
}
BENCHMARK(BM_UpdatePlayer)->Arg(1)->Arg(2)->ArgName("stage");

}  // namespace

BENCHMARK_MAIN();
