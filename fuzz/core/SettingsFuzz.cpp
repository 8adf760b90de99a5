// The settings reader on arbitrary setup.dat contents.
#include <cstdint>
#include <cstdio>

#include "game/core/Settings.h"

// Reads the same bytes from memory and then through a real file, and traps unless both give the
// same result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Settings s = SettingsDefaults();
    SettingsRead fromMemory = ReadSettingsBytes(data, size, &s);
    // Bytes past sizeof(Settings) must not turn Ok into a failure.
    if ((fromMemory == SettingsRead::Ok) != (size >= sizeof(Settings))) __builtin_trap();

    // Mode "wb" truncates, so nothing from a longer previous input survives.
    FILE* f = std::fopen(SettingsFileName, "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    Settings t = SettingsDefaults();
    SettingsRead fromFile = ReadSettingsFile(SettingsFileName, &t);
    if (fromFile != fromMemory) __builtin_trap();
    ForceDebugFields(&t);
    LogSettingsSummary(t);                           // the log is not started: formats nothing
    return 0;
}
