/*
 * Finds the width of the terminal and reflows text to fit it. terminalWidth takes a positive whole
 * number from COLUMNS first, then asks the terminal through ioctl, then falls back to 80, and
 * never answers below 40. wrapped breaks each line of the text on its own at that width.
 */
#include "text.h"

#include <cstdlib>

#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {

std::size_t terminalWidth(int descriptor) {
    constexpr std::size_t kNarrowest = 40;
    std::size_t width = 80;
    char* end = nullptr;
    const char* columns = std::getenv("COLUMNS");
    const long fromEnvironment = columns != nullptr ? std::strtol(columns, &end, 10) : 0;
    winsize size{};
    // COLUMNS counts only when it is non-empty, parsed by strtol to its end and positive: "120" is
    // used, while "120x", "" and "0" fall through to the terminal.
    if (columns != nullptr && *columns != '\0' && *end == '\0' && fromEnvironment > 0) {
        width = static_cast<std::size_t>(fromEnvironment);
    } else if (isatty(descriptor) != 0 && ioctl(descriptor, TIOCGWINSZ, &size) == 0 &&
               size.ws_col > 0) {
        width = size.ws_col;
    }
    return std::max(width, kNarrowest);
}

std::string wrapped(const std::string& text, std::size_t width, std::size_t indent) {
    // The margin is capped at half the width so a continued line keeps room for text: width 40
    // with indent 30 gives 20 spaces.
    const std::string margin(std::min(indent, width / 2), ' ');
    std::string result;
    std::size_t begin = 0;
    for (;;) {
        std::size_t end = text.find('\n', begin);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(begin, end - begin);
        while (line.size() > width) {
            // At the last space that fits, past the line's own leading spaces; else cut.
            const std::size_t lead = line.find_first_not_of(' ');
            // rfind from index width finds a space at or before it, so the part kept is at most
            // width characters. A space inside the line's own indentation does not count, so an
            // indented word longer than the width is cut at width.
            std::size_t cut = line.rfind(' ', width);
            const bool atSpace = cut != std::string::npos && cut > lead;
            cut = atSpace ? cut : width;
            // Spaces just before the break are dropped; a line of only spaces keeps nothing.
            const std::size_t kept = line.find_last_not_of(' ', cut - 1);
            result += line.substr(0, kept == std::string::npos ? 0 : kept + 1) + '\n';
            const std::size_t rest = line.find_first_not_of(' ', cut);
            // The continuation starts after the run of spaces at the break, behind the margin; if
            // only spaces remain, the line ends there.
            line = rest == std::string::npos ? std::string() : margin + line.substr(rest);
        }
        result += line;
        if (end == text.size()) {
            return result;
        }
        result += '\n';
        begin = end + 1;
    }
}

} // namespace cli
