// Demos on the demo campaign through the real loop on the recording device: a recorded run plays
// back in sync second by second, a changed mouse move shows at the right second, and damaged
// files are refused with their row while the game goes on and nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "game/demo/Demo.h"
#include "game/input/Input.h"
#include "tests/core/LogRows.h"
#include "tests/harness/DemoCampaign.h"

namespace Key = input::Key;

namespace {


// The demo again through the writer; edit sees each pass (its number from 1, ms and first read)
// and may change them or add records.
using PassEdit = std::function<void(uint32_t pass, int32_t* ms, DemoInput* in, DemoWriter* w)>;

// Decodes the demo record by record and writes it out again with the same header and end. The
// result is well formed whatever edit changed, so a test can alter one value without breaking the
// encoding around it. A record of unknown kind fails the test and gives an empty string.
std::string Reencode(const std::string& file, const PassEdit& edit)
{
    DemoReader r;
    std::string error;
    EXPECT_TRUE(r.Load(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &error)) << error;
    DemoWriter w;
    w.Begin(r.Header());
    uint32_t pass = 0;
    // Next() only names the kind of record; the matching Take call has to read it before Next() is
    // called again.
    for (DemoRecord next = r.Next(); next != DemoRecord::End; next = r.Next()) {
        DemoInput in;
        DemoSnapshot s;
        bool withPoll = false;
        switch (next) {
        case DemoRecord::Pass:
        case DemoRecord::FrameOnly: {
            // TakeFrame() also tells whether an input read belongs to the pass. If not, edit gets
            // a null input and has to allow for it.
            int32_t ms = r.TakeFrame(&withPoll);
            if (withPoll) r.TakePoll(&in);
            // edit runs before the frame is written, so records it adds through w fall into the
            // pass before: a Poll added at pass 6 counts as a further read of pass 5.
            edit(++pass, &ms, withPoll ? &in : nullptr, &w);
            w.Frame(ms);
            if (withPoll) w.Poll(in);
            break;
        }
        case DemoRecord::Poll:
        case DemoRecord::FailedPoll:
            // Further reads within the same pass are copied as they are; edit sees the first one
            // alone.
            r.TakePoll(&in);
            w.Poll(in);
            break;
        case DemoRecord::Checkpoint:
            r.TakeCheckpoint(&s);
            w.Checkpoint(s);
            break;
        default:
            ADD_FAILURE() << "damaged stream";
            return "";
        }
    }
    w.End(r.EndKind(), r.EndResult());
    const std::vector<uint8_t> out = w.File();
    return std::string(out.begin(), out.end());
}

std::vector<std::string> DemoRows()
{
    // The words are looked for anywhere in the row, so refusals beginning "Error: demo" are caught
    // along with the plain rows.
    std::vector<std::string> rows;
    for (const std::string& row : LogRows())
        if (row.find("demo ") != std::string::npos || row.find("out of sync") != std::string::npos) rows.push_back(row);
    return rows;
}

// Every file under the folder with its size and time, to see that nothing was written.
std::map<std::string, std::pair<uintmax_t, int64_t>> Files(const std::string& dir)
{
    // Comparing two of these maps shows added and removed files as well as changed ones.
    // gamelog.html is left out because a refusal is meant to add its row there.
    std::map<std::string, std::pair<uintmax_t, int64_t>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().filename() == "gamelog.html") continue;
        files[e.path().string()] = {e.file_size(), e.last_write_time().time_since_epoch().count()};
    }
    return files;
}

// Each test gets its own harness and a started game. g is a second pointer to the game in gGame,
// which TearDown() deletes while the harness member is still alive. Tests drive the game through
// Pass(), one pass of the loop at a time, so a run depends on the number of passes and not on real
// time.
class Demos : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings s = SettingsDefaults();
        s.logging = 1;
        s.sound = 80;
        s.music = 255;
        s.windowed = 1;
        // An ASSERT inside a helper returns from that helper alone. This wrapper stops the caller
        // too, so nothing goes on with a game that did not start.
        ASSERT_NO_FATAL_FAILURE(StartDemoGame(h, s));
        g = gGame;
        g->difficulty = 1;
        g->LoadWeapons();
    }
    void TearDown() override
    {
        delete gGame;
        gGame = nullptr;
        // The settings are a global that outlives the game, and some tests change them; without
        // this the change would reach the next test.
        gSettings = SettingsDefaults();
    }

    // Input is set afresh for each pass: a key stays down as long as successive passes name it,
    // and a pass without it is its release. Time moves 17 ms before the pass runs.
    void Pass(std::initializer_list<uint8_t> keys = {}, bool fire = false, int mx = 0, int my = 0)
    {
        h.input.ReleaseAllKeys();
        for (uint8_t k : keys) h.input.SetKey(k, true);
        h.input.SetButton(0, fire);
        if (mx || my) h.input.AddMouseMotion(mx, my);
        h.clock.Advance(17);
        g->RunPass();
    }

    // The shop's play item for level 1 with nothing bought.
    void LeaveShop()
    {
        // This only sets the state; the passes that follow bring the game from mode 47 to mode 0.
        g->level = 1;
        g->health = g->startHealth = 100;
        g->currentWeapon = 0;
        g->mode = 7 + 40;
        g->nextMode = 0;
        g->modeTimer = 0;
    }

    // Records seconds of walking, turning, jumping and firing into demos/NAME.dem.
    void Record(const char* name, int seconds)
    {
        // RecordDemo() comes before the level starts and the recording begins during later passes,
        // hence the wait of up to 100 passes for the Recording mode.
        ASSERT_TRUE(g->RecordDemo(name));
        LeaveShop();
        for (int i = 0; i < 100 && g->demo.mode != DemoMode::Recording; ++i) Pass();
        ASSERT_EQ(g->demo.mode, DemoMode::Recording);
        // The length is measured on the demo's own clock. At 17 ms a pass, 30 seconds take about
        // 1765 passes.
        for (int pass = 0; g->demo.ms < uint64_t(seconds) * 1000; ++pass) {
            // The first 12 of every 60 passes turn the view, by 11 a pass in one group and by -9
            // in the next: passes 0 to 11 turn one way, 60 to 71 the other.
            const bool turning = pass % 60 < 12;
            // W stands in wherever the other key is not due, as setting it twice changes nothing.
            // Space is down for one pass in 90, D for the first 50 of 200, and the button for one
            // pass in 70.
            Pass({Key::W, pass % 90 == 45 ? Key::Space : Key::W, pass % 200 < 50 ? Key::D : Key::W}, pass % 70 == 3,
                 turning ? (pass / 60 % 2 ? -9 : 11) : 0, turning ? 1 : 0);
        }
        g->StopDemo();
        ASSERT_EQ(g->demo.mode, DemoMode::Off);
    }

    // Plays demos/NAME.dem as fast as it goes until it ends.
    void Play(const char* name)
    {
        ASSERT_TRUE(g->PlayDemoNamed(name)) << g->demo.report;
        g->demo.fast = true;
        // The passes carry no input of their own. The limit of 20000 makes a playback that never
        // finishes fail at the next line rather than hang.
        for (int i = 0; i < 20000 && !g->demo.finished; ++i) Pass();
        ASSERT_TRUE(g->demo.finished);
    }

    // A line typed into the console and entered, a key a pass as a player types.
    void TypeLine(const char* line)
    {
        // The tables spare the code from relying on the order of the key codes. A line may hold a
        // to z, 0 to 9 and spaces; any other character would index outside them.
        static const uint8_t letters[26] = {Key::A, Key::B, Key::C, Key::D, Key::E, Key::F, Key::G, Key::H, Key::I,
                                            Key::J, Key::K, Key::L, Key::M, Key::N, Key::O, Key::P, Key::Q, Key::R,
                                            Key::S, Key::T, Key::U, Key::V, Key::W, Key::X, Key::Y, Key::Z};
        static const uint8_t digits[10] = {Key::D0, Key::D1, Key::D2, Key::D3, Key::D4,
                                           Key::D5, Key::D6, Key::D7, Key::D8, Key::D9};
        for (const char* c = line; *c; ++c) {
            Pass({*c == ' ' ? Key::Space : *c >= 'a' ? letters[*c - 'a'] : digits[*c - '0']});
            // The empty pass lets the key go. Without it a doubled character, like the two zeros
            // of 800, would be one long press.
            Pass();
        }
        Pass({Key::Return});
        Pass();
    }

    harness::Harness h;
    Game* g = nullptr;
};

TEST_F(Demos, ThirtySecondsPlayBackInSyncAndOneChangedMouseMoveShowsAtItsSecond)
{
    ASSERT_NO_FATAL_FAILURE(Record("trip", 30));
    const std::string file = h.ReadFile("demos/trip.dem");
    DemoReader r;
    std::string error;
    ASSERT_TRUE(r.Load(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &error)) << error;
    EXPECT_EQ(r.Seconds(), 30u);
    const double minutes = double(r.TotalMs()) / 60000.0;
    std::printf("demo of %.1f s: %zu bytes, %zu of them the stream: %.0f bytes per minute\n", r.TotalMs() / 1000.0,
                file.size(), r.StreamBytes(), double(r.StreamBytes()) / minutes);

    ASSERT_NO_FATAL_FAILURE(Play("trip"));
    EXPECT_TRUE(g->demo.inSync);
    EXPECT_EQ(g->demo.checked, 31u);                 // seconds 0 to 30
    // The whole list is compared, so a row too many fails as well. The sizes and pass counts come
    // from the file itself and hold when the encoding changes.
    const std::vector<std::string> expected = {
        "demo trip: recording level 1 stage 1",
        "demo trip: written, 30 s, " + std::to_string(file.size()) + " bytes",
        "demo trip: playing level 1 stage 1, " + std::to_string(r.Passes()) + " passes, 30 s",
        "demo trip: in sync to its end (30 s)",
    };
    EXPECT_EQ(DemoRows(), expected);
    // The way back to the level selection takes some passes after the end; 40 of them are 680 ms.
    for (int i = 0; i < 40; ++i) Pass();
    EXPECT_EQ(g->mode, 5);                           // back on the level selection

    // There D plays the newest demo.
    Pass({Key::D});
    ASSERT_EQ(g->demo.mode, DemoMode::PlayArmed);
    g->demo.fast = true;
    for (int i = 0; i < 20000 && !g->demo.finished; ++i) Pass();
    EXPECT_EQ(g->demo.report, "in sync to its end (30 s)");
    for (int i = 0; i < 40; ++i) Pass();
    EXPECT_EQ(g->mode, 5);

    // One mouse move of the twelfth second turned further: the walk there goes elsewhere.
    uint64_t ms = 0;
    bool changed = false;
    // The time of the pass is added before the test, and the flag lets one move through. In the
    // recording, passes 660 to 671 turn the view, at about 11.2 s, so the change falls between the
    // checks at 11 s and 12 s.
    const std::string turned = Reencode(file, [&](uint32_t, int32_t* frame, DemoInput* in, DemoWriter*) {
        ms += uint64_t(*frame);
        if (!changed && in && ms > 11000 && in->mouse.x != 0) {
            in->mouse.x += 40;
            changed = true;
        }
    });
    ASSERT_TRUE(changed);
    ASSERT_TRUE(h.WriteFile("demos/turned.dem", turned));
    ASSERT_NO_FATAL_FAILURE(Play("turned"));
    EXPECT_FALSE(g->demo.inSync);
    // The check that fails is not counted, so a first difference at 12 s leaves twelve good ones.
    EXPECT_EQ(g->demo.checked, 12u);                 // 0 to 11 agree
    EXPECT_EQ(DemoRows().back(), "Error: demo turned: out of sync at 12 s: player position");
    for (int i = 0; i < 40; ++i) Pass();
    EXPECT_EQ(g->mode, 5);
}

TEST_F(Demos, RecordedInPlayOnTheSecondStageItStartsFromThatStagesCheckpoint)
{
    LeaveShop();
    for (int i = 0; i < 60; ++i) Pass();
    g->ConsoleCommand("boltrack");                   // at the exit of stage 1
    for (int i = 0; i < 200 && !(g->stage == 2 && g->mode == 0); ++i) Pass({Key::W});
    ASSERT_EQ(g->stage, 2);
    // Walking, turning and firing first takes the player away from the state at the start of the
    // stage. The demo made next must therefore carry the checkpoint and start from it, not from
    // where the player stands.
    for (int i = 0; i < 60; ++i) Pass({Key::W}, i % 20 == 0, 7);
    g->ConsoleCommand("record deep");
    // The mouse moves run from -3 to 3 and sum to 0 over seven passes, so the view sways without
    // drifting; A is held for the first 20 of every 50 passes.
    for (int pass = 0; pass < 300; ++pass) Pass({Key::W, pass % 50 < 20 ? Key::A : Key::W}, pass % 40 == 0, pass % 7 - 3);
    g->ConsoleCommand("stop");
    const std::string file = h.ReadFile("demos/deep.dem");
    DemoReader r;
    std::string error;
    ASSERT_TRUE(r.Load(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &error)) << error;
    EXPECT_EQ(r.Header().stage, 2);
    EXPECT_EQ(r.Header().fromCheckpoint, 1);
    EXPECT_FALSE(r.Header().checkpoint.empty());

    ASSERT_NO_FATAL_FAILURE(Play("deep"));
    EXPECT_EQ(g->demo.report, "in sync to its end (" + std::to_string(r.Seconds()) + " s)");
    // One check a second plus the one at second 0.
    EXPECT_EQ(g->demo.checked, r.Seconds() + 1);

    // Escape on the keyboard ends a playback where it is; the level selection follows.
    ASSERT_TRUE(g->PlayDemoNamed("deep"));
    g->demo.fast = true;
    // A hundred passes of 17 ms are 1.7 s at most, which fits the one whole second in the report
    // below. Escape comes from the player's keyboard here, not from the demo.
    for (int i = 0; i < 100; ++i) Pass();
    Pass({Key::Escape});
    Pass();
    EXPECT_EQ(g->demo.report, "stopped at 1 s");
    EXPECT_EQ(DemoRows().back(), "demo deep: stopped at 1 s");
    for (int i = 0; i < 40; ++i) Pass();
    EXPECT_EQ(g->mode, 5);
}

TEST_F(Demos, ARecordingIsKeptWhenTheGameQuits)
{
    ASSERT_TRUE(g->RecordDemo("kept"));
    LeaveShop();
    // 200 passes are 3.4 s, but the first of them still lead from the shop into the level, so the
    // demo is shorter than that.
    for (int i = 0; i < 200; ++i) Pass({Key::W}, false, i % 3);
    ASSERT_EQ(g->demo.mode, DemoMode::Recording);
    // The message has to be queued before Run(), which loops by itself and gives the test no
    // chance to post it later.
    ASSERT_TRUE(h.headless->Post(window::Message::Close));
    g->Run();                                        // ends at the close message
    EXPECT_EQ(g->demo.mode, DemoMode::Off);
    const std::string file = h.ReadFile("demos/kept.dem");
    DemoReader r;
    std::string error;
    ASSERT_TRUE(r.Load(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &error)) << error;
    EXPECT_EQ(r.EndKind(), DemoEnd::GameLeft);
    EXPECT_EQ(r.Seconds(), 3u);                      // 0, 1, 2 and the one at the end
    EXPECT_EQ(DemoRows().back(), "demo kept: written, 3 s, " + std::to_string(file.size()) + " bytes");
}

TEST_F(Demos, APlaybackOfADemoThatQuitsEndsThereAndTheGameStays)
{
    ASSERT_TRUE(g->RecordDemo("quits"));
    LeaveShop();
    for (int i = 0; i < 100; ++i) Pass({Key::W});
    Pass({Key::Escape});                             // the in-game menu, then its quit item
    for (int i = 0; i < 60; ++i) Pass();
    ASSERT_EQ(g->mode, 3);
    // Leaving the menu towards mode 4 takes several passes, so the loop waits for the mode instead
    // of trusting a fixed count.
    g->MenuLeave(4);
    for (int i = 0; i < 60 && g->mode != 4; ++i) Pass();
    ASSERT_EQ(g->mode, 4);
    Pass();                                          // the loop would end here
    // Pass() calls RunPass() and not Run(), so the test itself makes the call for a game that is
    // left; the demo file is expected right after it.
    g->DemoGameLeft();
    ASSERT_TRUE(h.Exists("demos/quits.dem"));

    // Undoes the quit so that the same game can go on and play the demo back.
    g->mode = 5;
    g->loopEnded = false;
    ASSERT_NO_FATAL_FAILURE(Play("quits"));
    EXPECT_TRUE(g->demo.inSync) << g->demo.report;
    // The recorded quit must not carry over: the game stays in mode 3, without reaching mode 4,
    // and its loop is not marked as ended.
    EXPECT_EQ(g->mode, 3);
    EXPECT_FALSE(g->loopEnded);
}

TEST_F(Demos, DamagedDemosAreRefusedWithTheirRowAndNothingIsWritten)
{
    ASSERT_NO_FATAL_FAILURE(Record("base", 3));
    const std::string good = h.ReadFile("demos/base.dem");
    ASSERT_GT(good.size(), 100u);
    constexpr size_t HashAt = 65;                    // magic, version, settings, level..., generator
    const uint64_t here = CampaignContentHash();
    std::string otherData = good;
    // XOR with a value other than zero always changes the byte, so the hash differs from the one
    // here whatever the campaign holds. The changed hash is then read back to build the expected
    // row.
    otherData[HashAt] = char(otherData[HashAt] ^ 0x5A);
    uint64_t otherHash = 0;
    std::memcpy(&otherHash, otherData.data() + HashAt, 8);
    char otherRow[128];
    std::snprintf(otherRow, sizeof otherRow, "made on other data (content %016llx, here %016llx)",
                  static_cast<unsigned long long>(otherHash), static_cast<unsigned long long>(here));
    std::string magic = good, version = good;
    magic[0] = 'X';
    // The version follows the four bytes of the magic.
    version[4] = 2;
    uint32_t passes = 0;
    // The edit keeps the number of the last pass it saw, which in the end is the count of all
    // passes that the refusal names.
    const std::string zero = Reencode(good, [&](uint32_t pass, int32_t* ms, DemoInput*, DemoWriter*) {
        *ms = 0;
        passes = pass;
    });
    const std::string hours = Reencode(good, [](uint32_t pass, int32_t* ms, DemoInput*, DemoWriter*) {
        // 3 * 3600 * 1000 is 10800000 ms, the figure in the expected row.
        if (pass == 5) *ms = 3 * 3600 * 1000;
    });
    const std::string crowded = Reencode(good, [](uint32_t pass, int32_t*, DemoInput* in, DemoWriter* w) {
        if (pass != 6) return;
        // Added while pass 6 is being edited, the reads land in pass 5. With its own read that
        // pass then has four, which is already refused.
        for (int k = 0; k < 3; ++k) w->Poll(in ? *in : DemoInput());   // three reads of pass 5 more
    });

    struct Case {
        const char* name;
        std::string bytes;
        std::string row;
    };
    // The cut after 40 bytes falls inside the header, before the hash at 65, while "short" loses
    // just the last 3 bytes. Both must be refused as truncated.
    const Case cases[] = {
        {"short", good.substr(0, good.size() - 3), "truncated"},
        {"headless", good.substr(0, 40), "truncated"},
        {"magic", magic, "not a demo file (wrong magic)"},
        {"version", version, "version 2, this game plays version 1"},
        {"other", otherData, otherRow},
        {"still", zero, "frame time of 0 ms in all " + std::to_string(passes) + " passes"},
        {"hours", hours, "frame time of 10800000 ms at pass 5"},
        {"crowded", crowded, "more input than a pass holds (4 reads) at pass 5"},
        {"tail", good + "x", "1 bytes after the end"},
    };
    for (int i = 0; i < 10; ++i) Pass();
    const uint8_t mode = g->mode;
    for (const Case& c : cases) {
        ASSERT_TRUE(h.WriteFile((std::string("demos/") + c.name + ".dem").c_str(), c.bytes));
        // Taken after the damaged file is written, so that any difference later is the game's own
        // doing.
        const auto before = Files(h.directory);
        EXPECT_FALSE(g->PlayDemoNamed(c.name)) << c.name;
        // Checked before the next passes, which could log rows of their own.
        EXPECT_EQ(LogRows().back(), std::string("Error: demo ") + c.name + " refused: " + c.row);
        EXPECT_EQ(g->demo.mode, DemoMode::Off) << c.name;
        for (int i = 0; i < 5; ++i) Pass();
        EXPECT_EQ(g->mode, mode) << c.name;          // the game goes on where it was
        EXPECT_EQ(Files(h.directory), before) << c.name;
    }
    // Names that would leave demos/ are not taken at all.
    for (const char* name : {"../setup", "a/b", "", "x.dem", "..", "a b"}) {
        // Playing and recording must refuse the same names, the empty one included.
        EXPECT_FALSE(g->PlayDemoNamed(name)) << name;
        EXPECT_FALSE(g->RecordDemo(name)) << name;
    }
}

TEST_F(Demos, AResolutionTypedInTheDemoIsTheScreenOnlyWhileItPlays)
{
    gfx::RecordingDevice* dev = h.recorder->LastDevice();
    ASSERT_NE(dev, nullptr);
    const uint32_t ownWidth = dev->Params().backBufferWidth, ownHeight = dev->Params().backBufferHeight;
    ASSERT_EQ(ownWidth, 1024u);
    // The size kept in torv.cfg, so that a resolution typed in play writes it.
    g->config.resolution = ScreenSize::Custom;
    g->config.width = 1024;
    g->config.height = 768;
    g->config.Set("resolution", "1024x768");
    ASSERT_TRUE(g->RecordDemo("screen"));
    LeaveShop();
    for (int i = 0; i < 100 && g->demo.mode != DemoMode::Recording; ++i) Pass();
    ASSERT_EQ(g->demo.mode, DemoMode::Recording);
    for (int i = 0; i < 30; ++i) Pass({Key::W});
    // Grave opens the console and later closes it again. The empty pass between lets the key go
    // before the typing starts, and W works as walking again afterwards.
    Pass({Key::Grave});
    Pass();
    TypeLine("resolution 800");
    Pass({Key::Grave});
    for (int i = 0; i < 60; ++i) Pass({Key::W});
    g->StopDemo();
    ASSERT_EQ(dev->Params().backBufferWidth, 800u);  // the recording's own change stays the player's

    // Brings the screen and torv.cfg back to the player's own size, so that the playback starts
    // from a state it has to restore.
    g->ConsoleCommand("resolution 1024");
    const std::string cfg = h.ReadFile("torv.cfg");
    ASSERT_EQ(cfg, "resolution 1024x768\n");
    ASSERT_EQ(dev->Params().backBufferWidth, ownWidth);
    ASSERT_TRUE(g->PlayDemoNamed("screen"));
    g->demo.fast = true;
    std::vector<uint32_t> widths = {ownWidth};       // the back buffer's width each time it changed
    // Adds a width only when it differs from the last one, so the list shows the changes in order
    // and a brief flicker to another size would be seen.
    auto see = [&] {
        if (dev->Params().backBufferWidth != widths.back()) widths.push_back(dev->Params().backBufferWidth);
    };
    std::string cfgWhilePlaying;
    for (int i = 0; i < 20000 && !g->demo.finished; ++i) {
        Pass();
        see();
        // Overwritten on each pass in Playing, so it ends as the file stood on the last of them,
        // before the player's size is restored.
        if (g->demo.mode == DemoMode::Playing) cfgWhilePlaying = h.ReadFile("torv.cfg");
    }
    EXPECT_EQ(cfgWhilePlaying, "resolution 800x600\n");
    ASSERT_TRUE(g->demo.finished);
    EXPECT_TRUE(g->demo.inSync) << g->demo.report;
    // The watching goes on after the end, because the old size may come back during the way to the
    // level selection.
    for (int i = 0; i < 40; ++i) {
        Pass();
        see();
    }
    EXPECT_EQ(g->mode, 5);
    EXPECT_EQ(widths, (std::vector<uint32_t>{ownWidth, 800u, ownWidth}));   // the demo's screen only while it played
    EXPECT_EQ(dev->Params().backBufferHeight, ownHeight);
    EXPECT_EQ(h.headless->ClientWidth(), int(ownWidth));
    EXPECT_EQ(gSettings.width, int32_t(ownWidth));
    // The file as a whole must match its text from before the playback, not just show the right
    // width.
    EXPECT_EQ(h.ReadFile("torv.cfg"), cfg);
}

TEST_F(Demos, TheMusicKeysTrackDrawsAreTheSameWithMusicOnOrOff)
{
    gSettings.music = 80;                            // the recording plays music
    ASSERT_TRUE(g->RecordDemo("tracks"));
    LeaveShop();
    for (int i = 0; i < 100 && g->demo.mode != DemoMode::Recording; ++i) Pass();
    ASSERT_EQ(g->demo.mode, DemoMode::Recording);
    // M is down for single passes, 20, 80, 140 and 200, so the demo holds four presses of the
    // music key, each apart from the next.
    for (int pass = 0; pass < 240; ++pass) Pass({pass % 60 == 20 ? Key::M : Key::W}, pass % 45 == 5);
    g->StopDemo();
    ASSERT_TRUE(h.Exists("demos/tracks.dem"));

    // Played with music forbidden or off, after any track the player's own game last chose.
    for (const uint8_t music : {uint8_t(255), uint8_t(0), uint8_t(80)})
        for (int lastTrack = 0; lastTrack <= 7; ++lastTrack) {
            gSettings.music = music;
            // Three music settings with eight last tracks make 24 playbacks of one file. Each must
            // stay in sync, so the random draws behind the key may depend neither on the setting
            // nor on the track before.
            g->audio.lastTrack = lastTrack;
            ASSERT_NO_FATAL_FAILURE(Play("tracks"));
            EXPECT_TRUE(g->demo.inSync) << int(music) << " after track " << lastTrack << ": " << g->demo.report;
            // Lets the game get back from the finished playback before the next one starts.
            for (int i = 0; i < 40; ++i) Pass();
        }
}

}  // namespace
