// ZelkCurves' rule: a named curve brings its own turnover, roll-off and shelf. The core runs a
// named curve's own whatever the three positions say; what a host shows follows it (choosing a
// named curve moves the three to the curve's, moving one of them makes the curve "Custom").
#include "curvesdescriptor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace curves;

const fx::Parameter& parameter(int index) {
    return kDescriptor.parameters[index];
}

float curvePosition(int curve) {
    return fx::positionOf(parameter(kCurve), curve);
}

} // namespace

TEST(CurvesRule, ANamedCurveRunsItsOwnShape) {
    constexpr int kColumbiaLp = 13;
    float positions[kNumParams];
    fx::programPositions(kDescriptor, kColumbiaLp, positions);
    const Values named = settingsAt(positions);
    EXPECT_NEAR(named[kTurnover], cornerOf(318e-6), 1e-3);
    EXPECT_NEAR(named[kShelf], cornerOf(1590e-6), 1e-3);
    // Moved positions count for nothing while the curve is named ...
    positions[kTurnover] = 0.9f;
    positions[kShelf] = 0.0f;
    EXPECT_EQ(settingsAt(positions), named);
    // ... and for everything once it is "Custom".
    positions[kCurve] = curvePosition(kCustomCurve);
    const Values custom = settingsAt(positions);
    EXPECT_EQ(custom[kTurnover], fx::valueAt(parameter(kTurnover), 0.9f));
    EXPECT_EQ(custom[kShelf], 0.0);
    EXPECT_EQ(custom[kRolloff], named[kRolloff]);
}

TEST(CurvesRule, WhatTheHostShowsFollowsWhatRuns) {
    float positions[kNumParams];
    fx::programPositions(kDescriptor, 0, positions);
    // A named curve chosen: its own shape shows.
    positions[kCurve] = curvePosition(12); // NAB 1942: no shelf
    kDescriptor.follow(positions, kCurve);
    for (const int index : {kTurnover, kRolloff, kShelf}) {
        EXPECT_EQ(positions[index], namedPosition(12, index)) << index;
    }
    EXPECT_EQ(fx::valueAt(parameter(kShelf), positions[kShelf]), 0.0);
    // Another parameter moved: still the named curve.
    positions[kGain] = 0.7f;
    kDescriptor.follow(positions, kGain);
    EXPECT_EQ(positions[kCurve], curvePosition(12));
    // Its turnover set to its own value: still named; moved: "Custom", with the moved value.
    kDescriptor.follow(positions, kTurnover);
    EXPECT_EQ(positions[kCurve], curvePosition(12));
    positions[kTurnover] = 0.5f;
    kDescriptor.follow(positions, kTurnover);
    EXPECT_EQ(positions[kCurve], curvePosition(kCustomCurve));
    EXPECT_EQ(positions[kTurnover], 0.5f);
    // "Custom" keeps whatever shape it has.
    kDescriptor.follow(positions, kCurve);
    EXPECT_EQ(positions[kTurnover], 0.5f);
    // A whole set loaded with a named curve and a moved shelf is a custom one.
    fx::programPositions(kDescriptor, 0, positions);
    positions[kShelf] = 0.3f;
    kDescriptor.follow(positions, fx::kLoaded);
    EXPECT_EQ(positions[kCurve], curvePosition(kCustomCurve));
    EXPECT_EQ(positions[kShelf], 0.3f);
}

// The curve zelk compares a measurement with: the named curve with its mode and transfer, and
// none for a custom curve, a low cut or the vertical channel.
TEST(CurvesRule, ReferenceCurveOfTheSettings) {
    float positions[kNumParams];
    fx::ReferenceCurve reference;
    fx::programPositions(kDescriptor, 13, positions);
    ASSERT_TRUE(kDescriptor.referenceCurve(positions, reference));
    EXPECT_STREQ(reference.title, "Columbia LP playback curve");
    positions[kMode] = 1.0f;
    positions[kTransfer] = 1.0f;
    ASSERT_TRUE(kDescriptor.referenceCurve(positions, reference));
    EXPECT_STREQ(reference.title, "Columbia LP recording curve, RIAA undone first");
    for (const auto& [index, value] :
         {std::pair{kCurve, static_cast<double>(kCustomCurve)}, std::pair{kLowCut, 20.0},
          std::pair{kChannels, static_cast<double>(kVertical)}}) {
        fx::programPositions(kDescriptor, 13, positions);
        positions[index] = fx::positionOf(parameter(index), value);
        EXPECT_FALSE(kDescriptor.referenceCurve(positions, reference)) << index;
    }
}
