/*
 * Paints the banner pixel by pixel from formulas and a small bitmap font, keeping no state between
 * calls. Each pixel takes its backdrop from its side of the horizon: sky and sun above, floor and
 * grid below. The letters come last, so their shadow covers the backdrop and their ink covers the
 * shadow.
 */
#include "setup/Picture.h"

#include <cmath>

namespace setup {

namespace {

// 5 x 7 letters, one row per byte, bit 4 the leftmost column.
constexpr uint8_t kLetters[4][7] = {
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},    // T
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},    // O
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},    // R
    {0x11, 0x11, 0x11, 0x11, 0x0A, 0x0A, 0x04},    // V
};

struct Rgb { float r, g, b; };

Rgb Mix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Each letter takes six columns, five drawn and one blank. With scale 4, a pixel 30 to the right
// of left is in column 7: letter 1, inner column 1. The left and top tests use the raw coordinates
// because division truncates towards zero and would put a pixel just outside into column or row 0.
bool LetterPixel(int x, int y, int left, int top, int scale)
{
    const int col = (x - left) / scale, row = (y - top) / scale;
    if (x < left || y < top || row >= 7) return false;
    const int letter = col / 6, inLetter = col % 6;
    if (letter >= 4 || inLetter >= 5) return false;
    return (kLetters[letter][row] >> (4 - inLetter)) & 1;
}

} // namespace

void DrawPicture(uint8_t* rgb, int width, int height)
{
    if (width <= 0 || height <= 0) return;
    const float horizon = height * 0.62f;
    const float cx = width * 0.5f;
    const float sunRadius = height * 0.55f;
    const int scale = height >= 40 ? 4 : 2;
    const int textW = (4 * 6 - 1) * scale, textH = 7 * scale;
    const int textLeft = (width - textW) / 2, textTop = (static_cast<int>(horizon) - textH) / 2 + 2;

    const Rgb skyTop{0.05f, 0.03f, 0.18f}, skyLow{0.55f, 0.12f, 0.35f};
    const Rgb sunTop{1.0f, 0.85f, 0.25f}, sunLow{1.0f, 0.35f, 0.20f};
    const Rgb floor{0.08f, 0.02f, 0.12f}, grid{0.95f, 0.30f, 0.65f};
    const Rgb ink{0.92f, 0.95f, 1.0f}, shadow{0.0f, 0.0f, 0.05f};

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb c;
            const float fx = x + 0.5f, fy = y + 0.5f;
            if (fy < horizon) {
                c = Mix(skyTop, skyLow, fy / horizon);
                const float dx = fx - cx, dy = fy - horizon;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float below = (horizon - fy) / sunRadius;             // 1 at the top, 0 at the horizon
                // The gaps across the sun take 1.6 of every 4 pixels at the horizon and thin to
                // 0.25 as below nears 0.45.
                const bool band = below < 0.45f && std::fmod(horizon - fy, 4.0f) < 1.6f - below * 3.0f;
                if (d < sunRadius && !band) c = Mix(sunLow, sunTop, below);
            } else {
                // Floor grid in perspective, each line about one pixel wide: rays from the
                // vanishing point, and rows that crowd towards the horizon.
                const float dy = fy - horizon;
                const float ray = (fx - cx) / dy * 0.25f;
                const float slope = (fx - cx) / dy;
                // ray is whole where slope is a multiple of 4. The distance to the nearest ray is
                // measured sideways in pixels, then divided by the root to make it perpendicular;
                // without that, shallow rays would come out thin and broken.
                const float rayPixels =
                    std::fabs(ray - std::round(ray)) * dy * 4.0f / std::sqrt(1.0f + slope * slope);
                const bool onRay = dy > 2.5f && rayPixels < 0.6f;
                bool onRow = false;
                for (int n = 1; n <= 6 && !onRow; ++n)
                    onRow = std::fabs(dy - (height - horizon) * 1.6f / (n * n * 0.5f + 1.0f)) < 0.55f;
                c = (onRay || onRow) ? Mix(grid, floor, 0.6f * (1.0f - dy / (height - horizon))) : floor;
            }
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox)
                    if (LetterPixel(x + ox, y + oy, textLeft, textTop, scale)) c = shadow;
            if (LetterPixel(x, y, textLeft, textTop, scale)) c = ink;
            uint8_t* p = rgb + (static_cast<long>(y) * width + x) * 3;
            // Every mix factor lies between 0 and 1, so the result fits a byte; adding 0.5 rounds
            // to nearest.
            p[0] = static_cast<uint8_t>(c.r * 255.0f + 0.5f);
            p[1] = static_cast<uint8_t>(c.g * 255.0f + 0.5f);
            p[2] = static_cast<uint8_t>(c.b * 255.0f + 0.5f);
        }
    }
}

} // namespace setup
