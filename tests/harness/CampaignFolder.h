// The demo campaign the build wrote once into the build tree's campaign/ (torvdemo, at build time),
// read back by the tests that play it, or copied whole for the ones that run the real game.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <string>

#include "tools/demo/Demo.h"
#include "tools/formats/Bytes.h"
#include "tools/formats/Pak.h"

namespace harness {

inline std::string CampaignFolder() { return std::string(TORV_BINARY_DIR) + "/campaign"; }

// The folder's archives and stage files as torvdemo made them; music stays out (tests write the
// campaign without it). False with a message when a file is missing or damaged.
inline bool LoadCampaignFolder(demo::Output* out, std::string* error)
{
    namespace fs = std::filesystem;
    const fs::path root = CampaignFolder();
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

// The campaign of the build tree, read once per test binary.
inline const demo::Output& BuiltCampaign()
{
    static demo::Output o;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        std::string error;
        EXPECT_TRUE(LoadCampaignFolder(&o, &error)) << error;
    }
    return o;
}

// The whole folder, music included, copied into dir (made when missing).
inline bool CopyCampaignFolder(const std::string& dir, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::copy(CampaignFolder(), dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec || !fs::exists(fs::path(dir) / "data" / "data.pak")) {
        *error = "cannot copy " + CampaignFolder() + " into " + dir + (ec ? ": " + ec.message() : "");
        return false;
    }
    return true;
}

} // namespace harness
