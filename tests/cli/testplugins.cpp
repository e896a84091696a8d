// Small libraries of the plug-in interface for the host's tests, built four ways: one exports no
// entry, one whose entry answers null, one whose entry answers a record without the interface's
// magic number, and a slow one: a valid stereo effect that passes audio through unchanged and
// takes 2 ms over every process call, so that a render can be caught in the middle.
#include "aeffect.h"

#include <chrono>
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

} // namespace

#if defined(TEST_NO_ENTRY)
extern "C" __attribute__((visibility("default"))) int notAnEntry() {
    return 0;
}
#else
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
#if defined(TEST_NULL_ENTRY)
    return nullptr;
#else
    static AEffect record;
    std::memset(&record, 0, sizeof record);
#if defined(TEST_SLOW_EFFECT)
    record.magic = kEffectMagic;
    record.dispatcher = dispatch;
    record.setParameter = setParameter;
    record.getParameter = getParameter;
    record.numInputs = 2;
    record.numOutputs = 2;
    record.flags = effFlagsCanReplacing | effFlagsCanDoubleReplacing;
    record.processReplacing = passThrough<float>;
    record.processDoubleReplacing = passThrough<double>;
#else
    record.magic = fourCharCode('N', 'o', 'p', 'e');
#endif
    return &record;
#endif
}
#endif
