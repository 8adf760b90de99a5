// The demo campaign's generators: pictures, fonts, sounds, music, models, texts and stages.
// Everything comes from fixed seeds, so two runs write the same bytes.
#pragma once
#include <string>
#include <vector>

#include "tools/formats/Media.h"
#include "tools/formats/Model.h"
#include "tools/formats/Pak.h"

namespace demo {

// A small deterministic generator (64-bit LCG); the same seed gives the same sequence everywhere.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 6364136223846793005ull + 1442695040888963407ull) {}
    uint32_t Next() { s_ = s_ * 6364136223846793005ull + 1442695040888963407ull; return uint32_t(s_ >> 33); }
    float Unit() { return float(Next() & 0xFFFFFF) / float(0x1000000); }        // 0 <= x < 1
    float Range(float a, float b) { return a + (b - a) * Unit(); }
private:
    uint64_t s_;
};

// Text drawn with a real outline font (FreeType); false when the font cannot be opened.
class Typeface {
public:
    bool Open(const std::string& path);
    ~Typeface();
    // Draws UTF-32 text with its baseline at y, blending colour by coverage; returns the advance.
    int Draw(fmt::Image* img, const std::u32string& text, int px, int x, int y, const uint8_t rgb[3]) const;
    int Measure(const std::u32string& text, int px) const;
    // A 256 x 256 glyph image (white on black) with its glyph table for the cp1250 bytes.
    // A 256 x 256 glyph image and its table, every glyph px pixels high in cells of cellHeight;
    // the characters of large (if any) at largePx instead, on the same baseline.
    void BuildFont(int px, int cellHeight, fmt::Image* img, fmt::GlyphTable* table, int* missing,
                   const char* large = nullptr, int largePx = 0) const;
private:
    void* lib_ = nullptr;
    void* face_ = nullptr;
};

// The demo fonts' glyph sizes in texels (a glyph shows at its texel size times the text scale).
constexpr int         NormalFontPx   = 18, NormalFontCell = 22;
constexpr int         BigFontPx      = 13, BigFontCell = 36, BigFontLargePx = 40;
constexpr const char* BigFontLarge   = "0123456789-";

std::u32string Cp1250ToUtf32(const std::string& bytes);
std::u32string U(const char* utf8);                   // UTF-8 literal to UTF-32

struct Output {
    std::vector<fmt::PakEntry> data, objects, sounds, textures;
    std::vector<std::pair<std::string, fmt::Bytes>> maps;            // file name, bytes
    std::vector<std::pair<std::string, std::vector<int16_t>>> music; // file name, stereo 22050 Hz
};

bool MakeArt(const Typeface& sans, const Typeface& bold, Output* out, std::string* error);
// The desktop icon: the emblem of the title screen, size x size, on a transparent ground.
fmt::Image MakeIcon(int size);
void MakeSounds(Output* out);
void MakeMusic(Output* out);
bool MakeModels(Output* out, std::string* error);
bool MakeTexts(Output* out, std::string* error);
// The level texts, with the stage files from the box-room sources, or from the brush maps.
bool MakeStages(Output* out, std::string* error, bool brushMaps = false);
// The stage files of every stage compiled from its brush map instead (maps only, no placements).
bool MakeBrushStages(Output* out, std::string* error);

// The whole campaign in memory: fonts opened from the system's DejaVu files, every generator run.
// Tests of the game's loaders can take their content from here; false with a message.
bool MakeCampaign(Output* out, std::string* error);
// Writes data/*.pak, maps/, music/ (unless withMusic is false), sources/ and an empty Screenshots/
// under dir; log prints the archive sizes when set.
bool WriteCampaign(const Output& campaign, const std::string& dir, bool withMusic, bool log, std::string* error);

// Level and stage numbers of every stage the campaign has, and the source text of one.
std::vector<std::pair<int, int>> StageList();
std::string StageSourceText(int level, int stage);
// The same stage as a brush map (.map, the standard format) with its architecture, for the editor;
// props, when set, gets the bounds of every brush of the props along the halls' walls (game axes).
struct PropBounds { int lo[3], hi[3]; };
std::string BrushStageText(int level, int stage, std::vector<PropBounds>* props = nullptr);

} // namespace demo
