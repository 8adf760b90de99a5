// torvmap SOURCE OUTDIR LEVEL STAGE: compiles a stage description into the five stage files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/formats/Options.h"
#include "tools/map/MapCompiler.h"

// Reads the source text, then parses, compiles and writes it in that order; the first failure
// prints to stderr and ends the run. Status 2 means a wrong argument count or range, 1 a failed
// step.
int main(int argc, char** argv) {
    constexpr const char* usage = "usage: torvmap SOURCE OUTDIR LEVEL STAGE\n";
    if (int code = fmt::HelpOrUnknownOption(argc, argv, usage); code >= 0) return code;
    if (argc != 5) {
        std::fputs(usage, stderr);
        return 2;
    }
    // atoi yields 0 for text without a leading number, so the range check below rejects it too.
    int level = std::atoi(argv[3]), stage = std::atoi(argv[4]);
    if (level < 1 || level > 99 || stage < 1 || stage > 9) {
        std::fprintf(stderr, "torvmap: level 1..99 and stage 1..9\n");
        return 2;
    }
    fmt::Bytes text;
    if (!fmt::ReadFile(argv[1], &text)) {
        std::fprintf(stderr, "torvmap: cannot read %s\n", argv[1]);
        return 1;
    }
    mapc::StageSource src;
    mapc::CompiledStage out;
    std::string error;
    if (!mapc::ParseStageSource(std::string(text.begin(), text.end()), &src, &error) ||
        !mapc::CompileStage(src, &out, &error)) {
        // A leading digit marks a "LINE: message" error, joined without a space: "12: bad" prints
        // as "SOURCE:12: bad", while whole-stage messages get "SOURCE: message".
        bool lined = !error.empty() && error[0] >= '0' && error[0] <= '9';
        std::fprintf(stderr, lined ? "%s:%s\n" : "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!mapc::WriteStageFiles(out, argv[2], level, stage, &error)) {
        std::fprintf(stderr, "torvmap: %s\n", error.c_str());
        return 1;
    }
    const mapc::Stats& s = out.stats;
    // pvsDensity is a 0..1 share, so 0.25 prints as 25.0%.
    std::printf("polygons %zu, vertices %zu, nodes %zu, leaves %zu, lightmap pages %zu, PVS density %.1f%%\n",
                s.polygons, s.vertices, s.nodes, s.leaves, s.pages, s.pvsDensity * 100.0);
    return 0;
}
