// The factory of the ZelkCurves module: its entry creates ZelkCurves effects.
#include "zelkcurves.h"

#include <new>

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) noexcept {
    return new (std::nothrow) ZelkCurves(audioMaster);
}
