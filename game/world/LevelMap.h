// The level geometry of one stage: polygons with their textures and lightmaps, the vertex and
// index buffers that carry them to the device, and the BSP tree of the stage. Loaded from
// maps\LSmap.dat, LSlightmap.dat, LSbsp.dat and LSpvs.dat (L level, S stage) and the texture
// archive; drawn every frame in runs of one texture and one lightmap.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include "game/core/Base.h"
#include "game/device/DeviceResources.h"
#include "game/world/BspTree.h"
#include "platform/gfx/Device.h"

class Reader;

struct MapVertex {                                   // 28 bytes, the same in map.dat and in the buffers
    float x, y, z;                                   // world position, y up
    float u, v;                                      // texture coordinates, stage 0
    float lu, lv;                                    // lightmap coordinates, stage 1
};
static_assert(sizeof(MapVertex) == 28);

constexpr uint32_t MapVertexFvf        = gfx::Fvf::Xyz | gfx::Fvf::Tex2;
constexpr uint32_t MaxMapTextures      = 100;
constexpr uint32_t MaxMapLightmaps     = 100;
constexpr uint32_t MaxPolygonVertices  = 15;
constexpr uint32_t MaxPolygonIndices   = 48;
constexpr uint32_t MaxMapVertices      = 65535;      // the vertex buffer holds exactly this many
constexpr uint32_t MaxMapIndices       = 65535;      // the index buffer holds exactly this many
constexpr uint32_t MaxMapPolygons      = 65535;
constexpr uint32_t MaxTextureFileBytes = 500000;
constexpr uint32_t TextureNameBytes    = 50;
constexpr uint32_t LightmapSize        = 256;        // texels along each side
constexpr uint32_t LightmapBytes       = LightmapSize * LightmapSize * 3;
constexpr uint32_t RunTableSize        = 200;
constexpr uint32_t PolygonNeverDrawn   = 2;          // flag bit: never drawn
constexpr uint32_t WritePositionRestart = 65536;     // forces the next fill to start over at 0

struct MapPolygon {
    float     normal[3];                             // decoded as u16 × 0.0001 − 1
    uint8_t   texture;                               // index into the texture table
    uint8_t   lightmap;                              // index into the lightmap table
    uint16_t  leaf;                                  // BSP leaf holding the polygon
    uint8_t   vertexCount;                           // 0..15
    uint8_t   indexCount;                            // 0..48, a multiple of 3
    MapVertex vertices[MaxPolygonVertices];          // the first also serves as a point on the plane
    uint8_t   indices[MaxPolygonIndices];            // triangle list into this polygon's vertices
    uint32_t  flags;                                 // PolygonNeverDrawn; also set on polygons dropped at load
};

// How the last fill laid out this frame's stream, which decides the drawing call.
enum class MapStream : uint8_t {
    None,                                            // nothing filled since load or restore
    VertexList,                                      // dynamic vertex buffer only: one vertex per index
    VertexAndIndex,                                  // dynamic vertex and index buffers
    IndexOnly,                                       // dynamic index buffer into the static vertex buffer
    UserMemory,                                      // both dynamic buffers off: a vertex list in memory
};

class LevelMap : public Base, public DeviceResources {
public:
    explicit LevelMap(gfx::Device* device);          // empty map, nothing loaded, no rows
    ~LevelMap() override;                            // unbinds, log rows, releases tree, buffers, textures, polygons

    // ---- loading (LoadLevelMap runs all of it) ----------------------------------------------
    void Load(uint32_t level, uint32_t stage);       // the whole load with its rows; sets ready
    bool ReadMapHeader(Reader& in, const char* name);      // counts; false with a row when out of limits
    bool LoadMapTextures(Reader& in);                // the T name fields, textures from data\textures.pak
    bool SkipTextureNames(Reader& in);               // the T name fields, no textures (tools, fuzzing)
    bool ReadMapPolygons(Reader& in, const char* name);    // the P records; drops bad polygons with a row
    bool ReadMapTrailer(Reader& in, const char* name);     // start and goal points, with their row
    bool CreateMapVertexBuffer();                    // dynamic, or static and filled; rows
    bool CreateMapIndexBuffer();                     // only in dynamic index buffer mode; rows
    bool LoadLightmaps();                            // maps\LSlightmap.dat; rows
    bool ReadLightmaps(const uint8_t* data, size_t size, const char* name);  // the decoding and textures
    void CheckPolygonsAgainstTree();                 // drops polygons whose leaf the tree lacks
    void CheckPolygonsAgainstLightmaps();            // drops bad lightmap indices and out-of-order polygons

    void ReleaseMapBuffers();                        // index buffer, then vertex buffer
    bool RestoreMapBuffers();                        // both again as at load; write positions restart
    void ReleaseBuffers() override { ReleaseMapBuffers(); }         // device reset
    void RestoreBuffers() override { RestoreMapBuffers(); }

    // ---- the scene, every frame (the frame sets currentLeaf and the frustum first) ----------
    bool     PolygonFacesCamera(uint32_t polygon, double x, double y, double z) const;  // true with "backface" off
    bool     FillVertexStream(double x, double y, double z);          // false when a lock fails
    bool     FillVertexAndIndexStreams(double x, double y, double z); // false when a lock fails
    bool     FillIndexStream(double x, double y, double z);           // false when a lock fails
    bool     FillUserStream(double x, double y, double z);            // both dynamic buffers off
    uint32_t DrawLevelMap(bool useLightmaps, bool lightmapPass);      // triangles in this frame's stream
    uint32_t RenderLevelMap(double x, double y, double z);  // fill by the switches (when updatevb), the
                                                            // one- or two-pass draw, stage 1 reset; triangles

    // ---- state, read by the other Parts -----------------------------------------------------
    BspTree*  bsp = nullptr;                         // owned; never null after construction
    int32_t   currentLeaf = -1;                      // leaf of the camera this frame, or -1
    uint32_t  vertexCount = 0, polygonCount = 0, textureCount = 0;
    int32_t   start[3] = {};                         // where the player begins the stage
    int32_t   goal[3] = {};                          // centre of the stage exit
    uint32_t  level = 0, stage = 0;
    MapPolygon* polygons = nullptr;                  // owned, polygonCount records
    gfx::Device*       device = nullptr;             // not owned
    gfx::VertexBuffer* vertexBuffer = nullptr;       // owned
    gfx::IndexBuffer*  indexBuffer = nullptr;        // owned; only in dynamic index buffer mode
    gfx::Texture* textures[MaxMapTextures] = {};     // owned
    bool      clearTexels = false;                   // a texture shows through somewhere: the level may blend
    gfx::Texture* lightmaps[MaxMapLightmaps] = {};   // owned; none with "lights" off
    uint32_t  vertexWritePosition = WritePositionRestart;  // start of this frame's data in the buffers
    uint32_t  indexWritePosition = WritePositionRestart;
    int32_t   textureVertexStart[RunTableSize] = {};  // run tables: start, or −position when empty
    int32_t   textureIndexStart[RunTableSize] = {};
    int32_t   lightmapVertexStart[RunTableSize] = {};
    int32_t   lightmapIndexStart[RunTableSize] = {};
    uint32_t  totalIndexCount = 0;                   // sum of all polygons' index counts
    uint32_t  frameIndexCount = 0;                   // indices (or list vertices) filled this frame
    uint32_t  frameVertexCount = 0;                  // vertices filled this frame
    uint32_t  lightmapCount = 0;
    MapStream stream = MapStream::None;              // layout of the last fill
    bool      ready = false;                         // the whole load went through: the stage can be drawn
    uint32_t  polygonsTested = 0;                    // statistics of the last fill
    uint32_t  polygonsDrawn = 0;

private:
    enum class FillKind { VertexList, VertexAndIndex, IndexOnly, UserMemory };
    bool Fill(FillKind kind, double x, double y, double z);
    bool PolygonVisible(uint32_t polygon, double x, double y, double z) const;
    bool LeafShown(uint16_t leaf);                   // PVS and frustum, decided once a leaf a fill
    void DropPolygon(uint32_t polygon, const char* why, unsigned a, unsigned b);
    void ReleaseTextures();
    void ReleaseLightmaps();

    std::unique_ptr<uint8_t[]>   visible_;           // per polygon, this frame; sized at load
    std::unique_ptr<uint8_t[]>   leafShown_;         // per leaf of bsp, this fill: 0 not yet, 1 no, 2 yes
    uint32_t                     leafShownCount_ = 0;
    std::unique_ptr<MapVertex[]> userStream_;        // MaxMapVertices, only with both dynamic buffers off
    char  textureNames_[MaxMapTextures][TextureNameBytes] = {};
    bool  overflowReported_ = false;
    bool  buffersWanted_ = false;                    // the load reached the buffers, so a restore makes them
};

LevelMap* LoadLevelMap(gfx::Device* device, uint32_t level, uint32_t stage);  // never null; failures are logged
