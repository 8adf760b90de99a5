// Stage compiler: a text description of axis-aligned rooms carved out of solid, with lights,
// start and goal, turned into the five stage files.
//
// Source format, one statement a line, '#' starts a comment, numbers are integers:
//   room X0 Y0 Z0 X1 Y1 Z1 FLOOR CEILING WALLS            one texture for all four walls
//   room X0 Y0 Z0 X1 Y1 Z1 FLOOR CEILING WEST EAST SOUTH NORTH
//                                                         west = -x, east = +x, south = -z, north = +z
//   light X Y Z R G B RADIUS FLARE                        colour 0..255, flare 1..10 or 0 for none
//   ambient R G B                                         light everywhere, default 48 48 52
//   texscale UNITS                                        world units per texture repeat, default 128
//   start X Y Z                                           feet of the player
//   goal X Y Z                                            centre of the exit
// Rooms overlap freely; their union is the empty space. A face of a room takes that room's
// texture wherever it borders solid.
#pragma once
#include <string>
#include <vector>

#include "tools/formats/Stage.h"

namespace mapc {

struct Room {
    int min[3], max[3];
    std::string tex[6];                              // -x, +x, -y (floor), +y (ceiling), -z, +z
    int line;
};

struct Light {
    int pos[3], rgb[3], radius, flare, line;
};

struct StageSource {
    std::vector<Room>  rooms;
    std::vector<Light> lights;
    int ambient[3] = {48, 48, 52};
    int texScale = 128;
    int start[3] = {}, goal[3] = {};
    int startLine = 0, goalLine = 0;                 // 0 = not given
};

// False with "LINE: message" for the first malformed statement.
bool ParseStageSource(const std::string& text, StageSource* out, std::string* error);

struct Stats {
    size_t polygons, vertices, nodes, leaves, pages;
    double pvsDensity;                               // share of ones in the leaf matrix, 0..1
    int    depth;                                    // deepest node chain of the tree
};

struct CompiledStage {
    fmt::MapFile               map;
    std::vector<fmt::Lightmap> pages;
    fmt::BspFile               bsp;
    std::vector<uint8_t>       pvs;                  // leaves x leaves
    std::vector<fmt::LightDef> lights;
    Stats                      stats;
};

// False with "LINE: message" (or a message about the whole stage) when it breaks a limit.
bool CompileStage(const StageSource& src, CompiledStage* out, std::string* error);

// Writes LSmap.dat, LSlightmap.dat, LSbsp.dat, LSpvs.dat and LSlights.dat into dir.
bool WriteStageFiles(const CompiledStage& stage, const std::string& dir, int level, int stageNumber,
                     std::string* error);

// True when the segment runs through empty space only; points up to 0.01 behind a plane count
// as in front, as the game's own line test does.
bool SegmentClear(const fmt::BspFile& bsp, const float a[3], const float b[3]);

} // namespace mapc
