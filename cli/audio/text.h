// Texts as zelk compares them: names and values typed by a user, ignoring case and the spaces
// around them.
#pragma once

#include <algorithm>
#include <cctype>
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

} // namespace cli
