// Timing, processes, the browser, the current directory and path resolution.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace sys {

// The clocks. The game reads time only through this, so a test can drive it by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual bool     QueryPerformanceCounter(uint64_t* count) = 0;     // false when there is none
    virtual bool     QueryPerformanceFrequency(uint64_t* perSecond) = 0;
    virtual uint32_t TimeGetTime() = 0;                                // ms since an arbitrary start
    virtual void     Sleep(uint32_t ms) = 0;
};

class System {
public:
    virtual ~System() = default;
    // Starts program with argv (argv[0] is the program, list ends with null), waits for it and
    // returns its exit code, or -1 when it could not be started. Never goes through a shell.
    virtual int         RunAndWait(const char* program, const char* const* argv) = 0;
    virtual bool        OpenUrl(const char* url) = 0;                  // the user's browser, one argument
    virtual std::string CurrentDirectory() = 0;                        // no trailing separator
    virtual std::string ProgramDirectory() = 0;                        // folder of the running binary
};

Clock*  RealClock();                                                   // process-wide, never null
System* RealSystem();                                                  // process-wide, never null

// Turns a game name such as "Data\\data.pak" into a real path: backslashes become '/', and each
// component that does not exist as spelled is matched case-insensitively in its folder.
// Components that match nothing are kept as given, so a missing name stays missing.
std::string ResolvePath(const char* name);
// fopen of ResolvePath(name). A read ("r" without "+") opens without blocking and takes only a
// regular file: a pipe, device or folder gives null and sets *notRegular when it is asked for.
FILE*       OpenFile(const char* name, const char* mode, bool* notRegular = nullptr);
bool        FileExists(const char* name);                              // resolved name opens for reading
// WriteFileReplacing (platform/system/AtomicFile.h) of the resolved name. False on any failure.
bool        WriteFileAtomic(const char* name, const void* data, size_t size);

} // namespace sys
