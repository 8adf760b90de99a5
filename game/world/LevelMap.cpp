/*
 * Loads a stage's polygons, textures, tree, vertex and index buffers and lightmaps, and frees or
 * rebuilds them later. Load runs one Reader through map.dat, so header, texture names, polygons
 * and trailer must be read in that order; the tree, the buffers and the lightmaps follow.
 * References are checked as soon as the table they point into is known, and a polygon with a bad
 * one is flagged PolygonNeverDrawn while the load goes on. ready becomes true only after the last
 * step, so a map that failed halfway still exists but is not ready.
 */
#include "game/world/LevelMap.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include "game/core/Log.h"
#include "game/core/Pak.h"
#include "game/core/Reader.h"
#include "game/core/Settings.h"
#include "game/world/StageFile.h"
#include "platform/image/Image.h"

namespace {

// The largest map.dat the limits allow: header, names, every polygon at its largest, trailer.
constexpr size_t MaxMapFileBytes = 12 + MaxMapTextures * TextureNameBytes +
                                   size_t(MaxMapPolygons) * (8 + 3 + MaxPolygonVertices * 28 + 1 + MaxPolygonIndices + 4) + 24;
// A lightmap codes to at most three bytes per byte (every byte as a run of one).
constexpr size_t MaxLightmapFileBytes = size_t(MaxMapLightmaps) * LightmapBytes * 3;
// Smallest polygon record: normal, leaf, texture, lightmap, counts and flags.
constexpr size_t MinPolygonRecordBytes = 8 + 3 + 1 + 4;

// For results other than Ok; whatever is neither Missing nor TooBig is reported as a read error.
void ReportFileRead(world::FileRead r, const char* path)
{
    if (r == world::FileRead::Missing)
        LogError("Chyba - nelze otevrit soubor %s.", path);
    else if (r == world::FileRead::TooBig)
        LogError("Chyba - soubor %s je prilis velky.", path);
    else
        LogError("Chyba - nelze precist soubor %s.", path);
}

// Whether level 0 has a texel below full alpha (a colour-keyed hole, a soft edge).
bool HasClearTexels(gfx::Texture* texture)
{
    // Only A8R8G8B8 is examined, where alpha is byte 3 of each texel in memory. Other formats, and
    // a level that can't be locked, count as opaque.
    const gfx::SurfaceDesc d = texture->LevelDesc(0);
    if (d.format != gfx::Format::A8R8G8B8) return false;
    gfx::LockedRect rect = {};
    if (gfx::Failed(texture->LockRect(0, &rect, gfx::Lock::ReadOnly)) || !rect.bits) return false;
    bool clear = false;
    // The scan leaves both loops by way of clear instead of returning, so that the level is always
    // unlocked.
    for (uint32_t y = 0; y < d.height && !clear; ++y) {
        // Rows are pitch bytes apart, which may be more than width * 4.
        const uint8_t* row = static_cast<const uint8_t*>(rect.bits) + ptrdiff_t(y) * rect.pitch;
        for (uint32_t x = 0; x < d.width; ++x)
            if (row[x * 4 + 3] != 0xFF) {
                clear = true;
                break;
            }
    }
    texture->UnlockRect(0);
    return clear;
}

// Truncated means the input ended before the lightmap was full, so its texels are incomplete.
// RunCut means it was filled but its last run was too long, so it can still be used.
enum class LightmapDecode { Ok, Truncated, RunCut };

// One lightmap of run-length coded bytes; the run state starts afresh. Literal bytes go over a
// span at a time, up to the next run marker.
LightmapDecode DecodeLightmap(Reader& in, uint8_t* out)
{
    // A run is the marker 0x64, a count and a value: 10 20 64 03 FF decodes to 10 20 FF FF FF. The
    // byte 0x64 itself can therefore only appear in the output through a run.
    uint32_t o = 0;
    while (o < LightmapBytes) {
        const size_t left = in.Remaining();
        const uint8_t* p = in.Peek(left);
        if (!p || left == 0) return LightmapDecode::Truncated;
        // The search stops where this lightmap would be full, so a marker that belongs to the next
        // lightmap is not taken for one of this one.
        const size_t span = std::min<size_t>(left, LightmapBytes - o);
        const auto* mark = static_cast<const uint8_t*>(std::memchr(p, 0x64, span));
        const size_t literal = mark ? size_t(mark - p) : span;
        std::memcpy(out + o, p, literal);
        in.Skip(literal);
        o += uint32_t(literal);
        // Either the lightmap is now full, or the input is used up and the next pass reports
        // Truncated.
        if (!mark) continue;
        uint8_t n, v;
        if (!in.Skip(1) || !in.Read(&n) || !in.Read(&v)) return LightmapDecode::Truncated;
        // A count of 0 stands for 256, the one length a byte can't hold.
        uint32_t count = n ? n : 256;
        // The run's three bytes have been consumed by now, so after a cut the reader already
        // stands at the start of the next lightmap.
        if (count > LightmapBytes - o) {
            std::memset(out + o, v, LightmapBytes - o);     // the run stops at the lightmap's end
            return LightmapDecode::RunCut;
        }
        std::memset(out + o, v, count);
        o += count;
    }
    return LightmapDecode::Ok;
}

// The decoded texels run down the columns; the level's rows are written a square tile at a time
// so the reads and the writes both stay in cache.
void FillLightmapRows(const uint8_t* texels, const uint8_t level[256], uint8_t* bits, int32_t pitch)
{
    constexpr uint32_t Tile = 16;
    // The tiles must fill the lightmap exactly, or the last ones would write beyond its edge.
    static_assert(LightmapSize % Tile == 0);
    for (uint32_t y0 = 0; y0 < LightmapSize; y0 += Tile)
        for (uint32_t x0 = 0; x0 < LightmapSize; x0 += Tile)
            for (uint32_t x = x0; x < x0 + Tile; ++x) {
                // Texel (x, y) lies at (x * LightmapSize + y) * 3, so going down a tile column
                // reads the source in sequence while the target moves on by a whole row.
                const uint8_t* t = &texels[(size_t(x) * LightmapSize + y0) * 3];
                uint8_t* at = bits + ptrdiff_t(y0) * pitch + ptrdiff_t(x) * 4;
                for (uint32_t y = 0; y < Tile; ++y, t += 3, at += pitch) {
                    // The three source bytes go to red, green and blue in that order, each through
                    // the level table, below a full top byte.
                    const uint32_t c = 0xFF000000u | uint32_t(level[t[0]]) << 16 | uint32_t(level[t[1]]) << 8 | level[t[2]];
                    std::memcpy(at, &c, 4);
                }
            }
}

// Sizes too small for the step are kept: detail 2 turns 256 into 64 but leaves 4 at 4. Detail 3
// reduces everything to a single texel, and any other value keeps the full size.
uint32_t ReduceSize(uint32_t size, uint8_t detail)
{
    switch (detail) {
    case 1: return size > 2 ? size / 2 : size;
    case 2: return size > 4 ? size / 4 : size;
    case 3: return 1;
    default: return size;
    }
}

} // namespace

// Returns a map even when loading fails, so the caller has to look at ready. The caller owns the
// result.
LevelMap* LoadLevelMap(gfx::Device* device, uint32_t level, uint32_t stage)
{
    LevelMap* map = new LevelMap(device);
    map->Load(level, stage);
    return map;
}

// Starts with an empty tree so that bsp can be queried before a load, and after one that stopped
// early.
LevelMap::LevelMap(gfx::Device* dev) : bsp(new BspTree(dev)), device(dev) {}

void LevelMap::Load(uint32_t lvl, uint32_t stg)
{
    LogInfo("Nahravani sceny...");
    level = lvl;
    stage = stg;
    currentLeaf = -1;
    vertexWritePosition = WritePositionRestart;
    indexWritePosition = WritePositionRestart;
    frameIndexCount = 0;
    // Stays false on every early return below.
    ready = false;

    char path[64];
    std::snprintf(path, sizeof path, "maps\\%u%umap.dat", level, stage);
    std::vector<uint8_t> bytes;
    world::FileRead r = world::ReadWholeFile(path, MaxMapFileBytes, &bytes);
    LogDetail("Cteni ze souboru %s...", path);
    if (r != world::FileRead::Ok) {
        ReportFileRead(r, path);
        return;
    }
    Reader in(bytes.data(), bytes.size());
    // Textures and lightmaps are released only after the header has passed, so an unreadable file
    // leaves the ones already loaded in place.
    if (!ReadMapHeader(in, path)) return;
    ReleaseTextures();
    ReleaseLightmaps();
    if (!LoadMapTextures(in)) {
        LogError("Chyba - soubor %s je zkraceny.", path);
        return;
    }
    if (!ReadMapPolygons(in, path)) return;
    if (!ReadMapTrailer(in, path)) return;
    bytes = {};

    delete bsp;
    // The constructor logs its own errors; a failure shows here only as a tree without nodes.
    bsp = new BspTree(device, level, stage);
    if (bsp->NodeCount() == 0) return;
    leafShown_.reset(new (std::nothrow) uint8_t[bsp->LeafCount() ? bsp->LeafCount() : 1]);
    // The count follows the allocation, so if that fails the array reads as having no entries.
    leafShownCount_ = leafShown_ ? bsp->LeafCount() : 0;
    // Needs both the polygons and the new tree's leaf count, so this is the first point where it
    // can run.
    CheckPolygonsAgainstTree();

    // Set before the first attempt, so RestoreMapBuffers tries again even if creating the buffers
    // fails here.
    buffersWanted_ = true;
    if (!CreateMapVertexBuffer()) {
        LogError("Chyba pri vytvareni vertex bufferu!");
        return;
    }
    if (!CreateMapIndexBuffer()) return;
    if (!LoadLightmaps()) {
        LogError("Chyba pri vytvareni lightmap!");
        return;
    }
    // Must wait for LoadLightmaps, which sets lightmapCount. It also comes after the other checks
    // because the order test has to skip the polygons they dropped.
    CheckPolygonsAgainstLightmaps();
    ready = true;
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Scena byla uspesne nahrana do pameti.");
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Polygonu: %d, Vertexu: %d, Indexu: %d, Textur: %d Lightmap: %d", int(polygonCount),
            int(vertexCount), int(totalIndexCount), int(textureCount), int(lightmapCount));
}

LevelMap::~LevelMap()
{
    if (device) {
        // Unbinds both texture stages first, so the device no longer refers to textures that are
        // about to be released.
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
    }
    LogInfo("Uvolnuju mapu...");
    delete bsp;
    bsp = nullptr;
    LogInfo("Uvolnuju buffery mapy...");
    if (indexBuffer) indexBuffer->Release();
    indexBuffer = nullptr;
    if (vertexBuffer) vertexBuffer->Release();
    vertexBuffer = nullptr;
    LogInfo("Uvolnuju textury mapy...");
    for (uint32_t i = 0; i < MaxMapTextures; ++i) {
        if (textures[i]) textures[i]->Release();
        textures[i] = nullptr;
        if (lightmaps[i]) lightmaps[i]->Release();
        lightmaps[i] = nullptr;
    }
    LogInfo("Uvolnuju dynamicka pole...");
    delete[] polygons;
    polygons = nullptr;
    polygonCount = 0;
    LogInfo("Uvolneni mapy OK...");
}

// Nulling the pointers makes a second call harmless, and one does happen: Load calls this and
// LoadMapTextures calls it again. clearTexels describes the released textures, so it goes with
// them.
void LevelMap::ReleaseTextures()
{
    for (gfx::Texture*& t : textures) {
        if (t) t->Release();
        t = nullptr;
    }
    clearTexels = false;
}

void LevelMap::ReleaseLightmaps()
{
    for (gfx::Texture*& t : lightmaps) {
        if (t) t->Release();
        t = nullptr;
    }
}

bool LevelMap::ReadMapHeader(Reader& in, const char* name)
{
    // Polygons, vertices and textures, in file order. They stay local until all checks pass, so a
    // rejected header leaves the map's counts unchanged.
    uint32_t p = 0, v = 0, t = 0;
    if (!in.Read(&p) || !in.Read(&v) || !in.Read(&t)) {
        LogError("Chyba - soubor %s je zkraceny.", name);
        return false;
    }
    if (t > MaxMapTextures) {
        LogError("Chyba - soubor %s: prilis mnoho textur (%u, nejvic %u).", name, t, MaxMapTextures);
        return false;
    }
    if (v > MaxMapVertices) {
        LogError("Chyba - soubor %s: prilis mnoho vertexu (%u, nejvic %u).", name, v, MaxMapVertices);
        return false;
    }
    if (p > MaxMapPolygons) {
        LogError("Chyba - soubor %s: prilis mnoho polygonu (%u, nejvic %u).", name, p, MaxMapPolygons);
        return false;
    }
    // Only a lower bound, with every polygon at its smallest and 24 bytes for the six trailer
    // values. It rejects counts the file can't hold before anything is allocated for them; the
    // polygon reads still check for the end.
    if (in.Remaining() < size_t(t) * TextureNameBytes + size_t(p) * MinPolygonRecordBytes + 24) {
        LogError("Chyba - soubor %s je zkraceny.", name);
        return false;
    }
    polygonCount = p;
    vertexCount = v;
    textureCount = t;
    return true;
}

// Consumes the same bytes as LoadMapTextures but loads no images, so the reader ends up at the
// first polygon either way.
bool LevelMap::SkipTextureNames(Reader& in)
{
    for (uint32_t i = 0; i < textureCount; ++i) {
        if (!in.Take(textureNames_[i], TextureNameBytes)) return false;
        textureNames_[i][TextureNameBytes - 1] = '\0';
    }
    return true;
}

// Returns false only when the names are cut short. An image that can't be found or decoded leaves
// its slot null and the loop goes on.
bool LevelMap::LoadMapTextures(Reader& in)
{
    LogInfo("\tNahravani textur...");
    FILE* pak = PakOpen("data\\textures.pak");
    ReleaseTextures();
    if (device) device->ResourceManagerDiscardBytes(0);
    // Not a reason to stop: the names must still be read, or the reader would not reach the
    // polygons.
    if (!pak) LogError("Chyba - nelze otevrit soubor %s.", "data\\textures.pak");

    // Only the bytes read are looked at, so the buffer needs no clearing.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[MaxTextureFileBytes]);
    bool complete = true;
    for (uint32_t i = 0; i < textureCount; ++i) {
        char* texName = textureNames_[i];
        if (!in.Take(texName, TextureNameBytes)) {
            complete = false;
            break;
        }
        // The stored name may fill all its bytes, so the terminator is forced before it is used as
        // a string.
        texName[TextureNameBytes - 1] = '\0';
        LogDetail("%d. TEXTURA %s", int(i), texName);
        if (!pak) continue;

        // Room for the longest name, a four-character extension and the terminator.
        char entry[TextureNameBytes + 8];
        static const char* const kinds[] = {"%s.tga", "%s.jpg", "%s.bmp"};
        uint32_t size = 0;
        // The first kind found wins, so a tga hides a jpg or bmp of the same name.
        for (const char* kind : kinds) {
            std::snprintf(entry, sizeof entry, kind, texName);
            size = PakFind(pak, entry);
            if (size) break;
        }
        // A missing image is replaced by textura.bmp. If that is missing too, size stays 0,
        // nothing is read, and the info call below reports the failure.
        if (!size) {
            LogWarning("Chyba - neexistuje soubor textury %s", texName);
            size = PakFind(pak, "textura.bmp");
            if (!size) LogError("Chyba - neexistuje soubor nahradni textury.");
        }
        // Has to come before the read, since the buffer has a fixed size.
        if (size > MaxTextureFileBytes) {
            LogError("Chyba - soubor textury %s je vetsi nez %u bajtu.", texName, MaxTextureFileBytes);
            continue;
        }
        // Relies on the last PakFind having left pak at the entry's data, so no other access to
        // pak may come in between. From here on got is used instead of size, so a short read never
        // exposes unset buffer bytes.
        size_t got = size ? std::fread(buffer.get(), 1, size, pak) : 0;
        image::ImageInfo info = {};
        if (gfx::Failed(image::GetImageInfoFromMemory(buffer.get(), got, &info))) {
            LogError("Nepodarilo se ziskat info o texture.");
            LogError("Chyba pri ladovani textury.");
            continue;
        }
        uint32_t w = ReduceSize(info.width, gSettings.textures);
        uint32_t h = ReduceSize(info.height, gSettings.textures);
        gfx::Texture* tex = nullptr;
        // Without a device the result is set to InvalidCall, which takes the same error path as a
        // failed creation.
        gfx::Result res = device ? image::CreateTextureFromMemory(device, buffer.get(), got, w, h, 0, 0,
                                                                  gfx::Format::Unknown, gfx::Pool::Managed,
                                                                  image::Default, image::Default, 0xFF0000FFu,
                                                                  nullptr, &tex)
                                 : gfx::Result::InvalidCall;
        if (gfx::Failed(res) || !tex) {
            LogError("Chyba pri ladovani textury.");
            continue;
        }
        textures[i] = tex;
        // One texture with clear texels is enough, so later ones are no longer locked and scanned.
        if (!clearTexels) clearTexels = HasClearTexels(tex);
    }
    LogInfo("\tNahravani textur OK");
    PakClose(pak);
    return complete;
}

// A broken record layout fails the whole file, because the following records could no longer be
// found. A record that is readable but refers to something wrong only loses its own polygon.
bool LevelMap::ReadMapPolygons(Reader& in, const char* name)
{
    delete[] polygons;
    polygons = new (std::nothrow) MapPolygon[polygonCount ? polygonCount : 1];
    visible_.reset(new (std::nothrow) uint8_t[polygonCount ? polygonCount : 1]);
    if (!polygons || !visible_) {
        LogError("Nedostatek pameti pro inicializaci polygonu.");
        delete[] polygons;
        polygons = nullptr;
        polygonCount = 0;
        return false;
    }
    // Copied because fail sets polygonCount to 0.
    const uint32_t count = polygonCount;
    // Drops the array and the count together, so no later code can see half-read polygons.
    // Returning false lets callers write return fail(...).
    auto fail = [&](const char* format, unsigned k, unsigned v) {
        LogError(format, name, k, v);
        delete[] polygons;
        polygons = nullptr;
        polygonCount = 0;
        return false;
    };
    uint32_t vertexSum = 0;
    totalIndexCount = 0;
    for (uint32_t k = 0; k < count; ++k) {
        MapPolygon& pg = polygons[k];
        // Vertex and index slots beyond the polygon's own counts stay zero.
        std::memset(&pg, 0, sizeof pg);
        uint16_t n[3], leaf;
        uint8_t tex, lm, vc, ic;
        if (!in.Read(&n[0]) || !in.Read(&n[1]) || !in.Read(&n[2]) || !in.Read(&leaf) || !in.Read(&tex) ||
            !in.Read(&lm) || !in.Read(&vc))
            return fail("Chyba - soubor %s je zkraceny (polygon %u z %u).", k, count);
        // Must be tested before Take, which copies straight into the fixed vertex array. The same
        // goes for ic below.
        if (vc > MaxPolygonVertices)
            return fail("Chyba - soubor %s: polygon %u ma %u vertexu (nejvic 15).", k, vc);
        // Vertices are copied as raw bytes, so MapVertex has to keep the layout of the file, 28
        // bytes each.
        if (!in.Take(pg.vertices, size_t(vc) * sizeof(MapVertex)) || !in.Read(&ic))
            return fail("Chyba - soubor %s je zkraceny (polygon %u z %u).", k, count);
        if (ic > MaxPolygonIndices)
            return fail("Chyba - soubor %s: polygon %u ma %u indexu (nejvic 48).", k, ic);
        if (!in.Take(pg.indices, ic) || !in.Read(&pg.flags))
            return fail("Chyba - soubor %s je zkraceny (polygon %u z %u).", k, count);
        // Components are stored as unsigned steps of 0.0001 shifted by 1: 0 gives -1, 10000 gives
        // 0 and 20000 gives 1.
        for (int c = 0; c < 3; ++c) pg.normal[c] = float(n[c]) * 0.0001f - 1.0f;
        pg.leaf = leaf;
        pg.texture = tex;
        pg.lightmap = lm;
        pg.vertexCount = vc;
        pg.indexCount = ic;
        vertexSum += vc;
        totalIndexCount += ic;
        // Tested on each polygon, so the sum stays within the vertex buffer, which is created for
        // MaxMapVertices.
        if (vertexSum > MaxMapVertices)
            return fail("Chyba - soubor %s: vertexu je vic nez %u (polygon %u).", MaxMapVertices, k);

        // A polygon that is not drawn never uses its references, so they are not checked. Its
        // vertices still count in vertexSum.
        if (pg.flags & PolygonNeverDrawn) continue;
        if (tex >= textureCount) {
            DropPolygon(k, "textura %u neexistuje (textur je %u)", tex, textureCount);
            continue;
        }
        // Indices describe separate triangles, so a remainder would leave an incomplete one.
        if (ic % 3) {
            DropPolygon(k, "pocet indexu %u neni nasobek 3 (vertexu %u)", ic, vc);
            continue;
        }
        for (uint32_t i = 0; i < ic; ++i) {
            // Indices are relative to the polygon's own vertices, so they are compared with vc and
            // not with the map's total.
            if (pg.indices[i] >= vc) {
                DropPolygon(k, "index %u mimo %u vertexu", pg.indices[i], vc);
                break;
            }
        }
    }
    if (vertexSum != vertexCount) {
        // Only the static fill's length depends on it; the sum is bounded above.
        LogWarning("Chyba - soubor %s: hlavicka udava %u vertexu, polygony maji %u, pouzije se %u.", name, vertexCount,
                   vertexSum, vertexSum);
        // The static fill locks vertexCount vertices and copies every polygon's, so the two must
        // agree.
        vertexCount = vertexSum;
    }
    return true;
}

// why is a format with two unsigned values and is expanded first, then placed in the log row. The
// polygon is only flagged and stays in the array, so the numbers and vertex offsets of the others
// don't move.
void LevelMap::DropPolygon(uint32_t k, const char* why, unsigned a, unsigned b)
{
    char text[160];
    std::snprintf(text, sizeof text, why, a, b);
    LogError("Chyba - polygon %u: %s, polygon se nebude kreslit.", k, text);
    polygons[k].flags |= PolygonNeverDrawn;
}

bool LevelMap::ReadMapTrailer(Reader& in, const char* name)
{
    for (int32_t& v : start)
        if (!in.Read(&v)) break;
    for (int32_t& v : goal)
        if (!in.Read(&v)) break;
    // Both loops simply stop at a failed read; this single test catches either. The polygons are
    // freed as in ReadMapPolygons, so a map without start and goal keeps none.
    if (in.Failed()) {
        LogError("Chyba - soubor %s je zkraceny (chybi start a cil).", name);
        delete[] polygons;
        polygons = nullptr;
        polygonCount = 0;
        return false;
    }
    LogDetail("Start: [%d, %d, %d], Cil: [%d, %d, %d]", int(start[0]), int(start[1]), int(start[2]), int(goal[0]),
              int(goal[1]), int(goal[2]));
    return true;
}

void LevelMap::CheckPolygonsAgainstTree()
{
    const uint32_t leaves = bsp->LeafCount();
    for (uint32_t k = 0; k < polygonCount; ++k) {
        MapPolygon& pg = polygons[k];
        if (!(pg.flags & PolygonNeverDrawn) && pg.leaf >= leaves)
            DropPolygon(k, "leaf %u neexistuje (leafu je %u)", pg.leaf, leaves);
    }
}

void LevelMap::CheckPolygonsAgainstLightmaps()
{
    for (uint32_t k = 0; k < polygonCount; ++k) {
        MapPolygon& pg = polygons[k];
        if (!(pg.flags & PolygonNeverDrawn) && pg.lightmap >= lightmapCount)
            DropPolygon(k, "lightmapa %u neexistuje (lightmap je %u)", pg.lightmap, lightmapCount);
    }
    // The run tables need texture and lightmap numbers that never decrease. A polygon below the
    // last one kept, or above the next one where that one fits between its own neighbours, is
    // the one out of order: one stray number drops its own polygon, not the run behind it.
    auto fits = [](const MapPolygon& a, const MapPolygon& b) { return a.texture <= b.texture && a.lightmap <= b.lightmap; };
    // The first polygon from i on that is still drawn, or polygonCount if there is none.
    auto drawnFrom = [&](uint32_t i) {
        while (i < polygonCount && (polygons[i].flags & PolygonNeverDrawn)) ++i;
        return i;
    };
    const MapPolygon* last = nullptr;
    // next and then are the two drawn polygons after k. They only move forward, so the pass takes
    // linear time however many polygons are dropped.
    for (uint32_t k = 0, next = 0, then = 0; k < polygonCount; ++k) {
        MapPolygon& pg = polygons[k];
        if (pg.flags & PolygonNeverDrawn) continue;
        next = drawnFrom(std::max(next, k + 1));
        then = drawnFrom(std::max(then, next + 1));
        const MapPolygon* after = next < polygonCount ? &polygons[next] : nullptr;
        // Tells whether the next polygon can be trusted as a measure for this one. With textures
        // 1, 1, 9, 2, 2 and equal lightmaps, the first 2 fits between 1 and 2, so the 9 is
        // dropped. With 1, 1, 0, 2 the 0 does not fit after 1, so the second 1 stays and the 0 is
        // dropped as below.
        const bool afterInOrder = after && (!last || fits(*last, *after)) &&
                                  (then >= polygonCount || fits(*after, polygons[then]));
        const bool below = last && !fits(*last, pg);
        const bool above = afterInOrder && !fits(pg, *after);
        if (below || above) {
            DropPolygon(k, "textura %u / lightmapa %u mimo poradi", pg.texture, pg.lightmap);
            continue;
        }
        // Only polygons that are kept become the measure, so a dropped number can't push out the
        // ones after it.
        last = &pg;
    }
}

// The buffer has room for MaxMapVertices whatever the map holds. With dynamicvb it is left empty
// here; otherwise all the map's vertices are copied in once.
bool LevelMap::CreateMapVertexBuffer()
{
    if (!device) return false;
    device->ResourceManagerDiscardBytes(0);
    const bool dynamic = gSettings.dynamicvb != 0;
    uint32_t usage = gfx::Usage::WriteOnly | (dynamic ? gfx::Usage::Dynamic : 0);
    gfx::VertexBuffer* vb = nullptr;
    if (gfx::Failed(device->CreateVertexBuffer(MaxMapVertices * sizeof(MapVertex), usage, MapVertexFvf,
                                               gfx::Pool::Default, &vb)) || !vb) {
        LogError("Nepodarilo se vytvorit vertex buffer.");
        return false;
    }
    if (!dynamic) {
        void* data = nullptr;
        if (gfx::Failed(vb->Lock(0, vertexCount * sizeof(MapVertex), &data, 0)) || !data) {
            LogError("Vertexbuffer nicht locked");
            // The buffer is not yet in vertexBuffer, so nothing else would release it.
            vb->Release();
            return false;
        }
        MapVertex* out = static_cast<MapVertex*>(data);
        uint32_t copied = 0;
        // Polygons that are never drawn are copied too, so a polygon's first vertex is always the
        // sum of the vertexCounts before it.
        for (uint32_t k = 0; k < polygonCount; ++k) {
            const MapPolygon& pg = polygons[k];
            std::memcpy(out + copied, pg.vertices, pg.vertexCount * sizeof(MapVertex));
            copied += pg.vertexCount;
        }
        vb->Unlock();
        LogInfo("%d vertexu do bufferu vyplneno.", int(copied));
    }
    vertexBuffer = vb;
    // Only needed when neither buffer is dynamic. It is kept across RestoreMapBuffers, so it is
    // allocated once at most.
    if (!gSettings.dynamicvb && !gSettings.dynamicib && !userStream_)
        userStream_.reset(new (std::nothrow) MapVertex[MaxMapVertices]);
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Vertex buffer vytvoren.");
    return true;
}

bool LevelMap::CreateMapIndexBuffer()
{
    // Success without a buffer: indexBuffer stays null when dynamicib is off.
    if (!gSettings.dynamicib) return true;
    if (!device) return false;
    device->ResourceManagerDiscardBytes(0);
    gfx::IndexBuffer* ib = nullptr;
    // Each 16-bit index takes two bytes.
    if (gfx::Failed(device->CreateIndexBuffer(MaxMapIndices * 2, gfx::Usage::WriteOnly | gfx::Usage::Dynamic,
                                              gfx::Format::Index16, gfx::Pool::Default, &ib)) || !ib) {
        LogError("Nepodarilo se vytvorit index buffer.");
        return false;
    }
    indexBuffer = ib;
    return true;
}

bool LevelMap::LoadLightmaps()
{
    ReleaseLightmaps();
    char path[64];
    std::snprintf(path, sizeof path, "maps\\%u%ulightmap.dat", level, stage);
    std::vector<uint8_t> bytes;
    // One byte past the largest hundred lightmaps tells that more follow.
    world::FileRead r = world::ReadWholeFile(path, MaxLightmapFileBytes + 1, &bytes, true);
    // Unlike a missing PVS, a missing lightmap file makes the load fail.
    if (r != world::FileRead::Ok) {
        ReportFileRead(r, path);
        return false;
    }
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Inicializace lightmap...");
    return ReadLightmaps(bytes.data(), bytes.size(), path);
}

bool LevelMap::ReadLightmaps(const uint8_t* data, size_t size, const char* name)
{
    ReleaseLightmaps();
    lightmapCount = 0;
    // Every byte is decoded before it is used, so the scratch needs no clearing.
    std::unique_ptr<uint8_t[]> texels(new uint8_t[LightmapBytes]);
    // With lights off no textures are made, but the file is still decoded, because the polygon
    // check needs the true lightmapCount.
    const bool lights = gSettings.lights != 0;
    // Without the signed add every texel is lowered by 60; applied as the texels are copied.
    const bool lower = !(gCard.addsigned2x && gCard.multitexture);
    uint8_t level[256];
    // Clamps at 0 when lowering: 59 and 60 both give 0, and 200 gives 140.
    for (int b = 0; b < 256; ++b) level[b] = lower ? (b < 60 ? 0 : uint8_t(b - 60)) : uint8_t(b);
    Reader in(data, size);
    uint32_t k = 0;
    for (; in.Remaining() > 0; ++k) {
        // Bytes are left although the limit is reached, which is noticed only because
        // LoadLightmaps asks for one byte more than the limit.
        if (k == MaxMapLightmaps) {
            LogWarning("Chyba - soubor %s ma vic nez %u lightmap, zbytek se nepouzije.", name, MaxMapLightmaps);
            break;
        }
        LightmapDecode d = DecodeLightmap(in, texels.get());
        // The lightmaps before this one are kept and the function still succeeds; polygons that
        // use a later one are dropped by CheckPolygonsAgainstLightmaps.
        if (d == LightmapDecode::Truncated) {
            LogWarning("Chyba - lightmapa %u v souboru %s je neuplna, nepouzije se.", k, name);
            break;
        }
        if (d == LightmapDecode::RunCut)
            LogWarning("Chyba - lightmapa %u v souboru %s: opakovani prechazi konec lightmapy, zkraceno.", k, name);
        gfx::Texture* tex = nullptr;
        if (lights) {
            if (!device || gfx::Failed(image::CreateTexture(device, LightmapSize, LightmapSize, 0, 0,
                                                            gfx::Format::X8R8G8B8, gfx::Pool::Managed, &tex)) ||
                !tex) {
                LogError("Chyba pri inicializaci lightmap.");
                return false;
            }
            // Stored before it is filled, so if the lock fails the texture already belongs to the
            // map and is released with the others.
            lightmaps[k] = tex;
            LogDetail("Lightmapa %d vytvorena.", int(k));
        }
        if (lights) {
            gfx::LockedRect rect = {};
            if (gfx::Failed(tex->LockRect(0, &rect, 0)) || !rect.bits) {
                LogError("Chyba pri zapisovani lightmap.");
                return false;
            }
            LogDetail("Lightmapa %d zamknuta.", int(k));
            LogDetail("Plneni lightmapy %d...", int(k));
            FillLightmapRows(texels.get(), level, static_cast<uint8_t*>(rect.bits), rect.pitch);
            tex->UnlockRect(0);
            LogDetail("Lightmapa %d je hotova.", int(k));
        }
        // Raised only once the lightmap is complete, so after a failure the count covers just the
        // finished ones.
        lightmapCount = k + 1;
    }
    return true;
}

// Frees only the two buffers, which live in the Default pool. The Managed textures stay, and so
// does buffersWanted_, so RestoreMapBuffers can build the buffers again.
void LevelMap::ReleaseMapBuffers()
{
    LogDetail("Uvolnuju buffery mapy...");
    if (indexBuffer) indexBuffer->Release();
    indexBuffer = nullptr;
    if (vertexBuffer) vertexBuffer->Release();
    vertexBuffer = nullptr;
}

bool LevelMap::RestoreMapBuffers()
{
    bool ok = true;
    if (!buffersWanted_) return true;                // the load never got as far as the buffers
    // Releases whatever is still there, so it works with or without ReleaseMapBuffers having run
    // before.
    if (indexBuffer) indexBuffer->Release();
    indexBuffer = nullptr;
    if (vertexBuffer) vertexBuffer->Release();
    vertexBuffer = nullptr;
    if (!CreateMapVertexBuffer()) {
        LogError("Chyba pri obnovovani vertex bufferu!");
        ok = false;
    }
    // Tried even when the vertex buffer failed, so one call reports both problems.
    if (!CreateMapIndexBuffer()) {
        LogError("Chyba pri obnovovani index bufferu!");
        ok = false;
    }
    // The write positions and frame counts described the old buffers; the new ones start from the
    // beginning with no stream selected.
    vertexWritePosition = WritePositionRestart;
    indexWritePosition = WritePositionRestart;
    frameIndexCount = 0;
    frameVertexCount = 0;
    stream = MapStream::None;
    return ok;
}
