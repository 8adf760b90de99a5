// Writes argv[1..] one per line to the file named by TORV_ARGV_OUT (complete or not at all),
// then exits with TORV_ARGV_EXIT (default 0).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* out = getenv("TORV_ARGV_OUT");
    if (out && *out) {
        std::string temp = std::string(out) + ".part";
        FILE* f = fopen(temp.c_str(), "wb");
        if (!f)
            return 100;
        for (int i = 1; i < argc; ++i)
            fprintf(f, "%s\n", argv[i]);
        fclose(f);
        if (rename(temp.c_str(), out) != 0)
            return 101;
    }
    const char* code = getenv("TORV_ARGV_EXIT");
    return code ? atoi(code) : 0;
}
