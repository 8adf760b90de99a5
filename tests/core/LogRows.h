// Reads gamelog.html back as its rows, for tests that check what a procedure logged and in what
// order: "text" for info and detail rows, "Error: text" and "Warning: text" for the others.
// Head, title and separator rows are left out; each row must have the exact head and tail of
// its writer, anything else comes back as "?" + the raw row so the comparison fails visibly.
#pragma once
#include <string>
#include <vector>

#include "tests/core/TestDir.h"

inline std::vector<std::string> LogRows(const char* file = "gamelog.html")
{
    const std::string log = ReadWholeFile(file);
    const std::string rowStart = "\n<TD BGCOLOR=\"#000000\"><FONT COLOR=\"#000000\">";
    const std::string timeEnd = "&nbsp;&nbsp;</FONT></TD><TD WIDTH=\"100%\"";
    std::vector<std::string> rows;
    size_t p = log.find(rowStart);
    while (p != std::string::npos) {
        size_t next = log.find(rowStart, p + rowStart.size());
        std::string row = log.substr(p + rowStart.size(), next == std::string::npos ? std::string::npos
                                                                                  : next - p - rowStart.size());
        p = next;
        size_t t = row.find(timeEnd);
        if (t == std::string::npos) { rows.push_back("?" + row); continue; }
        std::string rest = row.substr(t + timeEnd.size());
        auto strip = [&](const std::string& head, const std::string& tail, const std::string& kind) {
            if (rest.compare(0, head.size(), head) != 0) return false;
            if (rest.size() < head.size() + tail.size() ||
                rest.compare(rest.size() - tail.size(), tail.size(), tail) != 0)
                return false;
            rows.push_back(kind + rest.substr(head.size(), rest.size() - head.size() - tail.size()));
            return true;
        };
        // A separator of a later run may follow the last row of a run.
        const std::string sep = "<TD COLSPAN=2 BGCOLOR=\"#000000\"><BR><BR><BR><BR></TD><TR>";
        if (rest.size() >= sep.size() && rest.compare(rest.size() - sep.size(), sep.size(), sep) == 0)
            rest.resize(rest.size() - sep.size());
        if (strip(">&nbsp;&nbsp;", "</TD><TR>", "")) continue;
        if (strip(" BGCOLOR=\"#AA0000\">&nbsp;&nbsp;<B>Error: ", "</B></TD><TR>", "Error: ")) continue;
        if (strip(" BGCOLOR=\"#008000\">&nbsp;&nbsp;<B>Warning: ", "</B></TD><TR>", "Warning: ")) continue;
        rows.push_back("?" + row);
    }
    return rows;
}

constexpr const char* Nb4 = "&nbsp;&nbsp;&nbsp;&nbsp;";
