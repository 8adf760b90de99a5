// The text of torv.cfg as lines and words. Plain functions with no dependency on the game, so the
// setup tool's controls page reads the file exactly as the game does.
#pragma once
#include <string>
#include <vector>

// The lines of a text, without their line breaks ("\n" or "\r\n").
std::vector<std::string> ConfigLines(const std::string& text);

// The words of a line before its comment ('#').
std::vector<std::string> ConfigWords(const std::string& line);
