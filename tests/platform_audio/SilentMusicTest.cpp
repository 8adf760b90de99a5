/*
 * Checks music decoding and the soundless music graph against files that the tests write into the
 * working folder, apart from one damaged stream read from the source tree. A typical case makes a
 * sine with Tone, encodes it with WriteWma, then probes, decodes or renders the result, so a fault
 * in the writer also shows in the reading tests. The graph tests move playing time by hand,
 * through Advance on a graph given no clock or through ManualClock, and so need no waiting. File
 * names are fixed, so two runs in one folder at the same time would overwrite each other's files.
 */
#include "MusicTestUtil.h"

#include "platform/music/MediaFile.h"
#include "platform/music/SilentMusic.h"
#include "platform/music/WmaWriter.h"
#include "platform/system/System.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using music::Result;

namespace {

// Samples are interleaved and each channel gets the same value, so 22050 stereo frames give 44100
// samples. The amplitude is a fraction of full scale and must stay within 0 to 1, or the cast to
// 16 bits leaves its range.
std::vector<int16_t> Tone(int frames, int channels, int rate, double hz, double amplitude)
{
    std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[static_cast<size_t>(i) * channels + c] =
                static_cast<int16_t>(amplitude * 32767 * std::sin(2 * M_PI * hz * i / rate));
    return s;
}

void WriteText(const char* path, const char* text)
{
    FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
}

// Time moves here only when a test adds to ms or something calls Sleep, which returns at once. The
// frequency of 1000 makes one counter tick a millisecond, in step with TimeGetTime. Starting at
// 5000 exposes code that takes the absolute time for the time elapsed.
struct ManualClock : sys::Clock {
    bool     QueryPerformanceCounter(uint64_t* c) override { *c = ms; return true; }
    bool     QueryPerformanceFrequency(uint64_t* f) override { *f = 1000; return true; }
    uint32_t TimeGetTime() override { return ms; }
    void     Sleep(uint32_t d) override { ms += d; }
    uint32_t ms = 5000;
};

} // namespace

TEST(WmaWriter, WritesAFileThatProbesAndDecodesAsWma)
{
    const char* path = "silent_tone_44k.wma";
    const auto pcm = Tone(44100 / 2, 2, 44100, 440, 0.5);
    ASSERT_TRUE(music::WriteWma(path, pcm.data(), 44100 / 2, 2, 44100));
    double seconds = 0;
    ASSERT_EQ(music::ProbeMedia(path, &seconds), Result::Ok);
    EXPECT_NEAR(seconds, 0.5, 0.1);
    std::vector<int16_t> decoded;
    ASSERT_EQ(music::DecodeMedia(path, 22050, &decoded), Result::Ok);
    const double frames = decoded.size() / 2.0;
    EXPECT_GE(frames, 0.5 * 22050);                      // padded to whole blocks, never shorter
    EXPECT_LE(frames, 0.5 * 22050 + 4096);
    double sum = 0;                                      // a 0.5 sine has an RMS of 0.354
    // Only the middle half of the samples is summed, which keeps the padding at the end and any
    // codec ramp at the start out of the level. That is size / 2 samples, the divisor used for the
    // mean below.
    for (size_t i = decoded.size() / 4; i < decoded.size() * 3 / 4; ++i) sum += double(decoded[i]) * decoded[i];
    const double rms = std::sqrt(sum / (decoded.size() / 2)) / 32768;
    EXPECT_NEAR(rms, 0.354, 0.03);
}

TEST(WmaWriter, DecodingStopsAtTheLongestTrack)
{
    const char* path = "silent_three_seconds.wma";
    const auto pcm = Tone(3 * 22050, 1, 22050, 300, 0.3);
    ASSERT_TRUE(music::WriteWma(path, pcm.data(), 3 * 22050, 1, 22050));
    std::vector<int16_t> whole, cut;
    ASSERT_EQ(music::DecodeMedia(path, 22050, &whole), Result::Ok);
    // The source is mono but the decoder gives stereo, hence the factor 2: three seconds are at
    // least 132300 samples.
    EXPECT_GE(whole.size(), size_t(3 * 22050 * 2));
    ASSERT_EQ(music::DecodeMedia(path, 22050, &cut, 1), Result::Ok);
    EXPECT_EQ(cut.size(), size_t(22050 * 2));            // one second of stereo frames
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
}

TEST(MediaBytes, DecodeAsTheFileDoesWithinTheirBounds)
{
    const char* path = "memory_two_seconds.wma";
    const auto pcm = Tone(2 * 22050, 1, 22050, 300, 0.3);
    ASSERT_TRUE(music::WriteWma(path, pcm.data(), 2 * 22050, 1, 22050));
    std::vector<int16_t> fromFile, fromBytes;
    ASSERT_EQ(music::DecodeMedia(path, 22050, &fromFile), Result::Ok);
    const std::string bytes = musictest::ReadAll(path);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // The 60 is the longest track in seconds, well above the two seconds here. The last argument
    // limits the decoding time, and with 0 the whole track must come out.
    ASSERT_EQ(music::DecodeMediaBytes(data, bytes.size(), 22050, &fromBytes, 60, 0), Result::Ok);
    EXPECT_EQ(fromBytes, fromFile);

    ASSERT_EQ(music::DecodeMediaBytes(data, bytes.size(), 22050, &fromBytes, 1, 0), Result::Ok);
    EXPECT_EQ(fromBytes.size(), size_t(22050 * 2));      // one second, as the file would give
    // Cut short, a damaged tail or no music at all: what the file path would answer.
    ASSERT_EQ(music::DecodeMediaBytes(data, bytes.size() / 2, 22050, &fromBytes, 60, 0), Result::Ok);
    EXPECT_LT(fromBytes.size(), fromFile.size());
    // Compares the first 11025 samples, a quarter of a second of stereo, because the frames near
    // the cut may differ from those of the whole file.
    EXPECT_TRUE(std::equal(fromBytes.begin(), fromBytes.begin() + 22050 / 2, fromFile.begin()));
    const uint8_t words[] = "this is not music at all, just words in memory";
    EXPECT_EQ(music::DecodeMediaBytes(words, sizeof words, 22050, &fromBytes, 60, 0), Result::UnknownFileType);
    EXPECT_EQ(music::DecodeMediaBytes(data, 0, 22050, &fromBytes, 60, 0), Result::NotFound);
}

// A 16-bit stereo WAV of 1024 frames at any sample rate.
std::vector<uint8_t> Wav(uint32_t rate)
{
    // The sizes are little-endian: 36, 16 is 36 + 16 * 256 = 4132, the header's remaining 36 bytes
    // plus 4096 of data, and the data size is 0, 16 = 4096. The zeros at offsets 24 to 31 are
    // filled in below.
    std::vector<uint8_t> w = {'R', 'I', 'F', 'F', 36, 16, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                              1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 16, 0, 0};
    const uint32_t bytesPerSecond = rate * 4;
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: a rate of 8000 is 0x1F40 and becomes 0x40, 0x1F, 0, 0.
        w[24 + i] = uint8_t(rate >> (8 * i));
        w[28 + i] = uint8_t(bytesPerSecond >> (8 * i));
    }
    for (int i = 0; i < 4096; ++i) w.push_back(uint8_t(i * 7));
    return w;
}

TEST(MediaBytes, ATrackAtAnUnheardOfRateIsRefusedAtOnce)
{
    // 384000 and 384001 pin the upper limit exactly, while the lower one is only known to lie
    // above 999 and not above 8000.
    const struct { uint32_t rate; Result want; } cases[] = {
        {8000, Result::Ok}, {384000, Result::Ok}, {999, Result::UnsupportedStream},
        {384001, Result::UnsupportedStream}, {0x22320000, Result::UnsupportedStream},   // 574 MHz: seconds of filters
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> wav = Wav(c.rate);
        std::vector<int16_t> pcm;
        // The two seconds cover both ways of decoding and the writing of the file between them, so
        // neither path may start costly work before it looks at the rate.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(music::DecodeMediaBytes(wav.data(), wav.size(), 22050, &pcm, 60, 0), c.want) << c.rate;
        ASSERT_TRUE(musictest::WriteBytes("memory_rate.wav", wav.data(), wav.size()));
        EXPECT_EQ(music::DecodeMedia("memory_rate.wav", 22050, &pcm), c.want) << c.rate;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.rate;
    }
}

// A damaged stream that turns from stereo to mono midway: the frames the resampler was not made
// for are skipped, the rest decodes.
TEST(MediaBytes, FramesOfAnotherLayoutAreSkipped)
{
    const std::string path = TORV_SOURCE_DIR "/fuzz/audio/corpus/music/channels_change.asf";
    const std::string bytes = musictest::ReadAll(path);
    ASSERT_FALSE(bytes.empty());
    std::vector<int16_t> fromBytes, fromFile;
    EXPECT_EQ(music::DecodeMediaBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 22050, &fromBytes,
                                      2, 0), Result::Ok);
    EXPECT_EQ(music::DecodeMedia(path, 22050, &fromFile, 2), Result::Ok);
    EXPECT_EQ(fromBytes, fromFile);
    EXPECT_FALSE(fromBytes.empty());
}

TEST(MediaBytes, DecodingStopsWhenItsTimeIsUp)
{
    const char* path = "memory_long.wma";
    const auto pcm = Tone(30 * 8000, 1, 8000, 300, 0.3);
    ASSERT_TRUE(music::WriteWma(path, pcm.data(), pcm.size(), 1, 8000));
    const std::string bytes = musictest::ReadAll(path);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::vector<int16_t> whole, cut;
    ASSERT_EQ(music::DecodeMediaBytes(data, bytes.size(), 8000, &whole, 60, 0), Result::Ok);
    EXPECT_GE(whole.size(), size_t(30 * 8000 * 2));
    // With a time limit of 1 the decoder may be stopped before or after it has recognised the
    // format, so three results are accepted. What must hold is that fewer samples come out than in
    // the unlimited run, which gave at least 480000.
    const Result r = music::DecodeMediaBytes(data, bytes.size(), 8000, &cut, 60, 1);
    EXPECT_TRUE(r == Result::Ok || r == Result::InvalidFileFormat || r == Result::UnknownFileType) << int(r);
    EXPECT_LT(cut.size(), whole.size());
}

TEST(WmaWriter, RefusesWhatItCannotEncode)
{
    const int16_t s[4] = {};
    EXPECT_FALSE(music::WriteWma("silent_bad.wma", s, 2, 3, 22050));
    EXPECT_FALSE(music::WriteWma("silent_bad.wma", s, 2, 1, 96000));
    EXPECT_FALSE(music::WriteWma("no_such_folder/x.wma", s, 2, 1, 22050));
    // A refused write must leave no file behind. The missing folder case uses another name and has
    // no part in this check.
    EXPECT_EQ(std::fopen("silent_bad.wma", "rb"), nullptr);
}

TEST(SilentMusic, ProbingGivesTheRealResults)
{
    WriteText("silent_text.wma", "this is not music at all, just words in a file\n");
    const auto pcm = Tone(22050 / 4, 1, 22050, 300, 0.3);
    ASSERT_TRUE(music::WriteWma("silent_mono.wma", pcm.data(), pcm.size(), 1, 22050));
    // Removes what an earlier run may have left, since the case below depends on the file being
    // absent.
    std::remove("silent_missing.wma");
    ASSERT_TRUE(musictest::WriteBmp("silent_picture.bmp"));
    struct Case { const char* path; Result want; const char* name; } cases[] = {
        {"silent_mono.wma", Result::Ok, "S_OK"},
        {"silent_missing.wma", Result::NotFound, "VFW_E_NOT_FOUND"},
        {"silent_text.wma", Result::UnknownFileType, "VFW_E_UNKNOWN_FILE_TYPE"},
        {"silent_picture.bmp", Result::UnsupportedStream, "VFW_E_UNSUPPORTED_STREAM"},
        {".", Result::NotFound, "VFW_E_NOT_FOUND"},
        {"", Result::NotFound, "VFW_E_NOT_FOUND"},
        {nullptr, Result::Pointer, "E_POINTER"},
    };
    std::unique_ptr<music::Api> api(music::CreateSilentApi());
    for (const Case& c : cases) {
        music::Graph* g = nullptr;
        // Every case gets a new graph, so the result of one RenderFile cannot colour the next. The
        // graph belongs to the caller, hence the unique_ptr.
        ASSERT_EQ(api->CreateGraph(&g), Result::Ok);
        std::unique_ptr<music::Graph> graph(g);
        const Result r = graph->RenderFile(c.path);
        EXPECT_EQ(r, c.want) << (c.path ? c.path : "null");
        EXPECT_STREQ(music::ResultName(r), c.name);
    }
}

TEST(SilentMusic, AdvancePlaysToTheDurationAndStopsThere)
{
    const auto pcm = Tone(22050, 1, 22050, 300, 0.3);
    ASSERT_TRUE(music::WriteWma("silent_one_second.wma", pcm.data(), pcm.size(), 1, 22050));
    music::SilentGraph g(nullptr);
    double d = -1, p = -1;
    // A failed query still writes its output: the -1 put in beforehand has to become 0.
    EXPECT_EQ(g.GetDuration(&d), Result::Fail);          // nothing rendered
    EXPECT_EQ(d, 0.0);
    ASSERT_EQ(g.RenderFile("silent_one_second.wma"), Result::Ok);
    ASSERT_EQ(g.GetDuration(&d), Result::Ok);
    EXPECT_NEAR(d, 1.0, 0.15);
    // Advance counts only between Run and Stop, so this half second must leave the position at 0.
    g.Advance(0.5);                                      // not running yet
    g.GetPosition(&p);
    EXPECT_EQ(p, 0.0);
    ASSERT_EQ(g.Run(), Result::Ok);
    g.Advance(0.25);
    g.GetPosition(&p);
    EXPECT_DOUBLE_EQ(p, 0.25);
    g.Stop();
    g.Advance(0.25);
    g.GetPosition(&p);
    EXPECT_DOUBLE_EQ(p, 0.25);                           // stopped keeps its place
    g.Run();
    g.Advance(5.0);
    g.GetPosition(&p);
    EXPECT_GE(p, d);
    EXPECT_EQ(g.SetPosition(0.0), Result::Ok);
    g.GetPosition(&p);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(g.SetPosition(-1.0), Result::InvalidArg);
    EXPECT_EQ(g.SetVolume(-2500), Result::Ok);
    // Volumes end at 0, and the refused 1 must leave the earlier -2500 in place, as read back
    // below.
    EXPECT_EQ(g.SetVolume(1), Result::InvalidArg);
    int32_t v = 0;
    g.GetVolume(&v);
    EXPECT_EQ(v, -2500);
    EXPECT_EQ(g.RunCount(), 2);
}

TEST(SilentMusic, AGraphFollowsTheClockItWasGiven)
{
    const auto pcm = Tone(22050 / 2, 1, 22050, 300, 0.3);
    ASSERT_TRUE(music::WriteWma("silent_clocked.wma", pcm.data(), pcm.size(), 1, 22050));
    // The clock is declared before the api and the graph and is therefore destroyed after them,
    // which matters because they are given its address.
    ManualClock clock;
    std::unique_ptr<music::Api> api(music::CreateSilentApi(&clock));
    music::Graph* g = nullptr;
    ASSERT_EQ(api->CreateGraph(&g), Result::Ok);
    std::unique_ptr<music::Graph> graph(g);
    ASSERT_EQ(graph->RenderFile("silent_clocked.wma"), Result::Ok);
    clock.ms += 100;                                     // not running: no time counts
    graph->Run();
    clock.ms += 200;
    double p = 0, d = 0;
    graph->GetPosition(&p);
    graph->GetDuration(&d);
    EXPECT_NEAR(p, 0.2, 1e-9);
    // 2.2 seconds have now passed since Run on a track of about half a second, so the position
    // must stand at exactly the duration.
    clock.ms += 2000;
    graph->GetPosition(&p);
    EXPECT_EQ(p, d);
}

TEST(SilentMusic, AGameNameIsResolvedLikeEveryOtherPath)
{
    const auto pcm = Tone(2205, 1, 22050, 300, 0.3);
    std::filesystem::create_directories("silent_music_dir");
    ASSERT_TRUE(music::WriteWma("silent_music_dir/menumusic.wma", pcm.data(), pcm.size(), 1, 22050));
    music::SilentGraph g(nullptr);
    // Backslashes and the wrong letter case must still find the file, and File then gives the name
    // as it is on disk.
    EXPECT_EQ(g.RenderFile("Silent_Music_Dir\\MenuMusic.wma"), Result::Ok);
    EXPECT_EQ(g.File(), "silent_music_dir/menumusic.wma");
}
