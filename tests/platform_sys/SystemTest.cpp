/*
 * Starts real child processes through sys::RealSystem() and compares what they received with what
 * was passed. The child is a probe program that writes its arguments, one a line, to the file
 * named by TORV_ARGV_OUT; other variables set its exit code or ask for a list of open descriptors.
 * Children inherit the environment, so these must be set before the start. The last test checks
 * the directory queries in this process itself.
 */
#include "platform/system/System.h"
#include "TempDir.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

// Points the probe's output at a file of the test's folder for the life of the object.
struct ProbeOutput {
    std::string file;
    explicit ProbeOutput(const TempDir& dir) : file(dir / "argv.txt") { setenv("TORV_ARGV_OUT", file.c_str(), 1); }
    // Also clears the exit code that a test may have set, so that it does not carry over to the
    // next probe.
    ~ProbeOutput()
    {
        unsetenv("TORV_ARGV_OUT");
        unsetenv("TORV_ARGV_EXIT");
    }
    // Waits for a process we did not wait for ourselves.
    std::string Await() const
    {
        // Polls for at most 500 × 10 ms, five seconds. If the file never appears, ReadAll gives an
        // empty string and the caller's comparison fails.
        for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ReadAll(file);
    }
};

TEST(System, RunAndWaitPassesEachArgumentAsItIs)
{
    TempDir dir;
    ProbeOutput probe(dir);
    std::string marker = dir / "pwned";
    // A shell would split this at the semicolon and create the marker file.
    std::string risky = "two words; touch " + marker;
    const char* argv[] = {"setup", risky.c_str(), "$HOME", "`id`", "", nullptr};
    EXPECT_EQ(sys::RealSystem()->RunAndWait(TORV_ARGV_PROBE, argv), 0);
    // The program name "setup" is not listed. The empty argument still counts and gives the last,
    // bare newline.
    EXPECT_EQ(ReadAll(probe.file), risky + "\n$HOME\n`id`\n\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(System, ChildrenInheritNoDescriptorsButTheStandardOnes)
{
    TempDir dir;
    ProbeOutput probe(dir);
    std::string fdList = dir / "fds.txt";
    setenv("TORV_ARGV_FDS", fdList.c_str(), 1);
    // Opened without O_CLOEXEC, so a plain fork and exec would hand it on to the child.
    int open1 = open((dir / "log.html").c_str(), O_WRONLY | O_CREAT, 0644);   // as a log file is opened
    ASSERT_GE(open1, 3);
    const char* argv[] = {"setup", nullptr};
    EXPECT_EQ(sys::RealSystem()->RunAndWait(TORV_ARGV_PROBE, argv), 0);
    close(open1);
    unsetenv("TORV_ARGV_FDS");
    // ReadAll gives "" for a missing file as well, so only this check shows that the probe really
    // wrote an empty list.
    EXPECT_TRUE(std::filesystem::exists(fdList));
    EXPECT_EQ(ReadAll(fdList), "");
}

TEST(System, RunAndWaitReturnsTheExitCode)
{
    TempDir dir;
    ProbeOutput probe(dir);
    setenv("TORV_ARGV_EXIT", "7", 1);
    const char* argv[] = {"setup", nullptr};
    EXPECT_EQ(sys::RealSystem()->RunAndWait(TORV_ARGV_PROBE, argv), 7);
    EXPECT_TRUE(std::filesystem::exists(probe.file));     // waited: the output is there already

    std::string missing = dir / "no-such-program";
    const char* none[] = {missing.c_str(), nullptr};
    // A program that cannot be started gives -1, which no exit code can be, as those run from 0 to
    // 255.
    EXPECT_EQ(sys::RealSystem()->RunAndWait(missing.c_str(), none), -1);
    EXPECT_EQ(sys::RealSystem()->RunAndWait("", none), -1);
}

TEST(System, OpenUrlHandsTheAddressOverAsOneArgument)
{
    TempDir dir;
    ProbeOutput probe(dir);
    std::string bin = dir / "bin";
    std::filesystem::create_directories(bin);
    // The probe poses as xdg-open, and its folder goes first in PATH to be found before an
    // installed one.
    std::filesystem::create_symlink(TORV_ARGV_PROBE, bin + "/xdg-open");
    const char* oldPath = getenv("PATH");
    // Copied, because the pointer from getenv may no longer hold after setenv.
    std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);

    const char* url = "http://scores.example/sendscore.php?jmeno=a%20b&score=1200&check=0f;rm -rf x $(id)";
    bool opened = sys::RealSystem()->OpenUrl(url);
    std::string got = probe.Await();
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_TRUE(opened);
    EXPECT_EQ(got, std::string(url) + "\n");
}

TEST(System, OpenUrlFailsWithoutAnOpener)
{
    TempDir dir;
    const char* oldPath = getenv("PATH");
    std::string savedPath = oldPath ? oldPath : "";
    // An empty folder as the whole PATH leaves no xdg-open to find.
    setenv("PATH", dir.path.c_str(), 1);
    bool opened = sys::RealSystem()->OpenUrl("http://scores.example/");
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(sys::RealSystem()->OpenUrl(""));
}

TEST(System, Directories)
{
    TempDir dir;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    std::string cwd = sys::RealSystem()->CurrentDirectory();
    ASSERT_EQ(chdir("/"), 0);
    std::string root = sys::RealSystem()->CurrentDirectory();
    // The working directory belongs to the whole process, so it is put back before the results are
    // compared.
    ASSERT_EQ(chdir(previous), 0);
    // The system reports the path with symbolic links resolved, so the expected one is resolved
    // too.
    EXPECT_EQ(cwd, std::filesystem::canonical(dir.path).string());
    EXPECT_EQ(root, "/");

    std::string program = sys::RealSystem()->ProgramDirectory();
    EXPECT_EQ(program, std::filesystem::canonical("/proc/self/exe").parent_path().string());
    EXPECT_NE(program.back(), '/');
}

} // namespace
