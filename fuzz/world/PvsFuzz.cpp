// pvs.dat: the bit stream for a tree of 1 to 256 leaves taken from the first byte; the matrix must
// come out symmetric with a full diagonal, every pair as its bit says (missing bytes: visible).
#include <cstdlib>
#include <vector>
#include "game/core/Settings.h"
#include "game/world/BspTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gSettings.logging = 0;
    if (size == 0) return 0;
    uint32_t leaves = data[0] + 1u;
    // A chain of nodes x >= k, each front a leaf, behind it the next node.
    std::vector<uint8_t> bsp(8 + 28 * size_t(leaves) * 2, 0);
    for (int i = 0; i < 2; ++i) bsp[i] = bsp[4 + i] = uint8_t(leaves >> (8 * i));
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
    size_t bit = 0;
    for (uint32_t i = 0; i < leaves; ++i) {
        if (!tree.Pvs(i, i)) std::abort();
        for (uint32_t j = i + 1; j < leaves; ++j, ++bit) {
            const bool v = bit / 8 + 1 < size ? (data[1 + bit / 8] >> (bit % 8)) & 1 : true;
            if (tree.Pvs(i, j) != v || tree.Pvs(j, i) != v) std::abort();
        }
    }
    return 0;
}
