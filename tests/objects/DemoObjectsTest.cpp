// Every model, script and placement of the demo campaign loads on every difficulty without an
// error or a warning row, and every placed object has its model.
#include <chrono>
#include <cstdio>

#include "tests/harness/DemoCampaign.h"
#include "tests/objects/LoadFixture.h"

using namespace loadtest;

namespace {

TEST_F(LoadGame, TheDemoCampaignsObjectsLoadCleanlyOnEveryDifficulty)
{
    const demo::Output& campaign = Campaign();
    Start(2);
    std::string error;
    ASSERT_TRUE(demo::WriteCampaign(campaign, h->directory, false, false, &error)) << error;
    game->LoadEffects();                             // the campaign's own, for the placed effects
    double total = 0, slowest = 0;                   // load times, logging High, recording device
    for (int d = 0; d < 3; ++d)
        for (int level = 1; level <= 7; ++level) {
            SCOPED_TRACE("level " + std::to_string(level) + " on " + std::to_string(d));
            game->ReleaseObjects(false);
            game->difficulty = d;
            game->level = level;
            game->stage = 1;
            game->ResetEffects();
            Mark();
            const auto t0 = std::chrono::steady_clock::now();
            ASSERT_TRUE(game->LoadLevelObjects());
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            slowest = ms > slowest ? ms : slowest;
            total += ms;
            EXPECT_EQ(Complaints(), Rows{});
            const ObjectSystem& s = game->objects;
            EXPECT_GT(s.objectCount, 3);
            EXPECT_GT(s.placementCount, 0);
            for (int i = 0; i < s.objectCount; ++i) {
                const ObjectInstance& o = s.objects[i];
                EXPECT_TRUE(ModelLoaded(s.models[o.model])) << "object " << i << " model " << int(o.model);
                EXPECT_NE(s.mainTexture[o.model], nullptr);
                EXPECT_GT(o.event.actionCount, 0) << "object " << i;
            }
        }
    std::printf("level objects: 21 loads in %.1f ms, the slowest %.1f ms\n", total, slowest);
}

} // namespace
