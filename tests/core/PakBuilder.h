// Builds archive bytes in memory for tests: the count, the directory, then the data.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct PakEntrySpec {
    std::string name;                                // stored as given (at most 30 bytes)
    std::string data;
    int64_t     claimedSize = -1;                    // directory size when not the data's own
};

inline void PutU32(std::string* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::string BuildPak(const std::vector<PakEntrySpec>& entries, int64_t claimedCount = -1)
{
    std::string out;
    PutU32(&out, claimedCount >= 0 ? static_cast<uint32_t>(claimedCount) : static_cast<uint32_t>(entries.size()));
    for (const auto& e : entries) {
        PutU32(&out, e.claimedSize >= 0 ? static_cast<uint32_t>(e.claimedSize) : static_cast<uint32_t>(e.data.size()));
        char name[30] = {};
        std::memcpy(name, e.name.data(), e.name.size() < 30 ? e.name.size() : 30);
        out.append(name, 30);
    }
    for (const auto& e : entries) out += e.data;
    return out;
}
