// torvdemo OUT: writes the whole demo campaign (data/, maps/, music/, Screenshots/) into OUT.
// torvdemo --icon FILE: writes the desktop icon as a PNG.
// torvdemo --textures DIR: writes the level textures as image files, for a brush map editor.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/demo/Demo.h"
#include "tools/formats/Options.h"

// The exit codes are 0 when the work is done, 1 when building or writing fails and 2 for wrong
// usage. The two option modes return from inside their own blocks, so the code after them only
// sees the plain OUT form or wrong arguments.
int main(int argc, char** argv) {
    constexpr const char* usage = "usage: torvdemo OUT          (writes the demo campaign into the folder OUT)\n"
                                  "       torvdemo --icon FILE  (writes the desktop icon, 128 x 128 PNG)\n"
                                  "       torvdemo --textures DIR  (writes the level textures into DIR, for the editor)\n";
    // The helper returns -1 to go on, so 0 and 2 both end here. A new mode has to be added to this
    // list as well, or its option is refused with 2 before its branch is reached.
    if (int code = fmt::HelpOrUnknownOption(argc, argv, usage, {"--icon", "--textures"}); code >= 0) return code;
    if (argc == 3 && std::strcmp(argv[1], "--textures") == 0) {
        demo::Output campaign;
        std::string error;
        if (!demo::MakeCampaign(&campaign, &error)) {
            std::fprintf(stderr, "torvdemo: %s\n", error.c_str());
            return 1;
        }
        // The overload with an error code does not throw. A folder that could not be made shows up
        // as a failed write in the loop below.
        std::error_code ec;
        std::filesystem::create_directories(argv[2], ec);
        for (const fmt::PakEntry& e : campaign.textures)
            if (!fmt::WriteFileAtomic((std::filesystem::path(argv[2]) / e.name).string(), e.data)) {
                std::fprintf(stderr, "torvdemo: cannot write into %s\n", argv[2]);
                return 1;
            }
        // The sky marker: faces with it are not drawn, so the sky box shows through.
        fmt::Image sky(64, 64);
        // Blue alternates between 220 and 250 in squares of 8 pixels: texel (0, 0) gets 220, (8,
        // 0) gets 250 and (8, 8) gets 220 again.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) sky.Set(x, y, 110, 160, uint8_t(220 + ((x / 8 + y / 8) % 2) * 30));
        fmt::Bytes bmp;
        fmt::WriteBmp(sky, &bmp);
        if (!fmt::WriteFileAtomic((std::filesystem::path(argv[2]) / "sky.bmp").string(), bmp)) {
            std::fprintf(stderr, "torvdemo: cannot write into %s\n", argv[2]);
            return 1;
        }
        std::printf("%zu level textures and sky.bmp written to %s\n", campaign.textures.size(), argv[2]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--icon") == 0) {
        fmt::Bytes png;
        fmt::WritePng(demo::MakeIcon(128), &png);
        if (!fmt::WriteFileAtomic(argv[2], png)) {
            std::fprintf(stderr, "torvdemo: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    // This also catches an option without its argument, such as --icon alone, and a single "-",
    // which the option check above lets pass.
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(usage, stderr);
        return 2;
    }
    auto t0 = std::chrono::steady_clock::now();
    demo::Output campaign;
    std::string error;
    // The || stops at the first failure, so nothing is written from a campaign that could not be
    // built, and error holds the message of the step that failed.
    if (!demo::MakeCampaign(&campaign, &error) || !demo::WriteCampaign(campaign, argv[1], true, true, &error)) {
        std::fprintf(stderr, "torvdemo: %s\n", error.c_str());
        return 1;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("demo campaign written to %s in %.1f s\n", argv[1], s);
    return 0;
}
