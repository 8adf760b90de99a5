/*
 * Turns BMP, JPEG, PNG and TGA bytes held in memory into 32-bit ARGB texels, builds mipmapped
 * textures from them, and writes surfaces out as 24-bit BMP. Input is first classified by its
 * leading bytes, then walked by a format-specific size check, then measured by stb, and only after
 * that decoded. The decoded texels pass through an intermediate record, are resized if the device
 * needs other dimensions, halved level by level, and converted row by row into the locked texture.
 * Saving runs the other way, from device format back to ARGB and then to file bytes. Nothing is
 * kept here between calls; results travel through locals and out parameters.
 */
#include "platform/image/Image.h"
#include "platform/system/AtomicFile.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
// stb reads these macros when it is included, so they must stand above the include. The limit
// equals MaxSide below; change the two together.
#define STBI_MAX_DIMENSIONS 8192
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include "stb_image.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace image {

namespace {

using gfx::Format;
using gfx::Result;

constexpr uint32_t MaxSide = 8192;

// Built from single bytes, so the address need not be aligned and the host byte order does not
// matter.
uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }
// The top byte is widened to unsigned before the shift, because a value of 128 or more moved up by
// 24 would not fit a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The order matters: the three formats with a signature come first, and TGA takes whatever is
// left. A buffer of 18 bytes or more is therefore never Unknown, even when it is garbage, and
// TgaComplete has to judge it.
FileFormat Sniff(const uint8_t* p, size_t n)
{
    if (n >= 2 && p[0] == 'B' && p[1] == 'M') return FileFormat::Bmp;
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return FileFormat::Jpg;
    if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) return FileFormat::Png;
    if (n >= 18) return FileFormat::Tga;              // TGA has no magic; the header checks below decide
    return FileFormat::Unknown;
}

// stb fills missing bytes of a short BMP or TGA with zeros, so the sizes are checked here first.
bool BmpComplete(const uint8_t* p, size_t n)
{
    // 26 bytes are the 14-byte file header plus the smallest info header of 12, enough for the
    // fixed-offset reads of the short form.
    if (n < 26) return false;
    uint32_t offset = Le32(p + 10), header = Le32(p + 14);
    // The 64-bit sum keeps a header size near the 32-bit maximum from wrapping round to a small
    // number that would pass.
    if (header < 12 || 14ull + header > n) return false;
    uint64_t width, height;
    uint32_t bits, compression = 0;
    if (header == 12) {
        width = Le16(p + 18);
        height = Le16(p + 20);
        bits = Le16(p + 24);
    } else {
        if (n < 34) return false;
        int32_t w = static_cast<int32_t>(Le32(p + 18)), h = static_cast<int32_t>(Le32(p + 22));
        // A negative height is legal and means rows stored top-down. INT32_MIN is refused because
        // its negation does not fit an int, and Info negates heights as int.
        if (w <= 0 || h == 0 || h == INT32_MIN) return false;
        width = static_cast<uint64_t>(w);
        height = static_cast<uint64_t>(h < 0 ? -static_cast<int64_t>(h) : h);
        bits = Le16(p + 28);
        compression = Le32(p + 30);
    }
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide) return false;
    if (compression == 1 || compression == 2) return offset < n;   // RLE: stb stops at the end itself
    // Rows are padded to four bytes. Three pixels of 24 bits are 72 bits; (72 + 31) / 32 gives 3
    // words, so 12 bytes.
    uint64_t row = (width * bits + 31) / 32 * 4;
    // The offset is compared first so that n - offset cannot wrap. The last row must have its
    // padding too.
    return offset <= n && row * height <= n - offset;
}

// Checks that the header, the optional id and palette, and the pixel data all lie within n bytes.
// With no signature to rely on, the field checks also serve to turn away data that is not TGA.
bool TgaComplete(const uint8_t* p, size_t n)
{
    if (n < 18) return false;
    uint32_t idLength = p[0], mapType = p[1], type = p[2];
    uint32_t mapLength = Le16(p + 5), mapBits = p[7];
    uint32_t width = Le16(p + 12), height = Le16(p + 14), bits = p[16];
    if (width == 0 || height == 0 || mapType > 1) return false;
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return false;
    // Start of the pixel data. Palette entries round up to whole bytes, so 15 bits take 2; with no
    // id and 256 entries of 24 bits, pos is 18 + 768 = 786.
    uint64_t pos = 18ull + idLength + (mapType ? (mapLength * ((mapBits + 7) / 8)) : 0);
    uint64_t pixelBytes = (bits + 7) / 8;
    uint64_t pixels = static_cast<uint64_t>(width) * height;
    if (pos > n) return false;
    // Types 1 to 3 are stored uncompressed, so the size follows from the dimensions. The test
    // above ensures that n - pos does not wrap.
    if (type == 1 || type == 2 || type == 3) return pixels * pixelBytes <= n - pos;
    if (type != 9 && type != 10 && type != 11) return false;
    // Walk the run-length packets: every pixel must be covered by bytes that exist.
    uint64_t done = 0;
    // Ends because a packet adds at least one pixel and consumes at least one byte. The last
    // packet may run past the pixel total and is still accepted.
    while (done < pixels) {
        if (pos >= n) return false;
        uint32_t packet = p[pos++];
        uint64_t count = (packet & 0x7F) + 1;
        // With the high bit set, one stored pixel is repeated; otherwise count pixels follow. At 3
        // bytes per pixel, 0x83 covers 4 pixels with 3 bytes, while 0x03 covers 4 pixels with 12.
        uint64_t need = (packet & 0x80) ? pixelBytes : pixelBytes * count;
        if (need > n - pos) return false;
        pos += need;
        done += count;
    }
    return true;
}

// Huffman tables: counts must not exceed 256 codes nor the segment (the decoder trusts both).
// Marks the tables defined, by class (0 DC, 1 AC) and id.
bool JpegHuffmanOk(const uint8_t* p, size_t len, bool defined[2][4])
{
    // One segment may hold several tables back to back, hence the loop. An empty segment passes
    // and defines nothing.
    size_t pos = 0;
    while (pos < len) {
        // A table starts with a class and id byte and 16 counts, 17 bytes that must exist before
        // they are summed. The class and id limits also keep the index into defined within its
        // bounds.
        if ((p[pos] >> 4) > 1 || (p[pos] & 15) > 3 || len - pos < 17) return false;
        uint32_t total = 0;
        for (int i = 0; i < 16; ++i) total += p[pos + 1 + i];
        // The counts add up to the number of symbol bytes that follow. Twelve symbols make a table
        // of 17 + 12 = 29 bytes.
        if (total > 256 || total > len - pos - 17) return false;
        defined[p[pos] >> 4][p[pos] & 15] = true;
        pos += 17 + total;
    }
    return true;
}

// Accepts 8-bit samples with 1, 3 or 4 components. JpegComplete calls it on a frame header body,
// with the marker and length already removed.
bool JpegFrameOk(const uint8_t* p, size_t len)
{
    if (len < 6) return false;
    uint32_t height = p[1] << 8 | p[2], width = p[3] << 8 | p[4], comps = p[5];
    // The length test comes before the component loop, whose last read is at index 5 + comps * 3,
    // just inside the required size.
    if (p[0] != 8 || width == 0 || height == 0 || (comps != 1 && comps != 3 && comps != 4) || len < 6 + comps * 3) return false;
    for (uint32_t c = 0; c < comps; ++c) {
        // Both sampling factors share one byte: 0x21 means 2 across and 1 down.
        uint32_t h = p[7 + c * 3] >> 4, v = p[7 + c * 3] & 15, q = p[8 + c * 3];
        if (h < 1 || h > 4 || v < 1 || v > 4 || q > 3) return false;
    }
    return true;
}

// Walks every marker segment and skips the entropy-coded data of each scan up to the
// end-of-image marker, so that damaged headers are refused before they reach the decoder: a scan
// that names a Huffman table no segment defined would send the decoder through uninitialised
// tables, and a cut-off JPEG would otherwise decode as grey without complaint.
bool JpegComplete(const uint8_t* p, size_t n)
{
    // Starts after the two-byte start-of-image marker, which Sniff has already matched. At the top
    // of the loop pos must stand on a marker.
    size_t pos = 2;
    bool frame = false, progressive = false, scanned = false;
    // Filled as table segments go by and not cleared between scans, so a scan may use tables from
    // any earlier segment but not from a later one.
    bool huffman[2][4] = {};
    for (;;) {
        if (pos + 2 > n || p[pos] != 0xFF) return false;
        uint32_t marker = p[pos + 1];
        if (marker == 0xFF) {                         // fill byte
            ++pos;
            continue;
        }
        // An end marker before any scan means there is no picture, so it fails. Bytes after the
        // end marker are not looked at.
        if (marker == 0xD9) return scanned;           // end of image
        if (pos + 4 > n) return false;
        size_t len = static_cast<size_t>(p[pos + 2]) << 8 | p[pos + 3];
        // The length counts its own two bytes, so 2 is an empty body and less is impossible. The
        // check above keeps n - pos - 2 from wrapping.
        if (len < 2 || len > n - pos - 2) return false;
        const uint8_t* body = p + pos + 4;
        size_t bodyLen = len - 2;
        if (marker == 0xC4 && !JpegHuffmanOk(body, bodyLen, huffman)) return false;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (!(frame = JpegFrameOk(body, bodyLen))) return false;
            // Remembered for the scans that follow, where it decides which Huffman tables are
            // required.
            progressive = marker == 0xC2;
        }
        if (marker == 0xDB) {
            for (size_t q = 0; q < bodyLen;) {
                uint32_t precision = body[q] >> 4, id = body[q] & 15;
                // One byte for precision and id, then 64 entries of one byte or two: 65 or 129
                // bytes. Several tables can share a segment.
                size_t size = precision ? 129 : 65;
                if (precision > 1 || id > 3 || size > bodyLen - q) return false;
                q += size;
            }
        }
        pos += 2 + len;
        // Only a start-of-scan segment is followed by data without a length. Segments not tested
        // above are skipped on their length alone.
        if (marker != 0xDA) continue;

        // The body is a count, two bytes per component and three closing bytes, hence 4 + 2 *
        // count. The frame header must have come earlier, since it settles whether the scan is
        // progressive.
        if (!frame || bodyLen < 1 || body[0] < 1 || body[0] > 4 || bodyLen < 4 + body[0] * 2u) return false;
        const uint32_t count = body[0];
        const uint32_t start = body[1 + count * 2], high = body[3 + count * 2] >> 4;
        // What the decoder reads through Huffman tables: both in a sequential scan; in a
        // progressive one the DC table for a first DC pass, the AC table for an AC pass.
        const bool needDc = !progressive || (start == 0 && high == 0);
        // A progressive scan with start 0 and high 1 only refines DC bits, so it needs neither
        // table; one with start 1 needs the AC table alone.
        const bool needAc = !progressive || start > 0;
        for (uint32_t c = 0; c < count; ++c) {
            uint32_t dc = body[2 + c * 2] >> 4, ac = body[2 + c * 2] & 15;
            if (dc > 3 || ac > 3) return false;
            if ((needDc && !huffman[0][dc]) || (needAc && !huffman[1][ac])) return false;
        }
        // The scan's data runs to the next marker other than a stuffed zero or a restart.
        while (pos + 1 < n && !(p[pos] == 0xFF && p[pos + 1] != 0 && p[pos + 1] != 0xFF &&
                                (p[pos + 1] < 0xD0 || p[pos + 1] > 0xD7)))
            ++pos;
        // Running out of bytes here means that the scan has no closing marker, so the file is cut
        // off. Otherwise pos stands on that marker and the outer loop carries on, which lets a
        // file hold several scans with tables between them.
        if (pos + 1 >= n) return false;
        scanned = true;
    }
}

// The gate that Info applies before stb sees the bytes. Unknown ends in the default case and is
// refused.
bool Complete(FileFormat f, const uint8_t* p, size_t n)
{
    switch (f) {
    case FileFormat::Bmp: return BmpComplete(p, n);
    case FileFormat::Tga: return TgaComplete(p, n);
    case FileFormat::Jpg: return JpegComplete(p, n);
    case FileFormat::Png: return true;                // zlib and chunk checks catch a short PNG
    default:              return false;
    }
}

// comp is stb's channel count: 2 is grey with alpha, 4 is colour with alpha. The answer decides
// whether Decode keeps the alpha byte or forces it opaque.
bool FileHasAlpha(FileFormat f, const uint8_t* p, size_t n, int comp)
{
    if (comp == 2 || comp == 4) {
        if (f != FileFormat::Bmp) return true;
        // stb reports four channels for every 32-bit BMP; only a real alpha mask counts.
        return n >= 70 && Le32(p + 14) >= 56 && Le16(p + 28) == 32 && Le32(p + 66) != 0;
    }
    return false;
}

// Info fills everything but argb, which stays null until Decode. The texels are 0xAARRGGBB, top
// row first, width * height of them with no padding between rows.
struct Decoded {
    uint32_t width = 0, height = 0;
    FileFormat file = FileFormat::Unknown;
    bool alpha = false;
    std::unique_ptr<uint32_t[]> argb;
};

// Validates and measures without decoding pixels. d and compOut are written only on success, so a
// failed call leaves them as they were.
Result Info(const void* data, size_t size, Decoded* d, int* compOut)
{
    // stb takes the length as an int, so larger buffers are refused before the casts.
    if (!data || size < 2 || size > 0x7FFFFFFF) return Result::InvalidData;
    auto* p = static_cast<const uint8_t*>(data);
    FileFormat f = Sniff(p, size);
    if (f == FileFormat::Unknown || !Complete(f, p, size)) return Result::InvalidData;
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(p, static_cast<int>(size), &w, &h, &comp)) return Result::InvalidData;
    if (f == FileFormat::Bmp && h < 0) h = -h;        // stb's info keeps the sign of a top-down BMP
    // TgaComplete sets no upper limit on the sides, so the limit is applied here for all formats
    // alike.
    if (w <= 0 || h <= 0 || static_cast<uint32_t>(w) > MaxSide || static_cast<uint32_t>(h) > MaxSide)
        return Result::InvalidData;
    d->width = static_cast<uint32_t>(w);
    d->height = static_cast<uint32_t>(h);
    d->file = f;
    d->alpha = FileHasAlpha(f, p, size, comp);
    if (compOut) *compOut = comp;
    return Result::Ok;
}

// With a colour key, texels equal to it become 0 (transparent black) in the same pass.
Result Decode(const void* data, size_t size, Decoded* d, uint32_t colorKey = 0)
{
    Result r = Info(data, size, d, nullptr);
    if (r != Result::Ok) return r;
    int w = 0, h = 0, comp = 0;
    // Four channels are requested whatever the file holds, so the loop below can read fixed RGBA
    // groups.
    stbi_uc* rgba = stbi_load_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &w, &h, &comp, 4);
    if (!rgba) return Result::InvalidData;
    // The sizes in d came from the header pass; the buffer is only indexed by them later if the
    // decoder agrees.
    if (static_cast<uint32_t>(w) != d->width || static_cast<uint32_t>(h) != d->height) {
        stbi_image_free(rgba);
        return Result::InvalidData;
    }
    size_t n = static_cast<size_t>(w) * h;
    d->argb.reset(new uint32_t[n]);
    for (size_t i = 0; i < n; ++i) {
        const stbi_uc* s = rgba + i * 4;
        // Bytes 10 20 30 40 (hex) become 0x40102030 when the file has alpha and 0xFF102030 when it
        // does not.
        uint32_t a = d->alpha ? s[3] : 0xFFu;
        const uint32_t c = a << 24 | static_cast<uint32_t>(s[0]) << 16 | static_cast<uint32_t>(s[1]) << 8 | s[2];
        // The comparison includes alpha: for an opaque image 0xFFFF00FF matches magenta, while
        // 0x00FF00FF matches nothing. A key of 0 switches the test off.
        d->argb[i] = colorKey != 0 && c == colorKey ? 0u : c;
    }
    stbi_image_free(rgba);
    return Result::Ok;
}

// 300 gives 512, 256 stays as it is and 0 gives 1. The loop's second condition stops at the top
// bit, where another shift would yield 0 and loop forever.
uint32_t NextPow2(uint32_t v)
{
    uint32_t p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

// Counts levels down to 1x1, holding the shorter side at 1 once it gets there: 256x64 has 9.
uint32_t FullChain(uint32_t w, uint32_t h)
{
    uint32_t levels = 1;
    while (w > 1 || h > 1) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        ++levels;
    }
    return levels;
}

// Sizes the device can take: powers of two and square when its caps ask, and within its limits.
void FitToDevice(const gfx::Caps& caps, uint32_t* w, uint32_t* h)
{
    if (caps.texturePow2) {
        *w = NextPow2(*w);
        *h = NextPow2(*h);
    }
    // Comes after the power-of-two step so that the shared side is still a power of two: 300x100
    // becomes 512x128, then 512x512.
    if (caps.textureSquareOnly) *w = *h = (*w > *h ? *w : *h);
    // The limits come last and override the earlier steps. A limit of 0 means no limit.
    if (caps.maxTextureWidth && *w > caps.maxTextureWidth) *w = caps.maxTextureWidth;
    if (caps.maxTextureHeight && *h > caps.maxTextureHeight) *h = caps.maxTextureHeight;
}

float Channel(uint32_t argb, int shift) { return static_cast<float>((argb >> shift) & 0xFF); }

// Channels run from alpha at c[0] to blue at c[3]. Adding a half rounds to nearest, so 127.5 gives
// 128; clamping comes before the cast because converting an out-of-range float to an integer is
// undefined.
uint32_t Pack(const float c[4])
{
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        float v = c[k] + 0.5f;
        uint32_t b = v <= 0.0f ? 0u : (v >= 255.0f ? 255u : static_cast<uint32_t>(v));
        out |= b << (24 - 8 * k);
    }
    return out;
}

// Resamples along one axis: box averaging when shrinking, linear when growing, nearest for Point.
void ResampleAxis(const uint32_t* src, uint32_t srcLen, uint32_t srcStep, uint32_t* dst, uint32_t dstLen,
                  uint32_t dstStep, uint32_t filter)
{
    // The steps are distances in texels, which lets the same code run along a row with step 1 or
    // down a column with the image width as step.
    if (srcLen == dstLen) {
        for (uint32_t i = 0; i < dstLen; ++i) dst[i * dstStep] = src[i * srcStep];
        return;
    }
    if (filter == static_cast<uint32_t>(Filter::Point) || filter == static_cast<uint32_t>(Filter::None)) {
        for (uint32_t i = 0; i < dstLen; ++i)
            dst[i * dstStep] = src[static_cast<uint64_t>(i) * srcLen / dstLen * srcStep];
        return;
    }
    if (dstLen < srcLen) {
        for (uint32_t i = 0; i < dstLen; ++i) {
            // Neighbouring boxes meet without gaps: 5 texels shrunk to 2 average texels 0-1 and
            // then 2-4. The 64-bit product avoids overflow.
            uint32_t a = static_cast<uint32_t>(static_cast<uint64_t>(i) * srcLen / dstLen);
            uint32_t b = static_cast<uint32_t>(static_cast<uint64_t>(i + 1) * srcLen / dstLen);
            if (b <= a) b = a + 1;
            float sum[4] = {0, 0, 0, 0};
            for (uint32_t j = a; j < b; ++j)
                for (int k = 0; k < 4; ++k) sum[k] += Channel(src[j * srcStep], 24 - 8 * k);
            for (float& s : sum) s /= static_cast<float>(b - a);
            dst[i * dstStep] = Pack(sum);
        }
        return;
    }
    float scale = static_cast<float>(srcLen) / static_cast<float>(dstLen);
    for (uint32_t i = 0; i < dstLen; ++i) {
        // Maps texel centres onto each other. Growing 2 to 4 gives -0.25, 0.25, 0.75 and 1.25; the
        // first is clamped to 0, and the last blends texel 1 with itself because x1 stops at the
        // edge.
        float x = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
        if (x < 0.0f) x = 0.0f;
        uint32_t x0 = static_cast<uint32_t>(x);
        if (x0 >= srcLen - 1) x0 = srcLen - 1;
        uint32_t x1 = x0 + 1 < srcLen ? x0 + 1 : x0;
        float t = x - static_cast<float>(x0);
        float c[4];
        for (int k = 0; k < 4; ++k) {
            int shift = 24 - 8 * k;
            c[k] = Channel(src[x0 * srcStep], shift) * (1.0f - t) + Channel(src[x1 * srcStep], shift) * t;
        }
        dst[i * dstStep] = Pack(c);
    }
}

// Works in two passes, rows first and then columns, so ResampleAxis only has to handle one
// dimension. Returns a new dw x dh buffer owned by the caller.
std::unique_ptr<uint32_t[]> Resize(const uint32_t* src, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh, uint32_t filter)
{
    std::unique_ptr<uint32_t[]> out(new uint32_t[static_cast<size_t>(dw) * dh]);
    if (filter == static_cast<uint32_t>(Filter::None)) {
        // No filter: the image is copied as it is into the corner, the rest stays transparent black.
        for (uint32_t y = 0; y < dh; ++y)
            for (uint32_t x = 0; x < dw; ++x)
                out[static_cast<size_t>(y) * dw + x] = (x < sw && y < sh) ? src[static_cast<size_t>(y) * sw + x] : 0;
        return out;
    }
    // Holds the result of the first pass: already the new width, still the old height.
    std::unique_ptr<uint32_t[]> mid(new uint32_t[static_cast<size_t>(dw) * sh]);
    for (uint32_t y = 0; y < sh; ++y)
        ResampleAxis(src + static_cast<size_t>(y) * sw, sw, 1, mid.get() + static_cast<size_t>(y) * dw, dw, 1, filter);
    for (uint32_t x = 0; x < dw; ++x)
        ResampleAxis(mid.get() + x, sh, dw, out.get() + x, dh, dw, filter);
    return out;
}

void HalveBox(const uint32_t* src, uint32_t sw, uint32_t sh, uint32_t* dst, uint32_t dw, uint32_t dh)
{
    // Each channel is (sum of the four + 2) / 4; two channels at a time in 16-bit lanes, which
    // hold the largest sum (4 x 255 + 2) with room to spare.
    auto average = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        // The 2 added to each lane rounds to nearest: 1, 2, 2, 2 sum to 7, and 9 / 4 gives 2.
        const uint32_t rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (d & 0x00FF00FFu) + 0x00020002u;
        const uint32_t ag = ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu) + ((c >> 8) & 0x00FF00FFu) +
                            ((d >> 8) & 0x00FF00FFu) + 0x00020002u;
        // The shift drops the low two bits of the upper lane into the top of the lower one; the
        // mask clears them.
        return ((rb >> 2) & 0x00FF00FFu) | (((ag >> 2) & 0x00FF00FFu) << 8);
    };
    for (uint32_t y = 0; y < dh; ++y) {
        // A source only one row high uses that row twice. With an odd height of 5 and dh of 2,
        // rows 0 to 3 are averaged and the last is left out.
        const uint32_t y0 = y * 2 < sh ? y * 2 : sh - 1, y1 = y * 2 + 1 < sh ? y * 2 + 1 : y0;
        const uint32_t* r0 = src + static_cast<size_t>(y0) * sw;
        const uint32_t* r1 = src + static_cast<size_t>(y1) * sw;
        uint32_t* out = dst + static_cast<size_t>(y) * dw;
        for (uint32_t x = 0; x < dw; ++x) {
            const uint32_t x0 = x * 2 < sw ? x * 2 : sw - 1, x1 = x * 2 + 1 < sw ? x * 2 + 1 : x0;
            out[x] = average(r0[x0], r0[x1], r1[x0], r1[x1]);
        }
    }
}

// Scales a bits-wide value to 0-255 with rounding, so the full value gives 255: 16 in 5 bits is
// (4080 + 15) / 31 = 132. Zero bits would divide by zero and are caught first.
uint32_t Expand(uint32_t v, int bits) { return bits == 0 ? 0 : (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1); }

// Writes one row of ARGB texels in a device format.
void ConvertRow(const uint32_t* src, uint32_t count, Format f, uint8_t* dst)
{
    // One loop per format: a texture's rows are converted by the thousand at load.
    auto pack16 = [&](auto texel) {
        // memcpy stores the 16-bit value without requiring dst to be aligned.
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t c = src[i];
            const uint16_t v = static_cast<uint16_t>(texel(c >> 24, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
            std::memcpy(dst + i * 2, &v, 2);
        }
    };
    switch (f) {
    case Format::A8R8G8B8: std::memcpy(dst, src, size_t(count) * 4); break;
    case Format::X8R8G8B8:
        for (uint32_t i = 0; i < count; ++i) {
            // The unused byte is set to 255, so it reads as opaque. A keyed texel of 0 therefore
            // ends up as opaque black here.
            const uint32_t v = src[i] | 0xFF000000u;
            std::memcpy(dst + i * 4, &v, 4);
        }
        break;
    case Format::R8G8B8:
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t c = src[i];
            // Stored in the order blue, green, red.
            dst[i * 3] = static_cast<uint8_t>(c);
            dst[i * 3 + 1] = static_cast<uint8_t>(c >> 8);
            dst[i * 3 + 2] = static_cast<uint8_t>(c >> 16);
        }
        break;
    case Format::R5G6B5:
        // Low bits are cut off, not rounded: red FF, green 80 and blue 40 (hex) give 0xFC08.
        pack16([](uint32_t, uint32_t r, uint32_t g, uint32_t b) { return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; });
        break;
    case Format::X1R5G5B5:
        pack16([](uint32_t, uint32_t r, uint32_t g, uint32_t b) { return 0x8000u | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; });
        break;
    case Format::A1R5G5B5:
        pack16([](uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
            // One bit is left for alpha, so 128 and above become opaque and the rest fully
            // transparent.
            return (a >= 128 ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        });
        break;
    case Format::A4R4G4B4:
        pack16([](uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4; });
        break;
    case Format::X4R4G4B4:
        pack16([](uint32_t, uint32_t r, uint32_t g, uint32_t b) { return 0xF000u | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4; });
        break;
    default:                                         // no texel layout: zeros, as before
        std::memset(dst, 0, size_t(count) * (gfx::FormatBytesPerPixel(f) == 4 ? 4 : 2));
        break;
    }
}

// Reads one texel of a locked surface back as ARGB.
uint32_t ReadTexel(const uint8_t* p, Format f)
{
    // Stays 0 for the three-byte format, which reads its bytes directly in its own case.
    uint32_t v = 0;
    if (gfx::FormatBytesPerPixel(f) == 4) std::memcpy(&v, p, 4);
    else if (gfx::FormatBytesPerPixel(f) == 2) {
        uint16_t s;
        std::memcpy(&s, p, 2);
        v = s;
    }
    switch (f) {
    case Format::A8R8G8B8: return v;
    case Format::X8R8G8B8: return v | 0xFF000000u;
    case Format::R8G8B8:   return 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    case Format::R5G6B5:
        return 0xFF000000u | Expand(v >> 11, 5) << 16 | Expand((v >> 5) & 63, 6) << 8 | Expand(v & 31, 5);
    case Format::X1R5G5B5: case Format::A1R5G5B5:
        // The X format ignores its top bit and reads as opaque; the A format turns it into alpha
        // 255 or 0.
        return (f == Format::X1R5G5B5 || (v & 0x8000) ? 0xFF000000u : 0u) | Expand((v >> 10) & 31, 5) << 16 |
               Expand((v >> 5) & 31, 5) << 8 | Expand(v & 31, 5);
    case Format::A4R4G4B4: case Format::X4R4G4B4:
        return (f == Format::X4R4G4B4 ? 0xFF000000u : Expand(v >> 12, 4) << 24) | Expand((v >> 8) & 15, 4) << 16 |
               Expand((v >> 4) & 15, 4) << 8 | Expand(v & 15, 4);
    default: return 0;
    }
}

bool ColourFormat(Format f) { return gfx::FormatBytesPerPixel(f) > 0; }

} // namespace

// Reports the size and a 32-bit format chosen by alpha alone, not the file's own bit depth. With a
// null out it serves as a validity check.
gfx::Result GetImageInfoFromMemory(const void* data, size_t size, ImageInfo* out)
{
    Decoded d;
    int comp = 0;
    Result r = Info(data, size, &d, &comp);
    if (r != Result::Ok) return r;
    if (out) *out = ImageInfo{d.width, d.height, 1, d.alpha ? Format::A8R8G8B8 : Format::X8R8G8B8, d.file};
    return Result::Ok;
}

gfx::Result CreateTextureFromMemory(gfx::Device* device, const void* data, size_t size, uint32_t width,
                                    uint32_t height, uint32_t mipLevels, uint32_t usage, gfx::Format format,
                                    gfx::Pool pool, uint32_t filter, uint32_t, uint32_t colorKey,
                                    ImageInfo* srcInfo, gfx::Texture** out)
{
    // Cleared before any check, so a caller who passed a valid out sees null after every failure.
    if (out) *out = nullptr;
    if (!device || !out) return Result::InvalidCall;
    if (format != Format::Unknown && !ColourFormat(format)) return Result::InvalidCall;
    Decoded d;
    Result r = Decode(data, size, &d, colorKey);
    if (r != Result::Ok) return r;
    // Describes the file before any scaling, and stays filled in even if a later step fails.
    if (srcInfo) *srcInfo = ImageInfo{d.width, d.height, 1, d.alpha ? Format::A8R8G8B8 : Format::X8R8G8B8, d.file};

    // A colour key needs an alpha channel to carry its transparent texels, even when the file
    // itself is opaque.
    if (format == Format::Unknown) format = (d.alpha || colorKey != 0) ? Format::A8R8G8B8 : Format::X8R8G8B8;

    uint32_t w = (width == 0 || width == Default) ? d.width : width;
    uint32_t h = (height == 0 || height == Default) ? d.height : height;
    // Bounds the requested size before anything is allocated from it. Rounding up to a power of
    // two cannot exceed the limit, as 8192 is one itself.
    if (w > MaxSide || h > MaxSide) return Result::InvalidCall;
    FitToDevice(device->DeviceCaps(), &w, &h);
    uint32_t full = FullChain(w, h);
    uint32_t levels = (mipLevels == 0 || mipLevels == Default || mipLevels > full) ? full : mipLevels;
    if (filter == Default || filter == 0) filter = static_cast<uint32_t>(Filter::Box);
    filter &= 0xFF;                                   // dither and wrap bits do not change the result

    // With no change of size the decoded buffer is taken over rather than copied, leaving d.argb
    // null.
    std::unique_ptr<uint32_t[]> level = (w == d.width && h == d.height) ? std::move(d.argb)
                                                                        : Resize(d.argb.get(), d.width, d.height, w, h, filter);
    gfx::Texture* tex = nullptr;
    r = device->CreateTexture(w, h, levels, usage, format, pool, &tex);
    if (r != Result::Ok) return r;
    // The loop follows the number of levels the texture really has, which need not be the number
    // requested.
    levels = tex->LevelCount();
    uint32_t lw = w, lh = h;
    // The smaller levels take turns in two buffers: the first a quarter of level 0, the second a
    // sixteenth, each level half a side below the one before.
    std::unique_ptr<uint32_t[]> scratch[2];
    const uint32_t* from = level.get();
    for (uint32_t l = 0; l < levels; ++l) {
        if (l > 0) {
            uint32_t nw = lw > 1 ? lw / 2 : 1, nh = lh > 1 ? lh / 2 : 1;
            // For a 256x256 texture, level 1 goes to the first buffer, level 2 to the second, and
            // level 3 reuses the first while reading from the second. Source and target thus stay
            // apart, and a reused buffer is large enough because the levels shrink.
            std::unique_ptr<uint32_t[]>& next = scratch[(l - 1) & 1];
            if (!next) next.reset(new uint32_t[static_cast<size_t>(nw) * nh]);
            HalveBox(from, lw, lh, next.get(), nw, nh);
            from = next.get();
            lw = nw;
            lh = nh;
        }
        gfx::SurfaceDesc desc = tex->LevelDesc(l);
        // ConvertRow writes lw texels in lh rows, so a level of another size must not be written
        // to. The texture is released here because the caller has not received it yet.
        if (desc.width != lw || desc.height != lh) {
            tex->Release();
            return Result::Fail;
        }
        gfx::LockedRect rect;
        r = tex->LockRect(l, &rect, 0);
        if (r != Result::Ok) {
            tex->Release();
            return r;
        }
        // Rows are placed by the pitch the lock reports, which may exceed the row's own bytes, and
        // converted to the level's actual format rather than the requested one.
        for (uint32_t y = 0; y < lh; ++y)
            ConvertRow(from + static_cast<size_t>(y) * lw, lw, desc.format,
                       static_cast<uint8_t*>(rect.bits) + static_cast<ptrdiff_t>(y) * rect.pitch);
        tex->UnlockRect(l);
    }
    *out = tex;
    return Result::Ok;
}

// Creates a texture without filling it. A missing side becomes 256, the size is fitted to the
// device, and a Default level count is passed on as 0.
gfx::Result CreateTexture(gfx::Device* device, uint32_t width, uint32_t height, uint32_t mipLevels, uint32_t usage,
                          gfx::Format format, gfx::Pool pool, gfx::Texture** out)
{
    if (out) *out = nullptr;
    if (!device || !out || !ColourFormat(format)) return Result::InvalidCall;
    uint32_t w = (width == 0 || width == Default) ? 256 : width;
    uint32_t h = (height == 0 || height == Default) ? 256 : height;
    FitToDevice(device->DeviceCaps(), &w, &h);
    if (mipLevels == Default) mipLevels = 0;
    return device->CreateTexture(w, h, mipLevels, usage, format, pool, out);
}

gfx::Result SaveSurfaceToBmp(const char* path, gfx::Surface* surface)
{
    if (!path || !surface) return Result::InvalidCall;
    gfx::SurfaceDesc desc = surface->Desc();
    int bpp = gfx::FormatBytesPerPixel(desc.format);
    // Tested before the lock, so these early returns have nothing to unlock.
    if (bpp == 0 || desc.width == 0 || desc.height == 0) return Result::InvalidCall;
    gfx::LockedRect rect;
    Result r = surface->LockRect(&rect, gfx::Lock::ReadOnly);
    if (r != Result::Ok) return r;

    // Rows round up to a multiple of four: a width of 5 needs 15 bytes and takes 16.
    uint32_t rowBytes = (desc.width * 3 + 3) & ~3u;
    uint32_t imageBytes = rowBytes * desc.height;
    // 14 bytes of file header and 40 of info header. Fields not set below stay zero, which for the
    // compression field means uncompressed.
    uint8_t header[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(2, 54 + imageBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, desc.width);
    put32(22, desc.height);                           // positive: rows bottom-up
    // One plane and 24 bits per pixel. Both are 16-bit fields whose high byte is already zero.
    header[26] = 1;
    header[28] = 24;
    put32(34, imageBytes);
    put32(38, 2835);                                  // 72 dpi
    put32(42, 2835);

    // The whole picture in memory first: the file is replaced in one step, never left half written.
    std::unique_ptr<uint8_t[]> file(new (std::nothrow) uint8_t[sizeof header + size_t(imageBytes)]);
    // The surface is still locked at this point, so the failure path has to unlock it.
    if (!file) {
        surface->UnlockRect();
        return Result::OutOfMemory;
    }
    std::memcpy(file.get(), header, sizeof header);
    uint8_t* row = file.get() + sizeof header;
    // Copies from the last surface row to the first, as the positive height demands. The test
    // happens before the decrement, so row 0 is included and the unsigned counter ends the loop
    // correctly.
    for (uint32_t y = desc.height; y-- > 0; row += rowBytes) {
        const uint8_t* src = static_cast<const uint8_t*>(rect.bits) + static_cast<ptrdiff_t>(y) * rect.pitch;
        for (uint32_t x = 0; x < desc.width; ++x) {
            uint32_t c = ReadTexel(src + x * bpp, desc.format);
            row[x * 3] = static_cast<uint8_t>(c);
            row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(c >> 16);
        }
        // The buffer was allocated uninitialised, so the padding has to be written or stray memory
        // would end up in the file.
        for (uint32_t pad = desc.width * 3; pad < rowBytes; ++pad) row[pad] = 0;
    }
    // The picture now lives in its own buffer, so the surface is not held locked during the file
    // write.
    surface->UnlockRect();
    return sys::WriteFileReplacing(path, file.get(), sizeof header + size_t(imageBytes)) ? Result::Ok : Result::Fail;
}

// On success the caller owns the pixels and must return them through FreeArgb. On a failed decode
// *pixels is null and the two sizes are untouched.
bool DecodeArgb(const void* data, size_t size, uint32_t* width, uint32_t* height, uint32_t** pixels)
{
    if (!width || !height || !pixels) return false;
    *pixels = nullptr;
    Decoded d;
    if (Decode(data, size, &d) != Result::Ok) return false;
    *width = d.width;
    *height = d.height;
    *pixels = d.argb.release();                      // handed over as decoded, no copy
    return true;
}

// Matches the array new in Decode; a null pointer is allowed and does nothing.
void FreeArgb(uint32_t* pixels) { delete[] pixels; }

} // namespace image
