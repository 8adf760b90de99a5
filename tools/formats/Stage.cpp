/*
 * Converts the parts of a stage between memory and bytes: the polygon map, lightmap pages, BSP
 * tree, leaf visibility and lights. It also finds the leaf for a point by walking the tree.
 * Nothing here compares one part with another; the visibility functions, for one, take the leaf
 * count from the caller because their bits carry none. WriteMap, WriteLightmaps and WriteBsp test
 * their input before they touch out, while the readers fill their target as they go and may leave
 * it partly filled on failure.
 */
#include "tools/formats/Stage.h"

#include <cmath>

namespace fmt {

// With a null error the message is dropped and the result is still false.
static bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Maps -1..1 to 0..20000, rounded to the nearest step of 0.0001: 0.5 gives 15000, which
// DecodeNormal turns back into 0.5. The clamp must come before the cast, because converting a
// double outside the range of uint16_t is undefined.
uint16_t EncodeNormal(float c) {
    double v = std::floor((double(c) + 1.0) * 10000.0 + 0.5);
    if (v < 0) v = 0;
    if (v > 65535) v = 65535;
    return uint16_t(v);
}

float DecodeNormal(uint16_t stored) { return float(stored * 0.0001 - 1.0); }

// Works in two passes. The first tests the polygons and adds up their vertices, since the total
// stands in the header ahead of them; the second only writes.
bool WriteMap(const MapFile& map, Bytes* out, std::string* error) {
    if (map.textures.size() > MapMaxTextures) return Fail(error, "more than 100 textures");
    size_t vertices = 0;
    for (size_t i = 0; i < map.polygons.size(); ++i) {
        const MapPolygon& p = map.polygons[i];
        std::string at = "polygon " + std::to_string(i) + ": ";
        if (p.vertices.size() > MapMaxPolyVertices) return Fail(error, at + "more than 15 vertices");
        if (p.indices.size() > MapMaxPolyIndices || p.indices.size() % 3) return Fail(error, at + "index count not a multiple of 3 up to 48");
        // Indices count from the polygon's own first vertex, so with at most 15 vertices one byte
        // each is enough.
        for (uint8_t ix : p.indices)
            if (ix >= p.vertices.size()) return Fail(error, at + "index past its vertices");
        // This also refuses a map that has polygons but an empty texture table.
        if (p.texture >= map.textures.size()) return Fail(error, at + "texture index past the texture table");
        if (p.lightmap >= MapMaxLightmaps) return Fail(error, at + "lightmap index of 100 or more");
        vertices += p.vertices.size();
    }
    if (vertices > MapMaxVertices) return Fail(error, "more than 65535 vertices");
    // The comparison is >= because the field must keep room for a NUL.
    for (const std::string& t : map.textures)
        if (t.size() >= MapTextureNameField) return Fail(error, "texture name \"" + t + "\" longer than 49 characters");

    ByteWriter w;
    w.U32(uint32_t(map.polygons.size()));
    w.U32(uint32_t(vertices));
    w.U32(uint32_t(map.textures.size()));
    for (const std::string& t : map.textures) w.Field(t, MapTextureNameField);
    for (const MapPolygon& p : map.polygons) {
        for (float c : p.normal) w.U16(EncodeNormal(c));
        w.U16(p.leaf);
        w.U8(p.texture);
        w.U8(p.lightmap);
        w.U8(uint8_t(p.vertices.size()));
        for (const MapVertex& v : p.vertices) {
            w.F32(v.x); w.F32(v.y); w.F32(v.z); w.F32(v.u); w.F32(v.v); w.F32(v.lu); w.F32(v.lv);
        }
        w.U8(uint8_t(p.indices.size()));
        w.Raw(p.indices.data(), p.indices.size());
        w.U32(p.flags);
    }
    for (int32_t c : map.start) w.I32(c);
    for (int32_t c : map.goal) w.I32(c);
    *out = w.Take();
    return true;
}

bool ReadMap(const Bytes& data, MapFile* map, std::string* error) {
    ByteReader r(data);
    uint32_t polygons = r.U32(), vertices = r.U32(), textures = r.U32();
    if (!r.Ok()) return Fail(error, "header cut short");
    if (textures > MapMaxTextures) return Fail(error, "more than 100 textures");
    if (vertices > MapMaxVertices) return Fail(error, "more than 65535 vertices");
    map->textures.clear();
    for (uint32_t i = 0; i < textures; ++i) map->textures.push_back(r.Field(MapTextureNameField));
    map->polygons.clear();
    size_t sum = 0;
    // Testing Ok in each round ends the loop soon after the data runs out, however large the
    // polygon count in the header is.
    for (uint32_t i = 0; i < polygons && r.Ok(); ++i) {
        MapPolygon p{};
        for (float& c : p.normal) c = DecodeNormal(r.U16());
        p.leaf = r.U16();
        p.texture = r.U8();
        p.lightmap = r.U8();
        uint8_t n = r.U8();
        if (n > MapMaxPolyVertices) return Fail(error, "polygon " + std::to_string(i) + " has more than 15 vertices");
        p.vertices.resize(n);
        for (MapVertex& v : p.vertices) {
            v.x = r.F32(); v.y = r.F32(); v.z = r.F32(); v.u = r.F32(); v.v = r.F32(); v.lu = r.F32(); v.lv = r.F32();
        }
        uint8_t m = r.U8();
        if (m > MapMaxPolyIndices || m % 3) return Fail(error, "polygon " + std::to_string(i) + " has a bad index count");
        p.indices.resize(m);
        r.Take(p.indices.data(), m);
        for (uint8_t ix : p.indices)
            if (ix >= n) return Fail(error, "polygon " + std::to_string(i) + " indexes past its vertices");
        p.flags = r.U32();
        sum += n;
        map->polygons.push_back(std::move(p));
    }
    for (int32_t& c : map->start) c = r.I32();
    for (int32_t& c : map->goal) c = r.I32();
    // Comes before the vertex comparison, because polygons lost to a short file would also upset
    // the sum and hide the real cause.
    if (!r.Ok()) return Fail(error, "file cut short");
    if (sum != vertices) return Fail(error, "vertex count in the header does not match the polygons");
    if (!r.AtEnd()) return Fail(error, "bytes after the trailer");
    return true;
}

// Appends one page to out. Runs are counted over single bytes, not texels, so equal channels of
// neighbouring texels join into one run. Each page is flattened by itself, so no run reaches into
// the next page, which ReadLightmaps would refuse.
void EncodeLightmap(const Lightmap& page, Bytes* out) {
    // Column order: texel (x, y) is number x * 256 + y.
    Bytes flat(LightmapBytes);
    size_t k = 0;
    for (int x = 0; x < LightmapSize; ++x)
        for (int y = 0; y < LightmapSize; ++y) {
            const uint8_t* t = page.At(x, y);
            flat[k++] = t[0]; flat[k++] = t[1]; flat[k++] = t[2];
        }
    for (size_t i = 0; i < flat.size();) {
        uint8_t v = flat[i];
        // A run stops at 256, which the count byte stores as 0. 300 bytes of value 7 become, in
        // hex, 64 00 07 and 64 2C 07.
        size_t run = 1;
        while (i + run < flat.size() && flat[i + run] == v && run < 256) ++run;
        // A packed run takes three bytes, so it saves space from four equal bytes on. 0x64 is the
        // run marker, so as a value it must be packed even when it stands alone: 64 01 64.
        if (run >= 4 || v == 0x64) {
            out->push_back(0x64);
            out->push_back(uint8_t(run == 256 ? 0 : run));
            out->push_back(v);
        } else {
            out->insert(out->end(), run, v);
        }
        i += run;
    }
}

bool WriteLightmaps(const std::vector<Lightmap>& pages, Bytes* out, std::string* error) {
    if (pages.size() > MapMaxLightmaps) return Fail(error, "more than 100 lightmaps");
    // Needed because EncodeLightmap only appends.
    out->clear();
    for (const Lightmap& p : pages) EncodeLightmap(p, out);
    return true;
}

// Pages have neither a count nor a separator: a page ends once LightmapBytes bytes are unpacked,
// and the next starts at the following byte. Empty data gives true and no pages.
bool ReadLightmaps(const Bytes& data, std::vector<Lightmap>* pages, std::string* error) {
    pages->clear();
    size_t i = 0;
    while (i < data.size()) {
        if (pages->size() == MapMaxLightmaps) return Fail(error, "more than 100 lightmaps");
        Bytes flat;
        flat.reserve(LightmapBytes);
        while (flat.size() < LightmapBytes) {
            if (i >= data.size()) return Fail(error, "lightmap " + std::to_string(pages->size()) + " cut short");
            uint8_t b = data[i++];
            if (b != 0x64) { flat.push_back(b); continue; }
            // i is already past the marker, so the count and the value must both still follow.
            if (i + 2 > data.size()) return Fail(error, "run cut short");
            size_t n = data[i] ? data[i] : 256;
            uint8_t v = data[i + 1];
            i += 2;
            if (flat.size() + n > LightmapBytes) return Fail(error, "run crosses the end of lightmap " + std::to_string(pages->size()));
            flat.insert(flat.end(), n, v);
        }
        Lightmap page;
        size_t k = 0;
        // Undoes the column order of EncodeLightmap, so x must stay the outer loop.
        for (int x = 0; x < LightmapSize; ++x)
            for (int y = 0; y < LightmapSize; ++y) {
                uint8_t* t = page.At(x, y);
                t[0] = flat[k++]; t[1] = flat[k++]; t[2] = flat[k++];
            }
        pages->push_back(std::move(page));
    }
    return true;
}

// front is a leaf or a node number depending on frontIsLeaf, while back is a node number, or -1
// for no child. Only the range of the numbers is tested, not that the links form a tree.
bool WriteBsp(const BspFile& bsp, Bytes* out, std::string* error) {
    int32_t nodes = int32_t(bsp.nodes.size()), leaves = int32_t(bsp.leaves.size());
    for (size_t i = 0; i < bsp.nodes.size(); ++i) {
        const BspNode& n = bsp.nodes[i];
        std::string at = "node " + std::to_string(i) + ": ";
        if (n.frontIsLeaf ? (n.front < 0 || n.front >= leaves) : (n.front < 0 || n.front >= nodes))
            return Fail(error, at + "front child out of range");
        if (n.back < -1 || n.back >= nodes) return Fail(error, at + "back child out of range");
    }
    ByteWriter w;
    w.U32(uint32_t(nodes));
    w.U32(uint32_t(leaves));
    for (const BspNode& n : bsp.nodes) {
        w.U8(n.frontIsLeaf ? 1 : 0);
        w.Zeros(3);
        w.I32(n.front);
        w.I32(n.back);
        for (float c : n.plane) w.F32(c);
    }
    for (const BspLeaf& l : bsp.leaves) {
        for (float c : l.min) w.F32(c);
        for (float c : l.max) w.F32(c);
        w.Raw(l.colour, 3);
        w.U8(0);
    }
    *out = w.Take();
    return true;
}

bool ReadBsp(const Bytes& data, BspFile* bsp, std::string* error) {
    ByteReader r(data);
    uint32_t nodes = r.U32(), leaves = r.U32();
    if (!r.Ok()) return Fail(error, "header cut short");
    // One record size serves nodes and leaves. The sum is widened first so that two large counts
    // cannot wrap, and the test stands before the resizes so that memory is only claimed for
    // records the file really has.
    if ((uint64_t(nodes) + leaves) * BspRecord != r.Remaining()) return Fail(error, "size does not match the counts");
    bsp->nodes.resize(nodes);
    bsp->leaves.resize(leaves);
    for (BspNode& n : bsp->nodes) {
        n.frontIsLeaf = r.U8() != 0;
        r.Skip(3);
        n.front = r.I32();
        n.back = r.I32();
        for (float& c : n.plane) c = r.F32();
    }
    for (BspLeaf& l : bsp->leaves) {
        for (float& c : l.min) c = r.F32();
        for (float& c : l.max) c = r.F32();
        r.Take(l.colour, 3);
        r.Skip(1);
    }
    return r.Ok();
}

// Walks down from node 0 to the side of each plane on which the point lies; a point on the plane
// goes to the front. With plane (1, 0, 0, -5), x = 7 gives d = 2 and takes the front, x = 3 gives
// d = -2 and takes the back. The result is -1 for an empty tree, a missing back child or a node
// number out of range.
int32_t BspLocateLeaf(const BspFile& bsp, float x, float y, float z) {
    if (bsp.nodes.empty()) return -1;
    int32_t node = 0;
    // Ends the walk if child links form a loop; a path through more than 100 nodes gives -1 too.
    for (int guard = 0; guard < 100; ++guard) {
        if (node < 0 || size_t(node) >= bsp.nodes.size()) return -1;
        const BspNode& n = bsp.nodes[size_t(node)];
        float d = n.plane[0] * x + n.plane[1] * y + n.plane[2] * z + n.plane[3];
        if (d >= 0) {
            if (n.frontIsLeaf) return n.front;
            node = n.front;
        } else {
            if (n.back == -1) return -1;
            node = n.back;
        }
    }
    return -1;
}

// Stores one bit for each pair i < j, row by row, lowest bit first. Only the upper half of matrix
// is read, so the relation has to be symmetric, and the diagonal is left out. Five leaves make 10
// pairs and so 2 bytes, with the 6 spare bits zero. matrix must hold leaves * leaves values.
void WritePvs(const std::vector<uint8_t>& matrix, size_t leaves, Bytes* out) {
    out->clear();
    uint8_t byte = 0;
    int bit = 0;
    for (size_t i = 0; i < leaves; ++i)
        for (size_t j = i + 1; j < leaves; ++j) {
            if (matrix[i * leaves + j]) byte |= uint8_t(1u << bit);
            if (++bit == 8) { out->push_back(byte); byte = 0; bit = 0; }
        }
    if (bit) out->push_back(byte);
}

void ReadPvs(const Bytes& data, size_t leaves, std::vector<uint8_t>* matrix) {
    matrix->assign(leaves * leaves, 0);
    size_t k = 0;
    for (size_t i = 0; i < leaves; ++i) {
        (*matrix)[i * leaves + i] = 1;
        // k runs on across the rows to match the order of WritePvs: with 4 leaves, pair (1, 2) is
        // bit 3.
        for (size_t j = i + 1; j < leaves; ++j, ++k) {
            // Pairs past the end of the data count as visible, so a short or empty file hides
            // nothing.
            uint8_t byte = k / 8 < data.size() ? data[k / 8] : 0xFF;
            uint8_t v = (byte >> (k % 8)) & 1;
            (*matrix)[i * leaves + j] = v;
            (*matrix)[j * leaves + i] = v;
        }
    }
}

// Six doubles, the radius and the flare pack into 48 + 2 + 1 = 51 bytes without padding, and
// ReadLights relies on that size to find the records.
void WriteLights(const std::vector<LightDef>& lights, Bytes* out) {
    ByteWriter w;
    for (const LightDef& l : lights) {
        for (double c : l.colour) w.F64(c);
        w.U16(l.radius);
        w.U8(l.flare);
        for (double c : l.position) w.F64(c);
    }
    *out = w.Take();
}

bool ReadLights(const Bytes& data, std::vector<LightDef>* lights, std::string* error) {
    // With whole records assured, the loop below ends exactly on the last byte. Empty data is
    // accepted and gives no lights.
    if (data.size() % LightRecord) return Fail(error, "size is not a multiple of 51");
    ByteReader r(data);
    lights->clear();
    while (r.Remaining()) {
        LightDef l{};
        for (double& c : l.colour) c = r.F64();
        l.radius = r.U16();
        l.flare = r.U8();
        for (double& c : l.position) c = r.F64();
        lights->push_back(l);
    }
    return r.Ok();
}

} // namespace fmt
