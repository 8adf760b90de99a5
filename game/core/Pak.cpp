/*
 * Finds an entry by walking the archive's directory from the front and adding up the sizes it
 * passes, since no entry stores its own offset. PakFind leaves the stream at the entry's first
 * byte, and PakReadEntry depends on that position to read straight on. Nothing is remembered
 * between calls, so the stream's position is the only state they share, and a search moves it.
 */
#include "game/core/Pak.h"

#include "game/core/Log.h"
#include "platform/system/System.h"

FILE* OpenDataFile(const char* name)
{
    bool notRegular = false;
    FILE* f = sys::OpenFile(name, "rb", &notRegular);
    if (notRegular) LogError("Soubor %s neni obycejny soubor - nenahravam ho.", name);
    return f;
}

FILE* PakOpen(const char* archive) { return OpenDataFile(archive); }

void PakClose(FILE* pak)
{
    if (pak) std::fclose(pak);
}

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A stored name filling all 30 bytes needs no NUL: the loop ends at i = 30 and wanted must end
// there too.
bool NameEquals(const char (&stored)[PakNameBytes], const char* wanted)
{
    uint32_t i = 0;
    for (; i < PakNameBytes && stored[i] != '\0'; ++i)
        if (wanted[i] == '\0' || LowerAscii(stored[i]) != LowerAscii(wanted[i])) return false;
    return wanted[i] == '\0';
}

uint32_t ReadU32(const unsigned char* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

bool FileSize(FILE* f, uint64_t* size)
{
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    long end = std::ftell(f);
    if (end < 0) return false;
    *size = static_cast<uint64_t>(end);
    return true;
}

} // namespace

uint32_t PakFind(FILE* pak, const char* name)
{
    if (!pak || !name) return 0;
    uint64_t fileSize = 0;
    if (!FileSize(pak, &fileSize) || std::fseek(pak, 0, SEEK_SET) != 0) return 0;

    unsigned char countBytes[4];
    if (std::fread(countBytes, 1, 4, pak) != 4) return 0;
    uint64_t count = ReadU32(countBytes);
    if (count == 0) return 0;
    // The 64-bit sum cannot wrap: a count of 0xFFFFFFFF gives about 146 billion, which fails the
    // check below.
    uint64_t dataStart = 4 + PakEntryBytes * count;
    if (dataStart > fileSize) return 0;              // the directory claims more than the file holds

    uint64_t passed = 0;
    for (uint64_t i = 0; i < count; ++i) {
        unsigned char entry[PakEntryBytes];
        if (std::fread(entry, 1, PakEntryBytes, pak) != PakEntryBytes) return 0;
        uint32_t size = ReadU32(entry);
        char stored[PakNameBytes];
        for (uint32_t k = 0; k < PakNameBytes; ++k) stored[k] = static_cast<char>(entry[4 + k]);
        if (NameEquals(stored, name)) {
            // With three entries and 10 and 20 bytes before the match, the data begins at 4 + 3 *
            // 34 + 30 = 136.
            uint64_t start = dataStart + passed;
            if (size == 0 || start + size > fileSize) return 0;
            if (std::fseek(pak, static_cast<long>(start), SEEK_SET) != 0) return 0;
            return size;
        }
        passed += size;
    }
    return 0;
}

bool PakReadEntry(FILE* pak, const char* name, void* buffer, uint32_t capacity, uint32_t* size)
{
    uint32_t found = PakFind(pak, name);
    if (size) *size = found;
    if (found == 0 || found > capacity || !buffer) return false;
    return std::fread(buffer, 1, found, pak) == found;
}
