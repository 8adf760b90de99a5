// LoadModel and ReloadModels: texture kinds and their order, the alternative texture, phases read
// from the entry's size, texture detail, second loads, extents, and files the loader refuses.
#include <cstring>

#include "game/core/Settings.h"
#include "tests/objects/LoadFixture.h"

using namespace loadtest;

namespace {

// Each picture kind gets its own width, so the width of the finished texture shows which file
// LoadModel picked: 8 for the TGA, 16 for the BMP, 32 for the JPEG. Models 2 and 3 also carry a
// lower-ranked file that must lose.
TEST_F(LoadGame, TheTextureKindsAreTriedJpegBmpTgaAndTheFirstFoundIsUsed)
{
    PutObject("object1.tga", Tga(Flat(8, 8)));       // only a TGA
    PutObject("object2.bmp", Bmp(Flat(16, 16)));     // a BMP and a TGA: the BMP
    PutObject("object2.tga", Tga(Flat(8, 8)));
    PutObject("object3.bmp", Bmp(Flat(16, 16)));     // a JPEG and a BMP: the JPEG
    PutObject("object3.jpg", Jpeg(Flat(32, 32)));
    for (int m = 1; m <= 3; ++m) {
        Put("object" + std::to_string(m) + ".mdl", Mdl(Triangle()));
        Put("object" + std::to_string(m) + ".txt", Text("endoffile"));
    }
    Start(0);
    const uint32_t want[] = {8, 16, 32};
    for (int m = 1; m <= 3; ++m) {
        game->LoadModel(m);
        EXPECT_EQ(Desc(game->objects.mainTexture[m]).width, want[m - 1]) << m;
        EXPECT_TRUE(ModelLoaded(game->objects.models[m]));
    }
    EXPECT_EQ(Complaints(), Rows{});
}

TEST_F(LoadGame, TheAlternativeTextureIsAJpegMadeInSixteenBits)
{
    PutModel(4, Triangle(), "endoffile", true);
    PutModel(5, Triangle(), "endoffile", false);
    // Model 6 is put together by hand because its alternative picture must exist but fail to
    // decode. It also gets no .txt, which brings up the row about default properties.
    PutObject("object6.jpg", Jpeg(Flat(16, 16)));
    PutObject("object6a.jpg", Text("not a picture"));
    Put("object6.mdl", Mdl(Triangle()));
    Start();
    game->LoadModel(4);
    game->LoadModel(5);
    game->LoadModel(6);
    const ObjectSystem& s = game->objects;
    EXPECT_EQ(Desc(s.altTexture[4]).format, gfx::Format::R5G6B5);
    EXPECT_EQ(Desc(s.altTexture[4]).width, 32u);
    EXPECT_EQ(s.altTexture[5], nullptr);
    // A broken alternative picture leaves only its own slot null; the main texture and the rest of
    // the load go on.
    EXPECT_EQ(s.altTexture[6], nullptr);
    EXPECT_NE(s.mainTexture[6], nullptr);
    // Model 4 is loaded first, so its opening rows can be compared by position. The later rows
    // come from three loads, so they are searched for anywhere in the log.
    Rows rows = NewRows();
    EXPECT_EQ(Rows(rows.begin(), rows.begin() + 3), (Rows{N4 + "Nahravam model c. 4", "Nahravam texturu...",
                                                          "Model ma alternativni texturu."}));
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Alt texture nicht loaded."), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Error: Nemuzu ziskat info o texture object6a.jpg."), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Warning: Neexistuje soubor object6.txt, model ma vychozi vlastnosti."),
              rows.end());
}

// The file holds no phase count, so the loader has to work it out from the bytes left after the
// indices. With 3 vertices of 20 bytes a phase takes 60 bytes, behind a 4-byte header and 6 bytes
// of indices.
TEST_F(LoadGame, PhasesAreReadWhileTheEntryLastsAndAtMostTen)
{
    struct Case { int model; int phases; size_t extra; int want; };
    // Model 3 has 4 + 6 + 120 + 50 = 180 bytes: after the first 10, two phases fit and 50 bytes
    // are left over. Model 4 stops one byte short of a second phase, and model 2 offers twelve
    // phases where ten are taken.
    const Case cases[] = {{1, 3, 0, 3}, {2, 12, 0, 10}, {3, 2, 50, 2}, {4, 1, 59, 1}};
    for (const Case& c : cases) {
        // The model is built with ten phases at most; the file for twelve is then stretched with
        // zero bytes to its full 730.
        fmt::Bytes b = Mdl(Triangle(c.phases > 10 ? 10 : c.phases));
        if (c.phases > 10) b.resize(4 + 6 + size_t(c.phases) * 60, 0);   // 4 + 2I + 12 x 20V bytes
        b.resize(b.size() + c.extra, 0);             // a partial phase at the end
        PutObject("object" + std::to_string(c.model) + ".jpg", Jpeg(Flat(8, 8)));
        Put("object" + std::to_string(c.model) + ".mdl", b);
        Put("object" + std::to_string(c.model) + ".txt", Text("endoffile"));
    }
    Start();
    for (const Case& c : cases) {
        Mark();
        game->LoadModel(c.model);
        const ModelDef& m = game->objects.models[c.model];
        EXPECT_EQ(m.phaseCount, c.want) << c.model;
        EXPECT_EQ(m.vertexCount, 3);
        EXPECT_EQ(m.indexCount, 3);
        // The phase after the last one read must be empty. At MaxPhases there is no such element,
        // so the first half of the condition keeps the index inside the array.
        EXPECT_TRUE(m.phases[c.want - 1].size() == 3 && (c.want == MaxPhases || m.phases[c.want].empty())) << c.model;
        // A dropped partial phase is still announced, as its allocation is tried.
        const int tried = c.want + (c.extra ? 1 : 0);
        Rows rows = NewRows();
        Rows geometry = GeometryRows(c.model, 3, 3, tried);
        // The warning about the cut phase belongs just before the last geometry row, after the
        // allocation attempt for that phase.
        if (c.extra)
            geometry.insert(geometry.end() - 1, "Warning: Soubor object" + std::to_string(c.model) + ".mdl: faze " +
                                                    std::to_string(c.want) + " je zkracena (" + std::to_string(c.extra) +
                                                    " z 60 bajtu), vynechavam ji.");
        // The first three rows concern the model and its textures, so the comparison starts behind
        // them. The assertion keeps the iterators below within the log.
        ASSERT_GE(rows.size(), 3 + geometry.size());
        EXPECT_EQ(Rows(rows.begin() + 3, rows.begin() + 3 + long(geometry.size())), geometry) << c.model;
    }
}

TEST_F(LoadGame, TheTextureDetailReducesTheSizes)
{
    struct Case { uint8_t detail; int w, h; uint32_t ew, eh; };
    // Detail 1 halves and details 2 and 3 quarter a 256 x 128 picture, but small sides are spared:
    // 64 stays at detail 1 and 32 at detail 2, while detail 3 still takes 64 to 16. Each side is
    // judged alone, so 128 x 2 becomes 64 x 2.
    const Case cases[] = {{0, 256, 128, 256, 128}, {1, 256, 128, 128, 64}, {2, 256, 128, 64, 32},
                          {3, 256, 128, 64, 32},   {1, 64, 64, 64, 64},    {3, 64, 64, 16, 16},
                          {2, 32, 32, 32, 32},     {1, 128, 2, 64, 2}};
    for (const Case& c : cases) {
        // Detail and width together name the failing case: 3064 is detail 3 with a 64-wide
        // picture.
        SCOPED_TRACE(int(c.detail) * 1000 + c.w);
        pictures.clear();
        data.clear();
        PutObject("object1.bmp", Bmp(Flat(c.w, c.h)));
        Put("object1.mdl", Mdl(Triangle()));
        Start(0, 1, c.detail);
        game->LoadModel(1);
        EXPECT_EQ(Desc(game->objects.mainTexture[1]).width, c.ew);
        EXPECT_EQ(Desc(game->objects.mainTexture[1]).height, c.eh);
        // Every pass starts a game of its own, so it is torn down here. The test framework calls
        // TearDown once more after the last pass, so it must bear being called twice in a row.
        TearDown();
    }
}

TEST_F(LoadGame, ASecondLoadWarnsOfBothLeaksAndEndsWithTheNewData)
{
    PutModel(2, Triangle(2), "endoffile");
    Start();
    game->LoadModel(2);
    // Both values are altered by hand so that the second load shows which data it overwrites and
    // which it merely compares with.
    game->objects.models[2].phases[1][0].height = 1234;   // the data a second load replaces
    game->objects.models[2].height[1] = 500;              // an extent it only raises
    Mark();
    game->LoadModel(2);
    // The full row list fixes the order: one warning for the index buffer before its allocation,
    // then one per phase after that phase's allocation row. The last row prints 500, as the file's
    // own height for phase 1 is lower.
    EXPECT_EQ(NewRows(), Join({{N4 + "Nahravam model c. 2", "Nahravam texturu...", "Alt texture nicht loaded.",
                                "Warning: Model ma index buffer - LEAK?"},
                               {N8 + "Alokuju pamet pro 3 indexu.", N8 + "Index buffer nahrany.",
                                N8 + "Alokuju pamet pro 3 vertexu 0. faze 2. modelu", "Warning: Model ma vertex buffer - LEAK?",
                                N8 + "Alokuju pamet pro 3 vertexu 1. faze 2. modelu", "Warning: Model ma vertex buffer - LEAK?",
                                "Pamet alokovana", "MAX 20.00 30.00 0.00", "MAX 20.00 500.00 0.00"}}));
    EXPECT_EQ(game->objects.models[2].phases[1][0].height, 11.0f);   // the file's again
    // The count starts again from zero; adding to the old one would give 4.
    EXPECT_EQ(game->objects.models[2].phaseCount, 2);

    // ReloadModels frees first, so it warns of nothing.
    Mark();
    game->ReloadModels();
    Rows rows = NewRows();
    EXPECT_EQ(rows.front(), "Prehravam modely...");
    EXPECT_EQ(Complaints(), Rows{});
    EXPECT_EQ(rows.back(), "MAX 20.00 500.00 0.00");    // extents are only ever raised
}

TEST_F(LoadGame, NorotateMeasuresXAndZApart)
{
    // Four vertices spread 100 along x and 20 along z (z = -r sin a at heading 0).
    fmt::ModelFile m;
    m.indices = {0, 1, 2, 0, 2, 3};
    // The farthest points are 100 along x, 20 along z and 60 in height, the last from the vertex
    // at -60, so heights count by absolute value.
    m.phases.push_back({fmt::ToModelVertex(100, 0, 0, 0, 0), fmt::ToModelVertex(-100, 40, 0, 0, 0),
                        fmt::ToModelVertex(0, 10, 20, 0, 0), fmt::ToModelVertex(0, -60, -20, 0, 0)});
    PutModel(1, m, "Vyska 0 Rotace 0 Osy 0 Zivot 1 Zmizet 0 Nepritel 0 Humanoid 0 Lit 0 Norotate 1 endoffile");
    PutModel(2, m, "endoffile");
    Start();
    game->LoadModel(1);
    game->LoadModel(2);
    const ModelDef& a = game->objects.models[1];
    const ModelDef& b = game->objects.models[2];
    EXPECT_EQ(a.norotate, 1);
    EXPECT_EQ(a.lit, 0);
    // Vertices are stored as a radius and an angle, so x and z come back through sine and cosine
    // and need a tolerance.
    EXPECT_NEAR(a.horizontalExtent[0], 100, 1e-3);
    EXPECT_NEAR(a.depthExtent[0], 20, 1e-3);
    EXPECT_NEAR(a.height[0], 60, 1e-3);
    EXPECT_NEAR(b.horizontalExtent[0], 100, 1e-3);
    // Without Norotate no depth is measured and the extent keeps its exact zero.
    EXPECT_EQ(b.depthExtent[0], 0.0f);
    Rows rows = NewRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "MAX 100.00 60.00 20.00"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "MAX 100.00 60.00 0.00"), rows.end());
}

TEST_F(LoadGame, BadGeometryIsRefusedAndTheSlotStaysUnloaded)
{
    fmt::Bytes pastTheVertices = Mdl(Triangle());
    // Indices are two bytes each behind the 4-byte header, so offset 8 is the low byte of the
    // third. The value 3 is the smallest bad one, since the vertices are numbered 0 to 2.
    pastTheVertices[4 + 2 * 2] = 3;                  // the third index names vertex 3 of 3
    fmt::Bytes shortList = {3, 0, 200, 0, 1, 0};      // 200 indices announced, one present
    struct Case { int model; fmt::Bytes bytes; const char* row; };
    // Besides the two files above, model 3 is a single byte, too short even for the header, and
    // model 4 has no geometry file because empty bytes are not put in place below.
    const Case cases[] = {
        {1, pastTheVertices, "Error: Soubor object1.mdl: index 3 ukazuje za 3 vertexu, model vynechavam."},
        {2, shortList, "Error: Soubor object2.mdl je zkraceny."},
        {3, {7}, "Error: Soubor object3.mdl je zkraceny."},
        {4, {}, "Error: Nepodarilo se otevrit soubor s 4. modelem."},
    };
    for (const Case& c : cases) {
        PutObject("object" + std::to_string(c.model) + ".jpg", Jpeg(Flat(8, 8)));
        if (!c.bytes.empty()) Put("object" + std::to_string(c.model) + ".mdl", c.bytes);
    }
    PutObject("object7.jpg", Text(std::string(ModelTextureBytes + 1, 'x')));   // past the read buffer
    Put("object7.mdl", Mdl(Triangle()));
    Put("object7.txt", Text("endoffile"));
    Start();
    for (const Case& c : cases) {
        Mark();
        game->LoadModel(c.model);
        EXPECT_EQ(Complaints(), Rows{c.row}) << c.model;
        EXPECT_FALSE(ModelLoaded(game->objects.models[c.model]));
        EXPECT_NE(game->objects.mainTexture[c.model], nullptr);   // the texture stays
    }
    Mark();
    // A texture file that is present but unusable costs only the texture. This differs from model
    // 12 below, where no texture file is found and the geometry is not loaded either.
    game->LoadModel(7);
    EXPECT_EQ(Complaints(), (Rows{"Error: Soubor object7.jpg je vetsi nez 800000 bajtu.",
                                  "Error: Nemuzu ziskat info o texture object7.jpg - soubor asi neexistuje."}));
    EXPECT_TRUE(ModelLoaded(game->objects.models[7]));     // loaded without its texture
    Mark();
    // 30 and -1 lie just outside the two ends of the valid range, and neither may reach the model
    // array.
    game->LoadModel(30);
    game->LoadModel(-1);
    EXPECT_EQ(Complaints(), (Rows{"Error: Model c. 30 neexistuje (jen 0 az 29).", "Error: Model c. -1 neexistuje (jen 0 az 29)."}));
    Mark();
    game->LoadModel(12);                             // no texture of any kind: skipped with a word
    EXPECT_EQ(NewRows(), Rows{"Warning: Model 12 nema texturu object12.jpg, .bmp ani .tga (chybi nebo je prazdna), "
                              "model nenahravam."});
}

TEST_F(LoadGame, TheObjectBuffersAreMadeOnce)
{
    Start();
    ASSERT_TRUE(game->CreateObjectBuffers());
    // Room for 65535 vertices of 20 bytes, and below for 65535 indices of 2 bytes, which suits
    // 16-bit indices.
    EXPECT_EQ(game->objects.vertexBuffer->Desc().size, 1310700u);
    EXPECT_EQ(game->objects.indexBuffer->Desc().size, 131070u);
    // A fresh buffer has its cursor past the end, so the first batch cannot be appended and has to
    // begin with a discarding lock.
    EXPECT_GT(game->objects.vertexCursor, uint32_t(ObjectBufferVertices));
    // The second call also succeeds but makes nothing, adding only the last of the three rows
    // expected below.
    ASSERT_TRUE(game->CreateObjectBuffers());
    EXPECT_EQ(NewRows(), (Rows{"Vytvarim Vertex Buffer pro objekty.", "Vytvarim Index Buffer pro objekty",
                               "Vertex a Index Buffer byly uz vytvoreny drive."}));
}

} // namespace
