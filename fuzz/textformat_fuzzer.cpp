// The framework's value-to-text conversions with any value, any sample rate and any bound. The
// buffer holds exactly bound + 1 bytes (none for a negative bound), so AddressSanitizer sees a
// write past it. Each text must end within its bound and be the text of a wide buffer cut to
// the bound.
#include "plaineffect.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

AudioEffect* createEffectInstance(audioMasterCallback) noexcept {
    return nullptr;
}

namespace {

float anyFloat(FuzzedDataProvider& data) {
    const auto bits = data.ConsumeIntegral<std::uint32_t>();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr VstInt32 kWide = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    testing_support::PlainEffect effect;
    effect.setSampleRate(anyFloat(data));
    const int conversion = data.ConsumeIntegralInRange(0, 4);
    const VstInt32 maxLen = data.ConsumeBool() ? data.ConsumeIntegralInRange<VstInt32>(-3, 80)
                                               : data.ConsumeIntegralInRange<VstInt32>(0, 12);
    const float value = anyFloat(data);
    const auto integer = static_cast<VstInt32>(data.ConsumeIntegral<std::uint32_t>());

    const auto convert = [&](char* text, VstInt32 bound) {
        switch (conversion) {
        case 0:
            effect.dB2string(value, text, bound);
            break;
        case 1:
            effect.Hz2string(value, text, bound);
            break;
        case 2:
            effect.Ms2string(value, text, bound);
            break;
        case 3:
            effect.float2string(value, text, bound);
            break;
        default:
            effect.int2string(integer, text, bound);
            break;
        }
    };

    const std::size_t capacity = maxLen >= 0 ? static_cast<std::size_t>(maxLen) + 1 : 0;
    auto text = std::make_unique<char[]>(capacity);
    std::memset(text.get(), 0x7F, capacity);
    convert(text.get(), maxLen);
    if (maxLen < 0) {
        return 0;
    }
    if (text[static_cast<std::size_t>(maxLen)] != '\0') {
        std::abort(); // the byte at the bound is always zero
    }
    char wide[kWide + 1];
    std::memset(wide, 0x7F, sizeof wide);
    convert(wide, kWide);
    const std::size_t length = std::strlen(wide);
    if (length > 24) {
        std::abort(); // no conversion needs more than a few characters
    }
    const std::size_t cut = std::min(length, static_cast<std::size_t>(maxLen));
    if (std::strlen(text.get()) != cut || std::memcmp(text.get(), wide, cut) != 0) {
        std::abort(); // a small bound cuts the text; it does not change it
    }
    return 0;
}
