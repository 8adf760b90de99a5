// A System that starts nothing: it records program starts and browser calls, and can act as
// a program that writes a file (the setup tool writing setup.dat).
#pragma once
#include "platform/system/System.h"

#include <string>
#include <vector>

namespace harness {

class RecordingSystem final : public sys::System {
public:
    struct Run {
        std::string              program;    // as given
        std::vector<std::string> argv;       // argv[0] included
    };

    int         RunAndWait(const char* program, const char* const* argv) override;  // recorded; the
                                                                 // emulation's exit code, else notFoundResult
    bool        OpenUrl(const char* url) override;              // recorded; returns openUrlResult
    std::string CurrentDirectory() override;                    // the real current directory
    std::string ProgramDirectory() override;                    // programDirectory, else the current one

    // Runs whose program's last path component is baseName write bytes to fileName (relative to
    // the current directory then) on their next `times` runs (-1: on every run), and every run
    // exits with exitCode. A later call for the same baseName replaces the earlier one.
    void EmulateProgram(const char* baseName, const char* fileName, const std::string& bytes,
                        int exitCode = 0, int times = -1);
    int  RunsOf(const char* baseName) const;                    // recorded runs of that program

    std::vector<Run>         runs;
    std::vector<std::string> urls;
    bool                     openUrlResult  = true;
    int                      notFoundResult = -1;               // a program nobody emulates
    std::string              programDirectory;                  // empty: the current directory

private:
    struct Emulation {
        std::string baseName, fileName, bytes;
        int         exitCode;
        int         times;
    };
    std::vector<Emulation> emulations_;
};

} // namespace harness
