// The developer console: the message ring that everything prints into, the typing of one input
// line, and its drawing over the picture. The commands themselves are in ConsoleCommands.cpp.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/input/Input.h"
#include "game/shell/Game.h"

namespace {

struct ConsoleKey {
    uint8_t key;
    char    ch;
};

// In this order the last pressed key of a pass is the one typed.
constexpr ConsoleKey ConsoleKeys[] = {
    {input::Key::Space, ' '},
    {input::Key::A, 'a'}, {input::Key::B, 'b'}, {input::Key::C, 'c'}, {input::Key::D, 'd'}, {input::Key::E, 'e'},
    {input::Key::F, 'f'}, {input::Key::G, 'g'}, {input::Key::H, 'h'}, {input::Key::I, 'i'}, {input::Key::J, 'j'},
    {input::Key::K, 'k'}, {input::Key::L, 'l'}, {input::Key::M, 'm'}, {input::Key::N, 'n'}, {input::Key::O, 'o'},
    {input::Key::P, 'p'}, {input::Key::Q, 'q'}, {input::Key::R, 'r'}, {input::Key::S, 's'}, {input::Key::T, 't'},
    {input::Key::U, 'u'}, {input::Key::V, 'v'}, {input::Key::W, 'w'}, {input::Key::X, 'x'}, {input::Key::Y, 'y'},
    {input::Key::Z, 'z'},
    {input::Key::D0, '0'}, {input::Key::D1, '1'}, {input::Key::D2, '2'}, {input::Key::D3, '3'}, {input::Key::D4, '4'},
    {input::Key::D5, '5'}, {input::Key::D6, '6'}, {input::Key::D7, '7'}, {input::Key::D8, '8'}, {input::Key::D9, '9'},
};

// The names Tab completes, in order; the cheats stay a secret.
constexpr const char* CommandNames[] = {
    "addsigned2x", "backface", "bird", "bodies", "clear", "colors", "dis", "dynamicib", "dynamicvb",
    "effects", "fastlock", "flares", "fly", "fps", "frustrum", "fsaa", "hud", "lights", "logging",
    "maxfps", "mesh", "meshfastlock", "mip", "models", "multitexture", "music", "pvs", "res",
    "resolution", "skybox", "sound", "textures", "updatevb", "vsync", "weapon", "wireframe",
};

} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

// The text goes over the oldest line, cut to fit, and consoleIndex then moves on, so it points at
// the oldest line again. Before gGame is set, messages are dropped.
void ConsolePrint(const char* format, ...)
{
    if (!gGame) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(gGame->consoleLine[gGame->consoleIndex], Game::ConsoleLineBytes, format, args);
    va_end(args);
    gGame->consoleIndex = static_cast<uint8_t>((gGame->consoleIndex + 1) % Game::ConsoleLines);
}

#pragma GCC diagnostic pop

// One pass edits the line, then applies history and completion, and finally submits it on Return.
// The order matters: a letter pressed together with Return is still part of the command.
void Game::Console()
{
    if (!input) return;
    char typed = '\0';
    for (const ConsoleKey& k : ConsoleKeys)
        if (input->KeyPressed(k.key)) typed = k.ch;

    size_t length = std::strlen(consoleInput);
    if (input->KeyPressed(input::Key::Back) && length > 0) consoleInput[--length] = '\0';
    // The limit leaves room for the NUL. Length was already lowered by Back, so both keys in one
    // pass replace the last character.
    if (typed && length < ConsoleLineBytes - 1) {
        consoleInput[length++] = typed;
        consoleInput[length] = '\0';
    }
    if (input->KeyPressed(input::Key::Up)) RecallHistory(1);
    if (input->KeyPressed(input::Key::Down)) RecallHistory(-1);
    if (input->KeyPressed(input::Key::Tab)) CompleteCommand();
    if (!input->KeyPressed(input::Key::Return)) return;

    if (consoleInput[0]) {
        // The newest entry lies just before historyNext; adding the ring size first keeps the
        // index from going negative at 0. A command equal to the newest is not stored twice in a
        // row.
        const char* newest = consoleHistory[(historyNext + ConsoleHistoryLines - 1) % ConsoleHistoryLines];
        if (historyCount == 0 || std::strcmp(newest, consoleInput) != 0) {
            std::memcpy(consoleHistory[historyNext], consoleInput, ConsoleLineBytes);
            historyNext = static_cast<uint8_t>((historyNext + 1) % ConsoleHistoryLines);
            if (historyCount < ConsoleHistoryLines) ++historyCount;
        }
    }
    historyBrowse = -1;
    // The line is cleared only after the command has run, since the command reads it from
    // consoleInput. An empty line is passed on too.
    ConsoleCommand(consoleInput);
    consoleInput[0] = '\0';
}

// A historyBrowse of -1 means the line being typed, 0 the newest entry, and higher values older
// ones. With historyNext at 3, target 0 reads row 2 and target 1 reads row 1. Steps past either
// end are ignored.
void Game::RecallHistory(int step)
{
    const int target = historyBrowse + step;
    if (target >= historyCount || target < -1) return;
    // The draft is saved only on leaving it, so stepping through older entries does not overwrite
    // it and Down can bring it back.
    if (historyBrowse == -1) std::memcpy(consoleDraft, consoleInput, ConsoleLineBytes);
    historyBrowse = static_cast<int8_t>(target);
    const char* line = target == -1
        ? consoleDraft
        : consoleHistory[(historyNext + ConsoleHistoryLines - 1 - target) % ConsoleHistoryLines];
    std::memcpy(consoleInput, line, ConsoleLineBytes);
}

// The first loop finds the prefix shared by all matches and the second lists them. Typing "dy"
// becomes "dynamic" and prints dynamicib and dynamicvb; "me" becomes "mesh" and prints mesh and
// meshfastlock. Empty input matches every name, so Tab then lists them all.
void Game::CompleteCommand()
{
    const size_t typed = std::strlen(consoleInput);
    if (std::strchr(consoleInput, ' ')) return;      // only the command word completes
    const char* first = nullptr;
    size_t common = 0;                               // the longest prefix the matches share
    int matches = 0;
    for (const char* name : CommandNames) {
        if (std::strncmp(name, consoleInput, typed) != 0) continue;
        if (!first) {
            first = name;
            common = std::strlen(name);
        } else {
            // Both names already agree on the typed part, so comparing starts after it. Common can
            // only shrink, and a shorter name stops the loop at its NUL.
            size_t n = typed;
            while (n < common && name[n] == first[n]) ++n;
            common = n;
        }
        ++matches;
    }
    if (matches == 0) return;
    // Common is never below the typed length, so completion does not shorten the input.
    std::memcpy(consoleInput, first, common);
    consoleInput[common] = '\0';
    if (matches == 1) return;

    // Several: as many names to a ring line as fit.
    char line[ConsoleLineBytes] = {};
    size_t used = 0;
    for (const char* name : CommandNames) {
        if (std::strncmp(name, consoleInput, typed) != 0) continue;
        const size_t n = std::strlen(name);
        // The sum counts the space and the new name, and the limit keeps a byte for the NUL. When
        // the name does not fit, the full line is printed and the name starts the next one.
        if (used > 0 && used + 1 + n > ConsoleLineBytes - 1) {
            ConsolePrint("%s", line);
            used = 0;
        }
        if (used > 0) line[used++] = ' ';
        std::memcpy(line + used, name, n);
        used += n;
        line[used] = '\0';
    }
    // The last line is still waiting here, because the loop prints a line only when another name
    // overflows it.
    if (used > 0) ConsolePrint("%s", line);
}

// Drawing starts at consoleIndex, the oldest line, so messages run from oldest at the top to
// newest at the bottom. The panel engine and font must exist by then, as menu.panels is used
// without a check.
void Game::DrawConsole()
{
    PanelEngine& pe = *menu.panels;
    for (int i = 0; i < ConsoleLines; ++i) {
        const char* line = consoleLine[(consoleIndex + i) % ConsoleLines];
        pe.DrawText(line, menu.font, 5, 60 + 30 * i, 255, 255, 255, 1.0f, 1.333f, false);
    }
    pe.DrawText(">", menu.font, 5, 380, 255, 255, 100, 1.0f, 1.333f, false);
    pe.DrawText(consoleInput, menu.font, 20, 380, 255, 255, 100, 1.0f, 1.333f, false);
}
