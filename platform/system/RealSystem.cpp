// The machine's own clocks and processes, and the path resolver, over POSIX.
#include "platform/system/System.h"
#include "platform/system/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sys {
namespace {

uint64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// Taken at the first clock read (static initialisation at the latest, whatever the order of the
// files), so both clocks count from the start of the process and counter × 1000 stays far inside
// 64 bits.
uint64_t ProcessStartNs()
{
    static const uint64_t start = MonotonicNs();
    return start;
}

class PosixClock final : public Clock {
public:
    bool QueryPerformanceCounter(uint64_t* count) override
    {
        uint64_t start = ProcessStartNs();               // first, so a first read never runs before it
        *count = MonotonicNs() - start;
        return true;
    }
    bool QueryPerformanceFrequency(uint64_t* perSecond) override
    {
        *perSecond = 1000000000u;
        return true;
    }
    uint32_t TimeGetTime() override
    {
        uint64_t start = ProcessStartNs();
        return uint32_t((MonotonicNs() - start) / 1000000u);
    }
    void Sleep(uint32_t ms) override
    {
        timespec left{time_t(ms / 1000), long(ms % 1000) * 1000000L};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
};

int WaitExitCode(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// The child gets standard input, output and error and nothing else of ours (log file, display
// connection, audio device).
struct ChildFiles {
    posix_spawn_file_actions_t actions;
    bool                       ready;
    ChildFiles()
    {
        ready = posix_spawn_file_actions_init(&actions) == 0;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        if (ready)
            posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    }
    ~ChildFiles()
    {
        if (ready)
            posix_spawn_file_actions_destroy(&actions);
    }
    const posix_spawn_file_actions_t* Get() const { return ready ? &actions : nullptr; }
};

class PosixSystem final : public System {
public:
    int RunAndWait(const char* program, const char* const* argv) override
    {
        if (!program || !*program)
            return -1;
        const char* const fallback[] = {program, nullptr};
        char* const* args = const_cast<char* const*>(argv ? argv : fallback);
        ChildFiles files;
        pid_t pid = 0;
        if (posix_spawn(&pid, program, files.Get(), nullptr, args, environ) != 0)
            return -1;
        return WaitExitCode(pid);
    }

    bool OpenUrl(const char* url) override
    {
        if (!url || !*url)
            return false;
        // The browser may outlive the game: a short-lived middle process starts it and exits,
        // so the browser is adopted by init and never becomes our zombie.
        // Everything the middle process needs is made before fork: after it, only the spawn runs.
        ChildFiles files;
        char* const args[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url), nullptr};
        pid_t middle = fork();
        if (middle < 0)
            return false;
        if (middle == 0) {
            pid_t browser = 0;
            _exit(posix_spawnp(&browser, "xdg-open", files.Get(), nullptr, args, environ) == 0 ? 0 : 127);
        }
        return WaitExitCode(middle) == 0;
    }

    std::string CurrentDirectory() override
    {
        std::string dir(256, '\0');
        while (!getcwd(dir.data(), dir.size())) {
            if (errno != ERANGE)
                return ".";
            dir.resize(dir.size() * 2);
        }
        dir.resize(strlen(dir.c_str()));
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return dir;
    }

    std::string ProgramDirectory() override
    {
        std::string exe(256, '\0');
        for (;;) {
            ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
            if (n < 0)
                return CurrentDirectory();
            if (size_t(n) < exe.size()) {
                exe.resize(size_t(n));
                break;
            }
            exe.resize(exe.size() * 2);
        }
        size_t slash = exe.rfind('/');
        if (slash == std::string::npos)
            return CurrentDirectory();
        return slash == 0 ? std::string("/") : exe.substr(0, slash);
    }
};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualNoCase(const char* a, const std::string& b)
{
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return a[i] == '\0' && i == b.size();
}

bool Exists(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

// Looks component up case-insensitively in folder; the byte-wise smallest of several matches
// wins, so the answer does not depend on the order the file system lists entries in.
bool FindNoCase(const std::string& folder, const std::string& component, std::string* found)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    bool any = false;
    while (dirent* entry = readdir(dir)) {
        if (!EqualNoCase(entry->d_name, component))
            continue;
        if (!any || strcmp(entry->d_name, found->c_str()) < 0)
            *found = entry->d_name;
        any = true;
    }
    closedir(dir);
    return any;
}

} // namespace

Clock* RealClock()
{
    static PosixClock clock;
    return &clock;
}

System* RealSystem()
{
    static PosixSystem system;
    return &system;
}

std::string ResolvePath(const char* name)
{
    if (!name)
        return std::string();
    std::string path(name);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    std::string out;
    size_t pos = 0;
    if (!path.empty() && path[0] == '/') {
        out = "/";
        pos = 1;
    }
    bool searching = true;                       // once a folder is missing, nothing below it exists
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(pos, end - pos);
        bool last = end == path.size();
        pos = end + 1;
        if (component.empty()) {
            if (last && !out.empty() && out.back() != '/')
                out += '/';                      // keep a trailing separator
            continue;
        }
        std::string candidate = out + component;
        if (searching && component != "." && component != ".." && !Exists(candidate)) {
            std::string match;
            if (FindNoCase(out, component, &match))
                candidate = out + match;
            else
                searching = false;
        }
        out = candidate;
        if (!last)
            out += '/';
    }
    return out;
}

FILE* OpenFile(const char* name, const char* mode, bool* notRegular)
{
    if (notRegular) *notRegular = false;
    if (!name || !mode)
        return nullptr;
    if (mode[0] != 'r' || std::strchr(mode, '+'))
        return fopen(ResolvePath(name).c_str(), mode);
    // A FIFO with no writer would block open() for ever; O_NONBLOCK returns at once.
    int fd = open(ResolvePath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (notRegular) *notRegular = true;
        close(fd);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    if (!f)
        close(fd);
    return f;
}

bool FileExists(const char* name)
{
    if (!name)
        return false;
    int fd = open(ResolvePath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);   // a FIFO must not block
    if (fd < 0)
        return false;
    struct stat st{};
    bool file = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    close(fd);
    return file;
}

bool WriteFileAtomic(const char* name, const void* data, size_t size)
{
    if (!name) return false;
    return WriteFileReplacing(ResolvePath(name), data, size);
}

} // namespace sys
