// The scene logic on the recording device: visibility, fills, run tables, locks and draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include "game/world/LevelMap.h"
#include "platform/gfx/Math.h"
#include "tests/world/WorldFixture.h"

using namespace worldtest;
using gfx::CallKind;
using gfx::RecordedCall;
using gfx::TextureStageState;

namespace {

// The look fields are a direction that Look adds to the position, not a target point. It must not
// be parallel to (0, 1, 0), the up vector Look passes to the view matrix. The position is kept in
// double, as Render hands it on to the culling.
struct Eye { double x, y, z; float lookX, lookY, lookZ; };
constexpr Eye InA = {50, 50, 50, 1, 0, 0};             // room A, looking through the opening
constexpr Eye InABack = {50, 50, 50, -1, 0, 0};        // room A, facing its far wall
// At x = 150 the eye is in the corridor, short of B's wall at x = 200.
constexpr Eye InC = {150, 25, 50, 1, 0, 0};

// Each test goes through the same steps: Load a stage, Look to place the camera, clear the
// recorded calls, Render, then query the recording. Tests set gSettings and gCard directly between
// these steps, and the queries see what was recorded since the last ClearCalls.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The switches are globals which the tests change and do not put back, so each test has to
        // start from the defaults.
        DefaultWorldSettings();
        WriteTextures(FixtureTextures());
    }
    void TearDown() override
    {
        // The map goes first, while the recorder's device and the log are still there for whatever
        // its destruction needs.
        map.reset();
        StopLog();
    }

    // Writes the stage to the test directory and loads it back. May be called again within a test:
    // the new map is built completely before reset destroys the old one, and the caller must then
    // Look again, because leaf and frustum belong to the new map.
    void Load(const Stage& s)
    {
        WriteStage(s);
        map.reset(LoadLevelMap(rec.dev, 1, 1));
        ASSERT_TRUE(map->ready);
        // The scene is opened once here and stays open, so a test can Render any number of frames
        // without a begin and end of its own.
        rec.dev->BeginScene();
    }
    // Camera, current leaf and frustum as the frame sets them.
    void Look(const Eye& e)
    {
        // Remembered because Render passes the same position on; culling by facing depends on the
        // eye as well as on the matrices.
        eye = e;
        gfx::Vec3 from = {float(e.x), float(e.y), float(e.z)};
        gfx::Vec3 at = {from.x + e.lookX, from.y + e.lookY, from.z + e.lookZ};
        rec.dev->SetTransform(gfx::TransformType::View, gfx::MatrixLookAtLH(from, at, {0, 1, 0}));
        rec.dev->SetTransform(gfx::TransformType::Projection, gfx::MatrixPerspectiveFovLH(1.122f, 1.9946620f, 5, 10000));
        map->currentLeaf = map->bsp->LocateLeaf(from.x, from.y, from.z);
        // Takes no arguments, so the view and projection must already have been set on the device.
        // A test that wants another current leaf overrides it after Look, since Look sets it from
        // the position.
        map->bsp->ExtractFrustum();
    }
    uint32_t Render() { return map->RenderLevelMap(eye.x, eye.y, eye.z); }

    // Copies the matching calls in the order they were made, so the result stays usable after a
    // later ClearCalls.
    std::vector<RecordedCall> Calls(CallKind kind) const
    {
        std::vector<RecordedCall> out;
        for (size_t i = 0; i < rec.dev->CallCount(); ++i)
            if (rec.dev->Call(i).kind == kind) out.push_back(rec.dev->Call(i));
        return out;
    }
    // Collects all three kinds of draw in one list, because the kind used depends on the buffer
    // mode. A test that expects one particular kind checks it on the entries.
    std::vector<RecordedCall> Draws() const
    {
        std::vector<RecordedCall> out;
        for (size_t i = 0; i < rec.dev->CallCount(); ++i) {
            CallKind k = rec.dev->Call(i).kind;
            if (k == CallKind::DrawPrimitive || k == CallKind::DrawIndexedPrimitive || k == CallKind::DrawPrimitiveUP)
                out.push_back(rec.dev->Call(i));
        }
        return out;
    }
    // Objects bound to a stage, in order.
    std::vector<const void*> Bound(uint32_t stage) const
    {
        // Unbinding is recorded as a SetTexture with a null object, so a null in this list is a
        // reset of the stage and counts as an entry.
        std::vector<const void*> out;
        for (const RecordedCall& c : Calls(CallKind::SetTexture))
            if (c.args[0] == stage) out.push_back(c.object);
        return out;
    }
    // True if the value was set at any moment since the last ClearCalls, even if another value
    // replaced it later. For the state left at the end, the tests read State() instead.
    bool StageStateSet(uint32_t stage, TextureStageState s, uint32_t value) const
    {
        for (const RecordedCall& c : Calls(CallKind::SetTextureStageState))
            if (c.args[0] == stage && c.args[1] == uint32_t(s) && c.args[2] == value) return true;
        return false;
    }
    bool RenderStateSet(gfx::RenderState s, uint32_t value) const
    {
        for (const RecordedCall& c : Calls(CallKind::SetRenderState))
            if (c.args[0] == uint32_t(s) && c.args[1] == value) return true;
        return false;
    }
    // Returns one entry more than there are textures or lightmaps: the table's closing entry,
    // which holds the negated total and so gives the last run its end.
    std::vector<int32_t> Table(const int32_t* t, uint32_t count) const { return std::vector<int32_t>(t, t + count + 1); }

    TestDir  dir;
    Recorder rec;
    std::unique_ptr<LevelMap> map;
    Eye eye = InA;
};

// Two rooms where A and B do not see each other but the corridor sees both. Rows are the leaf of
// the eye and columns the leaf seen, in the order A, corridor, B. From A this leaves 8 + 4 = 12 of
// the 20 polygons.
Stage AHidesB()
{
    Stage s = TwoRooms();
    s.pvs = {1, 1, 0,
             1, 1, 1,
             0, 1, 1};
    return s;
}

} // namespace

TEST_F(SceneTest, EyeInSolidSpaceDrawsEveryPolygonWithoutCulling)
{
    Stage s = AHidesB();
    s.map.polygons[5].flags = 2;                      // never drawn
    Load(s);
    Look(InA);
    // Set after Look, which has just found a proper leaf for this position. With -1 there is no
    // visibility row to consult, so B is drawn although A's row hides it, and so is B's wall that
    // faces away.
    map->currentLeaf = -1;
    // Of 20 polygons only the one with flags 2 is left out: 19 polygons of two triangles, which is
    // 19 x 6 = 114 indices.
    EXPECT_EQ(Render(), 19u * 2);
    EXPECT_EQ(map->polygonsDrawn, 19u);
    EXPECT_EQ(map->frameIndexCount, 114u);
}

TEST_F(SceneTest, RunTablesAndOneDrawPerRun)
{
    Load(TwoRooms());
    Look(InA);
    gSettings.backface = 0;                           // B's wall with the opening is drawn too
    // With facing and frustum tests off and every leaf visible, all 20 polygons reach the stream,
    // so the tables below have round, predictable numbers.
    gSettings.frustrum = 0;
    rec.dev->ClearCalls();
    EXPECT_EQ(Render(), 40u);
    // Each entry is where a texture's run begins, counted in indices. Texture 0 has 8 polygons of
    // 6 indices (0 to 48), texture 1 has 4 (48 to 72) and texture 2 has 8 (72 to 120). The last
    // entry is the total, negated because no run starts there.
    EXPECT_EQ(Table(map->textureIndexStart, 3), (std::vector<int32_t>{0, 48, 72, -120}));
    // The same runs counted in vertices, 4 to a polygon: 8 x 4 = 32, then 12 x 4 = 48, then 20 x 4
    // = 80.
    EXPECT_EQ(Table(map->textureVertexStart, 3), (std::vector<int32_t>{0, 32, 48, -80}));
    EXPECT_EQ(Table(map->lightmapIndexStart, 2), (std::vector<int32_t>{0, 48, -120}));
    EXPECT_EQ(Table(map->lightmapVertexStart, 2), (std::vector<int32_t>{0, 32, -80}));
    // Texture 0 and lightmap 0 end together at 48: both move on, no empty draw.
    std::vector<RecordedCall> draws = Draws();
    ASSERT_EQ(draws.size(), 3u);
    // The vertex range comes from neighbouring vertex starts and the triangle count from
    // neighbouring index starts. For the second draw: vertices 32 to 48 give 16, indices 48 to 72
    // give 24 / 3 = 8 triangles.
    struct Want { uint32_t minIndex, numVertices, startIndex, count; } want[] = {{0, 32, 0, 16}, {32, 16, 48, 8}, {48, 32, 72, 16}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(draws[i].kind, CallKind::DrawIndexedPrimitive);
        EXPECT_EQ(draws[i].result, gfx::Result::Ok);
        EXPECT_EQ(draws[i].args[1], want[i].minIndex) << i;
        EXPECT_EQ(draws[i].args[2], want[i].numVertices) << i;
        EXPECT_EQ(draws[i].args[3], want[i].startIndex) << i;
        EXPECT_EQ(draws[i].args[4], want[i].count) << i;
        EXPECT_EQ(draws[i].binding.textures[0], map->textures[i]) << i;
        EXPECT_EQ(draws[i].binding.textures[1], map->lightmaps[i == 0 ? 0 : 1]) << i;
        EXPECT_EQ(draws[i].binding.indices, map->indexBuffer);
        EXPECT_EQ(draws[i].binding.baseVertex, 0u);
    }
    EXPECT_EQ(Bound(0), (std::vector<const void*>{map->textures[0], map->textures[1], map->textures[2]}));
    // Lightmap 1 covers textures 1 and 2 and is bound just once; the closing null is the reset of
    // stage 1 at the end of drawing.
    EXPECT_EQ(Bound(1), (std::vector<const void*>{map->lightmaps[0], map->lightmaps[1], nullptr}));
}

TEST_F(SceneTest, InvisibleTexturesGetNegativeStartsAndNoDraw)
{
    Load(AHidesB());
    Look(InA);
    gSettings.frustrum = 0;
    rec.dev->ClearCalls();
    EXPECT_EQ(Render(), 24u);
    // Texture 2 has no visible polygon, so its entry is negative, yet its size still gives the end
    // of the run before it: texture 1 covers 48 to 72. A reader of the table must take the
    // absolute value for the end and the sign for "no run here".
    EXPECT_EQ(Table(map->textureIndexStart, 3), (std::vector<int32_t>{0, 48, -72, -72}));
    EXPECT_EQ(Table(map->lightmapIndexStart, 2), (std::vector<int32_t>{0, 48, -72}));
    EXPECT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Bound(0), (std::vector<const void*>{map->textures[0], map->textures[1]}));

    // From the corridor with only the corridor visible, texture 0's run is empty at the very
    // start of the stream: the first search skips it.
    Stage s = AHidesB();
    // Each leaf sees only itself, so from the corridor just its 4 polygons remain, which makes 8
    // triangles.
    s.pvs = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Load(s);
    Look(InC);
    gSettings.frustrum = 0;
    rec.dev->ClearCalls();
    EXPECT_EQ(Render(), 8u);
    // Texture 0 is invisible too, but zero cannot carry a minus sign, so its entry reads like a
    // run at 0. Only the next start, also 0, shows that it is empty; a walk that trusted the sign
    // alone would bind texture 0 for nothing.
    EXPECT_EQ(Table(map->textureIndexStart, 3), (std::vector<int32_t>{0, 0, -24, -24}));
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].binding.textures[0], map->textures[1]);
    EXPECT_EQ(Bound(0), (std::vector<const void*>{map->textures[1]}));
}

TEST_F(SceneTest, LightmapChangesInsideATextureSplitTheDraws)
{
    Stage s = TwoRooms();
    // The lightmap now changes at index 4 x 6 = 24, in the middle of texture 0's run, which ends
    // at 48. Drawing must therefore stop at whichever boundary comes first, texture or lightmap:
    // 0, 24, 48, 72, 120.
    for (int k = 4; k < 8; ++k) s.map.polygons[k].lightmap = 1;   // A: lightmap 0 then 1
    Load(s);
    Look(InA);
    gSettings.backface = 0;                           // B's wall with the opening is drawn too
    gSettings.frustrum = 0;
    rec.dev->ClearCalls();
    Render();
    std::vector<RecordedCall> draws = Draws();
    ASSERT_EQ(draws.size(), 4u);
    uint32_t counts[] = {8, 8, 8, 16};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(draws[i].args[4], counts[i]) << i;
    EXPECT_EQ(draws[1].binding.textures[0], map->textures[0]);
    EXPECT_EQ(draws[1].binding.textures[1], map->lightmaps[1]);
    EXPECT_EQ(draws[1].args[1], 16u);                 // vertices of polygons 4 to 7
    EXPECT_EQ(draws[1].args[2], 16u);
    EXPECT_EQ(Bound(0).size(), 3u);                   // one binding per texture
    // Lightmap 1 is bound at index 24 and stays in force to the end of the stream, across both
    // later texture changes.
    EXPECT_EQ(Bound(1), (std::vector<const void*>{map->lightmaps[0], map->lightmaps[1], nullptr}));
}

// Switches on one kind of culling at a time, then all of them, and compares how many polygons are
// left. The last part asks the facing test directly, on both sides of a polygon and on its plane.
TEST_F(SceneTest, EachCullingSwitch)
{
    Load(AHidesB());
    // How the counts arise: the visibility row removes B's 8 polygons (20 - 8 = 12), and the
    // facing test removes the 3 that make up B's wall with the opening (17). Facing backwards, the
    // corridor and B are behind the eye and 8 remain. With all three on, the result is 12 again
    // because the wall that faces away is already hidden with B.
    struct Case { const char* what; uint8_t pvs, backface, frustrum; Eye eye; uint32_t drawn; } cases[] = {
        {"none", 0, 0, 0, InA, 20},
        {"pvs: A does not see B", 1, 0, 0, InA, 12},
        {"backface: B's wall with the opening faces away", 0, 1, 0, InA, 17},
        {"frustrum: facing A's far wall", 0, 0, 1, InABack, 8},
        {"frustrum: facing the opening", 0, 0, 1, InA, 20},
        {"all three", 1, 1, 1, InA, 12},
    };
    for (const Case& c : cases) {
        gSettings.pvs = c.pvs;
        gSettings.backface = c.backface;
        gSettings.frustrum = c.frustrum;
        Look(c.eye);
        Render();
        EXPECT_EQ(map->polygonsDrawn, c.drawn) << c.what;
        // The number tested does not depend on what was culled; it stays at the whole map's 20,
        // while polygonsDrawn counts those that pass.
        EXPECT_EQ(map->polygonsTested, 20u) << c.what;
    }
    // With "backface" off a polygon seen from behind counts as facing the camera.
    gSettings.backface = 1;
    EXPECT_FALSE(map->PolygonFacesCamera(16, 50, 50, 50));   // B's wall at x = 200, facing +x
    EXPECT_TRUE(map->PolygonFacesCamera(16, 250, 50, 50));
    EXPECT_TRUE(map->PolygonFacesCamera(16, 200, 50, 50));   // on the plane: facing
    gSettings.backface = 0;
    EXPECT_TRUE(map->PolygonFacesCamera(16, 50, 50, 50));
}

// Renders 900 identical frames so that both streams fill up and start over, then checks each lock
// against the position that follows from the last discard. The two buffers wrap independently,
// because a frame takes 80 of one and 120 of the other.
TEST_F(SceneTest, NoOverwriteAppendsThenDiscardWhenFull)
{
    Load(TwoRooms());
    Look(InA);
    gSettings.backface = 0;                           // B's wall with the opening is drawn too
    gSettings.dynamicvb = 1;
    map->RestoreMapBuffers();                         // dynamic vertex buffer
    gSettings.frustrum = 0;
    rec.dev->ClearCalls();
    // 80 vertices and 120 indices a frame: the vertex buffer holds 819 frames, the index buffer 546.
    for (int f = 0; f < 900; ++f) Render();
    std::vector<RecordedCall> locks = Calls(CallKind::Lock);
    // Two locks a frame, the vertex buffer before the index buffer; the loop below relies on this
    // pairing when it takes entries 2f and 2f + 1.
    ASSERT_EQ(locks.size(), 1800u);
    std::vector<int> vbDiscards, ibDiscards;
    for (int f = 0; f < 900; ++f) {
        const RecordedCall& vb = locks[2 * f];
        const RecordedCall& ib = locks[2 * f + 1];
        ASSERT_EQ(vb.object, map->vertexBuffer);
        ASSERT_EQ(ib.object, map->indexBuffer);
        // Lock offsets and sizes are in bytes: 28 to a vertex and 2 to an index. A frame locks
        // just what it writes, not the rest of the buffer.
        EXPECT_EQ(vb.args[1], 80u * 28);
        EXPECT_EQ(ib.args[1], 120u * 2);
        if (vb.args[2] == gfx::Lock::Discard) {
            vbDiscards.push_back(f);
            EXPECT_EQ(vb.args[0], 0u);
        } else {
            EXPECT_EQ(vb.args[2], gfx::Lock::NoOverwrite);
            // Frames since the last discard times the frame's bytes. Frame 0 has to be a discard,
            // as it puts the first entry in the list. For example frame 821 is two after the
            // discard at 819, so it starts at 2 x 80 x 28 = 4480.
            EXPECT_EQ(vb.args[0], uint32_t(f - vbDiscards.back()) * 80 * 28) << f;
        }
        if (ib.args[2] == gfx::Lock::Discard) {
            ibDiscards.push_back(f);
            EXPECT_EQ(ib.args[0], 0u);
        } else {
            EXPECT_EQ(ib.args[2], gfx::Lock::NoOverwrite);
            EXPECT_EQ(ib.args[0], uint32_t(f - ibDiscards.back()) * 120 * 2) << f;
        }
    }
    // 819 frames fill 819 x 80 = 65,520 vertices; one more would need 65,600, past the 65,536 that
    // 16 bits can count, so frame 819, counted from 0, discards.
    EXPECT_EQ(vbDiscards, (std::vector<int>{0, 819}));
    // Likewise 546 x 120 = 65,520 indices fit and a further frame would reach 65,640.
    EXPECT_EQ(ibDiscards, (std::vector<int>{0, 546}));
    // Each frame draws at its own place: base vertex and start index follow the write positions.
    std::vector<RecordedCall> draws = Draws();
    ASSERT_EQ(draws.size(), 2700u);
    // Draw 3 is the first of the second frame. Its indices still count from 0 within the frame,
    // and the base vertex of 80 moves them to where this frame's vertices lie.
    EXPECT_EQ(draws[3].binding.baseVertex, 80u);
    EXPECT_EQ(draws[3].args[3], 120u);
    for (const RecordedCall& d : draws) ASSERT_EQ(d.result, gfx::Result::Ok);
}

TEST_F(SceneTest, DiscardAfterARestoreAndWithFastLockOff)
{
    Load(TwoRooms());
    Look(InA);
    gSettings.backface = 0;                           // B's wall with the opening is drawn too
    Render();
    Render();
    // Two frames have moved the write position on. The new buffers hold none of that data, so the
    // next lock must discard and start from 0 instead of appending behind the old position.
    map->ReleaseMapBuffers();
    map->RestoreMapBuffers();
    rec.dev->ClearCalls();
    Render();
    Render();
    // Without fast locks each frame discards, even when there is plenty of room left to append.
    gSettings.fastlock = 0;
    Render();
    Render();
    std::vector<RecordedCall> locks = Calls(CallKind::Lock);
    ASSERT_EQ(locks.size(), 4u);                      // static vertex buffer: the index buffer only
    uint32_t flags[] = {gfx::Lock::Discard, gfx::Lock::NoOverwrite, gfx::Lock::Discard, gfx::Lock::Discard};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(locks[i].object, map->indexBuffer);
        EXPECT_EQ(locks[i].args[2], flags[i]) << i;
    }
}

// Runs the same view through the four combinations of dynamic vertex and index buffers. The
// visible result is the same 24 triangles each time, while the stream contents and the draw
// parameters differ with the mode.
TEST_F(SceneTest, FillsOfEachBufferMode)
{
    Stage s = AHidesB();
    Load(s);
    Look(InA);
    gSettings.frustrum = 0;
    struct Case { uint8_t vb, ib; CallKind draw; MapStream stream; } cases[] = {
        {1, 0, CallKind::DrawPrimitive, MapStream::VertexList},
        {1, 1, CallKind::DrawIndexedPrimitive, MapStream::VertexAndIndex},
        {0, 1, CallKind::DrawIndexedPrimitive, MapStream::IndexOnly},
        {0, 0, CallKind::DrawPrimitiveUP, MapStream::UserMemory},
    };
    for (const Case& c : cases) {
        gSettings.dynamicvb = c.vb;
        gSettings.dynamicib = c.ib;
        // The switches decide how the buffers are created, so changing them takes effect through a
        // release and a restore. The restore also makes the next fill start at position 0, which
        // the reads of the buffers below depend on.
        map->ReleaseMapBuffers();
        ASSERT_TRUE(map->RestoreMapBuffers());
        rec.dev->ClearCalls();
        EXPECT_EQ(Render(), 24u) << int(c.vb) << int(c.ib);
        EXPECT_EQ(map->stream, c.stream);
        std::vector<RecordedCall> draws = Draws();
        ASSERT_EQ(draws.size(), 2u);
        for (const RecordedCall& d : draws) {
            EXPECT_EQ(d.kind, c.draw);
            EXPECT_EQ(d.result, gfx::Result::Ok);
        }
        switch (c.stream) {
        case MapStream::VertexList: {
            // Without indices every triangle corner is a vertex of its own, so the corridor's run
            // starts at 8 x 6 = 48 and not at 8 x 4 = 32. frameIndexCount then counts these
            // corners: 12 x 6 = 72.
            EXPECT_EQ(draws[1].args[1], 48u);                   // start vertex of the corridor's run
            EXPECT_EQ(draws[1].args[2], 8u);
            EXPECT_EQ(map->frameIndexCount, 72u);
            // The stream holds each triangle's vertices: polygon 8's first triangle starts the run.
            void* data = nullptr;
            ASSERT_EQ(map->vertexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
            const MapVertex* v = static_cast<const MapVertex*>(data);
            const fmt::MapPolygon& p = s.map.polygons[8];
            for (int k = 0; k < 6; ++k) EXPECT_EQ(v[48 + k].x, p.vertices[p.indices[k]].x) << k;
            map->vertexBuffer->Unlock();
            break;
        }
        case MapStream::VertexAndIndex:
            // Only the visible polygons' own vertices are copied, 4 each: the corridor's start
            // behind A's 32, and 12 x 4 = 48 are written in all.
            EXPECT_EQ(draws[1].args[1], 32u);
            EXPECT_EQ(draws[1].args[2], 16u);
            EXPECT_EQ(map->frameVertexCount, 48u);
            break;
        case MapStream::IndexOnly: {
            EXPECT_EQ(draws[1].args[1], 32u);                   // static position of polygon 8
            // The range runs from 32 to 80, although the corridor's polygons use only 32 to 48:
            // texture 2 is not visible, and the end comes from the buffer's total.
            EXPECT_EQ(draws[1].args[2], 48u);                   // up to the end of the static buffer
            EXPECT_EQ(draws[1].binding.baseVertex, 0u);
            void* data = nullptr;
            ASSERT_EQ(map->indexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
            const uint16_t* ix = static_cast<const uint16_t*>(data);
            // Indices in the stream are the polygon's own ones plus its first vertex in the static
            // buffer: local 0 becomes 32 and, two places on, local 2 becomes 34.
            EXPECT_EQ(ix[48], 32u);                              // polygon 8 starts at vertex 32
            EXPECT_EQ(ix[50], 34u);
            map->indexBuffer->Unlock();
            break;
        }
        case MapStream::UserMemory:
            EXPECT_EQ(draws[0].args[1], 16u);
            EXPECT_EQ(draws[0].args[2], 28u);
            EXPECT_EQ(map->frameIndexCount, 72u);
            break;
        default: break;
        }
    }
}

// Checks which states each way of lighting touches, without regard to their order; the transcript
// test further down pins the order. One pass needs two texture stages, otherwise the lightmaps are
// added in a second pass.
TEST_F(SceneTest, TheTwoLightmapPaths)
{
    Load(TwoRooms());
    Look(InA);
    gSettings.backface = 0;                           // B's wall with the opening is drawn too
    gSettings.frustrum = 0;
    struct Case { const char* what; bool multi, add2x; uint8_t lights, mip; } cases[] = {
        {"one pass, add signed 2x", true, true, 1, 1},
        {"one pass, add", true, false, 1, 1},
        {"one pass, lights off", true, true, 0, 1},
        {"two passes", false, false, 1, 1},
        {"two passes, mipmaps off", false, false, 1, 0},
        {"textures only", false, false, 0, 1},
    };
    namespace Arg = gfx::TextureArg;
    using Op = gfx::TextureOp;
    for (const Case& c : cases) {
        // The card flags change after the map was loaded, so the lightmap pictures themselves stay
        // as they were. That does no harm here, as only states, bindings and draws are compared.
        gCard.multitexture = c.multi;
        gCard.addsigned2x = c.add2x;
        gSettings.lights = c.lights;
        gSettings.mip = c.mip;
        rec.dev->ClearCalls();
        EXPECT_EQ(Render(), 40u) << c.what;
        const bool twoPasses = !c.multi && c.lights;
        EXPECT_EQ(Draws().size(), twoPasses ? 6u : 3u) << c.what;
        // Plain selection on stage 0 has two uses: the unchanged texture in the add-signed path,
        // and the unchanged lightmap in the second pass.
        EXPECT_EQ(StageStateSet(0, TextureStageState::ColorOp, uint32_t(Op::SelectArg1)), c.add2x || twoPasses) << c.what;
        // 0xB4 is 180, so modulating by this factor scales a texture to 180/255: a channel of 100
        // becomes about 71. It leaves room for the lightmap to be added, and is used even when
        // lights are off unless the card has add signed 2x.
        EXPECT_EQ(RenderStateSet(gfx::RenderState::TextureFactor, 0xFFB4B4B4u), !(c.multi && c.add2x)) << c.what;
        EXPECT_EQ(StageStateSet(0, TextureStageState::ColorOp, uint32_t(Op::Modulate)), !(c.multi && c.add2x)) << c.what;
        const bool stage1 = c.multi && c.lights;
        EXPECT_EQ(StageStateSet(1, TextureStageState::ColorOp, uint32_t(c.add2x ? Op::AddSigned2x : Op::Add)), stage1)
            << c.what;
        EXPECT_EQ(StageStateSet(1, TextureStageState::ColorArg1, Arg::Current), stage1) << c.what;
        EXPECT_EQ(RenderStateSet(gfx::RenderState::SrcBlend, uint32_t(gfx::Blend::SrcAlpha)), stage1) << c.what;
        EXPECT_EQ(RenderStateSet(gfx::RenderState::DestBlend, uint32_t(gfx::Blend::One)), twoPasses) << c.what;
        // In the second pass the lightmap sits on stage 0 but needs the second set of texture
        // coordinates. The index must go back to 0 afterwards, or the next frame's textures would
        // be drawn with the lightmap's coordinates.
        EXPECT_EQ(StageStateSet(0, TextureStageState::TexCoordIndex, 1), twoPasses) << c.what;
        EXPECT_EQ(StageStateSet(0, TextureStageState::MipFilter, uint32_t(gfx::TextureFilter::None)), twoPasses) << c.what;
        // The lightmap pass switches mipmapping off; linear is set again only if the mipmap
        // setting asks for it.
        EXPECT_EQ(StageStateSet(0, TextureStageState::MipFilter, uint32_t(gfx::TextureFilter::Linear)), twoPasses && c.mip)
            << c.what;
        std::vector<const void*> s1 = Bound(1);
        // Three entries are lightmap 0, lightmap 1 and the null; the single entry is the null
        // alone, since the reset happens even when stage 1 was never used.
        EXPECT_EQ(s1.size(), stage1 ? 3u : 1u) << c.what;    // lightmaps, then the reset
        EXPECT_EQ(s1.back(), nullptr) << c.what;
        if (twoPasses) {
            // The second pass binds the lightmaps to stage 0 and draws the same runs.
            std::vector<RecordedCall> d = Draws();
            EXPECT_EQ(d[3].binding.textures[0], map->lightmaps[0]) << c.what;
            EXPECT_EQ(d[5].binding.textures[0], map->lightmaps[1]) << c.what;
            EXPECT_EQ(d[4].binding.textures[0], map->lightmaps[1]) << c.what;
            EXPECT_EQ(d[0].binding.textures[0], map->textures[0]) << c.what;
            for (int i = 0; i < 3; ++i) EXPECT_EQ(d[i].args[4], d[i + 3].args[4]) << c.what;
            EXPECT_EQ(rec.dev->State().stageStates[0][int(TextureStageState::TexCoordIndex)], 0u) << c.what;
        }
        // Afterwards stage 1 is off.
        EXPECT_EQ(rec.dev->BoundTexture(1), nullptr) << c.what;
        EXPECT_EQ(rec.dev->State().stageStates[1][int(TextureStageState::ColorOp)], uint32_t(Op::Disable)) << c.what;
    }
}

TEST_F(SceneTest, FillSwitchOffDrawsTheLastDataAgain)
{
    Load(TwoRooms());
    Look(InA);
    gSettings.backface = 0;                           // B's wall with the opening is drawn too
    Render();
    // Stops the refill, so Render goes on drawing the runs of the last fill: no lock, no culling,
    // the same 40 triangles.
    gSettings.updatevb = 0;
    rec.dev->ClearCalls();
    Look(InABack);                                    // a different view changes nothing now
    EXPECT_EQ(Render(), 40u);
    EXPECT_TRUE(Calls(CallKind::Lock).empty());
    EXPECT_EQ(Draws().size(), 3u);
    // After a restore nothing is there to draw until the next fill.
    map->ReleaseMapBuffers();
    // New buffers hold no frame, and the run tables of the old one must not be drawn from them;
    // with the fill still switched off the result stays at 0.
    map->RestoreMapBuffers();
    rec.dev->ClearCalls();
    EXPECT_EQ(Render(), 0u);
    EXPECT_TRUE(Draws().empty());
}

// Makes locks fail at three points, the vertex buffer, the index buffer when discarding and the
// index buffer when appending, and compares the whole log. The log starts after Load, so the rows
// of loading are not part of it.
TEST_F(SceneTest, LockFailuresAreLogged)
{
    Load(TwoRooms());
    Look(InA);
    StartLog(1);
    gSettings.dynamicvb = 1;
    map->ReleaseMapBuffers();
    map->RestoreMapBuffers();
    rec.dev->failures.lock = gfx::Result::Fail;
    EXPECT_FALSE(map->FillVertexAndIndexStreams(eye.x, eye.y, eye.z));
    // A failed fill must leave nothing to draw, otherwise stale runs would be drawn from a buffer
    // that was not written.
    EXPECT_EQ(map->DrawLevelMap(true, false), 0u);
    // Cleared before the next restore, because that one fills the static buffer with all 80
    // vertices and has to succeed for the index tests to follow.
    rec.dev->failures = {};

    gSettings.dynamicvb = 0;
    map->ReleaseMapBuffers();
    map->RestoreMapBuffers();
    rec.dev->failures.lock = gfx::Result::Fail;
    EXPECT_FALSE(map->FillIndexStream(eye.x, eye.y, eye.z));
    rec.dev->failures = {};
    // The failed discard has not advanced anything, so this fill starts at 0. It writes 17 x 6 =
    // 102 indices, and the failure after it is therefore reported as an append at 102.
    EXPECT_TRUE(map->FillIndexStream(eye.x, eye.y, eye.z));
    rec.dev->failures.lock = gfx::Result::Fail;
    EXPECT_FALSE(map->FillIndexStream(eye.x, eye.y, eye.z));
    rec.dev->failures = {};
    std::vector<std::string> expected = {
        Info(Indent + "Vertex buffer vytvoren."),
        Error("Vertexbuffer nicht locked"),
        Info("80 vertexu do bufferu vyplneno."),
        Info(Indent + "Vertex buffer vytvoren."),
        Error("Map Indexbuffer nicht locked (discard)"),
        Error("Map Indexbuffer nicht locked (nooverwrite starting 102)"),   // 17 polygons last frame
    };
    EXPECT_EQ(LogRows(), expected);
}

TEST_F(SceneTest, FailedDrawsAreLogged)
{
    Load(AHidesB());
    Look(InA);
    gSettings.frustrum = 0;
    // One good frame first, so that the frame which fails is not at position 0 and the log shows
    // which position is reported.
    Render();
    StartLog(1);
    rec.dev->failures.draw = gfx::Result::Fail;
    Render();                                         // second frame: index position 72
    rec.dev->failures = {};
    std::vector<std::string> expected = {
        // The static vertex buffer has no write position of its own: it stays at the restart mark.
        Warning("Nezdarilo se vykresleni 16 polygonu 0. textury, ve VB na 0 + 65536. pozici"),
        Warning("Nezdarilo se vykresleni 8 polygonu 1. textury, ve VB na 32 + 65536. pozici"),
    };
    EXPECT_EQ(LogRows(), expected);

    gSettings.dynamicvb = 1;
    gSettings.dynamicib = 0;
    map->ReleaseMapBuffers();
    map->RestoreMapBuffers();
    Render();
    // Starts the log afresh, so the rows from recreating the buffers do not appear in the expected
    // list.
    StartLog(1);
    rec.dev->failures.draw = gfx::Result::Fail;
    Render();
    rec.dev->failures = {};
    expected = {
        Warning("Nezdarilo se vykresleni 16 polygonu 0. textury, ve VB na 0 + 72. pozici"),
        Warning("Nezdarilo se vykresleni 8 polygonu 1. textury, ve VB na 48 + 72. pozici"),
    };
    EXPECT_EQ(LogRows(), expected);
}

TEST_F(SceneTest, AFrameBeyondTheBuffersDrawsWhatFitsAndSaysSoOnce)
{
    // 1500 triangles of 48 indices each over 3 vertices: 72,000 indices in view.
    Stage s = TwoRooms();
    fmt::MapPolygon fan = s.map.polygons[0];
    fan.vertices.resize(3);
    fan.indices.assign(48, 0);
    for (int i = 0; i < 48; ++i) fan.indices[i] = uint8_t(i % 3);
    std::vector<fmt::MapPolygon> many(1500, fan);
    s.map.polygons.insert(s.map.polygons.begin(), many.begin(), many.end());
    Load(s);
    gSettings.dynamicvb = 1;
    // As a plain vertex list, every index becomes a vertex of the stream, so the 72,000 indices
    // meet the limit of the vertex buffer directly.
    gSettings.dynamicib = 0;
    map->ReleaseMapBuffers();
    map->RestoreMapBuffers();
    Look(InA);
    StartLog(1);
    Render();
    EXPECT_LE(map->frameIndexCount, 65535u);
    // Polygons go in whole or not at all, so less than one fan of 48 may stay unused. 1,365 fans
    // take 65,520 places; one more would need 65,568.
    EXPECT_GT(map->frameIndexCount, 65535u - 48);
    Render();
    // Two frames overflow but only one row is expected: the warning must not repeat with every
    // frame.
    std::vector<std::string> expected = {
        Warning("Chyba - viditelne polygony se nevejdou do bufferu, cast sceny se nevykresli.")};
    EXPECT_EQ(LogRows(), expected);
    for (const RecordedCall& d : Draws()) EXPECT_EQ(d.result, gfx::Result::Ok);
}

// ---- whole call transcripts of the drawing ----------------------------------------------------

namespace {

// The drawing calls of a frame as text, textures named by their slot ("t1", "l0", "none"), start
// indices counted from this frame's index write position.
struct Transcript {
    // Borrowed, not owned. Names are looked up in this map's slots, so the transcript must not
    // outlive it or be used after another Load.
    const LevelMap* map;

    std::string Name(const void* t) const
    {
        // Null is answered before the search, so an unbound stage is never taken for a slot. An
        // object found in no slot gives "?", which matches no expected line and makes the
        // comparison fail visibly.
        if (!t) return "none";
        for (uint32_t k = 0; k < MaxMapTextures; ++k) {
            if (map->textures[k] == t) return "t" + std::to_string(k);
            if (map->lightmaps[k] == t) return "l" + std::to_string(k);
        }
        return "?";
    }
    static std::string Tss(uint32_t stage, TextureStageState s, uint32_t v)
    {
        return "TSS " + std::to_string(stage) + " " + std::to_string(uint32_t(s)) + " " + std::to_string(v);
    }
    static std::string Tss(uint32_t stage, TextureStageState s, gfx::TextureOp op) { return Tss(stage, s, uint32_t(op)); }
    static std::string Rs(gfx::RenderState s, uint32_t v) { return "RS " + std::to_string(uint32_t(s)) + " " + std::to_string(v); }
    static std::string Rs(gfx::RenderState s, gfx::Blend b) { return Rs(s, uint32_t(b)); }
    std::string Tex(uint32_t stage, const void* t) const { return "TEX " + std::to_string(stage) + " " + Name(t); }
    static std::string Dip(uint32_t m, uint32_t n, uint32_t start, uint32_t count)
    {
        return "DIP " + std::to_string(m) + " " + std::to_string(n) + " " + std::to_string(start) + " " + std::to_string(count);
    }

    // Turns the recorded calls into lines in their original order, so two frames can be compared
    // as lists. Locks, transforms and other kinds are left out on purpose: only streams, bindings,
    // states and draws make up a transcript.
    std::vector<std::string> Of(const gfx::RecordingDevice& dev) const
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < dev.CallCount(); ++i) {
            const RecordedCall& c = dev.Call(i);
            switch (c.kind) {
            case CallKind::SetStreamSource:
                out.push_back(std::string("STREAM ") + (c.object == map->vertexBuffer ? "vb " : "? ") + std::to_string(c.args[0]) +
                              " " + std::to_string(c.args[1]));
                break;
            case CallKind::SetVertexShader: out.push_back("FVF " + std::to_string(c.args[0])); break;
            case CallKind::SetIndices:
                out.push_back(std::string("INDICES ") + (c.object == map->indexBuffer ? "ib " : "? ") + std::to_string(c.args[0]));
                break;
            case CallKind::SetTexture: out.push_back(Tex(c.args[0], c.object)); break;
            case CallKind::SetTextureStageState: out.push_back(Tss(c.args[0], TextureStageState(c.args[1]), c.args[2])); break;
            case CallKind::SetRenderState: out.push_back(Rs(gfx::RenderState(c.args[0]), c.args[1])); break;
            case CallKind::DrawIndexedPrimitive:
                // After Render the write position still points to the start of the frame just
                // drawn, so subtracting it gives the same text wherever in the buffer the frame
                // landed. Call this before the next fill, which moves the position on.
                out.push_back(Dip(c.args[1], c.args[2], c.args[3] - map->indexWritePosition, c.args[4]));
                break;
            case CallKind::DrawPrimitive:
            // The transcripts describe indexed drawing only; another kind of draw becomes a line
            // that no expectation contains.
            case CallKind::DrawPrimitiveUP: out.push_back("DRAW?"); break;
            default: break;
            }
        }
        return out;
    }
};

} // namespace

// Unlike the test of single states above, this compares the complete sequence of calls, so an
// extra, missing or reordered one fails. The expected lists are put together from blocks that
// several paths share.
TEST_F(SceneTest, EachLightmapPathSetsExactlyItsStatesAndBindings)
{
    // Static vertex buffer and dynamic index buffer (the defaults); everything in view: texture
    // runs [0, 48) [48, 72) [72, 120), lightmap runs [0, 48) [48, 120).
    Load(TwoRooms());
    Look(InA);
    gSettings.backface = 0;
    gSettings.frustrum = 0;
    const Transcript tr{map.get()};
    using T = Transcript;
    using Op = gfx::TextureOp;
    using RS = gfx::RenderState;
    using TS = TextureStageState;
    namespace Arg = gfx::TextureArg;
    gfx::Texture* const* t = map->textures;
    gfx::Texture* const* l = map->lightmaps;

    const std::vector<std::string> stream = {"STREAM vb 0 28", "FVF " + std::to_string(MapVertexFvf), "INDICES ib 0"};
    const std::string d0 = T::Dip(0, 32, 0, 16), d1 = T::Dip(32, 16, 48, 8), d2 = T::Dip(48, 32, 72, 16);
    // The walk: a texture change binds stage 0, a lightmap change stage 1 (stage 0 in the lightmap pass).
    const std::vector<std::string> walkTextures = {tr.Tex(0, t[0]), d0, tr.Tex(0, t[1]), d1, tr.Tex(0, t[2]), d2};
    // The order of bindings is part of the expectation: at the start lightmap 0 comes before
    // texture 0, but at index 48, where both change, texture 1 comes before lightmap 1.
    const std::vector<std::string> walkBoth = {tr.Tex(1, l[0]), tr.Tex(0, t[0]), d0, tr.Tex(0, t[1]), tr.Tex(1, l[1]), d1,
                                               tr.Tex(0, t[2]), d2};
    // Lightmap 1 covers both later runs, yet they stay two draws: the lightmap pass walks the same
    // texture boundaries and simply has nothing to bind at 72.
    const std::vector<std::string> walkLightmaps = {tr.Tex(0, l[0]), d0, tr.Tex(0, l[1]), d1, d2};
    const std::vector<std::string> selectTexture = {T::Tss(0, TS::ColorArg1, Arg::Texture), T::Tss(0, TS::ColorOp, Op::SelectArg1)};
    const std::vector<std::string> darkenTexture = {T::Rs(RS::TextureFactor, 0xFFB4B4B4u), T::Tss(0, TS::ColorArg1, Arg::Texture),
                                                    T::Tss(0, TS::ColorArg2, Arg::TFactor), T::Tss(0, TS::ColorOp, Op::Modulate)};
    auto addLightmap = [](Op op) {
        return std::vector<std::string>{T::Tss(1, TS::ColorArg1, Arg::Current), T::Tss(1, TS::ColorArg2, Arg::Texture),
                                        T::Tss(1, TS::ColorOp, op), T::Tss(0, TS::AlphaArg1, Arg::Texture),
                                        T::Tss(0, TS::AlphaOp, Op::SelectArg1), T::Rs(RS::SrcBlend, gfx::Blend::SrcAlpha),
                                        T::Rs(RS::DestBlend, gfx::Blend::InvSrcAlpha)};
    };
    // Blending One and One adds the lightmap to the textures already in the target, which is why
    // these were darkened first. Stage 1 is disabled so that it cannot take part in this pass.
    const std::vector<std::string> lightmapPass = {T::Tss(0, TS::TexCoordIndex, 1), T::Tss(0, TS::ColorArg1, Arg::Texture),
                                                   T::Tss(0, TS::ColorOp, Op::SelectArg1), T::Tss(1, TS::ColorOp, Op::Disable),
                                                   T::Rs(RS::SrcBlend, gfx::Blend::One), T::Rs(RS::DestBlend, gfx::Blend::One)};
    const std::vector<std::string> reset = {tr.Tex(1, nullptr), T::Tss(1, TS::ColorOp, Op::Disable)};
    const std::string mipNone = T::Tss(0, TS::MipFilter, uint32_t(gfx::TextureFilter::None));
    const std::string mipLinear = T::Tss(0, TS::MipFilter, uint32_t(gfx::TextureFilter::Linear));
    const std::string coordsBack = T::Tss(0, TS::TexCoordIndex, 0);

    auto cat = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // The fourth and last cases show that the darkening depends on the card and not on the lights.
    // A card with add signed 2x but only one stage goes the same way as one with neither.
    struct Case { const char* what; bool multi, add2x; uint8_t lights, mip; std::vector<std::string> calls; } cases[] = {
        {"one pass, add signed 2x", true, true, 1, 1, cat({stream, selectTexture, addLightmap(Op::AddSigned2x), walkBoth, reset})},
        {"one pass, add", true, false, 1, 1, cat({stream, darkenTexture, addLightmap(Op::Add), walkBoth, reset})},
        {"one pass, lights off", true, true, 0, 1, cat({stream, selectTexture, walkTextures, reset})},
        {"one pass without add signed 2x, lights off", true, false, 0, 1, cat({stream, darkenTexture, walkTextures, reset})},
        {"two passes", false, false, 1, 1,
         cat({stream, darkenTexture, walkTextures, {mipNone}, stream, lightmapPass, walkLightmaps, {coordsBack, mipLinear}, reset})},
        {"two passes, mipmaps off", false, false, 1, 0,
         cat({stream, darkenTexture, walkTextures, {mipNone}, stream, lightmapPass, walkLightmaps, {coordsBack}, reset})},
        {"two passes: add signed 2x alone is not enough", false, true, 1, 1,
         cat({stream, darkenTexture, walkTextures, {mipNone}, stream, lightmapPass, walkLightmaps, {coordsBack, mipLinear}, reset})},
        {"one stage, lights off", false, false, 0, 1, cat({stream, darkenTexture, walkTextures, reset})},
    };
    for (const Case& c : cases) {
        gCard.multitexture = c.multi;
        gCard.addsigned2x = c.add2x;
        gSettings.lights = c.lights;
        gSettings.mip = c.mip;
        rec.dev->ClearCalls();
        EXPECT_EQ(Render(), 40u) << c.what;
        EXPECT_EQ(tr.Of(*rec.dev), c.calls) << c.what;
    }
}

// A run is opened by a visible polygon, not by its triangles. Such a run has to pass through the
// tables and the walk without producing a draw of zero triangles.
TEST_F(SceneTest, APolygonWithoutIndicesStillOpensItsTexturesRun)
{
    // The corridor's four polygons keep their vertices but have no triangles: they are visible,
    // so texture 1 gets a (empty) run, its binding, and its vertices in the stream.
    Stage s = TwoRooms();
    for (int k = 8; k < 12; ++k) s.map.polygons[k].indices.clear();
    Load(s);
    gSettings.dynamicvb = 1;
    map->ReleaseMapBuffers();
    ASSERT_TRUE(map->RestoreMapBuffers());
    Look(InA);
    gSettings.backface = 0;
    gSettings.frustrum = 0;
    rec.dev->ClearCalls();
    EXPECT_EQ(Render(), 32u);
    EXPECT_EQ(map->polygonsDrawn, 20u);
    EXPECT_EQ(map->frameVertexCount, 80u);
    EXPECT_EQ(map->frameIndexCount, 96u);
    // Texture 1's entry is 48 and not -48: it is visible, though empty. Texture 2 starts at the
    // same place, and the total drops to 16 x 6 = 96.
    EXPECT_EQ(Table(map->textureIndexStart, 3), (std::vector<int32_t>{0, 48, 48, -96}));
    EXPECT_EQ(Table(map->textureVertexStart, 3), (std::vector<int32_t>{0, 32, 48, -80}));
    EXPECT_EQ(Table(map->lightmapIndexStart, 2), (std::vector<int32_t>{0, 48, -96}));
    EXPECT_EQ(Table(map->lightmapVertexStart, 2), (std::vector<int32_t>{0, 32, -80}));
    const Transcript tr{map.get()};
    // Texture 1 is bound and directly replaced by texture 2, with no draw between. Its 16 vertices
    // are still in the stream, so texture 2's range begins at 48, while its indices begin at 48 as
    // well because none were added.
    const std::vector<std::string> walk = {tr.Tex(1, map->lightmaps[0]), tr.Tex(0, map->textures[0]), Transcript::Dip(0, 32, 0, 16),
                                           tr.Tex(0, map->textures[1]), tr.Tex(0, map->textures[2]), tr.Tex(1, map->lightmaps[1]),
                                           Transcript::Dip(48, 32, 48, 16)};
    std::vector<std::string> calls = tr.Of(*rec.dev);
    auto first = std::find(calls.begin(), calls.end(), walk[0]);
    ASSERT_NE(first, calls.end());
    // Limits the slice to what was recorded, so that a transcript that is too short fails the
    // comparison instead of being read past its end.
    EXPECT_EQ(std::vector<std::string>(first, first + std::min<long>(long(walk.size()), calls.end() - first)), walk);
}

TEST_F(SceneTest, NothingInViewDrawsNothingAndLogsNothing)
{
    // From the corridor's leaf that sees only itself, looking away from the corridor.
    Stage s = TwoRooms();
    s.pvs = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Load(s);
    Look(InABack);
    // Overrides the leaf found by Look, whose eye is in A. The corridor's leaf sees only itself,
    // and from this eye the corridor lies behind the view, so visibility and frustum together
    // leave nothing.
    map->currentLeaf = 1;
    StartLog(1);
    rec.dev->ClearCalls();
    EXPECT_EQ(Render(), 0u);
    EXPECT_EQ(map->polygonsDrawn, 0u);
    EXPECT_TRUE(Draws().empty());
    EXPECT_TRUE(LogRows().empty());
    EXPECT_EQ(rec.dev->BoundTexture(1), nullptr);
}
