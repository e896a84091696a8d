// A host that does whatever its input says: the built plug-in (Zelk, or ZelkCurves for the
// curves target), loaded through its entry point, gets any sequence of opcodes (0 to 80 and some
// beyond and below), indices, values and `opt` floats, parameter writes of any float, sample
// rates of any float, chunks of any bytes and chunks it saved itself with some bytes changed, and
// process calls of 0 to 8192 frames with any samples, in both precisions and with in-place
// buffers, and is closed and opened again on the way. Pointer arguments are what a correct host
// passes: buffers of exactly the size the interface gives, so that AddressSanitizer sees any
// write past them.
#include "pluginlibrary.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef ZELK_FUZZ_PLUGIN
#define ZELK_FUZZ_PLUGIN "Zelk"
#define ZELK_FUZZ_GAIN_INDEX 0
#endif

namespace {

host::PluginEntry entry = nullptr;
VstIntPtr versionAnswer = 2400;
// True while every block since the filter state was last cleared (by opening or resuming) had
// moderate input and gain; a huge but finite block may leave a state that overflows a float.
bool calm = true;

VstIntPtr fuzzHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? versionAnswer : 0;
}

float anyFloat(FuzzedDataProvider& data) {
    const auto bits = data.ConsumeIntegral<std::uint32_t>();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double anyDouble(FuzzedDataProvider& data) {
    const auto bits = data.ConsumeIntegral<std::uint64_t>();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Indices: mostly the ones that mean something, now and then any.
VstInt32 anyIndex(FuzzedDataProvider& data) {
    return data.ConsumeBool() ? data.ConsumeIntegralInRange<VstInt32>(-2, 3)
                              : data.ConsumeIntegral<VstInt32>();
}

// The size of the buffer a correct host hands over with each opcode, 0 for none.
std::size_t bufferSize(VstInt32 opcode) {
    switch (opcode) {
    case effGetProgramName:
    case effGetProgramNameIndexed:
        return kVstMaxProgNameLen + 1;
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        return kVstMaxParamStrLen + 1;
    case effGetEffectName:
        return kVstMaxEffectNameLen + 1;
    case effGetErrorText:
        return 257;
    case effGetVendorString:
    case effGetProductString:
    case effShellGetNextPlugin:
        return kVstMaxProductStrLen + 1;
    case effEditGetRect:
    case effGetChunk:
        return sizeof(void*);
    case effEditOpen:           // a window handle: something to point at
    case effProcessEvents:      // an event list with no events
    case effGetInputProperties: // pin properties, 128 bytes
    case effGetOutputProperties:
    case effProcessVarIo:
    case effGetParameterProperties:
    case effBeginLoadBank:
    case effBeginLoadProgram:
    case effVendorSpecific:
    case effGetMidiProgramName:
    case effGetCurrentMidiProgram:
    case effGetMidiProgramCategory:
    case effGetMidiKeyName:
    case effOfflineNotify:
    case effOfflinePrepare:
    case effOfflineRun:
        return 512;
    default:
        return 0;
    }
}

std::vector<char> textOf(FuzzedDataProvider& data) {
    const std::string text = data.ConsumeRandomLengthString(300);
    return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

// A speaker arrangement block of the interface's size, 8 + 112 * count bytes.
std::vector<unsigned char> arrangementOf(FuzzedDataProvider& data) {
    const int count = data.ConsumeIntegralInRange(0, 8);
    std::vector<unsigned char> block(8 + 112 * static_cast<std::size_t>(count));
    std::vector<unsigned char> bytes = data.ConsumeBytes<unsigned char>(block.size());
    if (!bytes.empty()) {
        std::memcpy(block.data(), bytes.data(), bytes.size());
    }
    const VstInt32 channels = count;
    std::memcpy(block.data() + 4, &channels, sizeof channels);
    return block;
}

// Returns false when the opcode was effClose, which ends the effect.
bool dispatch(AEffect* effect, FuzzedDataProvider& data) {
    VstInt32 opcode = data.ConsumeIntegralInRange<VstInt32>(-3, 84);
    if (opcode == 84) {
        opcode = data.ConsumeIntegral<VstInt32>();
    }
    const VstInt32 index = anyIndex(data);
    VstIntPtr value = data.ConsumeBool() ? data.ConsumeIntegralInRange<VstIntPtr>(-2, 9000)
                                         : data.ConsumeIntegral<VstIntPtr>();
    const float opt = anyFloat(data);

    std::vector<char> text;
    std::vector<unsigned char> in, out;
    VstSpeakerArrangement* slots[2] = {nullptr, nullptr};
    void* ptr = nullptr;
    switch (opcode) {
    case effSetProgramName:
    case effString2Parameter:
    case effCanDo:
        text = textOf(data);
        ptr = text.data();
        break;
    case effSetChunk:
        if (data.ConsumeBool()) {
            // A chunk the effect saved itself (a bank or a program, as the index says), with up to
            // eight bytes changed and perhaps cut short or made longer.
            void* saved = nullptr;
            const VstIntPtr size = effect->dispatcher(effect, effGetChunk, index, 0, &saved, 0.0f);
            if (size > 0 && saved != nullptr) {
                in.assign(static_cast<unsigned char*>(saved),
                          static_cast<unsigned char*>(saved) + size);
            }
            for (int n = data.ConsumeIntegralInRange(0, 8); n > 0 && !in.empty(); --n) {
                in[data.ConsumeIntegralInRange<std::size_t>(0, in.size() - 1)] =
                    data.ConsumeIntegral<unsigned char>();
            }
            const auto cut = data.ConsumeIntegralInRange<std::size_t>(0, 2);
            const auto grow = data.ConsumeIntegralInRange<std::size_t>(0, 2);
            in.resize(in.size() > cut ? in.size() - cut : 0);
            in.resize(in.size() + grow);
        } else {
            in = data.ConsumeBytes<unsigned char>(data.ConsumeIntegralInRange(0, 256));
        }
        value = static_cast<VstIntPtr>(in.size());
        ptr = in.data();
        break;
    case effSetSpeakerArrangement:
        in = arrangementOf(data);
        out = arrangementOf(data);
        value = reinterpret_cast<VstIntPtr>(in.data());
        ptr = out.data();
        break;
    case effGetSpeakerArrangement:
        value = reinterpret_cast<VstIntPtr>(&slots[0]);
        ptr = &slots[1];
        break;
    default:
        out.assign(bufferSize(opcode), 0);
        ptr = out.empty() ? nullptr : out.data();
        break;
    }
    const VstIntPtr answer = effect->dispatcher(effect, opcode, index, value, ptr, opt);
    if (opcode == effMainsChanged && value != 0) {
        calm = true;
    }
    if (opcode == effClose) {
        if (answer != 1) {
            std::abort();
        }
        return false;
    }
    return true;
}

template <typename Sample>
void process(AEffect* effect, FuzzedDataProvider& data, bool doublePrecision) {
    const int frames = data.ConsumeBool() ? data.ConsumeIntegralInRange(-1, 64)
                                          : data.ConsumeIntegralInRange(0, 8192);
    const std::size_t size = frames > 0 ? static_cast<std::size_t>(frames) : 0;
    std::vector<Sample> channels[4];
    for (std::vector<Sample>& channel : channels) {
        channel.resize(size);
    }
    // Samples from the input as long as it lasts, then a repeating pattern of them.
    const std::size_t given = std::min<std::size_t>(size, data.remaining_bytes() / 16);
    for (std::size_t i = 0; i < given; ++i) {
        for (int c = 0; c < 2; ++c) {
            channels[c][i] = doublePrecision ? static_cast<Sample>(anyDouble(data))
                                             : static_cast<Sample>(anyFloat(data));
        }
    }
    for (std::size_t i = given; i < size && given > 0; ++i) {
        channels[0][i] = channels[0][i % given];
        channels[1][i] = channels[1][i % given];
    }
    const int layout = data.ConsumeIntegralInRange(0, 2);
    Sample* inputs[] = {channels[0].data(), channels[1].data()};
    Sample* separate[] = {channels[2].data(), channels[3].data()};
    Sample* crossed[] = {channels[1].data(), channels[0].data()}; // in place, channels swapped
    Sample** outputs = layout == 0 ? inputs : layout == 1 ? separate : crossed;
    // Finite input within a host's range and a gain within twice its range must give finite
    // output, whatever the rate and the mode, unless an earlier block was not so.
    const float gain = effect->getParameter(effect, ZELK_FUZZ_GAIN_INDEX);
    bool moderate = gain >= -1.0f && gain <= 2.0f;
    for (std::size_t i = 0; i < size; ++i) {
        moderate = moderate && std::fabs(channels[0][i]) <= 1e6 && std::fabs(channels[1][i]) <= 1e6;
    }
    const std::vector<Sample> sent[] = {channels[0], channels[1]};
    if constexpr (sizeof(Sample) == sizeof(double)) {
        effect->processDoubleReplacing(effect, inputs, outputs, frames);
    } else if (data.ConsumeBool()) {
        effect->processReplacing(effect, inputs, outputs, frames);
    } else {
        effect->process(effect, inputs, outputs, frames);
    }
    calm = calm && moderate;
    for (std::size_t i = 0; i < size; ++i) {
        if (calm && !(std::isfinite(outputs[0][i]) && std::isfinite(outputs[1][i]))) {
            std::abort();
        }
        if (layout == 1 && std::memcmp(&sent[0][i], &channels[0][i], sizeof(Sample)) != 0) {
            std::abort(); // a separate input was written
        }
        if (layout == 1 && std::memcmp(&sent[1][i], &channels[1][i], sizeof(Sample)) != 0) {
            std::abort();
        }
    }
}

AEffect* open() {
    calm = true;
    return entry(fuzzHost);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static host::PluginLibrary library(host::programFolder() +
                                       host::pluginFileName(ZELK_FUZZ_PLUGIN));
    if (!library.isLoaded()) {
        std::fprintf(stderr, "%s\n", library.error().c_str());
        std::abort();
    }
    entry = library.findEntry();
    if (entry == nullptr) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    // A host that answers 0 to the version probe gets no effect.
    versionAnswer = data.ConsumeIntegralInRange(0, 15) == 0 ? 0 : 2400;
    AEffect* effect = open();
    if (versionAnswer == 0) {
        if (effect != nullptr) {
            std::abort();
        }
        return 0;
    }
    if (effect == nullptr) {
        std::abort();
    }
    for (int step = 0; step < 64 && data.remaining_bytes() > 0; ++step) {
        switch (data.ConsumeIntegralInRange(0, 7)) {
        case 0:
        case 1:
            if (!dispatch(effect, data)) {
                effect = open();
                if (effect == nullptr) {
                    std::abort();
                }
            }
            break;
        case 2:
            effect->setParameter(effect, anyIndex(data), anyFloat(data));
            break;
        case 3:
            (void)effect->getParameter(effect, anyIndex(data));
            break;
        case 4:
            effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, anyFloat(data));
            break;
        case 5:
            process<float>(effect, data, false);
            break;
        case 6:
            process<double>(effect, data, true);
            break;
        case 7:
            // Closed and opened again: the dispatcher's answer to effClose is 1.
            if (effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f) != 1) {
                std::abort();
            }
            effect = open();
            if (effect == nullptr) {
                std::abort();
            }
            break;
        }
        if (effect->magic != kEffectMagic) {
            std::abort();
        }
    }
    if (effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f) != 1) {
        std::abort();
    }
    return 0;
}
