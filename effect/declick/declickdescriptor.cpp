/*
 * Describes the declicker to the effect framework: its four parameters with their text formatting
 * and parsing, presets built from the core's programs, and a core that forwards the host's calls
 * to a Declicker. Host positions pass through settingsAt into Declicker::start or change, audio
 * goes to process in either precision, and found repairs are drained through takeRepairs.
 * kParameters, the program table and settingsAt all index by the Parameter enum, so their order
 * must match it.
 */
#include "declickdescriptor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace declick {

namespace {

// Index 0 is the restored signal and index 1 the removed one, so the output value 1.0 means
// removed.
constexpr const char* kOutputNames[2] = {"restored", "removed"};

void writeOneDecimal(double value, char* text) noexcept {
    // The bound counts the terminator, so at most kTextLength characters are written.
    std::snprintf(text, fx::kTextLength + 1, "%.1f", value);
}
// Hundredths below 10 ms (as they round), tenths from there.
void writeMilliseconds(double value, char* text) noexcept {
    // 9.996 would print as 10.00 with two decimals, so from 9.995 one decimal is used and it shows
    // 10.0.
    std::snprintf(text, fx::kTextLength + 1, value < 9.995 ? "%.2f" : "%.1f", value);
}
void writeOutput(double value, char* text) noexcept {
    fx::writeText(text, kOutputNames[value >= 0.5 ? 1 : 0]);
}

// A number, with the unit `unit` after it or not, within minimum .. maximum.
bool readNumber(const char* text, const char* unit, double minimum, double maximum,
                double& value) noexcept {
    char* end = nullptr;
    // No digits parsed leaves end at text and fails.
    const double x = std::strtod(text, &end);
    if (end == text) {
        return false;
    }
    while (*end == ' ') {
        ++end;
    }
    // After spaces only the exact unit or nothing may follow, so "12 ms", "12ms" and "12" pass and
    // "12 m" fails.
    if (*end != '\0' && std::strcmp(end, unit) != 0) {
        return false;
    }
    // Written negated so that a parsed NaN, which fails every comparison, is rejected as well.
    if (!(x >= minimum && x <= maximum)) {
        return false;
    }
    value = x;
    return true;
}
bool readSensitivity(const char* text, double& value) noexcept {
    return readNumber(text, "", kSensitivityRange.minimum, kSensitivityRange.maximum, value);
}
bool readLongest(const char* text, double& value) noexcept {
    return readNumber(text, "ms", kLongestClickRange.minimum, kLongestClickRange.maximum, value);
}
bool readCrackle(const char* text, double& value) noexcept {
    return readNumber(text, "", kCrackleRange.minimum, kCrackleRange.maximum, value);
}
bool readOutput(const char* text, double& value) noexcept {
    // Only exact names match; the value becomes 0 or 1.
    for (int i = 0; i < 2; ++i) {
        if (std::strcmp(text, kOutputNames[i]) == 0) {
            value = i;
            return true;
        }
    }
    return false;
}

// Symbols, names and ranges stay as released: hosts save settings by them.
constexpr fx::Parameter kParameters[kNumParams] = {
    fx::linear("sensitivity", "Sense", fx::Unit::none, kSensitivityRange.minimum,
               kSensitivityRange.maximum)
        .titled("Sensitivity")
        .steps(0.5, 0.1, 2.0)
        .texts(writeOneDecimal, readSensitivity),
    fx::logarithmic("longest", "Longest", fx::Unit::milliseconds, kLongestClickRange.minimum,
                    kLongestClickRange.maximum)
        .titled("Longest click")
        .steps(0.01, 0.001, 0.1)
        .texts(writeMilliseconds, readLongest),
    fx::linear("crackle", "Crackle", fx::Unit::none, kCrackleRange.minimum, kCrackleRange.maximum)
        .steps(0.5, 0.1, 2.0)
        .texts(writeOneDecimal, readCrackle),
    fx::toggle("output", "Output", kOutputNames).texts(writeOutput, readOutput),
};

// The programs' values, from the core's programs.
struct Programs {
    double values[kPrograms][kNumParams];
    fx::Program programs[kPrograms];
};
const Programs kProgramTable = [] {
    Programs table{};
    for (int p = 0; p < kPrograms; ++p) {
        const auto program = static_cast<Program>(p);
        const Settings settings = programSettings(program);
        double* values = table.values[p];
        values[kSensitivity] = settings.sensitivity;
        values[kLongest] = settings.longestClickMs;
        values[kCrackle] = settings.crackle;
        values[kOutput] = settings.removed ? 1.0 : 0.0;
        // Each program's values follow the Parameter enum, as settingsAt reads them.
        table.programs[p] = {programName(program), values};
    }
    return table;
}();

// The declicker as an effect's core.
class DeclickCore final : public fx::Core {
public:
    void start(const float* positions, float rate) noexcept override {
        declicker.start(settingsAt(positions), static_cast<double>(rate));
    }
    void change(const float* positions) noexcept override {
        declicker.change(settingsAt(positions));
    }
    void process(const float* const* inputs, float* const* outputs, int frames) noexcept override {
        declicker.process(inputs, outputs, frames);
    }
    void process(const double* const* inputs, double* const* outputs,
                 int frames) noexcept override {
        declicker.process(inputs, outputs, frames);
    }
    int latency(float rate) const noexcept override {
        return Declicker::latencyAt(static_cast<double>(rate));
    }
    bool reportsRepairs() const noexcept override { return true; }
    // Drains the declicker's log in batches of at most 64 until capacity is full. With capacity
    // 100 it asks for 64, then 36. The last field of each entry is set to 0.
    int takeRepairs(fx::Repair* into, int capacity) noexcept override {
        Repair batch[64];
        int taken = 0;
        while (taken < capacity) {
            const int wanted = capacity - taken < 64 ? capacity - taken : 64;
            const int count = declicker.takeRepairs(batch, wanted);
            for (int i = 0; i < count; ++i) {
                into[taken + i] = {batch[i].start, batch[i].channel, batch[i].length, batch[i].peak,
                                   0};
            }
            taken += count;
            // A short batch means the log is empty, so asking again would return nothing.
            if (count < wanted) {
                break;
            }
        }
        return taken;
    }

private:
    Declicker declicker;
};

fx::Core* create() noexcept {
    try {
        return new DeclickCore();
    } catch (...) {
        return nullptr; // no memory for its rings
    }
}

} // namespace

const fx::Descriptor kDescriptor =
    fx::describe("ZelkDeclick", "declick", fx::fourCharacterCode('Z', 'k', 'D', 'c'),
                 fx::Category::restoration)
        .describedAs("Clicks and crackle out of a record transfer, and nothing else: every "
                     "sample it does not repair passes through bit for bit, delayed by its "
                     "latency. Clicks are found against a model of the music, so drum hits and "
                     "plucked or struck attacks stay; each click is repaired from the music "
                     "around it and, on a mono record captured in stereo, from the other groove "
                     "wall.")
        .withParameters(kParameters)
        .withPrograms(kProgramTable.programs)
        .madeBy(create)
        .reportingLatency();

// Positions are indexed by the Parameter enum, and each goes through fx::valueAt with its own
// parameter.
Settings settingsAt(const float* positions) noexcept {
    Settings settings{};
    settings.sensitivity = fx::valueAt(kParameters[kSensitivity], positions[kSensitivity]);
    settings.longestClickMs = fx::valueAt(kParameters[kLongest], positions[kLongest]);
    settings.crackle = fx::valueAt(kParameters[kCrackle], positions[kCrackle]);
    // Matches writeOutput: values at or above 0.5 select removed.
    settings.removed = fx::valueAt(kParameters[kOutput], positions[kOutput]) >= 0.5;
    return settings;
}

} // namespace declick
