// A bounded reader over bytes in memory: every take either succeeds whole or fails and leaves
// the reader failed, so a loader checks its limits in one line and can never read past the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

class Reader {
public:
    Reader(const void* data, size_t size) : bytes(static_cast<const uint8_t*>(data)), size(data ? size : 0) {}

    bool   Take(void* out, size_t n);                // copies n bytes, or fails without copying
    bool   Skip(size_t n);                           // moves on n bytes, or fails
    bool   Seek(size_t offset);                      // absolute position, at most Size()
    template <typename T> bool Read(T* out) { return Take(out, sizeof(T)); }  // little-endian PODs
    const uint8_t* Peek(size_t n) const;             // n bytes at the position, or null

    size_t Position() const  { return pos; }
    size_t Size() const      { return size; }
    size_t Remaining() const { return size - pos; }
    bool   Failed() const    { return failed; }      // some take did not fit

private:
    const uint8_t* bytes;
    size_t         size;
    size_t         pos = 0;
    bool           failed = false;
};

inline bool Reader::Take(void* out, size_t n)
{
    if (failed || n > size - pos) { failed = true; return false; }
    if (n) std::memcpy(out, bytes + pos, n);
    pos += n;
    return true;
}

inline bool Reader::Skip(size_t n)
{
    if (failed || n > size - pos) { failed = true; return false; }
    pos += n;
    return true;
}

inline bool Reader::Seek(size_t offset)
{
    if (failed || offset > size) { failed = true; return false; }
    pos = offset;
    return true;
}

inline const uint8_t* Reader::Peek(size_t n) const
{
    return (!failed && n <= size - pos) ? bytes + pos : nullptr;
}
