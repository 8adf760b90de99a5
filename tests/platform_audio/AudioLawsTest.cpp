/*
 * Checks the plain arithmetic and naming rules that the sound and music layers rest on: decibel
 * volume to gain, pan to a pair of gains, result codes to names, and PCM conversion to 16-bit
 * stereo at the output rate. The tests call free functions with small tables of inputs and
 * expected values; they create no device and no graph. They share no state, so their order does
 * not matter.
 */
#include "platform/music/Music.h"
#include "platform/sound/Pcm.h"
#include "platform/sound/Sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(SoundLaws, VolumeInHundredthsOfADecibelBecomesGain)
{
    // The gain is 10^(volume / 2000): -2000 gives 0.1 and -600 gives about 0.501. The curve does
    // not run on to its end: -9999 is still about 1e-5, but -10000 and below are true silence, and
    // positive volumes are held at 1.
    struct Case { int32_t volume; float gain; } cases[] = {
        {0, 1.0f}, {-2000, 0.1f}, {-2500, 0.0562341f}, {-600, 0.5011872f}, {-5000, 0.0031623f},
        {-9999, 1.0011e-5f}, {-10000, 0.0f}, {-20000, 0.0f}, {500, 1.0f},
    };
    // The tolerance scales with the gain, so at -9999 it is only about 2e-9 and a result of 0
    // would not pass.
    for (const Case& c : cases)
        EXPECT_NEAR(sound::VolumeToGain(c.volume), c.gain, c.gain * 1e-4f + 1e-9f) << c.volume;
    // Full volume and silence must be exact, which the tolerance above would not prove.
    EXPECT_EQ(sound::VolumeToGain(0), 1.0f);
    EXPECT_EQ(sound::VolumeToGain(-10000), 0.0f);
}

TEST(SoundLaws, PanAttenuatesTheFarChannel)
{
    // Negative pan lowers the right channel and positive pan the left, by the same decibel law as
    // volume, while the near channel stays at 1. A pan of 2500 gives a left gain of 10^-1.25,
    // about 0.0562. Values past 10000 either way act like the end of the range.
    struct Case { int32_t pan; float left, right; } cases[] = {
        {0, 1.0f, 1.0f},        {-10000, 1.0f, 0.0f}, {10000, 0.0f, 1.0f},
        {-2000, 1.0f, 0.1f},    {2500, 0.0562341f, 1.0f}, {-600, 1.0f, 0.5011872f},
        {-30000, 1.0f, 0.0f},   {30000, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        // No gain is negative, so an output that is left unwritten fails the check.
        float l = -1, r = -1;
        sound::PanToGains(c.pan, &l, &r);
        EXPECT_NEAR(l, c.left, 1e-6f) << c.pan;
        EXPECT_NEAR(r, c.right, 1e-6f) << c.pan;
    }
    float l = -1, r = -1;
    sound::PanToGains(sound::PanLeft, &l, &r);
    EXPECT_EQ(r, 0.0f);                                  // full left silences the right channel
    EXPECT_EQ(l, 1.0f);
}

TEST(SoundLaws, ResultNames)
{
    using sound::Result;
    struct Case { Result r; const char* name; } cases[] = {
        {Result::Ok, "DS_OK"}, {Result::Fail, "DSERR_GENERIC"}, {Result::InvalidParam, "DSERR_INVALIDPARAM"},
        {Result::OutOfMemory, "DSERR_OUTOFMEMORY"}, {Result::NoDriver, "DSERR_NODRIVER"},
        {Result::BufferLost, "DSERR_BUFFERLOST"}, {Result::InvalidCall, "DSERR_INVALIDCALL"},
    };
    for (const Case& c : cases) EXPECT_STREQ(sound::ResultName(c.r), c.name);
}

TEST(MusicResults, NamesAndFailure)
{
    using music::Result;
    // False is not Ok but still counts as success, so callers have to use Failed and not compare
    // with Ok.
    struct Case { Result r; const char* name; bool failed; } cases[] = {
        {Result::Ok, "S_OK", false},                         {Result::False, "S_FALSE", false},
        {Result::Pointer, "E_POINTER", true},                {Result::Abort, "E_ABORT", true},
        {Result::Fail, "E_FAIL", true},                      {Result::NotFound, "VFW_E_NOT_FOUND", true},
        {Result::CannotConnect, "VFW_E_CANNOT_CONNECT", true},
        {Result::CannotRender, "VFW_E_CANNOT_RENDER", true},
        {Result::InvalidFileFormat, "VFW_E_INVALID_FILE_FORMAT", true},
        {Result::UnknownFileType, "VFW_E_UNKNOWN_FILE_TYPE", true},
        {Result::CannotLoadSourceFilter, "VFW_E_CANNOT_LOAD_SOURCE_FILTER", true},
        {Result::UnsupportedStream, "VFW_E_UNSUPPORTED_STREAM", true},
        {Result::OutOfMemory, "E_OUTOFMEMORY", true},        {Result::InvalidArg, "E_INVALIDARG", true},
        {Result::NoInterface, "E_NOINTERFACE", true},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(music::ResultName(c.r), c.name);
        EXPECT_EQ(music::Failed(c.r), c.failed) << c.name;
    }
}

static sound::WaveFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits)
{
    // Bytes per frame: two channels of 16 bits give 4, which at 22050 Hz makes 88200 bytes a
    // second.
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return {1, channels, rate, rate * align, align, bits, 0};
}

TEST(PcmConversion, SixteenBitStereoAtTheMixRateIsCopied)
{
    // Both ends of the 16-bit range are included, so that any scaling or clipping on the copy path
    // would show.
    const int16_t in[] = {100, -200, 32767, -32768, 0, 5};
    int16_t out[6] = {};
    ASSERT_EQ(sound::ConvertedFrames(3, 22050, 22050), 3u);
    sound::ConvertToMix(reinterpret_cast<const uint8_t*>(in), 3, Pcm(2, 22050, 16), out, 22050);
    EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
}

TEST(PcmConversion, EightBitMonoFeedsBothChannels)
{
    // Eight-bit samples are unsigned with silence at 128, so each becomes (x - 128) * 256: 255
    // gives 32512 and 0 gives -32768.
    const uint8_t in[] = {128, 255, 0, 192};
    int16_t out[8] = {};
    sound::ConvertToMix(in, 4, Pcm(1, 11025, 8), out, 11025);
    const int16_t want[] = {0, 0, 32512, 32512, -32768, -32768, 16384, 16384};
    EXPECT_EQ(std::vector<int16_t>(out, out + 8), std::vector<int16_t>(want, want + 8));
}

TEST(PcmConversion, DoublingTheRateInterpolatesBetweenFrames)
{
    // Three frames at double the rate give five and not six, since nothing follows the last frame
    // to interpolate towards. Halfway between 1000 and -1001 is -0.5, which must come out as -1
    // and not be cut to 0.
    const int16_t in[] = {0, 1000, -1001};
    ASSERT_EQ(sound::ConvertedFrames(3, 11025, 22050), 5u);
    int16_t out[10] = {};
    sound::ConvertToMix(reinterpret_cast<const uint8_t*>(in), 3, Pcm(1, 11025, 16), out, 22050);
    const int16_t want[] = {0, 0, 500, 500, 1000, 1000, -1, -1, -1001, -1001};
    EXPECT_EQ(std::vector<int16_t>(out, out + 10), std::vector<int16_t>(want, want + 10));
    // The two mappings undo each other here: output frame 4 lies on source frame 2.
    EXPECT_EQ(sound::SourceFrame(4, 11025, 22050), 2u);
    EXPECT_EQ(sound::MixFrame(2, 11025, 22050), 4u);
    EXPECT_EQ(sound::ConvertedFrames(4, 44100, 22050), 2u);
}

TEST(PcmConversion, GainIsRoundedAndSaturated)
{
    // 20000 * 0.0562341 is 1124.68, so cutting off the fraction would give 1124.
    EXPECT_EQ(sound::ApplyGain(20000, 0.0562341f), 1125);
    EXPECT_EQ(sound::ApplyGain(-20000, 0.5f), -10000);
    EXPECT_EQ(sound::ApplyGain(32767, 1.0f), 32767);
    EXPECT_EQ(sound::ApplyGain(-32768, 1.0f), -32768);
    EXPECT_EQ(sound::ApplyGain(1234, 0.0f), 0);
}
