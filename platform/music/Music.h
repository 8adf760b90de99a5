// A media graph that plays one compressed audio file (WMA and whatever FFmpeg decodes).
#pragma once
#include <cstdint>

namespace music {

enum class Result : int32_t {
    Ok = 0, False = 1,                               // False: partial success, still non-negative
    Pointer = -100, Abort, Fail, NotFound, CannotConnect, CannotRender, InvalidFileFormat,
    UnknownFileType, CannotLoadSourceFilter, UnsupportedStream, OutOfMemory, InvalidArg, NoInterface,
};
const char* ResultName(Result r);                    // "E_POINTER", "VFW_E_NOT_FOUND", ...
inline bool Failed(Result r) { return static_cast<int32_t>(r) < 0; }

class Graph {
public:
    virtual ~Graph() = default;
    virtual Result RenderFile(const char* path) = 0; // resolves the path; builds the playback chain
    virtual Result Run() = 0;
    virtual Result Stop() = 0;
    virtual Result SetPosition(double seconds) = 0;
    virtual Result GetPosition(double* seconds) = 0;
    virtual Result GetDuration(double* seconds) = 0;
    virtual Result SetVolume(int32_t hundredthsDb) = 0;   // -10000..0
    virtual Result GetVolume(int32_t* hundredthsDb) = 0;
};

class Api {
public:
    virtual ~Api() = default;
    virtual Result CreateGraph(Graph** out) = 0;     // caller deletes
};

} // namespace music
