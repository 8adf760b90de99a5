/*
 * Measures how long a stage's files take to read, decode and upload with nothing else built on
 * them. A pass reads the stage files into memory, runs the polygon, tree and lightmap decoders
 * over them, then walks the map's texture names and decodes the images it finds in the archive.
 * One RawLoad is handed from step to step and collects the counts. A decoder that meets short or
 * oversized data stops there without an error, so low counts are the only sign of it. The fastest
 * pass is kept.
 */
#include "bench/timedemo/StageLoads.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include <algorithm>

#include "game/core/Pak.h"
#include "game/world/LevelMap.h"
#include "platform/gfx/Device.h"
#include "platform/image/Image.h"
#include "platform/system/System.h"

namespace timedemo {

namespace {

// The names start at byte 12 and the polygon records follow the last one: with 3 textures, at 12 +
// 3 * 50 = 162.
constexpr size_t NameBytes = 50;                     // a texture name field of map.dat
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// One level of w x h 32-bit texels into a texture of the device, then dropped; texels runs along
// the rows, or down the columns when columns is set (the lightmaps' order).
void Upload(gfx::Device* device, uint32_t w, uint32_t h, const uint8_t* texels, int bytesPerTexel, bool columns, RawLoad* r)
{
    if (!device) return;
    const auto t0 = Clock::now();
    gfx::Texture* tex = nullptr;
    if (gfx::Failed(device->CreateTexture(w, h, 1, 0, bytesPerTexel == 4 ? gfx::Format::A8R8G8B8 : gfx::Format::X8R8G8B8,
                                          gfx::Pool::Managed, &tex)) ||
        !tex)
        return;
    gfx::LockedRect rect = {};
    if (gfx::Succeeded(tex->LockRect(0, &rect, 0)) && rect.bits) {
        for (uint32_t y = 0; y < h; ++y) {
            // Rows are found by the pitch the lock returned, which may be wider than w * 4.
            uint8_t* row = static_cast<uint8_t*>(rect.bits) + ptrdiff_t(y) * rect.pitch;
            if (bytesPerTexel == 4) {
                std::memcpy(row, texels + size_t(y) * w * 4, size_t(w) * 4);
                continue;
            }
            for (uint32_t x = 0; x < w; ++x) {
                // By columns with h = 256, texel (2, 5) is number 2 * 256 + 5 = 517, at byte 1551.
                const uint8_t* t = texels + (columns ? size_t(x) * h + y : size_t(y) * w + x) * 3;
                const uint32_t c = 0xFF000000u | uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
                std::memcpy(row + x * 4, &c, 4);
            }
        }
        tex->UnlockRect(0);
        r->texels += uint64_t(w) * h;
    }
    tex->Release();
    r->uploadSeconds += Since(t0);
}

// The run-length coded pages of lightmap.dat: literal bytes, and 0x64 COUNT VALUE runs.
void DecodeLightmaps(const std::vector<uint8_t>& data, gfx::Device* device, RawLoad* r)
{
    std::vector<uint8_t> page(LightmapBytes);
    size_t at = 0;
    while (at < data.size() && r->lightmaps < int(MaxMapLightmaps)) {
        size_t o = 0;
        while (o < LightmapBytes && at < data.size()) {
            // 0x64 opens a run wherever a value is due, so a texel byte of 0x64 has to be coded as
            // a run itself: 64 01 64.
            if (data[at] != 0x64) {
                page[o++] = data[at++];
                continue;
            }
            if (at + 2 >= data.size()) return;
            // A count byte of 0 stands for 256, so 64 00 FF gives 256 bytes of FF.
            const size_t count = data[at + 1] ? data[at + 1] : 256;
            // A run must end within its page; this also keeps the memset inside the buffer.
            if (count > LightmapBytes - o) return;
            std::memset(&page[o], data[at + 2], count);
            o += count;
            at += 3;
        }
        // The data ended inside a page: it is neither counted nor uploaded, and page still holds
        // texels of the one before.
        if (o < LightmapBytes) return;
        ++r->lightmaps;
        Upload(device, LightmapSize, LightmapSize, page.data(), 3, true, r);
    }
}

// The polygon records of map.dat into one array of fixed records, front to back.
void DecodePolygons(const std::vector<uint8_t>& map, RawLoad* r)
{
    if (map.size() < 12) return;
    uint32_t count = 0, textures = 0;
    std::memcpy(&count, map.data(), 4);
    std::memcpy(&textures, map.data() + 8, 4);
    if (count > MaxMapPolygons || textures > MaxMapTextures) return;
    std::unique_ptr<MapPolygon[]> polygons(new MapPolygon[count ? count : 1]);
    const uint8_t* p = map.data() + 12 + size_t(textures) * NameBytes;
    const uint8_t* end = map.data() + map.size();
    for (uint32_t k = 0; k < count; ++k) {
        MapPolygon& pg = polygons[k];
        if (end - p < 11) return;
        uint16_t n[4];
        std::memcpy(n, p, 8);
        // Maps the stored 0, 10000 and 20000 to -1, 0 and 1.
        for (int c = 0; c < 3; ++c) pg.normal[c] = float(n[c]) * 0.0001f - 1.0f;
        pg.leaf = n[3];
        pg.texture = p[8];
        pg.lightmap = p[9];
        pg.vertexCount = p[10];
        p += 11;
        const size_t vertexBytes = size_t(pg.vertexCount) * sizeof(MapVertex);
        // The extra byte is the index count read next; the check further down adds 4 for the flags
        // in the same way.
        if (pg.vertexCount > MaxPolygonVertices || size_t(end - p) < vertexBytes + 1) return;
        std::memcpy(pg.vertices, p, vertexBytes);
        p += vertexBytes;
        pg.indexCount = *p++;
        if (pg.indexCount > MaxPolygonIndices || size_t(end - p) < size_t(pg.indexCount) + 4) return;
        std::memcpy(pg.indices, p, pg.indexCount);
        p += pg.indexCount;
        std::memcpy(&pg.flags, p, 4);
        p += 4;
        ++r->polygons;
        r->check ^= pg.flags ^ pg.indexCount;
    }
}

// bsp.dat's nodes and leaves into their arrays, and pvs.dat's bits into the rows of a bit table
// above the diagonal, as the loader reads them; the mirror below it is the load's own work.
void DecodeTree(const std::vector<uint8_t>& bsp, const std::vector<uint8_t>& pvs, RawLoad* r)
{
    if (bsp.size() < 8) return;
    uint32_t n = 0, l = 0;
    std::memcpy(&n, bsp.data(), 4);
    std::memcpy(&l, bsp.data() + 4, 4);
    // The limits come first, and the sum is taken in size_t. With 3 nodes and 2 leaves the file
    // needs 8 + 28 * 5 = 148 bytes.
    if (n > BspTree::MaxNodes || l > BspTree::MaxLeaves || bsp.size() < 8 + 28 * (size_t(n) + l)) return;
    std::unique_ptr<BspNode[]> nodes(new BspNode[n ? n : 1]);
    std::unique_ptr<BspLeaf[]> leaves(new BspLeaf[l ? l : 1]);
    // Copied in bulk, so BspNode and BspLeaf must keep the file's 28-byte layout.
    std::memcpy(nodes.get(), bsp.data() + 8, 28 * size_t(n));
    std::memcpy(leaves.get(), bsp.data() + 8 + 28 * size_t(n), 28 * size_t(l));
    // Brightens the leaf colours up to the cap: 60 becomes 200, and from 88 on the result is 255.
    for (uint32_t i = 0; i < l; ++i)
        for (uint8_t& c : leaves[i].color) c = uint8_t(std::min(2 * c + 80, 255));
    r->leaves = l;
    r->check ^= uint64_t(n ? nodes[n - 1].front : 0) ^ (l ? leaves[l - 1].color[0] : 0);
    if (l == 0 || pvs.empty()) return;
    // Each row is rounded up to whole 64-bit words: 64 leaves take one, 65 take two.
    const uint32_t words = (l + 63) / 64;
    std::unique_ptr<uint64_t[]> table(new uint64_t[size_t(l) * words]);
    UnpackPvsUpperTriangle(pvs.data(), pvs.size(), l, words, table.get());
    r->check ^= table[size_t(l) * words - 1];        // so nothing here is optimised away
}

// Reads a whole file. An empty file is a success; one that cannot be opened leaves out empty,
// which the decoders take as nothing to do.
bool ReadAll(const char* name, std::vector<uint8_t>* out)
{
    out->clear();
    FILE* f = sys::OpenFile(name, "rb");
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    out->resize(size > 0 ? size_t(size) : 0);
    bool ok = out->empty() || std::fread(out->data(), 1, out->size(), f) == out->size();
    std::fclose(f);
    return ok;
}

RawLoad MeasureOnce(int level, int stage, gfx::Device* device)
{
    RawLoad r;
    const auto start = Clock::now();
    // The four files LoadLevelMap reads (lights.dat is the lights' own load).
    static const char* const files[] = {"map", "lightmap", "bsp", "pvs"};
    // The file buffers are new in each pass, so their allocation is timed too; image is reused
    // from texture to texture.
    std::vector<uint8_t> data[4], image;
    for (int k = 0; k < 4; ++k) {
        char path[64];
        std::snprintf(path, sizeof path, "maps\\%d%d%s.dat", level, stage, files[k]);
        if (ReadAll(path, &data[k])) r.bytes += data[k].size();
    }
    const std::vector<uint8_t>& map = data[0];
    DecodePolygons(map, &r);
    DecodeTree(data[2], data[3], &r);
    DecodeLightmaps(data[1], device, &r);
    uint32_t textures = 0;
    if (map.size() >= 12) std::memcpy(&textures, map.data() + 8, 4);
    if (FILE* pak = PakOpen("data\\textures.pak")) {
        for (uint32_t i = 0; i < textures && 12 + (i + 1) * NameBytes <= map.size(); ++i) {
            // The extra zero byte ends a name that fills all 50 bytes.
            char name[NameBytes + 1] = {};
            std::memcpy(name, map.data() + 12 + i * NameBytes, NameBytes);
            uint32_t size = 0;
            for (const char* kind : {"%s.tga", "%s.jpg", "%s.bmp"}) {
                char entry[NameBytes + 8];
                std::snprintf(entry, sizeof entry, kind, name);
                // The first kind found wins. The read below starts where PakFind left the
                // archive's position, so nothing may move it in between.
                if ((size = PakFind(pak, entry)) != 0) break;
            }
            if (!size) continue;
            image.resize(size);
            if (std::fread(image.data(), 1, size, pak) != size) continue;
            r.bytes += size;
            uint32_t w = 0, h = 0, *pixels = nullptr;
            // The pixels are ours once decoding succeeds and must go back through FreeArgb, with
            // or without a device.
            if (image::DecodeArgb(image.data(), image.size(), &w, &h, &pixels)) {
                ++r.images;
                Upload(device, w, h, reinterpret_cast<const uint8_t*>(pixels), 4, false, &r);
                image::FreeArgb(pixels);
            }
        }
        PakClose(pak);
    }
    r.seconds = Since(start);
    return r;
}

} // namespace

// Runs at least once, even for repeats of 0. The whole record of the fastest run is kept, so its
// upload time and its total belong together.
RawLoad MeasureRawLoad(int level, int stage, int repeats, gfx::Device* device)
{
    RawLoad best = MeasureOnce(level, stage, device);
    for (int i = 1; i < repeats; ++i) {
        RawLoad r = MeasureOnce(level, stage, device);
        if (r.seconds < best.seconds) best = r;
    }
    return best;
}

} // namespace timedemo
