// torvmodel run for a test: its exit code, standard output and standard error, and the models of
// Debian's assimp-testmodels, which these tests need (scripts/install-deps installs them).
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tools/formats/Bytes.h"

namespace modeltest {

namespace fs = std::filesystem;

inline const fs::path TestModels = "/usr/share/assimp/models";

struct ToolRun {
    // Stays -1 when the tool is ended by a signal; 127 means that it could not be started.
    int         code = -1;
    std::string out, err;
};

// Both streams go to files, so neither can fill a pipe and stall the tool while the other is read.
// The file names are fixed and lie in the current folder, which the tool shares: two runs at once
// in one folder would overwrite each other's output.
inline ToolRun Torvmodel(std::vector<std::string> args)
{
    args.insert(args.begin(), std::string(TORV_BINARY_DIR) + "/tools/model/torvmodel");
    const std::string outFile = fs::absolute("torvmodel.out").string(), errFile = fs::absolute("torvmodel.err").string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ToolRun r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto slurp = [](const std::string& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    r.out = slurp(outFile);
    r.err = slurp(errFile);
    // Removed at once, so that they are not found by a later check of the folder.
    fs::remove(outFile);
    fs::remove(errFile);
    return r;
}

// A file that cannot be opened gives empty bytes and no failure, so callers check what they got.
inline fmt::Bytes ReadBytes(const fs::path& f)
{
    std::ifstream in(f, std::ios::binary);
    return fmt::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Splits at newlines and drops them. "a\nb" and "a\nb\n" both give two rows, an empty row in the
// middle is kept, and empty text gives no rows.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; start = nl + 1, nl = text.find('\n', start))
        out.push_back(text.substr(start, nl - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

// Fails the test loudly when the package is missing: a bare machine must not pass by skipping.
inline void NeedTestModels()
{
    // A fatal assertion leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(fs::exists(TestModels / "MD2/sydney.md2"))
        << "the models of Debian's assimp-testmodels are missing: run scripts/install-deps";
}

} // namespace modeltest
