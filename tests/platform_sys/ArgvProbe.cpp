// Writes argv[1..] one per line to the file named by TORV_ARGV_OUT (complete or not at all),
// lists the descriptors above 2 it inherited to TORV_ARGV_FDS when set, then exits with
// TORV_ARGV_EXIT (default 0).
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>

namespace {

std::string InheritedDescriptors()
{
    std::string list;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return "?";
    int own = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        int fd = atoi(e->d_name);
        if (e->d_name[0] != '.' && fd > 2 && fd != own)
            list += std::string(e->d_name) + "\n";
    }
    closedir(dir);
    return list;
}

bool WriteWhole(const char* file, const std::string& text)
{
    std::string temp = std::string(file) + ".part";
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    fputs(text.c_str(), f);
    fclose(f);
    return rename(temp.c_str(), file) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string fds = InheritedDescriptors();
    const char* fdOut = getenv("TORV_ARGV_FDS");
    if (fdOut && *fdOut && !WriteWhole(fdOut, fds))
        return 102;
    const char* out = getenv("TORV_ARGV_OUT");
    if (out && *out) {
        std::string text;
        for (int i = 1; i < argc; ++i)
            text += std::string(argv[i]) + "\n";
        if (!WriteWhole(out, text))
            return 101;
    }
    const char* code = getenv("TORV_ARGV_EXIT");
    return code ? atoi(code) : 0;
}
