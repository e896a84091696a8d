// The framework's speaker arrangement tools with any source arrangement (names with or without
// their zero byte, any float bits, any type) and any channel count. Every block is released at
// the end, so LeakSanitizer sees a block that the tools lose; a copy must match its source.
#include "plaineffect.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

AudioEffect* createEffectInstance(audioMasterCallback) noexcept {
    return nullptr;
}

namespace {

// A block of exactly 8 + 112 * count bytes filled from the input.
std::vector<unsigned char> sourceBlock(FuzzedDataProvider& data, VstInt32 count) {
    std::vector<unsigned char> block(sizeof(VstSpeakerArrangement) +
                                     sizeof(VstSpeakerProperties) *
                                         static_cast<std::size_t>(count));
    const std::vector<unsigned char> bytes = data.ConsumeBytes<unsigned char>(block.size());
    if (!bytes.empty()) {
        std::memcpy(block.data(), bytes.data(), bytes.size());
    }
    std::memcpy(block.data() + offsetof(VstSpeakerArrangement, numChannels), &count, sizeof count);
    return block;
}

// `copy` holds `from` with the name cut after 63 characters.
bool sameSpeaker(const VstSpeakerProperties& copy, const VstSpeakerProperties& from) {
    const std::size_t name = strnlen(from.name, sizeof from.name - 1);
    if (std::memcmp(copy.name, from.name, name) != 0) {
        return false;
    }
    for (std::size_t i = name; i < sizeof copy.name; ++i) {
        if (copy.name[i] != '\0') {
            return false;
        }
    }
    return std::memcmp(&copy, &from, offsetof(VstSpeakerProperties, name)) == 0 &&
           copy.type == from.type && std::memcmp(copy.future, from.future, sizeof copy.future) == 0;
}

// Channel counts: small ones, and ones the tools must refuse.
VstInt32 anyCount(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return data.ConsumeIntegralInRange<VstInt32>(INT32_MIN, -1);
    case 1:
        return data.ConsumeIntegralInRange<VstInt32>(19173962, INT32_MAX);
    default:
        return data.ConsumeIntegralInRange<VstInt32>(0, 64);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    testing_support::PlainEffect effect;
    VstSpeakerArrangement* slots[2] = {nullptr, nullptr};
    std::vector<unsigned char> source = sourceBlock(data, data.ConsumeIntegralInRange(0, 16));
    auto* from = reinterpret_cast<VstSpeakerArrangement*>(source.data());
    while (data.remaining_bytes() > 0) {
        VstSpeakerArrangement*& slot = slots[data.ConsumeIntegralInRange(0, 1)];
        switch (data.ConsumeIntegralInRange(0, 4)) {
        case 0: {
            const VstInt32 count = anyCount(data);
            const bool made = effect.allocateArrangement(&slot, count);
            if (made != (count >= 0 && count <= 64) || (made && slot->numChannels != count) ||
                (!made && slot != nullptr)) {
                std::abort();
            }
            break;
        }
        case 1:
            if (!effect.deallocateArrangement(&slot) || slot != nullptr) {
                std::abort();
            }
            break;
        case 2:
            if (!effect.matchArrangement(&slot, from) || slot->type != from->type ||
                slot->numChannels != from->numChannels) {
                std::abort();
            }
            for (VstInt32 i = 0; i < from->numChannels; ++i) {
                if (!sameSpeaker(slot->speakers[i], from->speakers[i])) {
                    std::abort();
                }
            }
            break;
        case 3: {
            // One speaker onto another, onto itself included.
            if (from->numChannels == 0) {
                break;
            }
            const auto to = data.ConsumeIntegralInRange<VstInt32>(0, from->numChannels - 1);
            const auto at = data.ConsumeIntegralInRange<VstInt32>(0, from->numChannels - 1);
            const VstSpeakerProperties original = from->speakers[at];
            if (!effect.copySpeaker(&from->speakers[to], &from->speakers[at]) ||
                !sameSpeaker(from->speakers[to], original)) {
                std::abort();
            }
            break;
        }
        default:
            if (effect.copySpeaker(nullptr, from->numChannels > 0 ? &from->speakers[0] : nullptr) ||
                effect.matchArrangement(&slot, nullptr)) {
                std::abort();
            }
            break;
        }
    }
    effect.deallocateArrangement(&slots[0]);
    effect.deallocateArrangement(&slots[1]);
    return 0;
}
