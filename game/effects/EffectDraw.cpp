// Drawing the particles: the dynamic vertex buffer of 140 quads, the static index buffer, and
// their lifetime across device resets.
#include <cmath>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "platform/gfx/Device.h"

// The holder only forwards to its game, so game must be set before the holder goes into a slot;
// CreateEffectBuffers does it in that order.
void EffectBufferHolder::ReleaseBuffers() { game->ReleaseEffectBuffers(); }
void EffectBufferHolder::RestoreBuffers() { game->RestoreEffectBuffers(); }

// Shared by the full release, the release before a reset and the start of CreateEffectBuffers. The
// slot comes by reference and is cleared only if it holds this system's own holder. Partly created
// buffers are fine, as each pointer is tested by itself.
void FreeEffectBuffers(EffectSystem& fx, DeviceResources*& slot)
{
    if (fx.vertexBuffer) fx.vertexBuffer->Release();
    if (fx.indexBuffer) fx.indexBuffer->Release();
    fx.vertexBuffer = nullptr;
    fx.indexBuffer = nullptr;
    if (slot == &fx.holder) slot = nullptr;
}

bool Game::CreateEffectBuffers()
{
    // Zero asks Direct3D to evict all managed resources from video memory, which makes room for
    // the default-pool buffers created below. They are loaded again when next used.
    if (device) device->ResourceManagerDiscardBytes(0);
    // With effects off there is nothing to create, which counts as success; a missing device does
    // not.
    if (gSettings.effects == 0) return true;
    if (!device) return false;
    DeviceResources*& slot = resourceHolders[static_cast<int>(ResourceSlot::Effects)];
    FreeEffectBuffers(effects, slot);
    effects.holder.game = this;

    LogInfo("Vytvarim Vertex Buffer pro efekty.");
    if (gfx::Failed(device->CreateVertexBuffer(EffectVertices * EffectVertexBytes,
                                               gfx::Usage::Dynamic | gfx::Usage::WriteOnly, EffectFvf,
                                               gfx::Pool::Default, &effects.vertexBuffer)) ||
        !effects.vertexBuffer) {
        effects.vertexBuffer = nullptr;
        LogError("Nepodarilo se vytvorit Vertex buffer pro efekty.");
        return false;
    }
    // Registered as soon as the first default-pool buffer exists. If the index buffer then fails,
    // the vertex buffer is still known to the reset, which cannot succeed while such a buffer is
    // alive.
    slot = &effects.holder;

    LogInfo("Vytvarim Index Buffer pro efekty");
    // Two bytes for each 16-bit index.
    if (gfx::Failed(device->CreateIndexBuffer(EffectIndices * 2, gfx::Usage::WriteOnly, gfx::Format::Index16,
                                              gfx::Pool::Default, &effects.indexBuffer)) ||
        !effects.indexBuffer) {
        effects.indexBuffer = nullptr;
        LogError("Nepodarilo se vytvorit Index buffer pro efekty.");
        return false;
    }
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Plnim staticky index buffer...");
    void* data = nullptr;
    if (gfx::Failed(effects.indexBuffer->Lock(0, 0, &data, 0)) || !data) {
        LogError("Effects Indexbuffer nicht locked");
        return false;
    }
    uint16_t* index = static_cast<uint16_t*>(data);
    // Two triangles per quad, sharing the edge between its second and third vertex and wound the
    // same way. Quad 1 gets 4, 5, 6 and 5, 7, 6. The pattern never changes, so it is written once
    // per creation.
    for (uint16_t q = 0; q < EffectVertices / 4; ++q) {
        const uint16_t v = uint16_t(4 * q);
        const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 3), uint16_t(v + 2)};
        for (int k = 0; k < 6; ++k) *index++ = quad[k];
    }
    effects.indexBuffer->Unlock();
    return true;
}

void Game::ReleaseEffectBuffers()
{
    LogDetail("Uvolnuju buffery efektu...");
    FreeEffectBuffers(effects, resourceHolders[static_cast<int>(ResourceSlot::Effects)]);
}

void Game::RestoreEffectBuffers() { CreateEffectBuffers(); }

void Game::DrawEffects()
{
    EffectSystem& fx = effects;
    // Cleared first, so that each early return reports no quads.
    fx.quadsDrawn = 0;
    if (gSettings.effects == 0) return;
    void* data = nullptr;
    // Discard hands out fresh memory while the card may still be reading the last frame's
    // vertices. The old contents are lost, so all quads are written anew in each call.
    if (!fx.vertexBuffer || gfx::Failed(fx.vertexBuffer->Lock(0, 0, &data, gfx::Lock::Discard)) || !data) {
        LogError("Chyba pri lockovani vertex bufferu.");
        return;
    }
    EffectVertex* out = static_cast<EffectVertex*>(data);
    // The quads turn about the vertical axis only. At yaw 0 they spread along x; at a quarter turn
    // they spread along z.
    const float cs = std::cos(float(yaw)), sn = std::sin(float(yaw));
    uint32_t quads[ParticleLayers] = {};
    for (int L = 0; L < ParticleLayers; ++L) {
        for (const Particle& p : fx.particles[L]) {
            const Emitter& e = fx.emitters[p.owner];
            const ParticleDef& d = fx.particleDefs[e.particleDef];
            const uint32_t life = d.particleLife, f = p.age;
            // Skips expired particles and also guards the divisions below: with a life of 0 each
            // age is past it.
            if (f >= life) continue;
            const uint32_t w = life - f;
            // Linear blend with weights w and f, which add up to life. Alpha from 200 to 0 over a
            // life of 100 gives, at age 25, (200 * 75 + 0 * 25) / 100 = 150. The four results are
            // packed as alpha, red, green, blue from the top byte down.
            const uint32_t colour = (uint32_t(p.startAlpha * w + p.endAlpha * f) / life) << 24 |
                                    (uint32_t(p.startColour[0] * w + p.endColour[0] * f) / life) << 16 |
                                    (uint32_t(p.startColour[1] * w + p.endColour[1] * f) / life) << 8 |
                                    (uint32_t(p.startColour[2] * w + p.endColour[2] * f) / life);
            const float h = float(d.startSize * w + d.endSize * f) / float(life);
            const float age = float(f);
            // The position is worked out from the age instead of being accumulated, and starts
            // from the emitter's current position. Velocity 5 at age 10 moves 5 * 10 * 0.1 = 5
            // units; gravity 100 then lowers the particle by 10 * 10 * 100 * 0.0002 = 2.
            const float mx = e.position[0] + p.velocity[0] * age * 0.1f;
            const float my = e.position[1] + p.velocity[1] * age * 0.1f - age * age * float(d.gravity) * 0.0002f;
            const float mz = e.position[2] + p.velocity[2] * age * 0.1f;
            const float col = float(d.atlasCell % 4), row = float(d.atlasCell / 4);
            // The inset of 1/256 on each side keeps texture filtering from picking up the
            // neighbouring cells. Cell 6 is column 2, row 1, so u runs from just above 0.5 to just
            // below 0.75.
            const float u0 = col / 4 + 1.0f / 256, u1 = (col + 1) / 4 - 1.0f / 256;
            const float t0 = row / 4 + 1.0f / 256, t1 = (row + 1) / 4 - 1.0f / 256;
            // h is half the edge, so the quad is 2 * h wide and high. The corner order must match
            // the index pattern from CreateEffectBuffers.
            out[0] = {mx + cs * h, my - h, mz - sn * h, colour, u0, t0};
            out[1] = {mx - cs * h, my - h, mz + sn * h, colour, u1, t0};
            out[2] = {mx + cs * h, my + h, mz - sn * h, colour, u0, t1};
            out[3] = {mx - cs * h, my + h, mz + sn * h, colour, u1, t1};
            out += 4;
            ++quads[L];
        }
    }
    fx.vertexBuffer->Unlock();
    const uint32_t n0 = quads[0], n1 = quads[1];
    fx.quadsDrawn = uint16_t(n0 + n1);
    if (n0 == 0 && n1 == 0) return;

    using gfx::RenderState;
    using gfx::TextureStageState;
    // Particles must not write depth, or a transparent quad would hide what is drawn behind it
    // later.
    device->SetRenderState(RenderState::ZWriteEnable, 0);
    device->SetTexture(1, nullptr);
    device->SetIndices(fx.indexBuffer, 0);
    device->SetStreamSource(0, fx.vertexBuffer, EffectVertexBytes);
    device->SetVertexShader(EffectFvf);
    device->SetTextureStageState(0, TextureStageState::ColorArg1, gfx::TextureArg::Texture);
    device->SetTextureStageState(0, TextureStageState::ColorArg2, gfx::TextureArg::Diffuse);
    // Texture alpha times the particle's own alpha, so the blended colour alpha takes effect.
    device->SetTextureStageState(0, TextureStageState::AlphaArg1, gfx::TextureArg::Diffuse);
    device->SetTextureStageState(0, TextureStageState::AlphaArg2, gfx::TextureArg::Texture);
    device->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(gfx::TextureOp::Modulate));
    device->SetTextureStageState(0, TextureStageState::AlphaOp, uint32_t(gfx::TextureOp::Modulate));
    device->SetRenderState(RenderState::SrcBlend, uint32_t(gfx::Blend::SrcAlpha));
    device->SetRenderState(RenderState::DestBlend, uint32_t(gfx::Blend::InvSrcAlpha));
    device->SetTexture(0, fx.atlas);

    if (n0 > 0) {
        // Layer 0 is blended over the scene. Ten quads make 40 vertices and 20 triangles.
        gfx::Result r = device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 4 * n0, 0, 2 * n0);
        if (gfx::Failed(r)) {
            LogWarning("Nezdarilo se vykresleni %d polygonu efektu (top) - minindex: %d vertices: %d, startindex: %d.",
                       int(2 * n0), 0, int(4 * n0), 0);
            LogError("%s", gfx::ResultName(r));
        }
    }
    // Layer 1 is additive: it only brightens what is behind it, so the order of its quads does not
    // matter.
    device->SetRenderState(RenderState::DestBlend, uint32_t(gfx::Blend::One));
    // Layer 1 vertices follow those of layer 0 in the buffer. The base vertex 4 * n0 is added to
    // each index, so the same index pattern serves again from its start; with n0 = 10 its first
    // quad uses vertices 40 to 43.
    device->SetIndices(fx.indexBuffer, 4 * n0);
    if (n1 > 0) {
        gfx::Result r = device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 4 * n1, 0, 2 * n1);
        if (gfx::Failed(r)) {
            LogWarning("Nezdarilo se vykresleni %d polygonu efektu - minindex: %d vertices: %d, startindex: %d.",
                       int(2 * n1), int(4 * n0), int(4 * n1), 0);
            LogError("%s", gfx::ResultName(r));
        }
    }
    // Puts back depth writing, the destination blend and the first alpha argument for whatever is
    // drawn next.
    device->SetRenderState(RenderState::ZWriteEnable, 1);
    device->SetRenderState(RenderState::DestBlend, uint32_t(gfx::Blend::Zero));
    device->SetTextureStageState(0, TextureStageState::AlphaArg1, gfx::TextureArg::Texture);
}
