/*
 * Stores the settings and the score table as fixed byte layouts and computes the digest that goes
 * with the scores. WriteScores and ReadScores both build a text with ScoreCheckText and hash it
 * with Md5Hex, so both must be given the same c1 and c2. ReadScores fills s before it compares, so
 * a false return can leave the rejected values there.
 */
#include "tools/formats/Records.h"

#include <cstdio>

namespace fmt {

void WriteSettings(const Settings& s, Bytes* out) {
    ByteWriter w;
    w.I32(s.width); w.I32(s.height);
    // The order of this list is the file layout, and ReadSettings repeats it as pointers, so both
    // must change together. Sizes, flags and reserved bytes make 8 + 34 + 2 = 44, and the presets
    // bring the record to 48.
    const uint8_t flags[] = {s.windowed, s.lights, s.vsync, s.safemode, s.hwvertex, s.fps, s.mip, s.flares,
                             s.bird, s.updatevb, s.wireframe, s.fly, s.skybox, s.hud, s.invulnerable,
                             s.allweapons, s.mesh, s.meshfastlock, s.backface, s.frustrum, s.pvs,
                             s.dynamicvb, s.dynamicib, s.fastlock, s.bodies, s.music, s.sound,
                             s.effects, s.clear, s.logging, s.fsaa, s.colors, s.textures, s.models};
    w.Raw(flags, sizeof flags);
    w.Raw(s.reserved, 2);
    w.Raw(s.presets, 4);
    *out = w.Take();
}

bool ReadSettings(const Bytes& data, Settings* s, std::string* error) {
    if (data.size() < SettingsBytes) { if (error) *error = "shorter than 44 bytes"; return false; }
    ByteReader r(data);
    s->width = r.I32(); s->height = r.I32();
    uint8_t* flags[] = {&s->windowed, &s->lights, &s->vsync, &s->safemode, &s->hwvertex, &s->fps, &s->mip,
                        &s->flares, &s->bird, &s->updatevb, &s->wireframe, &s->fly, &s->skybox, &s->hud,
                        &s->invulnerable, &s->allweapons, &s->mesh, &s->meshfastlock, &s->backface,
                        &s->frustrum, &s->pvs, &s->dynamicvb, &s->dynamicib, &s->fastlock, &s->bodies,
                        &s->music, &s->sound, &s->effects, &s->clear, &s->logging, &s->fsaa, &s->colors,
                        &s->textures, &s->models};
    for (uint8_t* f : flags) *f = r.U8();
    r.Take(s->reserved, 2);
    // A 44-byte record ends before the presets, which then keep what the caller's Settings held.
    // Bytes past 48 are ignored.
    if (r.Remaining() >= 4) r.Take(s->presets, 4);
    return r.Ok();
}

namespace {

// Running MD5 state. Block folds one 64-byte chunk into h, and chunks must come in message order;
// after the last one h is the digest.
struct Md5 {
    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

    // c must be 1 to 31, since a shift by 32 is undefined; the values in S run from 4 to 23.
    static uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

    void Block(const uint8_t* p) {
        static const uint32_t K[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        static const int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        uint32_t m[16];
        // Built byte by byte, low byte first, so the host's byte order does not matter.
        for (int i = 0; i < 16; ++i)
            m[i] = uint32_t(p[i * 4]) | uint32_t(p[i * 4 + 1]) << 8 | uint32_t(p[i * 4 + 2]) << 16 | uint32_t(p[i * 4 + 3]) << 24;
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            // g picks the message word. Each round of 16 steps uses every word once, in its own
            // stride: step 17 takes (5 * 17 + 1) % 16 = 6.
            int g;
            if (i < 16)      { f = (b & c) | (~b & d); g = i; }
            else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) % 16; }
            else if (i < 48) { f = b ^ c ^ d;          g = (3 * i + 5) % 16; }
            else             { f = c ^ (b | ~d);       g = (7 * i) % 16; }
            // The old d becomes the next a, but a is still needed in the sum for b, so d waits in
            // t and a is replaced last.
            uint32_t t = d;
            d = c;
            c = b;
            b = b + Rotl(a + f + K[i] + m[g], S[i]);
            a = t;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d;
    }
};

} // namespace

std::string Md5Hex(const std::string& text) {
    Md5 md;
    Bytes msg(text.begin(), text.end());
    // Taken before the padding, because the stored length is that of the text alone.
    uint64_t bits = uint64_t(msg.size()) * 8;
    // A 3-byte text gets 0x80 and 52 zeros to reach 56, then 8 length bytes: one block. A 56-byte
    // text has no room left for the length, so it is padded to 120 and takes two.
    msg.push_back(0x80);
    while (msg.size() % 64 != 56) msg.push_back(0);
    for (int i = 0; i < 8; ++i) msg.push_back(uint8_t(bits >> (8 * i)));
    for (size_t i = 0; i < msg.size(); i += 64) md.Block(&msg[i]);
    char out[33];
    // Each call also writes a NUL that the next one overwrites; the last lands in out[32].
    for (int i = 0; i < 16; ++i) std::snprintf(out + i * 2, 3, "%02x", unsigned(md.h[i / 4] >> (8 * (i % 4)) & 0xFF));
    return std::string(out, 32);
}

// With c1 = 'x', c2 = 'y', name "Al" and sums 5, 7 and 9 in difficulty order, the text is x5y9Al7.
// Any change to this form makes tables already stored fail their check.
std::string ScoreCheckText(const Scores& s, char c1, char c2) {
    unsigned sums[3] = {};
    for (int d = 0; d < 3; ++d)
        for (int l = 0; l < 10; ++l) sums[d] += s.best[d * 10 + l];
    // The name may fill all 20 bytes without a NUL, so the array size bounds the search.
    std::string name(s.name, strnlen(s.name, sizeof s.name));
    return std::string(1, c1) + std::to_string(sums[0]) + std::string(1, c2) + std::to_string(sums[2]) + name +
           std::to_string(sums[1]);
}

void WriteScores(const Scores& s, char c1, char c2, Bytes* out) {
    ByteWriter w;
    for (uint16_t v : s.best) w.U16(v);
    w.Raw(s.bestLevel, 3);
    w.Raw(s.name, 20);
    std::string check = Md5Hex(ScoreCheckText(s, c1, c2));
    // The 32 digits go into a field of 40, which after 60 + 3 + 20 bytes makes 123.
    w.Field(check, 40);
    *out = w.Take();
}

bool ReadScores(const Bytes& data, char c1, char c2, Scores* s, std::string* error) {
    if (data.size() != ScoresBytes) { if (error) *error = "a score table has 123 bytes"; return false; }
    ByteReader r(data);
    for (uint16_t& v : s->best) v = r.U16();
    r.Take(s->bestLevel, 3);
    r.Take(s->name, 20);
    std::string stored = r.Field(40);
    if (stored != Md5Hex(ScoreCheckText(*s, c1, c2))) { if (error) *error = "check does not match"; return false; }
    return true;
}

} // namespace fmt
