// Images held in memory: information, texture creation with size, mips and colour key,
// and BMP writing for screenshots. Decodes JPEG, BMP and TGA.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/gfx/Device.h"

namespace image {

constexpr uint32_t Default = 0xFFFFFFFFu;            // "take it from the file" for sizes and filters

enum class FileFormat : uint32_t { Bmp = 0, Jpg = 1, Tga = 2, Png = 3, Unknown = 99 };

struct ImageInfo {
    uint32_t     width, height, mipLevels;
    gfx::Format  format;                             // closest device format of the file's pixels
    FileFormat   fileFormat;
};

enum class Filter : uint32_t { None = 1, Point = 2, Linear = 3, Box = 5 };

gfx::Result GetImageInfoFromMemory(const void* data, size_t size, ImageInfo* out);

// Decodes the image, resizes it to width x height (Default: the file's size), builds mip levels
// (0 = full chain), and writes it into a new texture. Texels equal to colorKey (ARGB, 0 = none)
// become transparent black. format Unknown takes the file's own.
gfx::Result CreateTextureFromMemory(gfx::Device* device, const void* data, size_t size,
                                    uint32_t width, uint32_t height, uint32_t mipLevels,
                                    uint32_t usage, gfx::Format format, gfx::Pool pool,
                                    uint32_t filter, uint32_t mipFilter, uint32_t colorKey,
                                    ImageInfo* srcInfo, gfx::Texture** out);

// An empty texture; sizes are rounded up to powers of two as the device needs.
gfx::Result CreateTexture(gfx::Device* device, uint32_t width, uint32_t height, uint32_t mipLevels,
                          uint32_t usage, gfx::Format format, gfx::Pool pool, gfx::Texture** out);

// Writes the whole surface as an uncompressed 24-bit BMP; path is a real file system path. The
// file is replaced whole (WriteFileReplacing): a failed or killed save leaves no torn picture.
gfx::Result SaveSurfaceToBmp(const char* path, gfx::Surface* surface);

// Decoded 32-bit pixels, for tools and tests: ARGB, rows top first. False on a bad image.
bool DecodeArgb(const void* data, size_t size, uint32_t* width, uint32_t* height, uint32_t** pixels);
void FreeArgb(uint32_t* pixels);

} // namespace image
