// The floor: what the machine can draw at a size, measured on SDL and OpenGL directly, with none
// of the game in between. Each case clears colour and depth, draws 0, 1, 2 or 4 full-screen
// layers of a lit wall (a mipmapped base texture times a lightmap in two texture stages, depth
// tested) and presents.
#pragma once
#include <string>

namespace bench {

constexpr int FloorLayerCases[] = {0, 1, 2, 4};
constexpr int FloorCaseCount = 4;

struct FloorFigures {
    int    width = 0, height = 0;
    double fps[FloorCaseCount] = {};                 // frames per second by FloorLayerCases
    double cpuMs[FloorCaseCount] = {};               // process CPU milliseconds per frame, every thread
    double mainMs[FloorCaseCount] = {};              // of which the drawing thread's own
    double OneLayer() const { return fps[1]; }
};

// Opens its own window and context of width x height, runs each case for about seconds (best of
// rounds interleaved passes, to ride out a busy machine), and closes them again. False with a
// message when no window or context can be made.
bool MeasureFloor(int width, int height, double seconds, int rounds, FloorFigures* out, std::string* error);

// "floor 640x480: clear+present 368.0, 1 layer 178.0, 2 layers 120.0, 4 layers 70.0 fps
//  (cpu ms per frame 0.3, 5.6, 8.3, 14.3)"
std::string FloorLine(const FloorFigures& f);

double ProcessCpuSeconds();                          // user + system time of every thread so far
double ThreadCpuSeconds();                           // the calling thread's alone

} // namespace bench
