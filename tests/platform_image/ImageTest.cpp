/*
 * Feeds small image files, built in memory from known pixels, to the image loader and compares
 * what comes back with values worked out by hand. Builders turn ARGB pixels into BMP, TGA or JPEG
 * bytes, Load makes a texture from them on a Dev's recording device, and Texels reads a level back
 * as ARGB for comparison. Other tests call the info and raw decode functions directly, with
 * damaged input as well as good. The saving tests go the other way, from a surface to a BMP in the
 * current directory, which they remove at the end. Textures and surfaces handed out belong to the
 * test, which releases them before its Dev goes.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>
#include "platform/gfx/recorder/Recorder.h"
#include "platform/image/Image.h"
#include "tests/core/KillHarness.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "stb_image_write.h"
#pragma GCC diagnostic pop

using namespace gfx;
using Bytes = std::vector<uint8_t>;

namespace {

// Low byte first, whatever the byte order of the host: 0x1234 is stored as 34 12. Bits above the
// sixteenth are dropped.
void Put16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
// Low half first, so 2835 (0x0B13) becomes 13 0B 00 00.
void Put32(Bytes& b, uint32_t v) { Put16(b, v & 0xFFFF); Put16(b, v >> 16); }

// A 24-bit BMP of ARGB pixels given top row first; rows bottom-up, or top-down (negative height).
Bytes Bmp24(uint32_t w, uint32_t h, const std::vector<uint32_t>& px, bool topDown = false)
{
    // BMP rows are padded to a multiple of four bytes: a width of 3 gives 9 bytes and a row of 12,
    // a width of 2 gives 6 bytes and a row of 8.
    uint32_t row = (w * 3 + 3) & ~3u;
    Bytes b = {'B', 'M'};
    // 54 is the 14-byte file header plus the 40-byte info header. It serves both in the total size
    // and as the offset of the pixels, so the two must change together.
    Put32(b, 54 + row * h); Put32(b, 0); Put32(b, 54);
    // The unsigned subtraction wraps to the two's complement: a height of 2 becomes 0xFFFFFFFE,
    // which a reader of the signed field takes as -2, the mark of a top-down file.
    Put32(b, 40); Put32(b, w); Put32(b, topDown ? 0u - h : h); Put16(b, 1); Put16(b, 24); Put32(b, 0); Put32(b, row * h);
    Put32(b, 2835); Put32(b, 2835); Put32(b, 0); Put32(b, 0);
    for (uint32_t i = 0; i < h; ++i) {
        // Picks the row of px to write next. With h = 2 a bottom-up file takes row 1 and then row
        // 0.
        uint32_t y = topDown ? i : h - 1 - i;
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t c = px[y * w + x];
            // Stored as blue, green, red. The alpha byte of the pixel is dropped, so a decoded
            // 24-bit file can only come back opaque.
            b.push_back(uint8_t(c)); b.push_back(uint8_t(c >> 8)); b.push_back(uint8_t(c >> 16));
        }
        // Pads to the row length computed above. This i is a separate variable, so the row counter
        // outside keeps its value.
        for (uint32_t i = w * 3; i < row; ++i) b.push_back(0);
    }
    return b;
}

// A 32-bit TGA (uncompressed, or run-length packed with one raw packet per row), top row first.
Bytes Tga32(uint32_t w, uint32_t h, const std::vector<uint32_t>& px, bool rle = false)
{
    // The third byte is the image type, 10 for run-length packed and 2 for plain true colour. The
    // zeros say there is no id text and no colour map, so pixel data starts right after the
    // 18-byte header.
    Bytes b = {0, 0, uint8_t(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, w); Put16(b, h); b.push_back(32); b.push_back(0x28);   // 8 alpha bits, top-left origin
    for (uint32_t y = 0; y < h; ++y) {
        // A raw packet header holds the pixel count less one in its low seven bits, with the high
        // bit clear. One packet per row therefore works for widths of 1 to 128: 64 pixels give 63,
        // while 129 would set the high bit and mean a repeat packet.
        if (rle) b.push_back(uint8_t(w - 1));
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t c = px[y * w + x];
            b.push_back(uint8_t(c)); b.push_back(uint8_t(c >> 8)); b.push_back(uint8_t(c >> 16)); b.push_back(uint8_t(c >> 24));
        }
    }
    return b;
}

// Makes a picture of a single colour. JPEG loses detail, so a flat picture is what lets a test
// predict the decoded colour within a small tolerance.
Bytes Jpeg(uint32_t w, uint32_t h, uint32_t argb)
{
    std::vector<uint8_t> rgb;
    for (uint32_t i = 0; i < w * h; ++i) {
        rgb.push_back(uint8_t(argb >> 16)); rgb.push_back(uint8_t(argb >> 8)); rgb.push_back(uint8_t(argb));
    }
    Bytes out;
    // The writer delivers the file in pieces, so each call appends to out, which arrives through
    // the context pointer. The lambda captures nothing because it must convert to a plain function
    // pointer.
    stbi_write_jpg_to_func([](void* ctx, void* data, int size) {
        auto* o = static_cast<Bytes*>(ctx);
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }, &out, int(w), int(h), 3, rgb.data(), 95);
    return out;
}

// Owns a recording graphics api and one device made from it. Passing true makes the device report
// that its textures need power-of-two sides.
struct Dev {
    RecordingApi api;
    Device* device = nullptr;
    explicit Dev(bool pow2 = false)
    {
        // Set before CreateDevice, so the device is created with the capability already in place.
        api.config.caps.texturePow2 = pow2;
        PresentParams pp;
        pp.backBufferWidth = 64;
        pp.backBufferHeight = 32;
        api.CreateDevice(0, DeviceType::Hardware, nullptr, CreateFlags::SoftwareVertexProcessing, &pp, &device);
    }
    // The destructor body runs before the members are destroyed, so the api is still alive while
    // its device is deleted.
    ~Dev() { delete device; }
};

// Reads level l of a 32-bit texture as ARGB, top row first.
std::vector<uint32_t> Texels(Texture* t, uint32_t level)
{
    // Works for 32-bit formats only, since each texel is read as one uint32_t. Rows are found by
    // the pitch, counted in bytes, because it may exceed width times four; copying the level in
    // one block could pick up padding.
    SurfaceDesc d = t->LevelDesc(level);
    LockedRect r;
    EXPECT_EQ(t->LockRect(level, &r, Lock::ReadOnly), Result::Ok);
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < d.height; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(r.bits) + y * r.pitch);
        out.insert(out.end(), row, row + d.width);
    }
    t->UnlockRect(level);
    return out;
}

// Creates a managed texture from file bytes and checks the result against expect. A mips of 0 asks
// for the full chain and a key of 0 keys nothing out. The caller owns the returned texture and
// must release it.
Texture* Load(Device* d, const Bytes& b, uint32_t w, uint32_t h, uint32_t mips, Format f, uint32_t key,
              image::ImageInfo* info = nullptr, Result expect = Result::Ok)
{
    // Starts as null so a caller can test for failure. The check below is an EXPECT because an
    // ASSERT returns without a value, which a function returning a pointer can't do.
    Texture* t = nullptr;
    EXPECT_EQ(image::CreateTextureFromMemory(d, b.data(), b.size(), w, h, mips, 0, f, Pool::Managed, image::Default,
                                             image::Default, key, info, &t), expect);
    return t;
}

} // namespace

TEST(Image, InfoReportsSizeAndTheFilesOwnFormat)
{
    std::vector<uint32_t> px(6, 0xFF112233u);
    // Formats without alpha are expected as X8R8G8B8, and the 32-bit TGA as A8R8G8B8. Most sizes
    // differ in width and height so that swapped sides would show.
    struct Case { const char* name; Bytes data; uint32_t w, h; Format f; image::FileFormat ff; } cases[] = {
        {"bmp 24", Bmp24(3, 2, px), 3, 2, Format::X8R8G8B8, image::FileFormat::Bmp},
        {"tga 32", Tga32(2, 3, px), 2, 3, Format::A8R8G8B8, image::FileFormat::Tga},
        {"tga rle", Tga32(2, 3, px, true), 2, 3, Format::A8R8G8B8, image::FileFormat::Tga},
        {"jpeg", Jpeg(16, 8, 0xFF808080u), 16, 8, Format::X8R8G8B8, image::FileFormat::Jpg},
    };
    for (const Case& c : cases) {
        image::ImageInfo info{};
        // Stops at the first file that can't be read, since the comparisons below would then only
        // look at a zeroed info.
        ASSERT_EQ(image::GetImageInfoFromMemory(c.data.data(), c.data.size(), &info), Result::Ok) << c.name;
        EXPECT_EQ(info.width, c.w) << c.name;
        EXPECT_EQ(info.height, c.h) << c.name;
        EXPECT_EQ(info.format, c.f) << c.name;
        EXPECT_EQ(info.fileFormat, c.ff) << c.name;
        EXPECT_EQ(info.mipLevels, 1u) << c.name;
    }
}

TEST(Image, CorruptOrTruncatedImagesGiveAnError)
{
    std::vector<uint32_t> px(64 * 64, 0xFF445566u);
    // Four sound files to start from, so that each case below is wrong in one known way.
    Bytes bmp = Bmp24(64, 64, px), tga = Tga32(64, 64, px), rle = Tga32(64, 64, px, true), jpg = Jpeg(64, 64, 0xFF00FF00u);
    Bytes badHeader = bmp;
    // The width field sits at byte 18, after the 14-byte file header and the 4-byte size of the
    // info header.
    badHeader[18] = 0; badHeader[19] = 0; badHeader[20] = 0; badHeader[21] = 0;   // width 0
    Bytes undefinedTable = jpg;                      // the first scan component names DC table 2
    // Starts past the two bytes of the start marker and looks for FF DA, the start of the scan.
    // After it come two length bytes, the component count and the first component's id, so the
    // table selector is at i + 6. Its high half is the DC table and its low half the AC table:
    // 0x20 means DC 2, AC 0.
    for (size_t i = 2; i + 6 < undefinedTable.size(); ++i)
        if (undefinedTable[i] == 0xFF && undefinedTable[i + 1] == 0xDA) {
            undefinedTable[i + 6] = 0x20;
            break;
        }
    Bytes noEnd = jpg;                               // the end-of-image marker broken
    // A JPEG ends in FF D9. Clearing the last byte leaves FF 00, which in scan data is an escaped
    // 0xFF and not a marker.
    noEnd[noEnd.size() - 1] = 0x00;
    Bytes garbage(300);
    // A fixed pattern (3, 10, 17, ...) that starts with neither the BMP nor the JPEG signature.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 7 + 3);
    struct Case { const char* name; Bytes data; } cases[] = {
        {"empty", {}},
        {"one byte", {'B'}},
        {"bmp header only", Bytes(bmp.begin(), bmp.begin() + 54)},
        {"bmp half the pixels", Bytes(bmp.begin(), bmp.begin() + bmp.size() / 2)},
        {"bmp zero width", badHeader},
        {"tga short", Bytes(tga.begin(), tga.end() - 1)},
        {"tga rle short", Bytes(rle.begin(), rle.end() - 3)},
        {"jpeg cut", Bytes(jpg.begin(), jpg.begin() + jpg.size() * 2 / 3)},
        {"jpeg header only", Bytes(jpg.begin(), jpg.begin() + 20)},
        {"jpeg scan with an undefined table", undefinedTable},
        {"jpeg without its end", noEnd},
        {"garbage", garbage},
    };
    Dev dev;
    for (const Case& c : cases) {
        image::ImageInfo info;
        // Deliberately not null, so the check for null below proves that a failed load clears the
        // output pointer. It is never dereferenced.
        Texture* t = reinterpret_cast<Texture*>(1);
        // The data pointer of an empty vector may or may not be null, so the empty case passes
        // null explicitly, with a size of 0.
        const void* p = c.data.empty() ? nullptr : c.data.data();
        EXPECT_EQ(image::GetImageInfoFromMemory(p, c.data.size(), &info), Result::InvalidData) << c.name;
        EXPECT_EQ(image::CreateTextureFromMemory(dev.device, p, c.data.size(), image::Default, image::Default, 0, 0,
                                                 Format::Unknown, Pool::Managed, image::Default, image::Default, 0,
                                                 nullptr, &t), Result::InvalidData) << c.name;
        EXPECT_EQ(t, nullptr) << c.name;
        uint32_t w, h, *argb = nullptr;
        EXPECT_FALSE(image::DecodeArgb(p, c.data.size(), &w, &h, &argb)) << c.name;
    }
    // Each load has failed by now, so a resource still alive here would be a texture that a
    // failing path forgot to release. The cast holds because Dev gets its device from
    // RecordingApi.
    EXPECT_EQ(static_cast<gfx::RecordingDevice*>(dev.device)->LiveResources(), 0u);
}

TEST(Image, ATopDownBmpReadsLikeABottomUpOne)
{
    // Six different colours, so a flipped or mirrored result can't compare equal. A width of 3
    // also makes the reader step over three padding bytes per row.
    std::vector<uint32_t> px = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu, 0xFF000000u, 0xFF808080u};
    Dev dev;
    for (bool topDown : {false, true}) {
        Bytes b = Bmp24(3, 2, px, topDown);
        image::ImageInfo info{};
        ASSERT_EQ(image::GetImageInfoFromMemory(b.data(), b.size(), &info), Result::Ok) << topDown;
        EXPECT_EQ(info.width, 3u);
        EXPECT_EQ(info.height, 2u);
        Texture* t = Load(dev.device, b, image::Default, image::Default, 1, Format::X8R8G8B8, 0);
        ASSERT_NE(t, nullptr) << topDown;
        EXPECT_EQ(Texels(t, 0), px) << topDown;
        t->Release();
    }
}

TEST(Image, ColourKeyMakesPureBlueTransparent)
{
    // Pure blue, nearly blue, red and white: only the exact match goes.
    std::vector<uint32_t> px = {0xFF0000FFu, 0xFF0000FEu, 0xFFFF0000u, 0xFFFFFFFFu};
    Dev dev;
    image::ImageInfo info{};
    // The key carries alpha 0xFF because texels of a file without alpha count as opaque. With
    // Format::Unknown the loader chooses the format itself.
    Texture* t = Load(dev.device, Bmp24(2, 2, px), image::Default, image::Default, 1, Format::Unknown, 0xFF0000FFu, &info);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->LevelDesc(0).format, Format::A8R8G8B8);     // the key needs alpha
    EXPECT_EQ(info.format, Format::X8R8G8B8);                // the file itself has none
    // A matching texel becomes zero in all four channels, not just in alpha; one step away in
    // blue, 0xFE, is left alone.
    EXPECT_EQ(Texels(t, 0), (std::vector<uint32_t>{0x00000000u, 0xFF0000FEu, 0xFFFF0000u, 0xFFFFFFFFu}));
    t->Release();

    // Keyed on opaque black, a TGA texel of black with alpha 0x80 is not the key.
    std::vector<uint32_t> tpx = {0xFF000000u, 0x80000000u};
    t = Load(dev.device, Tga32(2, 1, tpx), image::Default, image::Default, 1, Format::Unknown, 0xFF000000u);
    EXPECT_EQ(Texels(t, 0), (std::vector<uint32_t>{0x00000000u, 0x80000000u}));
    t->Release();
}

TEST(Image, ResizeBoxesWhenShrinkingAndBlendsWhenGrowing)
{
    Dev dev;
    std::vector<uint32_t> px = {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};   // 4 x 1
    // Each target texel averages two source texels. Black and blue give (0 + 255) / 2 = 127.5,
    // rounded up to 0x80; green and red give 0x80 in both channels.
    Texture* t = Load(dev.device, Bmp24(4, 1, px), 2, 1, 1, Format::X8R8G8B8, 0);
    EXPECT_EQ(Texels(t, 0), (std::vector<uint32_t>{0xFF000080u, 0xFF808000u}));
    t->Release();

    std::vector<uint32_t> two = {0xFF000000u, 0xFFFFFFFFu};                           // 2 x 1 -> 4 x 1
    // Texel centres are mapped back to the source, at -0.25, 0.25, 0.75 and 1.25. The outer two
    // clamp to the end texels, and the inner two blend to 255 x 0.25 = 64 (0x40) and 255 x 0.75 =
    // 191 (0xBF).
    t = Load(dev.device, Bmp24(2, 1, two), 4, 1, 1, Format::X8R8G8B8, 0);
    EXPECT_EQ(Texels(t, 0), (std::vector<uint32_t>{0xFF000000u, 0xFF404040u, 0xFFBFBFBFu, 0xFFFFFFFFu}));
    t->Release();
}

TEST(Image, MipChainAveragesTwoByTwo)
{
    Dev dev;
    std::vector<uint32_t> px(16);
    // The largest value is 15 x 16 = 240, so red never spills into the alpha byte.
    for (uint32_t i = 0; i < 16; ++i) px[i] = 0xFF000000u | (i * 16) << 16;        // red rises along the rows
    Texture* t = Load(dev.device, Bmp24(4, 4, px), image::Default, image::Default, 0, Format::X8R8G8B8, 0);
    // 4 x 4, 2 x 2 and 1 x 1.
    ASSERT_EQ(t->LevelCount(), 3u);
    EXPECT_EQ(t->LevelDesc(1).width, 2u);
    // (0+16+64+80)/4 = 40, (32+48+96+112)/4 = 72, ...
    EXPECT_EQ(Texels(t, 1), (std::vector<uint32_t>{0xFF280000u, 0xFF480000u, 0xFFA80000u, 0xFFC80000u}));
    // Averages the level above: (40 + 72 + 168 + 200 + 2) / 4 = 120, which is 0x78.
    EXPECT_EQ(Texels(t, 2), (std::vector<uint32_t>{0xFF780000u}));
    t->Release();

    // Every channel on its own, each rounded as (sum + 2) / 4; a side of one repeats its texel.
    px = {0x01FF7F03u, 0x02FF8004u, 0x03FE7F05u, 0x04FF8006u};
    t = Load(dev.device, Tga32(2, 2, px), image::Default, image::Default, 0, Format::A8R8G8B8, 0);
    ASSERT_EQ(t->LevelCount(), 2u);
    // (1+2+3+4+2)/4 = 3, (255+255+254+255+2)/4 = 255, (127+128+127+128+2)/4 = 128, (3+4+5+6+2)/4 = 5
    EXPECT_EQ(Texels(t, 1), (std::vector<uint32_t>{0x03FF8005u}));
    t->Release();
    px = {0x80FFFFFFu, 0x40000000u};                                                 // 1 x 2
    t = Load(dev.device, Tga32(1, 2, px), image::Default, image::Default, 0, Format::A8R8G8B8, 0);
    // 1 x 2 and 1 x 1: the side of one stays at one while the other is halved.
    ASSERT_EQ(t->LevelCount(), 2u);
    EXPECT_EQ(Texels(t, 1), (std::vector<uint32_t>{0x60808080u}));                 // (2x128+2x64+2)/4, (2x255+2)/4
    t->Release();
}

TEST(Image, SizesFollowTheDevicesPowerOfTwoRule)
{
    std::vector<uint32_t> px(15, 0xFF808080u);
    Dev pow2(true), any(false);
    // Each side goes up by itself to the next power of two, not to the nearest: 5 becomes 8
    // although 4 is closer.
    Texture* t = Load(pow2.device, Bmp24(3, 5, px), image::Default, image::Default, 1, Format::Unknown, 0);
    EXPECT_EQ(t->LevelDesc(0).width, 4u);
    EXPECT_EQ(t->LevelDesc(0).height, 8u);
    t->Release();
    t = Load(any.device, Bmp24(3, 5, px), image::Default, image::Default, 1, Format::Unknown, 0);
    EXPECT_EQ(t->LevelDesc(0).width, 3u);
    EXPECT_EQ(t->LevelDesc(0).height, 5u);
    t->Release();
    // An explicitly requested size is rounded the same way as one taken from a file.
    ASSERT_EQ(image::CreateTexture(pow2.device, 100, 30, 1, 0, Format::X8R8G8B8, Pool::Managed, &t), Result::Ok);
    EXPECT_EQ(t->LevelDesc(0).width, 128u);
    EXPECT_EQ(t->LevelDesc(0).height, 32u);
    t->Release();
}

TEST(Image, RequestedFormatsAreConverted)
{
    Dev dev;
    std::vector<uint32_t> px = {0xFFFF8040u};
    // Channels are cut down by dropping low bits, without rounding. For 0xFF, 0x80, 0x40 the 5-6-5
    // texel is 31, 32, 8, which packs to 0xFC08; the other two are 0xFE08 and 0xFF84, with alpha
    // bits set because the source is opaque.
    struct Case { Format f; uint16_t texel; } cases[] = {
        {Format::R5G6B5, uint16_t((0xFF >> 3) << 11 | (0x80 >> 2) << 5 | 0x40 >> 3)},
        {Format::A1R5G5B5, uint16_t(0x8000 | (0xFF >> 3) << 10 | (0x80 >> 3) << 5 | 0x40 >> 3)},
        {Format::A4R4G4B4, uint16_t(0xF000 | 0xF00 | 0x80 | 0x4)},
    };
    for (const Case& c : cases) {
        Texture* t = Load(dev.device, Bmp24(1, 1, px), image::Default, image::Default, 1, c.f, 0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->LevelDesc(0).format, c.f);
        LockedRect r;
        t->LockRect(0, &r, 0);
        uint16_t v;
        std::memcpy(&v, r.bits, 2);
        EXPECT_EQ(v, c.texel) << int(c.f);
        t->UnlockRect(0);
        t->Release();
    }
}

TEST(Image, JpegDecodesCloseToItsColour)
{
    uint32_t w, h, *px = nullptr;
    Bytes jpg = Jpeg(8, 8, 0xFF3070B0u);
    ASSERT_TRUE(image::DecodeArgb(jpg.data(), jpg.size(), &w, &h, &px));
    EXPECT_EQ(w, 8u);
    // Index 27 is column 3 of row 3, well inside the 8 x 8 picture.
    uint32_t c = px[27];
    EXPECT_EQ(c >> 24, 0xFFu);
    // Colour conversion and quantising lose a little even at high quality, so each channel may be
    // off by up to 4.
    EXPECT_NEAR(int((c >> 16) & 0xFF), 0x30, 4);
    EXPECT_NEAR(int((c >> 8) & 0xFF), 0x70, 4);
    EXPECT_NEAR(int(c & 0xFF), 0xB0, 4);
    image::FreeArgb(px);
}

TEST(Image, SurfaceSavesAsBottomUpBmp)
{
    Dev dev;
    Surface* s = nullptr;
    ASSERT_EQ(dev.device->CreateImageSurface(3, 2, Format::A8R8G8B8, &s), Result::Ok);
    LockedRect r;
    s->LockRect(&r, 0);
    const uint32_t px[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF010203u, 0x00FFFFFFu, 0xFF000000u};
    // Twelve bytes are one row of three pixels. Rows are placed by the pitch, which may be larger.
    for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch, px + y * 3, 12);
    s->UnlockRect();

    const char* path = "shot_test.bmp";
    ASSERT_EQ(image::SaveSurfaceToBmp(path, s), Result::Ok);
    s->Release();
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The total of 78 is 54 header bytes plus two rows of 12. Nine bytes of each row are pixels in
    // blue, green, red order; alpha is not stored.
    Bytes expect = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
                    40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0,
                    0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    3, 2, 1, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0,          // bottom row first, padded to 12
                    0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0};
    EXPECT_EQ(file, expect);
    uint32_t w, h, *back = nullptr;
    ASSERT_TRUE(image::DecodeArgb(file.data(), file.size(), &w, &h, &back));
    EXPECT_EQ(back[0], 0xFFFF0000u);
    // The surface held 0x00FFFFFF here, and it comes back opaque because the 24-bit file has no
    // alpha.
    EXPECT_EQ(back[4], 0xFFFFFFFFu);
    image::FreeArgb(back);
    std::remove(path);
}

// A screenshot killed while it is written leaves no picture or a whole one, never a torn file.
TEST(Image, AKilledSaveLeavesNoTornPicture)
{
    Dev dev;
    Surface* s = nullptr;
    ASSERT_EQ(dev.device->CreateImageSurface(640, 480, Format::A8R8G8B8, &s), Result::Ok);
    LockedRect r;
    s->LockRect(&r, 0);
    // The largest colour value is 639 x 977 + 479 = 624782, which fits in 24 bits. As y stays
    // below 977 no two pixels are equal, so misplaced data would not match the whole picture.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch)[x] = 0xFF000000u | (x * 977 + y);
    s->UnlockRect();
    const char* path = "shot_killed.bmp";
    ASSERT_EQ(image::SaveSurfaceToBmp(path, s), Result::Ok);
    std::ifstream in(path, std::ios::binary);
    const Bytes whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A row is 1920 bytes, already a multiple of four, so there is no padding to add.
    ASSERT_EQ(whole.size(), 54u + 640 * 3 * 480);

    std::mt19937 random(3);
    for (int k = 0; k < 40; ++k) {
        // Without this, a whole picture from an earlier round could pass for the result of this
        // one.
        std::remove(path);
        ASSERT_TRUE(KillWhileSaving([&](unsigned) { image::SaveSurfaceToBmp(path, s); }, random, 20000));
        std::ifstream again(path, std::ios::binary);
        const Bytes now((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
        // Either no file exists under the final name, or its bytes equal those of the undisturbed
        // save.
        EXPECT_TRUE(!again.is_open() || now == whole) << "kill " << k << ": " << now.size() << " bytes";
    }
    ASSERT_EQ(image::SaveSurfaceToBmp(path, s), Result::Ok);   // sweeps what the last kill left
    s->Release();
    std::remove(path);
}

TEST(Image, DamagedImagesDecodeOrFailButNeverCrash)
{
    std::vector<uint32_t> px(24 * 16);
    // Scatters the colours so the seeds aren't flat pictures; the top byte stays opaque.
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    const Bytes seeds[] = {Bmp24(24, 16, px), Tga32(24, 16, px), Tga32(24, 16, px, true), Jpeg(24, 16, 0xFF336699u)};
    uint32_t state = 12345, decoded = 0, failed = 0;
    // A generator with a fixed start value that wraps at 32 bits, so each run damages the files in
    // the same way and a failure can be repeated.
    auto next = [&] { return state = state * 1103515245u + 12345u; };
    for (const Bytes& seed : seeds)
        for (int round = 0; round < 300; ++round) {
            Bytes b = seed;
            // The top four bits give 0 to 15, so between 1 and 16 bytes are overwritten. Two draws
            // may hit the same position.
            for (int k = 0, n = 1 + int(next() >> 28); k < n; ++k) b[(next() >> 8) % b.size()] = uint8_t(next() >> 16);
            // Every third round also cuts the file, to anything from nothing up to one byte short
            // of its length.
            if (round % 3 == 0) b.resize((next() >> 8) % b.size());
            uint32_t w = 0, h = 0, *argb = nullptr;
            image::ImageInfo info{};
            bool ok = image::DecodeArgb(b.data(), b.size(), &w, &h, &argb);
            Result r = image::GetImageInfoFromMemory(b.data(), b.size(), &info);
            // Whatever decodes must also be described correctly by the info call, with sides of at
            // most 8192. When decoding fails the info result is left unchecked.
            if (ok) {
                ++decoded;
                EXPECT_EQ(r, Result::Ok);
                EXPECT_EQ(info.width, w);
                EXPECT_EQ(info.height, h);
                EXPECT_LE(w, 8192u);
                EXPECT_LE(h, 8192u);
                image::FreeArgb(argb);
            } else {
                ++failed;
                EXPECT_EQ(argb, nullptr);
            }
        }
    // Both outcomes must occur, or the rounds would have exercised only one side of the decoder.
    EXPECT_GT(decoded, 0u);
    EXPECT_GT(failed, 0u);
}
