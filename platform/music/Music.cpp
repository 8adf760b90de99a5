/*
 * Maps each Result to the name of the COM or DirectShow status it mirrors, as a string literal the
 * caller must not free.
 */
#include "platform/music/Music.h"

namespace music {

const char* ResultName(Result r)
{
    // There is no default case, so compilers that warn about unhandled enumerators can point out a
    // Result added without a name. A number cast from outside the enum ends at Unknown.
    switch (r) {
    case Result::Ok:                     return "S_OK";
    case Result::False:                  return "S_FALSE";
    case Result::Pointer:                return "E_POINTER";
    case Result::Abort:                  return "E_ABORT";
    case Result::Fail:                   return "E_FAIL";
    case Result::NotFound:               return "VFW_E_NOT_FOUND";
    case Result::CannotConnect:          return "VFW_E_CANNOT_CONNECT";
    case Result::CannotRender:           return "VFW_E_CANNOT_RENDER";
    case Result::InvalidFileFormat:      return "VFW_E_INVALID_FILE_FORMAT";
    case Result::UnknownFileType:        return "VFW_E_UNKNOWN_FILE_TYPE";
    case Result::CannotLoadSourceFilter: return "VFW_E_CANNOT_LOAD_SOURCE_FILTER";
    case Result::UnsupportedStream:      return "VFW_E_UNSUPPORTED_STREAM";
    case Result::OutOfMemory:            return "E_OUTOFMEMORY";
    case Result::InvalidArg:             return "E_INVALIDARG";
    case Result::NoInterface:            return "E_NOINTERFACE";
    }
    return "Unknown";
}

} // namespace music
