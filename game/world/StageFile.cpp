/*
 * Loads a game file chunk by chunk under a byte limit; any result but Ok leaves the vector empty.
 */
#include "game/world/StageFile.h"

#include <algorithm>
#include <cstdio>
#include "game/core/Pak.h"

namespace world {

FileRead ReadWholeFile(const char* name, size_t maxBytes, std::vector<uint8_t>* out, bool cutAtMax)
{
    out->clear();
    FILE* f = OpenDataFile(name);
    if (!f) return FileRead::Missing;
    FileRead result = FileRead::Ok;
    // Room for the whole file at once where its size is known: no copy each time the buffer grows.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        // Only a hint: ftell gives -1 on failure, and the loop enforces the limit itself.
        if (size > 0) out->reserve(std::min(size_t(size), maxBytes));
        std::rewind(f);
    }
    uint8_t chunk[65536];
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof chunk, f);
        // Zero bytes means end of file or an error; only ferror tells them apart.
        if (got == 0) {
            if (std::ferror(f)) result = FileRead::Failed;
            break;
        }
        if (out->size() + got > maxBytes) {
            // With maxBytes 100000, a full second chunk adds just 100000 - 65536 = 34464 bytes.
            if (cutAtMax) out->insert(out->end(), chunk, chunk + (maxBytes - out->size()));
            else result = FileRead::TooBig;
            break;
        }
        out->insert(out->end(), chunk, chunk + got);
    }
    std::fclose(f);
    if (result != FileRead::Ok) out->clear();
    return result;
}

} // namespace world
