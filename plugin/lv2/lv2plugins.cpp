// The LV2 plug-ins of both effects, on their format-free equalizers. The sample rate comes from
// instantiate; the controls are read at the start of every run and followed as the 2.4 edition
// follows its parameters, so that both editions give the same bits at the same settings. No
// feature is required. The audio path allocates nothing, locks nothing and calls no host; the
// outputs may be the inputs.
#include "controlinput.h"
#include "curveequalizer.h"
#include "curveparameters.h"
#include "export.h"
#include "lv2editions.h"
#include "phonoequalizer.h"
#include "zelkparameters.h"

#include <lv2/core/lv2.h>

#include <climits>
#include <new>

using lv2edition::kFirstControl;

namespace {

// The audio ports, connected by the host.
struct StereoPorts {
    const float* in[2] = {nullptr, nullptr};
    float* out[2] = {nullptr, nullptr};

    bool connect(std::uint32_t port, void* data) noexcept {
        switch (port) {
        case lv2edition::kInLeft:
        case lv2edition::kInRight:
            in[port - lv2edition::kInLeft] = static_cast<const float*>(data);
            return true;
        case lv2edition::kOutLeft:
        case lv2edition::kOutRight:
            out[port - lv2edition::kOutLeft] = static_cast<float*>(data);
            return true;
        default:
            return false;
        }
    }
    bool connected() const noexcept {
        return in[0] != nullptr && in[1] != nullptr && out[0] != nullptr && out[1] != nullptr;
    }
};

// Runs `process(offset, frames)` over `frames` frames in pieces that fit an int.
template <typename Process>
void inPieces(std::uint32_t frames, Process process) noexcept {
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t left = frames - done;
        const std::uint32_t piece = left < INT_MAX ? left : INT_MAX;
        process(done, static_cast<int>(piece));
        done += piece;
    }
}

class ZelkPlugin {
public:
    explicit ZelkPlugin(double rate) noexcept {
        for (int i = 0; i < zelk::kNumParams; ++i) {
            controls[i].describe(zelk::kParameters[i]);
        }
        equalizer.followRate(static_cast<float>(rate));
    }

    void connect(std::uint32_t port, void* data) noexcept {
        if (!audio.connect(port, data) && port >= kFirstControl &&
            port < kFirstControl + zelk::kNumParams) {
            controls[port - kFirstControl].connect(static_cast<const float*>(data));
        }
    }

    void activate() noexcept { equalizer.clear(); }

    void run(std::uint32_t frames) noexcept {
        for (ControlInput& control : controls) {
            control.read();
        }
        if (!audio.connected()) {
            return;
        }
        const float gain = inputGain.single(controls[zelk::kGain].position());
        const bool inverse = controls[zelk::kMode].position() >= 0.5f;
        inPieces(frames, [&](std::uint32_t at, int count) {
            equalizer.process(audio.in[0] + at, audio.in[1] + at, audio.out[0] + at,
                              audio.out[1] + at, count, gain, inverse);
        });
    }

private:
    StereoPorts audio;
    ControlInput controls[zelk::kNumParams];
    PhonoEqualizer equalizer;
    zelk::InputGain inputGain;
};

class CurvesPlugin {
public:
    explicit CurvesPlugin(double sampleRate) noexcept
        : rate(static_cast<float>(sampleRate)) {
        for (int i = 0; i < curves::kNumParams; ++i) {
            controls[i].describe(curves::kParameters[i]);
        }
    }

    void connect(std::uint32_t port, void* data) noexcept {
        if (!audio.connect(port, data) && port >= kFirstControl &&
            port < kFirstControl + curves::kNumParams) {
            controls[port - kFirstControl].connect(static_cast<const float*>(data));
        }
    }

    // A new stream: it starts from silence with the settings of its first run.
    void activate() noexcept { startPending = true; }

    void run(std::uint32_t frames) noexcept {
        bool changed = false;
        for (ControlInput& control : controls) {
            changed = control.read() || changed;
        }
        if (startPending || changed) {
            const curves::Values values = currentValues();
            if (startPending) {
                equalizer.start(values, rate);
                startPending = false;
            } else {
                equalizer.change(values);
            }
        }
        if (!audio.connected()) {
            return;
        }
        inPieces(frames, [&](std::uint32_t at, int count) {
            equalizer.process(audio.in[0] + at, audio.in[1] + at, audio.out[0] + at,
                              audio.out[1] + at, count);
        });
    }

private:
    // The settings of the controls. A named curve brings its own turnover, roll-off and shelf;
    // those three controls act when Curve is "Custom".
    curves::Values currentValues() const noexcept {
        float positions[curves::kNumParams];
        for (int i = 0; i < curves::kNumParams; ++i) {
            positions[i] = controls[i].position();
        }
        const auto curve =
            static_cast<int>(fx::valueAt(curves::kParameters[curves::kCurve], positions[0]));
        if (curve != curves::kCustomCurve) {
            for (const int shaping : {curves::kTurnover, curves::kRolloff, curves::kShelf}) {
                positions[shaping] = curves::namedPosition(curve, shaping);
            }
        }
        return curves::valuesAt(positions);
    }

    StereoPorts audio;
    ControlInput controls[curves::kNumParams];
    CurveEqualizer equalizer;
    float rate;
    bool startPending = true;
};

// The descriptor's functions for a plug-in class.
template <typename Plugin>
struct Entry {
    static LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                                  const LV2_Feature* const*) noexcept {
        return new (std::nothrow) Plugin(rate);
    }
    static void connectPort(LV2_Handle instance, std::uint32_t port, void* data) noexcept {
        static_cast<Plugin*>(instance)->connect(port, data);
    }
    static void activate(LV2_Handle instance) noexcept {
        static_cast<Plugin*>(instance)->activate();
    }
    static void run(LV2_Handle instance, std::uint32_t frames) noexcept {
        static_cast<Plugin*>(instance)->run(frames);
    }
    static void deactivate(LV2_Handle) noexcept {}
    static void cleanup(LV2_Handle instance) noexcept { delete static_cast<Plugin*>(instance); }
    static const void* extensionData(const char*) noexcept { return nullptr; }

    static constexpr LV2_Descriptor descriptor(const char* uri) noexcept {
        return {uri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData};
    }
};

const LV2_Descriptor kDescriptors[] = {
    Entry<ZelkPlugin>::descriptor(lv2edition::kZelkUri),
    Entry<CurvesPlugin>::descriptor(lv2edition::kCurvesUri),
};

} // namespace

extern "C" ZELK_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index < sizeof kDescriptors / sizeof kDescriptors[0] ? &kDescriptors[index] : nullptr;
}
