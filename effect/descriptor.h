// What an effect is, whatever the plug-in format: its identity, its parameter table, its
// programs, the rules that tie its parameters together and the core that processes audio. Each
// effect has one descriptor, in its folder; the plug-in formats and zelk iterate over the list of
// them (effects.h) and spell no effect's name, ID or rule themselves.
#pragma once

#include "analognetwork.h"
#include "parameters.h"

#include <cstddef>
#include <cstdint>

namespace fx {

// What kind of effect it is, for the formats that sort plug-ins into classes.
enum class Category {
    equalizer,   // a filter that shapes the spectrum
    restoration, // a repair of damage, touching only what it repairs
};

// How much of the 2.4 interface's extensions the effect's plug-in of that interface answers.
enum class Support {
    // Parameters, their names and texts, as the interface's first hosts knew them: one program,
    // renamable; no parameter properties, no texts read back, no chunks, no tail size, no program
    // names by index. Zelk's plug-in stays so, as released.
    basic,
    // All of them: programs with names of their own, each keeping its values; parameter
    // properties; texts read back; every program saved in a chunk; the tail size.
    full,
};

// A program: its name (at most 24 characters) and the value of each parameter, in the table's
// order and the parameters' units.
struct Program {
    const char* name;
    const double* values;
};

// The curve an equalizer is set to, as the analog network it follows, for a host that compares a
// measured response with it.
struct ReferenceCurve {
    char title[96] = {}; // "RIAA playback curve", "Columbia LP recording curve, RIAA undone first"
    bool recording = false; // the inverse of a playback curve
    AnalogCurve network;
};

// A repair a core made, for a host that reports what was changed: where it starts (the frame of
// the stream's input, counted from the stream's start), in which channel (0 left, 1 right), how
// many frames it spans and the largest change it made to one sample. The layout is fixed, for
// hosts that read it across a library's boundary.
struct Repair {
    std::int64_t start;
    std::int32_t channel;
    std::int32_t length;
    float peak;
    std::int32_t reserved;
};
static_assert(sizeof(Repair) == 24);

// The processing of an effect, made by its descriptor. It gets its settings as the positions of
// its parameters (one per parameter, in the table's order, as a 2.4 host stores them) and turns
// them into what it runs with itself. Its memory is fixed when it is made.
class Core {
public:
    virtual ~Core() = default;

    // [audio path] A new stream at `rate`, from silence, with the settings at `positions`.
    virtual void start(const float* positions, float rate) noexcept = 0;
    // [audio path] The settings moved to `positions`; followed from the next frame.
    virtual void change(const float* positions) noexcept = 0;
    // [audio path] Processes `frames` frames (none when not positive) of the two channels. The
    // outputs may be the inputs. No allocation, no lock, no call to anything outside.
    virtual void process(const float* const* inputs, float* const* outputs,
                         int frames) noexcept = 0;
    virtual void process(const double* const* inputs, double* const* outputs,
                         int frames) noexcept = 0;

    // The frames by which the output lags the input at `rate`; the same for every setting.
    virtual int latency(float rate) const noexcept {
        (void)rate;
        return 0;
    }
    // Whether it repairs parts of the audio and tells which (takeRepairs).
    virtual bool reportsRepairs() const noexcept { return false; }
    // [the thread that processes, between blocks] Copies the repairs finished since the last
    // call into `into`, oldest first, at most `capacity` of them, and answers how many; those
    // beyond `capacity` wait for the next call.
    virtual int takeRepairs(Repair* into, int capacity) noexcept {
        (void)into;
        (void)capacity;
        return 0;
    }
    // The frames of output that follow the end of the input at these settings and `rate`, or -1
    // for an effect that does not tell. Not for the audio path.
    virtual int tail(const float* positions, float rate) const noexcept {
        (void)positions;
        (void)rate;
        return -1;
    }
};

// A four-character code, the first character in the most significant byte.
constexpr std::int32_t fourCharacterCode(char a, char b, char c, char d) noexcept {
    return static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
        static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

struct Descriptor {
    const char* name = "";        // "ZelkCurves": the effect's name and the name of its libraries
    const char* shortName = "";   // "curves": lower case, for the names of files made for it
    std::int32_t uniqueId = 0;    // the 2.4 interface's identifier, a four-character code
    const char* description = ""; // a few sentences for hosts that show one
    Category category = Category::equalizer;
    Support support = Support::full;
    const Parameter* parameters = nullptr;
    int parameterCount = 0;
    // Program 0 is the default: its values are every parameter's default.
    const Program* programs = nullptr;
    int programCount = 0;
    // A new core, or null when no memory can be had.
    Core* (*create)() noexcept = nullptr;
    // Keeps the positions of a format whose host shows what it stores (the 2.4 interface) equal
    // to what the core runs, after parameter `changed` was set, or after a whole set was loaded
    // (kLoaded). Null for an effect whose parameters are independent.
    void (*follow)(float* positions, int changed) noexcept = nullptr;
    // The curve the settings at `positions` stand for, where the effect follows a known one;
    // false otherwise. Null for an effect that follows no curve.
    bool (*referenceCurve)(const float* positions, ReferenceCurve& curve) noexcept = nullptr;
    // The core's latency is told to hosts (the LV2 edition has a port for it).
    bool reportsLatency = false;

    // The builder's modifiers, each a copy with one more property.
    constexpr Descriptor describedAs(const char* text) const noexcept {
        Descriptor d = *this;
        d.description = text;
        return d;
    }
    template <std::size_t Count>
    constexpr Descriptor withParameters(const Parameter (&table)[Count]) const noexcept {
        Descriptor d = *this;
        d.parameters = table;
        d.parameterCount = static_cast<int>(Count);
        return d;
    }
    template <std::size_t Count>
    constexpr Descriptor withPrograms(const Program (&table)[Count]) const noexcept {
        Descriptor d = *this;
        d.programs = table;
        d.programCount = static_cast<int>(Count);
        return d;
    }
    constexpr Descriptor madeBy(Core* (*factory)() noexcept) const noexcept {
        Descriptor d = *this;
        d.create = factory;
        return d;
    }
    constexpr Descriptor following(void (*rule)(float*, int) noexcept) const noexcept {
        Descriptor d = *this;
        d.follow = rule;
        return d;
    }
    constexpr Descriptor comparedWith(bool (*curve)(const float*,
                                                    ReferenceCurve&) noexcept) const noexcept {
        Descriptor d = *this;
        d.referenceCurve = curve;
        return d;
    }
    constexpr Descriptor supporting(Support what) const noexcept {
        Descriptor d = *this;
        d.support = what;
        return d;
    }
    constexpr Descriptor reportingLatency() const noexcept {
        Descriptor d = *this;
        d.reportsLatency = true;
        return d;
    }
};

// The builder of a descriptor: the effect's identity, then its modifiers.
constexpr Descriptor describe(const char* name, const char* shortName, std::int32_t uniqueId,
                              Category category) noexcept {
    Descriptor d;
    d.name = name;
    d.shortName = shortName;
    d.uniqueId = uniqueId;
    d.category = category;
    return d;
}

// The most parameters an effect has.
inline constexpr int kMostParameters = 32;

// `follow`'s `changed` after a whole set of positions was loaded.
inline constexpr int kLoaded = -1;

// The positions of program `index`'s values, one per parameter.
void programPositions(const Descriptor& effect, int index, float* positions) noexcept;

// The index of the parameter called `name` (as the table spells it), or -1.
int parameterIndex(const Descriptor& effect, const char* name) noexcept;

// The list of effects that a build offers, in a fixed order.
struct EffectList {
    const Descriptor* const* items;
    int count;

    const Descriptor* const* begin() const noexcept { return items; }
    const Descriptor* const* end() const noexcept { return items + count; }
    // The effect with this identifier or this name, or null.
    const Descriptor* find(std::int32_t uniqueId) const noexcept;
    const Descriptor* find(const char* name) const noexcept;
};

} // namespace fx
