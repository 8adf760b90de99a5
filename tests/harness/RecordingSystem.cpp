/*
 * Stands in for the real system in tests: program starts and opened addresses are noted in lists
 * and answered with preset results. EmulateProgram sets what RunAndWait will do for a program,
 * matched by the name after its last slash or backslash.
 */
#include "tests/harness/RecordingSystem.h"

namespace harness {
namespace {

std::string BaseName(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The run is recorded before the lookup, so RunsOf also counts programs without an emulation.
int RecordingSystem::RunAndWait(const char* program, const char* const* argv)
{
    Run run;
    run.program = program ? program : "";
    for (int i = 0; argv && argv[i]; ++i)
        run.argv.push_back(argv[i]);
    runs.push_back(run);

    std::string base = BaseName(run.program);
    for (Emulation& e : emulations_) {
        if (e.baseName != base)
            continue;
        // A positive times counts down, a negative one never runs out, and 0 writes no file but
        // still returns the exit code. With times 2, the third run leaves no file.
        if (e.times != 0) {
            if (e.times > 0)
                --e.times;
            if (!sys::WriteFileAtomic(e.fileName.c_str(), e.bytes.data(), e.bytes.size()))
                return -1;
        }
        return e.exitCode;
    }
    return notFoundResult;
}

bool RecordingSystem::OpenUrl(const char* url)
{
    urls.push_back(url ? url : "");
    return openUrlResult;
}

std::string RecordingSystem::CurrentDirectory() { return sys::RealSystem()->CurrentDirectory(); }

std::string RecordingSystem::ProgramDirectory()
{
    return programDirectory.empty() ? CurrentDirectory() : programDirectory;
}

void RecordingSystem::EmulateProgram(const char* baseName, const char* fileName, const std::string& bytes,
                                     int exitCode, int times)
{
    for (Emulation& e : emulations_) {
        if (e.baseName == baseName) {
            // Setting a program up again replaces its entry, including the remaining count.
            e = Emulation{baseName, fileName, bytes, exitCode, times};
            return;
        }
    }
    emulations_.push_back(Emulation{baseName, fileName, bytes, exitCode, times});
}

int RecordingSystem::RunsOf(const char* baseName) const
{
    int n = 0;
    for (const Run& r : runs)
        n += BaseName(r.program) == baseName;
    return n;
}

} // namespace harness
