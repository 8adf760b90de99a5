// Pictures of the demo campaign: level textures, panels, menu and story pictures, flares,
// the particle atlas, sky boxes and both fonts.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/demo/Demo.h"

namespace demo {

namespace {

// Rounds to the nearest step instead of cutting the fraction off: 99.6 gives 100. The second limit
// is needed because the half is added after the clamp, so 255 would become 255.5 and has to come
// back to 255. Callers can therefore pass sums far outside the range.
uint8_t Clamp8(float v) {
    v = std::clamp(v, 0.0f, 255.0f) + 0.5f;
    return uint8_t(v > 255.0f ? 255.0f : v);
}

// Mixes a cell's coordinates with the seed in unsigned arithmetic, where wrapping around is
// defined, so the same three inputs give the same value on every run. The textures depend on this
// to come out alike each time.
uint32_t Hash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Tileable value noise over a period of p cells.
float Noise(float x, float y, int p, uint32_t seed) {
    // floor rather than a plain cast, so that negative coordinates also land on the cell to their
    // left and fx, fy stay between 0 and 1.
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - float(x0), fy = y - float(y0);
    // The corner value, 0 to 1, with the cell index wrapped into 0 to p - 1. The second modulo
    // handles negative indices: for p = 8, cell -1 becomes 7 and cell 8 becomes 0, so the right
    // edge of a period meets its left edge. p must be above zero.
    auto v = [&](int i, int j) { return float(Hash(((i % p) + p) % p, ((j % p) + p) % p, seed) & 0xFFFF) / 65535.0f; };
    // Smoothed weights with zero slope at both ends of a cell, so the grid lines do not show as
    // creases the way straight interpolation would leave them.
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * sx;
    float b = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Sums octaves of Noise, each at double the frequency and half the strength of the one before. The
// period doubles together with the coordinates, so every octave repeats over the same distance: a
// texture that passes x / 16 with period 8 repeats after 128 pixels, and its second octave, x / 8
// with period 16, does too.
float Fbm(float x, float y, int period, uint32_t seed, int octaves = 4) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += Noise(x, y, period, seed + uint32_t(o)) * amp;
        norm += amp;
        x *= 2; y *= 2; period *= 2; amp *= 0.5f;
    }
    // Dividing by the summed weights keeps the result within 0 to 1 whatever the octave count;
    // four octaves add up to 0.9375. At least one octave is needed, or this divides by zero.
    return sum / norm;
}

void Fill(fmt::Image* img, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) img->Set(x, y, r, g, b);
}

// t runs from 0 on the top row to 1 on the bottom row, so the picture needs at least two rows.
// Grain is the full spread of the noise in colour steps: 40 moves a pixel by at most 20 either
// way.
void Gradient(fmt::Image* img, const float top[3], const float bottom[3], uint32_t seed, float grain) {
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
            float t = float(y) / float(img->height - 1);
            // The huge period means the noise does not repeat within a picture. The same n goes to
            // all three channels, so the grain changes brightness and not hue.
            float n = (Fbm(float(x) / 32.0f, float(y) / 32.0f, 1 << 20, seed) - 0.5f) * grain;
            img->Set(x, y, Clamp8(top[0] + (bottom[0] - top[0]) * t + n), Clamp8(top[1] + (bottom[1] - top[1]) * t + n),
                     Clamp8(top[2] + (bottom[2] - top[2]) * t + n));
        }
}

// Level textures, all 128 x 128 and tileable.
enum class Tex { Brick, Tiles, Metal, Stone, Plate, Rock, Panel, Wood, Hazard, Grate, Concrete, Bars,
                 Crate, Pipe, Timber, Lava, Lamp, Books, Cabinet, Screen, Glow, Valve };

// Works out one brightness factor v per pixel, lets the kind reshape or replace it, then
// multiplies it by the tint. Hazard, Bars, Lava, Books and Screen afterwards overwrite some or all
// of the tinted colour, so those steps must stay below the multiplication.
fmt::Image LevelTexture(Tex kind, const float tint[3], uint32_t seed) {
    fmt::Image img(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // Both noises repeat after 128 pixels: n has 8 cells of 16 pixels, fine has 64 cells
            // of 2. The offset of 99 on the seed keeps the fine grain from following the coarse
            // pattern.
            float n = Fbm(float(x) / 16.0f, float(y) / 16.0f, 8, seed);
            float fine = Noise(float(x) / 2.0f, float(y) / 2.0f, 64, seed + 99);
            // The common starting brightness, centred on 0.55 and staying between about 0.24 and
            // 0.86, so most kinds only scale it or draw lines over it.
            float v = 0.55f + (n - 0.5f) * 0.5f + (fine - 0.5f) * 0.12f;
            switch (kind) {
            case Tex::Brick: {
                // Bricks are 32 by 16 pixels, and odd rows are shifted by half a brick: joints
                // stand at x = 0, 32 and so on in even rows but at 16, 48 and so on in odd ones.
                int row = y / 16, off = (row % 2) * 16;
                bool mortar = y % 16 < 2 || (x + off) % 32 < 2;
                // The hash takes the brick's column and row rather than the pixel, so one brick
                // has one shade throughout, between 0.85 and about 1.15 times the base.
                v = mortar ? 0.35f + fine * 0.1f : v * (0.85f + 0.3f * float(Hash((x + off) / 32, row, seed) % 100) / 100.0f);
                break;
            }
            case Tex::Tiles: v = (x % 32 < 1 || y % 32 < 1) ? 0.3f : 0.55f + (v - 0.55f) * 0.4f + float(((x / 32) + (y / 32)) % 2) * 0.08f; break;
            // Rivets are single bright pixels, four in each 64-pixel plate. They are set after the
            // brushed pattern so that it does not dim them.
            case Tex::Metal: v = 0.5f + (v - 0.5f) * 0.4f + 0.08f * std::sin(float(y) * 0.4f) * fine; if ((x % 64 == 6 || x % 64 == 58) && (y % 64 == 6 || y % 64 == 58)) v = 0.85f; break;
            // Cracks follow the contour where a second noise passes through 0.5. The band of 0.03
            // on either side sets their width, and halving v keeps the stone's grain visible
            // inside them.
            case Tex::Stone: v = 0.3f + n * 0.6f; if (std::fabs(Noise(float(x) / 20.0f, float(y) / 20.0f, 6, seed + 7) - 0.5f) < 0.03f) v *= 0.5f; break;
            case Tex::Plate: v = (x % 64 < 2 || y % 64 < 2) ? 0.25f : 0.45f + (v - 0.5f) * 0.3f; break;
            case Tex::Rock: v = 0.2f + Fbm(float(x) / 10.0f, float(y) / 10.0f, 12, seed) * 0.7f; break;
            case Tex::Panel: v = (y % 64 < 3 || x % 128 < 3) ? 0.2f : (y % 64 < 6 ? 0.8f : 0.5f + (v - 0.5f) * 0.3f); break;
            // The noise inside the sine shifts its phase, which bends the straight stripes into
            // wood grain. Timber does the same with the stripes running the other way.
            case Tex::Wood: v = 0.45f + 0.2f * std::sin(float(x) * 0.35f + n * 8.0f) + (fine - 0.5f) * 0.1f; if (y % 32 < 1) v = 0.2f; break;
            case Tex::Hazard: v = ((x + y) / 16) % 2 ? 0.9f : 0.15f; break;
            case Tex::Grate: v = (x % 16 < 3 || y % 16 < 3) ? 0.6f + fine * 0.2f : 0.08f; break;
            case Tex::Concrete:
                // Cast slabs: fine grain, the seams of the forms and their tie holes.
                v = 0.5f + (n - 0.5f) * 0.35f + (fine - 0.5f) * 0.2f;
                if (y % 64 < 2 || x % 128 < 2) v *= 0.6f;
                if ((x % 64 == 16 || x % 64 == 48) && (y % 64 == 16 || y % 64 == 48)) v *= 0.4f;
                break;
            // Only the five-pixel bars keep this brightness, since the gaps between them are
            // overwritten with the key colour further down. Column 2 is the lit middle of each
            // upright bar.
            case Tex::Bars: v = 0.5f + fine * 0.25f + ((x % 32) == 2 ? 0.2f : 0.0f); break;
            case Tex::Crate: {
                // Planks inside a frame, a diagonal brace across.
                const int fx = x % 64, fy = y % 64;
                // Four crates to a texture, each 64 pixels square, with a frame six pixels wide on
                // every side.
                const bool frame = fx < 6 || fx > 57 || fy < 6 || fy > 57, brace = std::abs(fx - fy) < 5;
                v = 0.5f + 0.12f * std::sin(float(x) * 0.5f + n * 6.0f) + (fine - 0.5f) * 0.1f;
                if (!frame && !brace && fy % 13 == 0) v = 0.28f;
                if (frame || brace) v += 0.12f;
                // The nail heads come last because they sit on the frame, which the line above has
                // just brightened.
                if ((fx == 3 || fx == 60) && (fy == 3 || fy == 60)) v = 0.9f;
                break;
            }
            case Tex::Pipe: v = 0.45f + 0.25f * std::sin(float(x) * 0.1f) + (fine - 0.5f) * 0.08f; if (y % 64 < 4) v = 0.3f; if (y % 64 == 4) v = 0.8f; break;
            case Tex::Timber: v = 0.35f + 0.12f * std::sin(float(y) * 0.25f + n * 10.0f) + (fine - 0.5f) * 0.15f; if (x % 64 < 1) v = 0.15f; break;
            // Here v is not a brightness but the raw noise, from which the heat of the veins is
            // taken below.
            case Tex::Lava: v = Fbm(float(x) / 12.0f, float(y) / 12.0f, 10, seed); break;
            case Tex::Lamp: v = 0.9f + fine * 0.1f; if (x % 16 < 2 || y % 32 < 2) v = 0.35f; break;
            case Tex::Books: v = 0.5f; break;
            case Tex::Cabinet: {
                // Three drawers of 43 rows need 129, so the lowest one is a row shorter than the
                // others.
                const int fy = y % 43;
                v = 0.5f + (v - 0.5f) * 0.3f;
                if (fy < 2 || x < 3 || x > 124) v = 0.22f;
                if (fy > 18 && fy < 24 && x > 52 && x < 76) v = 0.85f;
                break;
            }
            case Tex::Screen: v = 0.2f + fine * 0.05f; break;
            case Tex::Glow: v = 0.75f + 0.25f * std::sin(float(y) * 0.2f) * fine; break;
            case Tex::Valve: v = 0.55f + (fine - 0.5f) * 0.2f; break;
            }
            // A bright v on a strong tint can pass 255, which Clamp8 cuts off. A tint of 255 in
            // every channel leaves the pattern grey.
            uint8_t r = Clamp8(v * tint[0]), g = Clamp8(v * tint[1]), b = Clamp8(v * tint[2]);
            // Testing v picks out the bright stripes, set to 0.9 above. They become yellow
            // whatever the tint, while the dark ones keep the tinted 0.15.
            if (kind == Tex::Hazard && v > 0.5f) { r = Clamp8(230 * (0.9f + fine * 0.1f)); g = Clamp8(180 * (0.9f + fine * 0.1f)); b = 30; }
            // Between the bars pure blue: the game's colour key, so what is behind shows through.
            if (kind == Tex::Bars && x % 32 >= 5 && y % 32 >= 5) { r = 0; g = 0; b = 255; }
            if (kind == Tex::Lava) {
                // Crust over molten veins: the veins glow from red through orange to yellow.
                const float hot = std::clamp((v - 0.42f) * 3.0f, 0.0f, 1.0f);
                const float crust = 0.15f + fine * 0.1f;
                // Red grows with hot, green with its square and blue with its cube, which gives
                // the order of colours as the heat rises. With v = 0.6 and crust 0.2, hot is 0.54
                // and the pixel is about (161, 66, 13). The tint is not used.
                r = Clamp8(255 * (crust + (1 - crust) * hot));
                g = Clamp8(40 * crust + 200 * hot * hot);
                b = Clamp8(20 * crust + 60 * hot * hot * hot);
            }
            if (kind == Tex::Books) {
                // Rows of spines in many colours, a shelf board under each row.
                const int row = y / 32, spine = (x + row * 7) / 6;
                // One hash per book serves twice: its remainder by 6 picks the colour, and hh / 7
                // % 6 the height, so books of one colour still differ in height.
                const uint32_t hh = Hash(spine, row, seed);
                static const float cols[6][3] = {{150, 40, 35}, {40, 70, 130}, {50, 110, 55}, {160, 130, 60}, {90, 50, 100}, {120, 90, 70}};
                const float* cc = cols[hh % 6];
                // k tells the parts of a shelf apart: 0 for the board, 0.15 for the dark space
                // above a book, 0.45 for the edge between spines, and 0.8 or more for the spine
                // itself. If the height value is 4, rows 3 to 6 are dark and the book starts at
                // row 7.
                const float k = (y % 32 < 3) ? 0.0f : (y % 32 < 3 + int(hh / 7 % 6)) ? 0.15f : ((x + row * 7) % 6 == 0 ? 0.45f : 0.8f + fine * 0.2f);
                r = Clamp8(y % 32 < 3 ? 90 : cc[0] * k); g = Clamp8(y % 32 < 3 ? 60 : cc[1] * k); b = Clamp8(y % 32 < 3 ? 40 : cc[2] * k);
                // The title band. Asking for k above 0.7 limits it to spine faces, leaving boards,
                // gaps and edges alone.
                if (k > 0.7f && y % 32 > 20 && y % 32 < 23) { r = Clamp8(r + 60.0f); g = Clamp8(g + 50.0f); b = Clamp8(b + 20.0f); }
            }
            if (kind == Tex::Screen) {
                // Dark glass with bright readouts and buttons.
                const int cx = x % 64, cy = y % 64;
                // Each 64-pixel panel has four bars, three rows high. The hash takes the bar and
                // the panel number, 0 to 3, so every bar gets its own length, from 7 to 50 pixels,
                // and stays inside the readout.
                const bool bar = cy > 8 && cy < 30 && cx > 6 && cx < 58 && (cy % 5 < 3) && cx < 14 + int(Hash(cy / 5, x / 64 + y / 64 * 2, seed) % 44);
                const bool button = cy > 40 && cy < 52 && cx % 14 > 4 && cx % 14 < 12;
                if (bar) { r = 80; g = 255; b = 180; }
                if (button) {
                    static const uint8_t bc[4][3] = {{255, 60, 40}, {255, 200, 40}, {60, 220, 90}, {80, 170, 255}};
                    // Adding y / 64 starts the lower panels one colour further on, so they do not
                    // repeat the buttons above them.
                    const uint8_t* q = bc[(cx / 14 + y / 64) % 4];
                    r = q[0]; g = q[1]; b = q[2];
                }
            }
            img.Set(x, y, r, g, b);
        }
    return img;
}

// Adds light to what is already in the picture instead of replacing it, so overlapping glows
// brighten each other and the caller must first lay down a background. A higher power gives a
// tighter glow: halfway out, power 1 leaves half the light and power 2 a quarter. The radius must
// be above zero.
void Radial(fmt::Image* img, int cx, int cy, float radius, const float rgb[3], float power, bool alpha) {
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
            float d = std::sqrt(float((x - cx) * (x - cx) + (y - cy) * (y - cy))) / radius;
            // The cut at the rim also keeps pow from getting a negative base, which would give no
            // valid number for fractional powers.
            float k = d >= 1 ? 0 : std::pow(1 - d, power);
            uint8_t* p = img->At(x, y);
            for (int c = 0; c < 3; ++c) p[c] = Clamp8(float(p[c]) + rgb[c] * k);
            // Taking the larger value means a glow can only make a pixel more opaque, never less.
            if (alpha) p[3] = std::max(p[3], Clamp8(255 * k));
        }
}

// For pictures without a colour key or alpha: JPEG stores no alpha and shifts colours slightly, so
// a key colour would not survive it. Entries go into the pack in the order of the calls.
void AddJpg(std::vector<fmt::PakEntry>* pak, const std::string& name, const fmt::Image& img, int quality = 88) {
    fmt::Bytes b;
    fmt::WriteJpeg(img, quality, &b);
    pak->push_back({name, std::move(b)});
}

void AddBmp(std::vector<fmt::PakEntry>* pak, const std::string& name, const fmt::Image& img) {
    fmt::Bytes b;
    fmt::WriteBmp(img, &b);
    pak->push_back({name, std::move(b)});
}

// Used where alpha or exact colours must be kept, as for the particle atlas and the open bars.
void AddTga(std::vector<fmt::PakEntry>* pak, const std::string& name, const fmt::Image& img) {
    fmt::Bytes b;
    fmt::WriteTga(img, &b);
    pak->push_back({name, std::move(b)});
}

// The two halves of one picture, for the screens that lay a pair side by side: made as one, they
// meet at the centre without a seam.
void SplitHalves(const fmt::Image& whole, fmt::Image* left, fmt::Image* right) {
    // Expects an even width, because with an odd one the last column goes into neither half. Alpha
    // is not carried over.
    const int half = whole.width / 2;
    *left = fmt::Image(half, whole.height);
    *right = fmt::Image(half, whole.height);
    for (int y = 0; y < whole.height; ++y)
        for (int x = 0; x < half; ++x) {
            const uint8_t* a = whole.At(x, y);
            const uint8_t* b = whole.At(x + half, y);
            left->Set(x, y, a[0], a[1], a[2]);
            right->Set(x, y, b[0], b[1], b[2]);
        }
}

const uint8_t kWhite[3] = {255, 255, 255};

// y is the baseline, as in Draw. Text wider than the picture starts at a negative x and is clipped
// evenly on both sides.
void Centered(const Typeface& f, fmt::Image* img, const std::u32string& text, int px, int y, const uint8_t rgb[3]) {
    int w = f.Measure(text, px);
    f.Draw(img, text, px, (img->width - w) / 2, y, rgb);
}

} // namespace

// Both handles are stored only once both have been opened. If the font cannot be read, the library
// is released here and the object stays closed, so the destructor has nothing to free. Drawing,
// measuring and building fonts need a successful Open first, and it should be called once per
// object since it overwrites the handles.
bool Typeface::Open(const std::string& path) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return false;
    FT_Face face;
    if (FT_New_Face(lib, path.c_str(), 0, &face)) { FT_Done_FreeType(lib); return false; }
    lib_ = lib;
    face_ = face;
    return true;
}

Typeface::~Typeface() {
    // The face must go first: closing the library also destroys the faces that belong to it.
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
    if (lib_) FT_Done_FreeType(static_cast<FT_Library>(lib_));
}

// Draws from pen position x on the baseline y and returns the width advanced, not the new
// position. A character that fails to load is skipped without moving the pen.
int Typeface::Draw(fmt::Image* img, const std::u32string& text, int px, int x, int y, const uint8_t rgb[3]) const {
    FT_Face face = static_cast<FT_Face>(face_);
    // The size is state of the shared face, so every method sets it again instead of relying on an
    // earlier call. For the same reason one Typeface must not be used by two threads at once,
    // although its methods are const.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(px));
    int pen = x;
    for (char32_t ch : text) {
        if (FT_Load_Char(face, FT_ULong(ch), FT_LOAD_RENDER)) continue;
        FT_GlyphSlot g = face->glyph;
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                // bitmap_top counts upwards from the baseline while rows count downwards: with the
                // baseline at 100 and a top of 20, the first row lands on 80.
                int X = pen + g->bitmap_left + int(col), Y = y - g->bitmap_top + int(row);
                if (X < 0 || Y < 0 || X >= img->width || Y >= img->height) continue;
                // Rows are found through pitch, not width, since FreeType may pad them. The byte
                // is coverage from 0 to 255, used to blend the ink over the background so that
                // edges stay smooth.
                float a = float(g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col]) / 255.0f;
                uint8_t* p = img->At(X, Y);
                for (int c = 0; c < 3; ++c) p[c] = Clamp8(float(p[c]) * (1 - a) + float(rgb[c]) * a);
            }
        // FreeType gives advances in 64ths of a pixel, so the shift by 6 leaves whole pixels.
        pen += int(g->advance.x >> 6);
    }
    return pen - x;
}

// Loads glyphs without rendering them but uses the size and rounding of Draw, so the result
// matches what Draw would return and can be used to centre text.
int Typeface::Measure(const std::u32string& text, int px) const {
    FT_Face face = static_cast<FT_Face>(face_);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(px));
    int w = 0;
    for (char32_t ch : text)
        if (!FT_Load_Char(face, FT_ULong(ch), FT_LOAD_DEFAULT)) w += int(face->glyph->advance.x >> 6);
    return w;
}

void Typeface::BuildFont(int px, int cellHeight, fmt::Image* img, fmt::GlyphTable* table, int* missing,
                         const char* large, int largePx) const {
    // Packs glyphs left to right into rows on a 256 by 256 page and records each one's place in
    // the table under its cp1250 code. Missing counts only characters that found no room; codes
    // without a character and glyphs that fail to load are passed over without being counted.
    FT_Face face = static_cast<FT_Face>(face_);
    const bool hasLarge = large && *large && largePx > 0;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(hasLarge ? largePx : px));
    *img = fmt::Image(256, 256);
    Fill(img, 0, 0, 0);
    *table = fmt::GlyphTable{};
    table->height = cellHeight;
    // The metrics belong to the size set last, so the size has to be chosen before this is read.
    int ascent = int(face->size->metrics.ascender >> 6);
    if (hasLarge) ascent = cellHeight - 3;           // digits have no descent: the baseline near the bottom
    int x = 0, y = 0;
    *missing = 0;
    // Printable ASCII first, then the Czech letters, then whatever else cp1250 has above 127.
    static const int czech[] = {0x8A, 0x8D, 0x8E, 0x9A, 0x9D, 0x9E, 0xC1, 0xC8, 0xC9, 0xCC, 0xCD, 0xCF, 0xD2, 0xD3, 0xD8,
                                0xD9, 0xDA, 0xDD, 0xE1, 0xE8, 0xE9, 0xEC, 0xED, 0xEF, 0xF2, 0xF3, 0xF8, 0xF9, 0xFA, 0xFD};
    // The order is a priority list: once the page is full, everything after that point is left
    // out. No code should come twice, hence the searches that skip those already listed.
    std::vector<int> order;
    if (hasLarge)                                    // the large ones first, so they surely fit
        for (const char* c = large; *c; ++c) order.push_back(static_cast<unsigned char>(*c));
    for (int c = 32; c < 127; ++c)
        if (std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);
    for (int c : czech) order.push_back(c);
    for (int c = 128; c < 256; ++c)
        if (std::find(std::begin(czech), std::end(czech), c) == std::end(czech)) order.push_back(c);
    for (int code : order) {
        std::string byte(1, char(code));
        // The table is indexed by code page byte but FreeType looks glyphs up by Unicode, so each
        // code is converted first. Zero marks a code without a character, whose table entry keeps
        // its default.
        char32_t u = Cp1250ToUtf32(byte)[0];
        if (u == 0) continue;
        // strchr would also match the terminating zero, but the codes start at 32.
        const bool big = hasLarge && code < 128 && std::strchr(large, code) != nullptr;
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(big ? largePx : px));
        if (FT_Load_Char(face, FT_ULong(u), FT_LOAD_RENDER)) continue;
        FT_GlyphSlot g = face->glyph;
        int adv = std::max(1, int(g->advance.x >> 6));
        if (code == ' ') adv = std::max(1, adv / 2);  // the game adds the width of 'r' to a space
        // One empty column and one empty row separate the cells. With a cell height of 24, rows
        // start at 0, 25, 50 and so on, and ten of them fit.
        if (x + adv + 1 > 256) { x = 0; y += cellHeight + 1; }
        // y never goes back, so after the first miss all the remaining characters are counted here
        // too.
        if (y + cellHeight > 256) { ++*missing; continue; }
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                int X = x + g->bitmap_left + int(col), Y = y + ascent - g->bitmap_top + int(row);
                // Cuts off whatever reaches beyond the glyph's own cell. Without this, a letter
                // that overhangs its advance would leave specks in its neighbour.
                if (X < x || X >= x + adv || Y < y || Y >= y + cellHeight) continue;
                uint8_t v = g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col];
                img->Set(X, Y, v, v, v);
            }
        // Right is one past the last column, so right minus left is the advance. The row height is
        // the same for all glyphs and is stored once in the table.
        table->left[code] = x;
        table->right[code] = x + adv;
        table->top[code] = y;
        x += adv + 1;
    }
}

// Decodes UTF-8 without checking it, so the string must be valid: a sequence cut short would make
// it read past the terminating zero. The lead byte tells the length and gives the top bits, and
// each following byte adds six. C3 A9 becomes (3 << 6) | 0x29 = 0xE9.
std::u32string U(const char* s) {
    std::u32string out;
    // Unsigned, because as signed char the lead bytes would be negative and fail the comparisons
    // below.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        char32_t c = *p++;
        if (c >= 0xF0) { c = (c & 7) << 18; c |= char32_t(*p++ & 0x3F) << 12; c |= char32_t(*p++ & 0x3F) << 6; c |= *p++ & 0x3F; }
        else if (c >= 0xE0) { c = (c & 15) << 12; c |= char32_t(*p++ & 0x3F) << 6; c |= *p++ & 0x3F; }
        else if (c >= 0xC0) { c = (c & 31) << 6; c |= *p++ & 0x3F; }
        out += c;
    }
    return out;
}

std::u32string Cp1250ToUtf32(const std::string& bytes) {
    // Upper half of code page 1250; 0 where it has no character.
    static const char32_t hi[128] = {
        0x20AC, 0, 0x201A, 0, 0x201E, 0x2026, 0x2020, 0x2021, 0, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
        0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
        0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
        0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
        0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
        0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
        0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
        0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};
    std::u32string out;
    // One character comes out for each byte, so positions match the input. The unsigned loop
    // variable keeps the index in range: byte 200 reads entry 72.
    for (unsigned char c : bytes) out += c < 128 ? char32_t(c) : hi[c - 128];
    return out;
}

fmt::Image MakeIcon(int size) {
    fmt::Image icon(size, size);
    // All measures scale with the size. At 32 pixels the centre is 15.5, the disc radius about
    // 14.7 and ring about 1.9; the light band is twice that wide.
    const float c = float(size - 1) / 2, r = float(size) * 0.46f, ring = float(size) * 0.06f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = float(x) - c, dy = float(y) - c, d = std::sqrt(dx * dx + dy * dy);
            // A dark red disc, a light ring around it and a bar down the middle, edges smoothed.
            const float disc = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
            // The value falls from 1 to 0 over a single pixel of distance, which smooths the edge
            // without drawing at a larger size. The disc and the sides of the bar work the same
            // way.
            const float edge = std::clamp(ring - std::fabs(d - (r - ring * 1.5f)) + 0.5f, 0.0f, 1.0f);
            const float bar = std::clamp(ring - std::fabs(dx) + 0.5f, 0.0f, 1.0f) * (std::fabs(dy) < r * 0.7f ? 1.0f : 0.0f);
            // The larger of the two is taken, not the sum, so the bar does not turn brighter where
            // it crosses the ring. Glow is 1 at the centre and negative outside the disc, where
            // alpha is zero anyway.
            const float light = std::max(edge, bar), glow = 1.0f - d / r;
            icon.Set(x, y, Clamp8(90 + 140 * glow + 160 * light), Clamp8(10 + 60 * glow + 190 * light),
                     Clamp8(10 + 30 * glow + 120 * light), Clamp8(255 * disc));
        }
    return icon;
}

// Level textures go to out->textures, all other pictures to out->objects and the glyph tables to
// out->data. Every seed is fixed, so the same two typefaces give the same pixels on each run. Both
// typefaces must have been opened before.
bool MakeArt(const Typeface& sans, const Typeface& bold, Output* out, std::string* error) {
    (void)error;
    // Level textures: three image formats, so every lookup order of the game is used.
    struct LevelTex { const char* name; Tex kind; float tint[3]; const char* ext; };
    // grate_open has to stay in a format that keeps colours exactly, because its gaps are pure key
    // blue and JPEG would smear them.
    const LevelTex texes[] = {
        {"brick_red", Tex::Brick, {230, 140, 110}, "tga"}, {"brick_grey", Tex::Brick, {180, 180, 190}, "jpg"},
        {"floor_tiles", Tex::Tiles, {200, 200, 190}, "jpg"}, {"floor_metal", Tex::Metal, {170, 180, 190}, "bmp"},
        {"wall_panel", Tex::Panel, {150, 170, 200}, "jpg"}, {"wall_stone", Tex::Stone, {200, 190, 170}, "tga"},
        {"ceil_plate", Tex::Plate, {160, 160, 170}, "jpg"}, {"ceil_rock", Tex::Rock, {170, 150, 130}, "jpg"},
        {"floor_wood", Tex::Wood, {200, 140, 90}, "jpg"}, {"hazard", Tex::Hazard, {255, 255, 255}, "bmp"},
        {"grate", Tex::Grate, {180, 190, 180}, "tga"}, {"wall_rust", Tex::Metal, {200, 120, 70}, "jpg"},
        {"lava_rock", Tex::Rock, {255, 110, 60}, "jpg"}, {"concrete", Tex::Concrete, {178, 174, 166}, "jpg"},
        {"grate_open", Tex::Bars, {150, 160, 150}, "tga"},
        {"crate", Tex::Crate, {205, 160, 100}, "jpg"}, {"pipe", Tex::Pipe, {160, 175, 170}, "jpg"},
        {"tank", Tex::Pipe, {120, 160, 150}, "jpg"}, {"timber", Tex::Timber, {190, 130, 80}, "jpg"},
        {"lava", Tex::Lava, {255, 255, 255}, "jpg"}, {"lamp", Tex::Lamp, {255, 245, 215}, "jpg"},
        {"books", Tex::Books, {255, 255, 255}, "jpg"}, {"cabinet", Tex::Cabinet, {140, 150, 130}, "jpg"},
        {"panel_lit", Tex::Screen, {60, 70, 80}, "tga"}, {"core_glow", Tex::Glow, {140, 220, 255}, "jpg"},
        {"valve", Tex::Valve, {210, 50, 40}, "jpg"}, {"vat", Tex::Pipe, {190, 110, 70}, "jpg"},
    };
    uint32_t seed = 100;
    for (const LevelTex& t : texes) {
        // The seed follows the position in the table: brick_red gets 100, brick_grey 101.
        // Inserting or moving an entry changes the pattern of every texture after it, so new ones
        // are best added at the end.
        fmt::Image img = LevelTexture(t.kind, t.tint, seed++);
        std::string name = std::string(t.name) + "." + t.ext;
        if (std::string(t.ext) == "jpg") AddJpg(&out->textures, name, img);
        else if (std::string(t.ext) == "bmp") AddBmp(&out->textures, name, img);
        else AddTga(&out->textures, name, img);
    }
    {
        // The replacement texture, a chequerboard of purple and dark grey squares of 16 pixels.
        fmt::Image check(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                bool on = ((x / 16) + (y / 16)) % 2;
                check.Set(x, y, on ? 200 : 60, on ? 60 : 60, on ? 200 : 60);
            }
        AddBmp(&out->textures, "textura.bmp", check);
    }

    // Crosshair: black is the colour key.
    {
        fmt::Image c(16, 21);
        Fill(&c, 0, 0, 0);
        // The arms stop short of the centre at (8, 10), leaving two key-coloured pixels on each
        // side of the white dot.
        for (int i = 0; i < 21; ++i) if (i < 8 || i > 12) c.Set(8, i, 120, 255, 120);
        for (int i = 0; i < 16; ++i) if (i < 6 || i > 10) c.Set(i, 10, 120, 255, 120);
        c.Set(8, 10, 255, 255, 255);
        AddBmp(&out->objects, "terc.bmp", c);
    }

    // Fonts.
    const char* fontNames[2][2] = {{"font.bmp", "font.fnt"}, {"bigfont.bmp", "bigfont.fnt"}};
    for (int f = 0; f < 2; ++f) {
        fmt::Image img;
        fmt::GlyphTable table;
        int missing = 0;
        // Sized for 640 x 480, where the smallest texts are the normal font at half size (the
        // shop's item names, the loading caption) and the big font at a quarter (the shop's
        // prices). The big font only ever shows numbers, so its digits get the room.
        if (f == 0) sans.BuildFont(NormalFontPx, NormalFontCell, &img, &table, &missing);
        else bold.BuildFont(BigFontPx, BigFontCell, &img, &table, &missing, BigFontLarge, BigFontLargePx);
        // The picture and the table belong together: the table holds pixel positions in this very
        // image, so both must come from the same BuildFont call.
        AddBmp(&out->objects, fontNames[f][0], img);
        fmt::Bytes g;
        fmt::WriteGlyphs(table, &g);
        out->data.push_back({fontNames[f][1], std::move(g)});
    }

    // The maker's emblem and the partner's: abstract shapes on black.
    {
        fmt::Image logo(512, 512);
        Fill(&logo, 0, 0, 0);
        const float teal[3] = {40, 200, 190}, gold[3] = {230, 170, 40};
        // The order matters: Radial adds to the black ground, the ring and bar then overwrite the
        // teal glow, and the gold glow comes last to light up the middle of the bar.
        Radial(&logo, 256, 230, 170, teal, 1.5f, false);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                float dx = float(x - 256), dy = float(y - 230);
                float r = std::sqrt(dx * dx + dy * dy);
                if (std::fabs(r - 120) < 6 || (std::fabs(dx) < 6 && std::fabs(dy) < 120)) logo.Set(x, y, 230, 240, 240);
            }
        Radial(&logo, 256, 230, 40, gold, 1.0f, false);
        AddJpg(&out->objects, "vantorixlogo.jpg", logo);
        fmt::Image partner(512, 512);
        Fill(&partner, 10, 10, 30);
        // The centres are 46 pixels apart and the radius is 60, so neighbouring glows overlap and
        // add up.
        for (int i = 0; i < 6; ++i) {
            float c[3] = {60.0f + float(i) * 30, 90, 220.0f - float(i) * 20};
            Radial(&partner, 140 + i * 46, 250, 60, c, 2.0f, false);
        }
        AddJpg(&out->objects, "partnerlogo.jpg", partner);
    }

    // Title halves and menu backgrounds.
    {
        const float top[3] = {60, 0, 0}, bottom[3] = {5, 0, 0};
        fmt::Image title(1024, 512), left, right;
        Gradient(&title, top, bottom, 7, 40);
        const uint8_t bright[3] = {250, 200, 120};
        bold.Draw(&title, U("TO"), 300, 80, 360, bright);
        // The pen starts 20 pixels left of the seam at 512, so the lettering has to be drawn on
        // the whole picture before it is split.
        bold.Draw(&title, U("RV"), 300, 512 - 20, 360, bright);
        SplitHalves(title, &left, &right);
        AddJpg(&out->objects, "logo1.jpg", left);
        AddJpg(&out->objects, "logo2.jpg", right);
        const float mt[3] = {10, 14, 30}, mb[3] = {40, 10, 10};
        fmt::Image back(1024, 512), m1, m2;
        Gradient(&back, mt, mb, 9, 50);
        const float glow[3] = {120, 40, 20};
        // This glow reaches left only to 552, so it lies wholly in the right half.
        Radial(&back, 512 + 300, 300, 260, glow, 2.0f, false);
        const uint8_t dim[3] = {90, 60, 50};
        bold.Draw(&back, U("TORV"), 110, 512 + 120, 480, dim);
        SplitHalves(back, &m1, &m2);
        AddJpg(&out->objects, "menuback1.jpg", m1);
        AddJpg(&out->objects, "menuback2.jpg", m2);
    }

    // Level pictures 1-7 and the ending tile 8.
    const char* levelNames[] = {"The Depot", "Pump Station", "The Lift", "Old Mine", "Foundry", "Archive", "The Core", "Ending"};
    for (int k = 1; k <= 8; ++k) {
        fmt::Image img(256, 128);
        // The remainders spread the colours without a table. Level 7 gets 20 + 140 % 120 = 40 for
        // red, 30 + 91 % 90 = 31 for green and 60 + 259 % 150 = 169 for blue. The bottom colour is
        // a fifth of the top, so it must be worked out afterwards.
        float top[3] = {float(20 + k * 20 % 120), float(30 + k * 13 % 90), float(60 + k * 37 % 150)};
        float bottom[3] = {top[0] * 0.2f, top[1] * 0.2f, top[2] * 0.2f};
        Gradient(&img, top, bottom, 20 + uint32_t(k), 60);
        uint8_t c[3] = {255, 230, 180};
        bold.Draw(&img, k == 8 ? U("THE END") : U(("Level " + std::to_string(k)).c_str()), 30, 12, 50, c);
        sans.Draw(&img, U(levelNames[k - 1]), 20, 14, 100, kWhite);
        AddJpg(&out->objects, "level" + std::to_string(k) + ".jpg", img);
    }

    // Shop pictures: item k - 1 of the bonus list.
    const char* shopLabels[12] = {"Armor", "Medkit", "Flamer", "Shotgun", "Uzi", "Bazooka",
                                  "Big kit", "Mega", "Boots", "Shield", "Double", "PLAY"};
    for (int k = 1; k <= 12; ++k) {
        fmt::Image img(128, 128);
        float top[3] = {40, 50, 70}, bottom[3] = {10, 10, 20};
        // The last picture is the PLAY button, set apart by a green ground and a larger label.
        if (k == 12) { top[0] = 30; top[1] = 120; top[2] = 40; }
        Gradient(&img, top, bottom, 40 + uint32_t(k), 30);
        float c[3] = {float(80 + k * 47 % 160), float(80 + k * 71 % 160), float(80 + k * 29 % 160)};
        Radial(&img, 64, 52, 40, c, 1.2f, false);
        uint8_t ink[3] = {255, 255, 255};
        Centered(sans, &img, U(shopLabels[k - 1]), k == 12 ? 30 : 20, 112, ink);
        AddJpg(&out->objects, "shop" + std::to_string(k) + ".jpg", img);
    }

    // The end panel (drawn darkening, so white reads as black) and the ending pictures.
    {
        fmt::Image end(256, 128);
        Fill(&end, 0, 0, 0);
        Centered(bold, &end, U("THE END"), 48, 80, kWhite);
        AddJpg(&out->objects, "theend.jpg", end);
        const char* lines[7] = {"The core is silent.", "The depot burns behind you.", "Every pump stands still.",
                                "The mine gives up its dead.", "The foundry cools.", "Nobody reads the archive now.",
                                "Hardcore. Nothing is left."};
        for (int n = 1; n <= 7; ++n) {
            fmt::Image img(1024, 512), halves[2];
            float top[3] = {float(30 * n % 120), 20, float(90 - n * 10)}, bottom[3] = {5, 5, 10};
            Gradient(&img, top, bottom, 60 + uint32_t(n * 2), 70);
            float sun[3] = {200, float(100 + n * 15), 60};
            Radial(&img, 560, 300, 300, sun, 2.5f, false);
            std::u32string text = U(lines[n - 1]);
            int w = sans.Measure(text, 34);
            // Centred on the seam at 512, so the line of text runs across both halves and must be
            // drawn before the split.
            sans.Draw(&img, text, 34, 512 - w / 2, 440, kWhite);
            SplitHalves(img, &halves[0], &halves[1]);
            for (int half = 1; half <= 2; ++half)
                AddJpg(&out->objects, "outro" + std::to_string(n) + std::to_string(half) + ".jpg", halves[half - 1]);
        }
    }

    // Flare sprites 1-4 on black (the colour key).
    const float flareColours[4][3] = {{255, 220, 160}, {140, 180, 255}, {255, 120, 60}, {160, 255, 160}};
    for (int f = 0; f < 4; ++f) {
        fmt::Image img(64, 64);
        Fill(&img, 0, 0, 0);
        Radial(&img, 32, 32, 31, flareColours[f], 2.2f, false);
        const float core[3] = {255, 255, 255};
        Radial(&img, 32, 32, 8, core, 1.0f, false);
        // A horizontal streak through the centre, at half the flare's colour in the middle and
        // fading to nothing at the left edge.
        for (int i = 0; i < 64; ++i) {
            float k = 1.0f - std::fabs(float(i) - 32) / 32;
            for (int c = 0; c < 3; ++c) { img.At(i, 32)[c] = Clamp8(img.At(i, 32)[c] + flareColours[f][c] * k * 0.5f); }
        }
        // Has to run after all the light has been added. Exact black stays as the key, while a
        // faint texel such as (1, 0, 1) becomes (2, 0, 1). BMP then keeps these small differences,
        // which JPEG would not.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                uint8_t* p = img.At(x, y);
                if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
                if (p[0] < 2 && p[1] < 2 && p[2] < 2) p[0] = 2;   // keep near-black texels out of the key
            }
        AddBmp(&out->objects, "flare" + std::to_string(f + 1) + ".bmp", img);
    }

    // Particle atlas: 4 x 4 cells of 64 x 64 with alpha.
    {
        fmt::Image atlas(256, 256);
        // The eight shapes appear twice. Only the smoke differs between the two sets, since its
        // noise seed includes the cell number.
        for (int cell = 0; cell < 16; ++cell) {
            fmt::Image c(64, 64);
            const float white[3] = {255, 255, 255};
            switch (cell % 8) {
            case 0: Radial(&c, 32, 32, 30, white, 1.6f, true); break;                    // soft dot
            case 1: Radial(&c, 32, 32, 30, white, 4.0f, true); break;                    // spark
            case 2:                                                                      // smoke
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x) {
                        float d = std::sqrt(float((x - 32) * (x - 32) + (y - 32) * (y - 32))) / 30;
                        float n = Fbm(float(x) / 8, float(y) / 8, 8, 300 + uint32_t(cell));
                        // The factor of 1.6 makes up for the noise, which averages about a half;
                        // values above 1 are cut off by Clamp8.
                        float a = d >= 1 ? 0 : (1 - d) * n * 1.6f;
                        c.Set(x, y, 255, 255, 255, Clamp8(a * 255));
                    }
                break;
            case 3:                                                                      // flame
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x) {
                        float dx = float(x - 32) / 24, dy = float(y - 40) / 30;
                        // Above the centre at row 40 the distance is shortened, so the flame
                        // reaches about 47 pixels upwards but only 30 down.
                        float d = std::sqrt(dx * dx + dy * dy * (dy < 0 ? 0.4f : 1.0f));
                        float n = Fbm(float(x) / 6, float(y) / 6, 16, 400);
                        float a = d >= 1 ? 0 : (1 - d) * (0.6f + n * 0.8f);
                        c.Set(x, y, 255, 255, 255, Clamp8(a * 255));
                    }
                break;
            case 4:                                                                      // ring
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x) {
                        float d = std::sqrt(float((x - 32) * (x - 32) + (y - 32) * (y - 32)));
                        // Full strength at radius 22, fading to nothing six pixels to either side.
                        c.Set(x, y, 255, 255, 255, Clamp8(255 * std::max(0.0f, 1 - std::fabs(d - 22) / 6)));
                    }
                break;
            case 5:                                                                      // star
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x) {
                        float dx = std::fabs(float(x - 32)), dy = std::fabs(float(y - 32));
                        // The smaller distance keeps the arms three pixels thin, the larger one
                        // fades them out after 30. The next line adds a diamond-shaped core where
                        // dx + dy is below 16.
                        float a = std::max(0.0f, 1 - std::min(dx, dy) / 3) * std::max(0.0f, 1 - std::max(dx, dy) / 30);
                        c.Set(x, y, 255, 255, 255, Clamp8(255 * std::min(1.0f, a + std::max(0.0f, 1 - (dx + dy) / 16))));
                    }
                break;
            case 6:                                                                      // drop
                Radial(&c, 32, 38, 18, white, 1.2f, true);
                break;
            default:                                                                     // square chip
                for (int y = 20; y < 44; ++y)
                    for (int x = 20; x < 44; ++x) c.Set(x, y, 255, 255, 255, 255);
            }
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    uint8_t* s = c.At(x, y);
                    // Cell 6, for example, goes to column 2 of row 1, starting at (128, 64).
                    uint8_t* d = atlas.At((cell % 4) * 64 + x, (cell / 4) * 64 + y);
                    // Only alpha carries the shape. The colour is made plain white wherever
                    // anything shows and black where alpha is zero, whatever the drawing steps
                    // left there.
                    d[0] = d[1] = d[2] = 255;
                    d[3] = s[3];
                    if (s[3] == 0) d[0] = d[1] = d[2] = 0;
                }
        }
        AddTga(&out->objects, "particles.tga", atlas);
    }

    // Sky boxes: faces 0-5 of levels 1-7.
    for (int level = 1; level <= 7; ++level)
        for (int f = 0; f < 6; ++f) {
            fmt::Image img(128, 128);
            float zenith[3] = {float(20 + level * 10), float(30 + level * 5), float(90 + level * 15)};
            float horizon[3] = {float(150 + level * 10), float(110 + level * 5), 90};
            // Face 0 is all zenith colour and face 5 all horizon colour, while the other four run
            // from one to the other, so their top and bottom edges match those two faces apart
            // from the grain. The seed is different for every face of every level.
            if (f == 0) Gradient(&img, zenith, zenith, 500 + uint32_t(level * 6 + f), 30);
            else if (f == 5) Gradient(&img, horizon, horizon, 500 + uint32_t(level * 6 + f), 30);
            else Gradient(&img, zenith, horizon, 500 + uint32_t(level * 6 + f), 30);
            AddJpg(&out->objects, "skybox" + std::to_string(level) + std::to_string(f) + ".jpg", img, 80);
        }
    return true;
}

} // namespace demo
