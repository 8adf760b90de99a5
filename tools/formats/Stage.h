// The five stage files: map.dat, lightmap.dat, bsp.dat, pvs.dat and lights.dat.
#pragma once
#include <array>
#include <string>
#include <vector>
#include "tools/formats/Bytes.h"

namespace fmt {

constexpr size_t   MapMaxTextures      = 100;
constexpr size_t   MapMaxLightmaps     = 100;
constexpr size_t   MapMaxPolyVertices  = 15;
constexpr size_t   MapMaxPolyIndices   = 48;
constexpr size_t   MapMaxVertices      = 65535;
constexpr size_t   MapTextureNameField = 50;
constexpr uint32_t MapFlagHidden       = 2;           // never drawn
constexpr int      LightmapSize        = 256;
constexpr size_t   LightmapBytes       = 256 * 256 * 3;
constexpr size_t   BspRecord           = 28;
constexpr size_t   LightRecord         = 51;

struct MapVertex {
    float x, y, z;                                   // world position, y up
    float u, v;                                      // texture coordinates
    float lu, lv;                                    // lightmap coordinates
};

struct MapPolygon {
    float                  normal[3];                // unit normal facing the empty side
    uint16_t               leaf;
    uint8_t                texture, lightmap;
    std::vector<MapVertex> vertices;                 // at most 15
    std::vector<uint8_t>   indices;                  // triangle list, at most 48
    uint32_t               flags;
};

struct MapFile {
    std::vector<std::string> textures;               // names without extension, at most 49 characters
    std::vector<MapPolygon>  polygons;
    int32_t                  start[3], goal[3];
};

uint16_t EncodeNormal(float component);              // (c + 1) * 10000, rounded
float    DecodeNormal(uint16_t stored);              // stored * 0.0001 - 1
bool WriteMap(const MapFile& map, Bytes* out, std::string* error);   // checks every limit
bool ReadMap(const Bytes& data, MapFile* map, std::string* error);

// One 256 x 256 lightmap page, texel (x, y) at rgb[(y * 256 + x) * 3].
struct Lightmap {
    std::vector<uint8_t> rgb = std::vector<uint8_t>(LightmapBytes, 0);
    uint8_t* At(int x, int y)             { return &rgb[size_t(y * LightmapSize + x) * 3]; }
    const uint8_t* At(int x, int y) const { return &rgb[size_t(y * LightmapSize + x) * 3]; }
};

void EncodeLightmap(const Lightmap& page, Bytes* out);   // column by column, run-length coded, appended
bool WriteLightmaps(const std::vector<Lightmap>& pages, Bytes* out, std::string* error);
// Decodes up to the end of the data; false when a page is cut short or a run crosses its end.
bool ReadLightmaps(const Bytes& data, std::vector<Lightmap>* pages, std::string* error);

struct BspNode {
    bool    frontIsLeaf;
    int32_t front;                                   // node, or leaf when frontIsLeaf
    int32_t back;                                    // node, or -1 for solid
    float   plane[4];                                // a x + b y + c z + d, positive in front
};

struct BspLeaf {
    float   min[3], max[3];
    uint8_t colour[3];                               // stored colour; the game shows 2 v + 80
};

struct BspFile {
    std::vector<BspNode> nodes;                      // node 0 is the root
    std::vector<BspLeaf> leaves;
};

bool WriteBsp(const BspFile& bsp, Bytes* out, std::string* error);   // checks child indices
bool ReadBsp(const Bytes& data, BspFile* bsp, std::string* error);
int32_t BspLocateLeaf(const BspFile& bsp, float x, float y, float z); // leaf or -1; the game's walk

// Leaf visibility as a full matrix, row i column j at [i * leaves + j].
void WritePvs(const std::vector<uint8_t>& matrix, size_t leaves, Bytes* out);
// Rebuilds the matrix from the bit stream; missing bytes count as all visible.
void ReadPvs(const Bytes& data, size_t leaves, std::vector<uint8_t>* matrix);

struct LightDef {
    double   colour[3];                              // 0..1, kept for tools; the game does not read it
    uint16_t radius;                                 // kept for tools; the game does not read it
    uint8_t  flare;                                  // 1..10 corona sprite, anything else none
    double   position[3];
};

void WriteLights(const std::vector<LightDef>& lights, Bytes* out);
bool ReadLights(const Bytes& data, std::vector<LightDef>* lights, std::string* error);

} // namespace fmt
