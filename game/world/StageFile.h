// Reading the stage files: one whole file into memory, then the bounded Reader over it, so no
// loader can read past what the file holds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace world {

enum class FileRead { Ok, Missing, TooBig, Failed };

// Reads the game file name (e.g. "maps\\11bsp.dat") whole. A file larger than maxBytes is refused
// (TooBig), or with cutAtMax its first maxBytes are taken.
FileRead ReadWholeFile(const char* name, size_t maxBytes, std::vector<uint8_t>* out, bool cutAtMax = false);

} // namespace world
