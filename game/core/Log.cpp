#include "game/core/Log.h"

#include <cstdarg>
#include <cstdio>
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

constexpr const char* InfoHead =
    "\n<TD BGCOLOR=\"#000000\"><FONT COLOR=\"#000000\">%d&nbsp;&nbsp;</FONT></TD><TD WIDTH=\"100%%\">&nbsp;&nbsp;";
constexpr const char* ErrorHead =
    "\n<TD BGCOLOR=\"#000000\"><FONT COLOR=\"#000000\">%d&nbsp;&nbsp;</FONT></TD><TD WIDTH=\"100%%\" BGCOLOR=\"#AA0000\">&nbsp;&nbsp;<B>Error: ";
constexpr const char* WarningHead =
    "\n<TD BGCOLOR=\"#000000\"><FONT COLOR=\"#000000\">%d&nbsp;&nbsp;</FONT></TD><TD WIDTH=\"100%%\" BGCOLOR=\"#008000\">&nbsp;&nbsp;<B>Warning: ";
constexpr const char* PlainTail = "</TD><TR>";
constexpr const char* BoldTail  = "</B></TD><TR>";

void WriteRow(const char* head, const char* tail, const char* format, va_list args)
{
    FILE* f = std::fopen(logPath.c_str(), "a+");
    if (!f) return;
    uint64_t elapsed = GetTimeMs() - static_cast<uint64_t>(programStartStamp);
    std::fprintf(f, head, static_cast<int32_t>(static_cast<uint32_t>(elapsed)));
    std::vfprintf(f, format, args);
    std::fputs(tail, f);
    std::fclose(f);
}

bool LevelAllows(int minLevel)
{
    return logReady && gSettings.logging >= minLevel && gSettings.logging <= 2;
}

} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

void LogSetFile(const char* path) { logPath = path ? path : LogFileName; }

void LogStart()
{
    logReady = false;
    int level = gSettings.logging;
    if (level == 0) return;

    FILE* f = nullptr;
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
        for (const char* line : head) std::fprintf(f, line);
    }
    std::fprintf(f, "\n<TD BGCOLOR=\"#000000\"></TD><TD align=\"center\" BGCOLOR=\"#1E2532\"><SPAN CLASS=\"n1\"><BR>..:: TORV (beta) - zaznam o prubehu programu ::..<BR><BR></SPAN></TD><TR><TD BGCOLOR=\"#000000\"></TD><TD><BR><BR></TD><TR>");
    std::fclose(f);
    logReady = true;
}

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
