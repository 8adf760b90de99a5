#include "bench/timedemo/StageLoads.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/core/Pak.h"
#include "game/world/LevelMap.h"
#include "platform/gfx/Device.h"
#include "platform/image/Image.h"
#include "platform/system/System.h"

namespace timedemo {

namespace {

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
            uint8_t* row = static_cast<uint8_t*>(rect.bits) + ptrdiff_t(y) * rect.pitch;
            if (bytesPerTexel == 4) {
                std::memcpy(row, texels + size_t(y) * w * 4, size_t(w) * 4);
                continue;
            }
            for (uint32_t x = 0; x < w; ++x) {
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
            if (data[at] != 0x64) {
                page[o++] = data[at++];
                continue;
            }
            if (at + 2 >= data.size()) return;
            const size_t count = data[at + 1] ? data[at + 1] : 256;
            if (count > LightmapBytes - o) return;
            std::memset(&page[o], data[at + 2], count);
            o += count;
            at += 3;
        }
        if (o < LightmapBytes) return;
        ++r->lightmaps;
        Upload(device, LightmapSize, LightmapSize, page.data(), 3, true, r);
    }
}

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
    static const char* const files[] = {"map", "lightmap", "bsp", "pvs", "lights"};
    std::vector<uint8_t> map, lightmap, other, image;
    for (const char* kind : files) {
        char path[64];
        std::snprintf(path, sizeof path, "maps\\%d%d%s.dat", level, stage, kind);
        std::vector<uint8_t>& into = std::strcmp(kind, "map") == 0 ? map : std::strcmp(kind, "lightmap") == 0 ? lightmap : other;
        if (ReadAll(path, &into)) r.bytes += into.size();
    }
    DecodeLightmaps(lightmap, device, &r);
    uint32_t textures = 0;
    if (map.size() >= 12) std::memcpy(&textures, map.data() + 8, 4);
    if (FILE* pak = PakOpen("data\\textures.pak")) {
        for (uint32_t i = 0; i < textures && 12 + (i + 1) * NameBytes <= map.size(); ++i) {
            char name[NameBytes + 1] = {};
            std::memcpy(name, map.data() + 12 + i * NameBytes, NameBytes);
            uint32_t size = 0;
            for (const char* kind : {"%s.tga", "%s.jpg", "%s.bmp"}) {
                char entry[NameBytes + 8];
                std::snprintf(entry, sizeof entry, kind, name);
                if ((size = PakFind(pak, entry)) != 0) break;
            }
            if (!size) continue;
            image.resize(size);
            if (std::fread(image.data(), 1, size, pak) != size) continue;
            r.bytes += size;
            uint32_t w = 0, h = 0, *pixels = nullptr;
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
