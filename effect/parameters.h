// How an effect describes its parameters, whatever the plug-in format: each in its own units,
// with its range, its scale, how it is switched off and its conversions to and from text. Every
// format derives what it shows from this one table: the plug-ins of the 2.4 interface a value
// 0..1 (the position on the parameter's scale), 8-character texts, properties and chunks; the LV2
// plug-ins their control ports, scale points and presets, generated at build time.
//
// A setting travels as its position: a 32-bit value 0..1 on the parameter's scale, which is what
// a 2.4 host stores. Every format resolves a control to a position first and runs the effect with
// valueAt(position), so that both editions of an effect run the same filter, to the bit, at the
// same setting.
#pragma once

namespace fx {

// The most characters of a parameter's texts (name, label, value), the fewest that any format
// shows; every text is written with a terminator after it.
inline constexpr int kTextLength = 8;
// The most characters of a short name.
inline constexpr int kShortNameLength = 7;

enum class Scale {
    linear,      // minimum .. maximum in equal steps
    logarithmic, // minimum .. maximum in equal ratios
    choice,      // the choices 0 .. count - 1, by their names
    toggle,      // two choices, 0 and 1, by their names
};

enum class Unit { none, hertz, decibels };

struct Parameter {
    const char* symbol;    // lower case, for formats that save by it: never changes once released
    const char* name;      // at most kTextLength characters
    const char* shortName; // at most kShortNameLength characters
    const char* label;     // shown beside the value, at most kTextLength characters
    Unit unit;
    Scale scale;
    double minimum; // of the range the parameter's scale covers; 0 for a choice or a toggle
    double maximum; // and its top; the number of choices less one for a choice or a toggle
    double defaultValue;
    // How the parameter is switched off, where it can be (its value is then 0): the bottom
    // `offZone` of a logarithmic scale's positions, or the values of a linear one below
    // `offBelow`. Both 0 where it cannot be off.
    float offZone;
    double offBelow;
    const char* const* choices; // the names of a choice's or a toggle's values
    // The steps a host may offer for a continuous parameter: in the parameter's units on a linear
    // scale, in fractions of the scale on a logarithmic one.
    double step, smallStep, largeStep;
    // Writes `value` in at most kTextLength characters and a terminator.
    void (*format)(double value, char* text) noexcept;
    // Reads what a user types for a value (a number with or without its unit, "off", a choice by
    // name): false for anything else or for a value outside the range. Null where the parameter
    // reads no texts.
    bool (*parse)(const char* text, double& value) noexcept;

    int choiceCount() const noexcept { return static_cast<int>(maximum) + 1; }
    bool canBeOff() const noexcept { return offZone > 0.0f || offBelow > 0.0; }
};

// The value at `position` on the parameter's scale: minimum at 0, maximum at 1, 0 for off; the
// nearest choice for a choice, 1 from 0.5 up for a toggle. A position outside 0..1 continues the
// scale (the effects store positions within 0..1).
double valueAt(const Parameter& parameter, float position) noexcept;

// The position of `value`: the nearest position within 0..1 that stands for a value of the
// range, 0 for a value that is off (0, or below the range of a parameter that can be off) and
// for a NaN.
float positionOf(const Parameter& parameter, double value) noexcept;

// `position` as the parameter keeps it: within 0..1, and a choice's or a toggle's on its step.
float snapped(const Parameter& parameter, float position) noexcept;

// The value at the bottom of a control of the parameter: the minimum, or for a parameter that can
// be off the value that stands for off on a control (the bottom of a logarithmic scale continued
// through its off zone, or 0 on a linear one).
double controlMinimum(const Parameter& parameter) noexcept;

// The value a control shows for `value`: the value itself, or controlMinimum for off.
double controlValue(const Parameter& parameter, double value) noexcept;

// Copies at most kTextLength characters of `source` and a terminator into `text`.
void writeText(char* text, const char* source) noexcept;

} // namespace fx
