// The campaign's figures as the game measures them: ten phases on the ground, a death that ends
// lying flat, fireball throwers narrow enough that their fireball starts outside their own box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/demo/Demo.h"
#include "tools/demo/Figures.h"

namespace {

// The game's extents of one phase: half-width (x and z) and height.
struct Extent { float half = 0, height = 0, low = 1e9f; };

Extent Measure(const std::vector<fmt::ModelVertex>& phase) {
    Extent e;
    for (const fmt::ModelVertex& v : phase) {
        e.half = std::max({e.half, std::fabs(v.radius * std::sin(v.angle)), std::fabs(v.radius * std::cos(v.angle))});
        e.height = std::max(e.height, std::fabs(v.height));
        e.low = std::min(e.low, v.height);
    }
    return e;
}

TEST(Figures, StandOnTheGroundInTenPhasesAndDieLyingFlat) {
    struct Case { const char* name; fmt::ModelFile model; bool throwsFireballs; };
    const Case cases[] = {{"soldier", demo::SoldierModel(), false}, {"heavy", demo::HeavyModel(), true},
                          {"boss", demo::BossModel(), true}};
    float heights[3] = {};
    for (size_t c = 0; c < 3; ++c) {
        const Case& k = cases[c];
        SCOPED_TRACE(k.name);
        ASSERT_EQ(k.model.phases.size(), 10u);
        const size_t n = k.model.phases[0].size();
        for (uint16_t i : k.model.indices) ASSERT_LT(i, n);
        const Extent stand = Measure(k.model.phases[demo::Stand]);
        heights[c] = stand.height;
        std::printf("%-8s %zu vertices, %zu triangles; phase 0 box half-width %.1f, height %.1f\n", k.name, n,
                    k.model.indices.size() / 3, stand.half, stand.height);
        for (size_t p = 0; p < 10; ++p) {
            const Extent e = Measure(k.model.phases[p]);
            EXPECT_NEAR(e.low, 0.0f, 1e-3f) << "phase " << p;             // on the ground, none below it
        }
        const Extent dead = Measure(k.model.phases[demo::Dead]);
        EXPECT_LT(dead.height, stand.height * 0.4f);
        EXPECT_GT(dead.half * 2, stand.height * 0.6f);                     // stretched out along the floor
        // A fireball starts 50 units from the thrower's middle, also across the diagonal of its
        // square box.
        if (k.throwsFireballs) {
            EXPECT_LT(stand.half * std::sqrt(2.0f), 48.0f);
        }
    }
    EXPECT_GT(heights[1], heights[0] * 1.1f);                              // the heavy is bigger
    EXPECT_GT(heights[2], heights[0] * 1.4f);                              // the boss towers over them
}

} // namespace
