/*
 * Exercises sound buffers and their device on SDL's dummy driver: format, play, stop, position,
 * looping, volume and many buffers at once. The fixture makes a new api and device for each test,
 * and Load fills the buffers through Lock and Unlock. Playback moves on by itself while a test
 * sleeps, so positions of playing buffers are checked against bounds, and exact values are
 * expected only when a buffer is stopped. One test runs outside the fixture to see what happens
 * without a usable driver.
 */
#include "MixerTestUtil.h"

#include "platform/sound/MixerOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using sound::Result;
using namespace mixertest;

namespace {

struct MixerFixture : ::testing::Test {
    void SetUp() override
    {
        // Set before CreateDevice, because the driver is chosen when the output opens, and
        // overwritten each time because the no-device test changes the same variable.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        api.reset(sound::CreateMixerApi());
        sound::Device* d = nullptr;
        ASSERT_EQ(api->CreateDevice(&d), Result::Ok);
        device.reset(d);
    }
    // A second of 16-bit mono at the mix rate, so byte positions map one to one.
    std::unique_ptr<sound::Buffer> Second()
    {
        // 22050 samples of 2 bytes make 44100 bytes, so valid positions run from 0 to 44099.
        std::vector<int16_t> s(22050, 1000);
        return Load(device.get(), Pcm(1, 22050, 16), s.data(), static_cast<uint32_t>(s.size() * 2));
    }
    uint32_t Position(sound::Buffer* b)
    {
        uint32_t play = 0, write = 0;
        EXPECT_EQ(b->GetCurrentPosition(&play, &write), Result::Ok);
        return play;
    }
    // The device is declared last and so destroyed first, before its api. Buffers held in a test
    // body are gone before either.
    std::unique_ptr<sound::Api>    api;
    std::unique_ptr<sound::Device> device;
};

} // namespace

TEST(MixerSound, NoAudioDeviceFailsCleanly)
{
    setenv("SDL_AUDIODRIVER", "no_such_audio_driver", 1);
    std::unique_ptr<sound::Api> api(sound::CreateMixerApi());
    // A non-null dummy that is never dereferenced, so the null check below proves that a failed
    // CreateDevice clears the pointer.
    sound::Device* d = reinterpret_cast<sound::Device*>(1);
    ::testing::internal::CaptureStderr();
    const Result r = api->CreateDevice(&d);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, Result::NoDriver);
    EXPECT_STREQ(sound::ResultName(r), "DSERR_NODRIVER");
    EXPECT_EQ(d, nullptr);
    // rfind with position 0 can match only at the start, so the message must begin with this
    // prefix.
    EXPECT_EQ(err.rfind("sound: ", 0), 0u) << err;
    EXPECT_NE(err.find('\n'), std::string::npos);
}

TEST_F(MixerFixture, PrimaryBufferSetsTheGameFormat)
{
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, sound::Coop::Priority), Result::Ok);
    sound::Buffer* p = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer({36, sound::BufferFlag::PrimaryBuffer, 0, nullptr}, &p), Result::Ok);
    std::unique_ptr<sound::Buffer> primary(p);
    EXPECT_EQ(primary->SetFormat(Pcm(2, 44100, 16)), Result::Ok);
    EXPECT_EQ(sound::output::Rate(), 44100);             // nothing else in use: the output follows
    EXPECT_EQ(primary->SetFormat(Pcm(2, 22050, 16)), Result::Ok);
    EXPECT_EQ(sound::output::Rate(), 22050);
    EXPECT_EQ(primary->Play(true), Result::Ok);
    uint32_t status = 0;
    primary->GetStatus(&status);
    EXPECT_EQ(status, sound::Status::Playing | sound::Status::Looping);

    auto b = Second();                                   // a buffer in use keeps the rate
    ASSERT_NE(b, nullptr);
    // The call succeeds although the rate stays as it was, so callers cannot learn the rate from
    // the result.
    EXPECT_EQ(primary->SetFormat(Pcm(2, 11025, 8)), Result::Ok);
    EXPECT_EQ(sound::output::Rate(), 22050);
}

TEST_F(MixerFixture, PlayingAPlayingBufferRestartsIt)
{
    auto b = Second();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Play(false), Result::Ok);
    SDL_Delay(250);
    const uint32_t before = Position(b.get());
    // A quarter of a second is about 11025 bytes; the low bound leaves room for a slow start and
    // for progress in whole blocks.
    EXPECT_GT(before, 4000u);                            // about 0.25 s in, 2 bytes a frame
    ASSERT_EQ(b->Play(false), Result::Ok);
    const uint32_t after = Position(b.get());
    // Playback may have advanced again since the restart, so half the old position is the limit
    // and not 0.
    EXPECT_LT(after, before / 2);
    EXPECT_TRUE(IsPlaying(b.get()));
    // Positions fall on whole frames, which are 2 bytes here.
    EXPECT_EQ(Position(b.get()) % 2, 0u);
}

TEST_F(MixerFixture, StopKeepsThePositionAndPlayGoesOnFromIt)
{
    auto b = Second();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->SetCurrentPosition(20000), Result::Ok);
    EXPECT_EQ(Position(b.get()), 20000u);
    ASSERT_EQ(b->Play(false), Result::Ok);
    SDL_Delay(100);
    ASSERT_EQ(b->Stop(), Result::Ok);
    EXPECT_FALSE(IsPlaying(b.get()));
    const uint32_t stopped = Position(b.get());
    EXPECT_GT(stopped, 20000u);
    SDL_Delay(60);
    EXPECT_EQ(Position(b.get()), stopped);
    ASSERT_EQ(b->Play(false), Result::Ok);
    // Play restarts only a buffer that is already playing; a stopped one carries on from where it
    // was.
    EXPECT_GE(Position(b.get()), stopped);
    // Positions are in bytes, and 44100 is the size of the buffer, one past the last valid
    // position.
    EXPECT_EQ(b->SetCurrentPosition(44100), Result::InvalidParam);
}

TEST_F(MixerFixture, AOneShotEndsAtZeroAndALoopKeepsPlaying)
{
    std::vector<int16_t> s(2205, 500);                   // 0.1 s
    auto once = Load(device.get(), Pcm(1, 22050, 16), s.data(), 4410);
    auto loop = Load(device.get(), Pcm(1, 22050, 16), s.data(), 4410);
    ASSERT_NE(once, nullptr);
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(once->Play(false), Result::Ok);
    // From byte 2000 the loop has 2410 bytes left, about 55 ms, while the one-shot needs 100 ms.
    // So the loop should have wrapped by the time the one-shot ends.
    ASSERT_EQ(loop->SetCurrentPosition(2000), Result::Ok);
    ASSERT_EQ(loop->Play(true), Result::Ok);
    EXPECT_TRUE(WaitStopped(once.get(), 2000));
    // Running out rewinds the buffer, unlike Stop, which keeps the position.
    EXPECT_EQ(Position(once.get()), 0u);
    uint32_t status = 0;
    loop->GetStatus(&status);
    EXPECT_EQ(status, sound::Status::Playing | sound::Status::Looping);   // past its length and going on
}

TEST_F(MixerFixture, VolumeAndPanAreKeptAndChecked)
{
    auto b = Second();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->SetVolume(-2500), Result::Ok);
    EXPECT_EQ(b->SetPan(-10000), Result::Ok);
    // Each refused value lies one step outside its range, and the values read back below must
    // still be the earlier ones.
    EXPECT_EQ(b->SetVolume(1), Result::InvalidParam);
    EXPECT_EQ(b->SetPan(-10001), Result::InvalidParam);
    int32_t v = 0, p = 0;
    b->GetVolume(&v);
    b->GetPan(&p);
    EXPECT_EQ(v, -2500);
    EXPECT_EQ(p, -10000);
}

TEST_F(MixerFixture, ManyBuffersEachGetTheirOwnChannel)
{
    std::vector<std::unique_ptr<sound::Buffer>> all;
    // 64 frames last about 3 ms, so the buffers are looped below; one-shots could end before they
    // are checked.
    std::vector<int16_t> s(64, 100);
    for (int i = 0; i < 40; ++i) {
        all.push_back(Load(device.get(), Pcm(1, 22050, 16), s.data(), 128));
        ASSERT_NE(all.back(), nullptr) << i;
    }
    for (auto& b : all) EXPECT_EQ(b->Play(true), Result::Ok);
    // Checked only after all 40 have started, so a later Play that took over an earlier buffer's
    // channel would be noticed.
    for (auto& b : all) EXPECT_TRUE(IsPlaying(b.get()));
}
