// Texts as zelk compares and shows them: names and values typed by a user, ignoring case and
// the spaces around them; lines as wide as the terminal.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>

namespace cli {

inline std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// `text` without the spaces and tabs around it.
inline std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The width of the terminal that file descriptor `descriptor` writes to, in characters: COLUMNS
// where it holds a number, else the terminal's own; 80 when it is no terminal. At least 40.
std::size_t terminalWidth(int descriptor);

// `text` broken at spaces into lines of at most `width` characters (a word longer than that
// alone on its line, cut), the lines after the first starting with `indent` spaces. Line breaks
// in `text` are kept.
std::string wrapped(const std::string& text, std::size_t width, std::size_t indent = 0);

} // namespace cli
