// Every tool answers --help and -h with its usage and 0, an unknown option with its usage and 2,
// and writes nothing in either case (torvdemo --help once wrote a campaign into "--help").
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    // Stays -1 when the pipe cannot be made or the tool ends by a signal, so it matches no
    // expected exit code.
    int         code = -1;
    std::string out;
};

// The tool started in folder with the arguments; standard output kept, standard error dropped.
ToolRun Start(const std::string& tool, const fs::path& folder, std::vector<std::string> args)
{
    // The list is taken by value: the child needs the tool's path as argv[0] and writable
    // character pointers, and the caller's cases stay unchanged.
    args.insert(args.begin(), tool);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        // Both original ends are closed once the write end stands in as descriptor 1, so the tool
        // inherits only its standard streams from the pipe.
        close(pipeFds[0]);
        close(pipeFds[1]);
        // Only the child changes folder, so the test process stays where it is. 126 and 127 mark a
        // failed chdir or exec and cannot be mistaken for the 0 and 2 expected of a tool.
        if (chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent has to drop its write end before reading, or read would wait for ever for an end
    // of file.
    close(pipeFds[1]);
    ToolRun r;
    char buf[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained: a tool with more output than the pipe holds would
    // otherwise block while the test waits for it.
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(ToolOptions, HelpAndUnknownOptionsWriteNothing)
{
    const std::string bin = TORV_BINARY_DIR;
    const std::vector<std::string> tools = {bin + "/tools/demo/torvdemo", bin + "/tools/pak/torvpak",
                                            bin + "/tools/map/torvmap", bin + "/tools/view/torvview",
                                            bin + "/tools/model/torvmodel"};
    const fs::path folder = fs::absolute("tool_options");
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Help counts even behind another argument, and an unknown or misplaced option is refused even
    // when the rest looks usable.
    struct Case { std::vector<std::string> args; int code; bool usageOnStdout; } cases[] = {
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{"out", "--help"}, 0, true},
        {{"--bogus"}, 2, false},
        {{"-x", "out"}, 2, false},
        {{"out", "1", "1", "--fast"}, 2, false},
    };
    for (const std::string& tool : tools) {
        for (const Case& c : cases) {
            const ToolRun r = Start(tool, folder, c.args);
            const std::string what = fs::path(tool).filename().string() + " " + c.args[0];
            EXPECT_EQ(r.code, c.code) << what;
            // rfind from position 0 asks only whether the output begins with the text. For a
            // refused option standard output must not begin so, as the usage belongs on standard
            // error.
            EXPECT_EQ(r.out.rfind("usage: ", 0) == 0, c.usageOnStdout) << what << ": " << r.out;
            EXPECT_TRUE(fs::is_empty(folder)) << what << " wrote into its folder";
            // A fresh folder for each case keeps files left by one tool from being blamed on the
            // next.
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
    }
    fs::remove_all(folder);
}

} // namespace
