// A frame of the scene allocates nothing, in every buffer mode and on both lightmap paths.
#include <gtest/gtest.h>

#include <memory>
#include "game/world/LevelMap.h"
#include "platform/gfx/Math.h"
#include "tests/platform_gfx/AllocationCounter.h"
#include "tests/world/WorldFixture.h"

using namespace worldtest;

TEST(WorldAllocation, FramesAndQueriesAllocateNothing)
{
    // The device, the map and its files are all made before any counting starts, so what loading
    // allocates is not measured.
    TestDir dir;
    DefaultWorldSettings();
    WriteTextures(FixtureTextures());
    WriteStage(TwoRooms());
    Recorder rec;
    std::unique_ptr<LevelMap> map(LoadLevelMap(rec.dev, 1, 1));
    ASSERT_TRUE(map->ready);
    rec.dev->BeginScene();
    rec.dev->SetTransform(gfx::TransformType::View, gfx::MatrixLookAtLH({50, 50, 50}, {150, 50, 50}, {0, 1, 0}));
    rec.dev->SetTransform(gfx::TransformType::Projection, gfx::MatrixPerspectiveFovLH(1.122f, 1.9946620f, 5, 10000));

    struct Mode { uint8_t vb, ib; bool multi; } modes[] = {
        {1, 0, true}, {1, 1, true}, {0, 1, true}, {0, 0, true}, {0, 1, false}};
    for (const Mode& m : modes) {
        gSettings.dynamicvb = m.vb;
        gSettings.dynamicib = m.ib;
        gCard.multitexture = m.multi;
        // The buffers are released and made again after the switches change, so that each pass
        // draws with buffers made under its own mode.
        map->ReleaseMapBuffers();
        ASSERT_TRUE(map->RestoreMapBuffers());
        map->RenderLevelMap(50, 50, 50);              // the first frame after a restore, outside the count
        rec.dev->ClearCalls();
        alloc_count::Scope scope;
        uint32_t triangles = 0;
        // Each of the fifty rounds does a frame's work in order: find the leaf, take the frustum
        // from the device, draw, then one sight query.
        for (int f = 0; f < 50; ++f) {
            map->currentLeaf = map->bsp->LocateLeaf(50, 50, 50);
            map->bsp->ExtractFrustum();
            triangles += map->RenderLevelMap(50, 50, 50);
            map->bsp->LineOfSight(0, {50, 80, 50}, {50, 80, 50}, {250, 80, 50}, false);
        }
        EXPECT_EQ(scope.Stop(), 0) << int(m.vb) << int(m.ib) << m.multi;
        // A renderer that drew nothing would also allocate nothing, so the zero above counts only
        // together with a positive triangle total.
        EXPECT_GT(triangles, 0u);
    }
}
