/*
 * Reads the texts of the time, speed and rate options and maps input frames onto output frames.
 * Each parser turns a malformed or out-of-range text into a UsageError whose message repeats the
 * text and shows the accepted forms. wholeNumber is their shared gate, refusing empty text, spaces
 * or tabs, trailing characters and values that are not finite. Timeline::map and mapSpan work from
 * the start, length and scale fields, rounding to the nearest output frame.
 */
#include "timeline.h"

#include "error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cli {

namespace {

// A number that is the whole of `text`, finite; false otherwise.
bool wholeNumber(const std::string& text, double& number) {
    // Spaces are refused here because strtod skips leading whitespace, so " 5" would otherwise
    // pass.
    if (text.empty() || text.find_first_of(" \t") != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(number);
}

bool endsWith(const std::string& text, const std::string& tail) {
    // Strictly longer than the tail, so "s" or "ms" alone is never taken as a suffix on an empty
    // number.
    return text.size() > tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

double parseTime(const std::string& text, const std::string& option) {
    const UsageError wrong(option + " " + text +
                           " is not a time; give seconds (80, 80.5, 80s, 1500ms) or minutes and "
                           "seconds (1:20, 1:02:03.5)");
    double seconds = 0.0;
    // Tested before "s" because every "ms" text also ends in "s": "1500ms" is 1.5 s.
    if (endsWith(text, "ms")) {
        if (!wholeNumber(text.substr(0, text.size() - 2), seconds)) {
            throw wrong;
        }
        seconds /= 1000.0;
    } else if (endsWith(text, "s")) {
        if (!wholeNumber(text.substr(0, text.size() - 1), seconds)) {
            throw wrong;
        }
    } else {
        // Fields of hours, minutes and seconds: each before the last a whole number, the minutes
        // and seconds after the first below 60.
        std::size_t begin = 0;
        int fields = 0;
        for (;;) {
            const std::size_t colon = text.find(':', begin);
            const std::string field = text.substr(begin, colon - begin);
            double value = 0.0;
            const bool last = colon == std::string::npos;
            // Traced for "1:02:03.5": 1, then 1·60+2 = 62, then 62·60+3.5 = 3723.5 seconds. A
            // plain "80.5" is the one-field case, and its fraction is allowed because it is the
            // last field. A sign in any field, a fraction before the last, 60 or more after the
            // first, and a fourth field are refused.
            if (!wholeNumber(field, value) || field[0] == '-' || field[0] == '+' ||
                (!last && value != std::floor(value)) || (fields > 0 && value >= 60.0) ||
                ++fields > 3) {
                throw wrong;
            }
            seconds = seconds * 60.0 + value;
            if (last) {
                break;
            }
            begin = colon + 1;
        }
    }
    // Written as !(>=) so NaN fails too; "-5s" and "-1500ms" reach here negative and are refused.
    if (!(seconds >= 0.0)) {
        throw wrong;
    }
    return seconds;
}

Speed parseSpeed(const std::string& text) {
    const std::size_t colon = text.find(':');
    Speed speed;
    speed.text = text;
    if (colon == std::string::npos || !wholeNumber(text.substr(0, colon), speed.from) ||
        !wholeNumber(text.substr(colon + 1), speed.to) || !(speed.from > 0.0) ||
        !(speed.to > 0.0)) {
        throw UsageError("--speed " + text +
                         " is not FROM:TO; give the speed the record was played at, then the one "
                         "it should have run at (--speed 78:80, --speed 78.26:76.6)");
    }
    // to/from is how many times as fast the output plays: 78:80 gives about 1.026, while 33:78
    // gives about 2.36 and is refused.
    const double factor = speed.to / speed.from;
    if (!(factor >= 0.5 && factor <= 2.0)) {
        char text2[64];
        std::snprintf(text2, sizeof text2, "%.3g", factor);
        throw UsageError("--speed " + text + " would play the record " + text2 +
                         " times as fast; FROM:TO must lie within a factor of 2 of each other "
                         "(0.5 to 2): check the two speeds (--speed 78:80)");
    }
    return speed;
}

int parseRate(const std::string& text) {
    double rate = 0.0;
    // A trailing k multiplies by 1000 before the whole-number and range checks, so "44.1k" gives
    // 44100.
    const bool kilo = endsWith(text, "k");
    const bool parsed = wholeNumber(kilo ? text.substr(0, text.size() - 1) : text, rate);
    rate *= kilo ? 1000.0 : 1.0;
    if (!parsed || rate != std::floor(rate) || !(rate >= 1000.0 && rate <= 768000.0)) {
        throw UsageError("--rate " + text +
                         " is not a rate zelk converts to; give a whole number of hertz from 1000 "
                         "to 768000 (--rate 48000, --rate 44.1k)");
    }
    return static_cast<int>(rate);
}

std::string timeText(double seconds) {
    // Rounded to whole milliseconds first, so the seconds never show 60.000: 59.9996 s becomes
    // 60000 ms and prints as 1:00.000, and 3723.5 s prints as 1:02:03.500.
    const auto millis = static_cast<long long>(std::llround(seconds * 1000.0));
    const long long hours = millis / 3600000, minutes = millis / 60000 % 60;
    const double rest = static_cast<double>(millis % 60000) / 1000.0;
    char text[64];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%06.3f", hours, minutes, rest);
    } else {
        std::snprintf(text, sizeof text, "%lld:%06.3f", minutes, rest);
    }
    return text;
}

long long Timeline::map(long long position) const noexcept {
    // The output frame counts from the excerpt's start, rounded half away from zero: with start
    // 1000 and scale 0.5, input frame 1301 maps to round(150.5) = 151.
    return std::llround(static_cast<double>(position - start) * scale);
}

long long Timeline::mapSpan(long long position, long long frames) const noexcept {
    // Clamps the span to the excerpt on both sides and measures it as the difference of two mapped
    // ends, so adjacent spans meet without gaps or overlaps. A span wholly before or after the
    // excerpt would come out negative and is answered as 0.
    const long long end = std::min(position + frames, start + length);
    return std::max(0LL, map(end) - map(std::max(position, start)));
}

} // namespace cli
