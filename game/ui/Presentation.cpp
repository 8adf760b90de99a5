// Timing of the presentation screens (level complete, credits, intro, ending), the credits file
// and the level bonuses.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/core/Log.h"
#include "game/core/Pak.h"
#include "game/core/Settings.h"
#include "game/shell/Game.h"

namespace {

// A mode packs a screen and a phase as phase x 20 + screen: 46 is screen 6 in phase 2.
int BaseMode(uint8_t mode) { return mode % 20; }
int PhaseOf(uint8_t mode) { return mode / 20; }

// The match is exact, so "*end" and "*line" are not markers and reach the text loop of
// ParseCredits.
bool IsMarker(const char* t) { return !std::strcmp(t, "*") || !std::strcmp(t, "*m") || !std::strcmp(t, "*mm"); }

// Whitespace-separated tokens, each cut to CreditsTokenMax characters.
struct Tokens {
    const char* p;
    // Bounds the scan, so the data needs no terminating zero.
    const char* end;
    int*        cut;
    // The output needs CreditsTokenMax + 1 bytes. Zero bytes count as whitespace, and at the end
    // of the data the output is left untouched.
    bool Next(char* out)
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f' || *p == 0))
            ++p;
        if (p >= end) return false;
        int n = 0;
        bool longer = false;
        while (p < end && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f' || *p == 0)) {
            if (n < CreditsTokenMax) out[n++] = *p;
            else longer = true;
            // Moves on even when the character is dropped, so the tail of a long word does not
            // turn up as another token.
            ++p;
        }
        out[n] = '\0';
        if (longer) ++*cut;
        return true;
    }
};

// The whole token must be a decimal number: "12a" is refused and the output stays unchanged.
bool ReadNumber(const char* t, int* out)
{
    char* e = nullptr;
    long v = std::strtol(t, &e, 10);
    if (e == t || *e != '\0') return false;
    *out = static_cast<int>(v);
    return true;
}

struct Mark { uint32_t at; const char* left; const char* right; int minDifficulty; uint32_t skipTo; };
// Times in milliseconds, in ascending order because UpdatePresentation walks the table once per
// frame. Each skipTo lies 1 ms past the next mark, so that mark fires in the same pass.
constexpr Mark EndingMarks[] = {
    {11100, "outro21.jpg", "outro22.jpg", 0, 0},
    {21100, "outro51.jpg", "outro52.jpg", 1, 31101},
    {31100, "outro41.jpg", "outro42.jpg", 1, 41101},
    {41100, "outro31.jpg", "outro32.jpg", 0, 0},
    {51100, "outro71.jpg", "outro72.jpg", 2, 61101},
    {61100, "outro61.jpg", "outro62.jpg", 0, 0},
};

} // namespace

// An entry is a marker, three colour numbers, then words up to the next marker. Text before the
// first marker is ignored, and an entry whose numbers are missing or malformed ends the parse,
// keeping the lines stored so far.
int ParseCredits(const char* data, size_t size, uint8_t musicSetting, CreditsLine* lines, CreditsReport* report)
{
    CreditsReport local;
    CreditsReport& rep = report ? *report : local;
    rep = CreditsReport{};
    if (!data) return 0;
    Tokens tok{data, data + size, &rep.cutTokens};
    char t[CreditsTokenMax + 1];

    bool have = false;                               // t holds a marker
    while (tok.Next(t))
        if (IsMarker(t)) { have = true; break; }

    int count = 0;
    bool skipping = false;
    while (have) {
        char marker[4] = {};
        // Copied because the token buffer is reused for the numbers and words that follow.
        std::memcpy(marker, t, std::strlen(t) < 3 ? std::strlen(t) : 3);
        int rgb[3];
        bool numbers = true;
        for (int& c : rgb)
            if (!tok.Next(t) || !ReadNumber(t, &c)) { numbers = false; break; }
        if (!numbers) break;

        char text[CreditsTextMax + 1] = {};
        size_t len = 0;
        bool cut = false, first = true, stop = false;
        // Stays false if the data runs out, so the last entry is still stored before the loop
        // ends.
        have = false;
        while (tok.Next(t)) {
            if (IsMarker(t)) { have = true; break; }
            // Ends the credits only as the first word after the numbers, and that entry is
            // dropped. Later in a text it is an ordinary word.
            if (first && !std::strcmp(t, "*end")) { stop = true; break; }
            first = false;
            // Counts the word plus a space in front, so a stored text begins with a space: "Hello
            // World" becomes " Hello World", 12 characters.
            size_t add = std::strlen(t) + 1;
            if (len + add > CreditsTextMax) {
                cut = true;
                // Fills what is left: with 4 characters free, a space and three letters go in.
                // Once full, this is 0 and further words are dropped.
                add = CreditsTextMax - len;
            }
            if (add > 0) {
                text[len] = ' ';
                std::memcpy(text + len + 1, t, add - 1);
                len += add;
                text[len] = '\0';
            }
            // Throws away the text gathered so far. On its own it leaves an empty line, which
            // takes up a row but is not counted as visible.
            if (!std::strcmp(t, "*line")) {
                len = 0;
                text[0] = '\0';
            }
        }
        if (stop) break;
        // With music setting 255, skipping starts at "*mm" and lasts until a plain "*", so "*m"
        // entries in between are left out too.
        if (musicSetting == 255 && !std::strcmp(marker, "*mm")) skipping = true;
        else if (!std::strcmp(marker, "*")) skipping = false;
        if (skipping) continue;
        // Tested after skipping, so left-out entries use no room and do not raise the flag.
        if (count == MaxCreditsLines) { rep.tooMany = true; break; }
        if (cut) ++rep.cutTexts;
        CreditsLine& line = lines[count++];
        std::memcpy(line.text, text, len + 1);
        line.r = static_cast<uint8_t>(rgb[0]);
        line.g = static_cast<uint8_t>(rgb[1]);
        line.b = static_cast<uint8_t>(rgb[2]);
    }
    return count;
}

// Falls evenly from 1600 at time 0 towards 100 at the limit, then drops to 0. With 60 seconds
// allowed, 30000 ms gives 750 + 100 = 850.
uint32_t TimeBonus(uint32_t clockMs, uint16_t bonusSeconds)
{
    const uint64_t b = bonusSeconds;                 // 64 bits: 1500000 x b passes 32 bits from 2864 s
    // Also catches a limit of 0 seconds, which would otherwise divide by zero.
    if (clockMs >= 1000u * b) return 0;
    return static_cast<uint32_t>((1500000u * b - 1500u * uint64_t(clockMs)) / (1000u * b) + 100u);
}

// Level 3, stage 2, health 80 and no checkpoint restart give 600 for the level, 160 for life and
// 500 for not loading.
LevelBonuses ComputeLevelBonuses(int level, int stage, uint32_t clockMs, uint16_t bonusSeconds, int health,
                                 bool checkpointRestart, bool enemiesDown)
{
    LevelBonuses b = {};
    b.level = level * 200;
    b.time = static_cast<int32_t>(TimeBonus(clockMs, bonusSeconds));
    b.smash = enemiesDown ? 500 : 0;
    b.life = health * 2;
    b.showNoLoading = stage != 1;
    b.noLoading = (!b.showNoLoading || checkpointRestart) ? 0 : level * 100 + 200;
    return b;
}

void Game::LoadCredits()
{
    // Frees the former list and sets the count to 0, so a missing or unreadable file leaves an
    // empty list.
    FreeCredits();
    menu.credits = new CreditsLine[MaxCreditsLines];
    menu.scroll = 0.0f;
    FILE* pak = PakOpen("data\\data.pak");
    uint32_t size = pak ? PakFind(pak, "credits.txt") : 0;
    if (size == 0) {
        PakClose(pak);
        return;
    }
    char* text = new char[size];
    bool whole = std::fread(text, 1, size, pak) == size;
    PakClose(pak);
    if (whole) {
        CreditsReport rep;
        menu.creditsCount = ParseCredits(text, size, gSettings.music, menu.credits, &rep);
        if (rep.cutTokens) LogWarning("credits.txt: %d slov delsich nez %d znaku bylo zkraceno.", rep.cutTokens, CreditsTokenMax);
        if (rep.cutTexts) LogWarning("credits.txt: %d radku delsich nez %d znaku bylo zkraceno.", rep.cutTexts, CreditsTextMax);
        if (rep.tooMany) LogWarning("credits.txt: vic nez %d radku, zbytek vynechan.", MaxCreditsLines);
    }
    delete[] text;
}

void Game::FreeCredits()
{
    delete[] menu.credits;
    menu.credits = nullptr;
    menu.creditsCount = 0;
}

namespace {

// Credits lines drawn this frame at the given scroll; the same rule the drawing uses.
int VisibleCreditsLines(const MenuState& m, int base, int32_t h)
{
    const int32_t top = base == 18 ? 128 : 228;
    int drawn = 0;
    for (int i = 0; i < m.creditsCount; ++i) {
        // Rows are 35 pixels apart and rise from the bottom edge. At height 768 and scroll 100 the
        // first rows stand at 668, 703, 738 and 773; the last is still below the limit of 748.
        int32_t y = static_cast<int32_t>(35.0f * i + h - m.scroll);
        if (m.credits[i].text[0] && y > top - 128 && y < h - 20) ++drawn;
    }
    return drawn;
}

} // namespace

void Game::UpdatePresentation(bool confirm)
{
    const int base = BaseMode(mode), phase = PhaseOf(mode);
    const int32_t h = gSettings.height;
    const int32_t ft = frameClock.frameTime;
    const uint32_t t = static_cast<uint32_t>(modeTimer);

    switch (base) {
    case 6:
        if (phase != 2 && confirm) {
            // An out-of-range difficulty falls back to 0, keeping the index into the scores within
            // the three groups of ten.
            const int d = difficulty >= 0 && difficulty <= 2 ? difficulty : 0;
            MenuLeave(level == 7 && scores.best[d * 10 + 6] == 0 ? 17 : 5);
        }
        break;
    case 8:
    case 18:
        // 0.05 pixels per millisecond, so one 35 pixel row passes in 700 ms.
        menu.scroll += static_cast<float>(ft) * 0.05f;
        // At scroll 0 no row has entered the screen yet. Without the 50 pixel minimum, one second
        // of scrolling, the screen would end at once.
        if (phase != 2 && ((VisibleCreditsLines(menu, base, h) == 0 && menu.scroll > 50.0f) || (phase == 0 && confirm)))
            MenuLeave(base == 18 ? 5 : 3);
        break;
    case 12:
        if (t > 4000 || confirm) { mode = 14; modeTimer = 0; }
        break;
    case 14:
        if (t > 2000 || confirm) {
            mode = 15;
            if (menu.panels) menu.panels->SetPanelTexture(menu.left, "partnerlogo.jpg", 0, nullptr, true);
            modeTimer = 0;
            ResetFrameClock(true);
        }
        break;
    case 15:
        if (t > 4000 || confirm) { mode = 16; modeTimer = 0; }
        break;
    case 16:
        if (phase == 0 && (t > 2000 || confirm)) MenuLeave(13);
        break;
    case 13:
        if (phase == 0 && (t > 8000 || confirm)) MenuLeave(23);
        break;
    case 17: {
        // The timer as it stood a frame ago, held at 0 because the unsigned subtraction would
        // wrap.
        const uint32_t before = t > static_cast<uint32_t>(ft) ? t - static_cast<uint32_t>(ft) : 0;
        uint32_t now = t;
        for (const Mark& m : EndingMarks) {
            // Fires when the mark lies in the span since the last frame, so a long frame cannot
            // step over it: from 11090 to 11110 passes 11100 once.
            if (!(before < m.at && m.at <= now)) continue;
            if (difficulty >= m.minDifficulty) {
                if (menu.panels) {
                    menu.panels->SetPanelTexture(menu.left, m.left, 0, nullptr, true);
                    menu.panels->SetPanelTexture(menu.right, m.right, 0, nullptr, true);
                }
            } else {
                // Moving the time forward lets later marks match in this same loop. At difficulty
                // 0, mark 21100 jumps to 31101, mark 31100 then jumps to 41101, and mark 41100
                // sets its pictures.
                now = m.skipTo;
            }
        }
        if (confirm && phase == 0) {
            // Position within a ten-second block. Confirming at 11500 jumps to 11980, and at 15000
            // to 20000, which is before the next mark at 21100, so no picture change is missed.
            const uint32_t d = now % 10000;
            if (d >= 1100 && d <= 1980) now = now - d + 1980;
            else if (d > 3000 && now < 60000) now = now - d + 10000;
        }
        modeTimer = static_cast<int32_t>(now);
        if (now > 64000) {
            mode = 18;
            // Must come before the credits screen runs, as it also sets the scroll back to 0.
            LoadCredits();
            modeTimer = 0;
        }
        break;
    }
    default:
        break;
    }
}
