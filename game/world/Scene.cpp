// Drawing the level: visibility, the per-frame fills of the dynamic buffers with their run
// tables, and the walk over the runs that changes a texture or lightmap only where its run ends.
#include <cstring>
#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/world/LevelMap.h"

namespace {

// Picks the polygons to show, copies them into the stream the settings choose, and draws each
// stretch that shares a texture and a lightmap with one call. RenderLevelMap runs Fill through one
// of four wrappers, then DrawLevelMap once or twice over the same data. Fill hands over its result
// in members: write positions, frame counts, stream layout and four run tables. A table entry is
// the start of a run, or the negated position when it is empty, so run k ends at the absolute
// value of entry k + 1. This needs polygons ascending by texture and by lightmap.
uint32_t Abs(int32_t v) { return v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v); }

constexpr uint64_t VertexBufferBytes = uint64_t(MaxMapVertices) * sizeof(MapVertex);
constexpr uint64_t IndexBufferBytes  = uint64_t(MaxMapIndices) * 2;

// First entry whose run is not empty, skipping leading runs that end at position 0.
bool FirstRun(const int32_t* table, uint32_t count, uint32_t* out)
{
    // The sign cannot tell an empty entry from a run here, since −0 equals 0, so the test is
    // whether the entry's end has moved off 0. With the table 0, 0, 0, −9 the ends of entries 0
    // and 1 are 0, and entry 2, which ends at 9, is returned.
    for (uint32_t k = 0;; ++k) {
        // The second limit keeps the read of table[k + 1] inside the table. The first also ends
        // the search when the stream is empty and no end differs from 0.
        if (k >= count || k >= RunTableSize - 1) return false;
        if (Abs(table[k + 1]) != 0) {
            *out = k;
            return true;
        }
    }
}

// Next entry after k that starts a run (not negative).
bool NextRun(const int32_t* table, uint32_t count, uint32_t k, uint32_t* out)
{
    // After the first run positions are above 0, so a negative entry is surely an empty one and
    // can be skipped. The entry at count only marks the end of the last run, so it is not a
    // candidate.
    for (++k; k < count; ++k) {
        if (table[k] >= 0) {
            *out = k;
            return true;
        }
    }
    return false;
}

} // namespace

// Takes the sign of the distance from the eye to the polygon's plane, with the first vertex as the
// point on the plane. An eye lying exactly in the plane gives 0 and counts as facing.
bool LevelMap::PolygonFacesCamera(uint32_t k, double x, double y, double z) const
{
    if (!gSettings.backface) return true;
    const MapPolygon& pg = polygons[k];
    const MapVertex& v = pg.vertices[0];
    double d = (x - v.x) * pg.normal[0] + (y - v.y) * pg.normal[1] + (z - v.z) * pg.normal[2];
    return d >= 0;
}

bool LevelMap::PolygonVisible(uint32_t k, double x, double y, double z) const
{
    const MapPolygon& pg = polygons[k];
    if (pg.flags & PolygonNeverDrawn) return false;
    // Must come before the PVS test, which casts currentLeaf to unsigned. It also skips the facing
    // and frustum tests, so only the never-drawn flag still hides a polygon.
    if (currentLeaf < 0) return true;                // eye in solid space: everything
    if (gSettings.pvs && !bsp->Pvs(uint32_t(currentLeaf), pg.leaf)) return false;
    if (!PolygonFacesCamera(k, x, y, z)) return false;
    if (gSettings.frustrum && !bsp->LeafInFrustum(pg.leaf)) return false;
    return true;
}

// Answers the PVS and frustum questions for a leaf and remembers the answer for the rest of the
// fill. Fill calls it only with currentLeaf at 0 or above and the leaf inside the table, and
// clears the table first, because the answers hold for one eye position only.
bool LevelMap::LeafShown(uint16_t leaf)
{
    uint8_t& shown = leafShown_[leaf];
    if (shown == 0) {
        const bool in = (!gSettings.pvs || bsp->Pvs(uint32_t(currentLeaf), leaf)) &&
                        (!gSettings.frustrum || bsp->LeafInFrustum(leaf));
        shown = in ? 2 : 1;
    }
    return shown == 2;
}

bool LevelMap::FillVertexStream(double x, double y, double z)          { return Fill(FillKind::VertexList, x, y, z); }
bool LevelMap::FillVertexAndIndexStreams(double x, double y, double z) { return Fill(FillKind::VertexAndIndex, x, y, z); }
bool LevelMap::FillIndexStream(double x, double y, double z)           { return Fill(FillKind::IndexOnly, x, y, z); }
bool LevelMap::FillUserStream(double x, double y, double z)            { return Fill(FillKind::UserMemory, x, y, z); }

// Works in two passes. The first decides visibility and counts, so the locks can ask for the exact
// size; the second writes the data and the run tables. The locks between them may fail, and then
// the frame counts are 0 and the stream is None, so nothing is drawn.
bool LevelMap::Fill(FillKind kind, double x, double y, double z)
{
    const bool list = kind == FillKind::VertexList || kind == FillKind::UserMemory;
    const bool usesVb = kind == FillKind::VertexList || kind == FillKind::VertexAndIndex;
    const bool usesIb = kind == FillKind::VertexAndIndex || kind == FillKind::IndexOnly;

    // Steps past the data of the previous fill, whose counts are still in the frame members, so
    // this must precede their reset. A vertex list advances by the index count, because it holds
    // one vertex per index.
    switch (kind) {
    case FillKind::VertexList:     vertexWritePosition += frameIndexCount; break;
    case FillKind::VertexAndIndex: vertexWritePosition += frameVertexCount;
                                   indexWritePosition += frameIndexCount; break;
    case FillKind::IndexOnly:      indexWritePosition += frameIndexCount; break;
    case FillKind::UserMemory:     vertexWritePosition = 0; break;
    }
    // The cap keeps the sum from growing without end. 65536 lies beyond both buffers of 65535
    // entries, so a position there fails the room test below even for an empty fill and starts
    // over at 0.
    if (vertexWritePosition > WritePositionRestart) vertexWritePosition = WritePositionRestart;
    if (indexWritePosition > WritePositionRestart) indexWritePosition = WritePositionRestart;
    frameIndexCount = 0;
    frameVertexCount = 0;
    polygonsTested = 0;
    polygonsDrawn = 0;
    stream = MapStream::None;

    // A map that is not ready counts as a successful fill of nothing, while a missing buffer for
    // the chosen kind is a failure.
    if (!ready || !polygons) return true;
    if ((usesVb && !vertexBuffer) || (usesIb && !indexBuffer) || (kind == FillKind::UserMemory && !userStream_))
        return false;

    // First pass: decide visibility once and count, keeping within the buffers. The PVS and
    // frustum answers belong to the leaf, so each leaf is asked once a fill.
    const bool byLeaf = leafShown_ && bsp && leafShownCount_ == bsp->LeafCount() && currentLeaf >= 0;
    if (byLeaf) std::memset(leafShown_.get(), 0, leafShownCount_);
    uint32_t nv = 0, ni = 0;
    bool overflow = false;
    for (uint32_t k = 0; k < polygonCount; ++k) {
        const MapPolygon& pg = polygons[k];
        uint8_t vis;
        if (byLeaf && pg.leaf < leafShownCount_)
            vis = !(pg.flags & PolygonNeverDrawn) && LeafShown(pg.leaf) && PolygonFacesCamera(k, x, y, z) ? 1 : 0;
        else
            vis = PolygonVisible(k, x, y, z) ? 1 : 0;
        if (!(pg.flags & PolygonNeverDrawn)) ++polygonsTested;
        if (vis) {
            // A list spends one vertex per index, so its index count is held against the vertex
            // limit. The vertex count matters only when vertices are copied as well; IndexOnly
            // refers to the static buffer and copies none.
            bool fits = list ? ni + pg.indexCount <= MaxMapVertices
                             : (ni + pg.indexCount <= MaxMapIndices &&
                                (kind != FillKind::VertexAndIndex || nv + pg.vertexCount <= MaxMapVertices));
            // A polygon that does not fit is hidden, but the loop goes on, so a smaller one later
            // may still get in. With 65520 indices taken, one of 18 is left out and one of 15 is
            // accepted.
            if (!fits) {
                vis = 0;
                overflow = true;
            } else {
                nv += pg.vertexCount;
                ni += pg.indexCount;
                ++polygonsDrawn;
            }
        }
        // The second pass trusts this answer and does not test again, so what it writes matches
        // the counts the locks were sized with.
        visible_[k] = vis;
    }
    if (overflow && !overflowReported_) {
        overflowReported_ = true;
        LogWarning("Chyba - viditelne polygony se nevejdou do bufferu, cast sceny se nevykresli.");
    }

    MapVertex* vout = nullptr;
    uint16_t* iout = nullptr;
    if (usesVb) {
        uint32_t n = list ? ni : nv;
        void* data = nullptr;
        gfx::Result r;
        // Appends behind the earlier data while there is room. NoOverwrite promises the device
        // that data it may still be reading is left alone, and Discard asks for fresh memory
        // instead. The comparison is strict: at position 60000, 5534 vertices are appended, but
        // 5535 would end exactly at 65535 and start over at 0.
        if ((uint64_t(vertexWritePosition) + n) * sizeof(MapVertex) < VertexBufferBytes && gSettings.fastlock) {
            r = vertexBuffer->Lock(vertexWritePosition * uint32_t(sizeof(MapVertex)), n * uint32_t(sizeof(MapVertex)),
                                   &data, gfx::Lock::NoOverwrite);
        } else {
            vertexWritePosition = 0;
            r = vertexBuffer->Lock(0, n * uint32_t(sizeof(MapVertex)), &data, gfx::Lock::Discard);
        }
        if (gfx::Failed(r) || !data) {
            LogError("Vertexbuffer nicht locked");
            return false;
        }
        vout = static_cast<MapVertex*>(data);
    } else if (kind == FillKind::UserMemory) {
        vout = userStream_.get();
    }
    if (usesIb) {
        void* data = nullptr;
        gfx::Result r;
        // Decided apart from the vertex buffer, so one buffer may start over while the other still
        // appends. The result is kept because the failure message depends on it.
        bool append = (uint64_t(indexWritePosition) + ni) * 2 < IndexBufferBytes && gSettings.fastlock;
        if (append) {
            r = indexBuffer->Lock(indexWritePosition * 2, ni * 2, &data, gfx::Lock::NoOverwrite);
        } else {
            indexWritePosition = 0;
            r = indexBuffer->Lock(0, ni * 2, &data, gfx::Lock::Discard);
        }
        if (gfx::Failed(r) || !data) {
            if (append)
                LogError("Map Indexbuffer nicht locked (nooverwrite starting %d)", int(indexWritePosition));
            else
                LogError("Map Indexbuffer nicht locked (discard)");
            // The vertex buffer is already locked at this point and has to be released before
            // leaving.
            if (usesVb) vertexBuffer->Unlock();
            return false;
        }
        iout = static_cast<uint16_t*>(data);
    }

    // Second pass: write the visible polygons in file order and note where each run begins.
    int32_t curTex = -1, curLm = -1;
    uint32_t written = 0;                            // vertices written this frame
    uint32_t indices = 0;                            // indices written this frame
    uint32_t base = 0;                               // static buffer position of the polygon
    for (uint32_t k = 0; k < polygonCount; ++k) {
        const MapPolygon& pg = polygons[k];
        if (!(pg.flags & PolygonNeverDrawn)) {
            // Positions in the tables count from the start of this frame's data, not of the
            // buffer; the draw adds the write positions. For IndexOnly the vertex position is the
            // absolute one in the static buffer.
            const int32_t vpos = int32_t(kind == FillKind::IndexOnly ? base : written);
            const int32_t ipos = int32_t(list ? written : indices);
            // Marks the entries up to this texture as empty, even for a hidden polygon; a visible
            // one then overwrites its own entry with the positive start. For a list with 6
            // vertices of texture 0, then 3 of texture 2, out of 3 textures, the table becomes 0,
            // −6, 6, −9.
            if (pg.texture != curTex)
                for (int32_t t = curTex + 1; t <= pg.texture; ++t) {
                    textureVertexStart[t] = -vpos;
                    textureIndexStart[t] = -ipos;
                }
            if (pg.lightmap != curLm)
                for (int32_t l = curLm + 1; l <= pg.lightmap; ++l) {
                    lightmapVertexStart[l] = -vpos;
                    lightmapIndexStart[l] = -ipos;
                }
            if (visible_[k]) {
                if (pg.lightmap != curLm) {
                    lightmapVertexStart[pg.lightmap] = vpos;
                    lightmapIndexStart[pg.lightmap] = ipos;
                }
                if (pg.texture != curTex) {
                    textureVertexStart[pg.texture] = vpos;
                    textureIndexStart[pg.texture] = ipos;
                }
                switch (kind) {
                case FillKind::VertexList:
                case FillKind::UserMemory:
                    for (uint32_t i = 0; i < pg.indexCount; ++i) vout[written++] = pg.vertices[pg.indices[i]];
                    break;
                case FillKind::VertexAndIndex:
                    // Indices are made relative to this frame's first vertex, so they must be
                    // written before the vertex count moves on. The start of the frame's vertices
                    // is added later through SetIndices.
                    for (uint32_t i = 0; i < pg.indexCount; ++i) iout[indices++] = uint16_t(pg.indices[i] + written);
                    std::memcpy(vout + written, pg.vertices, pg.vertexCount * sizeof(MapVertex));
                    written += pg.vertexCount;
                    break;
                case FillKind::IndexOnly:
                    for (uint32_t i = 0; i < pg.indexCount; ++i) iout[indices++] = uint16_t(pg.indices[i] + base);
                    break;
                }
                // Moves on only for a visible polygon. If a hidden one did this, the next visible
                // polygon of the same texture would not record its start.
                curTex = pg.texture;
                curLm = pg.lightmap;
            }
        }
        // Advances for hidden and never-drawn polygons too, because the static buffer holds their
        // vertices as well.
        base += pg.vertexCount;
    }
    const int32_t vend = int32_t(kind == FillKind::IndexOnly ? base : written);
    const int32_t iend = int32_t(list ? written : indices);
    // Closes the tables: the entries left over become empty, and the one at the count itself gives
    // the last run its end. The tables therefore need one entry more than there are textures or
    // lightmaps.
    for (int32_t t = curTex + 1; t <= int32_t(textureCount); ++t) {
        textureVertexStart[t] = -vend;
        textureIndexStart[t] = -iend;
    }
    for (int32_t l = curLm + 1; l <= int32_t(lightmapCount); ++l) {
        lightmapVertexStart[l] = -vend;
        lightmapIndexStart[l] = -iend;
    }

    if (usesVb) vertexBuffer->Unlock();
    if (usesIb) indexBuffer->Unlock();
    frameIndexCount = list ? written : indices;
    frameVertexCount = kind == FillKind::IndexOnly ? 0 : written;
    // Set only after everything was written, so a layout other than None means the tables and
    // counts belong together.
    switch (kind) {
    case FillKind::VertexList:     stream = MapStream::VertexList; break;
    case FillKind::VertexAndIndex: stream = MapStream::VertexAndIndex; break;
    case FillKind::IndexOnly:      stream = MapStream::IndexOnly; break;
    case FillKind::UserMemory:     stream = MapStream::UserMemory; break;
    }
    return true;
}

uint32_t LevelMap::DrawLevelMap(bool useLightmaps, bool lightmapPass)
{
    if (!device) return 0;
    using gfx::TextureStageState;
    namespace Arg = gfx::TextureArg;
    const bool indexed = stream == MapStream::VertexAndIndex || stream == MapStream::IndexOnly;

    // 1. Stream.
    if (vertexBuffer) device->SetStreamSource(0, vertexBuffer, sizeof(MapVertex));
    device->SetVertexShader(MapVertexFvf);
    // The second argument is added by the device to each index: the frame's first vertex for
    // relative indices, 0 for indices that already address the static buffer.
    if (indexed && indexBuffer)
        device->SetIndices(indexBuffer, stream == MapStream::VertexAndIndex ? vertexWritePosition : 0);

    // 2. Stage states for the pass.
    if (lightmapPass) {
        // Stage 0 reads the lightmap with the second coordinate set, and One with One adds it to
        // the colour already drawn. The coordinate choice is undone at the end of the function.
        device->SetTextureStageState(0, TextureStageState::TexCoordIndex, 1);
        device->SetTextureStageState(0, TextureStageState::ColorArg1, Arg::Texture);
        device->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(gfx::TextureOp::SelectArg1));
        device->SetTextureStageState(1, TextureStageState::ColorOp, uint32_t(gfx::TextureOp::Disable));
        device->SetRenderState(gfx::RenderState::SrcBlend, uint32_t(gfx::Blend::One));
        device->SetRenderState(gfx::RenderState::DestBlend, uint32_t(gfx::Blend::One));
    } else {
        if (gCard.addsigned2x && gCard.multitexture) {
            device->SetTextureStageState(0, TextureStageState::ColorArg1, Arg::Texture);
            device->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(gfx::TextureOp::SelectArg1));
        } else {
            // Without the signed add the texture is darkened before a lightmap is added. 0xB4 is
            // 180, so a colour value of 200 becomes about 200 × 180 / 255 = 141.
            device->SetRenderState(gfx::RenderState::TextureFactor, 0xFFB4B4B4u);
            device->SetTextureStageState(0, TextureStageState::ColorArg1, Arg::Texture);
            device->SetTextureStageState(0, TextureStageState::ColorArg2, Arg::TFactor);
            device->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(gfx::TextureOp::Modulate));
        }
        if (useLightmaps && gCard.multitexture) {
            device->SetTextureStageState(1, TextureStageState::ColorArg1, Arg::Current);
            device->SetTextureStageState(1, TextureStageState::ColorArg2, Arg::Texture);
            device->SetTextureStageState(1, TextureStageState::ColorOp,
                                         uint32_t(gCard.addsigned2x ? gfx::TextureOp::AddSigned2x : gfx::TextureOp::Add));
            device->SetTextureStageState(0, TextureStageState::AlphaArg1, Arg::Texture);
            device->SetTextureStageState(0, TextureStageState::AlphaOp, uint32_t(gfx::TextureOp::SelectArg1));
            device->SetRenderState(gfx::RenderState::SrcBlend, uint32_t(gfx::Blend::SrcAlpha));
            device->SetRenderState(gfx::RenderState::DestBlend, uint32_t(gfx::Blend::InvSrcAlpha));
        }
    }

    const uint32_t count = frameIndexCount;
    bool haveData = count > 0 && stream != MapStream::None;
    if (stream == MapStream::UserMemory) haveData = haveData && userStream_;
    else haveData = haveData && vertexBuffer && (!indexed || indexBuffer);

    uint32_t drawn = 0;
    uint32_t i = 0, j = 0;
    // Both tables must have a run even when only textures are bound, since the walk below cuts its
    // draws at the ends of both.
    if (haveData && (!FirstRun(textureIndexStart, textureCount, &i) || !FirstRun(lightmapIndexStart, lightmapCount, &j))) {
        LogWarning("chyba - zacykleni ve vykreslovani (1)!");
        haveData = false;
    }
    if (haveData) {
        // 4. First binding.
        if (lightmapPass) {
            device->SetTexture(0, lightmaps[j]);
        } else if (useLightmaps) {
            device->SetTexture(1, lightmaps[j]);
            device->SetTexture(0, textures[i]);
        } else {
            device->SetTexture(0, textures[i]);
        }

        // 5. Walk the stream; each draw ends where the texture run or the lightmap run ends.
        auto draw = [&](uint32_t p, uint32_t tris, bool lightmapRun) {
            gfx::Result r = gfx::Result::Ok;
            uint32_t startShown = p;
            switch (stream) {
            case MapStream::VertexList:
                r = device->DrawPrimitive(gfx::PrimitiveType::TriangleList, vertexWritePosition + p, tris);
                break;
            case MapStream::UserMemory:
                r = device->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, tris, userStream_.get() + p,
                                            sizeof(MapVertex));
                break;
            default: {
                // The device wants the range of vertices the indices touch, which is the overlap
                // of the two runs. A texture run over vertices 40 to 100 and a lightmap run over
                // 60 to 90 give a first vertex of 60 and a count of 30.
                uint32_t vs = uint32_t(textureVertexStart[i]), ls = uint32_t(lightmapVertexStart[j]);
                uint32_t m = vs > ls ? vs : ls;
                uint32_t te = Abs(textureVertexStart[i + 1]), le = Abs(lightmapVertexStart[j + 1]);
                uint32_t end = te < le ? te : le;
                startShown = m;
                r = device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, m, end > m ? end - m : 0,
                                                 indexWritePosition + p, tris);
                break;
            }
            }
            // A failed draw is only logged; the walk goes on with the next stretch.
            if (gfx::Failed(r)) {
                if (lightmapRun)
                    LogWarning("Nezdarilo se vykresleni %d polygonu %d. lightmapy, ve VB na %d + %d. pozici", int(tris),
                               int(j), int(startShown), int(vertexWritePosition));
                else
                    LogWarning("Nezdarilo se vykresleni %d polygonu %d. textury, ve VB na %d + %d. pozici", int(tris),
                               int(i), int(startShown), int(vertexWritePosition));
            }
        };

        uint32_t p = Abs(textureIndexStart[i]);
        int rounds = 0;
        while (p < count) {
            // Each round moves one of the two tables on or ends the walk, and with at most 100
            // textures and 100 lightmaps a sound walk stays far below 1000 rounds.
            if (rounds++ == 1000) {
                LogWarning("chyba - zacykleni ve vykreslovani! (2)");
                break;
            }
            uint32_t tEnd = Abs(textureIndexStart[i + 1]), lEnd = Abs(lightmapIndexStart[j + 1]);
            // Triangles left in each run. An end at or before p gives 0 instead of an unsigned
            // wrap.
            uint32_t t = tEnd > p ? (tEnd - p) / 3 : 0;
            uint32_t l = lEnd > p ? (lEnd - p) / 3 : 0;
            // The shorter run is drawn and then replaced. With texture runs 0–12 and 12–18 and
            // lightmap runs 0–6 and 6–18, the draws are 2 triangles at 0, 2 at 6 and 2 at 12. When
            // both end together the texture moves first, and the next round has l = 0 and moves
            // the lightmap without drawing.
            if (t > l) {
                if (l > 0) draw(p, l, true);
                p += 3 * l;
                if (p < count) {
                    if (!NextRun(lightmapIndexStart, lightmapCount, j, &j)) break;
                    if (lightmapPass) device->SetTexture(0, lightmaps[j]);
                    else if (useLightmaps) device->SetTexture(1, lightmaps[j]);
                }
            } else {
                if (t > 0) draw(p, t, false);
                p += 3 * t;
                if (p < count) {
                    if (!NextRun(textureIndexStart, textureCount, i, &i)) break;
                    // In the lightmap pass the texture run still advances, because its end limits
                    // the draws, but stage 0 keeps the lightmap.
                    if (!lightmapPass) device->SetTexture(0, textures[i]);
                }
            }
        }
        // Counts the triangles of the stream, not of the calls that succeeded.
        drawn = count / 3;
    }

    // 6. Back to the texture's own coordinates.
    if (lightmapPass) device->SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
    return drawn;
}

uint32_t LevelMap::RenderLevelMap(double x, double y, double z)
{
    if (!device) return 0;
    // With updatevb off the previous fill is drawn again, including its choice of visible
    // polygons. The results of the fills can be ignored, because a failed one leaves a count of 0.
    if (gSettings.updatevb) {
        if (gSettings.dynamicvb && !gSettings.dynamicib) FillVertexStream(x, y, z);
        else if (gSettings.dynamicvb) FillVertexAndIndexStreams(x, y, z);
        else if (gSettings.dynamicib) FillIndexStream(x, y, z);
        else FillUserStream(x, y, z);
    }
    uint32_t triangles;
    if (gCard.multitexture) {
        triangles = DrawLevelMap(gSettings.lights != 0, false);
    } else {
        // Without multitexturing the same stream is drawn twice, textures first and lightmaps
        // added on top. Only the first pass is counted, so the triangles are not doubled.
        triangles = DrawLevelMap(false, false);
        if (gSettings.lights) {
            device->SetTextureStageState(0, gfx::TextureStageState::MipFilter, uint32_t(gfx::TextureFilter::None));
            DrawLevelMap(true, true);
            if (gSettings.mip)
                device->SetTextureStageState(0, gfx::TextureStageState::MipFilter, uint32_t(gfx::TextureFilter::Linear));
        }
    }
    // Stage 1 is cleared so that whatever is drawn next does not pick up the last lightmap.
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(1, gfx::TextureStageState::ColorOp, uint32_t(gfx::TextureOp::Disable));
    return triangles;
}
