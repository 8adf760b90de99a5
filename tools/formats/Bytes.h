// Little-endian byte building and bounded reading, shared by every writer and reader here.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fmt {

using Bytes = std::vector<uint8_t>;

class ByteWriter {
public:
    void U8(uint8_t v)                 { out_.push_back(v); }
    void U16(uint16_t v)               { U8(uint8_t(v)); U8(uint8_t(v >> 8)); }
    void U32(uint32_t v)               { U16(uint16_t(v)); U16(uint16_t(v >> 16)); }
    void I16(int16_t v)                { U16(uint16_t(v)); }
    void I32(int32_t v)                { U32(uint32_t(v)); }
    void F32(float v)                  { uint32_t u; std::memcpy(&u, &v, 4); U32(u); }
    void F64(double v)                 { uint64_t u; std::memcpy(&u, &v, 8); U32(uint32_t(u)); U32(uint32_t(u >> 32)); }
    void Raw(const void* p, size_t n)  { auto b = static_cast<const uint8_t*>(p); out_.insert(out_.end(), b, b + n); }
    void Raw(const Bytes& b)           { out_.insert(out_.end(), b.begin(), b.end()); }
    void Zeros(size_t n)               { out_.insert(out_.end(), n, 0); }
    void Field(const std::string& s, size_t width);  // NUL-padded fixed field; s is cut to width - 1
    size_t Size() const                { return out_.size(); }
    Bytes& Data()                      { return out_; }
    Bytes Take()                       { return std::move(out_); }
private:
    Bytes out_;
};

// Reads from a buffer it does not own; every read past the end fails and sticks.
class ByteReader {
public:
    ByteReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    explicit ByteReader(const Bytes& b) : p_(b.data()), n_(b.size()) {}
    bool Take(void* dst, size_t n);                  // false (and nothing copied) when fewer than n remain
    uint8_t  U8()                      { uint8_t v = 0; Take(&v, 1); return v; }
    uint16_t U16()                     { uint8_t b[2] = {}; Take(b, 2); return uint16_t(b[0] | b[1] << 8); }
    uint32_t U32()                     { uint8_t b[4] = {}; Take(b, 4); return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }
    int16_t  I16()                     { return int16_t(U16()); }
    int32_t  I32()                     { return int32_t(U32()); }
    float    F32()                     { uint32_t u = U32(); float f; std::memcpy(&f, &u, 4); return f; }
    double   F64()                     { uint64_t lo = U32(), hi = U32(); uint64_t u = lo | hi << 32; double d; std::memcpy(&d, &u, 8); return d; }
    std::string Field(size_t width);                 // fixed NUL-padded field, text up to the first NUL
    bool Skip(size_t n);
    size_t Remaining() const           { return ok_ ? n_ - pos_ : 0; }
    size_t Pos() const                 { return pos_; }
    bool Ok() const                    { return ok_; }
    bool AtEnd() const                 { return ok_ && pos_ == n_; }
private:
    const uint8_t* p_;
    size_t n_, pos_ = 0;
    bool ok_ = true;
};

bool ReadFile(const std::string& path, Bytes* out);                  // whole file; false when unreadable
bool WriteFileAtomic(const std::string& path, const Bytes& data);    // temporary beside it, then rename
bool WriteFileAtomic(const std::string& path, const std::string& text);

} // namespace fmt
