// Small libraries of the plug-in interface for the host's tests, built five ways: one exports no
// entry, one whose entry answers null, one whose entry answers a record without the interface's
// magic number, a slow one: a valid stereo effect that passes audio through unchanged and takes
// 2 ms over every process call, so that a render can be caught in the middle, and one with
// programs: a stereo gain whose named programs each set a level, with a "Level" parameter in dB
// that reads texts ("-6", "-6 dB") and a stepped "Width" whose steps it tells the host.
#include "aeffect.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

#if defined(TEST_SLOW_EFFECT)
VstIntPtr dispatch(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
    return 0;
}
void setParameter(AEffect*, VstInt32, float) {}
float getParameter(AEffect*, VstInt32) {
    return 0.0f;
}
template <typename Sample>
void passThrough(AEffect*, Sample** inputs, Sample** outputs, VstInt32 frames) {
    for (int channel = 0; channel < 2; ++channel) {
        std::memmove(outputs[channel], inputs[channel],
                     sizeof(Sample) * static_cast<std::size_t>(frames > 0 ? frames : 0));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
#endif

#if defined(TEST_SLOW_EFFECT) || defined(TEST_PROGRAMS_EFFECT)
// A valid stereo effect's record with both process calls.
void fillStereoRecord(AEffect& record, AEffectDispatcherProc dispatcher,
                      AEffectSetParameterProc set, AEffectGetParameterProc get,
                      AEffectProcessProc process, AEffectProcessDoubleProc processDouble) {
    std::memset(&record, 0, sizeof record);
    record.magic = kEffectMagic;
    record.dispatcher = dispatcher;
    record.setParameter = set;
    record.getParameter = get;
    record.numInputs = 2;
    record.numOutputs = 2;
    record.flags = effFlagsCanReplacing | effFlagsCanDoubleReplacing;
    record.processReplacing = process;
    record.processDoubleReplacing = processDouble;
}
#endif

#if defined(TEST_PROGRAMS_EFFECT)
// Level -24..+24 dB linear in the value; Width 0..2 (mono, narrow, full): the side signal's share.
struct Programs {
    AEffect record;
    int program = 0;
    float level = 0.5f;
    float width = 1.0f;
};
struct Program {
    const char* name;
    float level;
};
constexpr Program kPrograms[] = {{"Warm", 0.25f}, {"Bright", 0.75f}, {"Flat", 0.5f}};
constexpr int kProgramCount = 3;
constexpr const char* kWidths[] = {"mono", "narrow", "full"};

Programs& self(AEffect* effect) {
    return *static_cast<Programs*>(effect->object);
}
double levelDb(float value) {
    return -24.0 + 48.0 * static_cast<double>(value);
}
int widthStep(float value) {
    return value < 0.25f ? 0 : value < 0.75f ? 1 : 2;
}
// Copies at most `bound` characters and a terminator.
void copyText(void* ptr, const char* text, std::size_t bound) {
    const std::size_t length = std::min(std::strlen(text), bound);
    std::memcpy(ptr, text, length);
    static_cast<char*>(ptr)[length] = '\0';
}

VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                   float) {
    Programs& p = self(effect);
    char text[64];
    switch (opcode) {
    case effClose:
        delete &p;
        return 0;
    case effSetProgram:
        if (value >= 0 && value < kProgramCount) {
            p.program = static_cast<int>(value);
            p.level = kPrograms[p.program].level;
        }
        return 0;
    case effGetProgram:
        return p.program;
    case effGetProgramName:
        copyText(ptr, kPrograms[p.program].name, kVstMaxProgNameLen);
        return 0;
    case effGetProgramNameIndexed:
        if (index < 0 || index >= kProgramCount) {
            return 0;
        }
        copyText(ptr, kPrograms[index].name, kVstMaxProgNameLen);
        return 1;
    case effGetParamName:
        copyText(ptr, index == 0 ? "Level" : "Width", kVstMaxParamStrLen);
        return 0;
    case effGetParamLabel:
        copyText(ptr, index == 0 ? "dB" : "", kVstMaxParamStrLen);
        return 0;
    case effGetParamDisplay:
        if (index == 0) {
            std::snprintf(text, sizeof text, "%.1f", levelDb(p.level));
        } else {
            std::snprintf(text, sizeof text, "%s", kWidths[widthStep(p.width)]);
        }
        copyText(ptr, text, kVstMaxParamStrLen);
        return 0;
    case effString2Parameter: {
        // Numbers in dB, with or without the unit, for Level only.
        if (index != 0 || ptr == nullptr) {
            return index == 0 ? 1 : 0;
        }
        const char* given = static_cast<const char*>(ptr);
        char* end = nullptr;
        const double db = std::strtod(given, &end);
        while (*end == ' ') {
            ++end;
        }
        if (end == given || (*end != '\0' && std::strcmp(end, "dB") != 0) || db < -24.0 ||
            db > 24.0) {
            return 0;
        }
        p.level = static_cast<float>((db + 24.0) / 48.0);
        return 1;
    }
    case effGetParameterProperties: {
        if (index != 1 || ptr == nullptr) {
            return 0;
        }
        auto* properties = static_cast<VstParameterProperties*>(ptr);
        properties->flags = kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep;
        properties->minInteger = 0;
        properties->maxInteger = 2;
        properties->stepInteger = 1;
        properties->largeStepInteger = 1;
        std::snprintf(properties->label, sizeof properties->label, "stereo width");
        return 1;
    }
    case effGetEffectName:
        copyText(ptr, "Programs", kVstMaxEffectNameLen);
        return 1;
    case effGetProductString:
        copyText(ptr, "Test Programs", kVstMaxProductStrLen);
        return 1;
    default:
        return 0;
    }
}
void setParameter(AEffect* effect, VstInt32 index, float value) {
    (index == 0 ? self(effect).level : self(effect).width) = value;
}
float getParameter(AEffect* effect, VstInt32 index) {
    return index == 0 ? self(effect).level : self(effect).width;
}
template <typename Sample>
void process(AEffect* effect, Sample** inputs, Sample** outputs, VstInt32 frames) {
    const Programs& p = self(effect);
    const double gain = std::pow(10.0, levelDb(p.level) / 20.0);
    const double side = 0.5 * widthStep(p.width);
    for (VstInt32 i = 0; i < frames; ++i) {
        const double mid = 0.5 * (inputs[0][i] + inputs[1][i]);
        const double difference = 0.5 * (inputs[0][i] - inputs[1][i]);
        outputs[0][i] = static_cast<Sample>(gain * (mid + side * difference));
        outputs[1][i] = static_cast<Sample>(gain * (mid - side * difference));
    }
}
#endif

} // namespace

#if defined(TEST_NO_ENTRY)
extern "C" __attribute__((visibility("default"))) int notAnEntry() {
    return 0;
}
#else
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
#if defined(TEST_NULL_ENTRY)
    return nullptr;
#elif defined(TEST_PROGRAMS_EFFECT)
    auto* programs = new Programs();
    AEffect& record = programs->record;
    fillStereoRecord(record, dispatch, setParameter, getParameter, process<float>, process<double>);
    record.object = programs;
    record.numPrograms = kProgramCount;
    record.numParams = 2;
    return &record;
#else
    static AEffect record;
#if defined(TEST_SLOW_EFFECT)
    fillStereoRecord(record, dispatch, setParameter, getParameter, passThrough<float>,
                     passThrough<double>);
#else
    std::memset(&record, 0, sizeof record);
    record.magic = fourCharCode('N', 'o', 'p', 'e');
#endif
    return &record;
#endif
}
#endif
