// A screenshot decoded to ARGB pixels, freed with it; At gives a pixel's colour without alpha,
// Channel one of its red, green and blue (0, 1, 2).
#pragma once
#include <cstdint>

#include "platform/image/Image.h"

namespace harness {

struct Picture {
    uint32_t  w = 0, h = 0;
    uint32_t* px = nullptr;
    Picture() = default;
    Picture(const Picture&) = delete;
    ~Picture() { image::FreeArgb(px); }
    uint32_t At(uint32_t x, uint32_t y) const { return px[y * w + x] & 0x00FFFFFFu; }
    int Channel(uint32_t x, uint32_t y, int c) const { return int(px[y * w + x] >> (16 - 8 * c) & 255); }
};

} // namespace harness
