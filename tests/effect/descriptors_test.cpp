// Every effect of the list as the formats and zelk rely on it: identities that tell the effects
// apart, names that fit every format, programs whose values are settings of their parameters and
// that the effect's own rules leave as they are, and a core that runs.
#include "effects.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

bool lowerCase(const char* text) {
    for (; *text != '\0'; ++text) {
        if (std::isupper(static_cast<unsigned char>(*text)) != 0 || *text == ' ') {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(Descriptors, IdentitiesTellTheEffectsApart) {
    std::set<std::string> names, shortNames;
    std::set<std::int32_t> ids;
    ASSERT_GT(fx::effects().count, 0);
    for (const fx::Descriptor* effect : fx::effects()) {
        SCOPED_TRACE(effect->name);
        EXPECT_TRUE(names.insert(effect->name).second);
        EXPECT_TRUE(shortNames.insert(effect->shortName).second);
        EXPECT_TRUE(ids.insert(effect->uniqueId).second);
        EXPECT_EQ(fx::effects().find(effect->uniqueId), effect);
        EXPECT_EQ(fx::effects().find(effect->name), effect);
        EXPECT_LE(std::strlen(effect->name), 32u); // the 2.4 interface's effect name
        EXPECT_TRUE(lowerCase(effect->shortName));
        EXPECT_GT(std::strlen(effect->description), 20u);
    }
    EXPECT_EQ(fx::effects().find("nothing of the list"), nullptr);
}

TEST(Descriptors, ParametersFitEveryFormat) {
    for (const fx::Descriptor* effect : fx::effects()) {
        SCOPED_TRACE(effect->name);
        EXPECT_LE(effect->parameterCount, fx::kMostParameters);
        std::set<std::string> symbols, names;
        for (int i = 0; i < effect->parameterCount; ++i) {
            const fx::Parameter& p = effect->parameters[i];
            SCOPED_TRACE(p.symbol);
            EXPECT_TRUE(symbols.insert(p.symbol).second);
            EXPECT_TRUE(names.insert(p.name).second);
            EXPECT_TRUE(lowerCase(p.symbol));
            EXPECT_EQ(fx::parameterIndex(*effect, p.name), i);
            EXPECT_LE(std::strlen(p.name), static_cast<std::size_t>(fx::kTextLength));
            EXPECT_LE(std::strlen(p.label), static_cast<std::size_t>(fx::kTextLength));
            EXPECT_LE(std::strlen(p.shortName), static_cast<std::size_t>(fx::kShortNameLength));
            EXPECT_GE(std::strlen(p.longName), std::strlen(p.name));
            EXPECT_LT(std::strlen(p.longName), 64u); // the 2.4 interface's properties' label
            EXPECT_NE(p.format, nullptr);
            EXPECT_LT(p.minimum, p.maximum);
            if (p.stepped()) {
                for (int c = 0; c < p.choiceCount(); ++c) {
                    EXPECT_NE(p.choices[c], nullptr);
                }
            }
        }
    }
}

// Each program's values are settings of their parameters, and a program loaded as a whole is
// left as it is by the effect's rules: what a host shows is what the program runs.
TEST(Descriptors, ProgramsAreConsistentSettings) {
    for (const fx::Descriptor* effect : fx::effects()) {
        SCOPED_TRACE(effect->name);
        ASSERT_GE(effect->programCount, 1);
        std::set<std::string> names;
        for (int program = 0; program < effect->programCount; ++program) {
            const fx::Program& p = effect->programs[program];
            SCOPED_TRACE(p.name);
            EXPECT_TRUE(names.insert(p.name).second);
            EXPECT_LE(std::strlen(p.name), 24u);
            float positions[fx::kMostParameters];
            fx::programPositions(*effect, program, positions);
            for (int i = 0; i < effect->parameterCount; ++i) {
                const fx::Parameter& parameter = effect->parameters[i];
                EXPECT_EQ(fx::snapped(parameter, positions[i]), positions[i]) << parameter.symbol;
                EXPECT_NEAR(fx::valueAt(parameter, positions[i]), p.values[i],
                            1e-6 * (parameter.maximum - parameter.minimum))
                    << parameter.symbol;
            }
            if (effect->follow != nullptr) {
                float followed[fx::kMostParameters];
                std::memcpy(followed, positions, sizeof followed);
                effect->follow(followed, fx::kLoaded);
                EXPECT_EQ(
                    std::memcmp(followed, positions,
                                sizeof(float) * static_cast<std::size_t>(effect->parameterCount)),
                    0);
            }
        }
    }
}

// A core of every effect starts at any rate and passes silence as silence, in both precisions,
// at the latency it tells.
TEST(Descriptors, CoresRunSilenceAsSilence) {
    for (const fx::Descriptor* effect : fx::effects()) {
        for (const float rate : {44100.0f, 96000.0f}) {
            SCOPED_TRACE(std::string(effect->name) + " at " + std::to_string(rate));
            std::unique_ptr<fx::Core> core(effect->create());
            ASSERT_NE(core, nullptr);
            float positions[fx::kMostParameters];
            fx::programPositions(*effect, 0, positions);
            core->start(positions, rate);
            EXPECT_GE(core->latency(rate), 0);
            std::vector<float> left(4096, 0.0f), right(4096, 0.0f);
            float* io[] = {left.data(), right.data()};
            core->process(io, io, 4096);
            std::vector<double> wideLeft(512, 0.0), wideRight(512, 0.0);
            double* wide[] = {wideLeft.data(), wideRight.data()};
            core->process(wide, wide, 512);
            for (const float x : left) {
                ASSERT_EQ(x, 0.0f);
            }
            for (const double x : wideRight) {
                ASSERT_EQ(x, 0.0);
            }
        }
    }
}
