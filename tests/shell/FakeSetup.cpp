// Stands in for the setup tool beside the test binaries: notes each run in fake-setup.log and,
// when fake-setup.record exists in the current directory, copies it to setup.dat.
#include <cstdio>

int main(int argc, char**)
{
    if (FILE* log = std::fopen("fake-setup.log", "ab")) {
        std::fprintf(log, "run %d\n", argc);
        std::fclose(log);
    }
    FILE* in = std::fopen("fake-setup.record", "rb");
    if (!in) return 0;
    unsigned char bytes[256];
    size_t n = std::fread(bytes, 1, sizeof bytes, in);
    std::fclose(in);
    if (FILE* out = std::fopen("setup.dat", "wb")) {
        std::fwrite(bytes, 1, n, out);
        std::fclose(out);
    }
    return 0;
}
