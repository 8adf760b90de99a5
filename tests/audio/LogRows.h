// Reads the rows a test wrote to "gamelog.html" and builds the rows it expects, whole, with the
// time cell blanked to "T".
#pragma once
#include <regex>
#include <string>
#include <vector>

#include "tests/audio/AudioFixtures.h"

namespace audiotest {

// Makes the HTML log comparable as plain strings. RowHead gives the start that expected rows
// share, and Info, Error and Warning add their text and closing tags. LogRows cuts the written log
// into rows and replaces the time number with the same T that RowHead carries.
inline std::string RowHead(const char* cellAttributes)
{
    return std::string("<TD BGCOLOR=\"#000000\"><FONT COLOR=\"#000000\">T&nbsp;&nbsp;</FONT></TD><TD WIDTH=\"100%\"") +
           cellAttributes + ">&nbsp;&nbsp;";
}
inline std::string Info(const std::string& text) { return RowHead("") + text + "</TD><TR>"; }
inline std::string Detail(const std::string& text) { return Info(text); }
inline std::string Error(const std::string& text)
{
    return RowHead(" BGCOLOR=\"#AA0000\"") + "<B>Error: " + text + "</B></TD><TR>";
}
inline std::string Warning(const std::string& text)
{
    return RowHead(" BGCOLOR=\"#008000\"") + "<B>Warning: " + text + "</B></TD><TR>";
}
inline const std::string Indent = "&nbsp;&nbsp;&nbsp;&nbsp;";

// The rows after the title row, one per element.
inline std::vector<std::string> LogRows(const char* path = "gamelog.html")
{
    std::string text = ReadText(path);
    const std::string titleEnd = "<TD><BR><BR></TD><TR>";
    // Takes the last title row, so rows before it are dropped; a log without a title gives no
    // rows.
    size_t at = text.rfind(titleEnd);
    text = at == std::string::npos ? std::string() : text.substr(at + titleEnd.size());
    static const std::regex time("<FONT COLOR=\"#000000\">-?[0-9]+&nbsp;");
    text = std::regex_replace(text, time, "<FONT COLOR=\"#000000\">T&nbsp;");
    std::vector<std::string> rows;
    size_t pos = 0;
    while (pos < text.size()) {
        // pos may stand on the newline that ended the previous row, so the search starts one
        // further on.
        size_t next = text.find('\n', pos + 1);
        std::string row = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        // Removes that leading newline, so blank lines give no element.
        if (!row.empty() && row[0] == '\n') row.erase(0, 1);
        if (!row.empty()) rows.push_back(row);
        if (next == std::string::npos) break;
        pos = next;
    }
    return rows;
}

} // namespace audiotest
