// torvdemo OUT: writes the whole demo campaign (data/, maps/, music/, Screenshots/) into OUT.
#include <chrono>
#include <cstdio>

#include "tools/demo/Demo.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: torvdemo OUT\n");
        return 2;
    }
    auto t0 = std::chrono::steady_clock::now();
    demo::Output campaign;
    std::string error;
    if (!demo::MakeCampaign(&campaign, &error) || !demo::WriteCampaign(campaign, argv[1], true, true, &error)) {
        std::fprintf(stderr, "torvdemo: %s\n", error.c_str());
        return 1;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("demo campaign written to %s in %.1f s\n", argv[1], s);
    return 0;
}
