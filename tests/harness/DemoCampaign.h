// The demo campaign in memory, made once per test binary (it takes about a second to build).
// For binaries that link torv_demo.
#pragma once
#include <gtest/gtest.h>
#include <string>

#include "tools/demo/Demo.h"

inline const demo::Output& Campaign()
{
    static demo::Output o;
    static bool made = false;
    if (!made) {
        made = true;
        std::string error;
        EXPECT_TRUE(demo::MakeCampaign(&o, &error)) << error;
    }
    return o;
}
