// The music player against a scripted media graph: the path it builds, the rows of the graph
// set-up and of loading, volume, play state, the level track with its fallbacks and the random
// choice, and the settings 0 and 255.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <unistd.h>

#include "game/audio/Audio.h"
#include "game/core/Random.h"
#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "platform/music/SilentMusic.h"
#include "platform/music/WmaWriter.h"
#include "platform/system/System.h"
#include "tests/audio/LogRows.h"

using namespace audiotest;
namespace fs = std::filesystem;

namespace {

// What the graphs saw, kept after they are deleted.
struct GraphLog {
    // Paths in the order they were tried, failed ones included, which is how the tests see a
    // fallback.
    std::vector<std::string> rendered;
    std::vector<int32_t>     volumes;
    std::map<std::string, music::Result> results;  // by path; a path not listed is not found
    // What Run returns from now on; a test can change it while a graph is alive.
    music::Result runResult = music::Result::Ok;
    int runs = 0, stops = 0, deleted = 0;
};

// A graph without a clock: the position moves only when a test or the player sets it. It writes to
// a log it does not own, which must outlive it so that the destructor can still count.
class ScriptedGraph : public music::Graph {
public:
    explicit ScriptedGraph(GraphLog* log) : log(log) {}
    ~ScriptedGraph() override { ++log->deleted; }
    music::Result RenderFile(const char* path) override
    {
        log->rendered.push_back(path);
        auto it = log->results.find(path);
        music::Result r = it == log->results.end() ? music::Result::NotFound : it->second;
        // A file that fails keeps the duration of 0 that a new graph has, and the player reports
        // such a graph as not playing.
        if (!music::Failed(r)) duration = 30.0;
        return r;
    }
    music::Result Run() override { ++log->runs; return log->runResult; }
    music::Result Stop() override { ++log->stops; return music::Result::Ok; }
    music::Result SetPosition(double s) override { position = s; return music::Result::Ok; }
    music::Result GetPosition(double* s) override { *s = position; return music::Result::Ok; }
    music::Result GetDuration(double* s) override { *s = duration; return music::Result::Ok; }
    music::Result SetVolume(int32_t v) override { log->volumes.push_back(v); return music::Result::Ok; }
    // Gives back the last volume from the shared log, or 0 when none was set.
    music::Result GetVolume(int32_t* v) override { *v = log->volumes.empty() ? 0 : log->volumes.back(); return music::Result::Ok; }

    GraphLog* log;
    double position = 0.0, duration = 0.0;
};

// Hands out scripted graphs that share one log, so counts and paths add up over several players
// until a test clears them.
class ScriptedMusicApi : public music::Api {
public:
    music::Result CreateGraph(music::Graph** out) override
    {
        // Counted before the failure check, so refused attempts are included, and a count of 0
        // proves that nobody asked for a graph.
        ++created;
        if (music::Failed(createResult)) { *out = nullptr; return createResult; }
        last = new ScriptedGraph(&log);
        *out = last;
        return music::Result::Ok;
    }
    GraphLog       log;
    music::Result  createResult = music::Result::Ok;
    int            created = 0;
    // Not owned. It points to the newest graph and is valid only while the player holding that
    // graph lives.
    ScriptedGraph* last = nullptr;
};

// Reports a fixed directory, so that the expected paths do not depend on where the test runs. A
// test can change dir between players.
class FixedDirSystem : public sys::System {
public:
    int         RunAndWait(const char*, const char* const*) override { return -1; }
    bool        OpenUrl(const char*) override { return false; }
    std::string CurrentDirectory() override { return dir; }
    std::string ProgramDirectory() override { return dir; }
    std::string dir = "C:\\GAME";
};

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        // The process id and the test name keep tests that run at the same time out of each
        // other's gamelog.html.
        dir = fs::temp_directory_path() / ("torv-music-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        // gSettings is global and several tests change it, so each test starts again from the
        // defaults.
        gSettings = SettingsDefaults();
        gSettings.logging = 2;
        gSettings.music = 100;
        // Comes after the change of directory and the logging level, so the log is started in the
        // test's own folder with the level these tests expect.
        LogStart();
        audio.musicApi = &api;
        audio.system = &system;
    }
    void TearDown() override
    {
        // Goes first, while api still exists and the log's folder is still there, because
        // releasing a player uses both.
        DeleteMusic(audio);
        // Leaves the folder before deleting it; some platforms refuse to remove the current
        // directory.
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    // Matches the exact string passed to RenderFile, backslashes included; any path not scripted
    // here gives NotFound.
    void Present(const std::string& path, music::Result r = music::Result::Ok) { api.log.results[path] = r; }
    size_t Mark() { return LogRows().size(); }
    std::vector<std::string> RowsSince(size_t mark)
    {
        auto rows = LogRows();
        // The clamp gives an empty list if the log has fewer rows than the mark, where a plain
        // offset would step past the end.
        return std::vector<std::string>(rows.begin() + long(std::min(mark, rows.size())), rows.end());
    }

    fs::path previous, dir;
    ScriptedMusicApi api;
    FixedDirSystem system;
    AudioState audio;
};

TEST_F(MusicTest, ThePathIsTheSameWithAndWithoutATrailingSeparator)
{
    EXPECT_EQ(MusicPath("C:\\GAME\\", "music3.wma"), "C:\\GAME\\music\\music3.wma");
    EXPECT_EQ(MusicPath("C:\\GAME", "music3.wma"), "C:\\GAME\\music\\music3.wma");
    EXPECT_EQ(MusicPath("/home/p/torv", "music3.wma"), "/home/p/torv\\music\\music3.wma");
    // A trailing slash is kept and no backslash is added, so the two Unix forms differ as text;
    // the next check shows that they resolve to the same file.
    EXPECT_EQ(MusicPath("/home/p/torv/", "music3.wma"), "/home/p/torv/music\\music3.wma");
    EXPECT_EQ(sys::ResolvePath(MusicPath("/home/p/torv/", "music3.wma").c_str()),
              sys::ResolvePath(MusicPath("/home/p/torv", "music3.wma").c_str()));

    for (const char* d : {"C:\\GAME\\", "C:\\GAME"}) {
        SCOPED_TRACE(d);
        system.dir = d;
        // The log is shared by both rounds, so without this the second would also see the path of
        // the first.
        api.log.rendered.clear();
        Music m(&api, &system);
        m.LoadMusic("music3.wma");
        EXPECT_EQ(api.log.rendered, (std::vector<std::string>{"C:\\GAME\\music\\music3.wma"}));
    }
}

TEST_F(MusicTest, LoadingRowsNameThePathAndTheResult)
{
    Present("C:\\GAME\\music\\ok.wma");
    // False is a success code here: the file gets the same row as one loaded with Ok.
    Present("C:\\GAME\\music\\partial.wma", music::Result::False);
    Present("C:\\GAME\\music\\noise.wma", music::Result::UnknownFileType);
    Present("C:\\GAME\\music\\odd.wma", music::Result::NoInterface);
    Music m(&api, &system);
    struct Case { const char* file; std::vector<std::string> rows; };
    const Case cases[] = {
        {"ok.wma", {Info(Indent + "Zvuk C:\\GAME\\music\\ok.wma byl nahran (pres DirectShow).")}},
        {"partial.wma", {Info(Indent + "Zvuk C:\\GAME\\music\\partial.wma byl nahran (pres DirectShow).")}},
        {"gone.wma", {Warning("Nahravani C:\\GAME\\music\\gone.wma selhalo."),
                      Warning("Chyba pri nahravani C:\\GAME\\music\\gone.wma: VFW_E_NOT_FOUND")}},
        {"noise.wma", {Warning("Nahravani C:\\GAME\\music\\noise.wma selhalo."),
                       Warning("Chyba pri nahravani C:\\GAME\\music\\noise.wma: VFW_E_UNKNOWN_FILE_TYPE")}},
        {"odd.wma", {Warning("Nahravani C:\\GAME\\music\\odd.wma selhalo.")}},  // not one of the named results
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        size_t mark = Mark();
        // LoadMusic returns true for failed files as well, so the rows are where a failure shows.
        EXPECT_TRUE(m.LoadMusic(c.file));
        EXPECT_EQ(RowsSince(mark), c.rows);
    }
}

// Creating a player does not fail when its graph does. The graph stays null, the calls still
// return true, and only IsMusicPlaying gives the failure away.
TEST_F(MusicTest, GraphSetUpFailuresAreWarnedAndCountAsNotPlaying)
{
    struct Case { music::Result result; std::string row; };
    const Case cases[] = {
        {music::Result::NoInterface, Warning("Chyba pri inicializaci audia: E_NOINTERFACE")},
        {music::Result::Pointer, Warning("Chyba pri inicializaci audia: E_POINTER")},
        {music::Result::Fail, Warning("Neznama chyba pri inicializaci audia.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        api.createResult = c.result;
        // Taken before the player is built. The inner block ends before the rows are read, so they
        // run from creation to release.
        size_t mark = Mark();
        {
            Music m(&api, &system);
            EXPECT_EQ(m.graph, nullptr);
            EXPECT_TRUE(m.LoadMusic("music1.wma"));
            EXPECT_TRUE(m.PlayMusic());
            EXPECT_TRUE(m.SetMusicVolume(100));
            EXPECT_TRUE(m.StopMusic());
            EXPECT_FALSE(m.IsMusicPlaying());
        }
        // The created row comes before the warning about the graph. Loading then reports E_POINTER
        // in each case, whatever the reason for the missing graph, because that result comes from
        // the null graph itself.
        EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{
                                       Info(Indent + "Hudba byla vytvorena."), c.row,
                                       Warning("Nahravani C:\\GAME\\music\\music1.wma selhalo."),
                                       Warning("Chyba pri nahravani C:\\GAME\\music\\music1.wma: E_POINTER"),
                                       Info(Indent + "Hudba byla uvolnena."),
                                   }));
    }
    // No music backend at all reads the same as an unknown failure.
    size_t mark = Mark();
    { Music m(nullptr, &system); EXPECT_FALSE(m.IsMusicPlaying()); }
    // Row 0 is the created row, so the warning is row 1.
    EXPECT_EQ(RowsSince(mark)[1], Warning("Neznama chyba pri inicializaci audia."));
}

TEST_F(MusicTest, VolumePlayStopAndThePlayState)
{
    Present("C:\\GAME\\music\\music1.wma");
    Music m(&api, &system);
    EXPECT_FALSE(m.IsMusicPlaying());                // nothing rendered: no duration
    m.LoadMusic("music1.wma");
    // Moved off the start to prove that PlayMusic rewinds: the position must be 0 again
    // afterwards.
    m.graph->SetPosition(12.0);
    EXPECT_TRUE(m.PlayMusic());
    EXPECT_EQ(api.last->position, 0.0);
    EXPECT_EQ(api.log.runs, 1);
    EXPECT_TRUE(m.IsMusicPlaying());
    for (uint8_t v : {100, 50, 0}) m.SetMusicVolume(v);
    // The volume is (setting - 100) * 50, in hundredths of a decibel: 100 gives 0, 50 gives -2500
    // and 0 gives -5000.
    EXPECT_EQ(api.log.volumes, (std::vector<int32_t>{0, -2500, -5000}));
    // One run from PlayMusic and one from each of the three volume calls.
    EXPECT_EQ(api.log.runs, 4);                      // setting the volume also runs the graph
    // Equal to the scripted duration of 30, so reaching the end already counts as stopped.
    // PlayMusic rewinds to 0, which makes it playing again.
    api.last->position = 30.0;                       // at its end: reported as not playing
    EXPECT_FALSE(m.IsMusicPlaying());
    m.PlayMusic();                                   // the main loop restarts it
    EXPECT_TRUE(m.IsMusicPlaying());
    EXPECT_TRUE(m.StopMusic());
    EXPECT_EQ(api.log.stops, 1);

    api.log.runResult = music::Result::Fail;
    size_t mark = Mark();
    m.PlayMusic();
    m.SetMusicVolume(10);
    // Two identical rows, since PlayMusic and SetMusicVolume both run the graph and both warn when
    // that fails.
    EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{Warning("Nepodarilo se pustit muziku."),
                                                         Warning("Nepodarilo se pustit muziku.")}));
}

TEST_F(MusicTest, TheDestructorStopsThenReleases)
{
    size_t mark = Mark();
    // Deleted through Base, so this also checks that the destructor of Music is reached from a
    // base pointer.
    delete static_cast<Base*>(new Music(&api, &system));
    EXPECT_EQ(api.log.stops, 1);
    EXPECT_EQ(api.log.deleted, 1);
    EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{Info(Indent + "Hudba byla vytvorena."),
                                                         Info(Indent + "Hudba byla uvolnena.")}));
}

// Level 3 has no file and is odd, so music1 is tried next; level 4 falls back to music2. Levels 5
// and 2 have their own files and stop after one try.
TEST_F(MusicTest, TheLevelTrackFallsBackToMusic1OnOddAndMusic2OnEvenLevels)
{
    Present("C:\\GAME\\music\\music1.wma");
    Present("C:\\GAME\\music\\music2.wma");
    Present("C:\\GAME\\music\\music5.wma");
    struct Case { int level; std::vector<std::string> rendered; };
    const Case cases[] = {
        {3, {"C:\\GAME\\music\\music3.wma", "C:\\GAME\\music\\music1.wma"}},
        {4, {"C:\\GAME\\music\\music4.wma", "C:\\GAME\\music\\music2.wma"}},
        {5, {"C:\\GAME\\music\\music5.wma"}},
        {2, {"C:\\GAME\\music\\music2.wma"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        api.log.rendered.clear();
        api.log.volumes.clear();
        StartLevelMusic(audio, true, c.level);
        // The track recorded is the one asked for, even when the fallback is what plays.
        EXPECT_EQ(audio.lastTrack, c.level);
        EXPECT_EQ(api.log.rendered, c.rendered);
        ASSERT_NE(audio.music, nullptr);
        EXPECT_TRUE(audio.music->IsMusicPlaying());
        EXPECT_EQ(api.log.volumes.size(), c.rendered.size());  // once per file tried, at the setting
    }
}

TEST_F(MusicTest, ALevelStartRowsFromTheOldPlayerToTheFallback)
{
    Present("C:\\GAME\\music\\music1.wma");
    // Started before the mark, so the rows below begin with the release of this first player.
    StartLevelMusic(audio, true, 1);
    size_t mark = Mark();
    StartLevelMusic(audio, true, 3);
    EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{
                                   Info(Indent + "Hudba byla uvolnena."),
                                   Info(Indent + "Hudba byla vytvorena."),
                                   Warning("Nahravani C:\\GAME\\music\\music3.wma selhalo."),
                                   Warning("Chyba pri nahravani C:\\GAME\\music\\music3.wma: VFW_E_NOT_FOUND"),
                                   Info(Indent + "Zvuk C:\\GAME\\music\\music1.wma byl nahran (pres DirectShow)."),
                               }));
    // Two graphs created and one deleted: the old player is gone and the new one is still held by
    // audio.
    EXPECT_EQ(api.created, 2);
    EXPECT_EQ(api.log.deleted, 1);
}

// No file is scripted as present, so every load fails here; the choice is still recorded in
// lastTrack, and that is all this test looks at.
TEST_F(MusicTest, PressingMTwiceNeverPicksTheSameTrackTwice)
{
    // Fixed seeds make the runs repeatable. With 500 presses, missing one of the seven tracks by
    // chance is practically ruled out.
    for (unsigned seed : {1u, 7u, 12345u}) {
        SeedRandom(seed);
        audio.lastTrack = 4;
        int previous = audio.lastTrack;
        bool seen[8] = {};
        for (int press = 0; press < 500; ++press) {
            StartLevelMusic(audio, false, 2);
            ASSERT_NE(audio.lastTrack, previous) << "press " << press;
            // These two checks also guard the array below, which has slots 0 to 7 and leaves 0
            // unused.
            ASSERT_GE(audio.lastTrack, 1);
            ASSERT_LE(audio.lastTrack, 7);
            seen[audio.lastTrack] = true;
            previous = audio.lastTrack;
        }
        for (int n = 1; n <= 7; ++n) EXPECT_TRUE(seen[n]) << n;
    }
}

// A draw that gives the last track must be drawn again; the top of the range stays track 7.
TEST_F(MusicTest, TheRandomTrackLawAndItsRedraw)
{
    // Track is draw * 7 / 32767 + 1, cut off at 7. 14042 * 7 = 98294, just under 3 * 32767 =
    // 98301, so the index is 2 and the track 3.
    static const int draws[] = {14042, 14042, 0, 32767, 32766, 4680, 4681};
    // Static, like draws, so that the lambda can use it without a capture. It also counts how many
    // draws were taken.
    static size_t next = 0;
    auto scripted = [] { return draws[next++]; };
    EXPECT_EQ(PickLevelTrack(false, 1, 3, scripted), 1);  // 14042 gives 3 twice, then 0 gives 1
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(PickLevelTrack(false, 1, 1, scripted), 7);  // 32767 * 7 / 32767 = 7, capped at index 6
    // 32766 * 7 / 32767 is just under 7, so this draw reaches index 6 without the cap.
    EXPECT_EQ(PickLevelTrack(false, 1, 1, scripted), 7);
    EXPECT_EQ(PickLevelTrack(false, 1, 0, scripted), 1);  // 4680 * 7 = 32760: index 0; 4681 * 7 = 32767: index 1
    EXPECT_EQ(PickLevelTrack(false, 1, 0, scripted), 2);
    EXPECT_EQ(PickLevelTrack(true, 5, 5, scripted), 5);   // the level's own track draws nothing
    // Three draws for the first call, one for each of the next four, and none for the level's own
    // track make seven.
    EXPECT_EQ(next, 7u);
}

TEST_F(MusicTest, Music0RecordsTheTrackAndCreatesNothing)
{
    gSettings.music = 0;
    size_t mark = Mark();
    StartLevelMusic(audio, true, 6);
    // The track is recorded although nothing plays, so the random choice below still knows to
    // avoid 6.
    EXPECT_EQ(audio.lastTrack, 6);
    EXPECT_EQ(audio.music, nullptr);
    EXPECT_EQ(api.created, 0);
    StartLevelMusic(audio, false, 6);
    EXPECT_NE(audio.lastTrack, 6);
    EXPECT_EQ(api.created, 0);
    EXPECT_TRUE(RowsSince(mark).empty());
}

// Unlike a player whose graph failed, this one reports that it is playing, so a caller that
// restarts stopped music has nothing to do. No rows are written, not even on release, as the block
// closes before the check.
TEST_F(MusicTest, Setting255CreatesNoGraphAndEveryCallSucceeds)
{
    gSettings.music = 255;
    size_t mark = Mark();
    {
        Music m(&api, &system);
        EXPECT_TRUE(m.LoadMusic("music1.wma"));
        EXPECT_TRUE(m.PlayMusic());
        EXPECT_TRUE(m.SetMusicVolume(50));
        EXPECT_TRUE(m.StopMusic());
        EXPECT_TRUE(m.IsMusicPlaying());
    }
    EXPECT_EQ(api.created, 0);
    EXPECT_TRUE(RowsSince(mark).empty());
}

TEST_F(MusicTest, StartMusicIsTheCommonWayForTheOtherScreens)
{
    Present("C:\\GAME\\music\\music2.wma");
    gSettings.music = 40;
    StartMusic(audio, "credits.wma", "music2.wma");
    EXPECT_EQ(api.log.rendered, (std::vector<std::string>{"C:\\GAME\\music\\credits.wma", "C:\\GAME\\music\\music2.wma"}));
    // Setting 40 gives (40 - 100) * 50 = -3000, applied once for the missing credits.wma and once
    // for the fallback.
    EXPECT_EQ(api.log.volumes, (std::vector<int32_t>{-3000, -3000}));
    EXPECT_TRUE(audio.music->IsMusicPlaying());
}

// Real files in the real current directory: the track is found below it through the resolver,
// whatever the case of the folder and file names, and a missing one falls back.
TEST_F(MusicTest, RealFilesBelowTheCurrentDirectoryAndTheFallback)
{
    // The folder and the first track are written in a different case from the "music\music1.wma"
    // that the player asks for.
    fs::create_directories("Music");
    std::vector<int16_t> pcm(22050 / 2, 0);
    // A square wave that changes sign every 25 samples, 441 Hz at 22050, lasting half a second.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(8000 * ((i / 25) % 2 ? 1 : -1));
    ASSERT_TRUE(music::WriteWma("Music/MUSIC1.WMA", pcm.data(), pcm.size(), 1, 22050));
    ASSERT_TRUE(WriteFile("Music/music2.wma", Bytes(64, 'x')));   // not a media file
    std::unique_ptr<music::Api> silent(music::CreateSilentApi());
    audio.musicApi = silent.get();
    audio.system = sys::RealSystem();
    const std::string base = sys::RealSystem()->CurrentDirectory();

    size_t mark = Mark();
    // Level 3 has no file and is odd, so the player ends up on the real music1.
    StartLevelMusic(audio, true, 3);
    ASSERT_NE(audio.music, nullptr);
    EXPECT_TRUE(audio.music->IsMusicPlaying());
    EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{
                                   Info(Indent + "Hudba byla vytvorena."),
                                   Warning("Nahravani " + base + "\\music\\music3.wma selhalo."),
                                   Warning("Chyba pri nahravani " + base + "\\music\\music3.wma: VFW_E_NOT_FOUND"),
                                   Info(Indent + "Zvuk " + base + "\\music\\music1.wma byl nahran (pres DirectShow)."),
                               }));

    mark = Mark();
    StartLevelMusic(audio, true, 2);                 // music2 is no media: the fallback is itself
    EXPECT_FALSE(audio.music->IsMusicPlaying());
    std::vector<std::string> rows = RowsSince(mark);
    // One release row, one created row, and two warnings for each of the two tries of music2. Row
    // 3 is therefore the second warning of the first try.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[3], Warning("Chyba pri nahravani " + base + "\\music\\music2.wma: VFW_E_UNKNOWN_FILE_TYPE"));
}

} // namespace
