/*
 * Builds the test effect ZelkTest from a parameter table (gain from -12 to +12 dB, and polarity),
 * two programs and a Delay core made by create, all joined in kDescriptor. start clears the delay
 * line, the frame count and pending marks, then applies the parameter positions through change.
 * process delays and scales each block while collecting marks. takeRepairs hands those marks out
 * oldest first.
 */
#include "testeffect.h"

#include "portablemath.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace testeffect {

namespace {

constexpr const char* kPolarities[2] = {"normal", "inverted"};

void writeGain(double decibels, char* text) noexcept {
    // The size passed assumes text holds kTextLength + 1 bytes; a value of 3 is written as "+3.0".
    std::snprintf(text, fx::kTextLength + 1, "%+.1f", decibels);
}
bool readGain(const char* text, double& value) noexcept {
    char* end = nullptr;
    value = std::strtod(text, &end);
    // The whole text must be a number within range: "3dB" fails on *end, "13" fails on the bound,
    // and NaN fails both comparisons.
    return end != text && *end == '\0' && value >= -12.0 && value <= 12.0;
}
void writePolarity(double value, char* text) noexcept {
    // A value of 0.5 or more reads as "inverted".
    fx::writeText(text, kPolarities[value >= 0.5 ? 1 : 0]);
}

constexpr fx::Parameter kParameters[kNumParams] = {
    fx::linear("gain", "Gain", fx::Unit::decibels, -12.0, 12.0)
        .steps(1.0, 0.1, 3.0)
        .texts(writeGain, readGain),
    fx::toggle("polarity", "Polarity", kPolarities).texts(writePolarity),
};

constexpr double kUnity[kNumParams] = {0.0, 0.0};
// -6.0 lies inside the gain range, and 1.0 selects "inverted".
constexpr double kHalf[kNumParams] = {-6.0, 1.0};
const fx::Program kPrograms[] = {{"Unity", kUnity}, {"Half inverted", kHalf}};

// The input delayed by kDelay frames, times the gain (and -1 for "inverted"). It reports every
// input sample of kMarked or more as a "repair" of one frame, so that a host's account of
// repairs can be checked against marks put into the input.
class Delay final : public fx::Core {
public:
    void start(const float* positions, float) noexcept override {
        for (auto& channel : line) {
            for (double& x : channel) {
                x = 0.0;
            }
        }
        at = 0;
        frame = 0;
        reported = 0;
        // The state is reset first, so change sets the factor for a fresh stream from the given
        // positions.
        change(positions);
    }
    void change(const float* positions) noexcept override {
        const double decibels = fx::valueAt(kParameters[kGain], positions[kGain]);
        // Computes 10^(dB/20) through exp and log: -6 dB gives about 0.501, and +12 dB gives about
        // 3.98.
        factor = portable::exp(decibels * (portable::log(10.0) / 20.0));
        if (fx::valueAt(kParameters[kPolarity], positions[kPolarity]) >= 0.5) {
            factor = -factor;
        }
    }
    void process(const float* const* in, float* const* out, int frames) noexcept override {
        run(in, out, frames);
    }
    void process(const double* const* in, double* const* out, int frames) noexcept override {
        run(in, out, frames);
    }
    int latency(float) const noexcept override { return kDelay; }
    bool reportsRepairs() const noexcept override { return true; }
    // Hands out the oldest marks first and moves the rest to the front, so a later call continues
    // in order. With 5 pending and a capacity of 2, it returns marks 0 and 1 and leaves 3. A
    // capacity of zero or less returns nothing.
    int takeRepairs(fx::Repair* into, int capacity) noexcept override {
        int count = 0;
        for (; count < capacity && count < reported; ++count) {
            into[count] = marks[count];
        }
        for (int i = count; i < reported; ++i) {
            marks[i - count] = marks[i];
        }
        reported -= count;
        return count;
    }
    // Both latency and tail are kDelay at every rate, whatever the parameters.
    int tail(const float*, float) const noexcept override { return kDelay; }

private:
    template <typename Sample>
    void run(const Sample* const* in, Sample* const* out, int frames) noexcept {
        for (int n = 0; n < frames; ++n, ++frame) {
            for (int c = 0; c < 2; ++c) {
                const double x = static_cast<double>(in[c][n]);
                // A NaN fails both tests and is never marked. Once kMostMarks are pending, further
                // marks are dropped until takeRepairs makes room.
                if ((x >= kMarked || x <= -kMarked) && reported < kMostMarks) {
                    marks[reported++] = {frame, c, 1, static_cast<float>(x < 0.0 ? -x : x), 0};
                }
            }
            // The slot is read before it is overwritten, so output frame n carries input frame n -
            // kDelay. An impulse at frame 0 comes out at frame 37, and the first 37 frames after
            // start are zero.
            const double left = line[0][at], right = line[1][at];
            line[0][at] = static_cast<double>(in[0][n]);
            line[1][at] = static_cast<double>(in[1][n]);
            // Both inputs of the frame were read above, so in and out may be the same buffers.
            out[0][n] = static_cast<Sample>(left * factor);
            out[1][n] = static_cast<Sample>(right * factor);
            at = (at + 1) % kDelay;
        }
    }

    static constexpr int kMostMarks = 256;
    double line[2][kDelay] = {};
    int at = 0;
    std::int64_t frame = 0; // of the stream's input
    fx::Repair marks[kMostMarks] = {};
    int reported = 0;
    double factor = 1.0;
};

fx::Core* create() noexcept {
    // Yields null instead of throwing when allocation fails.
    return new (std::nothrow) Delay();
}

} // namespace

const fx::Descriptor kDescriptor =
    fx::describe("ZelkTest", "test", fx::fourCharacterCode('Z', 'k', 'T', 's'),
                 fx::Category::restoration)
        .describedAs("A gain after a fixed delay that it reports as its latency, made for the "
                     "tests alone.")
        .withParameters(kParameters)
        .withPrograms(kPrograms)
        .madeBy(create)
        .reportingLatency();

} // namespace testeffect
