/*
 * Builds, lists and searches archives held wholly in memory. No offsets are stored: WritePak lays
 * the data out in directory order, and ListPak finds each offset by adding up the sizes. ReadPak
 * leaves the bounds checks to ListPak and then copies each range out. PakLookup and PakPut share
 * one name comparison, so they agree on which entry a name means.
 */
#include "tools/formats/Pak.h"

namespace fmt {

// Folds only A to Z, so the locale has no influence and other bytes must match exactly.
static bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool PakNameValid(const std::string& name) {
    if (name.empty() || name.size() > PakMaxName) return false;
    for (char c : name)
        if (c == '\0' || c == '/' || c == '\\') return false;
    return true;
}

bool WritePak(const std::vector<PakEntry>& entries, Bytes* out, std::string* error) {
    ByteWriter w;
    w.U32(uint32_t(entries.size()));
    for (const PakEntry& e : entries) {
        if (!PakNameValid(e.name)) {
            if (error) *error = "name \"" + e.name + "\" does not fit an archive entry (1 to 29 characters, no folders)";
            return false;
        }
        w.U32(uint32_t(e.data.size()));
        w.Field(e.name, PakNameField);
    }
    for (const PakEntry& e : entries) w.Raw(e.data);
    *out = w.Take();
    return true;
}

bool ListPak(const Bytes& archive, std::vector<PakListing>* listing, std::string* error) {
    ByteReader r(archive);
    uint32_t n = r.U32();
    // Widened to 64 bits so that a huge count cannot wrap and pass.
    if (!r.Ok() || uint64_t(n) * PakDirEntry > r.Remaining()) {
        if (error) *error = "directory runs past the end of the archive";
        return false;
    }
    listing->clear();
    // Two entries of 10 and 5 bytes start at 4 + 2 * 34 = 72 and at 82.
    uint64_t offset = 4 + uint64_t(PakDirEntry) * n;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t size = r.U32();
        std::string name = r.Field(PakNameField);
        if (offset + size > archive.size()) {
            if (error) *error = "entry \"" + name + "\" runs past the end of the archive";
            return false;
        }
        listing->push_back({name, size, uint32_t(offset)});
        offset += size;
    }
    return true;
}

bool ReadPak(const Bytes& archive, std::vector<PakEntry>* entries, std::string* error) {
    std::vector<PakListing> listing;
    if (!ListPak(archive, &listing, error)) return false;
    entries->clear();
    for (const PakListing& l : listing)
        entries->push_back({l.name, Bytes(archive.begin() + l.offset, archive.begin() + l.offset + l.size)});
    return true;
}

// The result points into entries, so a PakPut that adds an entry may invalidate it.
const PakEntry* PakLookup(const std::vector<PakEntry>& entries, const std::string& name) {
    for (const PakEntry& e : entries)
        if (SameName(e.name, name)) return &e;
    return nullptr;
}

// A replaced entry keeps its place and its old spelling. The name is not tested until WritePak.
void PakPut(std::vector<PakEntry>* entries, const std::string& name, Bytes data) {
    for (PakEntry& e : *entries)
        if (SameName(e.name, name)) { e.data = std::move(data); return; }
    entries->push_back({name, std::move(data)});
}

} // namespace fmt
