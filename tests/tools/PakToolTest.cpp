// torvpak driven as a modder would: build from a folder, list, replace, extract, refuse long names.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/system/System.h"
#include "tools/formats/Pak.h"

namespace fs = std::filesystem;

namespace {

// Runs the built torvpak as a separate process on a scratch folder, then reads the archive back
// with fmt::ReadPak to see what the tool really stored. The steps of the test build on each other:
// the archive made by create is the one later extended, refused a change, extracted and listed.
const std::string kTool = std::string(TORV_BINARY_DIR) + "/tools/pak/torvpak";

int RunPak(std::vector<std::string> args) {
    // The program path has to go in before the pointers are collected, as inserting moves the
    // strings they would point to.
    args.insert(args.begin(), kTool);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return sys::RealSystem()->RunAndWait(kTool.c_str(), argv.data());
}

void Put(const fs::path& p, const std::string& text) { ASSERT_TRUE(fmt::WriteFileAtomic(p.string(), text)); }

std::vector<fmt::PakEntry> Load(const fs::path& p) {
    fmt::Bytes b;
    EXPECT_TRUE(fmt::ReadFile(p.string(), &b));
    std::vector<fmt::PakEntry> e;
    EXPECT_TRUE(fmt::ReadPak(b, &e, nullptr));
    return e;
}

} // namespace

TEST(Torvpak, CreateAddExtractAndRefuse) {
    fs::path dir = fs::absolute("torvpak_case");
    fs::remove_all(dir);
    fs::create_directories(dir / "in");
    Put(dir / "in" / "b.txt", "bee");
    Put(dir / "in" / "a.wav", "ay");
    fs::path pak = dir / "sounds.pak";
    ASSERT_EQ(RunPak({"create", pak.string(), (dir / "in").string()}), 0);
    auto e = Load(pak);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, "a.wav");                   // sorted by name, so builds are repeatable
    EXPECT_EQ(std::string(e[1].data.begin(), e[1].data.end()), "bee");

    // Differs from the stored b.txt only in case, so add must replace that entry and keep its
    // stored name, giving three entries and not four.
    Put(dir / "B.TXT", "replaced");
    Put(dir / "c.txt", "new");
    ASSERT_EQ(RunPak({"add", pak.string(), (dir / "B.TXT").string(), (dir / "c.txt").string()}), 0);
    e = Load(pak);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].name, "b.txt");
    EXPECT_EQ(std::string(e[1].data.begin(), e[1].data.end()), "replaced");

    fmt::Bytes before;
    ASSERT_TRUE(fmt::ReadFile(pak.string(), &before));
    std::string longName(30, 'x');
    Put(dir / longName, "too long");
    EXPECT_NE(RunPak({"add", pak.string(), (dir / longName).string()}), 0);
    fmt::Bytes after;
    ASSERT_TRUE(fmt::ReadFile(pak.string(), &after));
    EXPECT_EQ(before, after);                        // a refused add leaves the archive as it was
    EXPECT_FALSE(fs::exists(pak.string() + ".tmp"));

    // The request matches regardless of case, but the file is written under its stored name, and
    // entries not asked for stay packed.
    ASSERT_EQ(RunPak({"extract", pak.string(), (dir / "out").string(), "C.TXT"}), 0);
    EXPECT_TRUE(fs::exists(dir / "out" / "c.txt"));
    EXPECT_FALSE(fs::exists(dir / "out" / "a.wav"));
    EXPECT_NE(RunPak({"extract", pak.string(), (dir / "out").string(), "missing.txt"}), 0);
    EXPECT_EQ(RunPak({"list", pak.string()}), 0);
    EXPECT_NE(RunPak({"list", (dir / "nothing.pak").string()}), 0);
}
