/*
 * Pairs each edition's address, name and Turtle file with its effect's parameter table and count.
 */
#include "lv2editions.h"

#include "curveparameters.h"
#include "zelkparameters.h"

namespace lv2edition {

const Edition kEditions[2] = {
    {kZelkUri, "Zelk", "Zelk.ttl", zelk::kParameters, zelk::kNumParams},
    {kCurvesUri, "ZelkCurves", "ZelkCurves.ttl", curves::kParameters, curves::kNumParams},
};

} // namespace lv2edition
