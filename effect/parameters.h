// How an effect describes its parameters, whatever the plug-in format: each in its own units,
// with its range, its scale, how it is switched off and its conversions to and from text. Every
// format derives what it shows from this one table: the plug-ins of the 2.4 interface a value
// 0..1 (the position on the parameter's scale), 8-character texts, properties and chunks; the LV2
// plug-ins their control ports, scale points and presets, generated at build time.
//
// A setting travels as its position: a 32-bit value 0..1 on the parameter's scale, which is what
// a 2.4 host stores. Every format resolves a control to a position first and hands the positions
// to the effect's core, so that both editions of an effect run the same filter, to the bit, at
// the same setting.
//
// A parameter whose choice sets others (ZelkCurves' Curve, which brings its own turnover,
// roll-off and shelf) comes before them in its table.
#pragma once

namespace fx {

// The most characters of a parameter's texts (name, label, the text of its value): the smallest
// limit of the formats, the 2.4 interface's. Every text is written with a terminator after it.
inline constexpr int kTextLength = 8;
// The most characters of a short name (the 2.4 interface's short label and its terminator hold 8
// bytes).
inline constexpr int kShortNameLength = 7;

enum class Scale {
    linear,      // minimum .. maximum in equal steps
    logarithmic, // minimum .. maximum in equal ratios
    choice,      // the choices 0 .. count - 1, by their names
    toggle,      // two choices, 0 and 1, by their names
};

enum class Unit { none, hertz, decibels, milliseconds };

struct Parameter {
    const char* symbol = ""; // lower case, for formats that save by it: never changes once released
    const char* name = "";   // at most kTextLength characters
    const char* shortName = ""; // at most kShortNameLength characters
    // The whole name, for formats that show more than kTextLength characters (an LV2 control,
    // the 2.4 interface's parameter properties); the name where it is the same.
    const char* longName = "";
    const char* label = ""; // shown beside the value, at most kTextLength characters
    Unit unit = Unit::none;
    Scale scale = Scale::linear;
    double minimum = 0.0; // of the range the parameter's scale covers; 0 for a choice or a toggle
    double maximum = 1.0; // and its top; the number of choices less one for a choice or a toggle
    // How the parameter is switched off, where it can be (its value is then 0): the bottom
    // `offZone` of a logarithmic scale's positions, or the values of a linear one below
    // `offBelow`. Both 0 where it cannot be off.
    float offZone = 0.0f;
    double offBelow = 0.0;
    const char* const* choices = nullptr; // the names of a choice's or a toggle's values
    // The steps a host may offer for a continuous parameter: in the parameter's units on a linear
    // scale, in fractions of the scale on a logarithmic one.
    double step = 0.0, smallStep = 0.0, largeStep = 0.0;
    // Writes `value` in at most kTextLength characters and a terminator.
    void (*format)(double value, char* text) noexcept = nullptr;
    // Reads what a user types for a value (a number with or without its unit, "off", a choice by
    // name): false for anything else or for a value outside the range. Null where the parameter
    // reads no texts.
    bool (*parse)(const char* text, double& value) noexcept = nullptr;
    // The value at a position where the effect computes it otherwise than the scale does (Zelk's
    // gain, in single precision); null where the scale's own value stands.
    double (*valueOf)(float position) noexcept = nullptr;
    // A position beyond 0..1 is kept as the host wrote it and continues the scale (Zelk's gain);
    // otherwise the nearest within 0..1 is kept.
    bool unbounded = false;

    int choiceCount() const noexcept { return static_cast<int>(maximum) + 1; }
    bool canBeOff() const noexcept { return offZone > 0.0f || offBelow > 0.0; }
    bool stepped() const noexcept { return scale == Scale::choice || scale == Scale::toggle; }

    // The builders' modifiers, each a copy with one more property.
    constexpr Parameter titled(const char* text) const noexcept {
        Parameter p = *this;
        p.longName = text;
        return p;
    }
    constexpr Parameter shortened(const char* text) const noexcept {
        Parameter p = *this;
        p.shortName = text;
        return p;
    }
    constexpr Parameter labelled(const char* text) const noexcept {
        Parameter p = *this;
        p.label = text;
        return p;
    }
    // Steps for hosts that offer them (see step above).
    constexpr Parameter steps(double normal, double small, double large) const noexcept {
        Parameter p = *this;
        p.step = normal;
        p.smallStep = small;
        p.largeStep = large;
        return p;
    }
    // Off in the bottom `zone` of a logarithmic scale's positions.
    constexpr Parameter offInZone(float zone) const noexcept {
        Parameter p = *this;
        p.offZone = zone;
        return p;
    }
    // Off below `value` on a linear scale.
    constexpr Parameter offUnder(double value) const noexcept {
        Parameter p = *this;
        p.offBelow = value;
        return p;
    }
    constexpr Parameter texts(void (*writer)(double, char*) noexcept,
                              bool (*reader)(const char*,
                                             double&) noexcept = nullptr) const noexcept {
        Parameter p = *this;
        p.format = writer;
        p.parse = reader;
        return p;
    }
    constexpr Parameter valuedBy(double (*function)(float) noexcept) const noexcept {
        Parameter p = *this;
        p.valueOf = function;
        return p;
    }
    constexpr Parameter continuing() const noexcept {
        Parameter p = *this;
        p.unbounded = true;
        return p;
    }
};

// The builders of a table's rows: the kind of scale, its symbol, name (also the short name until
// `shortened`) and range; the label is the unit's usual sign until `labelled`.
constexpr const char* unitLabel(Unit unit) noexcept {
    return unit == Unit::hertz          ? "Hz"
           : unit == Unit::decibels     ? "dB"
           : unit == Unit::milliseconds ? "ms"
                                        : "";
}
constexpr Parameter linear(const char* symbol, const char* name, Unit unit, double minimum,
                           double maximum) noexcept {
    Parameter p;
    p.symbol = symbol;
    p.name = name;
    p.shortName = name;
    p.longName = name;
    p.label = unitLabel(unit);
    p.unit = unit;
    p.scale = Scale::linear;
    p.minimum = minimum;
    p.maximum = maximum;
    return p;
}
constexpr Parameter logarithmic(const char* symbol, const char* name, Unit unit, double minimum,
                                double maximum) noexcept {
    Parameter p = linear(symbol, name, unit, minimum, maximum);
    p.scale = Scale::logarithmic;
    return p;
}
// `count` choices named by `names`.
constexpr Parameter choice(const char* symbol, const char* name, const char* const* names,
                           int count) noexcept {
    Parameter p = linear(symbol, name, Unit::none, 0.0, count - 1);
    p.scale = Scale::choice;
    p.choices = names;
    return p;
}
constexpr Parameter toggle(const char* symbol, const char* name,
                           const char* const (&names)[2]) noexcept {
    Parameter p = choice(symbol, name, names, 2);
    p.scale = Scale::toggle;
    return p;
}

// The value at `position` on the parameter's scale: minimum at 0, maximum at 1, 0 for off; the
// nearest choice for a choice, 1 from 0.5 up for a toggle. A position outside 0..1 continues the
// scale (the effects store positions within 0..1 unless the parameter is unbounded).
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

// The parameter's text for `position`, with its terminator (at most kTextLength + 1 bytes).
void writeValueText(const Parameter& parameter, float position, char* text) noexcept;

// Copies at most kTextLength characters of `source` and a terminator into `text`.
void writeText(char* text, const char* source) noexcept;

} // namespace fx
