// Reader of brush map files (.map), the Standard and the Valve 220 formats, with // comments.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tools/map/Geometry.h"

namespace mapc {

constexpr int    MapMaxEntities   = 4096;
constexpr int    MapMaxBrushes    = 65536;
constexpr int    MapMaxBrushSides = 64;
constexpr double MapMaxCoordinate = 32768;

struct MapSide {
    Vec3        points[3];                   // map axes, z up
    std::string texture;
    bool        valve = false;               // explicit axes
    Vec3        axis[2];                     // Valve 220 U and V, map axes
    double      offset[2] = {0, 0};
    double      rotation = 0;
    double      scale[2] = {1, 1};
    int         line = 0;
};

struct MapBrush {
    std::vector<MapSide> sides;
    int line = 0;
};

struct MapEntity {
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<int> keyLines;
    std::vector<MapBrush> brushes;
    int line = 0;
    const std::string* Get(const std::string& key) const;
};

struct MapSource {
    std::vector<MapEntity> entities;
    int brushCount = 0;
};

// True when the text starts like a brush map (its first token is "{").
bool LooksLikeBrushMap(const std::string& text);
// False with "LINE: message" on the first syntax error.
bool ParseMap(const std::string& text, MapSource* out, std::string* error);

} // namespace mapc
