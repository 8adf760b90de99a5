// The audio steps of the Game: the sound device at start-up, the "Sounds" and "Music" steps of a
// level start, nothing again on a restart, and the shut-down order, on the test harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "platform/music/WmaWriter.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/audio/LogRows.h"
#include "tests/harness/Harness.h"

using namespace audiotest;

namespace {

// Drives a whole Game on the test harness and checks what its audio steps leave in the audio
// state, the simulated sound device and the log. Start must come first in a test: it writes the
// sound archive, one music track and setup.dat, then builds the Game that reads them in Init. The
// tests then call InitLevel, change gSettings or delete the game, and compare log rows cut out by
// Slice. The order of these names matters, because the expected load rows are built by walking
// this list.
const char* const kNamed[] = {"jump.wav",   "fall.wav",   "smrt.wav",  "teleport.wav", "zasah1.wav",
                              "zasah2.wav", "zasah3.wav", "step1.wav", "step2.wav",    "step3.wav"};

// Loading one sound writes these four rows in this order, so a sound that is skipped or loaded
// twice shifts everything after it in the compared list.
std::vector<std::string> LoadRows(const std::string& name)
{
    return {Info("Otviram zvukovy soubor " + name + "..."), Detail(Indent + "Vytvarim sekundarni soundbuffer..."),
            Detail(Indent + "Nahravam zvuk do sekundarniho soundbufferu..."), Info(Indent + "Zvuk nahrany OK...")};
}

// Cuts the rows from first to last, both included, so that a test can ignore what was logged
// before and after the step it checks.
std::vector<std::string> Slice(const std::vector<std::string>& rows, const std::string& first, const std::string& last)
{
    auto a = std::find(rows.begin(), rows.end(), first);
    // The search for last begins at first, so an earlier copy of the last row is not taken. If
    // first is missing, a is already the end, b is too, and the result is empty.
    auto b = std::find(a, rows.end(), last);
    return b == rows.end() ? std::vector<std::string>() : std::vector<std::string>(a, b + 1);
}

class GameAudio : public ::testing::Test {
protected:
    // Returns void because the ASSERT macros inside need that. The files are written before Init,
    // which needs them in place.
    void Start(uint8_t soundSetting, uint8_t musicSetting)
    {
        std::vector<Entry> entries;
        for (const char* n : kNamed) entries.push_back({n, MakeWav(1, 22050, 16, Pcm16({1, 2, 3, 4}))});
        // ef1 and ef2 are present and ef3 is not, which is why EffectSound later gives a sound for
        // 2 and null for 3.
        entries.push_back({"ef1.wav", MakeWav(1, 22050, 16, Pcm16({5, 6}))});
        // Stereo 8-bit data, unlike the other mono 16-bit entries. The 8 bytes make 4 frames, and
        // 0x80 is the middle of unsigned 8-bit samples, so they are silent.
        entries.push_back({"ef2.wav", MakeWav(2, 11025, 8, Bytes(8, 0x80))});
        entries.push_back({"zbran1.wav", MakeWav(1, 22050, 16, Pcm16({7, 8}))});
        Bytes pak = MakePak(entries);
        ASSERT_TRUE(h.WriteFile("data/sounds.pak", pak.data(), pak.size()));
        std::vector<int16_t> pcm(4096, 0);
        // A sawtooth that climbs from -5000 to 4800 in steps of 200 and repeats after 50 samples,
        // which is 441 Hz at 22050.
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t((i % 50) * 200 - 5000);
        std::filesystem::create_directories(h.Path("music"));
        ASSERT_TRUE(music::WriteWma(h.Path("music/music2.wma").c_str(), pcm.data(), pcm.size(), 1, 22050));

        Settings s = SettingsDefaults();
        s.logging = 2;
        s.sound = soundSetting;
        s.music = musicSetting;
        // The settings go to disk as the raw bytes of the struct, followed by four zero bytes, so
        // the file follows the layout of Settings in the same build.
        ASSERT_TRUE(h.WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0')));
        game = new Game(h.platform);
        // Set before Init, so that whatever Init reaches through gGame finds this object and not
        // null.
        gGame = game;
        ASSERT_TRUE(game->Init(h.window.get()));
        game->level = 2;
    }
    // Deleting null does nothing, so a test that has deleted the game itself must leave game null.
    // The pointer is not cleared here, which matters to a test that calls TearDown by hand.
    void TearDown() override
    {
        delete game;
        gGame = nullptr;
        gSettings.logging = 0;
    }
    std::string MusicFile(const char* file) { return h.directory + "\\music\\" + file; }

    // A member of the fixture, so it is destroyed after TearDown and the platform and window
    // outlive the game that uses them.
    harness::Harness h;
    Game* game = nullptr;
};

// Compares the complete run of rows of a level start, so the order of the steps is checked along
// with their text. Missing map, effect and model files give error rows, yet InitLevel still
// returns true.
TEST_F(GameAudio, ALevelStartLoadsTheSoundsAndStartsTheLevelTrack)
{
    Start(80, 60);
    ASSERT_NE(game->audio.device, nullptr);
    ASSERT_TRUE(game->InitLevel());
    std::vector<std::string> expected = {Info("Inicializace hry:"), Info(Indent + "Vytvareni objektu a ladovani textur..."),
                                         Info("Novy panel (1024 x 46), id=18"), Info("Nahravani sceny..."), Info("Cteni ze souboru maps\\21map.dat..."),
                                         Error("Chyba - nelze otevrit soubor maps\\21map.dat.")};  // no stage here
    for (const char* n : kNamed) {
        auto r = LoadRows(n);
        expected.insert(expected.end(), r.begin(), r.end());
    }
    // The numbered effect sounds follow the ten named ones. No rows are expected for zbran1.wav,
    // although the archive holds it.
    for (const char* n : {"ef1.wav", "ef2.wav"}) {
        auto r = LoadRows(n);
        expected.insert(expected.end(), r.begin(), r.end());
    }
    for (const char* r : {"Uvolnuju efekty...", "Uvolneni efektu OK.", "Nahravam particle efekty..."})
        expected.push_back(Info(r));
    expected.push_back(Error("Nenalezen soubor particles.txt."));
    expected.push_back(Info("Nahravam efekty..."));
    expected.push_back(Error("Nenalezen soubor effects.txt."));
    for (const std::string& r : {Indent + "Vytvarim buffery pro efekty...", std::string("Vytvarim Vertex Buffer pro efekty."),
                                 std::string("Vytvarim Index Buffer pro efekty"), Indent + "Plnim staticky index buffer...",
                                 Indent + "Nahravam texturu..."})
        expected.push_back(Info(r));
    expected.push_back(Error("Nenalezeny particly."));
    expected.push_back(Info("Inicializace svetel..."));
    expected.push_back(Warning(Indent + "Soubor maps\\21lights.dat chybi, stage nema zadna svetla."));
    expected.push_back(Info(Indent + "Pocet svetel s koronou: 0"));
    for (const char* row : {"Vytvarim buffery pro modely...", "Vytvarim Vertex Buffer pro objekty.",
                            "Vytvarim Index Buffer pro objekty", "Nahravam modely...",
                            "Nahravam udaje o modelech v levelu..", "Nahravam ze souboru level22.dat"})
        expected.push_back(Info(row));
    expected.push_back(Error("Selhalo nahravani objektu."));
    expected.push_back(Info("Loadmodels ok."));
    expected.push_back(Info("Nahravam Skybox..."));
    expected.push_back(Info("Skybox texture 0 nicht loaded. Vypinam skybox."));
    expected.push_back(Info(Indent + "Hudba byla vytvorena."));
    expected.push_back(Info(Indent + "Zvuk " + MusicFile("music2.wma") + " byl nahran (pres DirectShow)."));
    expected.push_back(Info("Inicializace hry OK."));
    EXPECT_EQ(Slice(LogRows(), expected.front(), expected.back()), expected);

    const AudioState& a = game->audio;
    EXPECT_EQ(a.lastTrack, 2);
    ASSERT_NE(a.music, nullptr);
    EXPECT_TRUE(a.music->IsMusicPlaying());
    // Starts at a value the check would reject, so a GetVolume that wrote nothing could not pass.
    // Setting 60 gives (60 - 100) * 50 = -2000.
    int32_t volume = 1;
    a.music->graph->GetVolume(&volume);
    EXPECT_EQ(volume, -2000);
    EXPECT_NE(EffectSound(a, 2), nullptr);
    EXPECT_EQ(EffectSound(a, 3), nullptr);
    EXPECT_EQ(h.sound->Current()->Buffers().size(), 1u + 10u + 2u);   // the primary and every sound

    // A restart loads nothing again and keeps the track.
    Music* track = a.music;
    // LogRows reads the whole log, so the restart is measured as a difference. Its 12 effect rows
    // equal those of the first start, from "Uvolnuju efekty..." to "Nenalezeny particly.": 3 + 1 +
    // 1 + 1 + 5 + 1.
    size_t before = LogRows().size();
    ASSERT_TRUE(game->InitLevel());
    EXPECT_EQ(LogRows().size(), before + 5 + 12);    // with the sky box's two; the effects, with no files
                                                     // here, are tried again
    EXPECT_EQ(a.music, track);
}

TEST_F(GameAudio, ShutDownStopsTheTrackReleasesTheSoundsThenTheDeviceThenThePlayer)
{
    Start(80, 60);
    ASSERT_TRUE(game->InitLevel());
    // One sound is playing when the game is deleted, so shut-down has to cope with a busy buffer.
    game->audio.jump->PlaySound(true, 100, 50);
    delete game;
    game = nullptr;
    EXPECT_EQ(h.sound->Current(), nullptr);          // every buffer and the device are gone
    std::vector<std::string> rows = Slice(LogRows(), Info("Ukonceni programu - uklidime po sobe..."), Info("Hotovo. Good bye!"));
    std::vector<std::string> audioRows;
    // Keeps just the rows about sounds, buffers, the device and music. The search is
    // case-sensitive, hence both spellings of "zvuk".
    for (const std::string& r : rows)
        if (r.find("zvuk") != std::string::npos || r.find("Zvuk") != std::string::npos ||
            r.find("Mazu") != std::string::npos || r.find("Hudba") != std::string::npos)
            audioRows.push_back(r);
    std::vector<std::string> expected;
    // Twelve is the ten named sounds plus ef1 and ef2. Their rows carry no file name, so the order
    // among the sounds themselves is not checked.
    for (int i = 0; i < 12; ++i)
        for (const std::string& r : {Detail(Indent + "Zastavuju zvuk."), Info(Indent + "Mazu zvuk."), Info(Indent + "Zvuk byl uvolnen.")})
            expected.push_back(r);
    expected.push_back(Info("Mazu primarni soundbuffer"));
    expected.push_back(Info("Mazu Directsound"));
    expected.push_back(Info(Indent + "Hudba byla uvolnena."));
    EXPECT_EQ(audioRows, expected);
}

TEST_F(GameAudio, SoundSwitchedOnAfterAStartWithoutItComesWithTheNextLevelStart)
{
    Start(0, 0);
    EXPECT_EQ(h.sound->DevicesCreated(), 0);
    ASSERT_TRUE(game->InitLevel());
    EXPECT_EQ(game->audio.jump, nullptr);
    EXPECT_EQ(game->audio.music, nullptr);
    EXPECT_EQ(game->audio.lastTrack, 0);             // the step does not run with music off

    gSettings.sound = 40;                            // the options screen
    // jump is still null here, so PlayIfOn must accept null, and it must not bring up a device by
    // itself.
    PlayIfOn(game->audio.jump);
    EXPECT_EQ(h.sound->DevicesCreated(), 0);
    ASSERT_TRUE(game->InitLevel());
    ASSERT_NE(game->audio.jump, nullptr);
    ASSERT_NE(game->audio.jump->buffer, nullptr);
    PlayIfOn(game->audio.jump);
    EXPECT_TRUE(game->audio.jump->IsSoundPlaying());
}

TEST_F(GameAudio, SoundSwitchedOnAfterTheStartLoadsTheWeaponSoundsWhenTheDeviceComesUp)
{
    // Runs the same check over two routes to a late device: a level start and a direct call of
    // StartSoundLate.
    for (bool atLevelStart : {true, false}) {
        Start(0, 0);
        game->weaponCount = 1;                       // the weapon list, read while sound was off
        game->LoadWeaponSounds();
        ASSERT_NE(game->WeaponSound(0), nullptr);
        // With sound off the weapon sound object exists but has no buffer; the late start has to
        // fill it in.
        EXPECT_EQ(game->WeaponSound(0)->buffer, nullptr);

        // The harness lives through both passes, so the count is compared with its value just
        // before the switch and not with a fixed number.
        const int devices = h.sound->DevicesCreated();
        gSettings.sound = 40;                        // the options screen
        if (atLevelStart) ASSERT_TRUE(game->InitLevel());
        else game->StartSoundLate();                 // the volume item itself, for its sample
        EXPECT_EQ(h.sound->DevicesCreated(), devices + 1) << atLevelStart;
        ASSERT_NE(game->WeaponSound(0)->buffer, nullptr) << atLevelStart;
        PlayIfOn(game->WeaponSound(0));
        EXPECT_TRUE(game->WeaponSound(0)->IsSoundPlaying()) << atLevelStart;
        // Called by hand to end this pass. game must then become null, or the fixture's own
        // TearDown would delete it a second time.
        TearDown();
        game = nullptr;
    }
}

TEST_F(GameAudio, ForbiddenSoundAndMusicCreateNothingAtAll)
{
    Start(255, 255);
    ASSERT_TRUE(game->InitLevel());
    EXPECT_EQ(h.sound->DevicesCreated(), 0);
    EXPECT_EQ(game->audio.jump, nullptr);
    EXPECT_EQ(game->audio.music, nullptr);
    // The game is still alive at this point, so the rows cover start-up and the level start but
    // not shut-down.
    for (const std::string& r : LogRows()) {
        EXPECT_EQ(r.find("Hudba"), std::string::npos) << r;
        EXPECT_EQ(r.find("DirectSound"), std::string::npos) << r;
    }
}

TEST_F(GameAudio, SoundsLoadedBeforeSoundWasSwitchedOffAreReleasedToo)
{
    Start(80, 0);
    ASSERT_TRUE(game->InitLevel());
    // The setting changes while the sounds and the device exist, so the release must depend on
    // what was created and not on the setting.
    gSettings.sound = 0;
    delete game;
    game = nullptr;
    EXPECT_EQ(h.sound->Current(), nullptr);
    // With the setting at 0 the device is released without its usual row, so the row's absence
    // does not mean that the device was kept.
    for (const std::string& r : LogRows()) EXPECT_EQ(r.find("Mazu Directsound"), std::string::npos);
}

} // namespace
