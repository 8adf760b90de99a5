// Data archives: a flat directory of (size, 30-byte name) followed by the entries back to back.
#pragma once
#include <string>
#include <vector>
#include "tools/formats/Bytes.h"

namespace fmt {

constexpr size_t PakNameField  = 30;                 // NUL-terminated and NUL-padded
constexpr size_t PakMaxName    = 29;
constexpr size_t PakDirEntry   = 34;

struct PakEntry {
    std::string name;                                // with its extension, no folders
    Bytes       data;
};

struct PakListing {
    std::string name;
    uint32_t    size, offset;                        // offset of the first byte in the archive
};

bool PakNameValid(const std::string& name);          // 1..29 characters, no NUL, no '/' or '\'
// Builds an archive; false with a message when a name does not fit.
bool WritePak(const std::vector<PakEntry>& entries, Bytes* out, std::string* error);
// Reads directory and data; false with a message when the directory or sizes run past the file.
bool ReadPak(const Bytes& archive, std::vector<PakEntry>* entries, std::string* error);
bool ListPak(const Bytes& archive, std::vector<PakListing>* listing, std::string* error);
// The archive lookup rule: first entry whose name matches ignoring ASCII case; null when none.
const PakEntry* PakLookup(const std::vector<PakEntry>& entries, const std::string& name);
// Adds the entry or replaces the data of the first entry with that name (case ignored).
void PakPut(std::vector<PakEntry>* entries, const std::string& name, Bytes data);

} // namespace fmt
