// floor: frames per second of clear + present and of clear + 1, 2 and 4 full-screen two-stage
// layers + present, on SDL and OpenGL directly, at the timedemo's size.
//
//     floor [--width W --height H] [--seconds S] [--rounds N]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/floor/Floor.h"

int main(int argc, char** argv)
{
    int width = 640, height = 480, rounds = 2;
    double seconds = 1.0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--width" && i + 1 < argc) width = std::atoi(argv[++i]);
        else if (a == "--height" && i + 1 < argc) height = std::atoi(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: floor [--width W --height H] [--seconds S] [--rounds N]\n");
            return 2;
        }
    }
    bench::FloorFigures f;
    std::string error;
    if (width <= 0 || height <= 0 || !bench::MeasureFloor(width, height, seconds, rounds, &f, &error)) {
        std::fprintf(stderr, "floor: %s\n", error.empty() ? "bad size" : error.c_str());
        return 2;
    }
    std::printf("%s\n", bench::FloorLine(f).c_str());
    return 0;
}
