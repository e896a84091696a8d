// The effects a build offers, in a fixed order: the plug-in formats and zelk iterate over them.
// The list is made by the build (zelk_effect_list in cmake/effects.cmake) from the effects'
// folders under effect/, so adding an effect is a folder and one more name in
// effect/CMakeLists.txt.
#pragma once

#include "descriptor.h"

namespace fx {

const EffectList& effects() noexcept;

} // namespace fx
