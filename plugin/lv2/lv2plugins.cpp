// The LV2 plug-ins of every effect of the list, on their format-free cores. The sample rate comes
// from instantiate; the controls are read at the start of every run and handed to the core as
// the positions the 2.4 edition stores for the same settings, so that both editions give the same
// bits. No feature is required. The audio path allocates nothing, locks nothing and calls no
// host; the outputs may be the inputs.
#include "controlinput.h"
#include "effects.h"
#include "export.h"
#include "lv2edition.h"

#include <lv2/core/lv2.h>

#include <climits>
#include <memory>
#include <new>
#include <string>
#include <vector>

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

class Plugin {
public:
    Plugin(const fx::Descriptor& described, double sampleRate) noexcept
        : effect(described)
        , rate(static_cast<float>(sampleRate))
        , core(described.create()) {
        fx::programPositions(effect, 0, positions);
        for (int i = 0; i < effect.parameterCount; ++i) {
            controls[i].describe(effect.parameters[i], positions[i]);
        }
    }

    bool complete() const noexcept {
        return core != nullptr && effect.parameterCount <= fx::kMostParameters;
    }

    void connect(std::uint32_t port, void* data) noexcept {
        if (audio.connect(port, data)) {
            return;
        }
        if (port >= kFirstControl &&
            port < kFirstControl + static_cast<std::uint32_t>(effect.parameterCount)) {
            controls[port - kFirstControl].connect(static_cast<const float*>(data));
        } else if (effect.reportsLatency && port == lv2edition::latencyPort(effect)) {
            latency = static_cast<float*>(data);
        }
    }

    // A new stream: it starts from silence with the settings of its first run.
    void activate() noexcept { startPending = true; }

    void run(std::uint32_t frames) noexcept {
        bool changed = false;
        for (int i = 0; i < effect.parameterCount; ++i) {
            changed = controls[i].read() || changed;
            positions[i] = controls[i].position();
        }
        if (startPending) {
            core->start(positions, rate);
            startPending = false;
        } else if (changed) {
            core->change(positions);
        }
        if (latency != nullptr) {
            *latency = static_cast<float>(core->latency(rate));
        }
        if (!audio.connected()) {
            return;
        }
        // In pieces that fit an int.
        for (std::uint32_t done = 0; done < frames;) {
            const std::uint32_t left = frames - done;
            const std::uint32_t piece = left < INT_MAX ? left : INT_MAX;
            const float* in[2] = {audio.in[0] + done, audio.in[1] + done};
            float* out[2] = {audio.out[0] + done, audio.out[1] + done};
            core->process(in, out, static_cast<int>(piece));
            done += piece;
        }
    }

private:
    const fx::Descriptor& effect;
    float rate;
    std::unique_ptr<fx::Core> core;
    StereoPorts audio;
    ControlInput controls[fx::kMostParameters];
    float positions[fx::kMostParameters] = {};
    float* latency = nullptr;
    bool startPending = true;
};

// The descriptors of the list's plug-ins, made on the first call.
struct Descriptors {
    std::vector<std::string> addresses;
    std::vector<LV2_Descriptor> items;
};

const Descriptors& descriptors();

const fx::Descriptor& effectOf(const LV2_Descriptor* descriptor) noexcept {
    const auto index = static_cast<std::size_t>(descriptor - descriptors().items.data());
    return *fx::effects().items[index];
}

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char*,
                       const LV2_Feature* const*) noexcept {
    auto* plugin = new (std::nothrow) Plugin(effectOf(descriptor), rate);
    if (plugin != nullptr && !plugin->complete()) {
        delete plugin;
        return nullptr;
    }
    return plugin;
}
void connectPort(LV2_Handle instance, std::uint32_t port, void* data) noexcept {
    static_cast<Plugin*>(instance)->connect(port, data);
}
void activate(LV2_Handle instance) noexcept {
    static_cast<Plugin*>(instance)->activate();
}
void run(LV2_Handle instance, std::uint32_t frames) noexcept {
    static_cast<Plugin*>(instance)->run(frames);
}
void deactivate(LV2_Handle) noexcept {}
void cleanup(LV2_Handle instance) noexcept {
    delete static_cast<Plugin*>(instance);
}
const void* extensionData(const char*) noexcept {
    return nullptr;
}

const Descriptors& descriptors() {
    static const Descriptors made = [] {
        Descriptors d;
        for (const fx::Descriptor* effect : fx::effects()) {
            d.addresses.push_back(lv2edition::addressOf(*effect));
        }
        for (const std::string& address : d.addresses) {
            d.items.push_back({address.c_str(), instantiate, connectPort, activate, run, deactivate,
                               cleanup, extensionData});
        }
        return d;
    }();
    return made;
}

} // namespace

extern "C" ZELK_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    try {
        const Descriptors& made = descriptors();
        return index < made.items.size() ? &made.items[index] : nullptr;
    } catch (...) {
        return nullptr; // no memory for the list: no plug-ins
    }
}
