// Opening, probing and decoding a compressed audio file with libavformat and libavcodec.
// Shared by the real and the silent graph so both give the same results for the same file.
#pragma once
#include "platform/music/Music.h"

#include <cstdint>
#include <string>
#include <vector>

namespace music {

std::string MusicFilePath(const char* path);                     // resolved: backslashes, any letter case
// NotFound: no regular file; UnknownFileType: not a media file; UnsupportedStream: no audio
// stream or no decoder for it. On Ok, seconds is the container's duration (0 when it has none).
Result      ProbeMedia(const std::string& path, double* seconds);
constexpr int MaxTrackSeconds = 20 * 60;                         // a longer track plays its first 20 minutes
constexpr int MinSourceRate = 1000, MaxSourceRate = 384000;      // other sample rates are UnsupportedStream

// Decodes the first audio stream into interleaved 16-bit stereo at rate, at most maxSeconds of
// it (a file must not claim all the memory there is). On Ok pcm holds at least one frame; a
// stream that decodes to nothing is InvalidFileFormat, one at an unheard-of rate UnsupportedStream.
Result      DecodeMedia(const std::string& path, int rate, std::vector<int16_t>* pcm,
                        int maxSeconds = MaxTrackSeconds);
// The same demuxing and decoding of a file held in memory (data must outlive the call); it also
// stops after maxMilliseconds of work (0: no bound), keeping what it decoded by then. NotFound
// for no bytes.
Result      DecodeMediaBytes(const uint8_t* data, size_t size, int rate, std::vector<int16_t>* pcm,
                             int maxSeconds, uint32_t maxMilliseconds);

} // namespace music
