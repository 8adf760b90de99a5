// The sky box: its faces found in the objects archive (JPEG before BMP), reduced by the texture
// detail, a missing first face switching it off and other missing faces borrowing a neighbour's
// picture, the cube drawn around the eye at the far plane, and faces out of view left out.
#include "tests/objects/ObjectFixture.h"
#include "tools/formats/Media.h"
#include "tools/formats/Pak.h"

using namespace objtest;

namespace {

class Skybox : public ObjectGame {
protected:
    // objects.pak with the given faces of level 1: 'j' JPEG, 'b' BMP, '-' none, 'B' a BMP past the buffer.
    void WriteFaces(const char* kinds, int size = 128)
    {
        std::vector<fmt::PakEntry> entries;
        for (int f = 0; f < 6; ++f) {
            fmt::Image img(kinds[f] == 'B' ? 420 : size, kinds[f] == 'B' ? 420 : size);
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x) img.Set(x, y, uint8_t(40 * f), 100, 200);
            fmt::Bytes bytes;
            if (kinds[f] == 'j') fmt::WriteJpeg(img, 90, &bytes);
            else if (kinds[f] == 'b' || kinds[f] == 'B') fmt::WriteBmp(img, &bytes);
            else continue;
            entries.push_back({"skybox1" + std::to_string(f) + (kinds[f] == 'j' ? ".jpg" : ".bmp"), bytes});
        }
        fmt::Bytes pak;
        std::string error;
        ASSERT_TRUE(fmt::WritePak(entries, &pak, &error)) << error;
        ASSERT_TRUE(h->WriteFile("data/objects.pak", pak.data(), pak.size()));
    }
    // A view that holds the whole cube, so every face is drawn: straight down the axes, orthographic.
    void WholeCubeInView()
    {
        game->device->SetTransform(gfx::TransformType::World, gfx::MatrixIdentity());
        game->device->SetTransform(gfx::TransformType::View, gfx::MatrixIdentity());
        game->device->SetTransform(gfx::TransformType::Projection, gfx::MatrixOrthoLH(4000, 4000, -2000, 2000));
    }
    std::vector<const gfx::Texture*> FaceTexturesDrawn()
    {
        std::vector<const gfx::Texture*> out;
        for (size_t i = 0; i < Device()->CallCount(); ++i)
            if (Device()->Call(i).kind == gfx::CallKind::DrawIndexedPrimitive) out.push_back(Device()->StateAt(i).textures[0]);
        return out;
    }
};

TEST_F(Skybox, SixFacesLoadReducedByTheTextureDetail)
{
    Start(2);
    WriteFaces("jjjjjb");
    gSettings.textures = 1;
    game->level = 1;
    size_t mark = Mark();
    EXPECT_TRUE(game->LoadSkybox());
    EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{"Nahravam Skybox...", "Skybox nahrany OK..."}));
    for (int f = 0; f < 6; ++f) {
        const gfx::Texture* t = game->objects.skyboxFace[f];
        ASSERT_NE(t, nullptr) << f;
        EXPECT_EQ(t->LevelCount(), 1u);
        EXPECT_EQ(t->LevelDesc(0).width, 64u);
        EXPECT_EQ(t->LevelDesc(0).format, gfx::Format::R5G6B5);
    }
    // Loading again replaces the six; releasing the objects frees them.
    const uint32_t live = Device()->LiveResources();
    EXPECT_TRUE(game->LoadSkybox());
    EXPECT_EQ(Device()->LiveResources(), live);
    game->ReleaseObjects(false);
    EXPECT_EQ(Device()->LiveResources(), live - 6);
    EXPECT_NE(game->objects.vertexBuffer, nullptr);  // the buffers stay unless asked
}

TEST_F(Skybox, WithoutTheFirstFaceTheLevelHasNoSkyBox)
{
    Start(2);
    WriteFaces("-jjjjj");
    game->level = 1;
    size_t mark = Mark();
    EXPECT_FALSE(game->LoadSkybox());
    EXPECT_EQ(RowsSince(mark),
              (std::vector<std::string>{"Nahravam Skybox...", "Skybox texture 0 nicht loaded. Vypinam skybox."}));
    EXPECT_FALSE(game->objects.skyboxPresent);
    EXPECT_EQ(game->DrawSkybox(), 0);
    // Switched off, nothing is read and nothing is drawn; the load still counts as done.
    gSettings.skybox = 0;
    mark = Mark();
    EXPECT_TRUE(game->LoadSkybox());
    EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{"Nahravam Skybox..."}));
    for (const gfx::Texture* t : game->objects.skyboxFace) EXPECT_EQ(t, nullptr);
}

TEST_F(Skybox, MissingSidesKeepTheFaceBeforeAndAMissingBottomTakesTheTop)
{
    Start(2);
    WriteFaces("jjb-jB");                            // face 3 missing, face 5 too large to read
    game->level = 1;
    size_t mark = Mark();
    EXPECT_TRUE(game->LoadSkybox());
    EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{"Nahravam Skybox...", "Skybox texture 3 nicht loaded.",
                                                         "Error: Nedostal jsem info o souboru skybox15.bmp",
                                                         "Skybox texture 5 nicht loaded.", "Skybox nahrany OK..."}));
    const ObjectSystem& s = game->objects;
    WholeCubeInView();
    game->device->BeginScene();
    Device()->ClearCalls();
    EXPECT_EQ(game->DrawSkybox(), 12);
    game->device->EndScene();
    EXPECT_EQ(FaceTexturesDrawn(), (std::vector<const gfx::Texture*>{s.skyboxFace[0], s.skyboxFace[1], s.skyboxFace[2],
                                                                     s.skyboxFace[2], s.skyboxFace[4], s.skyboxFace[0]}));
}

TEST_F(Skybox, TheCubeIsDrawnAroundTheEyeAtTheFarPlane)
{
    Start(0);
    WriteFaces("jjjjjj", 16);
    game->level = 1;
    ASSERT_TRUE(game->LoadSkybox());
    game->position[0] = 1000;
    game->position[1] = 90;
    game->position[2] = -500;
    game->objects.vertexCursor = 100;
    game->objects.indexCursor = 300;
    WholeCubeInView();
    game->device->BeginScene();
    game->device->SetRenderState(gfx::RenderState::SrcBlend, uint32_t(gfx::Blend::One));   // as a lightmap pass leaves it
    game->device->SetRenderState(gfx::RenderState::DestBlend, uint32_t(gfx::Blend::One));
    Device()->ClearCalls();
    EXPECT_EQ(game->DrawSkybox(), 12);
    game->device->EndScene();
    EXPECT_EQ(game->objects.vertexCursor, 124u);
    EXPECT_EQ(game->objects.indexCursor, 336u);

    void* p = nullptr;
    game->objects.vertexBuffer->Lock(0, 0, &p, gfx::Lock::ReadOnly);
    game->objects.vertexBuffer->Unlock();
    const float* v = static_cast<const float*>(p) + 100 * 5;
    // Face 0, the top: (-50, 62, -50) (0.01, 0.99) first, (50, 62, 50) (0.99, 0.01) last.
    EXPECT_EQ(std::vector<float>(v, v + 5), (std::vector<float>{950, 152, -550, 0.01f, 0.99f}));
    EXPECT_EQ(std::vector<float>(v + 15, v + 20), (std::vector<float>{1050, 152, -450, 0.99f, 0.01f}));
    // Face 5, the bottom, last corner (-50, -38, 50).
    EXPECT_EQ(std::vector<float>(v + 23 * 5, v + 24 * 5), (std::vector<float>{950, 52, -450, 0.99f, 0.01f}));
    game->objects.indexBuffer->Lock(0, 0, &p, gfx::Lock::ReadOnly);
    game->objects.indexBuffer->Unlock();
    const uint16_t* ix = static_cast<const uint16_t*>(p) + 300;
    EXPECT_EQ(std::vector<uint16_t>(ix + 6, ix + 12), (std::vector<uint16_t>{6, 7, 5, 4, 6, 5}));

    int face = 0;
    for (size_t i = 0; i < Device()->CallCount(); ++i) {
        const gfx::RecordedCall& c = Device()->Call(i);
        if (c.kind != gfx::CallKind::DrawIndexedPrimitive) continue;
        EXPECT_EQ(c.args[1], 4u * face);
        EXPECT_EQ(c.args[2], 4u);
        EXPECT_EQ(c.args[3], 300u + 6 * face);
        EXPECT_EQ(c.args[4], 2u);
        EXPECT_EQ(c.binding.baseVertex, 100u);
        const gfx::RecordedState st = Device()->StateAt(i);
        // Tested against the level's depth, written nowhere, all of it at the far plane.
        EXPECT_EQ(st.state.renderStates[int(gfx::RenderState::ZEnable)], 1u);
        EXPECT_EQ(st.state.renderStates[int(gfx::RenderState::ZWriteEnable)], 0u);
        EXPECT_EQ(st.state.viewport.minZ, 1.0f);
        EXPECT_EQ(st.state.viewport.maxZ, 1.0f);
        EXPECT_EQ(st.state.viewport.y, game->viewport.y);
        EXPECT_EQ(st.state.renderStates[int(gfx::RenderState::SrcBlend)], uint32_t(gfx::Blend::One));   // replaces
        EXPECT_EQ(st.state.renderStates[int(gfx::RenderState::DestBlend)], uint32_t(gfx::Blend::Zero));
        EXPECT_EQ(st.state.stageStates[0][int(gfx::TextureStageState::ColorOp)], uint32_t(gfx::TextureOp::SelectArg1));
        EXPECT_EQ(st.state.stageStates[0][int(gfx::TextureStageState::AlphaOp)], uint32_t(gfx::TextureOp::SelectArg1));
        ++face;
    }
    EXPECT_EQ(face, 6);
    EXPECT_EQ(Device()->State().renderStates[int(gfx::RenderState::ZEnable)], 1u);
    EXPECT_EQ(Device()->State().renderStates[int(gfx::RenderState::ZWriteEnable)], 1u);
    EXPECT_EQ(Device()->State().viewport.minZ, game->viewport.minZ);
    EXPECT_EQ(Device()->State().viewport.maxZ, game->viewport.maxZ);

    // Without a depth buffer nothing could keep it behind the level: it goes first, without depth.
    game->presentParams.enableAutoDepthStencil = false;
    game->device->BeginScene();
    Device()->ClearCalls();
    EXPECT_EQ(game->DrawSkybox(), 12);
    game->device->EndScene();
    face = 0;
    for (size_t i = 0; i < Device()->CallCount(); ++i) {
        if (Device()->Call(i).kind != gfx::CallKind::DrawIndexedPrimitive) continue;
        EXPECT_EQ(Device()->StateAt(i).state.renderStates[int(gfx::RenderState::ZEnable)], 0u);
        ++face;
    }
    EXPECT_EQ(face, 6);
    EXPECT_EQ(Device()->State().renderStates[int(gfx::RenderState::ZEnable)], 1u);
}

} // namespace

// Behind the level only with a depth buffer and a level that cannot blend.
TEST_F(Skybox, GoesBehindTheLevelOnlyWhereThePictureCannotChange)
{
    Start(0);
    struct Case { bool depth, level, clearTexels; uint8_t lights; bool multitexture, behind; };
    const Case cases[] = {
        {true, false, false, 1, false, true},        // no level: nothing to go behind
        {true, true, false, 1, true, true},
        {true, true, false, 0, false, true},         // one stage, but no lightmap pass
        {true, true, true, 1, true, false},          // a grate
        {true, true, false, 1, false, false},        // the lightmaps added in a second pass
        {false, true, false, 1, true, false},
        {false, false, false, 0, true, false},
    };
    const bool multitexture = gCard.multitexture;
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        game->presentParams.enableAutoDepthStencil = c.depth;
        delete game->levelMap;
        game->levelMap = c.level ? new LevelMap(game->device) : nullptr;
        if (game->levelMap) game->levelMap->clearTexels = c.clearTexels;
        gSettings.lights = c.lights;
        gCard.multitexture = c.multitexture;
        EXPECT_EQ(game->SkyBehindLevel(), c.behind);
    }
    gCard.multitexture = multitexture;
}

TEST_F(Skybox, FacesWhollyOutOfViewAreNotDrawn)
{
    Start(0);
    WriteFaces("jjjjjj", 16);
    game->level = 1;
    ASSERT_TRUE(game->LoadSkybox());
    const ObjectSystem& s = game->objects;
    game->position[0] = 1000;
    game->position[1] = 90;
    game->position[2] = -500;
    game->pitch = 0;
    struct Case {
        double yaw;
        std::vector<int> faces;
    };
    // Level, the top and the bottom lie beyond the upper and lower sides of the view; the face
    // behind, beyond the near plane.
    const Case cases[] = {{0.0, {2, 3, 4}}, {1.5707963, {1, 2, 3}}, {3.1415926, {1, 2, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        game->yaw = c.yaw;
        game->SetCamera();
        game->device->BeginScene();
        Device()->ClearCalls();
        EXPECT_EQ(game->DrawSkybox(), 12);
        game->device->EndScene();
        std::vector<const gfx::Texture*> want;
        for (int f : c.faces) want.push_back(s.skyboxFace[f]);
        EXPECT_EQ(FaceTexturesDrawn(), want);
    }
    // Looking steeply up ahead: the top and the sides ahead and beside, not the one behind nor the bottom.
    game->yaw = 0;
    game->pitch = 1.4;
    game->SetCamera();
    game->device->BeginScene();
    Device()->ClearCalls();
    game->DrawSkybox();
    game->device->EndScene();
    EXPECT_EQ(FaceTexturesDrawn(), (std::vector<const gfx::Texture*>{s.skyboxFace[0], s.skyboxFace[2], s.skyboxFace[3],
                                                                     s.skyboxFace[4]}));
}
