// Compiles a brush map (.map) into the five stage files and the stage's placement text.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tools/map/MapCompiler.h"
#include "tools/map/Pipeline.h"

namespace mapc {

struct BrushStats {
    size_t brushes = 0, faces = 0, polygons = 0, vertices = 0, nodes = 0, leaves = 0, cells = 0, clusters = 0, portals = 0, pages = 0;
    int depth = 0;
    double visShare = 0, luxel = 16;
    double seconds[5] = {};              // geometry (parse, CSG, tree), portals, visibility, light, write
};

struct BrushResult {
    CompiledStage stage;
    std::string placement;
    std::vector<std::string> warnings;   // "LINE: text"
    std::vector<Vec3> leak;              // the way out, when the map leaks
    BrushStats stats;
};

// False with "LINE: message" or a message about the whole map. progress gets a line a stage.
bool CompileBrushMap(const std::string& text, const BrushOptions& opt, BrushResult* out, std::string* error,
                     const std::function<void(const std::string&)>& progress = {});

} // namespace mapc
