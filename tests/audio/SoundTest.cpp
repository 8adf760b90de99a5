// Sound effects on the silent backend: loading from the archive, the volume and pan laws, the one
// voice per sound, the sound table with its effect series, the settings 0 and 255, the rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

#include "game/audio/Audio.h"
#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "platform/sound/SilentSound.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/audio/LogRows.h"

using namespace audiotest;
namespace fs = std::filesystem;

namespace {

// The tests drive sound loading and playback through a silent device, then check the state of its
// buffers and the exact log rows written. The fixture owns the silent API and an AudioState
// pointing at it; a test writes a small archive, creates the device, marks the log and compares
// the rows that follow. Settings, log and current folder are shared by the whole process, so the
// fixture sets them up before each test body runs. Order matters in the bodies too: a mark has to
// be taken after the device exists, or the start-up rows end up in the comparison.
const Bytes kSamples = Pcm16({100, -100, 200, -200, 300, -300, 400, -400});
// Two channels of 16 bits make a 4-byte frame, and 22050 frames a second make 88200 bytes a
// second, the figures the format checks below expect.
const Bytes kWav = MakeWav(2, 22050, 16, kSamples);

// Each test runs in its own folder with a fresh log at High.
class SoundTest : public ::testing::Test {
protected:
    // The folder change has to come before a test writes anything, because the archive path is
    // relative. The settings are filled in before LogStart so that the log begins at the High
    // level.
    void SetUp() override
    {
        previous = fs::current_path();
        // The process id keeps test binaries running side by side apart, and the test name
        // separates the tests of one process.
        dir = fs::temp_directory_path() / ("torv-sound-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by an aborted run is emptied first.
        fs::remove_all(dir);
        // Creating the nested folder also creates dir itself, which must exist before it can
        // become the current folder.
        fs::create_directories(dir / "data");
        fs::current_path(dir);
        // gSettings is global and several tests change it; starting from the defaults keeps a
        // setting of 0 or 255 from reaching the next test.
        gSettings = SettingsDefaults();
        // At 2 the Detail rows are written as well; at 1 they are left out, as
        // DetailRowsAreLeftOutAtLow shows.
        gSettings.logging = 2;
        gSettings.sound = 100;
        LogStart();
        api.reset(new sound::SilentApi());
        // audio holds a plain pointer here and the fixture keeps the ownership.
        audio.soundApi = api.get();
    }
    void TearDown() override
    {
        // The sounds and the device go while the silent API still exists. Some tests have already
        // called FreeSounds themselves, so it must cope with pointers that are null by now.
        FreeSounds(audio);
        DeleteMusic(audio);
        // The process steps out of the folder before it is deleted, so that it is not left in a
        // folder that no longer exists.
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    // A failed ASSERT here returns from this helper and not from the calling test, which carries
    // on with the failure recorded.
    void Archive(const std::vector<Entry>& entries) { ASSERT_TRUE(WriteFile("data/sounds.pak", MakePak(entries))); }
    // Creates the device on first use and returns the same one afterwards. The check is an EXPECT
    // because the ASSERT macros need a function returning void. Call it before Mark(), so that the
    // rows of InitSound stay out of the comparison.
    sound::Device* Device()
    {
        if (!audio.device) {
            EXPECT_TRUE(InitSound(audio));
        }
        return audio.device;
    }
    // The downcast holds because the buffers in these tests are made by the silent backend. A null
    // sound or a sound without a buffer gives null.
    static sound::SilentBuffer* Silent(Sound* s) { return s ? static_cast<sound::SilentBuffer*>(s->buffer) : nullptr; }
    // A mark is simply the number of rows so far: with 7 rows in the log, RowsSince(7) starts at
    // the eighth.
    size_t Mark() { return LogRows().size(); }
    std::vector<std::string> RowsSince(size_t mark)
    {
        // The rows are read once into a local, so both iterators belong to the same vector. The
        // min keeps the start within range should the log hold fewer rows than the mark.
        auto rows = LogRows();
        return std::vector<std::string>(rows.begin() + long(std::min(mark, rows.size())), rows.end());
    }

    fs::path previous, dir;
    // Declared before audio and therefore destroyed after it, so the pointer in audio does not
    // outlive the API.
    std::unique_ptr<sound::SilentApi> api;
    AudioState audio;
};

TEST_F(SoundTest, InitSoundCreatesThePrimaryBufferWithItsRows)
{
    ASSERT_TRUE(InitSound(audio));
    auto* device = static_cast<sound::SilentDevice*>(audio.device);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->cooperativeLevel, sound::Coop::Priority);
    auto* primary = static_cast<sound::SilentBuffer*>(audio.primary);
    ASSERT_NE(primary, nullptr);
    const sound::WaveFormat& f = primary->Core().format;
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.samplesPerSec, 22050u);
    EXPECT_EQ(f.avgBytesPerSec, 88200u);
    EXPECT_EQ(f.blockAlign, 4);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_TRUE(primary->IsPlaying());
    EXPECT_TRUE(primary->IsLooping());
    // Compared without a mark: the complete result of LogRows() has to match, so one extra row
    // fails the test.
    EXPECT_EQ(LogRows(), (std::vector<std::string>{
                             Info("Inicializace DirectSound..."),
                             Info(Indent + "Vytvareni DirectSound..."),
                             Info(Indent + "Nastavit cooperative level..."),
                             Info(Indent + "Vytvorit primarni sound buffer..."),
                             Info(Indent + "Nastavit format primarniho sound bufferu..."),
                             Info(Indent + "Spustit primarni soundbuffer..."),
                             Info(Indent + "Inicializace DirectSound OK"),
                         }));
}

TEST_F(SoundTest, InitSoundWithoutADeviceFailsAtOnceAndLeavesNothing)
{
    // The reason text set beside this result must turn up word for word in the brackets of the
    // warning row.
    api->failCreateDevice = sound::Result::NoDriver;
    api->failReason = "Audio target 'pulse' not available";
    EXPECT_FALSE(InitSound(audio));
    EXPECT_EQ(audio.device, nullptr);
    EXPECT_EQ(audio.primary, nullptr);
    // One row with the cause, before the rows of every sound that cannot be made.
    EXPECT_EQ(LogRows(), (std::vector<std::string>{
                             Info("Inicializace DirectSound..."), Info(Indent + "Vytvareni DirectSound..."),
                             Warning("Zvukove zarizeni nelze otevrit (Audio target 'pulse' not available) - "
                                     "hra pobezi bez zvuku.")}));
    // Later loads fail, and the sound stays silent.
    Archive({{"jump.wav", kWav}});
    // The device is null from here on. The load still gets as far as creating the buffer, which is
    // where its error row comes from, while PlaySound reports success without a buffer.
    Sound s;
    EXPECT_FALSE(s.LoadSound("jump.wav", audio.device));
    EXPECT_EQ(LogRows().back(), Error("Nepodarilo se vytvorit sound buffer."));
    EXPECT_TRUE(s.PlaySound(false, 100, 50));
    EXPECT_FALSE(s.IsSoundPlaying());
}

TEST_F(SoundTest, LoadSoundCopiesTheSamplesIntoABufferOfTheirSize)
{
    // The wanted entry is second and the first has another format, so a lookup that took the first
    // entry would fail the data check. The name is asked for in capitals: matching ignores case,
    // and the log row keeps the caller's spelling.
    Archive({{"other.wav", MakeWav(1, 11025, 8, Bytes(10, 0x80))}, {"jump.wav", kWav}});
    sound::Device* device = Device();
    size_t mark = Mark();
    Sound s;
    ASSERT_TRUE(s.LoadSound("JUMP.WAV", device));
    auto* b = Silent(&s);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Core().data, kSamples);
    EXPECT_EQ(b->Core().flags, sound::BufferFlag::CtrlFrequency | sound::BufferFlag::CtrlPan |
                                   sound::BufferFlag::CtrlVolume | sound::BufferFlag::CtrlPositionNotify);
    EXPECT_EQ(b->Core().format.blockAlign, 4);
    EXPECT_EQ(b->Core().format.avgBytesPerSec, 88200u);
    EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{
                                   Info("Otviram zvukovy soubor JUMP.WAV..."),
                                   Detail(Indent + "Vytvarim sekundarni soundbuffer..."),
                                   Detail(Indent + "Nahravam zvuk do sekundarniho soundbufferu..."),
                                   Info(Indent + "Zvuk nahrany OK..."),
                               }));
}

TEST_F(SoundTest, DetailRowsAreLeftOutAtLow)
{
    Archive({{"jump.wav", kWav}});
    sound::Device* device = Device();
    // Lowered after the device exists and before the mark, so just the rows of the load are
    // measured at this level.
    gSettings.logging = 1;
    size_t mark = Mark();
    Sound s;
    ASSERT_TRUE(s.LoadSound("jump.wav", device));
    EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{Info("Otviram zvukovy soubor jump.wav..."),
                                                         Info(Indent + "Zvuk nahrany OK...")}));
}

TEST_F(SoundTest, BadEntriesAreRefusedWithTheirRow)
{
    Bytes riffless = kWav;
    riffless[0] = 'X';
    // A plain WAV header takes 44 bytes (12 for RIFF, 24 for the format chunk, 8 for the data
    // chunk head), so 40 bytes end inside it.
    Bytes cut(kWav.begin(), kWav.begin() + 40);
    struct Case { const char* what; Bytes entry; std::string row; };
    // The first four entries fail as WAV data. The last two are well-formed but have a format no
    // buffer is made for, so they give the buffer row instead.
    const Case cases[] = {
        {"format chunk of 18 bytes", MakeWav(2, 22050, 16, kSamples, 18), Error("Soubor neni ve WAV formatu.")},
        {"not RIFF", riffless, Error("Soubor neni ve WAV formatu.")},
        {"shorter than the header", cut, Error("Soubor neni ve WAV formatu.")},
        // The data size claims more than the entry holds: refused, nothing is read past the entry.
        {"data larger than the entry", MakeWav(2, 22050, 16, kSamples, 16, 17), Error("Soubor neni ve WAV formatu.")},
        {"three channels", MakeWav(3, 22050, 16, Pcm16({1, 2, 3})), Error("Nepodarilo se vytvorit sound buffer.")},
        {"24 bits", MakeWav(1, 22050, 24, Bytes(6, 1)), Error("Nepodarilo se vytvorit sound buffer.")},
    };
    sound::Device* device = Device();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The archive is rewritten on each round. A good entry follows the bad one, so reading too
        // far would find plausible bytes rather than the end of the file.
        Archive({{"bad.wav", c.entry}, {"next.wav", kWav}});
        size_t mark = Mark();
        Sound s;
        EXPECT_FALSE(s.LoadSound("bad.wav", device));
        EXPECT_EQ(s.buffer, nullptr);
        // The row about the secondary buffer comes before the refusal, so it is expected even
        // where the entry is not a WAV at all.
        EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{Info("Otviram zvukovy soubor bad.wav..."),
                                                             Detail(Indent + "Vytvarim sekundarni soundbuffer..."),
                                                             c.row}));
    }
}

TEST_F(SoundTest, AMissingEntryFailsTheLoadInsteadOfReadingTheFirstEntry)
{
    Archive({{"jump.wav", kWav}});
    sound::Device* device = Device();
    size_t mark = Mark();
    Sound s;
    EXPECT_FALSE(s.LoadSound("fall.wav", device));
    EXPECT_EQ(s.buffer, nullptr);
    // The entry is looked up after the first two rows are written, and the error row names the
    // missing sound.
    EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{Info("Otviram zvukovy soubor fall.wav..."),
                                                         Detail(Indent + "Vytvarim sekundarni soundbuffer..."),
                                                         Error("Nenalezen zvukovy soubor fall.wav")}));
}

TEST_F(SoundTest, AMissingArchiveFailsWithoutARow)
{
    // No Archive() call here: the data folder exists but holds no sounds.pak. Unlike a missing
    // entry, this does not even leave the opening row.
    sound::Device* device = Device();
    size_t mark = Mark();
    Sound s;
    EXPECT_FALSE(s.LoadSound("jump.wav", device));
    EXPECT_TRUE(RowsSince(mark).empty());
}

TEST_F(SoundTest, AFailedLockLeavesTheBufferSilentButLoaded)
{
    Archive({{"jump.wav", kWav}});
    auto* device = static_cast<sound::SilentDevice*>(Device());
    // The lock happens on the buffer the load creates; make the device hand out failing ones.
    struct Failing : sound::SilentDevice {
        // Has no initial value, so it must be set before the load uses the wrapper.
        sound::SilentDevice* inner;
        sound::Result SetCooperativeLevel(window::Window* w, uint32_t l) override { return inner->SetCooperativeLevel(w, l); }
        sound::Result CreateSoundBuffer(const sound::BufferDesc& d, sound::Buffer** out) override
        {
            sound::Result r = inner->CreateSoundBuffer(d, out);
            // The failure is planted between creation and the lock, on the buffer just handed out.
            // Result and buffer otherwise pass through unchanged.
            if (r == sound::Result::Ok) static_cast<sound::SilentBuffer*>(*out)->failLock = sound::Result::BufferLost;
            return r;
        }
    } failing;
    failing.inner = device;
    // Declared after the wrapper, so the sound is destroyed first.
    Sound s;
    EXPECT_TRUE(s.LoadSound("jump.wav", &failing));
    ASSERT_NE(Silent(&s), nullptr);
    // The buffer has its full size but holds zeros, since the copy needs the lock. The load still
    // returns true and logs its OK row.
    EXPECT_EQ(Silent(&s)->Core().data, Bytes(kSamples.size(), 0));
    EXPECT_EQ(LogRows().back(), Info(Indent + "Zvuk nahrany OK..."));
}

TEST_F(SoundTest, VolumeFollowsTheSoundSettingAndPanTheCentre)
{
    Archive({{"jump.wav", kWav}});
    sound::Device* device = Device();
    Sound s;
    ASSERT_TRUE(s.LoadSound("jump.wav", device));
    struct Case { uint8_t setting, volume, pan; int32_t hundredthsDb, panValue; };
    // At setting 100 each volume step is worth 100 hundredths of a decibel: volume 50 gives -5000.
    // At volume 100 the setting is halved first, so 50 gives -2500, and 1 halves to 0 and sounds
    // like setting 0. Pan moves 200 a step from the centre: (75 - 50) * 200 is 5000.
    const Case cases[] = {
        {100, 100, 50, 0, 0},    {50, 100, 50, -2500, 0},  {0, 100, 50, -5000, 0},
        {100, 100, 0, 0, -10000}, {100, 100, 100, 0, 10000}, {100, 0, 25, -10000, -5000},
        {100, 50, 75, -5000, 5000}, {1, 100, 50, -5000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << int(c.setting) << " volume " << int(c.volume) << " pan "
                                        << int(c.pan));
        // The sound is loaded once before the loop, so the setting must be read on each PlaySound.
        // A setting of 0 still plays here, at -5000; holding back is done by PlayIfOn.
        gSettings.sound = c.setting;
        EXPECT_TRUE(s.PlaySound(false, c.volume, c.pan));
        EXPECT_EQ(Silent(&s)->Core().volume, c.hundredthsDb);
        EXPECT_EQ(Silent(&s)->Core().pan, c.panValue);
    }
}

TEST_F(SoundTest, VolumeLawTable)
{
    EXPECT_EQ(SoundBufferVolume(100, 100), 0);
    EXPECT_EQ(SoundBufferVolume(50, 100), -2500);
    EXPECT_EQ(SoundBufferVolume(0, 100), -5000);
    EXPECT_EQ(SoundBufferVolume(51, 100), -2500);    // 51 / 2 is 25
    // 33 - 100 is -67, times 100. The full-scale cases below show both laws held at their ends, 0
    // for volume and 10000 for pan.
    EXPECT_EQ(SoundBufferVolume(100, 33), -6700);
    EXPECT_EQ(SoundBufferVolume(200, 100), 0);       // a console value above 100 stays at full volume
    EXPECT_EQ(SoundBufferPan(50), 0);
    EXPECT_EQ(SoundBufferPan(0), -10000);
    EXPECT_EQ(SoundBufferPan(255), 10000);
    EXPECT_EQ(MusicGraphVolume(100), 0);
    EXPECT_EQ(MusicGraphVolume(50), -2500);
    EXPECT_EQ(MusicGraphVolume(0), -5000);
    EXPECT_EQ(MusicGraphVolume(255), 0);
}

TEST_F(SoundTest, PlayingTwiceRestartsTheOneVoice)
{
    Archive({{"jump.wav", kWav}});
    sound::Device* device = Device();
    Sound s;
    ASSERT_TRUE(s.LoadSound("jump.wav", device));
    ASSERT_TRUE(s.PlaySound(false, 100, 50));
    EXPECT_TRUE(s.IsSoundPlaying());
    // Moves the position off 0, so that finding 0 after the second play proves a restart rather
    // than a voice that had not moved.
    ASSERT_EQ(Silent(&s)->SetCurrentPosition(8), sound::Result::Ok);  // part way through
    ASSERT_TRUE(s.PlaySound(true, 100, 50));
    // Both plays are counted on the same buffer, and the loop flag is that of the second call.
    EXPECT_EQ(Silent(&s)->PlayCount(), 2u);
    EXPECT_EQ(Silent(&s)->Position(), 0u);
    EXPECT_TRUE(Silent(&s)->IsPlaying());
    EXPECT_TRUE(Silent(&s)->IsLooping());
    EXPECT_TRUE(s.StopSound());
    EXPECT_FALSE(s.IsSoundPlaying());
    EXPECT_EQ(Silent(&s)->Position(), 0u);
    // A one-shot that ran out counts as stopped.
    s.PlaySound(false, 100, 50);
    Silent(&s)->Finish();
    EXPECT_FALSE(s.IsSoundPlaying());
}

TEST_F(SoundTest, ASoundWithoutABufferDoesNothing)
{
    Sound s;
    EXPECT_TRUE(s.PlaySound(true, 100, 50));
    EXPECT_TRUE(s.StopSound());
    EXPECT_FALSE(s.IsSoundPlaying());
    // Has no result to check; the test passes if the null pointer is accepted.
    PlayIfOn(nullptr);
}

TEST_F(SoundTest, TheDestructorStopsAndReleasesWithItsRows)
{
    Archive({{"jump.wav", kWav}});
    sound::Device* device = Device();
    // Allocated by hand so that the destructor runs at a chosen point, between the mark and the
    // comparison.
    auto* s = new Sound();
    ASSERT_TRUE(s->LoadSound("jump.wav", device));
    s->PlaySound(true, 100, 50);
    size_t mark = Mark();
    // Deleted through the base pointer, which needs a virtual destructor for the release rows to
    // appear.
    delete static_cast<Base*>(s);
    EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{Detail(Indent + "Zastavuju zvuk."), Info(Indent + "Mazu zvuk."),
                                                         Info(Indent + "Zvuk byl uvolnen.")}));
    mark = Mark();
    // Without a buffer there is nothing to stop or release, so no row is written.
    delete new Sound();
    EXPECT_TRUE(RowsSince(mark).empty());
}

TEST_F(SoundTest, TheTableLoadsTheNamedSoundsThenTheEffectSeriesUpToTheFirstGap)
{
    std::vector<Entry> entries;
    // The order counts: it is the order in which the opening rows are expected further down.
    const char* named[] = {"jump.wav",   "fall.wav",   "smrt.wav",  "teleport.wav", "zasah1.wav",
                           "zasah2.wav", "zasah3.wav", "step1.wav", "step2.wav",    "step3.wav"};
    for (const char* n : named) entries.push_back({n, kWav});
    for (int k = 1; k <= 12; ++k) entries.push_back({"ef" + std::to_string(k) + ".wav", kWav});
    entries.push_back({"ef14.wav", kWav});           // beyond the gap at 13
    Archive(entries);
    ASSERT_TRUE(InitSound(audio));
    size_t mark = Mark();
    LoadSounds(audio);
    EXPECT_TRUE(audio.soundsLoaded);
    Sound* table[] = {audio.jump,    audio.fall,    audio.death,   audio.teleport, audio.hit[0],
                      audio.hit[1],  audio.hit[2],  audio.step[0], audio.step[1],  audio.step[2]};
    for (Sound* s : table) {
        ASSERT_NE(s, nullptr);
        EXPECT_NE(s->buffer, nullptr);
    }
    for (int k = 1; k <= MaxEffectSounds; ++k) {
        SCOPED_TRACE(k);
        // Effect numbers start at 1. Number 14 is in the archive but must give null, because the
        // series ends at the gap.
        EXPECT_EQ(EffectSound(audio, k) != nullptr, k <= 12);
    }
    // Number 0 is not part of the series and gives the fall sound; 31 lies past the last slot and
    // gives null.
    EXPECT_EQ(EffectSound(audio, 0), audio.fall);
    EXPECT_EQ(EffectSound(audio, 31), nullptr);
    std::vector<std::string> opened;
    // Keeps the opening rows alone. The list must end at ef12, so looking for ef13 may not leave
    // an opening row.
    for (const std::string& row : RowsSince(mark))
        if (row.find("Otviram zvukovy soubor") != std::string::npos) opened.push_back(row);
    std::vector<std::string> expected;
    for (const char* n : named) expected.push_back(Info(std::string("Otviram zvukovy soubor ") + n + "..."));
    for (int k = 1; k <= 12; ++k) expected.push_back(Info("Otviram zvukovy soubor ef" + std::to_string(k) + ".wav..."));
    EXPECT_EQ(opened, expected);

    // Once loaded, a second level start loads nothing.
    mark = Mark();
    LoadSounds(audio);
    EXPECT_TRUE(RowsSince(mark).empty());
}

TEST_F(SoundTest, EffectSoundsStopAtThirty)
{
    std::vector<Entry> entries;
    // The series has no gap, so the end can come from the limit of 30 alone.
    for (int k = 1; k <= 31; ++k) entries.push_back({"ef" + std::to_string(k) + ".wav", kWav});
    Archive(entries);
    ASSERT_TRUE(InitSound(audio));
    LoadSounds(audio);
    for (int k = 1; k <= MaxEffectSounds; ++k) EXPECT_NE(EffectSound(audio, k), nullptr) << k;
    for (const std::string& row : LogRows()) EXPECT_EQ(row.find("ef31.wav"), std::string::npos);
}

TEST_F(SoundTest, ShutDownDeletesEverySoundThenThePrimaryBufferAndTheDevice)
{
    Archive({{"jump.wav", kWav}, {"ef1.wav", kWav}});
    ASSERT_TRUE(InitSound(audio));
    LoadSounds(audio);
    // The archive fills jump and the first effect; this slot is filled by hand so that a weapon
    // sound is covered too. FreeSounds takes over deleting it.
    audio.weapon[2] = new Sound();
    ASSERT_TRUE(audio.weapon[2]->LoadSound("jump.wav", audio.device));
    size_t mark = Mark();
    FreeSounds(audio);
    const std::vector<std::string> release = {Detail(Indent + "Zastavuju zvuk."), Info(Indent + "Mazu zvuk."),
                                              Info(Indent + "Zvuk byl uvolnen.")};
    std::vector<std::string> expected;
    // The three groups are identical, so their order among themselves is not checked, just that
    // they come before the primary buffer and the device. The named sounds missing from the
    // archive add no rows.
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), release.begin(), release.end());  // jump, ef1, weapon
    expected.push_back(Info("Mazu primarni soundbuffer"));
    expected.push_back(Info("Mazu Directsound"));
    EXPECT_EQ(RowsSince(mark), expected);
    EXPECT_EQ(audio.jump, nullptr);
    EXPECT_EQ(audio.effect[0], nullptr);
    EXPECT_EQ(audio.weapon[2], nullptr);
    EXPECT_EQ(audio.primary, nullptr);
    EXPECT_EQ(audio.device, nullptr);
}

TEST_F(SoundTest, Setting255CreatesNothingAndEveryCallSucceeds)
{
    Archive({{"jump.wav", kWav}, {"ef1.wav", kWav}});
    gSettings.sound = 255;
    // Taken before InitSound, unlike in most tests here, because at 255 the start-up must be
    // silent in the log as well.
    size_t mark = Mark();
    EXPECT_TRUE(InitSound(audio));
    EXPECT_EQ(audio.device, nullptr);
    LoadSounds(audio);
    EXPECT_EQ(audio.jump, nullptr);
    EXPECT_EQ(audio.effect[0], nullptr);
    Sound s;
    // A null device is accepted: the load reports success and leaves the buffer null.
    EXPECT_TRUE(s.LoadSound("jump.wav", nullptr));
    EXPECT_EQ(s.buffer, nullptr);
    EXPECT_TRUE(s.PlaySound(false, 100, 50));
    EXPECT_TRUE(s.StopSound());
    // At 255 the answer is true even without a buffer, whereas at other settings a sound without
    // one reports false.
    EXPECT_TRUE(s.IsSoundPlaying());
    FreeSounds(audio);
    EXPECT_TRUE(RowsSince(mark).empty());
}

TEST_F(SoundTest, SoundSwitchedOnLaterPlaysNothingUntilTheNextLevelStart)
{
    Archive({{"jump.wav", kWav}});
    gSettings.sound = 0;                             // start-up skips InitSound; the level start loads nothing
    // This call must not mark the table as loaded, or the later level start would skip the
    // loading.
    LoadSounds(audio);
    EXPECT_EQ(audio.jump, nullptr);
    EXPECT_EQ(audio.device, nullptr);
    gSettings.sound = 5;                             // the options screen switches sound on
    PlayIfOn(audio.jump);
    EXPECT_EQ(audio.jump, nullptr);
    EXPECT_EQ(audio.device, nullptr);

    // InitSound is not called in this test, so LoadSounds has to create the device itself.
    LoadSounds(audio);                               // the next level start
    ASSERT_NE(audio.device, nullptr);
    ASSERT_NE(Silent(audio.jump), nullptr);
    PlayIfOn(audio.jump);
    EXPECT_TRUE(Silent(audio.jump)->IsPlaying());
    EXPECT_EQ(Silent(audio.jump)->Core().volume, SoundBufferVolume(5, 100));

    gSettings.sound = 0;                             // switched off again: nothing plays, a loop still stops
    // Stopped directly on the buffer, so the check below shows that PlayIfOn did not start it
    // again.
    Silent(audio.jump)->Stop();
    PlayIfOn(audio.jump);
    EXPECT_FALSE(Silent(audio.jump)->IsPlaying());
}

TEST_F(SoundTest, ASoundOffStopStillStopsALoop)
{
    Archive({{"jump.wav", kWav}});
    sound::Device* device = Device();
    Sound s;
    ASSERT_TRUE(s.LoadSound("jump.wav", device));
    s.PlaySound(true, 100, 50);
    // Switched off while the loop is running: StopSound must not skip its work at 0 the way
    // PlayIfOn does, or the loop would go on.
    gSettings.sound = 0;
    EXPECT_TRUE(s.StopSound());
    EXPECT_FALSE(s.IsSoundPlaying());
}

TEST_F(SoundTest, WireAudioTakesTheServicesOfThePlatform)
{
    Platform p;
    p.sound = api.get();
    // A fresh state, because the fixture's own already has soundApi set and would hide a missing
    // assignment.
    AudioState a;
    WireAudio(a, p, nullptr);
    EXPECT_EQ(a.soundApi, api.get());
    EXPECT_EQ(a.musicApi, nullptr);
}

} // namespace
