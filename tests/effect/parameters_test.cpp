// The description of the effects' parameters that every plug-in format derives its view from:
// values and positions on each scale, what counts as off, the nearest setting to a value out of
// range, and the texts.
#include "curvesdescriptor.h"
#include "effects.h"
#include "zelkdescriptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string textOf(const fx::Parameter& p, double value) {
    char text[fx::kTextLength + 8];
    std::memset(text, '#', sizeof text);
    p.format(value, text);
    EXPECT_LE(std::strlen(text), static_cast<std::size_t>(fx::kTextLength)) << text;
    return text;
}

} // namespace

// Every position a host can store gives a value that leads back to it: exactly for choices and
// toggles, within a part in a million of the scale for the rest; the off zone leads to 0 (off).
TEST(Parameters, PositionsAndValuesLeadBackToEachOther) {
    for (const fx::Descriptor* effect : fx::effects()) {
        for (int i = 0; i < effect->parameterCount; ++i) {
            const fx::Parameter& p = effect->parameters[i];
            for (int k = 0; k <= 1000; ++k) {
                const float position = fx::snapped(p, static_cast<float>(k) / 1000.0f);
                SCOPED_TRACE(std::string(effect->name) + " " + p.symbol + " at " +
                             std::to_string(position));
                const double value = fx::valueAt(p, position);
                if (p.canBeOff() && value == 0.0) {
                    EXPECT_EQ(fx::positionOf(p, value), 0.0f);
                    continue;
                }
                EXPECT_GE(value, p.minimum);
                EXPECT_LE(value, p.maximum);
                if (p.stepped()) {
                    EXPECT_EQ(fx::positionOf(p, value), position);
                } else {
                    EXPECT_NEAR(fx::positionOf(p, value), position, 1e-6);
                }
            }
        }
    }
}

// What a host may write that is not a setting: the nearest one, and a NaN the bottom.
TEST(Parameters, ValuesOutsideTheRangeAreTheNearestSetting) {
    const fx::Parameter& turnover = curves::kDescriptor.parameters[curves::kTurnover];
    const fx::Parameter& gain = curves::kDescriptor.parameters[curves::kGain];
    const fx::Parameter& curve = curves::kDescriptor.parameters[curves::kCurve];
    const fx::Parameter& mode = zelk::kDescriptor.parameters[zelk::kMode];
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const fx::Parameter* parameter;
        double written;
        double value; // of the setting it stands for
    } cases[] = {
        {&turnover, inf, 1600.0},
        {&turnover, 5000.0, 1600.0},
        {&turnover, 99.0, 0.0},
        {&turnover, -inf, 0.0},
        {&turnover, std::nan(""), 0.0},
        {&gain, 1e30, 20.0},
        {&gain, -inf, -20.0},
        {&gain, std::nan(""), -20.0},
        {&curve, 3.4, 3.0},
        {&curve, 3.5, 4.0},
        {&curve, 99.0, 20.0},
        {&curve, -7.0, 0.0},
        {&mode, 0.49, 0.0},
        {&mode, 0.5, 1.0},
        {&mode, 1e9, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.parameter->symbol) + " " + std::to_string(c.written));
        EXPECT_NEAR(fx::valueAt(*c.parameter, fx::positionOf(*c.parameter, c.written)), c.value,
                    1e-9 * std::fabs(c.value));
    }
}

// A control that can be off is off at its bottom, and a host's control of it starts there.
TEST(Parameters, TheBottomOfAControlIsOffWhereTheParameterCanBeOff) {
    for (const fx::Descriptor* effect : fx::effects()) {
        for (int i = 0; i < effect->parameterCount; ++i) {
            const fx::Parameter& p = effect->parameters[i];
            SCOPED_TRACE(p.symbol);
            const double bottom = fx::controlMinimum(p);
            if (!p.canBeOff()) {
                EXPECT_EQ(bottom, p.minimum);
                continue;
            }
            EXPECT_LE(bottom, p.minimum);
            EXPECT_EQ(fx::valueAt(p, fx::positionOf(p, bottom)), 0.0);
            EXPECT_EQ(fx::controlValue(p, 0.0), bottom);
            EXPECT_EQ(textOf(p, 0.0), "off");
        }
    }
}

// Every text a parameter shows reads back, where it reads texts, as a setting that shows the same
// text; and short names fit.
TEST(Parameters, ShownTextsReadBackAsTheSameSetting) {
    for (const fx::Descriptor* effect : fx::effects()) {
        for (int i = 0; i < effect->parameterCount; ++i) {
            const fx::Parameter& p = effect->parameters[i];
            EXPECT_LE(std::strlen(p.shortName), static_cast<std::size_t>(fx::kShortNameLength));
            EXPECT_LE(std::strlen(p.name), static_cast<std::size_t>(fx::kTextLength));
            if (p.parse == nullptr) {
                continue;
            }
            for (int k = 0; k <= 200; ++k) {
                const double value = fx::valueAt(p, static_cast<float>(k) / 200.0f);
                const std::string shown = textOf(p, value);
                SCOPED_TRACE(std::string(p.symbol) + " shows " + shown);
                double read = std::nan("");
                ASSERT_TRUE(p.parse(shown.c_str(), read));
                EXPECT_EQ(textOf(p, fx::valueAt(p, fx::positionOf(p, read))), shown);
            }
        }
    }
}
