// A control port as an effect reads it. The host may write any float into it, in or out of range,
// NaN included: a value outside the control's range counts as its nearest end, and a NaN leaves
// the setting as it was. What the effect gets is the setting's position on the parameter's scale,
// the value the 2.4 edition stores for the same setting.
#pragma once

#include "parameters.h"

#include <cmath>
#include <cstdint>
#include <cstring>

class ControlInput {
public:
    // Starts at the default `position`, unconnected.
    void describe(const fx::Parameter& described, float position) noexcept {
        parameter = &described;
        current = position;
        port = nullptr;
        lastBits = kNeverSeen;
    }
    void connect(const float* hostPort) noexcept { port = hostPort; }

    // [audio path] Reads the port; true when the setting changed. A value the port held at the
    // last read costs one comparison.
    bool read() noexcept {
        if (port == nullptr) {
            return false;
        }
        const float value = *port;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        if (bits == lastBits) {
            return false;
        }
        lastBits = bits;
        if (std::isnan(value)) {
            return false;
        }
        // The nearest setting of the range for a value outside it, infinities included.
        const float position = fx::positionOf(*parameter, static_cast<double>(value));
        if (position == current) {
            return false;
        }
        current = position;
        return true;
    }

    float position() const noexcept { return current; }

private:
    // No float has these bits as a port value that was read: a quiet NaN with a payload of its
    // own, so that the first read always looks.
    static constexpr std::uint32_t kNeverSeen = 0x7FC0DEADu;

    const fx::Parameter* parameter = nullptr;
    float current = 0.0f;
    const float* port = nullptr;
    std::uint32_t lastBits = kNeverSeen;
};
