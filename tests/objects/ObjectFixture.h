// Fixtures of the object tests: a Game on the recording device with the object buffers made,
// models built in memory (a box of triangles, one movement, scripts of a few actions) and objects
// placed by hand, as the level loader would leave them.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/world/BspTree.h"
#include "game/world/LevelMap.h"
#include "tests/core/LogRows.h"
#include "tests/harness/Harness.h"
#include "tools/formats/Stage.h"

namespace objtest {

// One action of an event script.
struct Act {
    uint8_t  movement = KeepPicture;
    uint8_t  key = KeyNone;
    int32_t  turn = 0;
    uint16_t duration = 1000;
    uint16_t limit = 0;
    uint8_t  speed = 0;
    uint8_t  effect = 0;
};

inline EventScript Script(std::initializer_list<Act> acts)
{
    EventScript s = {};
    for (const Act& a : acts) {
        const int i = s.actionCount++;
        s.movement[i] = a.movement;
        s.keyTarget[i] = a.key;
        s.turn[i] = a.turn;
        s.duration[i] = a.duration;
        s.distanceLimit[i] = a.limit;
        s.speed[i] = a.speed;
        s.effect[i] = a.effect;
    }
    return s;
}

inline Movement Move(uint16_t total, std::initializer_list<std::pair<uint8_t, uint16_t>> steps)
{
    Movement m;
    m.totalDuration = total;
    for (const auto& s : steps) {
        m.stepPhase[m.stepCount] = s.first;
        m.stepShare[m.stepCount] = s.second;
        ++m.stepCount;
    }
    return m;
}

// A model of `vertices` vertices in `phases` phases (phase p lifted by p units), a triangle list of
// `indices` entries, half-width w and height hgt for its boxes.
inline void MakeModel(ModelDef* m, uint16_t vertices = 8, uint16_t indices = 12, uint16_t phases = 1, float w = 20,
                      float hgt = 50)
{
    m->vertexCount = vertices;
    m->indexCount = indices;
    m->phaseCount = phases;
    m->indices.resize(indices);
    for (uint16_t k = 0; k < indices; ++k) m->indices[k] = static_cast<uint16_t>(k % vertices);
    for (uint16_t p = 0; p < phases; ++p) {
        m->phases[p].resize(vertices);
        for (uint16_t k = 0; k < vertices; ++k)
            m->phases[p][k] = {hgt * (k % 2) + p, 0.1f * (k % 10), 0.2f, w, 0.785398f + 1.5707963f * (k % 4)};
        m->horizontalExtent[p] = w;
        m->height[p] = hgt;
        m->depthExtent[p] = w;
    }
}

class ObjectGame : public ::testing::Test {
protected:
    void Start(uint8_t logging = 2, uint8_t fastLock = 1)
    {
        harness::Options o;
        o.music = false;
        o.sound = false;
        h = std::make_unique<harness::Harness>(o);
        ASSERT_TRUE(h->Ready());
        Settings s = SettingsDefaults();
        s.sound = 255;
        s.music = 255;
        s.logging = logging;
        s.meshfastlock = fastLock;
        s.skybox = 1;
        s.bodies = 1;
        ASSERT_TRUE(h->WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0')));
        game = new Game(h->platform);
        gGame = game;
        ASSERT_TRUE(game->Init(h->window.get()));
        game->mode = game->nextMode = 0;
        game->stage = 1;
        game->frameClock.frameTime = 17;
        MakeBuffers();
    }
    void TearDown() override
    {
        delete game;
        game = nullptr;
        gGame = nullptr;
        gSettings = SettingsDefaults();
        h.reset();
    }

    // The shared buffers as the level loader makes them: cursors past the end force a discard.
    void MakeBuffers() { ASSERT_TRUE(game->CreateObjectBuffers()); }

    // An open stage: one leaf around everything, every leaf sees every leaf.
    void OpenStage(const float (&lo)[3] = {-5000, -1000, -5000}, const float (&hi)[3] = {5000, 2000, 5000},
                   uint8_t r = 0, uint8_t g = 0, uint8_t b = 0)
    {
        fmt::BspFile f;
        const std::array<std::array<float, 4>, 6> planes = {{{1, 0, 0, -lo[0]}, {-1, 0, 0, hi[0]}, {0, 1, 0, -lo[1]},
                                                              {0, -1, 0, hi[1]}, {0, 0, 1, -lo[2]}, {0, 0, -1, hi[2]}}};
        for (size_t i = 0; i < planes.size(); ++i) {
            fmt::BspNode n;
            const bool last = i + 1 == planes.size();
            n.frontIsLeaf = last;
            n.front = last ? 0 : int32_t(i + 1);
            n.back = -1;
            for (int k = 0; k < 4; ++k) n.plane[k] = planes[i][k];
            f.nodes.push_back(n);
        }
        f.leaves.push_back({{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, {r, g, b}});
        UseTree(f);
    }
    void UseTree(const fmt::BspFile& tree)
    {
        fmt::Bytes bytes;
        std::string error;
        ASSERT_TRUE(fmt::WriteBsp(tree, &bytes, &error)) << error;
        game->DeleteLevelMap();
        game->levelMap = new LevelMap(game->device);
        ASSERT_TRUE(game->levelMap->bsp->ReadBsp(bytes.data(), bytes.size(), "test"));
        game->levelMap->bsp->SetAllVisible();
    }

    // Object i of model m at (x, y, z) with its keys (one where it stands when none are given),
    // running event 0 as the placement does.
    ObjectInstance& Place(int i, uint8_t m, float x, float y, float z, std::initializer_list<std::array<int, 3>> keys = {})
    {
        ObjectSystem& s = game->objects;
        if (s.objectCount <= i) s.objectCount = static_cast<uint16_t>(i + 1);
        ObjectInstance& o = s.objects[i];
        o = ObjectInstance{};
        o.model = m;
        o.x = x;
        o.y = y;
        o.z = z;
        o.stage1 = 1;
        o.facingKey = KeyNone;
        o.life = static_cast<uint32_t>(s.models[m].life);
        std::vector<std::array<int, 3>> points(keys);
        if (points.empty()) points.push_back({int(x), int(y), int(z)});
        for (const auto& k : points) {
            o.keyX[o.keyCount] = k[0];
            o.keyY[o.keyCount] = k[1];
            o.keyZ[o.keyCount] = k[2];
            ++o.keyCount;
        }
        o.actionStartX = o.actionTargetX = static_cast<int32_t>(x);
        o.actionStartY = o.actionTargetY = static_cast<int32_t>(y);
        o.actionStartZ = o.actionTargetZ = static_cast<int32_t>(z);
        if (game->StartEvent(i, EventIdle, 0, 0, 0)) game->StartAction(i);
        return o;
    }

    // One pass of the objects with the given frame time.
    int Update(int32_t ms)
    {
        game->frameClock.frameTime = ms;
        return game->UpdateObjects();
    }

    // The player's eye somewhere, looking along +x, with the frustum of that view.
    void Eye(double x, double y, double z, double yaw = 1.5707963)
    {
        game->position[0] = game->previousPosition[0] = x;
        game->position[1] = game->previousPosition[1] = y;
        game->position[2] = game->previousPosition[2] = z;
        game->yaw = yaw;
        game->pitch = 0;
        game->SetCamera();
        if (game->levelMap) {
            game->levelMap->bsp->ExtractFrustum();
            game->levelMap->currentLeaf = game->levelMap->bsp->LocateLeaf(float(x), float(y), float(z));
        }
    }

    size_t Mark() { return LogRows().size(); }
    std::vector<std::string> RowsSince(size_t mark)
    {
        std::vector<std::string> rows = LogRows();
        return std::vector<std::string>(rows.begin() + static_cast<long>(std::min(mark, rows.size())), rows.end());
    }
    int CountRows(const std::vector<std::string>& rows, const std::string& row)
    {
        int n = 0;
        for (const auto& r : rows) n += r == row;
        return n;
    }

    gfx::RecordingDevice* Device() { return h->recorder->LastDevice(); }

    std::unique_ptr<harness::Harness> h;
    Game* game = nullptr;
};

} // namespace objtest
