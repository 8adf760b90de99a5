/*
 * Turns settings text into field values and input bindings, and edits the same text for saving.
 * Parse keeps the raw lines beside the values it reads, Set changes only those lines and Text
 * joins them again, so comments, order and refused lines survive a load and save. A bad line is
 * logged and skipped while the rest still count.
 */
#include "game/config/TorvConfig.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/config/ConfigText.h"
#include "game/core/Log.h"
#include "platform/system/System.h"

namespace {

constexpr size_t MaxFileBytes = 64 * 1024;           // a settings file, not a data set
constexpr int32_t MinWidth = 320;

bool ParseFlag(const std::string& v, bool* out)
{
    if (v != "0" && v != "1") return false;
    *out = v == "1";
    return true;
}

bool ParseNumber(const std::string& v, double* out)
{
    if (v.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(v.c_str(), &end);
    // The whole word must be a number: "1.5x" leaves end on the x and is refused. Infinity and NaN
    // are refused here too, so callers need only compare against their limits.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(d)) return false;
    *out = d;
    return true;
}

// "WIDTHxHEIGHT", plain decimal digits.
bool ParseSize(const std::string& v, long* w, long* h)
{
    const size_t x = v.find('x');
    // One to six characters on each side keep the later conversions within a 32-bit long. For
    // "1920x1080" x is 4 and 9 - 4 - 1 = 4 characters follow it.
    if (x == std::string::npos || x == 0 || x + 1 == v.size() || x > 6 || v.size() - x - 1 > 6) return false;
    for (size_t i = 0; i < v.size(); ++i)
        if (i != x && !std::isdigit(static_cast<unsigned char>(v[i]))) return false;
    *w = std::strtol(v.substr(0, x).c_str(), nullptr, 10);
    *h = std::strtol(v.substr(x + 1).c_str(), nullptr, 10);
    return true;
}

} // namespace

bool TorvConfig::Parse(const std::string& text)
{
    lines = ConfigLines(text);

    bool clean = true;
    int number = 0;
    for (const std::string& line : lines) {
        ++number;
        const std::vector<std::string> w = ConfigWords(line);
        if (w.empty()) continue;
        const std::string& name = w[0];
        auto bad = [&](const std::string& value) {
            LogWarning("torv.cfg, radek %d: spatna hodnota \"%s\" pro %s.", number, value.c_str(), name.c_str());
            clean = false;
        };
        auto outOfRange = [&](const std::string& value) {
            LogWarning("torv.cfg, radek %d: hodnota %s pro %s je mimo rozsah.", number, value.c_str(), name.c_str());
            clean = false;
        };
        std::string rest;
        for (size_t i = 1; i < w.size(); ++i) rest += (i > 1 ? " " : "") + w[i];

        if (name == "bind" || name == "padbind") {
            InputCode code = 0;
            Action action = Action::Count;
            if (w.size() != 3) { bad(rest); continue; }
            if (!FindInput(w[1].c_str(), &code)) {
                LogWarning("torv.cfg, radek %d: neznama klavesa \"%s\".", number, w[1].c_str());
                clean = false;
                continue;
            }
            // bind takes any input FindInput knows, while padbind insists on codes from PadInput
            // up.
            if (name == "padbind" && code < PadInput) {
                LogWarning("torv.cfg, radek %d: \"%s\" neni tlacitko gamepadu.", number, w[1].c_str());
                clean = false;
                continue;
            }
            if (!FindAction(w[2].c_str(), &action)) {
                LogWarning("torv.cfg, radek %d: neznama akce \"%s\".", number, w[2].c_str());
                clean = false;
                continue;
            }
            if (!bindings.Bind(code, action)) {
                LogWarning("torv.cfg, radek %d: akce %s ma uz %d klavesy.", number, ActionName(action),
                           Bindings::PerAction);
                clean = false;
            }
            continue;
        }
        if (name == "unbind") {
            InputCode code = 0;
            if (w.size() != 2) { bad(rest); continue; }
            if (!FindInput(w[1].c_str(), &code)) {
                LogWarning("torv.cfg, radek %d: neznama klavesa \"%s\".", number, w[1].c_str());
                clean = false;
                continue;
            }
            bindings.Unbind(code);
            continue;
        }

        // Tested before the word count, so that a misspelt name is reported as unknown and not as
        // a bad value.
        const bool known = name == "resolution" || name == "widescreen" || name == "sensitivity" ||
                           name == "invertmouse" || name == "paddeadzone" || name == "padsensitivity";
        if (!known) {
            LogWarning("torv.cfg, radek %d: neznamy nazev \"%s\".", number, name.c_str());
            clean = false;
            continue;
        }
        if (w.size() != 2) { bad(rest); continue; }
        const std::string& v = w[1];
        if (name == "resolution") {
            long wd = 0, ht = 0;
            if (v == "native") {
                resolution = ScreenSize::Native;
            } else if (!ParseSize(v, &wd, &ht)) {
                bad(v);
            } else if (wd < MinWidth || ht < MinSide || wd > MaxSide || ht > MaxSide) {
                outOfRange(v);
            } else {
                // The fields change only here, after syntax and range have passed, so a refused
                // size leaves the earlier resolution whole.
                resolution = ScreenSize::Custom;
                width = int32_t(wd);
                height = int32_t(ht);
            }
        } else if (name == "widescreen" || name == "invertmouse") {
            bool flag = false;
            if (!ParseFlag(v, &flag)) bad(v);
            else (name == "widescreen" ? widescreen : invertmouse) = flag;
        } else if (name == "paddeadzone") {
            double d = 0;
            if (!ParseNumber(v, &d)) bad(v);
            else if (d < 0 || d > MaxDeadZone) outOfRange(v);
            else paddeadzone = d;
        } else {
            double d = 0;
            if (!ParseNumber(v, &d)) bad(v);
            else if (d < MinSensitivity || d > MaxSensitivity) outOfRange(v);
            else (name == "sensitivity" ? sensitivity : padsensitivity) = d;
        }
    }
    // Done after the loop so that the bindings get the dead zone even when the text has no line
    // for it.
    bindings.padDeadZone = static_cast<float>(paddeadzone);
    return clean;
}

// Rewrites one line, or appends one when the name is absent, and leaves the fields alone. A
// trailing comment is kept: "sensitivity 2 # fast" set to 3 becomes "sensitivity 3 # fast".
void TorvConfig::Set(const char* name, const std::string& value)
{
    const std::string line = std::string(name) + " " + value;
    // The last line of a name is the one that counts when the file is read.
    for (size_t i = lines.size(); i-- > 0;) {
        const std::vector<std::string> w = ConfigWords(lines[i]);
        if (w.empty() || w[0] != name) continue;
        const size_t comment = lines[i].find('#');
        lines[i] = comment == std::string::npos ? line : line + " " + lines[i].substr(comment);
        return;
    }
    lines.push_back(line);
}

// Each line gets a bare line feed, so "\r\n" input comes back without its carriage return and a
// missing final break is added.
std::string TorvConfig::Text() const
{
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// Custom gives the same form that ParseSize reads; a mode other than these two gives an empty
// text.
std::string TorvConfig::ResolutionText() const
{
    if (resolution == ScreenSize::Native) return "native";
    if (resolution == ScreenSize::Custom) return std::to_string(width) + "x" + std::to_string(height);
    return "";
}

// Starts from the defaults, so nothing of an earlier load remains in out. A file that does not
// open counts as success, one over the limit as failure, both with the defaults; otherwise the
// result is that of Parse.
bool LoadTorvConfig(const char* path, TorvConfig* out)
{
    *out = TorvConfig();
    FILE* f = sys::OpenFile(path, "rb");
    if (!f) return true;
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= MaxFileBytes) text.append(buffer, got);
    std::fclose(f);
    // Reading stops once a block passes the limit, so text holds at most 65536 + 4096 = 69632
    // bytes however large the file is.
    if (text.size() > MaxFileBytes) {
        LogWarning("Soubor torv.cfg je vetsi nez %d bajtu, pouzivam vychozi nastaveni.", int(MaxFileBytes));
        return false;
    }
    return out->Parse(text);
}

// The file gets the kept lines, not the fields, so a changed field must go through Set first.
bool SaveTorvConfig(const char* path, const TorvConfig& config)
{
    const std::string text = config.Text();
    if (sys::WriteFileAtomic(path, text.data(), text.size())) return true;
    LogWarning("Soubor torv.cfg nelze zapsat, nastaveni se neulozi.");
    return false;
}
