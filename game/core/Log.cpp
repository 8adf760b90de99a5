/*
 * Writes log messages as rows of an HTML table. LogStart writes the page head or a separator and
 * then sets logReady; until then the writers made by TORV_LOG_WRITER return without touching the
 * file. Once armed, a writer asks LevelAllows and calls WriteRow, which opens the file, writes the
 * elapsed time, lets WriteArguments expand the text and closes the file again. LogSetFile belongs
 * before LogStart, or rows land in a file that was given no head.
 */
#include "game/core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/core/Settings.h"
#include "game/core/Timing.h"

namespace {

bool        logReady = false;
uint32_t    programStartStamp = 0;
std::string logPath = LogFileName;

// Stamp of the program start, taken during static initialisation from the real clock, which is
// torv's clock too. Tests on a manual clock take it again with LogMarkProgramStart.
struct StartStamp {
    StartStamp() { programStartStamp = static_cast<uint32_t>(GetTimeMs()); }
} startStamp;

// The heads are printf formats: %d takes the milliseconds since the start and %% prints one
// percent sign. The number is black on black, so it shows only when selected.
constexpr const char* InfoHead =
    "\n<TD BGCOLOR=\"#000000\"><FONT COLOR=\"#000000\">%d&nbsp;&nbsp;</FONT></TD><TD WIDTH=\"100%%\">&nbsp;&nbsp;";
constexpr const char* ErrorHead =
    "\n<TD BGCOLOR=\"#000000\"><FONT COLOR=\"#000000\">%d&nbsp;&nbsp;</FONT></TD><TD WIDTH=\"100%%\" BGCOLOR=\"#AA0000\">&nbsp;&nbsp;<B>Error: ";
constexpr const char* WarningHead =
    "\n<TD BGCOLOR=\"#000000\"><FONT COLOR=\"#000000\">%d&nbsp;&nbsp;</FONT></TD><TD WIDTH=\"100%%\" BGCOLOR=\"#008000\">&nbsp;&nbsp;<B>Warning: ";
// Ends the row and already opens the next one, which is why the heads begin with a cell.
constexpr const char* PlainTail = "</TD><TR>";
constexpr const char* BoldTail  = "</B></TD><TR>";

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

// Text arguments come from data files and the player; the log is HTML, so their angle
// brackets are written as entities and cannot open a tag. Everything else prints as printf would.
void WriteArguments(FILE* f, const char* format, va_list args)
{
    char spec[32];
    for (const char* p = format; *p; ++p) {
        if (*p != '%') { std::fputc(*p, f); continue; }
        // start stays on the percent sign so that the whole specification can be copied and handed
        // to fprintf.
        const char* start = p++;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        // A star takes its number from the arguments, so it is only noted here; the reads further
        // down must keep the order width, precision, value.
        bool starWidth = *p == '*';
        if (starWidth) ++p; else while (*p >= '0' && *p <= '9') ++p;
        bool starPrecision = false;
        if (*p == '.') { ++p; starPrecision = *p == '*'; if (starPrecision) ++p; else while (*p >= '0' && *p <= '9') ++p; }
        // %ld counts one and %lld two; h adds nothing, because a short is passed as int in a
        // variadic call.
        int longs = 0;
        while (*p && std::strchr("hlLqjzt", *p)) { if (*p == 'l' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'q') ++longs; ++p; }
        // The format ended inside a specification, so there is no conversion to print.
        if (!*p) break;
        size_t n = static_cast<size_t>(p - start) + 1;
        if (*p == '%') { std::fputc('%', f); continue; }
        if (n >= sizeof spec) return;                    // no such spec in our rows
        std::memcpy(spec, start, n);
        spec[n] = 0;
        int width = starWidth ? va_arg(args, int) : 0;
        int precision = starPrecision ? va_arg(args, int) : 0;
        // The copied specification still holds its stars, so fprintf must get exactly that many
        // int arguments ahead of the value.
        auto print = [&](auto value) {
            if (starWidth && starPrecision) std::fprintf(f, spec, width, precision, value);
            else if (starWidth)             std::fprintf(f, spec, width, value);
            else if (starPrecision)         std::fprintf(f, spec, precision, value);
            else                            std::fprintf(f, spec, value);
        };
        switch (*p) {
        case 's': {
            const char* text = va_arg(args, const char*);
            if (!text) text = "(null)";
            // Text without brackets goes through fprintf and so keeps its width and precision; the
            // scan needs a terminated string.
            if (!std::strpbrk(text, "<>")) { print(text); break; }
            for (const char* c = text; *c; ++c) {
                if (*c == '<')      std::fputs("&lt;", f);
                else if (*c == '>') std::fputs("&gt;", f);
                else                std::fputc(*c, f);
            }
            break;
        }
        case 'c': case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
            if (longs >= 2)      print(va_arg(args, long long));
            else if (longs == 1) print(va_arg(args, long));
            else                 print(va_arg(args, int));
            break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            print(va_arg(args, double));
            break;
        case 'p':
            print(va_arg(args, void*));
            break;
        default:
            // Without knowing this argument's type, the ones after it cannot be read.
            return;                                      // unknown conversion: stop rather than guess
        }
    }
}

void WriteRow(const char* head, const char* tail, const char* format, va_list args)
{
    // Closing the file after each row hands the row to the system at once, so it is not lost if
    // the program crashes later.
    FILE* f = std::fopen(logPath.c_str(), "a+");
    if (!f) return;
    // The stamp holds the low 32 bits of the start time, so only the low 32 bits of the difference
    // count. A start at 0x100000010 and a now of 0x100000410 give 0x100000400, cut to 0x400 = 1024
    // ms.
    uint64_t elapsed = GetTimeMs() - static_cast<uint64_t>(programStartStamp);
    std::fprintf(f, head, static_cast<int32_t>(static_cast<uint32_t>(elapsed)));
    WriteArguments(f, format, args);
    std::fputs(tail, f);
    std::fclose(f);
}

bool LevelAllows(int minLevel)
{
    // Setting 1 admits errors, warnings and info, 2 adds detail; a value above 2 silences them
    // all.
    return logReady && gSettings.logging >= minLevel && gSettings.logging <= 2;
}

} // namespace


void LogSetFile(const char* path) { logPath = path ? path : LogFileName; }

void LogStart()
{
    // Disarmed first, so the early returns below leave the writers silent.
    logReady = false;
    int level = gSettings.logging;
    if (level == 0) return;

    FILE* f = nullptr;
    // Opened only to learn whether the file exists. At level 2 an existing log is continued after
    // a separator; otherwise it is emptied and gets a fresh page head.
    FILE* existing = level == 2 ? std::fopen(logPath.c_str(), "rb") : nullptr;
    if (existing) {
        std::fclose(existing);
        f = std::fopen(logPath.c_str(), "a+");
        if (!f) return;
        std::fprintf(f, "<TD COLSPAN=2 BGCOLOR=\"#000000\"><BR><BR><BR><BR></TD><TR>");
    } else {
        f = std::fopen(logPath.c_str(), "w");
        if (!f) return;
        static const char* const head[21] = {
            "<HTML><HEAD>",
            "\n<META HTTP-Equiv=\"Content-Type\" CONTENT=\"text/html; charset=windows-1250\">",
            "\n<meta http-equiv=\"Cache-control\" content=\"no-cache\">",
            "\n<TITLE>3D Engine - Log file (beta)</TITLE>",
            "\n</HEAD>",
            "\n<BODY bgcolor=\"#000000\" text=\"#CDCDCD\" link=\"#FFFFFF\" Vlink=\"#FFFFFF\" Alink=\"#FFFFFF\" TOPMARGIN=0 LEFTMARGIN=0 marginwidth=0 marginheight=0>",
            "\n<style><!--",
            "\na:link {color: #EEEEEE}",
            "\na:visited {color: #FFFFFF}",
            "\na:active {color: #FFFFFF}",
            "\na {text-decoration: none}",
            "\na:hover {color: #FFFFFF; text-decoration: underline},",
            "\n.n1 { FONT-FAMILY: Arial;  font-size: 17px; font-weight: bold; color: #FFFFFF}",
            "\nP { FONT-FAMILY: Verdana;  font-size: 11px}",
            "\ntd { font-family: Verdana; font-size: 11px} ",
            "\n--></style>",
            "\n<script language=\"JavaScript\">",
            "\n</script>",
            "\n<CENTER>",
            "\n<TABLE WIDTH=700 BORDER=0 CELLPADDING=0 CELLSPACING=0 BGCOLOR=\"#141921\"><TD WIDTH=\"100%%\">",
            "\n<TABLE WIDTH=\"100%%\" BORDER=0 CELLPADDING=0 CELLSPACING=0>",
        };
        // The lines are themselves formats, so a percent sign in them has to be doubled.
        for (const char* line : head) std::fprintf(f, line);
    }
    std::fprintf(f, "\n<TD BGCOLOR=\"#000000\"></TD><TD align=\"center\" BGCOLOR=\"#1E2532\"><SPAN CLASS=\"n1\"><BR>..:: TORV (beta) - zaznam o prubehu programu ::..<BR><BR></SPAN></TD><TR><TD BGCOLOR=\"#000000\"></TD><TD><BR><BR></TD><TR>");
    std::fclose(f);
    // Set last, so the writers' rows can only land beneath the title row.
    logReady = true;
}

// The level is tested before any formatting, but the caller's arguments have already been
// evaluated by then.
#define TORV_LOG_WRITER(Name, minLevel, head, tail)          \
    void Name(const char* format, ...)                       \
    {                                                        \
        if (!LevelAllows(minLevel)) return;                  \
        va_list args;                                        \
        va_start(args, format);                              \
        WriteRow(head, tail, format, args);                  \
        va_end(args);                                        \
    }

TORV_LOG_WRITER(LogError,   1, ErrorHead,   BoldTail)
TORV_LOG_WRITER(LogWarning, 1, WarningHead, BoldTail)
TORV_LOG_WRITER(LogInfo,    1, InfoHead,    PlainTail)
TORV_LOG_WRITER(LogDetail,  2, InfoHead,    PlainTail)

#pragma GCC diagnostic pop

bool     LogReady()             { return logReady; }
void     LogMarkProgramStart()  { programStartStamp = static_cast<uint32_t>(GetTimeMs()); }
uint32_t LogProgramStartStamp() { return programStartStamp; }
