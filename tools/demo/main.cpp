// torvdemo OUT: writes the whole demo campaign (data/, maps/, music/, Screenshots/) into OUT.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/music/WmaWriter.h"
#include "tools/demo/Demo.h"

namespace fs = std::filesystem;

namespace {

bool OpenFace(demo::Typeface* face, const char* file) {
    const char* dirs[] = {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/dejavu/", "/usr/share/fonts/TTF/"};
    for (const char* d : dirs)
        if (face->Open(std::string(d) + file)) return true;
    std::fprintf(stderr, "torvdemo: cannot open the font %s (package fonts-dejavu-core)\n", file);
    return false;
}

bool WritePak(const fs::path& path, const std::vector<fmt::PakEntry>& entries) {
    fmt::Bytes b;
    std::string error;
    if (!fmt::WritePak(entries, &b, &error) || !fmt::WriteFileAtomic(path.string(), b)) {
        std::fprintf(stderr, "torvdemo: cannot write %s %s\n", path.string().c_str(), error.c_str());
        return false;
    }
    std::printf("%-22s %4zu entries %9zu bytes\n", path.filename().string().c_str(), entries.size(), b.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: torvdemo OUT\n");
        return 2;
    }
    auto t0 = std::chrono::steady_clock::now();
    fs::path out = argv[1];
    std::error_code ec;
    for (const char* sub : {"data", "maps", "music", "Screenshots", "sources"}) fs::create_directories(out / sub, ec);
    if (ec) {
        std::fprintf(stderr, "torvdemo: cannot create %s\n", out.string().c_str());
        return 1;
    }
    demo::Typeface sans, bold;
    if (!OpenFace(&sans, "DejaVuSans.ttf") || !OpenFace(&bold, "DejaVuSans-Bold.ttf")) return 1;

    demo::Output o;
    std::string error;
    if (!demo::MakeArt(sans, bold, &o, &error) || !demo::MakeModels(&o, &error) || !demo::MakeTexts(&o, &error) ||
        !demo::MakeStages(&o, &error)) {
        std::fprintf(stderr, "torvdemo: %s\n", error.c_str());
        return 1;
    }
    demo::MakeSounds(&o);
    demo::MakeMusic(&o);

    if (!WritePak(out / "data" / "data.pak", o.data) || !WritePak(out / "data" / "objects.pak", o.objects) ||
        !WritePak(out / "data" / "sounds.pak", o.sounds) || !WritePak(out / "data" / "textures.pak", o.textures))
        return 1;
    for (const auto& [name, bytes] : o.maps)
        if (!fmt::WriteFileAtomic((out / "maps" / name).string(), bytes)) {
            std::fprintf(stderr, "torvdemo: cannot write maps/%s\n", name.c_str());
            return 1;
        }
    for (auto [level, stage] : demo::StageList()) {
        std::string name = std::to_string(level) + std::to_string(stage) + ".txt";
        if (!fmt::WriteFileAtomic((out / "sources" / name).string(), demo::StageSourceText(level, stage))) {
            std::fprintf(stderr, "torvdemo: cannot write sources/%s\n", name.c_str());
            return 1;
        }
    }
    std::printf("maps                   %4zu files\n", o.maps.size());
    for (const auto& [name, pcm] : o.music) {
        std::string path = (out / "music" / name).string();
        if (!music::WriteWma(path.c_str(), pcm.data(), pcm.size() / 2, 2, 22050)) {
            std::fprintf(stderr, "torvdemo: cannot encode music/%s\n", name.c_str());
            return 1;
        }
    }
    std::printf("music                  %4zu tracks\n", o.music.size());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("demo campaign written to %s in %.1f s\n", out.string().c_str(), s);
    return 0;
}
