/*
 * Copies fixed-width text fields and bounded byte runs, and moves whole files in and out of
 * memory. The reader's calls share one failure flag that stays set, so a caller may read a whole
 * header and test Ok once at the end.
 */
#include "tools/formats/Bytes.h"

#include <cstdio>

#include "platform/system/AtomicFile.h"


namespace fmt {

void ByteWriter::Field(const std::string& s, size_t width) {
    // Needs a width of at least 1. With width 8, a ten-letter text keeps seven bytes and one NUL.
    size_t n = s.size() < width ? s.size() : width - 1;
    Raw(s.data(), n);
    Zeros(width - n);
}

bool ByteReader::Take(void* dst, size_t n) {
    // Compares with what is left, since pos_ + n could overflow.
    if (!ok_ || n > n_ - pos_) { ok_ = false; return false; }
    if (n) std::memcpy(dst, p_ + pos_, n);
    pos_ += n;
    return true;
}

bool ByteReader::Skip(size_t n) {
    if (!ok_ || n > n_ - pos_) { ok_ = false; return false; }
    pos_ += n;
    return true;
}

std::string ByteReader::Field(size_t width) {
    std::string s(width, '\0');
    if (!Take(s.data(), width)) return {};
    s.resize(std::strlen(s.c_str()));
    return s;
}

bool ReadFile(const std::string& path, Bytes* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteFileAtomic(const std::string& path, const Bytes& data) {
    return sys::WriteFileReplacing(path, data.data(), data.size());
}

bool WriteFileAtomic(const std::string& path, const std::string& text) {
    return WriteFileAtomic(path, Bytes(text.begin(), text.end()));
}

} // namespace fmt
