// Encodes PCM as a WMA file (version 2 audio in an ASF container), for tests and the data tools.
#pragma once
#include <cstddef>
#include <cstdint>

namespace music {

// samples: frames × channels interleaved 16-bit values; channels 1 or 2; rate 8000..48000.
// The end is padded with up to two blocks of silence (2048 frames each). False on any failure, with no file left behind.
bool WriteWma(const char* path, const int16_t* samples, size_t frames, int channels, int rate);

} // namespace music
