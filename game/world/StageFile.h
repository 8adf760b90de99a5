// Reading the stage files: one whole file into memory, then a bounded reader over it, so no
// loader can read past what the file holds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace world {

// Cursor over a byte span. Every take either delivers all it was asked for or fails and leaves
// the position where it was.
class ByteReader {
public:
    ByteReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

    size_t Left() const     { return size_ - pos_; }                 // bytes not yet taken
    size_t Pos() const      { return pos_; }
    bool   Has(size_t n) const { return n <= Left(); }               // true when n bytes remain

    bool Take(void* out, size_t n)                                   // copies n bytes
    {
        if (!Has(n)) return false;
        if (n) std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    bool Skip(size_t n)  { if (!Has(n)) return false; pos_ += n; return true; }
    bool U8(uint8_t* v)  { return Take(v, 1); }
    bool U16(uint16_t* v)                                            // little-endian
    {
        uint8_t b[2];
        if (!Take(b, 2)) return false;
        *v = uint16_t(b[0] | b[1] << 8);
        return true;
    }
    bool U32(uint32_t* v)                                            // little-endian
    {
        uint8_t b[4];
        if (!Take(b, 4)) return false;
        *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool I32(int32_t* v) { uint32_t u; if (!U32(&u)) return false; std::memcpy(v, &u, 4); return true; }
    bool F32(float* v)   { uint32_t u; if (!U32(&u)) return false; std::memcpy(v, &u, 4); return true; }

private:
    const uint8_t* data_;
    size_t         size_;
    size_t         pos_ = 0;
};

enum class FileRead { Ok, Missing, TooBig, Failed };

// Reads the game file name (e.g. "maps\\11bsp.dat") whole. A file larger than maxBytes is refused
// (TooBig), or with cutAtMax its first maxBytes are taken.
FileRead ReadWholeFile(const char* name, size_t maxBytes, std::vector<uint8_t>* out, bool cutAtMax = false);

} // namespace world
