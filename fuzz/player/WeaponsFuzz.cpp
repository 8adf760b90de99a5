// zbrane.txt on arbitrary bytes for every difficulty: the counts stay within the tables, every
// name is terminated inside its record and the effect numbers are none or a real effect.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/player/Player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int difficulty = 0; difficulty < 3; ++difficulty) {
        WeaponList list;
        ParseWeapons(reinterpret_cast<const char*>(data), size, difficulty, &list);
        if (list.weaponCount > MaxWeapons || list.itemCount > ShopItemCount) __builtin_trap();
        for (const WeaponDef& w : list.weapons) {
            if (std::memchr(w.name, 0, sizeof w.name) == nullptr) __builtin_trap();
            if (w.efekthrac < -1 || w.efekthrac > 39 || w.efektstopa < -1 || w.efektstopa > 39) __builtin_trap();
        }
        for (const ShopItem& s : list.items)
            if (std::memchr(s.name, 0, sizeof s.name) == nullptr) __builtin_trap();
    }
    return 0;
}
