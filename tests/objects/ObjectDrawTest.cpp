// Object drawing through whole frames on the recording device: the visible list and its limits,
// the near distance and the occlusion rays, the append and discard locks, the turned and morphed
// vertices, the leaf tint, one draw per run of equal texture and tint, failures, and the buffers
// around a device reset.
#include <cmath>
#include <cstring>

#include "tests/objects/ObjectFixture.h"

using namespace objtest;

namespace {

struct DrawVertex { float x, y, z, u, v; };

class ObjectDraw : public ObjectGame {
protected:
    void Begin(uint8_t fastLock = 1)
    {
        Start(2, fastLock);
        OpenStage();
        MakeModel(&game->objects.models[1]);
        game->objects.models[1].events[EventIdle] = Script({{KeepPicture, KeyNone, 0, 1000}});
        game->objects.models[1].lit = 0;
        Eye(0, 50, 0);
    }
    // One frame of play: the scene with the sky box, level, objects and HUD.
    void Frame(int32_t ms = 17)
    {
        game->frameClock.frameTime = ms;
        game->modeTimer = 5000;
        Device()->ClearCalls();
        game->RenderFrame();
    }
    std::vector<gfx::RecordedCall> Calls(gfx::CallKind kind, const void* object = nullptr)
    {
        std::vector<gfx::RecordedCall> out;
        for (size_t i = 0; i < Device()->CallCount(); ++i) {
            const gfx::RecordedCall& c = Device()->Call(i);
            if (c.kind == kind && (!object || c.object == object)) out.push_back(c);
        }
        return out;
    }
    // Draws from the object buffers, with the texture factor in force at each.
    struct Draw { gfx::RecordedCall call; uint32_t factor; const gfx::Texture* texture; uint32_t colorOp, colorArg2; };
    std::vector<Draw> ObjectDraws()
    {
        std::vector<Draw> out;
        for (size_t i = 0; i < Device()->CallCount(); ++i) {
            const gfx::RecordedCall& c = Device()->Call(i);
            if (c.kind != gfx::CallKind::DrawIndexedPrimitive || c.binding.stream != game->objects.vertexBuffer) continue;
            gfx::RecordedState st = Device()->StateAt(i);
            out.push_back({c, st.state.renderStates[int(gfx::RenderState::TextureFactor)], st.textures[0],
                           st.state.stageStates[0][int(gfx::TextureStageState::ColorOp)],
                           st.state.stageStates[0][int(gfx::TextureStageState::ColorArg2)]});
        }
        return out;
    }
    const DrawVertex* Vertices()
    {
        void* p = nullptr;
        game->objects.vertexBuffer->Lock(0, 0, &p, gfx::Lock::ReadOnly);
        game->objects.vertexBuffer->Unlock();
        return static_cast<const DrawVertex*>(p);
    }
    const uint16_t* Indices()
    {
        void* p = nullptr;
        game->objects.indexBuffer->Lock(0, 0, &p, gfx::Lock::ReadOnly);
        game->objects.indexBuffer->Unlock();
        return static_cast<const uint16_t*>(p);
    }
};

TEST_F(ObjectDraw, FifteenObjectsAreDrawnAndTheSixteenthIsOnlyUpdated)
{
    Begin();
    for (int i = 0; i < 16; ++i) Place(i, 1, 300, 0, float(-150 + 20 * i));
    Frame(100);
    EXPECT_EQ(game->objects.visibleCount, 15);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(game->objects.visible[i], i);
    EXPECT_EQ(game->objects.objects[15].actionElapsed, 100);
    EXPECT_EQ(game->objectPolys, 15 * 12 / 3);
    // All share the texture and the tint: one draw for the whole list.
    auto draws = ObjectDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].call.args[1], 0u);            // minimum index
    EXPECT_EQ(draws[0].call.args[2], 15u * 8);       // vertices
    EXPECT_EQ(draws[0].call.args[4], 15u * 4);       // triangles
}

TEST_F(ObjectDraw, TheNearDistanceSeesThroughWallsAndTheRaysDoNot)
{
    Begin();
    // Open space below x = 100, a solid slab to x = 150, open space beyond.
    fmt::BspFile f;
    fmt::BspNode a, b;
    a.frontIsLeaf = 1; a.front = 0; a.back = 1;
    a.plane[0] = -1; a.plane[1] = 0; a.plane[2] = 0; a.plane[3] = 100;
    b.frontIsLeaf = 1; b.front = 1; b.back = -1;
    b.plane[0] = 1; b.plane[1] = 0; b.plane[2] = 0; b.plane[3] = -150;
    f.nodes = {a, b};
    f.leaves.push_back({{-5000, -1000, -5000}, {100, 2000, 5000}, {0, 0, 0}});
    f.leaves.push_back({{150, -1000, -5000}, {5000, 2000, 5000}, {0, 0, 0}});
    UseTree(f);
    Eye(0, 0, 0);
    Place(0, 1, 400, 0, 0);                          // 160000 away squared
    Place(1, 1, 450, 0, 0);                          // 202500
    Place(2, 1, -100, 0, 0);                         // behind the eye
    Frame();
    ASSERT_EQ(game->objects.visibleCount, 1);
    EXPECT_EQ(game->objects.visible[0], 0);
    // From farther back, on the same side as the wall's near face: 500 away, a free ray sees it.
    Eye(-600, 0, 0);
    Frame();
    ASSERT_EQ(game->objects.visibleCount, 1);
    EXPECT_EQ(game->objects.visible[0], 2);
}

TEST_F(ObjectDraw, FastLockAppendsBehindTheLastBatchAndPlainLockDiscards)
{
    for (uint8_t fast : {1, 0}) {
        SCOPED_TRACE(int(fast));
        Begin(fast);
        game->objects.skyboxPresent = true;          // a sky box of absent faces still draws
        Place(0, 1, 300, 0, 0);
        std::vector<std::vector<uint32_t>> locks;    // offset, size, flags of each lock
        for (int f = 0; f < 2; ++f) {
            Frame();
            for (const auto& c : Calls(gfx::CallKind::Lock))
                if (c.object == game->objects.vertexBuffer || c.object == game->objects.indexBuffer)
                    locks.push_back({c.object == game->objects.vertexBuffer ? 0u : 1u, c.args[0], c.args[1], c.args[2]});
        }
        const uint32_t D = gfx::Lock::Discard, N = gfx::Lock::NoOverwrite;
        const std::vector<std::vector<uint32_t>> fastLocks = {
            {0, 0, 480, D}, {1, 0, 72, D},                       // the sky box of frame 1 starts the buffers
            {0, 480, 160, N}, {1, 72, 24, N},                    // its object behind it
            {0, 640, 480, N}, {1, 96, 72, N},                    // frame 2 goes on
            {0, 1120, 160, N}, {1, 168, 24, N}};
        const std::vector<std::vector<uint32_t>> plainLocks = {
            {0, 0, 480, D}, {1, 0, 72, D}, {0, 0, 160, D}, {1, 0, 24, D},
            {0, 0, 480, D}, {1, 0, 72, D}, {0, 0, 160, D}, {1, 0, 24, D}};
        EXPECT_EQ(locks, fast ? fastLocks : plainLocks);
        EXPECT_EQ(game->objects.vertexCursor, fast ? 64u : 8u);
        EXPECT_EQ(game->objects.indexCursor, fast ? 96u : 12u);
        // The object's draw counts from the batch's own start: base vertex and start index.
        auto draws = ObjectDraws();
        ASSERT_EQ(draws.size(), 4u);                 // the three sky box faces in view and the object
        EXPECT_EQ(draws[3].call.binding.baseVertex, fast ? 56u : 0u);
        EXPECT_EQ(draws[3].call.args[3], fast ? 84u : 0u);
        TearDown();
    }
}

TEST_F(ObjectDraw, AThousandVerticesAndFifteenHundredIndicesAreFiveHundredTriangles)
{
    Begin();
    MakeModel(&game->objects.models[2], 1000, 1500);
    game->objects.models[2].events[EventIdle] = Script({{KeepPicture, KeyNone, 0, 1000}});
    Place(0, 2, 300, 0, 0);
    Frame();
    EXPECT_EQ(game->objectPolys, 500);
    auto draws = ObjectDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].call.args[2], 1000u);
    EXPECT_EQ(draws[0].call.args[4], 500u);
}

TEST_F(ObjectDraw, VerticesAreTurnedAndMorphedAndIndicesFollowTheBatch)
{
    for (uint8_t fast : {0, 1}) {
        SCOPED_TRACE(int(fast));
        Begin(fast);
        ModelDef& m = game->objects.models[3];
        MakeModel(&m, 3, 3, 2);
        m.phases[0][0] = {10, 0.25f, 0.75f, 100, 0};     // h, u, v, r, angle
        m.phases[1][0] = {30, 0.5f, 0.5f, 100, 1.5707963f};
        m.movements[0] = Move(1000, {{0, 50}, {1, 50}});
        m.movementCount = 1;
        m.events[EventIdle] = Script({{0, KeyNone, 90, 1000}});
        Place(0, 1, 300, 0, 50);
        ObjectInstance& o = Place(1, 3, 300, 0, 0);
        Frame(750);                                  // step 1 half played: t = 50 from phase 0 to phase 1
        ASSERT_EQ(game->objects.visibleCount, 2);
        const float phi = o.heading + o.actionTurn * 0.75f;
        auto S = [&](float a) { return fast ? game->TableSin(a) : std::sin(a); };
        auto C = [&](float a) { return fast ? game->TableCos(a) : std::cos(a); };
        const DrawVertex* v = Vertices() + 8;        // behind object 0's eight
        EXPECT_NEAR(v->x, 300 + (100 * S(0 + 1.57f - phi) * 50 + 100 * S(1.5707963f + 1.57f - phi) * 50) * 0.01f, 1e-3);
        EXPECT_NEAR(v->y, 20.0f, 1e-4);
        EXPECT_NEAR(v->z, (100 * C(0 + 1.57f - phi) * 50 + 100 * C(1.5707963f + 1.57f - phi) * 50) * 0.01f, 1e-3);
        EXPECT_EQ(v->u, 0.25f);                      // texture coordinates of phase 0
        EXPECT_EQ(v->v, 0.75f);
        const uint16_t* ix = Indices();
        EXPECT_EQ(ix[12], 8);                        // the second object's indices start at its vertices
        EXPECT_EQ(ix[14], 10);
        EXPECT_EQ(o.phase, 1);
        TearDown();
    }
}

TEST_F(ObjectDraw, ObjectsAreTintedByTheirLeafWhenLitAndTextureRunsShareADraw)
{
    Begin();
    OpenStage({-5000, -1000, -5000}, {5000, 2000, 5000}, 60, 20, 0);   // stored 2v + 80: (200, 120, 80)
    Eye(0, 50, 0);
    ObjectSystem& s = game->objects;
    MakeModel(&s.models[2]);
    s.models[2].events[EventIdle] = Script({{KeepPicture, KeyNone, 0, 1000}});
    s.models[2].lit = 1;
    gfx::Texture* t1 = nullptr;
    gfx::Texture* t2 = nullptr;
    gfx::Texture* t3 = nullptr;
    for (gfx::Texture** t : {&t1, &t2, &t3})
        ASSERT_EQ(game->device->CreateTexture(4, 4, 1, 0, gfx::Format::R5G6B5, gfx::Pool::Managed, t), gfx::Result::Ok);
    s.mainTexture[1] = t1;
    s.altTexture[1] = t2;
    s.mainTexture[2] = t3;
    Place(0, 2, 300, 0, -60);                         // lit, texture 3
    Place(1, 1, 300, 0, -20);                         // unlit, texture 1
    Place(2, 1, 300, 0, 20);                          // unlit, texture 1: joins the one before
    Place(3, 1, 300, 0, 60).alternative = 1;          // unlit, texture 2
    Frame();
    auto draws = ObjectDraws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].factor, 0xFFC87850u);
    EXPECT_EQ(draws[0].texture, t3);
    EXPECT_EQ(draws[1].factor, 0xFFFFFFFFu);
    EXPECT_EQ(draws[1].texture, t1);
    EXPECT_EQ(draws[1].call.args[1], 8u);
    EXPECT_EQ(draws[1].call.args[2], 16u);
    EXPECT_EQ(draws[1].call.args[4], 8u);
    EXPECT_EQ(draws[2].texture, t2);
    EXPECT_EQ(draws[2].call.args[3], game->objects.indexCursor - 48 + 36);
    // Modulated by the factor.
    EXPECT_EQ(draws[2].colorOp, uint32_t(gfx::TextureOp::Modulate));
    EXPECT_EQ(draws[2].colorArg2, gfx::TextureArg::TFactor);
}

TEST_F(ObjectDraw, ObjectsThatWouldOverflowTheSixteenBitBuffersAreLeftOut)
{
    Begin();
    ObjectSystem& s = game->objects;
    MakeModel(&s.models[2], 30000, 30000);
    s.models[2].events[EventIdle] = Script({{KeepPicture, KeyNone, 0, 1000}});
    for (int i = 0; i < 3; ++i) Place(i, 2, 300, 0, float(-40 + 40 * i));
    Place(3, 1, 300, 0, 80);
    Frame();
    ASSERT_EQ(s.visibleCount, 3);
    EXPECT_EQ(s.visible[2], 3);
    EXPECT_EQ(s.visibleVertices, 60008u);
    EXPECT_EQ(game->objectPolys, (60000 + 12) / 3);
}

TEST_F(ObjectDraw, AFailedLockSkipsTheDrawingButNotTheUpdate)
{
    Begin();
    Place(0, 1, 300, 0, 0);
    Device()->failures.lock = gfx::Result::Fail;
    size_t mark = Mark();
    Frame(100);
    Device()->failures.lock = gfx::Result::Ok;
    EXPECT_EQ(game->objectPolys, 0);
    EXPECT_EQ(game->objects.objects[0].actionElapsed, 100);
    EXPECT_EQ(CountRows(RowsSince(mark), "Error: Vertexbuffer nicht locked"), 1);
    EXPECT_TRUE(ObjectDraws().empty());

    Device()->failures.draw = gfx::Result::Fail;
    mark = Mark();
    Frame();
    Device()->failures.draw = gfx::Result::Ok;
    EXPECT_EQ(CountRows(RowsSince(mark), "Warning: Nezdarilo se vykresleni polygonu 0. ze 1 viditelnych objektu."), 1);
}

TEST_F(ObjectDraw, MeshesOffNeitherMovesNorDrawsAndTheBuffersStillGoBeforeAReset)
{
    Begin();
    ObjectInstance& o = Place(0, 1, 300, 0, 0);
    gSettings.mesh = 0;
    Frame(100);
    EXPECT_EQ(o.actionElapsed, 0);
    EXPECT_EQ(game->objectPolys, 0);
    size_t mark = Mark();
    EXPECT_TRUE(game->RestoreDevice());              // refused if the buffers had stayed alive
    const auto rows = RowsSince(mark);
    EXPECT_EQ(CountRows(rows, "Uvolnuju buffery meshe..."), 1);
    EXPECT_EQ(Device()->Counters().resets, 1u);
    EXPECT_NE(game->objects.vertexBuffer, nullptr);  // they existed, so they are made again
    EXPECT_NE(game->objects.indexBuffer, nullptr);
}

TEST_F(ObjectDraw, AfterAFocusLossTheObjectsAreDrawnAgain)
{
    Begin();
    Place(0, 1, 300, 0, 0);
    Frame();
    ASSERT_EQ(ObjectDraws().size(), 1u);
    Device()->LoseDevice();
    Frame();
    EXPECT_FALSE(game->active);
    Device()->RegainDevice();
    game->active = true;
    Frame();                                         // the restore frame draws nothing
    EXPECT_TRUE(ObjectDraws().empty());
    Frame();
    auto draws = ObjectDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].call.args[3], 0u);            // the new buffers start with a discard
    EXPECT_EQ(draws[0].call.binding.stream, game->objects.vertexBuffer);
}

} // namespace
