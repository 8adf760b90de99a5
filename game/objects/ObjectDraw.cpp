// Object drawing: which objects are seen (frustum box, then the near distance or a free ray), the
// visible list turned and morphed into the shared dynamic buffers, and one draw per run of objects
// that share a texture and a tint. Also the buffers' life around a device reset and the release of
// the models and the sky box.
#include <cmath>
#include <cstring>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/world/BspTree.h"
#include "game/world/LevelMap.h"

namespace {

// A squared distance, so the radius is about 447 units.
constexpr float    NearDistanceSq   = 200000.0f;   // closer objects are drawn without a ray
constexpr uint32_t VertexBytes      = 20;
constexpr uint32_t VertexBufferSize = ObjectBufferVertices * VertexBytes;
constexpr uint32_t IndexBufferSize  = ObjectBufferIndices * 2;

// Position and one texture pair, in the order that the Xyz and Tex1 vertex format set in
// DrawObjects expects. A new field needs a change in both places and in VertexBytes.
struct DrawVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(DrawVertex) == VertexBytes);

uint32_t TS(gfx::TextureOp op) { return static_cast<uint32_t>(op); }

} // namespace

// Tests run from cheap to costly: frustum, near distance, then rays until one gets through. With
// no map, or with the viewer in no leaf, the object counts as visible.
bool Game::ObjectVisible(int i)
{
    if (!levelMap || levelMap->currentLeaf == -1) return true;
    const ObjectInstance& o = objects.objects[i];
    const ModelDef& m = objects.models[o.model];
    const int p = o.phase < MaxPhases ? o.phase : 0;
    const float a = m.horizontalExtent[p], b = m.height[p];
    // A model that turns uses its horizontal extent on both axes, so the box does not depend on
    // the heading. A norotate model has a depth of its own.
    const float w = m.norotate ? m.depthExtent[p] : a;
    BspTree& bsp = *levelMap->bsp;
    // This box also reaches b below o.y, while the ray targets start at o.y.
    if (!bsp.BoxInFrustum(o.x - a, o.y - b, o.z - w, o.x + a, o.y + b, o.z + w)) return false;

    const float px = static_cast<float>(position[0]), py = static_cast<float>(position[1]),
                pz = static_cast<float>(position[2]);
    const float dx = o.x - px, dy = o.y - py, dz = o.z - pz;
    if (dx * dx + dy * dy + dz * dz < NearDistanceSq) return true;

    // Rays to the box corners, then to inner points; objects do not hide one another.
    const gfx::Vec3 eye = {px, py, pz};
    auto free = [&](float x, float y, float z) { return bsp.LineOfSight(0, eye, eye, {x, y, z}, false); };
    const float x = o.x, y = o.y, z = o.z;
    const float ha = a / 2, hw = w / 2;
    const float corners[8][3] = {
        {x - a, y + b, z - w}, {x - a, y + b, z + w}, {x - a, y, z - w}, {x - a, y, z + w},
        {x + a, y + b, z - w}, {x + a, y + b, z + w}, {x + a, y, z - w}, {x + a, y, z + w},
    };
    // Points at half the extents and at a quarter and three quarters of the height: with b = 100
    // they lie at y + 25 and y + 75.
    const float inner[8][3] = {
        {x - ha, y + b / 4, z - hw}, {x - ha, y + b / 4, z + hw}, {x - ha, y + 3 * b / 4, z - hw},
        {x - ha, y + 3 * b / 4, z + hw}, {x + ha, y + b / 4, z - hw}, {x + ha, y + b / 4, z + hw},
        {x + ha, y + 3 * b / 4, z - hw}, {x + ha, y + 3 * b / 4, z + hw},
    };
    // The first free ray settles it. A fully hidden object costs 17 rays, or 18 with norotate.
    for (const auto& c : corners)
        if (free(c[0], c[1], c[2])) return true;
    if (m.norotate && free(x, y, z)) return true;
    for (const auto& c : inner)
        if (free(c[0], c[1], c[2])) return true;
    return free(x, y + b / 2, z);
}

// On success both buffers are locked and the caller must unlock them; on failure neither is. The
// cursors are left at the start of the batch, because the draw calls still need them there.
bool Game::LockObjectBatch(uint32_t vertices, uint32_t indices, void** v, void** ix)
{
    // With fast lock a batch goes behind the last one while it fits; otherwise the buffer starts over.
    ObjectSystem& s = objects;
    const bool fast = gSettings.meshfastlock != 0;
    // NoOverwrite promises the driver that data still being drawn stays untouched, which holds
    // because the batch lies behind the earlier ones. Discard asks for fresh memory instead, so
    // the cursor must be 0 with it. A batch that would end exactly at the buffer's end also starts
    // over.
    const bool vertexFits = fast && (s.vertexCursor + vertices) * VertexBytes < VertexBufferSize;
    if (!vertexFits) s.vertexCursor = 0;
    if (gfx::Failed(s.vertexBuffer->Lock(s.vertexCursor * VertexBytes, vertices * VertexBytes, v,
                                         vertexFits ? gfx::Lock::NoOverwrite : gfx::Lock::Discard))) {
        LogError("Vertexbuffer nicht locked");
        return false;
    }
    // The index buffer may start over at another time than the vertex buffer. That works because
    // the draw gets both cursors separately.
    const bool indexFits = fast && (s.indexCursor + indices) * 2 < IndexBufferSize;
    if (!indexFits) s.indexCursor = 0;
    if (gfx::Failed(s.indexBuffer->Lock(s.indexCursor * 2, indices * 2, ix,
                                        indexFits ? gfx::Lock::NoOverwrite : gfx::Lock::Discard))) {
        // The vertex buffer was already locked above and must not stay so when the batch is given
        // up.
        s.vertexBuffer->Unlock();
        LogError("Mesh Indexbuffer nicht locked");
        return false;
    }
    return true;
}

// Fills one batch with all visible objects, then draws it in runs. The sizes to lock come from the
// totals UpdateObjects gathered, so these must match the visible list.
int Game::DrawObjects()
{
    ObjectSystem& s = objects;
    if (s.visibleCount == 0 || !s.indexBuffer) return 0;
    void* vData = nullptr;
    void* iData = nullptr;
    if (!LockObjectBatch(s.visibleVertices, s.visibleIndices, &vData, &iData)) return 0;

    const bool fast = gSettings.meshfastlock != 0;
    DrawVertex* out = static_cast<DrawVertex*>(vData);
    uint16_t* outIndex = static_cast<uint16_t*>(iData);
    uint32_t vertexBase = 0;
    for (int n = 0; n < s.visibleCount; ++n) {
        const ObjectInstance& o = s.objects[s.visible[n]];
        const ModelDef& m = s.models[o.model];
        PhaseBlend blend;
        const uint8_t move = o.action < MaxActions ? o.event.movement[o.action] : KeepPicture;
        if (move == KeepPicture || move >= MaxMovements) {
            // With both pictures the same, the weights add up to 100 and the blend factor has no
            // effect.
            blend.a = blend.b = o.phase;
        } else {
            blend = BlendPhases(m.movements[move], o.actionElapsed);
        }
        // A picture the model lacks falls back to the first one.
        auto picture = [&](uint8_t p) {
            return p < m.phaseCount && m.phases[p].size() >= m.vertexCount ? m.phases[p].data() : m.phases[0].data();
        };
        const ModelVertex* pa = picture(blend.a);
        const ModelVertex* pb = picture(blend.b);
        // Texture coordinates come from the first picture throughout; only the positions are
        // blended.
        const ModelVertex* uv = m.phases[0].data();
        const float t = blend.t, tb = 100.0f - blend.t;
        // The turn is spread evenly over the action: heading 1.0 with a turn of 0.5 stands at 1.25
        // after 200 of 400. A zero duration counts as fully turned.
        const float played = o.actionDuration ? float(o.actionElapsed) / float(o.actionDuration) : 1.0f;
        const float phi = o.heading + o.actionTurn * played;
        for (uint32_t k = 0; k < m.vertexCount; ++k) {
            const ModelVertex& b = pb[k];
            const ModelVertex& a = pa[k];
            // Vertices are stored as angle, radius and height, so turning is a subtraction. The
            // added quarter turn makes a vertex of angle 0 point along (cos phi, sin phi) in x and
            // z, the way HeadingTo measures.
            const float ab = b.angle + 1.57f - phi, aa = a.angle + 1.57f - phi;
            float sb, cb, sa, ca;
            // The tables trade precision for speed: their angles go in steps of 0.01 radian.
            if (fast) {
                sb = TableSin(ab); cb = TableCos(ab); sa = TableSin(aa); ca = TableCos(aa);
            } else {
                sb = std::sin(ab); cb = std::cos(ab); sa = std::sin(aa); ca = std::cos(aa);
            }
            DrawVertex& v = out[vertexBase + k];
            // Each picture is turned first and the resulting points are then blended. Blending the
            // angles themselves would go wrong where they wrap.
            v.x = o.x + (b.radius * sb * tb + a.radius * sa * t) * 0.01f;
            v.y = o.y + (b.height * tb + a.height * t) * 0.01f;
            v.z = o.z + (b.radius * cb * tb + a.radius * ca * t) * 0.01f;
            v.u = uv[k].u;
            v.v = uv[k].v;
        }
        // Indices are shifted to the object's place in the batch: index 5 of an object behind 300
        // vertices becomes 305. The batch's own place in the buffer is not included.
        for (uint32_t k = 0; k < m.indexCount; ++k)
            *outIndex++ = static_cast<uint16_t>(m.indices[k] + vertexBase);
        vertexBase += m.vertexCount;
    }
    s.vertexBuffer->Unlock();
    s.indexBuffer->Unlock();

    device->SetStreamSource(0, s.vertexBuffer, VertexBytes);
    device->SetVertexShader(gfx::Fvf::Xyz | gfx::Fvf::Tex1);
    // The vertex cursor is added to each index by the device, so the 16-bit indices need to count
    // only within the batch.
    device->SetIndices(s.indexBuffer, s.vertexCursor);
    device->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::TextureArg::Texture);
    device->SetTextureStageState(0, gfx::TextureStageState::ColorArg2, gfx::TextureArg::TFactor);
    device->SetTextureStageState(0, gfx::TextureStageState::ColorOp, TS(gfx::TextureOp::Modulate));
    device->SetRenderState(gfx::RenderState::SrcBlend, static_cast<uint32_t>(gfx::Blend::SrcAlpha));
    device->SetRenderState(gfx::RenderState::DestBlend, static_cast<uint32_t>(gfx::Blend::InvSrcAlpha));

    // Neighbours in the list with the same texture and tint share one draw; their vertices and
    // indices already lie back to back.
    const BspTree* bsp = levelMap ? levelMap->bsp : nullptr;
    gfx::Texture* texture[MaxVisibleObjects];
    uint32_t factor[MaxVisibleObjects];
    for (int n = 0; n < s.visibleCount; ++n) {
        const ObjectInstance& o = s.objects[s.visible[n]];
        // White leaves the texture unchanged when it is multiplied. Unlit models and objects in no
        // valid leaf keep it.
        factor[n] = 0xFFFFFFFFu;
        if (bsp && s.models[o.model].lit) {
            const int32_t leaf = bsp->LocateLeaf(o.x, o.y + 50, o.z);
            if (leaf >= 0 && static_cast<uint32_t>(leaf) < bsp->LeafCount()) {
                const BspLeaf& l = bsp->Leaf(static_cast<uint32_t>(leaf));
                // Packed as alpha, red, green, blue: a leaf colour of 128, 64, 32 gives
                // 0xFF804020.
                factor[n] = 0xFF000000u | uint32_t(l.color[0]) << 16 | uint32_t(l.color[1]) << 8 | l.color[2];
            }
        }
        texture[n] = o.alternative ? s.altTexture[o.model] : s.mainTexture[o.model];
    }

    uint32_t vertexStart = 0, indexStart = 0;
    for (int n = 0; n < s.visibleCount;) {
        uint32_t vertices = 0, indices = 0, triangles = 0;
        int end = n;
        // Object n is taken in without a test, so each run has at least one object and the outer
        // loop moves on.
        do {
            const ModelDef& m = s.models[s.objects[s.visible[end]].model];
            vertices += m.vertexCount;
            indices += m.indexCount;
            triangles += m.indexCount / 3u;      // whole triangles; a third in floats lost the last one
            ++end;
            // Only whole triangles may run on into the next object's indices.
            if (m.indexCount % 3 != 0) break;
        } while (end < s.visibleCount && texture[end] == texture[n] && factor[end] == factor[n]);

        // Object n - 1 closed the previous run and shares its texture and tint, so comparing with
        // it shows what the device has set.
        if (n == 0 || texture[n] != texture[n - 1]) device->SetTexture(0, texture[n]);
        if (n == 0 || factor[n] != factor[n - 1]) device->SetRenderState(gfx::RenderState::TextureFactor, factor[n]);
        // The vertex start counts from the base given to SetIndices, but the index start counts
        // from the beginning of the buffer and needs the cursor added.
        if (gfx::Failed(device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, vertexStart, vertices,
                                                     s.indexCursor + indexStart, triangles)))
            LogWarning("Nezdarilo se vykresleni polygonu %d. ze %d viditelnych objektu.", n, s.visibleCount);
        vertexStart += vertices;
        indexStart += indices;
        n = end;
    }

    // Moved on only now, since the draws above used the cursors as the start of the batch. The
    // next fast lock goes on from here.
    s.vertexCursor += s.visibleVertices;
    s.indexCursor += s.visibleIndices;
    return static_cast<int>(s.visibleIndices / 3);
}

void ObjectBufferHolder::ReleaseBuffers()
{
    // Remembers whether there was anything to release, so RestoreBuffers does not create buffers
    // for a game that had none.
    released = game->objects.vertexBuffer || game->objects.indexBuffer;
    game->ReleaseObjectBuffers();
}

void ObjectBufferHolder::RestoreBuffers()
{
    if (released) game->RestoreObjectBuffers();
    released = false;
}

void Game::ReleaseObjectBuffers()
{
    // Whenever they exist, meshes on or off: a reset with them alive is refused.
    if (!objects.vertexBuffer && !objects.indexBuffer) return;
    LogDetail("Uvolnuju buffery meshe...");
    if (objects.vertexBuffer) objects.vertexBuffer->Release();
    // The null pointer makes a second call harmless, and UpdateObjects stops at it until the
    // buffers are back.
    objects.vertexBuffer = nullptr;
    if (objects.indexBuffer) objects.indexBuffer->Release();
    objects.indexBuffer = nullptr;
}

void Game::RestoreObjectBuffers() { CreateObjectBuffers(); }

// With releaseBuffers false the two buffers survive and just the textures, sky box and models go.
void Game::ReleaseObjects(bool releaseBuffers)
{
    ObjectSystem& s = objects;
    LogInfo("Uvolnuju vertex a index buffer objektu...");
    if (releaseBuffers) {
        if (s.indexBuffer) s.indexBuffer->Release();
        s.indexBuffer = nullptr;
        if (s.vertexBuffer) s.vertexBuffer->Release();
        s.vertexBuffer = nullptr;
    }
    LogInfo("Uvolnuju textury objektu...");
    ReleaseSkyboxFaces(&s);
    ReleaseModelTextures(&s);
    LogInfo("Uvolnuju dynamicky alokovana pole objektu...");
    FreeModels(&s);
    // The list refers to models that are gone now; emptied, it makes DrawObjects return at once.
    s.visibleCount = 0;
    LogInfo("Objekty uvolneny z pameti.");
}
