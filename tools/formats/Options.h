// The tools' one rule for options: --help or -h prints the usage to standard output and ends
// with 0; any other word that starts with '-' and is not one of the tool's own options prints
// the usage to standard error and ends with 2. Either way the tool writes nothing else.
#pragma once
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace fmt {

// The exit code when the arguments ask for the usage or hold an unknown option; -1 to go on.
inline int HelpOrUnknownOption(int argc, char** argv, const char* usage, std::initializer_list<const char*> known = {})
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-' || argv[i][1] == '\0') continue;
        bool own = false;
        for (const char* k : known) own = own || std::strcmp(argv[i], k) == 0;
        if (!own) {
            std::fprintf(stderr, "unknown option %s\n%s", argv[i], usage);
            return 2;
        }
    }
    return -1;
}

} // namespace fmt
