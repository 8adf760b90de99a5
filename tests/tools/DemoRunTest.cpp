// torvdemo run twice (here, and by the build into its campaign/ folder, which the tests that play the
// campaign read): the same bytes both times, and every name the game looks up is there.
#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>

#include "platform/music/MediaFile.h"
#include "platform/system/System.h"
#include "tools/formats/Media.h"
#include "tools/formats/Pak.h"
#include "tools/formats/Stage.h"

namespace fs = std::filesystem;

namespace {

// Runs the campaign generator into demo_a under the working directory, then examines the result
// from three sides: byte for byte against the build's own folder, by name inside the archives and
// the map and music folders, and by decoding the tracks. The suite's set-up does that single run
// and the tests only read the folder, so they can go in any order. Pictures, a choice of sounds
// and the maps are also parsed after the lookup, so an entry that is there but unreadable fails
// too.
const std::string kTool = std::string(TORV_BINARY_DIR) + "/tools/demo/torvdemo";
const fs::path kBuilt = std::string(TORV_BINARY_DIR) + "/campaign";

// The argument list has the program's own path first and a null last; the single real argument is
// the output folder. The result is compared with 0 by the caller.
int RunDemo(const std::string& out) {
    const char* argv[] = {kTool.c_str(), out.c_str(), nullptr};
    return sys::RealSystem()->RunAndWait(kTool.c_str(), argv);
}

// A function with a result can't use ASSERT_, which returns without a value, so a failed read is
// recorded and the list comes back as far as it got. The lookups on it then fail name by name.
std::vector<fmt::PakEntry> Pak(const fs::path& p) {
    fmt::Bytes b;
    EXPECT_TRUE(fmt::ReadFile(p.string(), &b)) << p;
    std::vector<fmt::PakEntry> e;
    std::string error;
    EXPECT_TRUE(fmt::ReadPak(b, &e, &error)) << error;
    return e;
}

class DemoRun : public ::testing::Test {
protected:
    // Called once before the suite's first test. The old folder goes first, since a file left by
    // an earlier run would be compared and counted as if this run had written it.
    static void SetUpTestSuite() {
        fs::remove_all("demo_a");
        ASSERT_EQ(RunDemo("demo_a"), 0);
    }
};

} // namespace

TEST_F(DemoRun, TwoRunsWriteIdenticalBytes) {
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator("demo_a")) {
        if (!e.is_regular_file()) continue;
        fs::path rel = fs::relative(e.path(), "demo_a");
        fmt::Bytes a, b;
        ASSERT_TRUE(fmt::ReadFile(e.path().string(), &a));
        ASSERT_TRUE(fmt::ReadFile((kBuilt / rel).string(), &b)) << rel;
        EXPECT_EQ(a, b) << rel;
        ++files;
    }
    // Without a lower bound an empty demo_a would pass, because the loop above would compare
    // nothing.
    EXPECT_GT(files, 60u);
    // The loop skips whatever isn't a regular file, so a missing folder with nothing in it would
    // go unnoticed there.
    EXPECT_TRUE(fs::is_directory("demo_a/Screenshots"));
    // Nothing more in the build's folder either (a file an older torvdemo wrote, say).
    size_t built = 0;
    // The first loop proves only that each file of demo_a is also in the build's folder. Equal
    // counts then make the two sets the same: one extra file in the build's folder gives built =
    // files + 1 and fails.
    for (const auto& e : fs::recursive_directory_iterator(kBuilt)) built += e.is_regular_file();
    EXPECT_EQ(built, files);
}

TEST_F(DemoRun, EveryNameTheGameLooksUp) {
    auto data = Pak("demo_a/data/data.pak"), objects = Pak("demo_a/data/objects.pak");
    auto sounds = Pak("demo_a/data/sounds.pak"), textures = Pak("demo_a/data/textures.pak");
    // An entry with no bytes counts as missing, so a name alone doesn't satisfy a check.
    auto has = [](const std::vector<fmt::PakEntry>& pak, const std::string& name) {
        const fmt::PakEntry* e = fmt::PakLookup(pak, name);
        return e != nullptr && !e->data.empty();
    };
    for (const char* n : {"zbrane.txt", "particles.txt", "effects.txt", "credits.txt", "font.fnt", "bigfont.fnt"})
        EXPECT_TRUE(has(data, n)) << n;
    for (int l = 1; l <= 7; ++l) EXPECT_TRUE(has(data, "level" + std::to_string(l) + ".txt"));
    // A model needs both its .mdl and its .txt, but its picture may come in any one of three
    // formats.
    for (int m : {1, 2, 3, 4, 5, 6, 7, 8, 15}) {
        std::string s = "object" + std::to_string(m);
        EXPECT_TRUE(has(data, s + ".mdl") && has(data, s + ".txt")) << s;
        EXPECT_TRUE(has(objects, s + ".jpg") || has(objects, s + ".bmp") || has(objects, s + ".tga")) << s;
    }
    EXPECT_TRUE(has(objects, "object1a.jpg"));
    EXPECT_TRUE(has(objects, "object15a.jpg"));
    std::vector<std::string> pictures = {"terc.bmp", "font.bmp", "bigfont.bmp", "vantorixlogo.jpg", "logo1.jpg", "logo2.jpg",
                                         "partnerlogo.jpg", "menuback1.jpg", "menuback2.jpg", "theend.jpg", "particles.tga",
                                         "flare1.bmp"};
    for (int k = 1; k <= 8; ++k) pictures.push_back("level" + std::to_string(k) + ".jpg");
    for (int k = 1; k <= 12; ++k) pictures.push_back("shop" + std::to_string(k) + ".jpg");
    for (int k = 1; k <= 7; ++k)
        for (int h = 1; h <= 2; ++h) pictures.push_back("outro" + std::to_string(k) + std::to_string(h) + ".jpg");
    // The level digit is followed by a face digit counted from 0: skybox10.jpg to skybox75.jpg, 42
    // names.
    for (int l = 1; l <= 7; ++l)
        for (int f = 0; f < 6; ++f) pictures.push_back("skybox" + std::to_string(l) + std::to_string(f) + ".jpg");
    for (const std::string& n : pictures) {
        EXPECT_TRUE(has(objects, n)) << n;
        const fmt::PakEntry* e = fmt::PakLookup(objects, n);
        // The failed check above doesn't end the test, so a missing picture has to be skipped
        // before its data is used.
        if (!e) continue;
        EXPECT_LT(e->data.size(), 500000u) << n;
        fmt::Image img;
        EXPECT_TRUE(fmt::DecodeImage(e->data, &img)) << n;
    }
    for (const char* n : {"jump.wav", "fall.wav", "smrt.wav", "teleport.wav", "zasah1.wav", "zasah2.wav", "zasah3.wav",
                          "step1.wav", "step2.wav", "step3.wav", "ef1.wav", "ef6.wav", "zbran1.wav", "zbran5.wav"}) {
        // This one must stop the test, because the lookup below is dereferenced at once.
        ASSERT_TRUE(has(sounds, n)) << n;
        fmt::WavInfo w;
        EXPECT_TRUE(fmt::ReadWavHeader(fmt::PakLookup(sounds, n)->data, &w, nullptr)) << n;
        EXPECT_EQ(w.bits, 16);
    }
    EXPECT_FALSE(has(sounds, "ef7.wav"));                 // the numbered series ends after six
    EXPECT_TRUE(has(textures, "textura.bmp"));

    // Stages: five files each, every map texture in the texture archive, and no stage beyond the last.
    const std::pair<int, int> stages[] = {{1, 1}, {1, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {7, 2}};
    for (auto [l, s] : stages) {
        std::string base = "demo_a/maps/" + std::to_string(l) + std::to_string(s);
        for (const char* f : {"map.dat", "lightmap.dat", "bsp.dat", "pvs.dat", "lights.dat"}) EXPECT_TRUE(fs::exists(base + f)) << base << f;
        fmt::Bytes b;
        ASSERT_TRUE(fmt::ReadFile(base + "map.dat", &b));
        fmt::MapFile m;
        ASSERT_TRUE(fmt::ReadMap(b, &m, nullptr));
        // Maps name their textures without an extension, so each of the three is tried.
        for (const std::string& t : m.textures)
            EXPECT_TRUE(has(textures, t + ".tga") || has(textures, t + ".jpg") || has(textures, t + ".bmp")) << t;
    }
    for (int l = 1; l <= 7; ++l) {
        // Levels 1 and 7 have two stages and the others one. The number after the last must have
        // no tree file: 13bsp.dat for level 1, 22bsp.dat for level 2.
        int last = (l == 1 || l == 7) ? 2 : 1;
        EXPECT_FALSE(fs::exists("demo_a/maps/" + std::to_string(l) + std::to_string(last + 1) + "bsp.dat"));
    }
    for (const char* n : {"menumusic.wma", "credits.wma", "outromusic.wma", "music1.wma", "music7.wma"})
        EXPECT_GT(fs::file_size(fs::path("demo_a/music") / n), 1000u) << n;
}

TEST_F(DemoRun, MusicDecodesAsTheTracksWereMade) {
    int tracks = 0;
    for (const auto& e : fs::directory_iterator("demo_a/music")) {
        std::string path = e.path().string();
        double seconds = 0;
        ASSERT_EQ(music::ProbeMedia(path, &seconds), music::Result::Ok) << path;
        EXPECT_NEAR(seconds, 16.0, 0.5) << path;
        std::vector<int16_t> pcm;
        ASSERT_EQ(music::DecodeMedia(path, 22050, &pcm), music::Result::Ok) << path;
        // The samples of two channels alternate, so a frame is two values. Sixteen seconds at
        // 22050 are 352800 frames, and up to 3 * 2048 = 6144 more are accepted, which makes 358944
        // the upper limit.
        size_t frames = pcm.size() / 2;
        EXPECT_GE(frames, size_t(16 * 22050));
        EXPECT_LE(frames, size_t(16 * 22050 + 3 * 2048));
        // Summed as double, since the squares of a whole track far exceed 32 bits. The root of the
        // mean is the loudness; an empty track would give 0 / 0, which isn't greater than 500 and
        // fails as well.
        double energy = 0;
        for (int16_t s : pcm) energy += double(s) * s;
        EXPECT_GT(std::sqrt(energy / double(pcm.size())), 500.0) << path;   // music, not silence
        ++tracks;
    }
    EXPECT_EQ(tracks, 11);
}
