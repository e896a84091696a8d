/*
 * Answers the record curve for the effect's current parameter positions, asking its descriptor's
 * reference curve; an unlisted effect, or one with no such curve, answers none.
 */
#include "idealcurve.h"

namespace cli {

std::optional<IdealCurve> idealCurve(const Effect& effect) {
    const fx::Descriptor* described = effect.descriptor();
    if (described == nullptr || described->referenceCurve == nullptr) {
        return std::nullopt;
    }
    const std::vector<float> positions = effect.positions();
    fx::ReferenceCurve reference;
    // The descriptor may also decline these particular positions, such as a custom curve, and then
    // there is no curve to compare.
    if (!described->referenceCurve(positions.data(), reference)) {
        return std::nullopt;
    }
    return IdealCurve{reference.title, reference.recording, reference.network};
}

} // namespace cli
