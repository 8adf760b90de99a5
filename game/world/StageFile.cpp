#include "game/world/StageFile.h"

#include <cstdio>
#include "game/core/Pak.h"

namespace world {

FileRead ReadWholeFile(const char* name, size_t maxBytes, std::vector<uint8_t>* out, bool cutAtMax)
{
    out->clear();
    FILE* f = OpenDataFile(name);
    if (!f) return FileRead::Missing;
    FileRead result = FileRead::Ok;
    uint8_t chunk[65536];
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof chunk, f);
        if (got == 0) {
            if (std::ferror(f)) result = FileRead::Failed;
            break;
        }
        if (out->size() + got > maxBytes) {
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
