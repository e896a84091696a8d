/*
 * Turns the equalizer's 0..1 parameter positions into the texts a host shows, and typed text back
 * into positions. parameterDisplay maps a position into the parameter's units through the *Of
 * functions and prints numbers to one decimal. parseParameter reads a number with an optional
 * unit, or a word, checks it against the parameter's range and maps it back through the *Value
 * functions. Names, short names and labels come from tables indexed by the Parameter enum, so
 * their order must follow it. Numbers are read and printed by hand, with no locale-dependent call.
 */
#include "curvetext.h"

#include "aeffect.h"
#include "portablemath.h"
#include "recordcurves.h"
#include "textcopy.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace curves {

namespace {

// Each of the three tables holds kNumParams entries in the Parameter enum's order.
constexpr const char* kNames[kNumParams] = {"Curve",    "Turnover", "Rolloff", "Shelf",   "Low cut",
                                            "Transfer", "Mode",     "Gain",    "Channels"};
constexpr const char* kShortNames[kNumParams] = {
    "Curve", "Turnovr", "Rolloff", "Shelf", "Low cut", "Transfr", "Mode", "Gain", "Channel"};
// An empty label marks a parameter with no unit.
constexpr const char* kLabels[kNumParams] = {"", "Hz", "dB", "Hz", "Hz", "", "", "dB", ""};
// Entries 0 and 1 match the positions 0 and 1 that readChoice gives for a two-entry table.
constexpr const char* kTransferNames[2] = {"flat", "RIAA"};
// "recording" has nine characters, one more than a host's parameter text holds.
constexpr const char* kModeNames[2] = {"playback", "record"};
// In the Channels enum's order, so channelsOf's result indexes it directly.
constexpr const char* kChannelNames[kNumChannelModes] = {"stereo", "mono", "left", "right",
                                                         "vertical"};

// The bound that every parameter text in this file except the short name is written within.
void write(char* text, const char* value) noexcept {
    copyBounded(text, value, kVstMaxParamStrLen);
}

// `x` rounded to tenths, with a minus sign (or a plus sign when `plus` and x > 0): "500.5",
// "-13.7", "+6.0". At most 8 characters for |x| below 10^6.
void writeTenths(char* text, double x, bool plus) noexcept {
    const bool negative = x < 0.0;
    // Rounds the magnitude half up, so the sign never changes the rounding: 13.66 and -13.66 both
    // give 137 tenths.
    const auto tenths = static_cast<std::int64_t>(std::floor(std::fabs(x) * 10.0 + 0.5));
    char digits[24];
    int n = 0;
    // Digits are built backwards, tenths first: 137 tenths give 7 . 3 1, then the sign, and the
    // reversal below makes "-13.7".
    digits[n++] = static_cast<char>('0' + tenths % 10);
    digits[n++] = '.';
    std::int64_t whole = tenths / 10;
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0 && n < 20);
    // A value that rounds to zero tenths gets no sign, so -0.04 shows as "0.0".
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
    write(text, forward);
}

char lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// Only space and tab count as spaces, both around a typed number and before its unit.
bool isSpace(char c) noexcept {
    return c == ' ' || c == '\t';
}

// `text` without its surrounding spaces, compared with `word` ignoring case.
bool sameWord(const char* text, const char* word) noexcept {
    // The empty word matches a text of spaces only, which readUnit relies on to find no unit.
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
    // lower folds only ASCII letters, so bytes of other characters must match exactly.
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
    // Works on a copy so that p moves only when a number is read.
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
            // Zeros before the first nonzero digit don't count toward the 15, though each digit
            // after the point still adds to decimals: "0.005" has one significant digit and three
            // decimals.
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
    // A sign or point with no digit, as in "-" or ".", is no number; "5." and ".5" are.
    if (seen == 0) {
        return false;
    }
    // For "12.50": mantissa 1250 and decimals 2, so 1250 / 100 = 12.5.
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
    // The empty name matches a bare number or one followed only by spaces. Because sameWord skips
    // leading spaces, "500 Hz" and "500hz" read alike.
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
    // Any other trailing text, as in "500x" or "5 00", makes the whole text unreadable.
    return Unit::unknown;
}

bool readQuantity(const char* text, double& value, Unit& unit) noexcept {
    // readNumber skips no spaces itself, so leading ones go here.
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
// a displayed value), as the value `toValue` gives it; "off" or "none" for 0.
bool readFrequency(const char* text, const double (&range)[2], float (*toValue)(double),
                   float& value) noexcept {
    // Off is 0, and only a word gives it: a typed 0 fails the x > 0 test below.
    if (sameWord(text, "off") || sameWord(text, "none")) {
        value = 0.0f;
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
        // A time constant becomes a frequency through cornerOf, and the range check applies to
        // that frequency.
        hertz = cornerOf(x * 1e-6);
    } else if (unit == Unit::milliseconds) {
        hertz = cornerOf(x * 1e-3);
    } else if (unit != Unit::none && unit != Unit::hertz) {
        return false;
    }
    // The relative 1e-4 lets a rounded display be typed back. With the turnover's top at 1600 Hz,
    // 1600.1 passes (the limit is 1600.16), while 1601 fails.
    if (hertz < range[0] * (1.0 - 1e-4) || hertz > range[1] * (1.0 + 1e-4)) {
        return false;
    }
    value = toValue(hertz); // clamps to the range
    return true;
}

bool readRolloff(const char* text, float& value) noexcept {
    if (sameWord(text, "off") || sameWord(text, "none")) {
        value = 0.0f;
        return true;
    }
    double x = 0.0;
    Unit unit = Unit::none;
    if (!readQuantity(text, x, unit)) {
        return false;
    }
    double decibels = std::fabs(x); // "-16" and "16" both mean a cut of 16 dB at 10 kHz
    // A time constant becomes a cut at 10 kHz: 75 us gives x = 2 pi x 10 kHz x 75e-6 = 4.712, and
    // 10 log10(1 + 22.21) = 13.66 dB.
    if (unit == Unit::microseconds) {
        if (!(x >= 0.0)) {
            return false;
        }
        decibels = rolloffDbOfTimeConstant(x * 1e-6);
    } else if (unit != Unit::none && unit != Unit::decibels) {
        return false;
    }
    // The 1e-9 only absorbs rounding above the 24 dB cap.
    if (decibels > kMaxRolloffDb + 1e-9) {
        return false;
    }
    value = rolloffValue(decibels);
    return true;
}

bool readGain(const char* text, float& value) noexcept {
    double x = 0.0;
    Unit unit = Unit::none;
    if (!readQuantity(text, x, unit) || (unit != Unit::none && unit != Unit::decibels) ||
        std::fabs(x) > kGainRangeDb + 1e-9) {
        return false;
    }
    value = gainValue(x);
    return true;
}

template <std::size_t N>
bool readChoice(const char* text, const char* const (&choices)[N], float& value) noexcept {
    for (std::size_t i = 0; i < N; ++i) {
        if (sameWord(text, choices[i])) {
            // Choice i of N becomes i / (N - 1), so N must be at least 2. This spreads the choices
            // evenly over 0..1: the five channel choices give 0, 0.25, 0.5, 0.75 and 1.
            value = static_cast<float>(static_cast<double>(i) / static_cast<double>(N - 1));
            return true;
        }
    }
    return false;
}

// A curve matches by full name, short name or code, and the first match in table order wins.
bool readCurve(const char* text, float& value) noexcept {
    for (int i = 0; i < kNamedCurves; ++i) {
        const NamedCurve& c = kCurveTable[i];
        if (sameWord(text, c.name) || sameWord(text, c.shortName) ||
            (c.code[0] != '\0' && sameWord(text, c.code))) {
            value = curveValue(i);
            return true;
        }
    }
    // Custom is not in the table; its position comes from kCustomCurve, the curve number past the
    // named ones.
    if (sameWord(text, "Custom")) {
        value = curveValue(kCustomCurve);
        return true;
    }
    return false;
}

void writeFrequency(char* text, double hertz) noexcept {
    // A frequency of 0, the off position, shows as "off", which readFrequency reads back as 0.
    if (hertz > 0.0) {
        writeTenths(text, hertz, false);
    } else {
        write(text, "off");
    }
}

} // namespace

void parameterName(int index, char* text) noexcept {
    // An index out of range leaves text as it was.
    if (index >= 0 && index < kNumParams) {
        write(text, kNames[index]);
    }
}

void parameterShortName(int index, char* text) noexcept {
    if (index >= 0 && index < kNumParams) {
        copyBounded(text, kShortNames[index], kVstMaxShortLabelLen - 1);
    }
}

void parameterLabel(int index, char* text) noexcept {
    if (index >= 0 && index < kNumParams) {
        write(text, kLabels[index]);
    }
}

void parameterDisplay(int index, float value, char* text) noexcept {
    switch (index) {
    case kCurve: {
        const int curve = curveOf(value);
        // kCustomCurve shows "Custom"; any other curve number shows its short name from
        // kCurveTable.
        write(text, curve == kCustomCurve ? "Custom" : kCurveTable[curve].shortName);
        break;
    }
    case kTurnover:
        writeFrequency(text, turnoverOf(value));
        break;
    case kRolloff: {
        const double decibels = rolloffDbOf(value);
        // The roll-off is held as a positive cut and shown negated, as "-13.7". readRolloff drops
        // the sign again when the text is typed back.
        if (decibels > 0.0) {
            writeTenths(text, -decibels, false); // a cut
        } else {
            write(text, "off");
        }
        break;
    }
    case kShelf:
        writeFrequency(text, shelfOf(value));
        break;
    case kLowCut:
        writeFrequency(text, lowCutOf(value));
        break;
    case kTransfer:
        write(text, kTransferNames[riaaTransferOf(value) ? 1 : 0]);
        break;
    case kMode:
        write(text, kModeNames[recordingOf(value) ? 1 : 0]);
        break;
    case kGain:
        // A nonzero gain always shows its sign, as in "+6.0" or "-6.0".
        writeTenths(text, gainDbOf(value), true);
        break;
    case kChannels:
        write(text, kChannelNames[channelsOf(value)]);
        break;
    default:
        break;
    }
}

bool parseParameter(int index, const char* text, float& value) noexcept {
    switch (index) {
    case kCurve:
        return readCurve(text, value);
    case kTurnover:
        return readFrequency(text, kTurnoverRange, turnoverValue, value);
    case kRolloff:
        return readRolloff(text, value);
    case kShelf:
        return readFrequency(text, kShelfRange, shelfValue, value);
    case kLowCut:
        return readFrequency(text, kLowCutRange, lowCutValue, value);
    case kTransfer:
        return readChoice(text, kTransferNames, value);
    case kMode:
        // The display shows "record", but the full word is also accepted. It gives 1.0, the same
        // value readChoice gives for index 1 of 2.
        if (sameWord(text, "recording")) {
            value = 1.0f;
            return true;
        }
        return readChoice(text, kModeNames, value);
    case kGain:
        return readGain(text, value);
    case kChannels:
        return readChoice(text, kChannelNames, value);
    // An unknown index fails and leaves value untouched.
    default:
        return false;
    }
}

} // namespace curves
