// Glyph files on arbitrary bytes: tables are filled only from whole files, and every value ends
// up inside the 256 x 256 glyph image with no cell running backwards.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "game/ui/PanelEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Panel font;
    font = Panel{};
    int clamped = 0;
    bool ok = ReadGlyphTables(data, static_cast<uint32_t>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size), &font, &clamped);
    if (ok != (size >= GlyphFileBytes)) __builtin_trap();
    if (font.glyphHeight < 0 || font.glyphHeight > 256) __builtin_trap();
    for (int ch = 0; ch < 256; ++ch)
        if (font.left[ch] < 0 || font.right[ch] > 256 || font.right[ch] < font.left[ch] || font.top[ch] < 0 ||
            font.top[ch] > 256)
            __builtin_trap();
    return 0;
}
