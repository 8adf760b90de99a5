// The state a brush map passes from stage to stage: planes, brushes, faces, the tree, portals.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/map/Geometry.h"

namespace mapc {

// Planes in pairs: 2k faces the positive way, 2k + 1 is its flip.
struct PlaneTable {
    std::vector<Plane> planes;
    std::unordered_map<long long, std::vector<int>> byDist;
    int Find(const Plane& p);
    const Plane& operator[](int i) const { return planes[size_t(i)]; }
};

// u = (Dot(p, axis[0]) + offset[0]) / width, in game axes.
struct TexMapping {
    Vec3 axis[2];
    double offset[2] = {0, 0};
    double size[2] = {128, 128};
};

struct BrushSide {
    int plane = -1;
    Winding w;
    int texture = -1;                    // -1: never drawn (sky)
    TexMapping tex;
    bool tested = false;                 // already a splitting plane above
};

struct Brush {
    std::vector<BrushSide> sides;
    Vec3 mins, maxs;
    bool detail = false;
    int line = 0;
};

struct Face {
    Winding w;
    int plane = -1;
    int texture = 0;
    TexMapping tex;
    int node = -1;                       // the leaf node it lies in
    bool detail = false;
};

struct LightSource {
    Vec3 pos;
    double rgb[3] = {255, 255, 255};
    double radius = 300;
    int corona = 0;
    bool game = true;
    int line = 0;
};

struct Seed {                            // a point entity, for the leak test
    Vec3 pos;
    std::string what;                    // "info_player_start at line 12"
};

struct Scene {
    PlaneTable planes;
    std::vector<Brush> brushes;
    std::vector<std::string> textures;   // names in first-use order
    std::vector<LightSource> lights;
    std::vector<Seed> seeds;
    Vec3 start, goal;
    int startLine = 0, goalLine = 0;
    double ambient[3] = {48, 48, 52};
    std::string skyTexture = "sky";
    double luxel = 16;
    std::string placement;               // this stage's part of the level text
    std::vector<std::string> warnings;   // "LINE: text"
};

struct TreeNode {
    int plane = -1;                      // -1 for a leaf
    int child[2] = {-1, -1};             // front, back
    bool solid = false;
    int leaf = -1;                       // index of an empty leaf in the stage files
    int cluster = -1;                    // the structural leaf it lies in, for visibility
    std::vector<int> portals;
    int flood = -1;                      // leak flood: the portal it was reached through, -2 a seed
    Vec3 mins, maxs;
};

struct Portal {
    Plane plane;                         // nodes[0] in front
    int nodes[2] = {-1, -1};
    Winding w;
};

struct Tree {
    std::vector<TreeNode> nodes;
    int root = -1, outside = -1;
    std::vector<Portal> portals;
    Vec3 mins, maxs;                     // every brush, widened
    bool IsLeaf(int n) const { return nodes[size_t(n)].plane < 0; }
};

} // namespace mapc
