// torvmodel import|export|info: figures from the modellers' formats into object%d.mdl and its
// texture, our models out as glTF for checking, and a model file judged by the game's loader.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/formats/Options.h"
#include "tools/model/ModelTool.h"

namespace fs = std::filesystem;

namespace {

// Runs the command line tool: main screens the options, then hands over to Import, Export or Info
// by the first argument. Import builds model and texture fully in memory before it writes either,
// while Export and Info both start from LoadChecked, which judges the file as the game would.
// Errors go to stderr through Refuse with exit code 1, and a malformed command line prints the
// usage text with exit code 2.
constexpr const char* Usage =
    "usage: torvmodel import SOURCE OUT.mdl [--phases LIST] [--height H] [--facing DEG]\n"
    "                        [--texture OUT.jpg|OUT.bmp|OUT.tga] [--skin PICTURE]\n"
    "       torvmodel export IN.mdl OUT.gltf [--texture PICTURE]\n"
    "       torvmodel info IN.mdl\n"
    "\n"
    "import reads any file Assimp knows (glTF, OBJ, FBX, MD2, MD3, ...), merges its meshes into one\n"
    "triangle list and writes the game's model with up to ten phases and its texture (by default\n"
    "beside OUT.mdl, named like it, .jpg, or .bmp when it has see-through texels). LIST is a\n"
    "comma-separated list of phases, each FRAME (a frame of the file; for morph targets 0 is the\n"
    "base shape), NAME:K (frame K of the MD2 frame group NAME, or key K of the animation NAME, from\n"
    "0) or NAME@SECONDS (the animation at a time). H scales phase 0 to that height; DEG (0 to 360)\n"
    "is the heading the source faces, turned to the game's front. PICTURE is the texture to use\n"
    "instead of the file's own.\n"
    "export writes each phase as a morph target of one mesh, with a stepped animation through them.\n"
    "info prints the counts and extents and every refusal of the game's loader.\n";

// An empty file counts as read here; callers that need content test for emptiness themselves.
bool ReadFile(const std::string& path, fmt::Bytes* out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

bool WriteFile(const fs::path& path, const void* data, size_t size)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // The flush brings a late failure, such as a full disk, into the result; left to the
    // destructor it would go unnoticed.
    return f.write(static_cast<const char*>(data), std::streamsize(size)) && f.flush();
}

// Returns the exit code, so a command can report and leave in one statement.
int Refuse(const std::string& text)
{
    std::fprintf(stderr, "torvmodel: %s\n", text.c_str());
    return 1;
}

// Accepts the text only if all of it is a number: an empty string and "90deg" both fail. The range
// test is written as a negation so that NaN, which fails every comparison, is refused too. On
// failure out keeps its value.
bool Number(const char* text, double lo, double hi, float* out)
{
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!*text || *end || !(v >= lo && v <= hi)) return false;
    *out = float(v);
    return true;
}

void PrintPhases(const fmt::ModelFile& model, const std::vector<std::string>& labels)
{
    const std::vector<mdl::PhaseExtents> e = mdl::MeasurePhases(model);
    // There may be fewer labels than phases: Info passes none, and the column is then left blank.
    for (size_t p = 0; p < e.size(); ++p)
        std::printf("phase %zu %-22s extent %.2f  height %.2f  depth %.2f  (Norotate x %.2f)\n", p,
                    p < labels.size() ? labels[p].c_str() : "", double(e[p].extent), double(e[p].height), double(e[p].depth),
                    double(e[p].norotateX));
}

int Import(int argc, char** argv)
{
    // Program, verb, source and output make four arguments and each option adds a pair, so an odd
    // count means an option lacks its value.
    if (argc < 4 || argc % 2) return std::fputs(Usage, stderr), 2;
    mdl::ImportOptions o;
    std::string textureName;
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        // Number stores the value as part of the condition. A good --height or --facing therefore
        // falls through to the last branch, which must exclude both names or it would reject them
        // as unknown.
        if (k == "--phases") o.phases = argv[i + 1];
        else if (k == "--texture") textureName = argv[i + 1];
        else if (k == "--skin") o.skin = argv[i + 1];
        else if (k == "--height" && !Number(argv[i + 1], 0.01, 100000, &o.height)) return Refuse("--height needs a number from 0.01 to 100000");
        else if (k == "--facing" && !Number(argv[i + 1], 0, 360, &o.facing)) return Refuse("--facing needs degrees from 0 to 360");
        else if (k != "--height" && k != "--facing") return std::fputs(Usage, stderr), 2;
    }
    const fs::path out = argv[3];
    mdl::Imported m;
    std::string error;
    // Everything that can be refused, up to encoding the texture, happens before the first write,
    // so a refusal leaves existing output files as they were.
    if (!mdl::ImportModel(argv[2], o, &m, &error)) return Refuse(error);
    fmt::Bytes geometry, picture;
    if (!fmt::WriteModel(m.model, &geometry, &error)) return Refuse(error);
    bool keyed = false;
    // The warning from FindSourceTexture is the only sign that texels were keyed; rewording it
    // there would silently bring the default back to .jpg.
    for (const std::string& w : m.warnings) keyed = keyed || w.find("keyed magenta") != std::string::npos;
    // The key must stay exactly 255, 0, 255, and JPEG's lossy coding would shift it, hence .bmp
    // for keyed pictures. A name given with --texture is taken as it is.
    const fs::path texture = textureName.empty() ? fs::path(out).replace_extension(keyed ? ".bmp" : ".jpg") : fs::path(textureName);
    if (!mdl::EncodeTexture(m.texture, texture.string(), &picture, &error)) return Refuse(error);

    std::printf("%s: vertices %zu, triangles %zu, phases %zu\n", argv[2], m.model.phases[0].size(), m.triangles,
                m.model.phases.size());
    PrintPhases(m.model, m.labels);
    for (const std::string& w : m.warnings) std::printf("warning: %s\n", w.c_str());
    if (!WriteFile(out, geometry.data(), geometry.size())) return Refuse("cannot write " + out.string());
    // A model without its texture is no use, so the one just written is removed again. The error
    // code keeps a failed removal from throwing before the refusal is reported.
    if (!WriteFile(texture, picture.data(), picture.size())) {
        std::error_code ec;
        fs::remove(out, ec);
        return Refuse("cannot write " + texture.string());
    }
    std::printf("wrote %s (%zu bytes) and %s (%d x %d, %zu bytes%s%s)\n", out.string().c_str(), geometry.size(),
                texture.string().c_str(), m.texture.width, m.texture.height, picture.size(),
                m.textureFrom.empty() ? "" : ", from ", m.textureFrom.c_str());
    return 0;
}

// The model as the game reads it, or the game's refusal.
bool LoadChecked(const std::string& path, mdl::CheckResult* r, std::string* error)
{
    // False means only that the file could not be read or was empty. A model the game refuses
    // still returns true, with the verdict in r->loads and the reasons in r->problems.
    fmt::Bytes data;
    if (!ReadFile(path, &data) || data.empty()) return *error = "cannot read " + path, false;
    *r = mdl::CheckModelFile(data, fs::path(path).filename().string());
    return true;
}

int Info(int argc, char** argv)
{
    if (argc != 3) return std::fputs(Usage, stderr), 2;
    mdl::CheckResult r;
    std::string error;
    if (!LoadChecked(argv[2], &r, &error)) return Refuse(error);
    std::printf("%s: vertices %u, indices %u (triangles %u), phases %zu\n", argv[2], unsigned(r.vertexCount),
                unsigned(r.indexCount), unsigned(r.indexCount / 3), r.model.phases.size());
    PrintPhases(r.model, {});
    // With 100 indices there are 33 triangles and 1 index left over. The loader accepts that, so
    // it is a warning and does not change the verdict.
    if (r.loads && r.indexCount % 3)
        std::printf("warning: %u indices are no whole number of triangles: the last %u are not drawn\n",
                    unsigned(r.indexCount), unsigned(r.indexCount % 3));
    if (r.trailingBytes)
        std::printf("warning: %zu bytes past the last whole phase are not read\n", r.trailingBytes);
    for (const std::string& p : r.problems) std::printf("%s\n", p.c_str());
    // The exit code follows the verdict, so a script can test a model without reading the output.
    std::printf(r.loads ? "the game loads it\n" : "the game refuses it\n");
    return r.loads ? 0 : 1;
}

int Export(int argc, char** argv)
{
    // Either no option at all or exactly --texture with its value.
    if (argc != 4 && !(argc == 6 && std::strcmp(argv[4], "--texture") == 0)) return std::fputs(Usage, stderr), 2;
    mdl::CheckResult r;
    std::string error, json;
    if (!LoadChecked(argv[2], &r, &error)) return Refuse(error);
    // Only a model that loads is exported, which is why the phases and indices can be used below
    // without further checks.
    if (!r.loads) return Refuse(std::string(argv[2]) + " is refused by the game: " + (r.problems.empty() ? "" : r.problems[0]));
    fmt::Bytes picture;
    // The picture is read before any output is made, and an empty one is refused; without the
    // option ExportGltf gets a null pointer.
    if (argc == 6 && (!ReadFile(argv[5], &picture) || picture.empty())) return Refuse(std::string("cannot read ") + argv[5]);
    if (!mdl::ExportGltf(r.model, argc == 6 ? &picture : nullptr, &json, &error)) return Refuse(error);
    if (!WriteFile(argv[3], json.data(), json.size())) return Refuse(std::string("cannot write ") + argv[3]);
    // Phase 0 is not counted as a morph target, so ten phases are reported as nine targets.
    std::printf("wrote %s: vertices %zu, triangles %zu, phases %zu (morph targets %zu)\n", argv[3], r.model.phases[0].size(),
                r.model.indices.size() / 3, r.model.phases.size(), r.model.phases.size() - 1);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A negative code means carry on; zero or more is the exit code to leave with. The list covers
    // the options of all verbs together, so each command still checks which ones it takes.
    if (int code = fmt::HelpOrUnknownOption(argc, argv, Usage, {"--phases", "--height", "--facing", "--texture", "--skin"});
        code >= 0)
        return code;
    // Without arguments the verb is empty, matches nothing and ends at the usage text.
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "import") return Import(argc, argv);
    if (verb == "export") return Export(argc, argv);
    if (verb == "info") return Info(argc, argv);
    std::fputs(Usage, stderr);
    return 2;
}
