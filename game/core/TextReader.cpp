/*
 * Reads words and numbers from text in memory, moving p_ up to end_ and not beyond. Number and
 * Float scan with a copy of the position and store it back only on success, so after a failure the
 * same token can be read another way. NUL bytes count as white space, so zero padding separates
 * tokens and does not end the text.
 */
#include "game/core/TextReader.h"

#include <cmath>

bool TextReader::Word(char (&out)[TokenBytes])
{
    SkipSpace();
    out[0] = 0;
    if (p_ == end_) return false;
    int n = 0;
    while (p_ < end_ && !IsSpace(*p_)) {
        // Characters past the 63rd are dropped but still consumed, so the tail of a long word is
        // not returned as the next word.
        if (n < TokenBytes - 1) out[n++] = *p_;
        ++p_;
    }
    out[n] = 0;
    return true;
}

bool TextReader::Number(int32_t* out)
{
    SkipSpace();
    const char* q = p_;
    bool negative = false;
    if (q < end_ && (*q == '-' || *q == '+')) negative = *q++ == '-';
    if (q == end_ || *q < '0' || *q > '9') return false;
    int64_t v = 0;
    while (q < end_ && *q >= '0' && *q <= '9') {
        // Accumulation stops once v reaches 2147483648, keeping it far inside 64 bits, while
        // further digits are still consumed.
        if (v < 0x80000000LL) v = v * 10 + (*q - '0');
        ++q;
    }
    if (v > 0x7FFFFFFFLL) v = negative ? 0x80000000LL : 0x7FFFFFFFLL;
    *out = int32_t(negative ? -v : v);
    p_ = q;
    return true;
}

bool TextReader::Float(float* out)
{
    SkipSpace();
    const char* q = p_;
    bool negative = false;
    if (q < end_ && (*q == '-' || *q == '+')) negative = *q++ == '-';
    double v = 0;
    int digits = 0;
    while (q < end_ && *q >= '0' && *q <= '9') { v = v * 10 + (*q++ - '0'); ++digits; }
    if (q < end_ && *q == '.') {
        ++q;
        double scale = 0.1;
        while (q < end_ && *q >= '0' && *q <= '9') { v += (*q++ - '0') * scale; scale *= 0.1; ++digits; }
    }
    if (digits == 0) return false;
    if (q < end_ && (*q == 'e' || *q == 'E')) {
        // The exponent is tried with its own pointer: "2em" gives 2 and leaves "em" unread.
        const char* e = q + 1;
        bool eNegative = false;
        if (e < end_ && (*e == '-' || *e == '+')) eNegative = *e++ == '-';
        if (e < end_ && *e >= '0' && *e <= '9') {
            int exponent = 0;
            while (e < end_ && *e >= '0' && *e <= '9') {
                if (exponent < 1000) exponent = exponent * 10 + (*e - '0');
                ++e;
            }
            v *= std::pow(10.0, eNegative ? -exponent : exponent);
            q = e;
        }
    }
    if (negative) v = -v;
    if (!std::isfinite(v) || v > 3.4028234e38) v = negative ? -3.4028234e38 : 3.4028234e38;
    if (v < -3.4028234e38) v = -3.4028234e38;
    *out = float(v);
    p_ = q;
    return true;
}

bool TextReader::AtEnd()
{
    SkipSpace();
    return p_ == end_;
}

bool TextReader::HasWord(const char* text, size_t size, const char* word)
{
    TextReader in(text, size);
    char t[TokenBytes];
    while (in.Word(t))
        if (Is(t, word)) return true;
    return false;
}
