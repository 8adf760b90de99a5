// The viewer's one line of text: a 5 × 7 dot font drawn as small untextured quads from a fixed
// vertex array, so a frame allocates nothing.
#pragma once
#include <cstdint>
#include "platform/gfx/Device.h"

namespace view {

class TextLine {
public:
    static constexpr int MaxChars = 96;

    // Draws text (upper-cased; unknown characters as blanks) with its top-left corner at (x, y)
    // in pixels of a width × height screen, dots of scale pixels. Leaves the device in 2D state.
    void Draw(gfx::Device* device, uint32_t width, uint32_t height, float x, float y, float scale, uint32_t argb,
              const char* text);

private:
    struct Vertex { float x, y, z; uint32_t color; };
    static constexpr int MaxDots = MaxChars * 35;
    Vertex vertices_[MaxDots * 6];
};

const uint8_t* Glyph(char c);                        // seven rows of five bits (bit 4 leftmost); null: blank

} // namespace view
