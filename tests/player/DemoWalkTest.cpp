// The demo campaign's level 1: arriving on stage 2 where stage 1 was left, the player walks on
// through the corridor into the next room; the start-area box closes only the way back.
#include <algorithm>

#include "tests/player/PlayerFixture.h"
#include "tools/demo/Demo.h"

using namespace playertest;
namespace Key = input::Key;

namespace {

class DemoWalk : public PlayerGame {
protected:
    const fmt::Bytes* Find(const demo::Output& out, const std::string& name)
    {
        for (const auto& m : out.maps)
            if (m.first == name || m.first == "maps/" + name) return &m.second;
        return nullptr;
    }
};

TEST_F(DemoWalk, StageTwoOfLevelOneIsLeftTowardsItsGoalNotBack)
{
    demo::Output out;
    std::string error;
    ASSERT_TRUE(demo::MakeStages(&out, &error)) << error;
    const fmt::Bytes* map1 = Find(out, "11map.dat");
    const fmt::Bytes* map2 = Find(out, "12map.dat");
    const fmt::Bytes* bsp2 = Find(out, "12bsp.dat");
    ASSERT_TRUE(map1 && map2 && bsp2);
    fmt::MapFile first, second;
    ASSERT_TRUE(fmt::ReadMap(*map1, &first, &error)) << error;
    ASSERT_TRUE(fmt::ReadMap(*map2, &second, &error)) << error;
    fmt::BspFile tree;
    ASSERT_TRUE(fmt::ReadBsp(*bsp2, &tree, &error)) << error;

    Start(255);
    UseTree(tree, {second.start[0], second.start[1], second.start[2]}, {second.goal[0], second.goal[1], second.goal[2]});
    game->level = 1;
    game->stage = 2;
    // Where stage 1 was left: its goal, the eye at 90 above the floor below it.
    Place(first.goal[0], first.goal[1] + 90, first.goal[2]);
    for (int i = 0; i < 200 && game->PointEmpty(game->position[0], game->position[1] - 92, game->position[2]); ++i)
        game->position[1] -= 1;
    for (int k = 0; k < 3; ++k) game->previousPosition[k] = game->position[k];
    const double arrivalX = game->position[0];

    // Back towards stage 1 the box stops the player within 300 of the stage's start point.
    Look(-1, 0, 0);
    for (int i = 0; i < 80; ++i) Frame({Key::Up});
    EXPECT_GT(game->position[0] - 15, second.start[0] + 300 - 1.0);
    EXPECT_LT(game->position[0], arrivalX);

    // On towards the goal: through the corridor and into the next room, far beyond the box.
    Look(1, 0, 0);
    for (int i = 0; i < 140; ++i) Frame({Key::Up});
    EXPECT_GT(game->position[0], arrivalX + 700);
    EXPECT_TRUE(game->PointEmpty(game->position[0], game->position[1], game->position[2]));
    EXPECT_EQ(game->health, 100);
}

}  // namespace
