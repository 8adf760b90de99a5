// The demo campaign the build wrote once into the build tree's campaign/ (torvdemo, at build time),
// read back by the tests that play it, or copied whole for the ones that run the real game.
#pragma once
#include <gtest/gtest.h>
#include <string>

#include "tests/harness/CampaignFiles.h"

namespace harness {

// The folder's archives and stage files as torvdemo made them; music stays out (tests write the
// campaign without it). False with a message when a file is missing or damaged.
inline bool LoadCampaignFolder(demo::Output* out, std::string* error) { return LoadCampaignFolder(CampaignFolder(), out, error); }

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
inline bool CopyCampaignFolder(const std::string& dir, std::string* error) { return CopyCampaignFolder(CampaignFolder(), dir, error); }

} // namespace harness
