/*
 * Turns the score table into a web address and hands it to the system to open. SubmitScores calls
 * BuildSubmitUrl, which checks the host and the name, takes the largest sum from SubmittedScore,
 * hashes a text made of the name, that score and the configured parts, and percent-encodes the
 * values into the address. When one of these steps fails, the address is left empty and nothing is
 * opened.
 */
#include <cstdio>
#include <cstring>

#include "game/scores/Scores.h"
#include "platform/system/System.h"

// Set by the build (game/scores/CMakeLists.txt); no score page is built in.
#ifndef TORV_SCORE_HOST
#define TORV_SCORE_HOST ""
#endif
#ifndef TORV_SCORE_CHECK_PREFIX
#define TORV_SCORE_CHECK_PREFIX ""
#endif
#ifndef TORV_SCORE_CHECK_MIDDLE
#define TORV_SCORE_CHECK_MIDDLE ""
#endif
#ifndef TORV_SCORE_CHECK_SUFFIX
#define TORV_SCORE_CHECK_SUFFIX ""
#endif

namespace {

bool Unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// A host name, an IPv4 address, or a bracketed IPv6 address, each with an optional port:
// nothing that could end the authority part of the address.
bool PlainHost(const char* host)
{
    if (!host || !*host) return false;
    for (const char* p = host; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == ':' || c == '[' || c == ']';
        if (!ok) return false;
    }
    return true;
}

} // namespace

SubmitConfig BuiltInSubmitConfig()
{
    return {TORV_SCORE_HOST, TORV_SCORE_CHECK_PREFIX, TORV_SCORE_CHECK_MIDDLE, TORV_SCORE_CHECK_SUFFIX};
}

uint32_t SubmittedScore(const ScoreTable& t)
{
    uint32_t best = 0;
    for (int d = 0; d < Difficulties; ++d)
        if (ScoreSum(t, d) > best) best = ScoreSum(t, d);
    return best;
}

bool PercentEncode(const char* text, char* out, size_t outSize)
{
    static const char kHex[] = "0123456789ABCDEF";
    if (!out || outSize == 0) return false;
    size_t n = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        // Unsigned, so that a byte such as 0xE1 gives the digits E and 1 instead of a negative
        // index into kHex.
        const unsigned char c = static_cast<unsigned char>(*p);
        const size_t need = Unreserved(c) ? 1 : 3;
        // The >= keeps one byte for the NUL: a space needs 3, so it fits in an outSize of 4 but
        // not of 3.
        if (n + need >= outSize) {
            out[0] = '\0';
            return false;
        }
        if (need == 1) {
            out[n++] = static_cast<char>(c);
        } else {
            out[n++] = '%';
            out[n++] = kHex[c >> 4];
            out[n++] = kHex[c & 15];
        }
    }
    out[n] = '\0';
    return true;
}

bool BuildSubmitUrl(const ScoreTable& t, const SubmitConfig& config, char* out, size_t outSize)
{
    if (!out || outSize == 0) return false;
    out[0] = '\0';
    char name[ScoreNameBytes];
    std::memcpy(name, t.name, sizeof name);
    name[ScoreNameBytes - 1] = '\0';
    if (!PlainHost(config.host) || !name[0]) return false;

    char score[16];
    std::snprintf(score, sizeof score, "%u", static_cast<unsigned>(SubmittedScore(t)));
    char text[256];
    const int textLen = std::snprintf(text, sizeof text, "%s%s%s%s%s", config.prefix ? config.prefix : "", name,
                                      config.middle ? config.middle : "", score, config.suffix ? config.suffix : "");
    // snprintf returns the length it wanted, so a cut text is refused here instead of being
    // hashed.
    if (textLen < 0 || static_cast<size_t>(textLen) >= sizeof text) return false;
    char check[CheckHexBytes];
    MakeCheck(text, check);

    // Three output bytes per input byte is the worst case: 19 name characters give 57 and a NUL,
    // within 60.
    char jmeno[ScoreNameBytes * 3], scoreValue[sizeof score * 3], checkValue[CheckHexBytes * 3];
    if (!PercentEncode(name, jmeno, sizeof jmeno) || !PercentEncode(score, scoreValue, sizeof scoreValue) ||
        !PercentEncode(check, checkValue, sizeof checkValue))
        return false;
    // The host goes in as it is, without encoding, which is why PlainHost has to pass first.
    const int len = std::snprintf(out, outSize, "http://%s/sendscore.php?jmeno=%s&score=%s&check=%s", config.host,
                                  jmeno, scoreValue, checkValue);
    if (len < 0 || static_cast<size_t>(len) >= outSize) {
        out[0] = '\0';
        return false;
    }
    return true;
}

void SubmitScores(const ScoreTable& t, sys::System* system) { SubmitScores(t, system, BuiltInSubmitConfig()); }

void SubmitScores(const ScoreTable& t, sys::System* system, const SubmitConfig& config)
{
    // Beside the host the address takes at most 141 characters, which leaves 370 for the host and
    // one for the NUL.
    char url[512];
    if (!system || !BuildSubmitUrl(t, config, url, sizeof url)) return;
    system->OpenUrl(url);
}
