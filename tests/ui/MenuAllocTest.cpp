// Steady frames of every screen make no heap allocation.
#include <gtest/gtest.h>

#include "tests/platform_gfx/AllocationCounter.h"
#include "tests/ui/UiFixture.h"

using namespace uitest;

namespace {

// Puts one menu rig into each listed mode and timer in turn, and counts heap allocations over 20
// frames while the pointer moves across the screen. Credits and the end panel are made beforehand,
// so their setup is not counted.
TEST(MenuFrames, NoScreenAllocatesPerFrame)
{
    FixtureOptions f;
    f.credits = "* 255 255 255 One\n* 0 255 0 Two\n";
    MenuRig rig(MenuSettings(), f);
    ASSERT_TRUE(rig.Ok());
    rig.game->LoadCredits();
    rig.game->CreateEndPanel();
    struct Case { uint8_t mode; int32_t timer; };
    const Case cases[] = {{3, 100}, {3, 2000}, {23, 100}, {10, 100}, {5, 2000}, {7, 2000}, {7, 100}, {11, 2000},
                          {19, 2000}, {1, 2000}, {6, 2000}, {8, 2000}, {12, 500}, {14, 500}, {15, 500}, {16, 500},
                          {13, 500}, {17, 2000}, {17, 5000}, {18, 2000}};
    for (const Case& c : cases) {
        rig.Enter(c.mode, c.timer);
        // One frame runs uncounted, so allocations made on first entering a screen do not fail the
        // test.
        rig.Frame();
        alloc_count::Scope scope;
        for (int i = 0; i < 20; ++i) {
            rig.game->pointerX = 40 + 20 * i;
            rig.game->pointerY = 100 + 15 * i;
            rig.Frame(10);
        }
        EXPECT_EQ(scope.Stop(), 0) << "mode " << int(c.mode);
    }
}

} // namespace
