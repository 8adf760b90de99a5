/*
 * Converts glyph tables, sound samples and images to and from the bytes of their file formats, all
 * in memory. The glyph, WAV, BMP and TGA code lays out its fields by hand through ByteWriter and
 * ByteReader, while JPEG, PNG and decoding are left to the stb libraries compiled into this unit.
 * Images are held as four bytes per pixel, and each writer replaces the former content of its
 * output.
 */
#include "tools/formats/Media.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb_image_write.h>
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace fmt {

void WriteGlyphs(const GlyphTable& g, Bytes* out) {
    ByteWriter w;
    w.I32(g.height);
    for (int c = 0; c < 256; ++c) { w.I32(g.left[c]); w.I32(g.right[c]); w.I32(g.top[c]); }
    *out = w.Take();
}

bool ReadGlyphs(const Bytes& data, GlyphTable* g, std::string* error) {
    // One height and 256 times three numbers of four bytes each: 4 + 3072 = 3076. On a wrong size
    // the table is left untouched.
    if (data.size() != GlyphFileBytes) { if (error) *error = "a glyph file has 3076 bytes"; return false; }
    ByteReader r(data);
    g->height = r.I32();
    for (int c = 0; c < 256; ++c) { g->left[c] = r.I32(); g->right[c] = r.I32(); g->top[c] = r.I32(); }
    return r.Ok();
}

void WriteWav(const std::vector<int16_t>& samples, int channels, int rate, Bytes* out) {
    ByteWriter w;
    uint32_t data = uint32_t(samples.size() * 2);
    // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus the
    // samples.
    w.Raw("RIFF", 4); w.U32(36 + data); w.Raw("WAVE", 4);
    w.Raw("fmt ", 4); w.U32(16); w.U16(1); w.U16(uint16_t(channels)); w.U32(uint32_t(rate));
    w.U32(uint32_t(rate * channels * 2)); w.U16(uint16_t(channels * 2)); w.U16(16);
    w.Raw("data", 4); w.U32(data);
    for (int16_t s : samples) w.I16(s);
    *out = w.Take();
}

bool ReadWavHeader(const Bytes& d, WavInfo* info, std::string* error) {
    ByteReader r(d);
    char riff[4], wave[4], fmtId[4], dataId[4];
    r.Take(riff, 4); r.U32(); r.Take(wave, 4); r.Take(fmtId, 4); r.U32(); r.U16();
    info->channels = r.U16(); info->rate = int(r.U32()); r.U32(); r.U16(); info->bits = r.U16();
    r.Take(dataId, 4); info->dataSize = r.U32();
    // Ok is tested first, so the tags are not compared when the input was too short to fill them.
    // info is written even when the result is false.
    bool ok = r.Ok() && !std::memcmp(riff, "RIFF", 4) && !std::memcmp(wave, "WAVE", 4) &&
              !std::memcmp(fmtId, "fmt ", 4) && !std::memcmp(dataId, "data", 4) && info->dataSize <= r.Remaining();
    if (!ok && error) *error = "not a 44-byte header PCM WAV";
    return ok;
}

void WriteBmp(const Image& img, Bytes* out) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    int stride = (img.width * 3 + 3) & ~3;
    uint32_t pixels = uint32_t(stride) * img.height;
    ByteWriter w;
    w.Raw("BM", 2); w.U32(54 + pixels); w.U32(0); w.U32(54);
    w.U32(40); w.I32(img.width); w.I32(img.height); w.U16(1); w.U16(24); w.U32(0); w.U32(pixels);
    w.I32(2835); w.I32(2835); w.U32(0); w.U32(0);
    // A positive height in the header means that rows are stored bottom first, and pixels go out
    // as blue, green, red.
    for (int y = img.height - 1; y >= 0; --y) {
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.At(x, y);
            w.U8(p[2]); w.U8(p[1]); w.U8(p[0]);
        }
        w.Zeros(size_t(stride - img.width * 3));
    }
    *out = w.Take();
}

void WriteTga(const Image& img, Bytes* out) {
    ByteWriter w;
    w.U8(0); w.U8(0); w.U8(2);                       // no id, no palette, true colour
    w.Zeros(5);
    w.U16(0); w.U16(0); w.U16(uint16_t(img.width)); w.U16(uint16_t(img.height));
    w.U8(32); w.U8(0x28);                            // 8 alpha bits, rows top first
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.At(x, y);
            w.U8(p[2]); w.U8(p[1]); w.U8(p[0]); w.U8(p[3]);
        }
    *out = w.Take();
}

// The stb writers may hand over their output in several pieces, so each is added at the end; the
// callers clear the buffer beforehand.
static void AppendBytes(void* context, void* data, int size) {
    auto out = static_cast<Bytes*>(context);
    auto b = static_cast<const uint8_t*>(data);
    out->insert(out->end(), b, b + size);
}

void WriteJpeg(const Image& img, int quality, Bytes* out) {
    // JPEG has no alpha, so the colours are packed into three bytes per pixel first.
    std::vector<uint8_t> rgb(size_t(img.width) * img.height * 3);
    for (size_t i = 0, n = size_t(img.width) * img.height; i < n; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = img.rgba[i * 4 + c];
    out->clear();
    stbi_write_jpg_to_func(AppendBytes, out, img.width, img.height, 3, rgb.data(), quality);
}

void WritePng(const Image& img, Bytes* out) {
    out->clear();
    stbi_write_png_to_func(AppendBytes, out, img.width, img.height, 4, img.rgba.data(), img.width * 4);
}

bool DecodeImage(const Bytes& data, Image* img) {
    int w = 0, h = 0, n = 0;
    // The final 4 asks for four channels whatever the file holds, which matches the layout of
    // Image; n receives the file's own count and is not needed.
    uint8_t* p = stbi_load_from_memory(data.data(), int(data.size()), &w, &h, &n, 4);
    if (!p) return false;
    *img = Image(w, h);
    std::memcpy(img->rgba.data(), p, img->rgba.size());
    // The pixels were allocated by stb and must be released through it once copied.
    stbi_image_free(p);
    return true;
}

} // namespace fmt
