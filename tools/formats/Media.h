// Glyph tables, WAV sounds and images (BMP, TGA, JPEG).
#pragma once
#include <string>
#include <vector>
#include "tools/formats/Bytes.h"

namespace fmt {

constexpr size_t GlyphFileBytes = 3076;

struct GlyphTable {
    int32_t height = 0;                              // as stored; the game keeps height - 1
    int32_t left[256] = {}, right[256] = {}, top[256] = {};
};

void WriteGlyphs(const GlyphTable& g, Bytes* out);
bool ReadGlyphs(const Bytes& data, GlyphTable* g, std::string* error);

// Canonical 44-byte header PCM WAV, 16 bits per sample.
void WriteWav(const std::vector<int16_t>& samples, int channels, int rate, Bytes* out);
struct WavInfo { int channels, rate, bits; uint32_t dataSize; };
bool ReadWavHeader(const Bytes& data, WavInfo* info, std::string* error);   // the game's 44-byte check

// 8-bit RGBA pixels, rows top first.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * h * 4, 0) {}
    uint8_t* At(int x, int y)             { return &rgba[(size_t(y) * width + x) * 4]; }
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
    void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        uint8_t* p = At(x, y); p[0] = r; p[1] = g; p[2] = b; p[3] = a;
    }
};

void WriteBmp(const Image& img, Bytes* out);         // 24-bit, bottom-up rows
void WriteTga(const Image& img, Bytes* out);         // 32-bit uncompressed with alpha
void WriteJpeg(const Image& img, int quality, Bytes* out);   // baseline JPEG, deterministic
void WritePng(const Image& img, Bytes* out);         // RGBA, for the desktop icon
bool DecodeImage(const Bytes& data, Image* img);     // any of the three, for tests and tools

} // namespace fmt
