// Processes for the tests of writers that must survive being killed: a child that saves over and
// over until a SIGKILL at a random moment, the pid of a writer that is gone, and one that runs.
#pragma once
#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Forks a child that calls save(0), save(1), ... until it is killed, kills it with SIGKILL after
// a random 0..maxMicros and reaps it. False when no child could be started or it was not killed.
inline bool KillWhileSaving(const std::function<void(unsigned)>& save, std::mt19937& random, unsigned maxMicros)
{
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        for (unsigned i = 0;; ++i) save(i);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % maxMicros));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The pid of a process that has ended and been reaped.
inline pid_t EndedPid()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// A process that runs (asleep) until this is destroyed.
struct RunningChild {
    pid_t pid = fork();
    RunningChild()
    {
        if (pid == 0) {
            for (;;) pause();
        }
    }
    ~RunningChild()
    {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};
