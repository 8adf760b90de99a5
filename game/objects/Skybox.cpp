// The sky box: six face pictures per level from the objects archive, drawn as a 100-unit cube
// around the eye through the object buffers: behind the level at the far plane when there is a
// depth buffer and the level draws opaque, else first in the scene without depth testing.
#include <cstdio>
#include <memory>

#include "game/core/Log.h"
#include "game/core/Pak.h"
#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/world/LevelMap.h"
#include "platform/gfx/Math.h"
#include "platform/image/Image.h"

namespace {

struct SkyVertex {
    float x, y, z, u, v;
};

// Per face four corners relative to the eye; the texture stops 0.01 short of the seams.
const float SkyCorners[6][4][3] = {
    {{-50, 62, -50}, {-50, 62, 50}, {50, 62, -50}, {50, 62, 50}},
    {{-50, -38, -50}, {-50, 62, -50}, {50, -38, -50}, {50, 62, -50}},
    {{50, -38, -50}, {50, 62, -50}, {50, -38, 50}, {50, 62, 50}},
    {{50, -38, 50}, {50, 62, 50}, {-50, -38, 50}, {-50, 62, 50}},
    {{-50, -38, 50}, {-50, 62, 50}, {-50, -38, -50}, {-50, 62, -50}},
    {{50, -38, -50}, {50, -38, 50}, {-50, -38, -50}, {-50, -38, 50}},
};
const float SkyUv[4][2] = {{0.01f, 0.99f}, {0.01f, 0.01f}, {0.99f, 0.99f}, {0.99f, 0.01f}};

uint32_t TS(gfx::TextureOp op) { return static_cast<uint32_t>(op); }

} // namespace

void ReleaseSkyboxFaces(ObjectSystem* objects)
{
    for (gfx::Texture*& face : objects->skyboxFace) {
        if (face) face->Release();
        face = nullptr;
    }
}

bool Game::LoadSkybox()
{
    ObjectSystem& s = objects;
    LogInfo("Nahravam Skybox...");
    s.skyboxPresent = true;
    ReleaseSkyboxFaces(&s);
    if (!gSettings.skybox) return true;

    FILE* pak = PakOpen("data\\objects.pak");
    std::unique_ptr<uint8_t[]> buffer;
    for (int f = 0; f < 6; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "skybox%d%d.jpg", level, f);
        uint32_t size = pak ? PakFind(pak, name) : 0;
        if (size == 0) {
            std::snprintf(name, sizeof name, "skybox%d%d.bmp", level, f);
            size = pak ? PakFind(pak, name) : 0;
        }
        if (size == 0) {
            if (f == 0) {
                LogInfo("Skybox texture %d nicht loaded. Vypinam skybox.", 0);
                s.skyboxPresent = false;
                PakClose(pak);
                return false;
            }
            LogInfo("Skybox texture %d nicht loaded.", f);
            continue;
        }
        if (!buffer) buffer.reset(new uint8_t[SkyboxFaceBytes]);
        image::ImageInfo info = {};
        // A picture past the read buffer is refused like one that cannot be read.
        const bool read = size <= SkyboxFaceBytes && std::fread(buffer.get(), 1, size, pak) == size;
        if (!read || gfx::Failed(image::GetImageInfoFromMemory(buffer.get(), size, &info))) {
            LogError("Nedostal jsem info o souboru %s", name);
            LogInfo("Skybox texture %d nicht loaded.", f);
            continue;
        }
        uint32_t w = info.width, h = info.height;
        ReduceTextureSize(gSettings.textures, &w, &h);
        gfx::Texture* texture = nullptr;
        if (gfx::Failed(image::CreateTextureFromMemory(device, buffer.get(), size, w, h, 1, 0, gfx::Format::R5G6B5,
                                                       gfx::Pool::Managed, image::Default, image::Default, 0,
                                                       nullptr, &texture)) ||
            !texture) {
            LogInfo("Skybox texture %d nicht loaded.", f);
            continue;
        }
        s.skyboxFace[f] = texture;
    }
    PakClose(pak);
    LogInfo("Skybox nahrany OK...");
    return true;
}

// Behind the level only where that gives the picture of drawing it first: with a depth buffer,
// and a level that blends nowhere (no see-through texels, no added lightmap pass).
bool Game::SkyBehindLevel() const
{
    if (!presentParams.enableAutoDepthStencil) return false;
    if (!levelMap) return true;
    return !levelMap->clearTexels && !(gSettings.lights && !gCard.multitexture);
}

int Game::DrawSkybox()
{
    ObjectSystem& s = objects;
    if (!s.skyboxPresent || !s.vertexBuffer || !s.indexBuffer) return 0;
    void* vData = nullptr;
    void* iData = nullptr;
    if (!LockObjectBatch(24, 36, &vData, &iData)) return 0;

    const float ex = static_cast<float>(position[0]), ey = static_cast<float>(position[1]),
                ez = static_cast<float>(position[2]);
    SkyVertex* v = static_cast<SkyVertex*>(vData);
    uint16_t* ix = static_cast<uint16_t*>(iData);
    for (int f = 0; f < 6; ++f) {
        for (int k = 0; k < 4; ++k)
            v[4 * f + k] = {ex + SkyCorners[f][k][0], ey + SkyCorners[f][k][1], ez + SkyCorners[f][k][2],
                            SkyUv[k][0], SkyUv[k][1]};
        const uint16_t b = static_cast<uint16_t>(4 * f);
        const uint16_t face[6] = {uint16_t(b + 2), uint16_t(b + 3), uint16_t(b + 1), b, uint16_t(b + 2),
                                  uint16_t(b + 1)};
        for (int k = 0; k < 6; ++k) ix[6 * f + k] = face[k];
    }
    s.vertexBuffer->Unlock();
    s.indexBuffer->Unlock();

    device->SetStreamSource(0, s.vertexBuffer, sizeof(SkyVertex));
    device->SetVertexShader(gfx::Fvf::Xyz | gfx::Fvf::Tex1);
    device->SetIndices(s.indexBuffer, s.vertexCursor);
    device->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::TextureArg::Texture);
    device->SetTextureStageState(0, gfx::TextureStageState::ColorOp, TS(gfx::TextureOp::SelectArg1));
    device->SetTextureStageState(0, gfx::TextureStageState::AlphaArg1, gfx::TextureArg::Texture);
    device->SetTextureStageState(0, gfx::TextureStageState::AlphaOp, TS(gfx::TextureOp::SelectArg1));
    // At the far plane where the depth is still clear: drawn after the level it fills only what the
    // level left, as if drawn first beneath everything. It replaces what is there, whatever blend
    // the level left behind.
    const bool behind = SkyBehindLevel();
    gfx::Viewport drawn = viewport;
    device->GetViewport(&drawn);
    if (behind) {
        gfx::Viewport far = drawn;
        far.minZ = far.maxZ = 1.0f;
        device->SetViewport(far);
        device->SetRenderState(gfx::RenderState::ZWriteEnable, 0);
        device->SetRenderState(gfx::RenderState::SrcBlend, uint32_t(gfx::Blend::One));
        device->SetRenderState(gfx::RenderState::DestBlend, uint32_t(gfx::Blend::Zero));
    } else {
        device->SetRenderState(gfx::RenderState::ZEnable, 0);
    }
    // A face wholly outside one side of the view has no pixel to give: its draw is left out.
    gfx::Matrix world = gfx::MatrixIdentity(), view = gfx::MatrixIdentity(), projection = gfx::MatrixIdentity();
    device->GetTransform(gfx::TransformType::World, &world);
    device->GetTransform(gfx::TransformType::View, &view);
    device->GetTransform(gfx::TransformType::Projection, &projection);
    const gfx::Matrix toClip = gfx::MatrixMultiply(gfx::MatrixMultiply(world, view), projection);
    for (int f = 0; f < 6; ++f) {
        // A missing side keeps the face before it; a missing bottom takes the top.
        if (f == 0) device->SetTexture(0, s.skyboxFace[0]);
        else if (f < 5 && s.skyboxFace[f]) device->SetTexture(0, s.skyboxFace[f]);
        else if (f == 5) device->SetTexture(0, s.skyboxFace[5] ? s.skyboxFace[5] : s.skyboxFace[0]);
        uint32_t outside = 0x3F;                     // the sides all four corners are beyond
        for (int k = 0; k < 4; ++k) {
            const gfx::Vec3 corner = {ex + SkyCorners[f][k][0], ey + SkyCorners[f][k][1], ez + SkyCorners[f][k][2]};
            const gfx::Vec4 c = gfx::Vec3Transform(corner, toClip);
            outside &= uint32_t(c.x < -c.w) | uint32_t(c.x > c.w) << 1 | uint32_t(c.y < -c.w) << 2 |
                       uint32_t(c.y > c.w) << 3 | uint32_t(c.z < 0) << 4 | uint32_t(c.z > c.w) << 5;
        }
        if (outside) continue;
        if (gfx::Failed(device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 4 * f, 4,
                                                     s.indexCursor + 6 * f, 2)))
            LogWarning("Nezdarilo se vykresleni polygonu skyboxu.");
    }
    if (behind) {
        device->SetRenderState(gfx::RenderState::ZWriteEnable, 1);
        device->SetViewport(drawn);
    } else {
        device->SetRenderState(gfx::RenderState::ZEnable, 1);
    }
    s.vertexCursor += 24;
    s.indexCursor += 36;
    return 12;
}
