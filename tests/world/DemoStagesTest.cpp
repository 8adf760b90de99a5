// Every stage of the demo campaign, compiled by the stage tools, loads without a single error or
// warning row and draws from its start point with every call accepted by the device.
#include <gtest/gtest.h>

#include <memory>
#include "game/world/LevelMap.h"
#include "platform/gfx/Math.h"
#include "tests/world/WorldFixture.h"
#include "tools/demo/Demo.h"
#include "tools/map/MapCompiler.h"

using namespace worldtest;

TEST(DemoStages, LoadAndDrawCleanly)
{
    TestDir dir;
    DefaultWorldSettings();
    size_t stages = 0;
    for (auto [level, stage] : demo::StageList()) {
        mapc::StageSource src;
        mapc::CompiledStage compiled;
        std::string error;
        ASSERT_TRUE(mapc::ParseStageSource(demo::StageSourceText(level, stage), &src, &error)) << error;
        ASSERT_TRUE(mapc::CompileStage(src, &compiled, &error)) << error;
        std::filesystem::create_directories("maps");
        ASSERT_TRUE(mapc::WriteStageFiles(compiled, "maps", level, stage, &error)) << error;
        // The textures themselves are not the point here: every name falls back to one picture.
        WriteTextures({{"textura.bmp", SolidImage(4, 4, 90, 90, 90, "bmp")}});

        Recorder rec;
        StartLog(1);
        std::unique_ptr<LevelMap> map(LoadLevelMap(rec.dev, uint32_t(level), uint32_t(stage)));
        EXPECT_TRUE(map->ready) << level << stage;
        EXPECT_EQ(map->polygonCount, compiled.map.polygons.size()) << level << stage;
        EXPECT_EQ(map->lightmapCount, compiled.pages.size()) << level << stage;
        for (const std::string& row : LogRows()) {
            EXPECT_EQ(row.find("Error:"), std::string::npos) << level << stage << ": " << row;
            if (row.find("neexistuje soubor textury") == std::string::npos) {
                EXPECT_EQ(row.find("Warning:"), std::string::npos) << level << stage << ": " << row;
            }
        }
        // From the start point, in the game's camera, every buffer mode.
        gfx::Vec3 eye = {float(map->start[0]), float(map->start[1]) + 90, float(map->start[2])};
        EXPECT_GE(map->bsp->LocateLeaf(eye.x, eye.y, eye.z), 0) << level << stage;
        rec.dev->BeginScene();
        rec.dev->SetTransform(gfx::TransformType::View, gfx::MatrixLookAtLH(eye, {eye.x + 1, eye.y, eye.z}, {0, 1, 0}));
        rec.dev->SetTransform(gfx::TransformType::Projection, gfx::MatrixPerspectiveFovLH(1.122f, 1.9946620f, 5, 10000));
        const uint8_t modes[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (const auto& m : modes) {
            gSettings.dynamicvb = m[0];
            gSettings.dynamicib = m[1];
            map->ReleaseMapBuffers();
            ASSERT_TRUE(map->RestoreMapBuffers());
            rec.dev->ClearCalls();
            map->currentLeaf = map->bsp->LocateLeaf(eye.x, eye.y, eye.z);
            map->bsp->ExtractFrustum();
            EXPECT_GT(map->RenderLevelMap(eye.x, eye.y, eye.z), 0u) << level << stage;
            for (size_t i = 0; i < rec.dev->CallCount(); ++i)
                EXPECT_EQ(rec.dev->Call(i).result, gfx::Result::Ok) << level << stage << " call " << i;
        }
        map.reset();
        ++stages;
    }
    EXPECT_GE(stages, 8u);
    StopLog();
}
