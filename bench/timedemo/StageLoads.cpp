/*
 * Times the reading of a stage's files and the decoding of its textures. MeasureRawLoad repeats
 * MeasureOnce and keeps the fastest pass; MeasureOnce loads the stage files through ReadAll, then
 * takes the texture names out of the map to find images in the archive. Missing files and textures
 * are skipped, not reported.
 */
#include "bench/timedemo/StageLoads.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/core/Pak.h"
#include "platform/image/Image.h"
#include "platform/system/System.h"

namespace timedemo {

namespace {

constexpr size_t NameBytes = 50;                     // a texture name field of map.dat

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

RawLoad MeasureOnce(int level, int stage)
{
    RawLoad r;
    const auto start = std::chrono::steady_clock::now();
    static const char* const files[] = {"map", "lightmap", "bsp", "pvs", "lights"};
    std::vector<uint8_t> map, other, image;
    for (const char* kind : files) {
        char path[64];
        std::snprintf(path, sizeof path, "maps\\%d%d%s.dat", level, stage, kind);
        // The map keeps its own buffer because its texture names are needed below; the others
        // overwrite one another.
        std::vector<uint8_t>& into = std::strcmp(kind, "map") == 0 ? map : other;
        if (ReadAll(path, &into)) r.bytes += into.size();
    }
    uint32_t textures = 0;
    if (map.size() >= 12) std::memcpy(&textures, map.data() + 8, 4);
    if (FILE* pak = PakOpen("data\\textures.pak")) {
        // Stops at the last name that fits whole: a map of 112 bytes gives at most two, whatever
        // its count says.
        for (uint32_t i = 0; i < textures && 12 + (i + 1) * NameBytes <= map.size(); ++i) {
            // The extra zero byte ends a name that fills all 50.
            char name[NameBytes + 1] = {};
            std::memcpy(name, map.data() + 12 + i * NameBytes, NameBytes);
            uint32_t size = 0;
            for (const char* kind : {"%s.tga", "%s.jpg", "%s.bmp"}) {
                char entry[NameBytes + 8];
                std::snprintf(entry, sizeof entry, kind, name);
                // Zero means no such entry. On a hit the read below starts at the archive's
                // current position, so it depends on PakFind having moved there.
                if ((size = PakFind(pak, entry)) != 0) break;
            }
            if (!size) continue;
            image.resize(size);
            if (std::fread(image.data(), 1, size, pak) != size) continue;
            r.bytes += size;
            uint32_t w = 0, h = 0, *pixels = nullptr;
            if (image::DecodeArgb(image.data(), image.size(), &w, &h, &pixels)) {
                ++r.images;
                image::FreeArgb(pixels);
            }
        }
        PakClose(pak);
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

} // namespace

RawLoad MeasureRawLoad(int level, int stage, int repeats)
{
    // One pass always runs, even for zero repeats. The whole record is replaced, so time, bytes
    // and images belong to the same pass.
    RawLoad best = MeasureOnce(level, stage);
    for (int i = 1; i < repeats; ++i) {
        RawLoad r = MeasureOnce(level, stage);
        if (r.seconds < best.seconds) best = r;
    }
    return best;
}

} // namespace timedemo
