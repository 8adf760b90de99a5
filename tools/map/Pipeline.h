// The stages of the brush map compiler, in the order they run.
#pragma once
#include <string>
#include <vector>

#include "tools/formats/Stage.h"
#include "tools/map/BrushMap.h"
#include "tools/map/MapParse.h"

namespace mapc {

struct BrushOptions {
    int  stage = 1;                      // placement entries default to this stage
    int  textureSize[2] = {128, 128};    // texture pixels, for the editor's offsets and scales
    bool fullVis = true;
    int  threads = 0;                    // 0: one a core
    bool bounce = true;
};

// Entities: brushes, lights, start, exit, the placement text. Warnings go to scene->warnings.
bool BuildScene(const MapSource& src, const BrushOptions& opt, Scene* scene, std::string* error);
// Brush planes to windings; a broken brush is skipped with a warning. False: no brush left.
bool MakeBrush(const MapBrush& in, bool detail, const BrushOptions& opt, Scene* scene);
void TextureMapping(const MapSide& side, const BrushOptions& opt, TexMapping* out);

// Every drawn brush face with the parts inside other brushes or against them removed.
std::vector<Face> CsgFaces(const Scene& scene);

// The solid-leaf tree of the structural brushes.
void BuildTree(Scene& scene, Tree* tree);
// Numbers the empty structural leaves as clusters; returns how many.
size_t NumberClusters(Tree* tree);
// Detail brushes cut into the leaves they touch; the parts inside them become solid and every
// new leaf keeps the cluster of the leaf it came from.
void InsertDetail(Scene& scene, Tree* tree);
// Cuts the faces along the tree; the parts in solid leaves are dropped.
void FilterFaces(const Scene& scene, const Tree& tree, std::vector<Face>* faces);
// Each face (filtered through the structural tree) goes to one empty game leaf under its
// structural leaf, the one whose box grows least to cover it; the box is grown. Every leaf of a
// cluster has the cluster's visibility row, so the face is culled as it would be in any of them.
void PlaceFaces(const Tree& tree, std::vector<Face>* faces, fmt::BspFile* bsp);
// Faces of one plane, texture, projection and leaf merged where their union is convex.
void MergeFaces(const Scene& scene, std::vector<Face>* faces);
// Then across the leaves of the structural tree, where the union is convex and every cluster that
// sees one part's leaf sees the other's: the union takes that leaf.
void MergeAcrossClusters(const Scene& scene, const Tree& tree, size_t clusters, const std::vector<uint8_t>& clusterPvs,
                         std::vector<Face>* faces);
// The game's form: leaves only as front children. The empty cells detail cuts from one structural
// leaf share its game leaf: one visibility row, one colour, a box round them all. Depth is the
// longest walk in nodes; returns the number of empty cells.
size_t WriteGameTree(const Scene& scene, Tree& tree, fmt::BspFile* out, int* depth);

// Portals between all leaves; then the flood from the point entities.
void MakePortals(const Scene& scene, Tree* tree);
// False on a leak: error names the entity, points trace the way out. Otherwise every leaf the
// entities do not reach becomes solid.
bool FloodAndFill(const Scene& scene, Tree* tree, std::vector<Vec3>* leakPath, std::string* error);
void LeafBounds(Tree* tree);
bool WritePointFile(const std::string& path, const std::vector<Vec3>& points);

struct VisStats { size_t portals = 0; double share = 0; };
// The leaf matrix, symmetric with ones on its diagonal.
void BuildPvs(const Tree& tree, size_t leaves, bool full, int threads, std::vector<uint8_t>* pvs, VisStats* stats);
// The cluster of every game leaf, -1 where none is known.
std::vector<int> LeafClusterTable(const Tree& tree, size_t leaves);
// The leaf matrix from the cluster matrix: each leaf's row is its cluster's. Returns the share.
double ExpandPvs(const Tree& tree, size_t leaves, size_t clusters, const std::vector<uint8_t>& clusterPvs,
                 std::vector<uint8_t>* pvs);

// Light arriving at p through the tree and past detail brushes.
struct Lighting {
    const Scene& scene;
    const Tree& tree;
    std::vector<int> detail;             // brush indices
    bool Clear(Vec3 a, Vec3 b) const;
    void At(Vec3 p, const Vec3* normal, double out[3]) const;
};

} // namespace mapc

namespace mapc {

// Where a face's light lies: texel (x, y) of a page holds the sample at
// origin + s * sAxis + t * tAxis for s = x - x0 - 1, t = y - y0 - 1 (a border texel each side).
struct Patch {
    int page = 0, x = 0, y = 0, w = 0, h = 0;
    int axis[2] = {0, 2};                // the world axes s and t run along
    double s0 = 0, t0 = 0;               // the first sample, in luxels
};

// Cuts faces longer than a page can hold.
void SplitLargeFaces(const Scene& scene, double luxel, std::vector<Face>* faces);
// Sorts the faces by texture, then tallest first, and packs them on shelves in that order; false
// when more than 100 pages would be needed.
bool PlanLightmaps(const Scene& scene, std::vector<Face>* faces, double luxel, std::vector<Patch>* patches, int* pages);
Vec3 PatchPoint(const Scene& scene, const Face& f, const Patch& p, double luxel, double s, double t);
// One bounce of the baked direct light between faces that see each other.
void BounceLight(const Lighting& light, const std::vector<Face>& faces, const std::vector<Patch>& patches, int threads,
                 std::vector<fmt::Lightmap>* pages);
void BakeLightmaps(const Lighting& light, const std::vector<Face>& faces, const std::vector<Patch>& patches, double luxel,
                   int threads, std::vector<fmt::Lightmap>* pages);

} // namespace mapc

namespace mapc {

// Game polygons: T-junctions closed, at most 15 vertices and 48 indices each, texture and
// lightmap coordinates. Faces come sorted by texture with their patches packed in that order.
void EmitPolygons(const Scene& scene, const Tree& tree, const std::vector<Face>& faces, const std::vector<Patch>& patches,
                  double luxel, fmt::MapFile* map);
// The placement part of a stage, "<L><S>place.txt" beside the stage files.
bool WritePlacement(const std::string& text, const std::string& dir, int level, int stage, std::string* error);

} // namespace mapc
