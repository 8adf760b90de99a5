// torvdemo OUT: writes the whole demo campaign (data/, maps/, music/, Screenshots/) into OUT.
// torvdemo --icon FILE: writes the desktop icon as a PNG.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "tools/demo/Demo.h"
#include "tools/formats/Options.h"

int main(int argc, char** argv) {
    constexpr const char* usage = "usage: torvdemo OUT          (writes the demo campaign into the folder OUT)\n"
                                  "       torvdemo --icon FILE  (writes the desktop icon, 128 x 128 PNG)\n";
    // A negative code means that no early exit is wanted and the arguments still have to be
    // handled below.
    if (int code = fmt::HelpOrUnknownOption(argc, argv, usage, {"--icon"}); code >= 0) return code;
    if (argc == 3 && std::strcmp(argv[1], "--icon") == 0) {
        fmt::Bytes png;
        fmt::WritePng(demo::MakeIcon(128), &png);
        if (!fmt::WriteFileAtomic(argv[2], png)) {
            std::fprintf(stderr, "torvdemo: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    // This also catches --icon without a file name, which would otherwise be taken as the output
    // folder. Wrong usage returns 2, failed work returns 1.
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(usage, stderr);
        return 2;
    }
    // A steady clock keeps the measured time right even if the system time is changed meanwhile.
    auto t0 = std::chrono::steady_clock::now();
    demo::Output campaign;
    std::string error;
    // Writing starts only once the whole campaign has been made, so a failure in making it never
    // reaches WriteCampaign.
    if (!demo::MakeCampaign(&campaign, &error) || !demo::WriteCampaign(campaign, argv[1], true, true, &error)) {
        std::fprintf(stderr, "torvdemo: %s\n", error.c_str());
        return 1;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("demo campaign written to %s in %.1f s\n", argv[1], s);
    return 0;
}
