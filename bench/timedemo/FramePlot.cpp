// frameplot: the frame times of a timedemo CSV (timedemo --csv) drawn as a PNG, one panel per lap.
// A grey column per frame (blue where it is play), red for the passes that changed the stage or
// the mode (clipped at the top when taller), a green line at the median and an orange one at
// three times the median of the frames outside the changes; the grid and its labels in ms.
//
//     frameplot FRAMES.csv PLOT.png
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/formats/Media.h"

namespace {

struct Row {
    int    lap = 0;
    double ms = 0;
    char   kind = 'p';                               // first letter of the kind
};

constexpr int PanelWidth = 1200, PanelHeight = 240, Margin = 40;

// Digits and the point, 3 x 5, a row per byte of three bits.
const uint8_t Glyphs[11][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {0, 0, 0, 0, 2},
};

void Fill(fmt::Image* img, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b)
{
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, img->width), y1 = std::min(y1, img->height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) img->Set(x, y, r, g, b);
}

void Label(fmt::Image* img, int x, int y, const std::string& text)
{
    for (char c : text) {
        const int glyph = c == '.' ? 10 : c - '0';
        if (glyph < 0 || glyph > 10) continue;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (Glyphs[glyph][row] & (4 >> col)) Fill(img, x + col * 2, y + row * 2, x + col * 2 + 2, y + row * 2 + 2, 0, 0, 0);
        x += 8;
    }
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[(v.size() - 1) / 2];
}

// A grid step of 1, 2 or 5 times a power of ten giving about four lines.
double GridStep(double top)
{
    const double raw = top / 4, p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

void DrawLap(fmt::Image* img, int top, const std::vector<Row>& rows)
{
    std::vector<double> steady;
    for (const Row& r : rows)
        if (r.kind != 'c') steady.push_back(r.ms);
    const double median = Median(steady);
    double high = *std::max_element(steady.begin(), steady.end());
    high = std::max(high, 3.3 * median) * 1.05;
    const int x0 = Margin, x1 = PanelWidth - 10, y0 = top + 10, y1 = top + PanelHeight - 10;
    Fill(img, x0, y0, x1, y1, 250, 250, 250);
    auto yOf = [&](double ms) { return y1 - int(std::lround(ms / high * (y1 - y0))); };
    const double step = GridStep(high);
    for (double ms = step; ms < high; ms += step) {
        Fill(img, x0, yOf(ms), x1, yOf(ms) + 1, 215, 215, 215);
        char text[32];
        std::snprintf(text, sizeof text, step < 1 ? "%.1f" : "%.0f", ms);
        Label(img, 2, yOf(ms) - 5, text);
    }
    const double perPixel = double(rows.size()) / (x1 - x0);
    for (int x = x0; x < x1; ++x) {
        // The tallest frame under the column, red if a change is among them.
        const size_t a = size_t((x - x0) * perPixel), b = std::max(a + 1, size_t((x + 1 - x0) * perPixel));
        double ms = 0;
        bool change = false, play = false;
        for (size_t i = a; i < b && i < rows.size(); ++i) {
            ms = std::max(ms, rows[i].ms);
            change |= rows[i].kind == 'c';
            play |= rows[i].kind == 'p';
        }
        if (a >= rows.size()) break;
        const int y = std::max(yOf(ms), y0);
        if (change) Fill(img, x, y, x + 1, y1, 220, 30, 30);
        else if (play) Fill(img, x, y, x + 1, y1, 60, 90, 200);
        else Fill(img, x, y, x + 1, y1, 150, 150, 150);
    }
    Fill(img, x0, yOf(median), x1, yOf(median) + 1, 0, 160, 0);
    Fill(img, x0, yOf(3 * median), x1, yOf(3 * median) + 1, 240, 140, 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: frameplot FRAMES.csv PLOT.png\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::string line;
    std::vector<std::vector<Row>> laps;
    std::getline(in, line);                          // the header
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string lap, frame, ms, kind;
        if (!std::getline(s, lap, ',') || !std::getline(s, frame, ',') || !std::getline(s, ms, ',') ||
            !std::getline(s, kind, ',') || kind.empty())
            continue;
        const int n = std::atoi(lap.c_str());
        if (n < 1 || n > 16) continue;
        if (int(laps.size()) < n) laps.resize(n);
        laps[n - 1].push_back({n, std::atof(ms.c_str()), kind[0]});
    }
    laps.erase(std::remove_if(laps.begin(), laps.end(), [](const std::vector<Row>& l) { return l.empty(); }), laps.end());
    if (laps.empty()) {
        std::fprintf(stderr, "frameplot: %s holds no frames\n", argv[1]);
        return 1;
    }
    fmt::Image img(PanelWidth, PanelHeight * int(laps.size()));
    Fill(&img, 0, 0, img.width, img.height, 255, 255, 255);
    for (size_t i = 0; i < laps.size(); ++i) DrawLap(&img, int(i) * PanelHeight, laps[i]);
    fmt::Bytes png;
    fmt::WritePng(img, &png);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    if (!out) {
        std::fprintf(stderr, "frameplot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
