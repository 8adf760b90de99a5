/*
 * Turns config text into editable settings and key lists, and turns those back into text with as
 * few changes as possible. Load keeps the original lines, replays them in order over the default
 * keys, and records the results as a baseline. Text compares the page with that baseline and edits
 * a copy of the lines, so settings the page does not know survive. Save runs Check before Text,
 * because Text expects key names that resolve.
 */
#include "setup/Controls.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/config/ConfigText.h"
#include "platform/system/AtomicFile.h"

namespace setup {

// Indexed by action number, so the order must follow Action; a missing entry would be null, and
// Check would build a string from it.
const char* const kActionCaptions[BoundActions] = {
    "Dopředu", "Dozadu", "Úkrok vlevo", "Úkrok vpravo", "Skok", "Střelba",
    "Zbraň 1", "Zbraň 2", "Zbraň 3", "Zbraň 4", "Zbraň 5",
    "Další skladba", "Snímek obrazovky", "Konzole", "Menu",
};

namespace {

// Zero ends the DefaultKeys lists. Codes from PadInput up are refused, so Load skips their binds
// and Text leaves those lines alone.
bool IsKey(InputCode code) { return code != 0 && code < PadInput; }

// An action's keys as the game leaves them after the file's bind and unbind lines.
struct KeyTable {
    std::vector<InputCode> keys[BoundActions];
    bool                   replaced[BoundActions] = {};
    KeyTable()
    {
        for (int a = 0; a < BoundActions; ++a)
            for (const InputCode* c = DefaultKeys(static_cast<Action>(a)); *c; ++c) keys[a].push_back(*c);
    }
    void Drop(InputCode code)
    {
        for (auto& list : keys) std::erase(list, code);
    }
    // The key first leaves whichever action held it. An action's first bind discards its defaults
    // and later ones append, up to four: with defaults X Y, binding Z and then W leaves Z W.
    void Bind(InputCode code, int a)
    {
        Drop(code);
        if (!replaced[a]) keys[a].clear();
        replaced[a] = true;
        if (keys[a].size() < 4) keys[a].push_back(code);
    }
    std::string Names(int a) const
    {
        std::string out;
        for (InputCode c : keys[a]) out += (out.empty() ? "" : " ") + std::string(InputName(c));
        return out;
    }
};

// Integer arithmetic keeps the text exact: 25 gives "2.5", 7 gives "0.7".
std::string Sensitivity(int tenths)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d", tenths / 10, tenths % 10);
    return text;
}

} // namespace

void ControlsPage::Load(const std::string& text)
{
    *this = ControlsPage();
    lines_ = ConfigLines(text);
    KeyTable table;
    for (const std::string& line : lines_) {
        const std::vector<std::string> w = ConfigWords(line);
        if (w.size() == 2 && w[0] == "resolution") loadedResolution_ = w[1];
        if (w.size() == 2 && w[0] == "widescreen" && (w[1] == "0" || w[1] == "1")) widescreen = w[1] == "1";
        if (w.size() == 2 && w[0] == "invertmouse" && (w[1] == "0" || w[1] == "1")) invertmouse = w[1] == "1";
        if (w.size() == 2 && w[0] == "sensitivity") {
            char* end = nullptr;
            const double v = std::strtod(w[1].c_str(), &end);
            // The file may hold 0.01 to 100, the page holds 1 to 50 tenths: 0.01 becomes 1, 1.26
            // becomes 13, 100 becomes 50. The rounded number is also the baseline, so an untouched
            // setting keeps its spelling in the file.
            if (*end == '\0' && std::isfinite(v) && v >= 0.01 && v <= 100.0)
                sensitivity = std::clamp(static_cast<int>(std::lround(v * 10)), 1, 50);
        }
        InputCode code = 0;
        Action action = Action::Count;
        if (w.size() == 3 && w[0] == "bind" && FindInput(w[1].c_str(), &code) && IsKey(code) &&
            FindAction(w[2].c_str(), &action))
            table.Bind(code, static_cast<int>(action));
        if (w.size() == 2 && w[0] == "unbind" && FindInput(w[1].c_str(), &code) && IsKey(code)) table.Drop(code);
    }
    native = loadedResolution_ == "native";
    loadedWidescreen_ = widescreen;
    loadedInvert_ = invertmouse;
    loadedSensitivity_ = sensitivity;
    for (int a = 0; a < BoundActions; ++a) keys[a] = loadedKeys_[a] = table.Names(a);
}

// A file that cannot be opened counts as empty and gives the defaults with true. A read error or
// more than 64 KiB also gives the defaults, but returns false; lines_ is then empty, so a later
// Save would not carry the old content over.
bool ControlsPage::LoadFile(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        Load("");
        return true;
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= 64 * 1024) text.append(buffer, got);
    const bool ok = !std::ferror(f) && text.size() <= 64 * 1024;
    std::fclose(f);
    Load(ok ? text : "");
    return ok;
}

bool ControlsPage::Check(std::string* error) const
{
    for (int a = 0; a < BoundActions; ++a) {
        const std::vector<std::string> names = ConfigWords(keys[a]);
        // The same limit as in KeyTable::Bind, which would ignore a fifth key on the next Load.
        if (names.size() > 4) {
            *error = std::string(kActionCaptions[a]) + ": nejvýše čtyři klávesy.";
            return false;
        }
        for (const std::string& n : names) {
            InputCode code = 0;
            if (!FindInput(n.c_str(), &code) || !IsKey(code)) {
                *error = std::string(kActionCaptions[a]) + ": neznámá klávesa \"" + n + "\".";
                return false;
            }
        }
    }
    return true;
}

std::string ControlsPage::Text() const
{
    std::vector<std::string> out = lines_;
    // Searches from the end because in Load the last valid line wins. Text from '#' on is kept:
    // "sensitivity 1.0 # slow" becomes "sensitivity 2.5 # slow". When no line has the name, wanted
    // decides whether one is appended.
    auto set = [&](const std::string& name, const std::string& value, bool wanted) {
        for (size_t i = out.size(); i-- > 0;) {
            const std::vector<std::string> w = ConfigWords(out[i]);
            if (w.empty() || w[0] != name) continue;
            const size_t comment = out[i].find('#');
            out[i] = name + " " + value + (comment == std::string::npos ? "" : " " + out[i].substr(comment));
            return;
        }
        if (wanted) out.push_back(name + " " + value);
    };
    if (native && loadedResolution_ != "native") set("resolution", "native", true);
    else if (!native && loadedResolution_ == "native")   // back to setup.dat's size: the line goes
        std::erase_if(out, [](const std::string& l) {
            // Every resolution line goes, not just the last, or an earlier one would take effect
            // again.
            const std::vector<std::string> w = ConfigWords(l);
            return !w.empty() && w[0] == "resolution";
        });
    if (widescreen != loadedWidescreen_) set("widescreen", widescreen ? "1" : "0", widescreen);
    if (sensitivity != loadedSensitivity_) set("sensitivity", Sensitivity(sensitivity), sensitivity != 10);
    if (invertmouse != loadedInvert_) set("invertmouse", invertmouse ? "1" : "0", invertmouse);

    bool changed = false;
    // Compared as words, so extra spaces are no change, but a different key order is.
    for (int a = 0; a < BoundActions; ++a) changed |= ConfigWords(keys[a]) != ConfigWords(loadedKeys_[a]);
    if (changed) {
        // The key lines are the page's: written again whole, from the lists shown.
        std::erase_if(out, [](const std::string& l) {
            const std::vector<std::string> w = ConfigWords(l);
            InputCode code = 0;
            return w.size() >= 2 && (w[0] == "bind" || w[0] == "unbind") && FindInput(w[1].c_str(), &code) &&
                   IsKey(code);
        });
        // Actions equal to their defaults need no lines. All unbinds come before the first bind,
        // since an unbind takes the key from every action: if a key moves from an emptied action
        // to another, a later unbind would remove it again. A non-empty list needs no unbind, as
        // its first bind clears the defaults.
        KeyTable defaults;
        for (int a = 0; a < BoundActions; ++a) {
            const std::vector<std::string> names = ConfigWords(keys[a]);
            if (names == ConfigWords(defaults.Names(a))) continue;
            if (names.empty())
                for (InputCode c : defaults.keys[a]) out.push_back(std::string("unbind ") + InputName(c));
        }
        for (int a = 0; a < BoundActions; ++a) {
            const std::vector<std::string> names = ConfigWords(keys[a]);
            if (names == ConfigWords(defaults.Names(a))) continue;
            for (const std::string& n : names) {
                InputCode code = 0;
                // The result is not tested, since Check has already resolved each name; going
                // through the code writes InputName's own spelling.
                FindInput(n.c_str(), &code);
                out.push_back(std::string("bind ") + InputName(code) + " " + ActionName(static_cast<Action>(a)));
            }
        }
    }
    std::string text;
    for (const std::string& l : out) text += l + "\n";
    return text;
}

bool ControlsPage::Save(const char* path, std::string* error) const
{
    // Checked before anything is written, so a bad key name leaves the file as it was.
    if (!Check(error)) return false;
    const std::string text = Text();
    if (sys::WriteFileReplacing(path, text.data(), text.size())) return true;
    *error = std::string("Soubor ") + path + " nelze zapsat.";
    return false;
}

} // namespace setup
