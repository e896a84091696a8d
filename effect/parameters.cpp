/*
 * Converts between a parameter's position 0..1 and its value. valueAt uses the parameter's own
 * valueOf where one is set, and otherwise maps by scale; positionOf maps back by the scale alone.
 * snapped sends a choice or toggle through both so that its position lands on a step.
 * controlMinimum and controlValue give the value a control shows for off.
 */
#include "parameters.h"

#include "portablemath.h"

#include <cmath>
#include <cstring>

namespace fx {

namespace {

double clamp(double x, double low, double high) noexcept {
    return x < low ? low : (x > high ? high : x);
}

// A position within 0..1; a NaN is 0.
double clampedPosition(float position) noexcept {
    // The negated test sends NaN to 0 together with zero and negative positions.
    return !(position > 0.0f) ? 0.0 : (position > 1.0f ? 1.0 : static_cast<double>(position));
}

// The step of `position` on a scale of `steps` steps, rounded to the nearest.
int stepOf(float position, int steps) noexcept {
    if (!(position > 0.0f)) {
        return 0;
    }
    if (position >= 1.0f) {
        return steps;
    }
    // Position 0.4 on 3 steps gives 1.2 + 0.5, which truncates to step 1.
    return static_cast<int>(static_cast<double>(position) * steps + 0.5);
}

} // namespace

double valueAt(const Parameter& p, float position) noexcept {
    if (p.valueOf != nullptr) {
        return p.valueOf(position);
    }
    switch (p.scale) {
    case Scale::linear: {
        const double x = clampedPosition(position) * (p.maximum - p.minimum) + p.minimum;
        // Any value below offBelow reads as off.
        if (p.offBelow > 0.0 && !(x >= p.offBelow)) {
            return 0.0;
        }
        return clamp(x, p.minimum, p.maximum);
    }
    case Scale::logarithmic: {
        // Positions below offZone, and NaN, are off. The rest is stretched so that offZone gives
        // minimum and 1 gives maximum. With offZone 0.1 and a range of 20..20000, position 0.55
        // gives 20·1000^0.5 ≈ 632.
        if (!(position >= p.offZone)) {
            return 0.0;
        }
        const double x = (clampedPosition(position) - p.offZone) / (1.0 - p.offZone);
        return p.minimum * portable::exp(x * portable::log(p.maximum / p.minimum));
    }
    case Scale::choice:
        // A choice's maximum is its count less one, so it is also its number of steps.
        return stepOf(position, static_cast<int>(p.maximum));
    case Scale::toggle:
        return position >= 0.5f ? 1.0 : 0.0;
    }
    return 0.0;
}

float positionOf(const Parameter& p, double value) noexcept {
    if (std::isnan(value)) {
        return 0.0f;
    }
    switch (p.scale) {
    case Scale::linear:
        return static_cast<float>((clamp(value, p.minimum, p.maximum) - p.minimum) /
                                  (p.maximum - p.minimum));
    case Scale::logarithmic: {
        // Zero and anything under the minimum map to 0, the bottom of the off zone.
        if (!(value >= p.minimum)) {
            return 0.0f; // off, or the bottom of the range
        }
        const double x = portable::log(clamp(value, p.minimum, p.maximum) / p.minimum) /
                         portable::log(p.maximum / p.minimum);
        return static_cast<float>(p.offZone + x * (1.0 - p.offZone));
    }
    case Scale::choice:
        // With maximum 2, value 1.4 rounds to 1, giving position 0.5.
        return static_cast<float>(std::floor(clamp(value, 0.0, p.maximum) + 0.5) / p.maximum);
    case Scale::toggle:
        return value >= 0.5 ? 1.0f : 0.0f;
    }
    return 0.0f;
}

float snapped(const Parameter& p, float position) noexcept {
    const auto clamped = static_cast<float>(clampedPosition(position));
    if (p.scale == Scale::choice || p.scale == Scale::toggle) {
        // On 3 choices, 0.3 becomes step 1 and then position 0.5.
        return positionOf(p, valueAt(p, clamped));
    }
    return clamped;
}

double controlMinimum(const Parameter& p) noexcept {
    if (p.scale == Scale::logarithmic && p.offZone > 0.0f) {
        // Continues the scale down to position 0. With offZone 0.1 and a range of 20..20000, that
        // is 20/1000^(1/9) ≈ 9.28.
        const double below = -static_cast<double>(p.offZone) / (1.0 - p.offZone);
        return p.minimum * portable::exp(below * portable::log(p.maximum / p.minimum));
    }
    return p.minimum;
}

double controlValue(const Parameter& p, double value) noexcept {
    return p.canBeOff() && value == 0.0 ? controlMinimum(p) : value;
}

void writeValueText(const Parameter& p, float position, char* text) noexcept {
    p.format(valueAt(p, position), text);
}

void writeText(char* text, const char* source) noexcept {
    std::size_t length = 0;
    // `text` needs kTextLength + 1 bytes.
    while (length < static_cast<std::size_t>(kTextLength) && source[length] != '\0') {
        ++length;
    }
    std::memcpy(text, source, length);
    text[length] = '\0';
}

} // namespace fx
