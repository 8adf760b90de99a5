// Drawing the particles on the recording device: the quads in the vertex buffer, the static
// index buffer, the two draws with their blending, failures, and the buffers across a reset.
#include <cmath>
#include <cstring>

#include "tests/effects/EffectsFixture.h"

using namespace effectstest;

namespace {

// Checks what DrawEffects hands to the device when particles are placed by hand at known ages.
// Drawing loads these two definitions and opens a scene, then a test fills particle slots, draws,
// and reads back the vertex buffer and the recorded calls. Definition 0 carries distinct start and
// end colours, alphas and sizes, so interpolation shows in the numbers; definition 1 keeps mostly
// defaults and draws in the other layer. Later tests make the lock, the draws and buffer creation
// fail, comparing log rows taken since the last Mark or NewRows.
const std::string Defs = ParticleBlock("zivotnost 100 barva1 200, 100, 0 alpha1 250 barva2 0, 100, 200 alpha2 50 "
                                  "velikost1 10 velikost2 30 gravitace 5 textura 6 napovrch 0 delka 0") +
                         ParticleBlock("zivotnost 1000 textura 1 delka 0") + "endoffile";

// Load must run first in a test, since it creates the game that the other helpers reach into. Its
// Mark drops the loading rows, so the first NewRows holds just what the test caused.
class Drawing : public EffectsGame {
protected:
    void Load()
    {
        Start(Defs, EffectBlock() + "endoffile");
        game->LoadEffects();
        game->device->BeginScene();                  // the frame draws the effects inside its scene
        Mark();
    }
    // One live particle of definition def in its layer, at a known age and velocity.
    Particle& Place(int layer, int slot, uint8_t emitter, uint16_t age, float vx, float vy, float vz)
    {
        // Only owner, age and velocity are written; colours and alphas keep what the slot held.
        // The reference lets a caller that checks colours fill them in, as emission would have
        // done.
        Particle& p = game->effects.particles[layer][slot];
        p.owner = emitter;
        p.age = age;
        p.velocity[0] = vx;
        p.velocity[1] = vy;
        p.velocity[2] = vz;
        return p;
    }
    // Copies the first count vertices out of the buffer, so they can be compared after the unlock.
    // The lock made here is a device call too, so a test counting DrawEffects' locks must collect
    // them beforehand.
    std::vector<EffectVertex> Vertices(size_t count)
    {
        void* data = nullptr;
        EXPECT_EQ(game->effects.vertexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
        std::vector<EffectVertex> v(count);
        std::memcpy(v.data(), data, count * sizeof(EffectVertex));
        game->effects.vertexBuffer->Unlock();
        return v;
    }
    // Returns positions in the call list, not the calls, because a position serves both Call, for
    // the arguments, and StateAt, for the render state in force at that moment.
    std::vector<size_t> CallsOf(gfx::CallKind kind)
    {
        std::vector<size_t> out;
        for (size_t i = 0; i < Device()->CallCount(); ++i)
            if (Device()->Call(i).kind == kind) out.push_back(i);
        return out;
    }
};

} // namespace

TEST_F(Drawing, TheStaticIndexBufferHoldsTwoTrianglesAQuad)
{
    Load();
    void* data = nullptr;
    ASSERT_EQ(game->effects.indexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
    const uint16_t* index = static_cast<const uint16_t*>(data);
    // An index is 16 bits, hence two bytes each.
    EXPECT_EQ(game->effects.indexBuffer->Desc().size, uint32_t(EffectIndices * 2));
    EXPECT_EQ(game->effects.vertexBuffer->Desc().size, uint32_t(EffectVertices * EffectVertexBytes));
    for (int q = 0; q < EffectVertices / 4; ++q) {
        // Quad 1, for example, is 4, 5, 6 and 5, 7, 6: the two triangles share the diagonal
        // between its second and third vertices. DrawEffects must therefore write the corners in
        // the order checked in the next test.
        const uint16_t expected[6] = {uint16_t(4 * q), uint16_t(4 * q + 1), uint16_t(4 * q + 2),
                                      uint16_t(4 * q + 1), uint16_t(4 * q + 3), uint16_t(4 * q + 2)};
        ASSERT_EQ(std::memcmp(index + 6 * q, expected, sizeof expected), 0) << q;
    }
    game->effects.indexBuffer->Unlock();
}

TEST_F(Drawing, ParticlesBecomeCameraFacingQuadsInTwoDrawsBlendedThenAdditive)
{
    Load();
    EffectSystem& fx = game->effects;
    ASSERT_TRUE(game->StartEmitter(100, 200, 300, 0, 0, 0, 0));
    ASSERT_TRUE(game->StartEmitter(0, 0, 0, 1, 0, 0, 0));
    // The reset finishes both emitters but leaves the used counter at 2, so slots 0 and 1 can be
    // rewritten by hand with age 0 and definitions 0 and 1.
    game->ResetEffects();                                           // only the particles placed below live
    fx.emitters[0] = {{100, 200, 300}, 0, 0, {}};
    fx.emitters[1] = {{0, 0, 0}, 0, 1, {}};
    Particle& a = Place(0, 5, 0, 25, 1, 2, 3);
    // A particle carries its own colours, normally set at emission. This one was placed by hand,
    // so they are copied from its definition.
    for (int c = 0; c < 3; ++c) {
        a.startColour[c] = fx.particleDefs[0].startColour[c];
        a.endColour[c] = fx.particleDefs[0].endColour[c];
    }
    a.startAlpha = 250;
    a.endAlpha = 50;
    Place(1, 0, 1, 10, 0, 0, 0);
    // The last of the layer's 70 slots, so a loop that stopped early would lose a quad.
    Place(1, 69, 1, 20, 0, 0, 0);
    game->yaw = 0.5;
    Device()->ClearCalls();
    game->DrawEffects();
    // Collected before Vertices is called, as that locks the buffer once more.
    std::vector<size_t> locks = CallsOf(gfx::CallKind::Lock);
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(Device()->Call(locks[0]).args[2], gfx::Lock::Discard);

    // Layer 0 first, then layer 1 in slot order.
    std::vector<EffectVertex> v = Vertices(12);
    // At age 25 of a life of 100 the start value weighs 75 and the end value 25: size (750 + 750)
    // / 100 = 15.
    const float h = (10.0f * 75 + 30.0f * 25) / 100;                // 15
    // The centre is the emitter's position plus velocity times age times 0.1, and gravity grows
    // with the square of the age: y is 200 + 5 - 0.625 = 204.375.
    const float mx = 100 + 1 * 25 * 0.1f, my = 200 + 2 * 25 * 0.1f - 25.0f * 25 * 5 * 0.0002f, mz = 300 + 3 * 25 * 0.1f;
    const float cs = std::cos(0.5f), sn = std::sin(0.5f);
    // The same 75 to 25 weights give alpha 200, red 150, green 100 and blue 50, packed with alpha
    // in the top byte.
    const uint32_t colour = uint32_t((250 * 75 + 50 * 25) / 100) << 24 | uint32_t((200 * 75) / 100) << 16 |
                            uint32_t(100) << 8 | uint32_t((200 * 25) / 100);
    // Texture 6 in an atlas of four cells a row is column 2, row 1. Each edge is drawn in by
    // 1/256.
    const float u0 = 2.0f / 4 + 1.0f / 256, u1 = 3.0f / 4 - 1.0f / 256, t0 = 1.0f / 4 + 1.0f / 256, t1 = 2.0f / 4 - 1.0f / 256;
    // The yaw turns the quad about the vertical axis: the half width is split between x and z by
    // cosine and sine, while y takes the full half height.
    const EffectVertex expected[4] = {{mx + cs * h, my - h, mz - sn * h, colour, u0, t0},
                                      {mx - cs * h, my - h, mz + sn * h, colour, u1, t0},
                                      {mx + cs * h, my + h, mz - sn * h, colour, u0, t1},
                                      {mx - cs * h, my + h, mz + sn * h, colour, u1, t1}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(v[size_t(k)].x, expected[k].x);
        EXPECT_FLOAT_EQ(v[size_t(k)].y, expected[k].y);
        EXPECT_FLOAT_EQ(v[size_t(k)].z, expected[k].z);
        EXPECT_EQ(v[size_t(k)].colour, expected[k].colour);
        EXPECT_FLOAT_EQ(v[size_t(k)].u, expected[k].u);
        EXPECT_FLOAT_EQ(v[size_t(k)].v, expected[k].v);
    }
    EXPECT_FLOAT_EQ(v[4].u, 1.0f / 4 + 1.0f / 256);                 // cell 1 of the second layer
    EXPECT_FLOAT_EQ(v[4].y, -20.0f);                                // size 20, at the emitter

    std::vector<size_t> draws = CallsOf(gfx::CallKind::DrawIndexedPrimitive);
    ASSERT_EQ(draws.size(), 2u);
    const gfx::RecordedCall& d0 = Device()->Call(draws[0]);
    const gfx::RecordedCall& d1 = Device()->Call(draws[1]);
    // After the primitive type come the minimum index, vertex count, start index and triangle
    // count. Layer 0 has one quad (4 vertices, 2 triangles), layer 1 has two (8 and 4).
    EXPECT_EQ(std::vector<uint32_t>(d0.args, d0.args + 5), (std::vector<uint32_t>{4, 0, 4, 0, 2}));
    EXPECT_EQ(std::vector<uint32_t>(d1.args, d1.args + 5), (std::vector<uint32_t>{4, 0, 8, 0, 4}));
    EXPECT_EQ(d0.binding.baseVertex, 0u);
    // The base vertex steps over layer 0's four vertices, which lets both draws read the static
    // index buffer from its start.
    EXPECT_EQ(d1.binding.baseVertex, 4u);
    EXPECT_EQ(d0.binding.textures[0], fx.atlas);
    EXPECT_EQ(d0.binding.textures[1], nullptr);
    EXPECT_EQ(d0.binding.stride, EffectVertexBytes);
    EXPECT_EQ(d0.binding.fvf, EffectFvf);
    using gfx::RenderState;
    using gfx::TextureStageState;
    // Both lambdas read the state as it stood at a given call; the texture stage is stage 0.
    auto rs = [&](size_t call, RenderState s) { return Device()->StateAt(call).state.renderStates[int(s)]; };
    auto ts = [&](size_t call, TextureStageState s) { return Device()->StateAt(call).state.stageStates[0][int(s)]; };
    EXPECT_EQ(rs(draws[0], RenderState::ZWriteEnable), 0u);
    EXPECT_EQ(rs(draws[0], RenderState::SrcBlend), uint32_t(gfx::Blend::SrcAlpha));
    EXPECT_EQ(rs(draws[0], RenderState::DestBlend), uint32_t(gfx::Blend::InvSrcAlpha));
    EXPECT_EQ(rs(draws[1], RenderState::DestBlend), uint32_t(gfx::Blend::One));
    // Colour and alpha name their arguments in opposite order, but both operations multiply, so
    // each result is texture times vertex colour.
    EXPECT_EQ(ts(draws[0], TextureStageState::ColorArg1), gfx::TextureArg::Texture);
    EXPECT_EQ(ts(draws[0], TextureStageState::ColorArg2), gfx::TextureArg::Diffuse);
    EXPECT_EQ(ts(draws[0], TextureStageState::AlphaArg1), gfx::TextureArg::Diffuse);
    EXPECT_EQ(ts(draws[0], TextureStageState::AlphaArg2), gfx::TextureArg::Texture);
    EXPECT_EQ(ts(draws[0], TextureStageState::ColorOp), uint32_t(gfx::TextureOp::Modulate));
    EXPECT_EQ(ts(draws[0], TextureStageState::AlphaOp), uint32_t(gfx::TextureOp::Modulate));
    // DrawEffects must put back what it changed, or whatever is drawn next would inherit the
    // additive blending and leave no depth.
    const gfx::DeviceState& after = Device()->State();
    EXPECT_EQ(after.renderStates[int(RenderState::ZWriteEnable)], 1u);
    EXPECT_EQ(after.renderStates[int(RenderState::DestBlend)], uint32_t(gfx::Blend::Zero));
    EXPECT_EQ(after.stageStates[0][int(TextureStageState::AlphaArg1)], gfx::TextureArg::Texture);
    EXPECT_EQ(NewRows(), Rows{});

    // Only layer 1: one draw, from the start of the buffer.
    fx.particles[0][5].age = uint16_t(FinishedAge);
    Device()->ClearCalls();
    game->DrawEffects();
    draws = CallsOf(gfx::CallKind::DrawIndexedPrimitive);
    ASSERT_EQ(draws.size(), 1u);
    // With no quad of layer 0 ahead of it, layer 1 starts at vertex 0 instead of 4.
    EXPECT_EQ(Device()->Call(draws[0]).binding.baseVertex, 0u);
    // Nothing alive: the lock, and no draw or state change.
    game->ResetEffects();
    Device()->ClearCalls();
    game->DrawEffects();
    EXPECT_EQ(CallsOf(gfx::CallKind::Lock).size(), 1u);
    EXPECT_EQ(CallsOf(gfx::CallKind::SetRenderState).size(), 0u);
}

TEST_F(Drawing, AFailedLockOrDrawIsLoggedAndTheStateIsUntouched)
{
    Load();
    ASSERT_TRUE(game->StartEmitter(0, 0, 0, 0, 0, 0, 0));
    ASSERT_TRUE(game->StartEmitter(0, 0, 0, 1, 0, 0, 0));
    game->UpdateEffects(17);
    game->UpdateEffects(17);                                        // two particles in each layer
    Device()->failures.lock = gfx::Result::Fail;
    game->DrawEffects();
    EXPECT_EQ(NewRows(), (Rows{"Error: Chyba pri lockovani vertex bufferu."}));
    Device()->failures.lock = gfx::Result::Ok;
    // The lock works again, so drawing reaches the two calls. Both layers report, which shows that
    // a failure in the first does not stop the second.
    Device()->failures.draw = gfx::Result::InvalidCall;
    game->DrawEffects();
    const std::string name = gfx::ResultName(gfx::Result::InvalidCall);
    // Two particles a layer make 8 vertices and 4 triangles. The 8 after minindex in the later row
    // is the number of vertices the first layer put ahead.
    EXPECT_EQ(NewRows(),
              (Rows{"Warning: Nezdarilo se vykresleni 4 polygonu efektu (top) - minindex: 0 vertices: 8, startindex: 0.",
                    "Error: " + name,
                    "Warning: Nezdarilo se vykresleni 4 polygonu efektu - minindex: 8 vertices: 8, startindex: 0.",
                    "Error: " + name}));
    Device()->failures.draw = gfx::Result::Ok;
}

TEST_F(Drawing, TheBuffersGoWithALostDeviceAndComeBackAfterTheReset)
{
    Load();
    gfx::Texture* atlas = game->effects.atlas;
    // Direct3D refuses a reset while default-pool resources are alive. The count is compared again
    // at the end: a lower one means something was not recreated, a higher one that something was
    // kept.
    const uint32_t live = Device()->LiveDefaultPoolResources();
    Device()->LoseDevice();
    Device()->RegainDevice();
    ASSERT_TRUE(game->RestoreDevice());
    Rows rows = NewRows();
    // Gives the row's position, or rows.size() if it was not logged; the ASSERT_LT checks catch
    // that before the position is used.
    auto at = [&](const std::string& r) { return std::find(rows.begin(), rows.end(), r) - rows.begin(); };
    const long released = at("Uvolnuju buffery efektu...");
    ASSERT_LT(size_t(released), rows.size());
    const Rows created = {"Vytvarim Vertex Buffer pro efekty.", "Vytvarim Index Buffer pro efekty",
                          N + "Plnim staticky index buffer..."};
    const long made = at(created[0]);
    // Keeps the three-row range below inside the vector.
    ASSERT_LT(size_t(made + 2), rows.size());
    EXPECT_LT(released, made);
    EXPECT_EQ(Rows(rows.begin() + made, rows.begin() + made + 3), created);
    EXPECT_NE(game->effects.vertexBuffer, nullptr);
    EXPECT_NE(game->effects.indexBuffer, nullptr);
    EXPECT_EQ(game->effects.atlas, atlas);
    EXPECT_EQ(Device()->LiveDefaultPoolResources(), live);

    // A device that makes no buffers: each failure has its row and drawing then fails at the lock.
    Device()->failures.create = gfx::Result::OutOfVideoMemory;
    game->ReleaseEffectBuffers();
    EXPECT_FALSE(game->CreateEffectBuffers());
    // No index buffer row: creation gives up as soon as the vertex buffer fails.
    EXPECT_EQ(NewRows(), (Rows{"Uvolnuju buffery efektu...", "Vytvarim Vertex Buffer pro efekty.",
                               "Error: Nepodarilo se vytvorit Vertex buffer pro efekty."}));
    EXPECT_EQ(game->resourceHolders[int(ResourceSlot::Effects)], nullptr);
    Device()->failures.create = gfx::Result::Ok;
    // Creation would work again, but nobody has retried it, so drawing meets no vertex buffer and
    // logs the same row as for a failed lock.
    game->DrawEffects();
    EXPECT_EQ(NewRows(), (Rows{"Error: Chyba pri lockovani vertex bufferu."}));
    Device()->failures.lock = gfx::Result::Fail;
    // Here both buffers are created and filling the index buffer fails, which makes the whole
    // creation return false.
    EXPECT_FALSE(game->CreateEffectBuffers());
    EXPECT_EQ(NewRows(), (Rows{"Vytvarim Vertex Buffer pro efekty.", "Vytvarim Index Buffer pro efekty",
                               N + "Plnim staticky index buffer...", "Error: Effects Indexbuffer nicht locked"}));
    Device()->failures.lock = gfx::Result::Ok;
}
