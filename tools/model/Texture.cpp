// The figure's base texture: found (--skin, the material's picture, embedded or beside the file,
// or a picture named like the model), sized to powers of two and keyed for the game.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <assimp/material.h>
#include <assimp/scene.h>

#include "tools/model/ImportParts.h"

namespace fs = std::filesystem;

namespace mdl {

namespace {

// Picks a picture for the model, brings it to power-of-two sides, keys its transparency into
// magenta and later encodes it within the size limit. FindSourceTexture tries its sources in
// order, and the first that decodes ends the search; only an unreadable skin is an error, while
// the other misses become warnings and at worst a grey square. EncodeTexture works on the finished
// image and shrinks its own copy until the encoded bytes fit.
bool Fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

bool ReadPicture(const fs::path& file, fmt::Image* image)
{
    // With an error code, a missing or unreachable path gives false instead of an exception, so
    // the search can go on to the next candidate.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    std::ifstream f(file, std::ios::binary);
    fmt::Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return !bytes.empty() && fmt::DecodeImage(bytes, image) && image->width > 0 && image->height > 0;
}

bool EmbeddedPicture(const aiTexture* t, fmt::Image* image)
{
    // Assimp marks a compressed picture by height 0; pcData then holds a whole image file and
    // mWidth is its length in bytes.
    if (t->mHeight == 0) {
        const auto* p = reinterpret_cast<const uint8_t*>(t->pcData);
        return fmt::DecodeImage(fmt::Bytes(p, p + t->mWidth), image);
    }
    // Bounds the sides before the image is allocated: at most 2^28 texels, so the index below
    // cannot overflow.
    if (t->mWidth > 16384 || t->mHeight > 16384) return false;
    *image = fmt::Image(int(t->mWidth), int(t->mHeight));
    for (unsigned y = 0; y < t->mHeight; ++y)
        for (unsigned x = 0; x < t->mWidth; ++x) {
            const aiTexel& c = t->pcData[y * t->mWidth + x];
            image->Set(int(x), int(y), c.r, c.g, c.b, c.a);
        }
    return true;
}

// Takes the largest power not above side, then the next one up if that is strictly nearer, never
// doubling once MaxTextureSide is reached. Where the limit allows, 100 becomes 128 (36 away from
// 64, 28 from 128), while 96 is a tie and stays 64.
int PowerOfTwo(int side)
{
    int p = 1;
    while (p < MaxTextureSide && p * 2 <= side) p *= 2;
    if (p < MaxTextureSide && side - p > p * 2 - side) p *= 2;     // the nearer one
    return p;
}

// Bilinear resampling, texel centres mapped onto texel centres.
fmt::Image Resize(const fmt::Image& in, int w, int h)
{
    if (in.width == w && in.height == h) return in;
    fmt::Image out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Going from 4 texels to 2, x 0 lands on 0.5 and x 1 on 2.5, so each result averages
            // two neighbours. The clamp keeps edge texels from reaching outside the picture.
            const float sx = std::clamp((x + 0.5f) * in.width / w - 0.5f, 0.0f, float(in.width - 1));
            const float sy = std::clamp((y + 0.5f) * in.height / h - 0.5f, 0.0f, float(in.height - 1));
            const int x0 = int(sx), y0 = int(sy), x1 = std::min(x0 + 1, in.width - 1), y1 = std::min(y0 + 1, in.height - 1);
            const float fx = sx - x0, fy = sy - y0;
            uint8_t* o = out.At(x, y);
            for (int k = 0; k < 4; ++k) {
                const float top = in.At(x0, y0)[k] * (1 - fx) + in.At(x1, y0)[k] * fx;
                const float bottom = in.At(x0, y1)[k] * (1 - fx) + in.At(x1, y1)[k] * fx;
                o[k] = uint8_t(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    return out;
}

} // namespace

bool FindSourceTexture(const aiScene* s, const std::string& path, const std::string& skin, Imported* out,
                       std::string* error)
{
    const fs::path model(path), folder = model.parent_path();
    fmt::Image picture;
    std::string from;
    if (!skin.empty()) {
        if (!ReadPicture(skin, &picture)) return Fail(error, "cannot read the picture " + skin);
        from = skin;
    }
    // The first mesh's material stands for the whole figure, since the model carries one texture.
    const aiMaterial* material = s->mNumMeshes && s->mMeshes[0]->mMaterialIndex < s->mNumMaterials
                                     ? s->mMaterials[s->mMeshes[0]->mMaterialIndex] : nullptr;
    aiString name;
    if (from.empty() && material &&
        (material->GetTexture(aiTextureType_DIFFUSE, 0, &name) == AI_SUCCESS ||
         material->GetTexture(aiTextureType_BASE_COLOR, 0, &name) == AI_SUCCESS)) {
        const std::string n = name.C_Str();
        // An embedded picture comes first, then the path as written relative to the model, then
        // the bare file name beside the model, which helps when the stored path belongs to another
        // folder.
        if (const aiTexture* t = s->GetEmbeddedTexture(name.C_Str()); t && EmbeddedPicture(t, &picture)) from = path + " (embedded)";
        else if (ReadPicture(folder / n, &picture)) from = (folder / n).string();
        else if (ReadPicture(folder / fs::path(n).filename(), &picture)) from = (folder / fs::path(n).filename()).string();
        else if (!n.empty()) out->warnings.push_back("the picture " + n + " the file names was not found");
    }
    for (const char* ext : {".bmp", ".png", ".jpg", ".jpeg", ".tga"}) {
        if (!from.empty()) break;
        const fs::path beside = folder / (model.stem().string() + ext);
        if (ReadPicture(beside, &picture)) from = beside.string();
    }
    if (from.empty()) {
        out->warnings.push_back("no picture found: a plain grey texture written (give one with --skin)");
        picture = fmt::Image(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) picture.Set(x, y, 160, 160, 160);
    }
    // Stays empty for the grey fallback; Import then prints no source.
    out->textureFrom = from;
    // Resizing comes before keying, so that this blend cannot mix the key colour into neighbouring
    // texels.
    fmt::Image sized = Resize(picture, PowerOfTwo(picture.width), PowerOfTwo(picture.height));
    // The game keys opaque magenta out: see-through texels become it, magenta ones move off it.
    size_t keyed = 0;
    for (int y = 0; y < sized.height; ++y)
        for (int x = 0; x < sized.width; ++x) {
            uint8_t* p = sized.At(x, y);
            // Alpha 127 and below becomes the key; 128 and up turns fully opaque. A visible texel
            // of exactly 255, 0, 255 shifts to 254, 0, 254, or the game would cut a hole there.
            if (p[3] < 128) {
                p[0] = 255, p[1] = 0, p[2] = 255;
                ++keyed;
            } else if (p[0] == 255 && p[1] == 0 && p[2] == 255) {
                p[0] = p[2] = 254;
            }
            p[3] = 255;
        }
    // Import looks for the words "keyed magenta" in this warning to choose .bmp as the default, so
    // the two texts must change together.
    if (keyed) out->warnings.push_back(std::to_string(keyed) + " see-through texels keyed magenta (keep them sharp with .bmp or .tga)");
    out->texture = std::move(sized);
    return true;
}

bool EncodeTexture(const fmt::Image& image, const std::string& name, fmt::Bytes* out, std::string* error)
{
    // The extension picks the format whatever its case: .JPG passes, .jpeg does not.
    std::string ext = fs::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext != ".jpg" && ext != ".bmp" && ext != ".tga")
        return Fail(error, "the texture " + name + " must be .jpg, .bmp or .tga");
    fmt::Image img = image;
    // Each round encodes afresh and halves both sides if the result is too big, 256 x 64 going to
    // 128 x 32. A side of 1 stays 1, and a 1 x 1 image is accepted at any size, which ends the
    // loop.
    for (;;) {
        out->clear();
        if (ext == ".jpg") fmt::WriteJpeg(img, 90, out);
        else if (ext == ".bmp") fmt::WriteBmp(img, out);
        else fmt::WriteTga(img, out);
        if (out->size() <= MaxTextureBytes || (img.width == 1 && img.height == 1)) return true;
        img = Resize(img, std::max(1, img.width / 2), std::max(1, img.height / 2));
    }
}

} // namespace mdl
