/*
 * Writes and reads the equalizer's parameter texts in the parameters' own units, the form Values
 * holds. Turnover, shelf and low cut are in Hz, the roll-off is a positive dB cut, gain is signed
 * dB, and a curve or other choice is an index. Each read function returns such a value, or false
 * with value untouched. Each write function formats one through fx::writeText. Numbers are parsed
 * and printed by hand, so a locale setting cannot change them. The choice tables are shared
 * through the header.
 */
#include "curvetexts.h"

#include "parameters.h"
#include "portablemath.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace curves {

// Order matters: a read returns the index, and shapeOf treats a Transfer or Mode value of 0.5 or
// more as the second entry.
const char* const kTransferNames[2] = {"flat", "RIAA"};
// Used only for reading, so the full word "recording" is accepted while writeMode shows "record".
const char* const kModeChoices[2] = {"playback", "recording"};
// "recording" has nine characters, one more than a parameter's text holds.
const char* const kModeNames[2] = {"playback", "record"};
// In the Channels enum's order, so a channel value indexes it directly.
const char* const kChannelNames[kNumChannelModes] = {"stereo", "mono", "left", "right", "vertical"};

namespace {

using fx::writeText;

// `x` rounded to tenths, with a minus sign (or a plus sign when `plus` and x > 0): "500.5",
// "-13.7", "+6.0". At most 8 characters for |x| below 10^6.
void writeTenths(char* text, double x, bool plus) noexcept {
    const bool negative = x < 0.0;
    // Rounds the magnitude half up, so 13.66 and -13.66 both give 137 tenths; a value that rounds
    // to 0 tenths shows "0.0" with no sign.
    const auto tenths = static_cast<std::int64_t>(std::floor(std::fabs(x) * 10.0 + 0.5));
    char digits[24];
    int n = 0;
    // Built backwards from the tenths digit: 137 gives 7 . 3 1, reversed below into "13.7". The n
    // < 20 bound leaves room for a sign and the terminator in 24 bytes.
    digits[n++] = static_cast<char>('0' + tenths % 10);
    digits[n++] = '.';
    std::int64_t whole = tenths / 10;
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0 && n < 20);
    if (tenths != 0 && negative) {
        digits[n++] = '-';
    } else if (tenths != 0 && plus) {
        digits[n++] = '+';
    }
    char forward[24];
    for (int i = 0; i < n; ++i) {
        forward[i] = digits[n - 1 - i];
    }
    forward[n] = '\0';
    writeText(text, forward);
}

char lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool isSpace(char c) noexcept {
    return c == ' ' || c == '\t';
}

// `text` without its surrounding spaces, compared with `word` ignoring case.
bool sameWord(const char* text, const char* word) noexcept {
    // Spaces and tabs are trimmed from both ends; the empty word matches a text of spaces only.
    while (isSpace(*text)) {
        ++text;
    }
    std::size_t length = std::strlen(text);
    while (length > 0 && isSpace(text[length - 1])) {
        --length;
    }
    if (length != std::strlen(word)) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (lower(text[i]) != lower(word[i])) {
            return false;
        }
    }
    return true;
}

// A decimal number: an optional sign, digits with an optional point, at least one digit; at most
// 15 significant digits, which a double holds exactly before the one division by a power of 10.
// Advances `p` past it.
bool readNumber(const char*& p, double& value) noexcept {
    // p moves past the number only when one is read.
    const char* s = p;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    std::uint64_t mantissa = 0;
    int significant = 0;
    int decimals = 0;
    int seen = 0;
    bool point = false;
    for (;; ++s) {
        if (*s >= '0' && *s <= '9') {
            ++seen;
            // Zeros before the first nonzero digit aren't significant, so "0.0005" counts one
            // digit but four decimals: 5 / 10000.
            if (mantissa > 0 || *s != '0') {
                ++significant;
            }
            if (significant > 15) {
                return false;
            }
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*s - '0');
            decimals += point ? 1 : 0;
        } else if (*s == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (seen == 0) {
        return false;
    }
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i) {
        scale *= 10.0;
    }
    value = static_cast<double>(mantissa) / scale;
    value = negative ? -value : value;
    p = s;
    return true;
}

enum class Unit { none, hertz, kilohertz, microseconds, milliseconds, decibels, unknown };

// The unit after a number, up to the end of the text.
Unit readUnit(const char* p) noexcept {
    struct Name {
        const char* text;
        Unit unit;
    };
    // The empty name matches when nothing but spaces follows the number, giving Unit::none; any
    // other trailing text gives Unit::unknown.
    static constexpr Name kUnits[] = {
        {"", Unit::none},
        {"hz", Unit::hertz},
        {"khz", Unit::kilohertz},
        {"us", Unit::microseconds},
        {"\xC2\xB5s", Unit::microseconds}, // micro sign
        {"\xCE\xBCs", Unit::microseconds}, // Greek mu
        {"ms", Unit::milliseconds},
        {"db", Unit::decibels},
    };
    for (const Name& name : kUnits) {
        if (sameWord(p, name.text)) {
            return name.unit;
        }
    }
    return Unit::unknown;
}

bool readQuantity(const char* text, double& value, Unit& unit) noexcept {
    // readNumber skips no spaces, so leading ones go here.
    while (isSpace(*text)) {
        ++text;
    }
    if (!readNumber(text, value)) {
        return false;
    }
    unit = readUnit(text);
    return unit != Unit::unknown;
}

// A frequency in Hz, kHz or as a time constant, within `range` (give or take the last digit of
// a displayed value, which comes out as the end of the range); "off" or "none" for 0.
bool readFrequency(const char* text, const double (&range)[2], double& value) noexcept {
    // Off is 0, so a typed 0 is not off: it fails the x > 0 test.
    if (sameWord(text, "off") || sameWord(text, "none")) {
        value = 0.0;
        return true;
    }
    double x = 0.0;
    Unit unit = Unit::none;
    if (!readQuantity(text, x, unit) || !(x > 0.0)) {
        return false;
    }
    double hertz = x;
    if (unit == Unit::kilohertz) {
        hertz = x * 1000.0;
    } else if (unit == Unit::microseconds) {
        // Time constants convert through cornerOf before the range check.
        hertz = cornerOf(x * 1e-6);
    } else if (unit == Unit::milliseconds) {
        hertz = cornerOf(x * 1e-3);
    } else if (unit != Unit::none && unit != Unit::hertz) {
        return false;
    }
    // The check allows 1e-4 beyond each end, and the next step pulls such a value back in. With
    // the low cut's range of 5..100 Hz, 100.005 passes and becomes 100.
    if (hertz < range[0] * (1.0 - 1e-4) || hertz > range[1] * (1.0 + 1e-4)) {
        return false;
    }
    value = hertz < range[0] ? range[0] : (hertz > range[1] ? range[1] : hertz);
    return true;
}

template <std::size_t N>
bool readChoice(const char* text, const char* const (&choices)[N], double& value) noexcept {
    for (std::size_t i = 0; i < N; ++i) {
        if (sameWord(text, choices[i])) {
            // The index itself, 0 to N - 1, is what Values holds for a choice.
            value = static_cast<double>(i);
            return true;
        }
    }
    return false;
}

template <std::size_t N>
void writeChoice(const char* const (&choices)[N], double value, char* text) noexcept {
    // Truncates toward zero and shows choice 0 for an index past the end: 4.0 shows "vertical",
    // 7.0 "stereo".
    const auto index = static_cast<std::size_t>(value);
    writeText(text, choices[index < N ? index : 0]);
}

} // namespace

bool readTurnover(const char* text, double& value) noexcept {
    return readFrequency(text, kTurnoverRange, value);
}
bool readShelf(const char* text, double& value) noexcept {
    return readFrequency(text, kShelfRange, value);
}
bool readLowCut(const char* text, double& value) noexcept {
    return readFrequency(text, kLowCutRange, value);
}

bool readRolloff(const char* text, double& value) noexcept {
    if (sameWord(text, "off") || sameWord(text, "none")) {
        value = 0.0;
        return true;
    }
    double x = 0.0;
    Unit unit = Unit::none;
    if (!readQuantity(text, x, unit)) {
        return false;
    }
    double decibels = std::fabs(x); // "-16" and "16" both mean a cut of 16 dB at 10 kHz
    if (unit == Unit::microseconds) {
        if (!(x >= 0.0)) {
            return false;
        }
        // 75 us gives x = 2 pi x 10 kHz x 75e-6 = 4.712 and 10 log10(1 + 22.21) = 13.66 dB; a
        // negative time constant is refused.
        decibels = rolloffDbOfTimeConstant(x * 1e-6);
    } else if (unit != Unit::none && unit != Unit::decibels) {
        return false;
    }
    // The result stays in dB, capped at kMaxRolloffDb with only rounding allowed past it.
    if (decibels > kMaxRolloffDb + 1e-9) {
        return false;
    }
    value = decibels;
    return true;
}

bool readGain(const char* text, double& value) noexcept {
    double x = 0.0;
    Unit unit = Unit::none;
    if (!readQuantity(text, x, unit) || (unit != Unit::none && unit != Unit::decibels) ||
        std::fabs(x) > kGainRangeDb + 1e-9) {
        return false;
    }
    value = x;
    return true;
}

bool readCurve(const char* text, double& value) noexcept {
    for (int i = 0; i < kNamedCurves; ++i) {
        const NamedCurve& c = kCurveTable[i];
        if (sameWord(text, c.name) || sameWord(text, c.shortName) ||
            (c.code[0] != '\0' && sameWord(text, c.code))) {
            // The table index, 0 to kNamedCurves - 1; Custom gets kCustomCurve, one past them.
            value = i;
            return true;
        }
    }
    if (sameWord(text, "Custom")) {
        value = kCustomCurve;
        return true;
    }
    return false;
}

bool readTransfer(const char* text, double& value) noexcept {
    return readChoice(text, kTransferNames, value);
}
bool readMode(const char* text, double& value) noexcept {
    // Full names first, then the shown ones: "playback" is at index 0 in both, and "recording" and
    // "record" both give 1.
    return readChoice(text, kModeChoices, value) || readChoice(text, kModeNames, value);
}
bool readChannels(const char* text, double& value) noexcept {
    return readChoice(text, kChannelNames, value);
}

void writeFrequency(double hertz, char* text) noexcept {
    if (hertz > 0.0) {
        writeTenths(text, hertz, false);
    } else {
        writeText(text, "off");
    }
}
void writeCurve(double curve, char* text) noexcept {
    const int index = static_cast<int>(curve);
    // The fraction is dropped, and any number outside the table, kCustomCurve included, shows
    // "Custom".
    writeText(text, index >= 0 && index < kNamedCurves ? kCurveTable[index].shortName : "Custom");
}
void writeRolloff(double decibels, char* text) noexcept {
    // The cut shows negated: 13.66 dB shows as "-13.7", and readRolloff drops the sign when it is
    // typed back.
    if (decibels > 0.0) {
        writeTenths(text, -decibels, false); // a cut
    } else {
        writeText(text, "off");
    }
}
void writeGain(double decibels, char* text) noexcept {
    // Shows a plus sign for a positive gain: 6 gives "+6.0".
    writeTenths(text, decibels, true);
}
void writeTransfer(double value, char* text) noexcept {
    writeChoice(kTransferNames, value, text);
}
void writeMode(double value, char* text) noexcept {
    writeChoice(kModeNames, value, text);
}
void writeChannels(double value, char* text) noexcept {
    writeChoice(kChannelNames, value, text);
}

} // namespace curves
