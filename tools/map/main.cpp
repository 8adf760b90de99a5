// torvmap [OPTIONS] SOURCE OUTDIR LEVEL STAGE: compiles a brush map (.map) or a box-room
// description into the five stage files.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/formats/Options.h"
#include "tools/map/BrushCompiler.h"
#include "tools/map/MapCompiler.h"

namespace {

// Reads the command line, compiles one source and writes its stage files. main tells the two kinds
// of source apart by their text, not by the file's name: a box-room description is handed to
// CompileBoxRooms, which the options do not reach, and a brush map goes through CompileBrushMap
// with them. Stage files are written only after a compile has succeeded. Errors and warnings go to
// stderr, progress and figures to stdout. Past the option check, the exit code is 2 for a bad
// command line, 1 for a failed read, compile or write, and 0 for success.
constexpr const char* kUsage =
    "usage: torvmap [--fast] [--threads N] [--texsize W H] SOURCE OUTDIR LEVEL STAGE\n"
    "  SOURCE   a brush map (.map, Standard or Valve 220) or a box-room description\n"
    "  writes OUTDIR/<LEVEL><STAGE>map.dat, lightmap.dat, bsp.dat, pvs.dat, lights.dat and, for a\n"
    "  brush map, <LEVEL><STAGE>place.txt (the stage's part of level<LEVEL>.txt)\n"
    "  --fast         quick visibility (keeps more leaves visible), for test builds\n"
    "  --threads N    threads for visibility and light (default: one a core)\n"
    "  --texsize W H  texture size in pixels the editor's offsets and scales refer to (default 128 128)\n"
    "  a leak writes SOURCE's name with .pts beside it, for the editor to show, and no stage files\n";

bool Whole(const char* s, int lo, int hi, int* out) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    // Turns down an empty string, anything after the digits such as "12x", and values out of
    // range. A number too big for long comes back from strtol as its limit, so the range catches
    // it too. *out is left alone on failure.
    if (!*s || *end || v < lo || v > hi) return false;
    *out = int(v);
    return true;
}

int CompileBoxRooms(const std::string& text, const char* source, const char* dir, int level, int stage) {
    mapc::StageSource src;
    mapc::CompiledStage out;
    std::string error;
    if (!mapc::ParseStageSource(text, &src, &error) || !mapc::CompileStage(src, &out, &error)) {
        // An error that opens with a digit is taken to open with its line number and is joined to
        // the name without a space, as in "rooms.txt:12: ...", the form editors can jump to.
        bool lined = !error.empty() && error[0] >= '0' && error[0] <= '9';
        std::fprintf(stderr, lined ? "%s:%s\n" : "%s: %s\n", source, error.c_str());
        return 1;
    }
    if (!mapc::WriteStageFiles(out, dir, level, stage, &error)) {
        std::fprintf(stderr, "torvmap: %s\n", error.c_str());
        return 1;
    }
    const mapc::Stats& s = out.stats;
    std::printf("polygons %zu, vertices %zu, nodes %zu, leaves %zu, lightmap pages %zu, PVS density %.1f%%\n", s.polygons,
                s.vertices, s.nodes, s.leaves, s.pages, s.pvsDensity * 100.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A negative code means there is nothing to answer and the run goes on. The loop below takes
    // whatever it does not know as a plain argument.
    if (int code = fmt::HelpOrUnknownOption(argc, argv, kUsage, {"--fast", "--threads", "--texsize"}); code >= 0) return code;
    mapc::BrushOptions opt;
    std::vector<const char*> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fast") == 0) {
            opt.fullVis = false;
        } else if (std::strcmp(argv[i], "--threads") == 0) {
            // The increment runs only if a value follows, and it also steps over that value.
            if (i + 1 >= argc || !Whole(argv[++i], 1, 256, &opt.threads)) {
                std::fprintf(stderr, "torvmap: --threads needs a number 1..256\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--texsize") == 0) {
            // Reads both values without moving i, which is why i is moved by 2 afterwards.
            if (i + 2 >= argc || !Whole(argv[i + 1], 1, 8192, &opt.textureSize[0]) || !Whole(argv[i + 2], 1, 8192, &opt.textureSize[1])) {
                std::fprintf(stderr, "torvmap: --texsize needs two numbers 1..8192\n");
                return 2;
            }
            i += 2;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.size() != 4) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* source = args[0];
    const char* dir = args[1];
    int level = 0, stage = 0;
    // The file names join the two numbers, so the stage is held to one digit.
    if (!Whole(args[2], 1, 99, &level) || !Whole(args[3], 1, 9, &stage)) {
        std::fprintf(stderr, "torvmap: level 1..99 and stage 1..9\n");
        return 2;
    }
    fmt::Bytes bytes;
    if (!fmt::ReadFile(source, &bytes)) {
        std::fprintf(stderr, "torvmap: cannot read %s\n", source);
        return 1;
    }
    std::string text(bytes.begin(), bytes.end());
    if (!mapc::LooksLikeBrushMap(text)) return CompileBoxRooms(text, source, dir, level, stage);

    opt.stage = stage;
    // Started after the source is read, so the total covers compiling and writing but not reading.
    auto t0 = std::chrono::steady_clock::now();
    mapc::BrushResult out;
    std::string error;
    bool ok = mapc::CompileBrushMap(text, opt, &out, &error, [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        // Flushed line by line, so that progress shows at once even when stdout is a pipe.
        std::fflush(stdout);
    });
    // Before the check of ok, so the warnings are shown for a failed compile as well.
    for (const std::string& w : out.warnings) std::fprintf(stderr, "%s:%s\n", source, w.c_str());
    if (!ok) {
        bool lined = !error.empty() && error[0] >= '0' && error[0] <= '9';
        std::fprintf(stderr, lined ? "%s:%s\n" : "%s: %s\n", source, error.c_str());
        // The points go beside the source, hall.map giving hall.pts. If they cannot be written,
        // just this message is missing; the exit code is 1 either way.
        if (!out.leak.empty()) {
            std::string pts = std::filesystem::path(source).replace_extension(".pts").string();
            if (mapc::WritePointFile(pts, out.leak)) std::fprintf(stderr, "%s: the way to the hole is in %s\n", source, pts.c_str());
        }
        return 1;
    }
    // The placement is written only once the stage files are, and if it fails they stay on disk
    // although the exit code is 1.
    if (!mapc::WriteStageFiles(out.stage, dir, level, stage, &error) || !mapc::WritePlacement(out.placement, dir, level, stage, &error)) {
        std::fprintf(stderr, "torvmap: %s\n", error.c_str());
        return 1;
    }
    const mapc::BrushStats& s = out.stats;
    double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("brushes %zu, faces %zu, polygons %zu, vertices %zu, leaves %zu, clusters %zu, portals %zu, lightmap pages %zu, "
                "visible %.1f%%, seconds: geometry %.2f, portals %.2f, visibility %.2f, light %.2f, write %.2f, total %.2f\n",
                s.brushes, s.faces, s.polygons, s.vertices, s.leaves, s.clusters, s.portals, s.pages, s.visShare * 100, s.seconds[0],
                s.seconds[1], s.seconds[2], s.seconds[3], s.seconds[4], total);
    return 0;
}
