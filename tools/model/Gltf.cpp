// glTF 2.0 of a game model: the game's axes back to glTF's (y up, +z the front, right-handed, so
// the winding turns), phase 0 as the mesh, every later phase as a morph target, and a stepped
// animation "phases" that shows them in turn, one a second. The buffer is embedded as base64.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/model/ModelTool.h"

namespace mdl {

namespace {

// Each group of three bytes becomes a 24-bit number that is cut into four 6-bit digits, and a last
// group short of three is filled with = signs. The single byte 0xFF makes n 0xFF0000, whose top
// digits are 63 and 48, so the text is /w==.
std::string Base64(const fmt::Bytes& b)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((b.size() + 2) / 3 * 4);
    for (size_t i = 0; i < b.size(); i += 3) {
        // Bytes past the end count as 0, so they never reach outside the input; the two tests
        // below then write = for the digits that held nothing but filler.
        const uint32_t n = uint32_t(b[i]) << 16 | uint32_t(i + 1 < b.size() ? b[i + 1] : 0) << 8 |
                           uint32_t(i + 2 < b.size() ? b[i + 2] : 0);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += i + 1 < b.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < b.size() ? digits[n & 63] : '=';
    }
    return out;
}

// Nine significant digits bring a float back exactly, so the bounds written as text match the
// values in the buffer. The value must be finite, as JSON has no inf or nan.
std::string Float(float v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", double(v));
    return b;
}

// Holds a place in glTF's axes, or the difference between two such places for a morph target.
struct Vec { float x, y, z; };

// A stored vertex at heading 0, in glTF's axes.
Vec ToGltf(const fmt::ModelVertex& v)
{
    // Computed in double and narrowed only at the end. Radius 2 at angle 0 gives x 2 and z 0,
    // which goes out as (0, height, 2), on glTF's +z front. For files other than MD2 it undoes the
    // axis swap that the import makes.
    const double x = double(v.radius) * std::cos(double(v.angle)), z = -double(v.radius) * std::sin(double(v.angle));
    return {float(z), v.height, float(x)};
}

// Gathers all binary data in one block while the JSON lists of views and accessors grow beside it.
// Each Add makes one view and one accessor, so the two counts stay equal and the returned number
// serves for both.
class Buffer {
public:
    // Appends a view of `bytes` and an accessor over it; returns the accessor's number.
    int Add(const fmt::Bytes& bytes, size_t count, const char* type, int component, int target,
            const std::string& minMax = "")
    {
        // Taken before the append, and a multiple of 4 because every Add ends by padding the
        // block; glTF wants float data aligned so. Three indices fill 6 bytes, two zeros follow,
        // and the next view starts at 8.
        const size_t offset = data.size();
        data.insert(data.end(), bytes.begin(), bytes.end());
        while (data.size() % 4) data.push_back(0);
        // The byte length leaves the padding out. A target of 0 writes no target key, which is how
        // the animation data goes in, being neither vertices nor indices.
        views += std::string(views.empty() ? "" : ",") + "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                 ",\"byteLength\":" + std::to_string(bytes.size()) +
                 (target ? ",\"target\":" + std::to_string(target) : "") + "}";
        // The minMax text is pasted in as it stands, so it must be empty or start with its own
        // comma.
        accessors += std::string(accessors.empty() ? "" : ",") + "{\"bufferView\":" + std::to_string(viewCount++) +
                     ",\"componentType\":" + std::to_string(component) + ",\"count\":" + std::to_string(count) +
                     ",\"type\":\"" + type + "\"" + minMax + "}";
        return accessorCount++;
    }
    fmt::Bytes  data;
    std::string views, accessors;
    int         viewCount = 0, accessorCount = 0;
};

// Copies the float in the host's byte order; glTF buffers are little-endian, so this relies on a
// host of that order.
void PutF32(fmt::Bytes* b, float v)
{
    uint8_t raw[4];
    std::memcpy(raw, &v, 4);
    b->insert(b->end(), raw, raw + 4);
}

// Appends the vectors to bytes and returns their bounds as JSON for Add, since glTF requires min
// and max on position accessors. It reads v[0] first, so the list must not be empty.
std::string Vec3s(const std::vector<Vec>& v, fmt::Bytes* bytes)
{
    Vec lo = v[0], hi = v[0];
    for (const Vec& p : v) {
        PutF32(bytes, p.x); PutF32(bytes, p.y); PutF32(bytes, p.z);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    return ",\"min\":[" + Float(lo.x) + "," + Float(lo.y) + "," + Float(lo.z) + "],\"max\":[" + Float(hi.x) + "," +
           Float(hi.y) + "," + Float(hi.z) + "]";
}

} // namespace

// Adds indices, positions, texture coordinates, morph targets and animation data to the buffer in
// that order, keeping each accessor number for the JSON put together at the end. The json string
// is set only on success. Every later phase must have at least as many vertices as phase 0, whose
// count drives the loops.
bool ExportGltf(const fmt::ModelFile& model, const fmt::Bytes* picture, std::string* json, std::string* error)
{
    if (model.phases.empty() || model.phases[0].empty() || model.indices.size() < 3) {
        if (error) *error = "the model has no triangle to export";
        return false;
    }
    const std::vector<fmt::ModelVertex>& first = model.phases[0];
    Buffer buf;

    fmt::Bytes indices;
    // Corners go out as 0, 2, 1 because the change of axes mirrors the figure and would otherwise
    // turn its faces inside out. Indices left over after the last whole triangle are skipped: 7
    // indices give 2 triangles.
    for (size_t t = 0; t + 2 < model.indices.size(); t += 3)
        for (int k : {0, 2, 1}) {
            const uint16_t ix = model.indices[t + size_t(k)];
            indices.push_back(uint8_t(ix));
            indices.push_back(uint8_t(ix >> 8));
        }
    const int indexAccessor = buf.Add(indices, indices.size() / 2, "SCALAR", 5123, 34963);

    std::vector<Vec> base;
    for (const fmt::ModelVertex& v : first) base.push_back(ToGltf(v));
    fmt::Bytes bytes;
    const std::string range = Vec3s(base, &bytes);
    const int position = buf.Add(bytes, base.size(), "VEC3", 5126, 34962, range);
    bytes.clear();
    // Only phase 0's texture coordinates are written, for the morph targets move positions alone.
    for (const fmt::ModelVertex& v : first) { PutF32(&bytes, v.u); PutF32(&bytes, v.v); }
    const int uv = buf.Add(bytes, first.size(), "VEC2", 5126, 34962);

    std::string targets, weights, names;
    for (size_t p = 1; p < model.phases.size(); ++p) {
        std::vector<Vec> delta;
        for (size_t v = 0; v < first.size(); ++v) {
            // A morph target is added to the base, so it stores differences. A vertex at height 10
            // in phase 0 and 12 in this phase stores 2, and weight 1 brings it back to 12.
            const Vec a = ToGltf(model.phases[p][v]), b = base[v];
            delta.push_back({a.x - b.x, a.y - b.y, a.z - b.z});
        }
        bytes.clear();
        const std::string r = Vec3s(delta, &bytes);
        const int target = buf.Add(bytes, delta.size(), "VEC3", 5126, 34962, r);
        const char* comma = p > 1 ? "," : "";
        targets += comma + std::string("{\"POSITION\":") + std::to_string(target) + "}";
        // All weights rest at 0, so a viewer that plays no animation shows phase 0.
        weights += comma + std::string("0");
        names += comma + std::string("\"phase ") + std::to_string(p) + "\"";
    }

    // Phase k shown from second k: the weights of target k - 1 at 1, the others at 0.
    std::string animation;
    const size_t n = model.phases.size();
    if (n > 1) {
        bytes.clear();
        for (size_t k = 0; k < n; ++k) PutF32(&bytes, float(k));
        const std::string times = ",\"min\":[0],\"max\":[" + Float(float(n - 1)) + "]";
        const int input = buf.Add(bytes, n, "SCALAR", 5126, 0, times);
        bytes.clear();
        // One row of n - 1 weights for each key. With three phases the rows are 0 0, then 1 0,
        // then 0 1: the first row is the bare base shape and each later one turns on a single
        // target.
        for (size_t k = 0; k < n; ++k)
            for (size_t t = 1; t < n; ++t) PutF32(&bytes, t == k ? 1.0f : 0.0f);
        const int output = buf.Add(bytes, n * (n - 1), "SCALAR", 5126, 0);
        // STEP holds a phase until the next key; linear interpolation would blend neighbouring
        // phases into shapes the model does not have.
        animation = ",\"animations\":[{\"name\":\"phases\",\"samplers\":[{\"input\":" + std::to_string(input) +
                    ",\"output\":" + std::to_string(output) +
                    ",\"interpolation\":\"STEP\"}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"weights\"}}]}]";
    }

    std::string material, images;
    if (picture && !picture->empty()) {
        // A JPEG, known by its first two bytes, is embedded unchanged. Anything else is decoded
        // and written as PNG, since core glTF takes only these two kinds of image.
        const bool jpeg = picture->size() > 2 && (*picture)[0] == 0xFF && (*picture)[1] == 0xD8;
        fmt::Bytes png;
        if (!jpeg) {
            fmt::Image img;
            if (!fmt::DecodeImage(*picture, &img)) {
                if (error) *error = "the texture is no picture the game reads";
                return false;
            }
            fmt::WritePng(img, &png);
        }
        images = ",\"images\":[{\"uri\":\"data:image/" + std::string(jpeg ? "jpeg" : "png") + ";base64," +
                 Base64(jpeg ? *picture : png) + "\"}],\"samplers\":[{\"magFilter\":9729,\"minFilter\":9987}]," +
                 "\"textures\":[{\"sampler\":0,\"source\":0}]";
        // The metallic factor has to be written out because glTF's default is 1, which would
        // render the skin as metal.
        material = ",\"materials\":[{\"name\":\"skin\",\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}," +
                   std::string("\"metallicFactor\":0,\"roughnessFactor\":1}}]");
    }

    // Material, targets and weights are left out when there are none, as glTF allows no empty
    // arrays. Target names go into extras, where common readers look for them, because the format
    // has no field of its own for them.
    std::string mesh = "{\"name\":\"model\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
                       ",\"TEXCOORD_0\":" + std::to_string(uv) + "},\"indices\":" + std::to_string(indexAccessor) +
                       ",\"mode\":4" + (material.empty() ? "" : ",\"material\":0") +
                       (targets.empty() ? "" : ",\"targets\":[" + targets + "]") + "}]" +
                       (targets.empty() ? "" : ",\"weights\":[" + weights + "],\"extras\":{\"targetNames\":[" + names + "]}") + "}";
    *json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"torvmodel\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}]," +
            std::string("\"nodes\":[{\"name\":\"model\",\"mesh\":0}],\"meshes\":[") + mesh + "]" + material + images +
            animation + ",\"accessors\":[" + buf.accessors + "],\"bufferViews\":[" + buf.views +
            "],\"buffers\":[{\"byteLength\":" + std::to_string(buf.data.size()) +
            ",\"uri\":\"data:application/octet-stream;base64," + Base64(buf.data) + "\"}]}\n";
    return true;
}

} // namespace mdl
