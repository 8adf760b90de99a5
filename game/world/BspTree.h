// The BSP tree of a stage: convex empty leaves and solid space, the leaf-to-leaf visibility
// matrix (PVS) and the six planes of the view frustum. Answers which leaf holds a point, whether
// a segment runs through empty space, and whether a point or box can be seen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include "platform/gfx/Math.h"

namespace gfx { class Device; }

// Signed distance a·x + b·y + c·z + d, positive in front; not normalised.
struct BspPlane {
    float a, b, c, d;
    float Distance(float x, float y, float z) const { return a * x + b * y + c * z + d; }
    bool  IsZero() const { return a == 0 && b == 0 && c == 0 && d == 0; }
};

struct BspNode {                                     // 28 bytes, as stored in bsp.dat
    uint8_t  frontIsLeaf;                            // 1: front is a leaf index
    uint8_t  unused[3];
    int32_t  front;                                  // node index, or leaf index when frontIsLeaf
    int32_t  back;                                   // node index, or -1 for solid space
    BspPlane plane;
};
static_assert(sizeof(BspNode) == 28);

struct BspLeaf {                                     // 28 bytes, as stored in bsp.dat
    float   min[3], max[3];                          // bounding box
    uint8_t color[3];                                // red, green, blue; 2·v + 80 (at most 255) after load
    uint8_t unused;
};
static_assert(sizeof(BspLeaf) == 28);

// The PVS file's bit stream (one bit per pair above the diagonal, row by row; a byte past its end
// counts as 0xFF, all visible) into the upper triangle of a bit table of leaves rows of words
// 64-bit words, each row's diagonal bit set. The words left of a row's diagonal word are not written.
void UnpackPvsUpperTriangle(const uint8_t* data, size_t size, uint32_t leaves, uint32_t words, uint64_t* table);

class BspTree {
public:
    static constexpr uint32_t MaxNodes  = 100000;    // node indices above this mean a broken tree
    static constexpr uint32_t MaxLeaves = 8192;      // the PVS is leaves² bits
    static constexpr uint32_t MaxDepth  = 1000;      // bounds the recursion of LineOfSight

    BspTree(gfx::Device* device, uint32_t level, uint32_t stage);  // reads maps\LSbsp.dat and LSpvs.dat, with log rows
    explicit BspTree(gfx::Device* device);           // empty tree, no rows: every point is solid
    ~BspTree();                                      // log rows, frees everything

    // Loading from memory (the constructor's two steps; also for tests and fuzzing).
    bool ReadBsp(const uint8_t* data, size_t size, const char* name);  // false with an error row; tree left empty
    void ReadPvs(const uint8_t* data, size_t size);  // upper-triangle bit stream; missing bytes count as 0xFF
    void SetAllVisible();                            // every leaf sees every leaf

    // Queries.
    int32_t LocateLeaf(float x, float y, float z) const;           // leaf index, or -1 in solid space (also after 100 nodes)
    bool    LineOfSight(uint32_t node, const gfx::Vec3& ref,       // true when s..e runs through empty space only;
                        const gfx::Vec3& s, const gfx::Vec3& e,    // false sets collisionPlane; node 0 for a query;
                        bool trace);                               // an empty tree answers false, silently
    void    ExtractFrustum();                                      // six planes from the device's view × projection
    bool    PointInFrustum(float x, float y, float z) const;       // inside or on every plane
    bool    LeafInFrustum(uint16_t leaf) const;                    // the leaf's box; false for a leaf out of range
    bool    BoxInFrustum(float minX, float minY, float minZ,       // false only when wholly outside one plane
                         float maxX, float maxY, float maxZ) const;

    // Read access.
    uint32_t       NodeCount() const { return nodeCount_; }
    uint32_t       LeafCount() const { return leafCount_; }
    const BspNode& Node(uint32_t i) const { return nodes_[i]; }    // i < NodeCount()
    const BspLeaf& Leaf(uint32_t i) const { return leaves_[i]; }   // i < LeafCount()
    const uint64_t* PvsRowBits(uint32_t from) const                 // from < LeafCount(); leaf j is bit j % 64 of word j / 64
    {
        return pvs_.get() + size_t(from) * pvsWords_;
    }
    bool           Pvs(uint32_t from, uint32_t to) const           // PVS entry; false out of range
    {
        return from < leafCount_ && to < leafCount_ && (pvs_[size_t(from) * pvsWords_ + (to >> 6)] >> (to & 63) & 1) != 0;
    }

    BspPlane frustum[6] = {};                        // outward: inside means distance ≤ 0 to all six
    BspPlane collisionPlane = {};                    // plane of the solid that stopped the last false LineOfSight
    BspPlane clipPlane = {};                         // last splitting plane crossed on the current path

private:
    bool Trace(uint32_t node, const gfx::Vec3& ref, gfx::Vec3 s, gfx::Vec3 e, bool trace, uint32_t depth);
    void Clear();

    gfx::Device*               device_;
    uint32_t                   nodeCount_ = 0;
    uint32_t                   leafCount_ = 0;
    std::unique_ptr<BspNode[]> nodes_;
    std::unique_ptr<BspLeaf[]> leaves_;
    // One bit per pair, a row of whole 64-bit words per leaf: an eighth of a byte table, so a
    // load does not spend its time faulting in fresh pages, and a row is a few cache lines.
    std::unique_ptr<uint64_t[]> pvs_;                // leafCount rows of pvsWords_ words, row = from leaf
    uint32_t                   pvsWords_ = 0;        // words per row: leafCount / 64, rounded up
    bool                       loaded_ = false;      // the constructor read a tree: destruction logs
};
