// Tiny makers of the files the audio code reads: canonical WAVs and data archives.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace audiotest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
inline void Put32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); }
inline void PutTag(Bytes& b, const char* tag) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i])); }

// A PCM WAV. fmtSize other than 16 adds that many format bytes, moving "data" off offset 36.
// dataSize 0 means the real size of samples.
inline Bytes MakeWav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& samples,
                     uint32_t fmtSize = 16, uint32_t dataSize = 0)
{
    Bytes b;
    uint16_t align = uint16_t(channels * bits / 8);
    PutTag(b, "RIFF");
    Put32(b, uint32_t(4 + 8 + fmtSize + 8 + samples.size()));
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, fmtSize);
    Put16(b, 1);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * align);
    Put16(b, align);
    Put16(b, bits);
    for (uint32_t i = 16; i < fmtSize; ++i) b.push_back(0);
    PutTag(b, "data");
    Put32(b, dataSize ? dataSize : uint32_t(samples.size()));
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

// 16-bit samples, interleaved as given.
inline Bytes Pcm16(const std::vector<int16_t>& values)
{
    Bytes b;
    for (int16_t v : values) Put16(b, uint16_t(v));
    return b;
}

using Entry = std::pair<std::string, Bytes>;

// The archive layout: count, then per entry a u32 size and a 30-byte NUL-padded name, then data.
inline Bytes MakePak(const std::vector<Entry>& entries)
{
    Bytes b;
    Put32(b, uint32_t(entries.size()));
    for (const Entry& e : entries) {
        Put32(b, uint32_t(e.second.size()));
        char name[30] = {};
        std::strncpy(name, e.first.c_str(), 29);
        b.insert(b.end(), name, name + 30);
    }
    for (const Entry& e : entries) b.insert(b.end(), e.second.begin(), e.second.end());
    return b;
}

inline bool WriteFile(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

inline std::string ReadText(const std::string& path)
{
    std::string s;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

} // namespace audiotest
