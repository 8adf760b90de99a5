// bsp.dat: the reader, then the queries over whatever tree it accepted.
#include <cstring>
#include "game/core/Settings.h"
#include "game/world/BspTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gSettings.logging = 0;
    BspTree tree(nullptr);
    if (!tree.ReadBsp(data, size, "fuzz")) return 0;
    tree.SetAllVisible();
    tree.ExtractFrustum();
    // Points and segments from the leaf boxes and the tail of the input.
    for (uint32_t i = 0; i < tree.LeafCount() && i < 16; ++i) {
        const BspLeaf& l = tree.Leaf(i);
        gfx::Vec3 a = {l.min[0], l.min[1], l.min[2]}, b = {l.max[0], l.max[1], l.max[2]};
        gfx::Vec3 c = {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
        tree.LocateLeaf(a.x, a.y, a.z);
        tree.LocateLeaf(c.x, c.y, c.z);
        tree.LineOfSight(0, a, a, b, false);
        tree.LineOfSight(0, c, c, a, false);
        tree.LeafInFrustum(uint16_t(i));
        tree.PointInFrustum(c.x, c.y, c.z);
    }
    float f[6] = {};
    std::memcpy(f, data + size - (size < sizeof f ? size : sizeof f), size < sizeof f ? size : sizeof f);
    tree.LineOfSight(0, {f[0], f[1], f[2]}, {f[0], f[1], f[2]}, {f[3], f[4], f[5]}, false);
    tree.LocateLeaf(f[0], f[1], f[2]);
    return 0;
}
