/*
 * Splits settings text in two steps, first into lines and then a line into the words before its
 * comment. Neither step judges the words, so blank and comment-only lines stay in the list and
 * simply yield no words.
 */
#include "game/config/ConfigText.h"

#include <algorithm>
#include <cctype>

std::vector<std::string> ConfigLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> ConfigWords(const std::string& line)
{
    std::vector<std::string> words;
    // A '#' ends the words even inside one: "a#b" gives only "a".
    const size_t end = std::min(line.find('#'), line.size());
    size_t i = 0;
    while (i < end) {
        while (i < end && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const size_t start = i;
        while (i < end && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) words.emplace_back(line, start, i - start);
    }
    return words;
}
