#include "zelkparameters.h"

#include "powerten.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zelk {

namespace {

constexpr const char* kModeNames[2] = {"regular", "inverse"};

// The "%g" text of the decibel value; where that exceeds 8 characters, the same value with fewer
// significant digits.
void writeGain(double decibels, char* text) noexcept {
    char formatted[32];
    int length = 0;
    for (int digits = 6; digits >= 1; --digits) {
        length = std::snprintf(formatted, sizeof formatted, "%.*g", digits, decibels);
        if (length >= 0 && length <= fx::kTextLength) {
            break;
        }
    }
    const auto count = static_cast<std::size_t>(std::clamp(length, 0, fx::kTextLength));
    std::memcpy(text, formatted, count);
    text[count] = '\0';
}

void writeMode(double mode, char* text) noexcept {
    fx::writeText(text, kModeNames[mode >= 0.5 ? 1 : 0]);
}

} // namespace

using fx::Scale;
using fx::Unit;

// Symbols, names and ranges stay as released: hosts save settings by them.
const fx::Parameter kParameters[kNumParams] = {
    {"gain", "Gain", "Gain", "dB", Unit::decibels, Scale::linear, -20.0, 20.0, 0.0, 0.0f, 0.0,
     nullptr, 0.5, 0.1, 3.0, writeGain, nullptr},
    {"mode", "Mode", "Mode", "Zelk", Unit::none, Scale::toggle, 0.0, 1.0, 0.0, 0.0f, 0.0,
     kModeNames, 0.0, 0.0, 0.0, writeMode, nullptr},
};

InputGain::InputGain() noexcept
    : factors{std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0} {}

const InputGain::Factors& InputGain::factorsFor(float position) noexcept {
    // Equal positions give equal factors (+0 and -0 give the same as well).
    if (__builtin_expect(!(position == factors.position), 0)) {
        const float decibels = position * 40.0f - 20.0f;
        factors.single = static_cast<float>(tenToThe(static_cast<double>(decibels) * 0.05));
        const double wideDecibels = static_cast<double>(position) * 40.0 - 20.0;
        factors.wide = tenToThe(wideDecibels * 0.05);
        factors.position = position;
    }
    return factors;
}

} // namespace zelk
