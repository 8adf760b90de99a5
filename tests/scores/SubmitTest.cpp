// Score submission: the submitted score, the check text, the address and what reaches the browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "game/scores/Scores.h"
#include "tests/harness/RecordingSystem.h"
#include "tests/scores/ScoreFiles.h"

namespace {

// Follows a score table to the browser: the best sum is picked, the check is digested from the
// page's three strings with the name and score between them, and the name is percent-encoded into
// the address. SubmitScores passes that address to a system object, here a RecordingSystem that
// keeps it for comparison. Url and Decode let the tests look at the address and read the name back
// out of it.
const SubmitConfig kPage = {"scores.example", "a", "bc", "def"};

// A refused build gives "(none)", so a failed comparison shows the refusal instead of the buffer's
// contents.
std::string Url(const ScoreTable& t, const SubmitConfig& c = kPage)
{
    char url[512];
    return BuildSubmitUrl(t, c, url, sizeof url) ? std::string(url) : std::string("(none)");
}

// Undoes percent-encoding without using the code under test. In "a%20b" the '%' reads "20" as hex
// 32, a space; i then skips the two digits and the loop moves on to 'b'. A '%' without two
// characters after it is copied as it is.
std::string Decode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The largest difficulty counts, not the total: Easy's 500 + 700 = 1200 beats Hardcore's 800,
// while all together would be 2000.
TEST(Submit, BestOfTheThreeSums)
{
    const ScoreTable t = SampleTable();              // 1200, 0, 800
    EXPECT_EQ(SubmittedScore(t), 1200u);
    // MD5("aHracbc1200def"): prefix, name, middle, score, suffix.
    EXPECT_EQ(Url(t), "http://scores.example/sendscore.php?jmeno=Hrac&score=1200&check=3eafaac56d5bd7f9e0eb68a70433e50e");

    ScoreTable n = t;
    n.best[12] = 2000;                               // Normal now leads
    EXPECT_EQ(SubmittedScore(n), 2000u);
}

// Bytes from 0x80 up are encoded one by one as unsigned values, so 0xFF becomes "%FF" even where
// char is signed.
TEST(Submit, PercentEncodingKeepsOnlyUnreserved)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"&", "%26"},
        {"%", "%25"},
        {"=", "%3D"},
        {"+/?#", "%2B%2F%3F%23"},
        {"\"'`$;|<>\\", "%22%27%60%24%3B%7C%3C%3E%5C"},
        {"\x80\xC3\xA9\xFF", "%80%C3%A9%FF"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[64];
        ASSERT_TRUE(PercentEncode(c.in, out, sizeof out)) << c.in;
        EXPECT_STREQ(out, c.out);
    }
    // Too small a buffer gives false and an empty string, not a cut-off encoding that could be
    // mistaken for a whole one.
    char small[4];
    EXPECT_FALSE(PercentEncode("a b", small, sizeof small));   // "a%20b" needs 6 with its NUL
    EXPECT_STREQ(small, "");
    char exact[6];
    EXPECT_TRUE(PercentEncode("a b", exact, sizeof exact));
}

TEST(Submit, HostileNamesStayOneValue)
{
    const char* names[] = {
        "a&score=99999",  "x check=0", "100%", "k=v&jmeno=y", "\xE9\xC8\xFE\x80",
        "\"; rm -rf ~; \"", "$(reboot)", "`id` | sh", "-h --new-window", "a#frag?q=1",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ScoreTable t = SampleTable();
        // Clearing the field first removes "Hrac", and copying at most 19 bytes keeps the final
        // NUL.
        std::memset(t.name, 0, sizeof t.name);
        std::strncpy(t.name, name, sizeof t.name - 1);
        const std::string url = Url(t);
        const std::string head = "http://scores.example/sendscore.php?";
        ASSERT_EQ(url.compare(0, head.size(), head), 0) << url;
        for (char c : url)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~%:/?=&", c)) << url;
        // Exactly the three keys, in order, and the name comes back whole.
        std::vector<std::string> pairs;
        std::string query = url.substr(head.size());
        // Splits at each '&': the last pair has none after it, so substr takes the rest and p
        // becomes npos, which ends the loop.
        for (size_t p = 0; p != std::string::npos;) {
            const size_t amp = query.find('&', p);
            pairs.push_back(query.substr(p, amp == std::string::npos ? amp : amp - p));
            p = amp == std::string::npos ? amp : amp + 1;
        }
        ASSERT_EQ(pairs.size(), 3u) << url;
        EXPECT_EQ(pairs[0].rfind("jmeno=", 0), 0u);
        // The name "a&score=99999" must not add or change a score pair.
        EXPECT_EQ(pairs[1], "score=1200");
        EXPECT_EQ(pairs[2].rfind("check=", 0), 0u);
        EXPECT_EQ(pairs[2].size(), 6u + 32u);
        EXPECT_EQ(Decode(pairs[0].substr(6)), t.name);
        // One '=' is the key's own; those in a name such as "k=v&jmeno=y" must arrive as "%3D".
        EXPECT_EQ(std::count(pairs[0].begin(), pairs[0].end(), '='), 1);

        harness::RecordingSystem system;             // one call, one argument: the address itself
        SubmitScores(t, &system, kPage);
        ASSERT_EQ(system.urls.size(), 1u);
        EXPECT_EQ(system.urls[0], url);
        EXPECT_TRUE(system.runs.empty());
    }
}

TEST(Submit, NothingIsOpenedWithoutAHostOrAName)
{
    harness::RecordingSystem system;
    ScoreTable t = SampleTable();
    SubmitScores(t, &system, {"", "a", "bc", "def"});
    // Each host holds a character that would end the host part, split it or be illegal there.
    for (const char* host : {"evil.example/x?y=", "a b", "host\"", "user@host", "h#", "h\\x"})
        SubmitScores(t, &system, {host, "a", "bc", "def"});
    t.name[0] = '\0';
    SubmitScores(t, &system, kPage);                 // an empty name is never sent
    EXPECT_TRUE(system.urls.empty());
    SubmitScores(SampleTable(), nullptr, kPage);     // no system, no crash

    // A port and an IPv6 address are hosts too.
    EXPECT_EQ(Url(SampleTable(), {"127.0.0.1:8080", "a", "bc", "def"}).rfind("http://127.0.0.1:8080/sendscore.php?", 0), 0u);
    EXPECT_EQ(Url(SampleTable(), {"[::1]", "a", "bc", "def"}).rfind("http://[::1]/sendscore.php?", 0), 0u);
}

// Builds that name a page skip the test, since the call without a config would use that page.
TEST(Submit, BuiltInPageIsEmptyUnlessTheBuildNamesOne)
{
    const SubmitConfig c = BuiltInSubmitConfig();
    if (c.host[0]) GTEST_SKIP() << "this build names a score page: " << c.host;
    harness::RecordingSystem system;
    SubmitScores(SampleTable(), &system);
    EXPECT_TRUE(system.urls.empty());
    EXPECT_EQ(std::strlen(c.prefix), 1u);            // the page's protocol: 1, 2 and 3 characters
    EXPECT_EQ(std::strlen(c.middle), 2u);
    EXPECT_EQ(std::strlen(c.suffix), 3u);
}

} // namespace
