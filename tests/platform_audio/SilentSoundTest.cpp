/*
 * Checks the soundless sound backend: which buffer descriptions it accepts, how locking splits a
 * wrapping range, and how play, stop, position, volume and pan behave. Most tests use
 * SilentFixture, which creates an api and a device and hands out buffers through Make; the last
 * two build the silent classes directly to inject failures and to follow lifetimes. Results are
 * read partly through the public interface and partly through Core, Position and PlayCount of the
 * silent buffer. No test waits for sound to play, so the end of a one-shot is signalled with
 * Finish.
 */
#include "platform/sound/SilentSound.h"

#include <gtest/gtest.h>

#include <memory>

using sound::Result;

namespace {

constexpr uint32_t GameFlags = sound::BufferFlag::CtrlFrequency | sound::BufferFlag::CtrlPan |
                               sound::BufferFlag::CtrlVolume | sound::BufferFlag::CtrlPositionNotify;

// The derived fields follow from the arguments: 2 channels of 16 bits give a block of 4 bytes and,
// at 22050 Hz, 88200 bytes a second. The tests spoil single fields of such a format to get invalid
// ones.
sound::WaveFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits)
{
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return {1, channels, rate, rate * align, align, bits, 0};
}

// The device is declared after the api and so is destroyed before it.
struct SilentFixture : ::testing::Test {
    void SetUp() override
    {
        api.reset(sound::CreateSilentApi());
        sound::Device* d = nullptr;
        ASSERT_EQ(api->CreateDevice(&d), Result::Ok);
        device.reset(d);
    }
    std::unique_ptr<sound::SilentBuffer> Make(uint32_t bytes, const sound::WaveFormat& f, uint32_t flags = GameFlags)
    {
        sound::Buffer* b = nullptr;
        const sound::BufferDesc desc{36, flags, bytes, &f};
        // EXPECT is used because ASSERT cannot leave a function that returns a value. The cast
        // below relies on the silent device creating SilentBuffer objects, and the returned
        // pointer owns the buffer.
        EXPECT_EQ(device->CreateSoundBuffer(desc, &b), Result::Ok);
        return std::unique_ptr<sound::SilentBuffer>(static_cast<sound::SilentBuffer*>(b));
    }
    std::unique_ptr<sound::Api>    api;
    std::unique_ptr<sound::Device> device;
};

} // namespace

TEST_F(SilentFixture, PrimaryBufferTakesTheGameFormatAndLoops)
{
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, sound::Coop::Priority), Result::Ok);
    sound::Buffer* p = nullptr;
    // A primary buffer is described with no size and no format, and takes its format afterwards
    // through SetFormat. DescriptionsAreChecked shows that giving either one here is refused.
    ASSERT_EQ(device->CreateSoundBuffer({36, sound::BufferFlag::PrimaryBuffer, 0, nullptr}, &p), Result::Ok);
    std::unique_ptr<sound::Buffer> primary(p);
    const sound::WaveFormat f = Pcm(2, 22050, 16);
    EXPECT_EQ(f.avgBytesPerSec, 88200u);
    EXPECT_EQ(primary->SetFormat(f), Result::Ok);
    EXPECT_EQ(primary->Play(true), Result::Ok);
    uint32_t status = 0;
    EXPECT_EQ(primary->GetStatus(&status), Result::Ok);
    EXPECT_EQ(status, sound::Status::Playing | sound::Status::Looping);
    EXPECT_EQ(static_cast<sound::SilentBuffer*>(p)->Core().format.samplesPerSec, 22050u);
    void* ptr = nullptr; uint32_t n = 0;
    EXPECT_EQ(primary->Lock(0, 4, &ptr, &n, nullptr, nullptr, 0), Result::InvalidCall);
    sound::WaveFormat bad = f;
    bad.bitsPerSample = 24;
    EXPECT_EQ(primary->SetFormat(bad), Result::InvalidParam);
}

TEST_F(SilentFixture, DescriptionsAreChecked)
{
    const sound::WaveFormat ok = Pcm(1, 22050, 16);
    sound::WaveFormat wrongAlign = ok;  wrongAlign.blockAlign = 4;
    sound::WaveFormat notPcm = ok;      notPcm.formatTag = 2;
    sound::WaveFormat threeCh = Pcm(3, 22050, 16);
    sound::WaveFormat slow = Pcm(1, 50, 16);
    // Each refused case differs from an accepted one in a single respect, so a failure points at
    // the check concerned. Description sizes 36 and 20 are both valid, 40 is not.
    struct Case { sound::BufferDesc desc; Result want; } cases[] = {
        {{36, GameFlags, 100, &ok}, Result::Ok},
        {{20, GameFlags, 100, &ok}, Result::Ok},
        {{40, GameFlags, 100, &ok}, Result::InvalidParam},
        {{36, GameFlags, 0, &ok}, Result::InvalidParam},
        {{36, GameFlags, 100, nullptr}, Result::InvalidParam},
        {{36, GameFlags, 100, &wrongAlign}, Result::InvalidParam},
        {{36, GameFlags, 100, &notPcm}, Result::InvalidParam},
        {{36, GameFlags, 100, &threeCh}, Result::InvalidParam},
        {{36, GameFlags, 100, &slow}, Result::InvalidParam},
        {{36, sound::BufferFlag::PrimaryBuffer, 100, nullptr}, Result::InvalidParam},
        {{36, sound::BufferFlag::PrimaryBuffer, 0, &ok}, Result::InvalidParam},
    };
    for (const Case& c : cases) {
        // Starts as a non-null value so that a refusal has to set it to null itself. Deleting null
        // does nothing, which lets accepted and refused cases share the delete below.
        sound::Buffer* b = reinterpret_cast<sound::Buffer*>(1);
        EXPECT_EQ(device->CreateSoundBuffer(c.desc, &b), c.want) << c.desc.size << " " << c.desc.bufferBytes;
        if (c.want != Result::Ok) { EXPECT_EQ(b, nullptr); }
        delete b;
    }
}

TEST_F(SilentFixture, LockGivesTwoRegionsWhenTheRangeWraps)
{
    auto b = Make(100, Pcm(1, 22050, 8));
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(0, 100, &p1, &n1, &p2, &n2, 0), Result::Ok);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(n2, 0u);
    EXPECT_EQ(static_cast<uint8_t*>(p1)[0], 0x80);       // 8-bit silence
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), Result::Ok);

    // 90 + 30 runs 20 bytes past the end of 100, so the first region holds the last 10 bytes and
    // the second the first 20. Both point into the same storage, which is why they lie 90 bytes
    // apart.
    ASSERT_EQ(b->Lock(90, 30, &p1, &n1, &p2, &n2, 0), Result::Ok);
    EXPECT_EQ(n1, 10u);
    EXPECT_EQ(n2, 20u);
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 90);
    static_cast<uint8_t*>(p2)[0] = 7;
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), Result::Ok);
    EXPECT_EQ(b->Core().data[0], 7);

    ASSERT_EQ(b->Lock(90, 30, &p1, &n1, nullptr, nullptr, 0), Result::Ok);   // no room for the wrap
    EXPECT_EQ(n1, 10u);
    // With EntireBuffer the length of 0 is ignored: 95 bytes from offset 5 to the end, then the 5
    // before it.
    ASSERT_EQ(b->Lock(5, 0, &p1, &n1, &p2, &n2, sound::LockFlag::EntireBuffer), Result::Ok);
    EXPECT_EQ(n1, 95u);                                  // the whole buffer, from the offset round
    EXPECT_EQ(n2, 5u);

    // An offset equal to the size, a length above the size and a length of zero without
    // EntireBuffer are all refused.
    EXPECT_EQ(b->Lock(100, 1, &p1, &n1, &p2, &n2, 0), Result::InvalidParam);
    EXPECT_EQ(b->Lock(0, 101, &p1, &n1, &p2, &n2, 0), Result::InvalidParam);
    EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, 0), Result::InvalidParam);
    int outside = 0;
    EXPECT_EQ(b->Unlock(&outside, 4, nullptr, 0), Result::InvalidParam);
}

TEST_F(SilentFixture, PlayingAPlayingBufferRestartsItAndStopKeepsThePosition)
{
    auto b = Make(400, Pcm(2, 22050, 16));
    // One block is 4 bytes, so 202 is rounded down to 200.
    ASSERT_EQ(b->SetCurrentPosition(202), Result::Ok);
    uint32_t play = 0, write = 0;
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 200u);                               // block aligned
    ASSERT_EQ(b->Play(false), Result::Ok);
    EXPECT_EQ(b->Position(), 200u);                      // a stopped buffer starts where it stands
    uint32_t status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status, sound::Status::Playing);

    // Play on a playing buffer rewinds it to 0 and takes over the new looping flag, whereas Play
    // on a stopped one went on from 200.
    ASSERT_EQ(b->Play(true), Result::Ok);                // again while playing: one voice, from 0
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u);
    b->GetStatus(&status);
    EXPECT_EQ(status, sound::Status::Playing | sound::Status::Looping);
    EXPECT_EQ(b->PlayCount(), 2u);

    b->SetCurrentPosition(40);
    ASSERT_EQ(b->Stop(), Result::Ok);
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 40u);
    EXPECT_EQ(b->SetCurrentPosition(400), Result::InvalidParam);

    b->Play(false);
    b->Finish();                                         // a one-shot that reached its end
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(b->Position(), 0u);
}

TEST_F(SilentFixture, VolumeAndPanKeepTheirRangesAndNeedTheirControls)
{
    auto b = Make(64, Pcm(1, 22050, 16));
    // Volume runs from -10000 to 0 and pan from -10000 to 10000, so 1 and 10000 are valid for pan
    // alone.
    struct Case { int32_t value; Result volume, pan; } cases[] = {
        {0, Result::Ok, Result::Ok},          {-2500, Result::Ok, Result::Ok},
        {-10000, Result::Ok, Result::Ok},     {10000, Result::InvalidParam, Result::Ok},
        {-10001, Result::InvalidParam, Result::InvalidParam}, {1, Result::InvalidParam, Result::Ok},
        {10001, Result::InvalidParam, Result::InvalidParam},
    };
    for (const Case& c : cases) {
        // A known value goes in first, so that a refused call can be seen to have left it
        // unchanged.
        b->SetVolume(-1234);
        b->SetPan(-1234);
        EXPECT_EQ(b->SetVolume(c.value), c.volume) << c.value;
        EXPECT_EQ(b->SetPan(c.value), c.pan) << c.value;
        int32_t v = 0, p = 0;
        b->GetVolume(&v);
        b->GetPan(&p);
        EXPECT_EQ(v, c.volume == Result::Ok ? c.value : -1234);
        EXPECT_EQ(p, c.pan == Result::Ok ? c.value : -1234);
    }
    // Without the control flags even values inside the range are refused, with InvalidCall rather
    // than InvalidParam.
    auto plain = Make(64, Pcm(1, 22050, 16), 0);
    EXPECT_EQ(plain->SetVolume(-100), Result::InvalidCall);
    EXPECT_EQ(plain->SetPan(-100), Result::InvalidCall);
    EXPECT_EQ(plain->SetFormat(Pcm(1, 22050, 16)), Result::InvalidCall);
}

TEST(SilentSound, FailuresCanBeInjected)
{
    sound::SilentApi api;
    api.failCreateDevice = Result::NoDriver;
    sound::Device* d = reinterpret_cast<sound::Device*>(1);
    EXPECT_EQ(api.CreateDevice(&d), Result::NoDriver);
    EXPECT_EQ(d, nullptr);

    sound::SilentDevice device;
    device.failCreateBuffer = Result::OutOfMemory;
    const sound::WaveFormat f = Pcm(1, 22050, 16);
    sound::Buffer* b = nullptr;
    EXPECT_EQ(device.CreateSoundBuffer({36, GameFlags, 64, &f}, &b), Result::OutOfMemory);
    // An injected failure lasts until the field is set back to Ok, after which the same
    // description is accepted.
    device.failCreateBuffer = Result::Ok;
    ASSERT_EQ(device.CreateSoundBuffer({36, GameFlags, 64, &f}, &b), Result::Ok);
    std::unique_ptr<sound::SilentBuffer> buffer(static_cast<sound::SilentBuffer*>(b));
    buffer->failLock = Result::BufferLost;
    void* p = nullptr; uint32_t n = 0;
    EXPECT_EQ(buffer->Lock(0, 64, &p, &n, nullptr, nullptr, 0), Result::BufferLost);
}

TEST(SilentSound, TheApiAndDeviceKnowWhatIsAlive)
{
    sound::SilentApi api;
    EXPECT_EQ(api.Current(), nullptr);
    sound::Device* d = nullptr;
    ASSERT_EQ(api.CreateDevice(&d), Result::Ok);
    auto* device = static_cast<sound::SilentDevice*>(d);
    EXPECT_EQ(api.Current(), device);
    EXPECT_EQ(api.DevicesCreated(), 1);
    const sound::WaveFormat f = Pcm(1, 22050, 16);
    sound::Buffer *a = nullptr, *b = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer({36, GameFlags, 64, &f}, &a), Result::Ok);
    ASSERT_EQ(device->CreateSoundBuffer({36, GameFlags, 32, &f}, &b), Result::Ok);
    ASSERT_EQ(device->Buffers().size(), 2u);
    EXPECT_EQ(device->Buffers()[1]->Core().Size(), 32u);
    // A deleted buffer must drop out of its device's list, leaving b as the first entry.
    delete a;
    ASSERT_EQ(device->Buffers().size(), 1u);
    EXPECT_EQ(device->Buffers()[0], b);
    // From here b has no device: neither Play nor its later destruction may reach back into the
    // deleted one.
    delete d;                                            // a buffer may outlive its device
    EXPECT_EQ(api.Current(), nullptr);
    EXPECT_EQ(b->Play(false), Result::Ok);
    delete b;
}
