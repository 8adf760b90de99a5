// A walk through a stage with every action of the player (walking, strafing, jumping, stepping up,
// sliding along walls, falling, single and continuous fire, weapon changes) allocates nothing.
#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/harness/CountingAllocator.h"
#include "tests/player/PlayerFixture.h"


using namespace playertest;
namespace Key = input::Key;

namespace {

class Allocation : public PlayerGame {};

TEST_F(Allocation, UpdatePlayerAllocatesNothing)
{
    Start(80);
    // A room with a step and a pit, walls all round.
    UseTree(CompiledTree("room 0 0 0 600 300 600 f c w\n"
                         "room 600 20 0 1200 300 600 f c w\n"
                         "room 200 -200 200 400 0 400 f c w\n"
                         "start 100 0 100\ngoal 1100 20 500\n"),
            {100, 0, 100}, {100000, 0, 0});
    game->LoadWeapons();
    game->menu.shop[2].bought = 1;
    game->stage = 2;                                 // the start-area box as well
    Place(500, 90, 300);
    long during = 0;
    for (int i = 0; i < 900; ++i) {
        const double a = i * 0.013;
        Look(float(std::cos(a)), 0, float(std::sin(a)));
        h.input.ReleaseAllKeys();
        h.input.SetKey(i % 300 < 250 ? Key::Up : Key::Down, true);
        if (i % 90 > 45) h.input.SetKey(Key::A, true);
        if (i % 77 == 0) h.input.SetKey(Key::Space, true);
        if (i % 200 == 100) h.input.SetKey(Key::D2, true);
        if (i % 200 == 0) h.input.SetKey(Key::D1, true);
        h.input.SetButton(0, i % 13 < 6);
        game->input->Poll();
        for (int k = 0; k < 3; ++k) game->previousPosition[k] = game->position[k];
        game->AdvanceFireTimer(17);
        game->levelClock += 17;
        const long before = long(AllocationCount());
        game->WeaponKeys();
        game->UpdatePlayer(i % 5 == 0 ? 3 : 17);
        during += long(AllocationCount()) - before;
        game->previousLevelClock = game->levelClock;
    }
    EXPECT_EQ(during, 0);
    EXPECT_GT(game->shotsFired, 50u);                // the walk did fire
    EXPECT_GE(Buffer(game->audio.jump)->PlayCount(), 2u);
}

}  // namespace
