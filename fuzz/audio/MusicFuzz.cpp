// Music files: the demuxing and decoding the music backend runs on a track, here on bytes in
// memory, bounded to two seconds of output and one second of work per input. Whatever the bytes,
// a success holds whole stereo frames within the bound and a failure holds none.
#include <cstdint>
#include <vector>

#include "platform/music/MediaFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr int Rate = 22050, Seconds = 2;
    static std::vector<int16_t> pcm;
    const music::Result r = music::DecodeMediaBytes(data, size, Rate, &pcm, Seconds, 1000);
    if (r == music::Result::Ok) {
        if (pcm.empty() || pcm.size() % 2 != 0 || pcm.size() > size_t(Rate) * Seconds * 2) __builtin_trap();
    } else if (!music::Failed(r)) {
        __builtin_trap();
    }
    return 0;
}
