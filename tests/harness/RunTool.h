// Runs a command-line tool (xdotool, import, ...) for a test and returns what it printed.
#pragma once
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// argv[0] is looked up on PATH; the arguments go to the tool as they are, never through a shell.
inline std::string RunTool(std::vector<std::string> args)
{
    int out[2];
    if (args.empty() || pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}
