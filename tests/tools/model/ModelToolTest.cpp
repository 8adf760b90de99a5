// torvmodel on files no one here wrote (Debian's assimp-testmodels): each import loads through the
// game's LoadModel without a complaint, with the extents torvmodel printed and its texture; a demo
// model survives export and import; refusals write nothing; info speaks with the loader's rows.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "tests/objects/LoadFixture.h"
#include "tests/harness/DemoCampaign.h"
#include "tests/tools/model/ModelRun.h"
#include "tools/model/ModelTool.h"

using namespace loadtest;
using namespace modeltest;

namespace {

// Ten phases, the most a model may have, as the refusal of eleven further down shows. The frames
// are named by animation and number within it.
constexpr const char* TenMd2Phases = "stand:0,run:0,run:2,run:4,attack:1,attack:5,pain:1,jump:2,death:0,death:5";

// Rounds as the tool's summary does, so loaded values can be compared with printed ones as text,
// without a tolerance.
std::string Two(float v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", double(v));
    return b;
}

// The extents stay text because two printed decimals are all there is to compare. Each of the four
// lists gets one entry for each phase row, so they share the phase as index.
struct Summary {
    size_t vertices = 0, triangles = 0, phases = 0;
    std::vector<std::string> extent, height, depth, norotateX;   // as printed, per phase
    int textureWidth = 0;
};

// The counts, the extents and the texture size from an import's summary.
Summary ReadSummary(const std::string& out)
{
    Summary s;
    for (const std::string& line : Lines(out)) {
        int w = 0, hh = 0;
        if (line.rfind("phase ", 0) == 0 && line.find(" extent ") != std::string::npos) {
            // Takes the text from behind the name up to the next space. With no space left the
            // count is huge and substr stops at the end of the row.
            auto field = [&](const char* name) {
                const size_t at = line.find(name) + std::strlen(name);
                return line.substr(at, line.find(' ', at) - at);
            };
            s.extent.push_back(field(" extent "));
            s.height.push_back(field(" height "));
            s.depth.push_back(field(" depth "));
            const std::string x = field("(Norotate x ");
            // The last field is printed as "(Norotate x 20.00)", so field returns "20.00)" and the
            // closing bracket is cut off.
            s.norotateX.push_back(x.substr(0, x.size() - 1));
        } else if (line.find(": vertices ") != std::string::npos) {
            // Reading starts behind the last ": " of the row, so a path that holds a colon itself
            // does no harm.
            std::sscanf(line.substr(line.rfind(": ") + 2).c_str(), "vertices %zu, triangles %zu, phases %zu", &s.vertices,
                        &s.triangles, &s.phases);
        } else if (line.rfind("wrote ", 0) == 0 && std::sscanf(line.substr(line.find(" (", line.find(" and ")) + 2).c_str(),
                                                                "%d x %d", &w, &hh) == 2) {
            // The search begins at " and ", which skips the model's own bracket: "wrote a.mdl (70
            // bytes) and a.bmp (8 x 4, ..." gives 8. The width stays 0 when no such row is
            // printed.
            s.textureWidth = w;
        }
    }
    return s;
}

// All imports are done and put into the game's data before Start; the game then loads them in a
// second loop. The two loops share the case index, so summaries[i] belongs to models i + 1 and i +
// 11.
TEST_F(LoadGame, TestModelsImportedLoadInTheGameWithThePrintedExtentsAndTheirTexture)
{
    ASSERT_NO_FATAL_FAILURE(NeedTestModels());
    // The field phases is the count the import must yield: as many as --phases names, or the
    // tool's own choice where the option is absent.
    struct Case { const char* file; std::vector<std::string> options; size_t phases; };
    const Case cases[] = {
        {"MD2/sydney.md2", {"--phases", TenMd2Phases, "--height", "100"}, 10},
        {"MD2/faerie.md2", {"--phases", TenMd2Phases, "--skin", (TestModels / "MD2/faerie2.bmp").string()}, 10},
        {"glTF2/BoxTextured-glTF/BoxTextured.gltf", {"--height", "40"}, 1},
        {"glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf", {"--phases", "0,1,2,Square@1.5"}, 4},
        {"glTF2/simple_skin/simple_skin.gltf", {"--height", "80"}, 10},
    };
    const fs::path out = fs::absolute("imported");
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<Summary> summaries;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string n = "object" + std::to_string(i + 1);
        std::vector<std::string> args = {"import", (TestModels / c.file).string(), (out / (n + ".mdl")).string(),
                                         "--texture", (out / (n + ".jpg")).string()};
        // The options of the case follow the common arguments, behind the two file names.
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun r = Torvmodel(args);
        ASSERT_EQ(r.code, 0) << c.file << ": " << r.err;
        std::printf("%s", r.out.c_str());               // the summary, for the log of the run
        summaries.push_back(ReadSummary(r.out));
        EXPECT_EQ(summaries.back().phases, c.phases) << c.file;
        // Fatal, because the loop over the phases further down indexes the four lists by this
        // count.
        ASSERT_EQ(summaries.back().extent.size(), c.phases) << r.out;
        PutObject(n + ".jpg", ReadBytes(out / (n + ".jpg")));
        Put(n + ".mdl", ReadBytes(out / (n + ".mdl")));
        Put(n + ".txt", Text("endoffile"));
        // One import is checked in two slots, for example 1 and 11, since a model with Norotate
        // set keeps other extents than one without it: the first slot checks extent, the second
        // depth and the Norotate x.
        const std::string fixed = "object" + std::to_string(i + 11);   // the same as a "Norotate" model
        PutObject(fixed + ".jpg", ReadBytes(out / (n + ".jpg")));
        Put(fixed + ".mdl", ReadBytes(out / (n + ".mdl")));
        Put(fixed + ".txt", Text("Vyska 0 Rotace 0 Osy 0 Zivot 100 Zmizet 0 Nepritel 0 Humanoid 0 Lit 1 Norotate 1\nendoffile"));
    }
    Start();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int m = int(i) + 1;
        Mark();
        game->LoadModel(m);
        EXPECT_EQ(Complaints(), Rows{}) << cases[i].file;
        const ModelDef& def = game->objects.models[m];
        const Summary& s = summaries[i];
        EXPECT_EQ(def.phaseCount, s.phases) << cases[i].file;
        EXPECT_EQ(def.vertexCount, s.vertices);
        // The summary counts triangles, the game counts indices, three to each.
        EXPECT_EQ(def.indexCount, s.triangles * 3);
        ASSERT_NE(game->objects.mainTexture[m], nullptr) << cases[i].file;
        EXPECT_EQ(int(Desc(game->objects.mainTexture[m]).width), s.textureWidth) << cases[i].file;
        game->LoadModel(m + 10);
        EXPECT_EQ(Complaints(), Rows{}) << cases[i].file;
        const ModelDef& fixed = game->objects.models[m + 10];
        // Without the flag the comparisons of depth and Norotate x below would be made against the
        // wrong kind of extent.
        ASSERT_EQ(fixed.norotate, 1);
        for (size_t p = 0; p < s.phases; ++p) {
            EXPECT_EQ(Two(def.horizontalExtent[p]), s.extent[p]) << cases[i].file << " phase " << p;
            EXPECT_EQ(Two(def.height[p]), s.height[p]) << cases[i].file << " phase " << p;
            EXPECT_EQ(Two(fixed.depthExtent[p]), s.depth[p]) << cases[i].file << " phase " << p;
            EXPECT_EQ(Two(fixed.horizontalExtent[p]), s.norotateX[p]) << cases[i].file << " phase " << p;
        }
    }
    // Model 1 is the first case, imported with --height 100. This pins the scale itself, where the
    // loop only shows that the tool and the game agree.
    EXPECT_EQ(Two(game->objects.models[1].height[0]), "100.00");   // scaled to --height
}

// Cartesian point of a stored vertex at heading 0.
struct Point { double x, y, z; };
// A stored vertex is a height with a radius and an angle round the vertical axis. The angle runs
// from +x towards -z: radius 2 at a quarter turn gives x 0 and z -2.
Point At(const fmt::ModelVertex& v)
{
    return {v.radius * std::cos(double(v.angle)), v.height, -v.radius * std::sin(double(v.angle))};
}

// A failed read is reported but does not stop the caller, which goes on with whatever was filled
// in; the size assertions in the tests come before any indexing.
fmt::ModelFile ReadMdl(const fs::path& f)
{
    fmt::ModelFile m;
    std::string error;
    EXPECT_TRUE(fmt::ReadModel(ReadBytes(f), &m, &error)) << f << ": " << error;
    return m;
}

// Takes a model of the demo campaign through export to glTF and import again, then compares both
// model files corner by corner. No outside models are needed, so NeedTestModels is not called.
TEST(ModelTool, ADemoModelComesBackFromGltfWithItsVerticesAndTriangles)
{
    const fs::path dir = fs::absolute("round_trip");
    fs::remove_all(dir);
    fs::create_directories(dir);
    fmt::Bytes original;
    for (const fmt::PakEntry& e : Campaign().data)
        if (e.name == "object1.mdl") original = e.data;
    // The search leaves the bytes empty when no entry has the name, so a renamed demo model stops
    // the test here.
    ASSERT_FALSE(original.empty());
    { std::ofstream(dir / "object1.mdl", std::ios::binary).write(reinterpret_cast<const char*>(original.data()), std::streamsize(original.size())); }
    fmt::Bytes picture;
    for (const fmt::PakEntry& e : Campaign().objects)
        if (e.name == "object1.jpg") picture = e.data;
    { std::ofstream(dir / "skin.jpg", std::ios::binary).write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size())); }

    ToolRun r = Torvmodel({"export", (dir / "object1.mdl").string(), (dir / "object1.gltf").string(), "--texture",
                       (dir / "skin.jpg").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // No --texture is given, so the picture must come out of the glTF file and its name from the
    // model's: back.mdl gives back.jpg.
    r = Torvmodel({"import", (dir / "object1.gltf").string(), (dir / "back.mdl").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "back.jpg"));       // the embedded picture, converted

    // The same triangles, corner by corner, in every phase. Vertices alike in every phase and in
    // texture place are one vertex after the import: the demo's boxes share some corners.
    const fmt::ModelFile a = ReadMdl(dir / "object1.mdl"), b = ReadMdl(dir / "back.mdl");
    // With a single phase the comparison would say nothing about whether the movement between
    // phases survives.
    ASSERT_GT(a.phases.size(), 1u);
    ASSERT_EQ(b.indices.size(), a.indices.size());
    ASSERT_EQ(b.phases.size(), a.phases.size());
    // Each key holds u, v and then height, radius and angle for every phase, 2 + 3 × phases
    // numbers. Two corners in one place with different u stay two vertices, and so do two that
    // part in a later phase. The floats are compared exactly.
    std::set<std::vector<float>> distinct;
    for (size_t v = 0; v < a.phases[0].size(); ++v) {
        std::vector<float> key = {a.phases[0][v].u, a.phases[0][v].v};
        for (const auto& phase : a.phases) key.insert(key.end(), {phase[v].height, phase[v].radius, phase[v].angle});
        distinct.insert(key);
    }
    EXPECT_EQ(b.phases[0].size(), distinct.size());
    // The lowest point is taken from phase 0 alone and taken off in every phase: a phase that
    // rises above the first must still rise by the same amount after the import.
    double low = a.phases[0][0].height;              // the import stands the figure on its lowest point
    for (const fmt::ModelVertex& v : a.phases[0]) low = std::min(low, double(v.height));
    // The comparison goes through the indices, not vertex by vertex, because joining equal
    // vertices renumbers them. It also requires that the triangles and their corners keep their
    // order.
    for (size_t k = 0; k < a.indices.size(); ++k) {
        const uint16_t ia = a.indices[k], ib = b.indices[k];
        // Checked before ib is used as an index, so a bad import fails the test instead of reading
        // past the vertices.
        ASSERT_LT(ib, b.phases[0].size());
        for (size_t p = 0; p < a.phases.size(); ++p) {
            const Point x = At(a.phases[p][ia]), y = At(b.phases[p][ib]);
            EXPECT_NEAR(y.x, x.x, 1e-3) << p << ":" << k;
            EXPECT_NEAR(y.y, x.y - low, 1e-3) << p << ":" << k;
            EXPECT_NEAR(y.z, x.z, 1e-3) << p << ":" << k;
        }
        // Texture places are compared in phase 0 only; positions are compared in all phases.
        EXPECT_NEAR(b.phases[0][ib].u, a.phases[0][ia].u, 1e-6);
        EXPECT_NEAR(b.phases[0][ib].v, a.phases[0][ia].v, 1e-6);
    }
}

// Faces turn their clockwise side (the side the game draws) outwards, and --facing turns the figure.
TEST(ModelTool, ImportedFacesShowOutwardsAndFacingTurnsTheFigure)
{
    ASSERT_NO_FATAL_FAILURE(NeedTestModels());
    const fs::path dir = fs::absolute("axes");
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(Torvmodel({"import", (TestModels / "glTF2/BoxTextured-glTF/BoxTextured.gltf").string(),
                         (dir / "box.mdl").string()}).code, 0);
    const fmt::ModelFile box = ReadMdl(dir / "box.mdl");
    // A box has 6 faces of 2 triangles, so 12 × 3 indices.
    ASSERT_EQ(box.indices.size(), 36u);
    for (size_t t = 0; t < box.indices.size(); t += 3) {
        const Point a = At(box.phases[0][box.indices[t]]), b = At(box.phases[0][box.indices[t + 1]]),
                    c = At(box.phases[0][box.indices[t + 2]]);
        // The cross product of two edges must point the same way as the line from the box's centre
        // to the triangle's middle. Corners (0.5, 0, -0.5), (0.5, 1, -0.5), (0.5, 1, 0.5) give the
        // normal (1, 0, 0), and their middle lies 0.5 along +x: the product is 0.5, above 0.
        // Swapping two corners would turn the sign.
        const Point e1 = {b.x - a.x, b.y - a.y, b.z - a.z}, e2 = {c.x - a.x, c.y - a.y, c.z - a.z};
        const Point n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        // The 0.5 is taken off the height alone, as the unit box stands on height 0 while x and z
        // are already centred.
        const Point out = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3 - 0.5, (a.z + b.z + c.z) / 3};   // from the centre
        EXPECT_GT(n.x * out.x + n.y * out.y + n.z * out.z, 0) << "triangle " << t / 3;
    }

    const std::string md2 = (TestModels / "MD2/sydney.md2").string();
    ASSERT_EQ(Torvmodel({"import", md2, (dir / "front.mdl").string(), "--phases", "0"}).code, 0);
    ASSERT_EQ(Torvmodel({"import", md2, (dir / "side.mdl").string(), "--phases", "0", "--facing", "90"}).code, 0);
    const fmt::ModelFile front = ReadMdl(dir / "front.mdl"), side = ReadMdl(dir / "side.mdl");
    // Both imports come from one file and one frame, so vertex v is the same point in each; the
    // loop relies on that order.
    ASSERT_EQ(side.phases[0].size(), front.phases[0].size());
    // For example a point at (3, y, 5) in front must be at (5, y, -3) in side: x takes the old z,
    // z takes the old x negated, and the height stays.
    for (size_t v = 0; v < front.phases[0].size(); ++v) {
        const Point f = At(front.phases[0][v]), s = At(side.phases[0][v]);
        // Turned back by a quarter: what faced heading 90 (+z) now faces +x.
        EXPECT_NEAR(s.x, f.z, 1e-3);
        EXPECT_NEAR(s.z, -f.x, 1e-3);
        EXPECT_NEAR(s.y, f.y, 1e-4);
    }
}

// Each case runs one import that must end with 1, print exactly one row on standard error, nothing
// on standard output, and leave the target folder empty. The messages are compared whole, so
// rewording one in the tool means changing it here.
TEST(ModelTool, RefusalsSayWhyAndWriteNothing)
{
    ASSERT_NO_FATAL_FAILURE(NeedTestModels());
    // Sources and results have separate folders, so that the emptiness check sees only what the
    // tool wrote.
    const fs::path src = fs::absolute("refusal_sources"), dir = fs::absolute("refusals");
    fs::remove_all(src);
    fs::create_directories(src);
    {
        // The stream lives in a block of its own, which flushes and closes the file before the
        // tool reads it. One triangle fewer would make 65,535 vertices, which is just the limit.
        std::ofstream big(src / "big.obj");            // 21,846 separate triangles: 65,538 vertices
        // The third coordinate, t × 3 + k, differs for every vertex, so joining equal vertices
        // cannot bring the count below the limit.
        for (int t = 0; t < 21846; ++t)
            for (int k = 0; k < 3; ++k) big << "v " << t << ' ' << k << ' ' << t * 3 + k << '\n';
        // OBJ counts vertices from 1: triangle 0 is "f 1 2 3".
        for (int t = 0; t < 21846; ++t) big << "f " << 3 * t + 1 << ' ' << 3 * t + 2 << ' ' << 3 * t + 3 << '\n';
        std::ofstream(src / "empty.gltf") << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"empty"}]})";
        std::ofstream(src / "notes.gltf") << "these are notes, not a model\n";
    }
    const std::string sydney = (TestModels / "MD2/sydney.md2").string();
    // The first argument is the source and the rest are options; err leaves out the "torvmodel: "
    // in front and the newline behind. The numbers sit at the edges: frame 198 of 0 to 197, eleven
    // phases where ten are allowed.
    struct Case { std::vector<std::string> args; std::string err; };
    const Case cases[] = {
        {{(src / "big.obj").string()}, (src / "big.obj").string() + " has 65538 vertices; the game's models hold at most 65535"},
        {{(src / "empty.gltf").string()}, (src / "empty.gltf").string() + " holds no mesh"},
        {{sydney, "--phases", "stand:0,run:9"}, "--phases: no frame run:9 in the file (run has 6 frames)"},
        {{sydney, "--phases", "walk:0"}, "--phases: no frame walk:0 in the file (walk has 0 frames)"},
        {{sydney, "--phases", "198"}, "--phases: no frame 198 in the file (it has 198 frames, 0 to 197)"},
        {{sydney, "--phases", "0,1,2,3,4,5,6,7,8,9,10"}, "--phases: the game's models have at most ten phases"},
        {{sydney, "--phases", "run@1"}, "--phases: no animation run in the file"},
        {{sydney, "--texture", (dir / "skin.png").string()}, "the texture " + (dir / "skin.png").string() + " must be .jpg, .bmp or .tga"},
        {{(TestModels / "glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb").string()},
         "phase 0 has a vertex at no finite place"},
        {{(src / "notes.gltf").string()}, "cannot read " + (src / "notes.gltf").string() +
                                              ": No suitable reader found for the file format of file \"" +
                                              (src / "notes.gltf").string() + "\"."},
        {{(src / "missing.md2").string()}, "cannot read " + (src / "missing.md2").string() +
                                               ": Unable to open file \"" + (src / "missing.md2").string() + "\"."},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::vector<std::string> args = {"import", c.args[0], (dir / "object1.mdl").string()};
        // The target goes between the source and the options, so the first argument of the case is
        // skipped here.
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        const ToolRun r = Torvmodel(args);
        EXPECT_EQ(r.code, 1) << c.err;
        EXPECT_EQ(r.err, "torvmodel: " + c.err + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(fs::is_empty(dir)) << c.err;
    }
}

// A picture with see-through texels: keyed magenta, so the texture defaults to BMP; magenta
// texels of the picture move off the key. The whole summary as printed.
TEST(ModelTool, SeeThroughTexelsBecomeTheKeyInABmpTexture)
{
    const fs::path src = fs::absolute("keyed_source"), dir = fs::absolute("keyed");
    fs::remove_all(src);
    fs::remove_all(dir);
    fs::create_directories(src);
    fs::create_directories(dir);
    std::ofstream(src / "see.obj") << "mtllib see.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                      "usemtl see\nf 1/1 2/2 3/3\n";
    std::ofstream(src / "see.mtl") << "newmtl see\nmap_Kd see.png\n";
    // The left half is dark red and fully see-through, the right half opaque magenta, the key
    // colour itself. The 4 × 4 texels on the left are the 16 of the warning.
    fmt::Image picture(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) picture.Set(x, y, x < 4 ? 200 : 255, 0, x < 4 ? 0 : 255, x < 4 ? 0 : 255);
    fmt::Bytes png;
    fmt::WritePng(picture, &png);
    std::ofstream(src / "see.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

    // Neither the texture's name nor its format is asked for: object1.bmp has to follow from the
    // model's name and the see-through texels.
    const ToolRun r = Torvmodel({"import", (src / "see.obj").string(), (dir / "object1.mdl").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // The sizes can be worked out: the model has 4 bytes of counts, 3 indices of 2 bytes and 3
    // vertices of 20 bytes, 70 in all; the BMP has 54 bytes of headers and 8 × 4 × 3 of texels,
    // 150 in all.
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                                (src / "see.obj").string() + ": vertices 3, triangles 1, phases 1",
                                "phase 0 0" + std::string(22, ' ') + "extent 1.00  height 1.00  depth 1.00  (Norotate x 0.00)",
                                "warning: 16 see-through texels keyed magenta (keep them sharp with .bmp or .tga)",
                                "wrote " + (dir / "object1.mdl").string() + " (70 bytes) and " + (dir / "object1.bmp").string() +
                                    " (8 x 4, 150 bytes, from " + (src / "see.png").string() + ")"}));
    fmt::Image texture;
    ASSERT_TRUE(fmt::DecodeImage(ReadBytes(dir / "object1.bmp"), &texture));
    ASSERT_EQ(texture.width, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = texture.At(x, y);
            // The see-through left half must be exactly the key, 255, 0, 255. The opaque magenta
            // becomes 254, 0, 254, or the game would take it for see-through too.
            const int want = x < 4 ? 255 : 254;
            EXPECT_EQ(std::vector<int>({p[0], p[1], p[2]}), std::vector<int>({want, 0, want})) << x << "," << y;
        }
}

// The texture fits the game's 800,000-byte read buffer: halved until it does.
TEST(ModelTool, TexturesAreHalvedUntilTheGameCanReadThem)
{
    const fmt::Image big = Flat(512, 512);
    // The side is the one left after halving. BMP needs 512 × 512 × 3 + 54 bytes and fits as it
    // is; TGA needs 512 × 512 × 4 + 18, too much, while at 256 it takes 262,162.
    struct Case { const char* name; bool ok; int side; } cases[] = {
        {"skin.bmp", true, 512},                     // 786,486 bytes
        {"skin.tga", true, 256},                     // 1,048,594 bytes at 512
        {"skin.jpg", true, 512},
        {"skin.png", false, 0},
    };
    for (const Case& c : cases) {
        fmt::Bytes out;
        std::string error;
        // The ending of the name chooses the format, and an ending outside the three must fail
        // with a message.
        ASSERT_EQ(mdl::EncodeTexture(big, c.name, &out, &error), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(error, std::string("the texture ") + c.name + " must be .jpg, .bmp or .tga");
            continue;
        }
        EXPECT_LE(out.size(), size_t(ModelTextureBytes)) << c.name;
        fmt::Image back;
        // The size is read from the decoded picture, which also shows that the halved file is a
        // whole one.
        ASSERT_TRUE(fmt::DecodeImage(out, &back));
        EXPECT_EQ(back.width, c.side) << c.name;
        EXPECT_EQ(back.height, c.side) << c.name;
    }
}

TEST(ModelTool, InfoShowsTheLoadersRefusalsAndWhatItWouldRead)
{
    const fs::path dir = fs::absolute("info");
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The good file has 4 bytes of counts, 6 of indices and two phases of 60 bytes. Each other
    // file damages one part of that layout.
    fmt::Bytes good = Mdl(Triangle(2)), bad = good, longer = good;
    // The index list begins at byte 4, behind the two counts, so this changes the low byte of the
    // first index.
    bad[4] = 7;                                      // the first index past the three vertices
    longer.resize(longer.size() + 30, 0);            // half a phase more
    struct Case { const char* name; fmt::Bytes bytes; int code; std::vector<std::string> lines; };
    // Four zero bytes are both counts at zero. The six bytes of short.mdl end after the first of
    // three indices. A cut last phase only warns and the model still loads; a bad index or a cut
    // index list refuses it.
    const Case cases[] = {
        {"good.mdl", good, 0, {"vertices 3, indices 3 (triangles 1), phases 2",
                               "phase 0                        extent 20.00  height 30.00  depth 20.00  (Norotate x 20.00)",
                               "phase 1                        extent 20.00  height 31.00  depth 20.00  (Norotate x 20.00)",
                               "the game loads it"}},
        {"longer.mdl", longer, 0, {"vertices 3, indices 3 (triangles 1), phases 2",
                                   "phase 0                        extent 20.00  height 30.00  depth 20.00  (Norotate x 20.00)",
                                   "phase 1                        extent 20.00  height 31.00  depth 20.00  (Norotate x 20.00)",
                                   "warning: 30 bytes past the last whole phase are not read",
                                   "Warning: Soubor longer.mdl: faze 2 je zkracena (30 z 60 bajtu), vynechavam ji.",
                                   "the game loads it"}},
        {"bad.mdl", bad, 1, {"vertices 3, indices 3 (triangles 1), phases 0",
                             "Error: Soubor bad.mdl: index 7 ukazuje za 3 vertexu, model vynechavam.",
                             "the game refuses it"}},
        {"empty.mdl", fmt::Bytes(4, 0), 1,
         {"vertices 0, indices 0 (triangles 0), phases 0", "Warning: Soubor empty.mdl nema zadne vertexy ani indexy.",
          "no whole phase: the game keeps the model but draws nothing",
          "no index: the game leaves the slot unloaded", "the game refuses it"}},
        {"short.mdl", fmt::Bytes(good.begin(), good.begin() + 6), 1,
         {"vertices 3, indices 3 (triangles 1), phases 0", "Error: Soubor short.mdl je zkraceny.", "the game refuses it"}},
    };
    for (const Case& c : cases) {
        const fs::path f = dir / c.name;
        std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        const ToolRun r = Torvmodel({"info", f.string()});
        // The exit code follows the last row: 0 when the game loads the model, 1 when it refuses
        // it.
        EXPECT_EQ(r.code, c.code) << c.name;
        std::vector<std::string> want = c.lines;
        // Only the first row carries the full path, which is known once the folder is; the
        // loader's own rows name the file alone.
        want[0] = f.string() + ": " + want[0];
        EXPECT_EQ(Lines(r.out), want) << c.name;
        // A refusal by the loader is the answer info was asked for, so it goes to standard output,
        // unlike a refused import.
        EXPECT_EQ(r.err, "");
    }
    // The tool runs in the test's current folder, so a log written by the loader would turn up
    // here.
    EXPECT_FALSE(fs::exists("gamelog.html"));        // the loader's rows stay in torvmodel
}

} // namespace
