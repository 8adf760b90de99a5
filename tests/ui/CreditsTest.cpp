// credits.txt reading and the level bonuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ui/Menu.h"

namespace {

// Feeds short credits texts to ParseCredits and compares the stored entries, text and colour, with
// expected ones, then checks the level bonus arithmetic. Parse turns the parser's fixed array into
// a vector of Line, which GoogleTest can compare and print. The cut and overflow cases also read
// the counters of a CreditsReport.
struct Line {
    std::string text;
    int r, g, b;
    bool operator==(const Line& o) const { return text == o.text && r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& o, const Line& l)
{
    return o << "{\"" << l.text << "\", " << l.r << ", " << l.g << ", " << l.b << "}";
}

std::vector<Line> Parse(const std::string& text, uint8_t music = 100, CreditsReport* report = nullptr)
{
    // Static, so the array is shared by all calls; only the first n entries belong to this one and
    // are copied out.
    static CreditsLine lines[MaxCreditsLines];
    int n = ParseCredits(text.data(), text.size(), music, lines, report);
    std::vector<Line> out;
    for (int i = 0; i < n; ++i) out.push_back({lines[i].text, lines[i].r, lines[i].g, lines[i].b});
    return out;
}

// Words are stored with a space before each, hence the leading blanks. *line drops the words
// gathered so far but keeps the colour. Colour numbers wrap to a byte: 256 becomes 0, -1 becomes
// 255 and 300 becomes 44.
TEST(Credits, EntriesMarkersAndLines)
{
    struct Case { const char* name; std::string text; std::vector<Line> lines; };
    const Case cases[] = {
        {"white line", "* 255 255 255 Hello world", {{" Hello world", 255, 255, 255}}},
        {"*line clears", "*m 0 255 0 A *line B", {{" B", 0, 255, 0}}},
        {"empty line", "* 0 0 0 *line", {{"", 0, 0, 0}}},
        {"tokens before the first marker are skipped", "title words\n\n* 1 2 3 x", {{" x", 1, 2, 3}}},
        {"*end stops and is not stored", "* 1 1 1 a\n* 2 2 2 *end\n* 3 3 3 c", {{" a", 1, 1, 1}}},
        {"*end later in the words is a word", "* 1 1 1 a *end", {{" a *end", 1, 1, 1}}},
        {"numbers that cannot be read stop", "* 1 1 1 a\n* 1 x 1 b\n* 2 2 2 c", {{" a", 1, 1, 1}}},
        {"numbers are kept as bytes", "* 256 -1 300 z", {{" z", 0, 255, 44}}},
        {"no marker at all", "just words", {}},
        {"the end of the data ends the last entry", "* 5 6 7 last words", {{" last words", 5, 6, 7}}},
        {"an entry without words", "* 9 9 9\n* 8 8 8 w", {{"", 9, 9, 9}, {" w", 8, 8, 8}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.lines) << c.name;
}

TEST(Credits, WithMusicForbiddenAMusicBlockDisappears)
{
    // *mm opens the block and the *m entries after it go too, until a plain * ends it. The last *m
    // stands outside a block and stays even when music is 255.
    const std::string text = "* 1 1 1 before\n*mm 2 2 2 music by\n*m 3 3 3 someone\n*m 3 3 3 else\n* 4 4 4 after\n"
                             "*m 5 5 5 kept\n";
    EXPECT_EQ(Parse(text, 255), (std::vector<Line>{{" before", 1, 1, 1}, {" after", 4, 4, 4}, {" kept", 5, 5, 5}}));
    EXPECT_EQ(Parse(text, 0).size(), 6u);            // music off, not forbidden: all of it
}

TEST(Credits, LongWordsAndLinesAreCutAndFiveHundredAreKept)
{
    CreditsReport rep;
    const std::string word(60, 'w');
    std::vector<Line> lines = Parse("* 1 1 1 " + word, 100, &rep);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, " " + std::string(CreditsTokenMax, 'w'));
    EXPECT_EQ(rep.cutTokens, 1);

    std::string many = "* 1 1 1";
    for (int i = 0; i < 30; ++i) many += " abcd";    // 150 characters
    lines = Parse(many, 100, &rep);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.size(), size_t(CreditsTextMax));
    EXPECT_EQ(lines[0].text.substr(0, 10), " abcd abcd");
    EXPECT_EQ(rep.cutTexts, 1);

    std::string text;
    // Entries n0 to n501, two more than fit; the last one kept is n499, the 500th.
    for (int i = 0; i < 502; ++i) text += "* 1 2 3 n" + std::to_string(i) + "\n";
    lines = Parse(text, 100, &rep);
    ASSERT_EQ(lines.size(), size_t(MaxCreditsLines));
    EXPECT_EQ(lines.back().text, " n499");
    EXPECT_TRUE(rep.tooMany);
}

TEST(LevelBonuses, TimeLifeLoadingAndSmash)
{
    // The clock is in milliseconds, the bonus time in seconds. Half the time used gives 850, not
    // 800, so the bonus does not fall in a straight line from 1600 to 0.
    EXPECT_EQ(TimeBonus(60000, 120), 850u);
    EXPECT_EQ(TimeBonus(120000, 120), 0u);
    EXPECT_EQ(TimeBonus(500000, 120), 0u);
    EXPECT_EQ(TimeBonus(0, 120), 1600u);
    EXPECT_EQ(TimeBonus(5, 0), 0u);
    EXPECT_EQ(TimeBonus(0, 65535), 1600u);           // long bonus times do not wrap
    // 32767500 ms is exactly half of 65535 s, so the result matches 60000 of 120.
    EXPECT_EQ(TimeBonus(32767500, 65535), 850u);                  // no bonus time: no bonus and no division by zero

    LevelBonuses b = ComputeLevelBonuses(3, 1, 60000, 120, 80, false, false);
    EXPECT_EQ((std::vector<int>{b.level, b.time, b.smash, b.life, b.noLoading, b.showNoLoading}),
              (std::vector<int>{600, 850, 0, 160, 0, 0}));
    b = ComputeLevelBonuses(3, 2, 60000, 120, 80, false, true);
    EXPECT_EQ((std::vector<int>{b.smash, b.noLoading, b.showNoLoading}), (std::vector<int>{500, 500, 1}));
    // 600 + 850 + 500 + 160 + 500 makes 2610.
    EXPECT_EQ(b.Total(), 600u + 850u + 500u + 160u + 500u);
    // Only the sixth argument differs from the call before: the no-loading bonus drops to 0, yet
    // its line is still shown.
    b = ComputeLevelBonuses(3, 2, 60000, 120, 80, true, true);
    EXPECT_EQ((std::vector<int>{b.noLoading, b.showNoLoading}), (std::vector<int>{0, 1}));
}

} // namespace
