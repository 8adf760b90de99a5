// Audible for real: the game's own sound and music code on the SDL backends, with SDL's disk
// audio driver writing what reaches the "speakers" to a file that the test reads back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

#include "game/audio/Audio.h"
#include "game/core/Settings.h"
#include "platform/sound/MixerSound.h"
#include "tests/audio/AudioFixtures.h"
#include "platform/music/FfmpegMusic.h"
#include "platform/music/WmaWriter.h"
#include "platform/system/System.h"

using namespace audiotest;
namespace fs = std::filesystem;

namespace {

// Used for the tones and for the files made from them. The tests match captured frames to tone
// frames one to one, which holds only if the output runs at this rate too.
constexpr int Rate = 22050;

// Joins bytes into 16-bit samples, low byte first: 34 12 becomes 0x1234. An odd last byte is
// dropped.
std::vector<int16_t> ReadRaw(const std::string& path)
{
    Bytes b = [&] {
        std::string t = ReadText(path);
        return Bytes(t.begin(), t.end());
    }();
    std::vector<int16_t> s(b.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(b[2 * i] | b[2 * i + 1] << 8);
    return s;
}

// Returns a frame number, not a sample index, for interleaved stereo: the first frame where either
// channel is not zero, or -1 if all is silent. The tests use it to skip the silence recorded
// before playback began.
long FirstSound(const std::vector<int16_t>& s)
{
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        if (s[i] != 0 || s[i + 1] != 0) return long(i / 2);
    return -1;
}

// Starts at its peak so that the first frame is never silent.
std::vector<int16_t> Tone(int frames, int channels, double hz, double amplitude)
{
    // Samples are interleaved, and channel c carries c + 1 times the base frequency. The amplitude
    // must stay within 32767 to fit a sample.
    std::vector<int16_t> s(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[size_t(i) * channels + c] = int16_t(std::lrint(amplitude * std::cos(2 * M_PI * hz * (c + 1) * i / Rate)));
    return s;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Gives each test its own directory, a capture file inside it and fresh settings. The tests work
// with relative paths such as data/sounds.pak, so the directory is also made the current one.
class AudioCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        // The process id and test name keep parallel runs apart; anything left under the same name
        // is removed first.
        dir = fs::temp_directory_path() / ("torv-capture-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "music");
        fs::current_path(dir);
        capture = (dir / "capture.raw").string();
        // Before anything opens audio.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        // The settings are global, so values set by an earlier test would carry over without this.
        gSettings = SettingsDefaults();
        gSettings.logging = 0;
    }
    void TearDown() override
    {
        // Leaves the directory before deleting it, so that the process does not stand in a removed
        // one.
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    fs::path previous, dir;
    std::string capture;
};

TEST_F(AudioCapture, APlayedSoundIsHeardAtTheSettingsGainAndPan)
{
    struct Case { uint8_t setting, pan; };
    for (const Case c : {Case{50, 50}, Case{100, 0}}) {
        SCOPED_TRACE(testing::Message() << "setting " << int(c.setting) << " pan " << int(c.pan));
        const int frames = Rate / 4;
        const std::vector<int16_t> tone = Tone(frames, 1, 440, 20000);
        ASSERT_TRUE(WriteFile("data/sounds.pak", MakePak({{"jump.wav", MakeWav(1, Rate, 16, Pcm16(tone))}})));
        // Without this a case that plays nothing could pass on the recording of the case before.
        fs::remove(capture);
        gSettings.sound = c.setting;
        {
            // The inner block destroys the sound objects before the capture is read. audio is
            // declared after api and so goes first, while the api it points to still exists.
            std::unique_ptr<sound::Api> api(sound::CreateMixerApi());
            AudioState audio;
            audio.soundApi = api.get();
            ASSERT_TRUE(InitSound(audio));
            LoadSounds(audio);
            ASSERT_NE(audio.jump, nullptr);
            ASSERT_NE(audio.jump->buffer, nullptr);
            PlayIfOn(audio.jump, false, 100, c.pan);
            // Waits about 3 seconds at most for a sound of a quarter second, so a sound that never
            // stops fails the check below instead of hanging the test.
            for (int t = 0; t < 3000 && audio.jump->IsSoundPlaying(); t += 5) Sleep(5);
            EXPECT_FALSE(audio.jump->IsSoundPlaying());
            Sleep(80);                               // the last blocks reach the file
            FreeSounds(audio);
        }
        const std::vector<int16_t> cap = ReadRaw(capture);
        const long at = FirstSound(cap);
        ASSERT_GE(at, 0) << "nothing was heard";
        // Guards the indexing in the loop below, which reads frames at to at + frames - 1.
        ASSERT_GE(cap.size() / 2, size_t(at + frames));
        // The expected level comes from the game's and the backend's own functions. The test
        // therefore shows that the output agrees with them, not that their formulas are right.
        const float gain = sound::VolumeToGain(SoundBufferVolume(c.setting, 100));
        float left = 0, right = 0;
        sound::PanToGains(SoundBufferPan(c.pan), &left, &right);
        int worst = 0;
        for (int i = 0; i < frames; ++i) {
            worst = std::max(worst, std::abs(cap[size_t(at + i) * 2] - int(std::lrint(tone[i] * gain * left))));
            worst = std::max(worst, std::abs(cap[size_t(at + i) * 2 + 1] - int(std::lrint(tone[i] * gain * right))));
        }
        // One unit of difference is allowed for rounding.
        EXPECT_LE(worst, 1);
        // Everything after the last frame has to be silent, which also shows that the sound did
        // not repeat.
        for (size_t i = size_t(at + frames) * 2; i < cap.size(); ++i) ASSERT_EQ(cap[i], 0) << "after the end, " << i;
    }
}

// Root mean square of the left channel over frames [from, from + count).
double Rms(const std::vector<int16_t>& cap, long from, long count)
{
    // The range must lie inside the capture and count must be above zero. Squares are summed as
    // doubles, so they cannot overflow.
    double sum = 0;
    for (long i = from; i < from + count; ++i) sum += double(cap[size_t(i) * 2]) * cap[size_t(i) * 2];
    return std::sqrt(sum / double(count));
}

// The level track through the game's music code at two music settings; each capture holds the
// tone at the graph volume the setting gives.
TEST_F(AudioCapture, APlayingTrackIsHeardAtTheMusicVolume)
{
    const int frames = Rate;                         // one second
    const double amplitude = 12000;
    const std::vector<int16_t> tone = Tone(frames, 2, 441, amplitude);  // 441 Hz left, 882 Hz right
    ASSERT_TRUE(music::WriteWma("music/music1.wma", tone.data(), frames, 2, Rate));
    double rms[2] = {};
    const uint8_t settings[2] = {100, 50};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(testing::Message() << "music " << int(settings[k]));
        fs::remove(capture);
        gSettings.music = settings[k];
        {
            std::unique_ptr<music::Api> api(music::CreateFfmpegApi());
            AudioState audio;
            audio.musicApi = api.get();
            audio.system = sys::RealSystem();
            StartLevelMusic(audio, true, 1);
            ASSERT_NE(audio.music, nullptr);
            EXPECT_TRUE(audio.music->IsMusicPlaying());
            // Up to about 5 seconds for a track of one second.
            for (int t = 0; t < 5000 && audio.music->IsMusicPlaying(); t += 10) Sleep(10);
            EXPECT_FALSE(audio.music->IsMusicPlaying()) << "the track reaches its end";
            Sleep(80);
            DeleteMusic(audio);
        }
        const std::vector<int16_t> cap = ReadRaw(capture);
        const long at = FirstSound(cap);
        ASSERT_GE(at, 0) << "nothing was heard";
        ASSERT_GE(long(cap.size() / 2), at + frames);
        // Skips 5512 frames and measures 11025. At 50 frames per cycle of the 441 Hz tone that is
        // 220.5 cycles, a whole number of half cycles, so the result does not depend on where in
        // the cycle the range begins.
        rms[k] = Rms(cap, at + frames / 4, frames / 2);  // the middle, clear of the codec's edges
    }
    // The root mean square of a sine is its peak divided by the root of 2, here about 8485.
    const double full = amplitude / std::sqrt(2.0);
    // The codec is lossy, so the level may be off by 2 percent of the full tone.
    EXPECT_NEAR(rms[0], full * sound::VolumeToGain(MusicGraphVolume(100)), full * 0.02);
    // Dividing the two levels cancels whatever the codec does to both alike, which allows the much
    // tighter limit of 0.000562.
    EXPECT_NEAR(rms[1] / rms[0], sound::VolumeToGain(MusicGraphVolume(50)), 0.0562 * 0.01);
}

} // namespace
