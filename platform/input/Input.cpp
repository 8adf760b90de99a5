/*
 * Switches from each Result to a string literal, so callers never free the name; a value outside
 * the enum gives "Unknown".
 */
#include "platform/input/Input.h"

namespace input {

const char* ResultName(Result r)
{
    switch (r) {
    case Result::Ok:                  return "DI_OK";
    case Result::Fail:                return "E_FAIL";
    case Result::InputLost:           return "DIERR_INPUTLOST";
    case Result::NotAcquired:         return "DIERR_NOTACQUIRED";
    case Result::OtherAppHasPriority: return "DIERR_OTHERAPPHASPRIO";
    }
    return "Unknown";
}

} // namespace input
