// The campaign as a whole: made in memory, written to a folder.
#include <cstdio>
#include <filesystem>

#include "platform/music/WmaWriter.h"
#include "tools/demo/Demo.h"

namespace fs = std::filesystem;

namespace demo {

namespace {

// Tries the directories in order and stops at the first where the font opens. The error is set
// only after the last one fails, so a miss in an earlier directory leaves no message behind.
bool OpenFace(Typeface* face, const char* file, std::string* error) {
    const char* dirs[] = {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/dejavu/", "/usr/share/fonts/TTF/"};
    for (const char* d : dirs)
        if (face->Open(std::string(d) + file)) return true;
    *error = std::string("cannot open the font ") + file + " (package fonts-dejavu-core)";
    return false;
}

// Builds the whole archive in memory before touching the disk, so entries that cannot be packed
// leave an existing file as it was. In that case the message comes from the packer; a failed write
// gets its own here.
bool WritePak(const fs::path& path, const std::vector<fmt::PakEntry>& entries, bool log, std::string* error) {
    fmt::Bytes b;
    if (!fmt::WritePak(entries, &b, error)) return false;
    if (!fmt::WriteFileAtomic(path.string(), b)) {
        *error = "cannot write " + path.string();
        return false;
    }
    if (log) std::printf("%-22s %4zu entries %9zu bytes\n", path.filename().string().c_str(), entries.size(), b.size());
    return true;
}

} // namespace

// Both fonts are opened before the output is reset, so a missing font leaves the caller's campaign
// unchanged. A generator that fails later leaves it partly filled.
bool MakeCampaign(Output* out, std::string* error) {
    Typeface sans, bold;
    if (!OpenFace(&sans, "DejaVuSans.ttf", error) || !OpenFace(&bold, "DejaVuSans-Bold.ttf", error)) return false;
    *out = Output{};
    if (!MakeArt(sans, bold, out, error) || !MakeModels(out, error) || !MakeTexts(out, error) || !MakeStages(out, error, true))
        return false;
    MakeSounds(out);
    MakeMusic(out);
    return true;
}

// Stops at the first failure and keeps the files already written, so a false result can leave a
// partial campaign in the folder.
bool WriteCampaign(const Output& o, const std::string& dir, bool withMusic, bool log, std::string* error) {
    fs::path root = dir;
    std::error_code ec;
    for (const char* sub : {"data", "maps", "music", "Screenshots", "sources"}) fs::create_directories(root / sub, ec);
    if (ec) {
        *error = "cannot create " + root.string();
        return false;
    }
    if (!WritePak(root / "data" / "data.pak", o.data, log, error) || !WritePak(root / "data" / "objects.pak", o.objects, log, error) ||
        !WritePak(root / "data" / "sounds.pak", o.sounds, log, error) || !WritePak(root / "data" / "textures.pak", o.textures, log, error))
        return false;
    for (const auto& [name, bytes] : o.maps)
        if (!fmt::WriteFileAtomic((root / "maps" / name).string(), bytes)) {
            *error = "cannot write maps/" + name;
            return false;
        }
    for (auto [level, stage] : StageList()) {
        // Level and stage are joined as digits: level 1, stage 2 gives sources/12.txt and
        // sources/12.map.
        std::string name = std::to_string(level) + std::to_string(stage);
        if (!fmt::WriteFileAtomic((root / "sources" / (name + ".txt")).string(), StageSourceText(level, stage)) ||
            !fmt::WriteFileAtomic((root / "sources" / (name + ".map")).string(), BrushStageText(level, stage))) {
            *error = "cannot write sources/" + name;
            return false;
        }
    }
    if (log) std::printf("maps                   %4zu files\n", o.maps.size());
    // Without music this is still a success; the music folder has been created above.
    if (!withMusic) return true;
    for (const auto& [name, pcm] : o.music) {
        std::string path = (root / "music" / name).string();
        // The samples interleave left and right, so the frame count is half the size: 44100 values
        // are 22050 frames, one second.
        if (!music::WriteWma(path.c_str(), pcm.data(), pcm.size() / 2, 2, 22050)) {
            *error = "cannot encode music/" + name;
            return false;
        }
    }
    if (log) std::printf("music                  %4zu tracks\n", o.music.size());
    return true;
}

} // namespace demo
