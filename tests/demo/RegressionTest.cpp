// The regression set played back through the real loop on the recording device: every demo stays
// in sync to its end and reaches the level result it recorded. A demo made on other campaign data
// fails by name with both content hashes: the campaign changed, and scripts/record-demos makes the
// set again.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/demo/RegressionSet.h"

namespace {

// Totals over the demos that reach the timing lines; Speed divides them after the last test. A
// demo stopped by an earlier ASSERT adds to neither.
double gGameSeconds = 0, gWallSeconds = 0;

class RegressionSet : public ::testing::TestWithParam<regression::Entry> {};

TEST_P(RegressionSet, PlaysInSyncToItsLevelResult)
{
    const regression::Entry e = GetParam();
    harness::Harness h;
    // A fatal failure inside StartDemoGame leaves only that function, so it is caught here, before
    // gGame is dereferenced.
    ASSERT_NO_FATAL_FAILURE(StartDemoGame(h, regression::SetSettings()));
    Game& g = *gGame;
    const std::string file = std::string("demos/") + e.name + ".dem";
    ASSERT_TRUE(h.CopyIn(regression::FixtureFolder() + "/" + e.name + ".dem", file.c_str())) << "no demo " << e.name;

    // Read with a reader of the test's own, so the expected passes, seconds and end result come
    // from the file and not from the game.
    const std::string bytes = h.ReadFile(file.c_str());
    DemoReader reader;
    std::string error;
    ASSERT_TRUE(reader.Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error)) << e.name << ": " << error;
    const uint64_t here = CampaignContentHash();
    ASSERT_EQ(reader.Header().contentHash, here)
        << e.name << " was recorded on campaign content " << std::hex << reader.Header().contentHash
        << ", the campaign is now " << here << ": when the change of play is meant, run scripts/record-demos";
    EXPECT_EQ(reader.Header().level, e.level);
    EXPECT_EQ(reader.Header().difficulty, e.difficulty);
    ASSERT_EQ(reader.EndKind(), DemoEnd::LevelCompleted) << e.name;

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(g.PlayDemoNamed(e.name)) << g.demo.report;
    g.demo.fast = true;
    // The bound is the recorded passes plus 100 spare ones: a demo that never finishes leaves the
    // loop and fails the finished check instead of hanging the run.
    for (uint32_t i = 0; i < reader.Passes() + 100 && !g.demo.finished; ++i) {
        h.clock.Advance(17);
        g.RunPass();
    }
    gWallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gGameSeconds += double(reader.TotalMs()) / 1000.0;
    EXPECT_TRUE(g.demo.finished) << e.name;
    EXPECT_TRUE(g.demo.inSync) << e.name << ": " << g.demo.report;
    EXPECT_EQ(g.demo.report, "in sync to its end (" + std::to_string(reader.Seconds()) + " s, level result " +
                                 std::to_string(reader.EndResult()) + ")");
    // One check more than the whole seconds: a demo of 60 s must have made 61, so a playback that
    // skipped checks does not pass.
    EXPECT_EQ(g.demo.checked, reader.Seconds() + 1);
    delete gGame;
    gGame = nullptr;
    gSettings = SettingsDefaults();
}

INSTANTIATE_TEST_SUITE_P(Campaign, RegressionSet, ::testing::ValuesIn(regression::Set),
                         [](const ::testing::TestParamInfo<regression::Entry>& info) {
                             std::string n = info.param.name;
                             // gtest takes only letters, digits and underscores in a test name:
                             // normal-level1 becomes normal_level1.
                             for (char& c : n) if (c == '-') c = '_';
                             return n;
                         });

struct Speed : ::testing::Environment {
    void TearDown() override
    {
        if (gWallSeconds > 0)
            std::printf("regression set: %.0f s of play in %.1f s, %.0f game seconds per wall second\n", gGameSeconds,
                        gWallSeconds, gGameSeconds / gWallSeconds);
    }
};
// gtest owns and deletes the environment; the variable is there to make the registration run
// before main.
const auto* gSpeed = ::testing::AddGlobalTestEnvironment(new Speed);

}  // namespace
