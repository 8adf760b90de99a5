// Formatted reading over a text entry held in memory, as "%s", "%d" and "%f" read a stream, but
// never past its end: the one token reader of the content loaders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

class TextReader {
public:
    static constexpr int TokenBytes = 64;            // longer words are cut to 63 characters

    TextReader(const char* text, size_t size) : p_(text), end_(text ? text + size : text) {}

    bool Word(char (&out)[TokenBytes]);              // the next word; false at the end (out empty)
    bool Number(int32_t* out);                       // "%d": false, consuming only white space, when none follows;
                                                     // saturates at the int32 limits
    bool Float(float* out);                          // "%f": a decimal number with an optional exponent; false as above
    bool AtEnd();                                    // only white space is left
    bool Literal(char c)                             // a literal of a format such as "%d, %d": consumes c
    {                                                // when it is the very next character
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    size_t Position() const { return size_t(p_ - begin_); }

    static bool Is(const char* word, const char* keyword) { return std::strcmp(word, keyword) == 0; }
    static bool HasWord(const char* text, size_t size, const char* word);   // word is one of the text's tokens

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0; }
    void SkipSpace() { while (p_ < end_ && IsSpace(*p_)) ++p_; }

    const char* p_;
    const char* end_;
    const char* begin_ = p_;
};
