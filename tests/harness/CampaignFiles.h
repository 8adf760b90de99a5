// A campaign folder as torvdemo writes it (data/*.pak, maps/, music/, sources/): read into memory
// or copied whole. Without a test framework, for the bench tools too.
#pragma once
#include <algorithm>
#include <filesystem>
#include <string>

#include "tools/demo/Demo.h"
#include "tools/formats/Bytes.h"
#include "tools/formats/Pak.h"

namespace harness {

// The folder the build wrote once into its tree (the torv_campaign target).
inline std::string CampaignFolder() { return std::string(TORV_BINARY_DIR) + "/campaign"; }

// The folder's archives and stage files; music stays out. False with a message when a file is
// missing or damaged.
inline bool LoadCampaignFolder(const std::string& folder, demo::Output* out, std::string* error)
{
    namespace fs = std::filesystem;
    const fs::path root = folder;
    *out = demo::Output{};
    const std::pair<const char*, std::vector<fmt::PakEntry>*> paks[] = {
        {"data.pak", &out->data}, {"objects.pak", &out->objects}, {"sounds.pak", &out->sounds}, {"textures.pak", &out->textures}};
    for (const auto& [name, entries] : paks) {
        fmt::Bytes b;
        std::string why;
        if (!fmt::ReadFile((root / "data" / name).string(), &b) || !fmt::ReadPak(b, entries, &why)) {
            *error = (root / "data" / name).string() + ": " + (why.empty() ? "cannot read it" : why);
            return false;
        }
    }
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(root / "maps", ec)) {
        if (!e.is_regular_file()) continue;
        out->maps.emplace_back(e.path().filename().string(), fmt::Bytes{});
        if (!fmt::ReadFile(e.path().string(), &out->maps.back().second)) {
            *error = "cannot read " + e.path().string();
            return false;
        }
    }
    if (ec || out->maps.empty()) {
        *error = "no stage files in " + (root / "maps").string();
        return false;
    }
    std::sort(out->maps.begin(), out->maps.end());
    return true;
}

// The whole folder, music included, copied into dir (made when missing).
inline bool CopyCampaignFolder(const std::string& folder, const std::string& dir, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::copy(folder, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec || !fs::exists(fs::path(dir) / "data" / "data.pak")) {
        *error = "cannot copy " + folder + " into " + dir + (ec ? ": " + ec.message() : "");
        return false;
    }
    return true;
}

} // namespace harness
