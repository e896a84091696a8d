/*
 * Answers lookups on descriptors. It turns a program's stored values into parameter positions, and
 * it searches the parameter table and the effect list one by one by name or identifier. Each
 * search answers the first match, or -1 or null when nothing matches.
 */
#include "descriptor.h"

#include <cstring>

namespace fx {

// `index` must be below `programCount`, and `positions` must hold `parameterCount` floats.
void programPositions(const Descriptor& effect, int index, float* positions) noexcept {
    const Program& program = effect.programs[index];
    for (int i = 0; i < effect.parameterCount; ++i) {
        positions[i] = positionOf(effect.parameters[i], program.values[i]);
    }
}

int parameterIndex(const Descriptor& effect, const char* name) noexcept {
    for (int i = 0; i < effect.parameterCount; ++i) {
        // Names must match exactly, case included; with duplicate names the lowest index wins.
        if (std::strcmp(effect.parameters[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

const Descriptor* EffectList::find(std::int32_t uniqueId) const noexcept {
    for (const Descriptor* effect : *this) {
        if (effect->uniqueId == uniqueId) {
            return effect;
        }
    }
    return nullptr;
}

const Descriptor* EffectList::find(const char* name) const noexcept {
    for (const Descriptor* effect : *this) {
        if (std::strcmp(effect->name, name) == 0) {
            return effect;
        }
    }
    return nullptr;
}

} // namespace fx
