#include "platform/system/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

std::atomic<unsigned> serial{0};
std::atomic<int>      inFlight{0};                   // writes of this process under way

struct Place {
    std::string folder;                              // "." for a bare name
    std::string base;                                // the file's own name
};

Place Split(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// The writer's pid when entry is base + ".tmp<digits>" or base + ".tmp<digits>_<digits>", else 0.
pid_t TemporaryOwner(const char* entry, const std::string& base)
{
    const std::string prefix = base + ".tmp";
    if (std::string(entry).compare(0, prefix.size(), prefix) != 0) return 0;
    const char* p = entry + prefix.size();
    long long pid = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && pid < (1LL << 31)) pid = pid * 10 + (*p++ - '0');
    if (p == digits || pid <= 0 || pid >= (1LL << 31)) return 0;
    if (*p == '_') {
        const char* more = ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (p == more) return 0;
    }
    return *p == '\0' ? pid_t(pid) : 0;
}

// A temporary is stale when its writer is gone; one of our own pid is stale when no other write
// of ours runs (the pid of a killed run may come back in a later one).
bool Stale(pid_t owner, bool alone)
{
    if (owner == getpid()) return alone;
    return kill(owner, 0) != 0 && errno == ESRCH;
}

// Removes (or only counts) the stale temporaries beside path.
int SweepTemporaries(const std::string& path, bool alone, bool remove)
{
    const Place place = Split(path);
    DIR* dir = opendir(place.folder.c_str());
    if (!dir) return 0;
    int found = 0;
    while (dirent* e = readdir(dir)) {
        const pid_t owner = TemporaryOwner(e->d_name, place.base);
        if (owner == 0 || !Stale(owner, alone)) continue;
        ++found;
        if (remove) unlinkat(dirfd(dir), e->d_name, 0);
    }
    closedir(dir);
    return found;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

bool WriteFileReplacing(const std::string& path, const void* data, size_t size)
{
    if (path.empty() || path.back() == '/' || (!data && size != 0)) return false;
    const bool alone = inFlight.fetch_add(1) == 0;
    struct Leave { ~Leave() { inFlight.fetch_sub(1); } } leave;
    SweepTemporaries(path, alone, true);

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(++serial);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // The rename itself lasts only once the folder is synced; a failure here loses nothing.
    const int dirFd = open(Split(path).folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

int StaleTemporaries(const std::string& path)
{
    return SweepTemporaries(path, inFlight.load() == 0, false);
}

} // namespace sys
