// pvs.dat: the bit stream for a tree of 1 to 64 leaves taken from the first byte; the matrix must
// come out symmetric with a full diagonal whatever the bytes.
#include <cstdlib>
#include <vector>
#include "game/core/Settings.h"
#include "game/world/BspTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gSettings.logging = 0;
    if (size == 0) return 0;
    uint32_t leaves = data[0] % 64 + 1;
    // A chain of nodes x >= k, each front a leaf, behind it the next node.
    std::vector<uint8_t> bsp(8 + 28 * size_t(leaves) * 2, 0);
    bsp[0] = uint8_t(leaves);
    bsp[4] = uint8_t(leaves);
    for (uint32_t k = 0; k < leaves; ++k) {
        uint8_t* n = &bsp[8 + 28 * k];
        n[0] = 1;
        n[4] = uint8_t(k);
        int32_t back = k + 1 < leaves ? int32_t(k + 1) : -1;
        for (int i = 0; i < 4; ++i) n[8 + i] = uint8_t(uint32_t(back) >> (8 * i));
        n[12 + 2] = 0x80; n[12 + 3] = 0x3F;            // a = 1
    }
    BspTree tree(nullptr);
    if (!tree.ReadBsp(bsp.data(), bsp.size(), "fuzz")) std::abort();
    tree.ReadPvs(data + 1, size - 1);
    for (uint32_t i = 0; i < leaves; ++i) {
        if (!tree.Pvs(i, i)) std::abort();
        for (uint32_t j = 0; j < leaves; ++j)
            if (tree.Pvs(i, j) != tree.Pvs(j, i)) std::abort();
    }
    return 0;
}
