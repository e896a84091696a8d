// Zelk's parameters, program name and texts, on Zelk objects built directly.
#include "describedeffect.h"
#include "phonoequalizer.h"
#include "zelkdescriptor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// Non-finite inputs, used to check that the parameters and the gain display cope with them.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Every byte of a HostBuffer starts as this guard, and any other byte counts as written. An effect
// that writes this same byte would go unseen.
constexpr char kGuard = '\x5A';

// A host buffer full of guard bytes; `written()` counts how far the effect wrote.
struct HostBuffer {
    // Longer than the largest field checked here, the 65-byte product string, so the byte just
    // past each field still holds the guard.
    std::array<char, 96> bytes;
    HostBuffer() { bytes.fill(kGuard); }
    char* data() { return bytes.data(); }
    std::string text() const { return std::string(bytes.data()); }
    // Counts up to the last byte that differs from the guard, so untouched bytes inside the
    // written span count as well. For example, "Gain" and its terminator give 5.
    std::size_t written() const {
        std::size_t last = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != kGuard) {
                last = i + 1;
            }
        }
        return last;
    }
    bool untouched() const { return written() == 0; }
};

// Uses a fresh buffer on each call and returns the text up to the first zero byte.
std::string display(DescribedEffect& zelk, VstInt32 index) {
    HostBuffer buffer;
    zelk.getParameterDisplay(index, buffer.data());
    return buffer.text();
}

} // namespace

// Values from 0.5 up select mode 1, and values below it select mode 0. Each value is set twice:
// once on the default mode 0 and once after mode 1 has been set, so a value that changes nothing
// shows up as a difference between the two columns.
TEST(ZelkParameters, ModeIsAThreshold) {
    const struct {
        float value;
        float fromRegular, fromInverse;
    } cases[] = {
        {-1.0f, 0, 0}, {0.0f, 0, 0},  {0.25f, 0, 0}, {0.49999997f, 0, 0},
        {0.5f, 1, 1},  {0.75f, 1, 1}, {1.0f, 1, 1},  {2.0f, 1, 1},
        {-kInf, 0, 0}, {kInf, 1, 1},  {kNaN, 0, 1}, // a NaN leaves the mode as it was
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        // A new effect for each case, so the first set always starts from the default mode 0.
        DescribedEffect zelk(zelk::kDescriptor, nullptr);
        zelk.setParameter(zelk::kMode, c.value);
        EXPECT_EQ(zelk.getParameter(zelk::kMode), c.fromRegular);
        zelk.setParameter(zelk::kMode, 1.0f);
        zelk.setParameter(zelk::kMode, c.value);
        EXPECT_EQ(zelk.getParameter(zelk::kMode), c.fromInverse);
    }
}

TEST(ZelkParameters, SliderSweepSwitchesTheModeOnce) {
    DescribedEffect zelk(zelk::kDescriptor, nullptr);
    int switches = 0;
    float previous = zelk.getParameter(zelk::kMode);
    for (int step = 1; step < 1000; ++step) { // strictly between 0 and 1
        zelk.setParameter(zelk::kMode, static_cast<float>(step) / 1000.0f);
        const float mode = zelk.getParameter(zelk::kMode);
        ASSERT_TRUE(mode == 0.0f || mode == 1.0f);
        switches += mode != previous ? 1 : 0;
        previous = mode;
    }
    EXPECT_EQ(switches, 1);
    // The last step, 0.999, leaves the mode at 1.
    EXPECT_EQ(display(zelk, zelk::kMode), "inverse");
}

// Any finite gain is stored as given, even outside 0 to 1, and the default is 0.5.
TEST(ZelkParameters, GainIsStoredUnlessNotFinite) {
    DescribedEffect zelk(zelk::kDescriptor, nullptr);
    EXPECT_EQ(zelk.getParameter(zelk::kGain), 0.5f);
    for (float value : {0.123f, 2.0f, -1.0f, 0.0f, 1.0f}) {
        zelk.setParameter(zelk::kGain, value);
        EXPECT_EQ(zelk.getParameter(zelk::kGain), value);
    }
    for (float bad : {kNaN, kInf, -kInf}) {
        zelk.setParameter(zelk::kGain, bad);
        // The last finite value stored above is 1.0, so this check holds whether a non-finite
        // value is ignored or replaced by 1.0.
        EXPECT_EQ(zelk.getParameter(zelk::kGain), 1.0f) << bad;
    }
}

// Indices 2, -1 and 1000 fall outside the two parameters. Setting one changes neither gain nor
// mode, reading one gives 0, and the text calls write no byte at all.
TEST(ZelkParameters, OtherIndicesAreIgnored) {
    DescribedEffect zelk(zelk::kDescriptor, nullptr);
    for (VstInt32 index : {2, -1, 1000}) {
        SCOPED_TRACE(testing::Message() << "index " << index);
        zelk.setParameter(index, 0.9f);
        EXPECT_EQ(zelk.getParameter(index), 0.0f);
        EXPECT_EQ(zelk.getParameter(zelk::kGain), 0.5f);
        EXPECT_EQ(zelk.getParameter(zelk::kMode), 0.0f);
        HostBuffer name, label, text;
        zelk.getParameterName(index, name.data());
        zelk.getParameterLabel(index, label.data());
        zelk.getParameterDisplay(index, text.data());
        EXPECT_TRUE(name.untouched());
        EXPECT_TRUE(label.untouched());
        EXPECT_TRUE(text.untouched());
    }
}

TEST(ZelkParameters, NamesLabelsAndModeTexts) {
    DescribedEffect zelk(zelk::kDescriptor, nullptr);
    const struct {
        const char* what;
        // The pointer type includes noexcept, so only getters declared noexcept fit these cases.
        void (DescribedEffect::*operation)(VstInt32, char*) noexcept;
        VstInt32 index;
        const char* text;
    } cases[] = {
        {"name", &DescribedEffect::getParameterName, zelk::kGain, "Gain"},
        {"name", &DescribedEffect::getParameterName, zelk::kMode, "Mode"},
        {"label", &DescribedEffect::getParameterLabel, zelk::kGain, "dB"},
        {"label", &DescribedEffect::getParameterLabel, zelk::kMode, "Zelk"},
        {"display", &DescribedEffect::getParameterDisplay, zelk::kMode, "regular"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " " << c.index);
        HostBuffer buffer;
        (zelk.*c.operation)(c.index, buffer.data());
        EXPECT_EQ(buffer.text(), c.text);
        EXPECT_EQ(buffer.written(), std::strlen(c.text) + 1); // the text and its terminator
    }
    zelk.setParameter(zelk::kMode, 1.0f);
    EXPECT_EQ(display(zelk, zelk::kMode), "inverse");
}

// The display shows gain × 40 − 20 dB. For example, 0.123 gives 4.92 − 20 = −15.08, and 2.0 gives
// 60.
TEST(ZelkParameters, GainDisplayInDecibels) {
    const struct {
        float gain;
        const char* text;
    } cases[] = {
        {0.0f, "-20"},
        {0.25f, "-10"},
        {0.5f, "0"},
        {1.0f, "20"},
        {0.123f, "-15.08"},
        {0.3f, "-8"}, // 0.3 x 40 rounds to exactly 12 in single precision
        {0.1f, "-16"},
        {2.0f, "60"},
        {-1.0f, "-60"},
        // Where "%g" needs more than the host's 8 characters, fewer significant digits.
        {0.50000006f, "1.91e-06"}, // 1.9073486e-06, "%g" 1.90735e-06
        {0.49999997f, "-1.9e-06"}, // -1.9073486e-06
        {0.4999952f, "-0.00019"},  // -0.00019264221
        {0.49999f, "-0.0004"},     // -0.00040054321
        {0.50001f, "0.000401"},    // 0.00040054321
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "gain " << c.gain);
        DescribedEffect zelk(zelk::kDescriptor, nullptr);
        zelk.setParameter(zelk::kGain, c.gain);
        HostBuffer buffer;
        zelk.getParameterDisplay(zelk::kGain, buffer.data());
        EXPECT_EQ(buffer.text(), c.text);
        // Exactly the text and one terminator are written, and nothing past them.
        EXPECT_EQ(buffer.written(), std::strlen(c.text) + 1);
    }
}

// Every gain the host can reach displays within 8 characters: the "%g" text when that fits,
// otherwise the same value with the most significant digits that do.
TEST(ZelkParameters, GainDisplayNeverExceedsTheHostLimit) {
    // A fixed seed, so every run checks the same gains.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> anyGain(-2.0f, 3.0f);
    // Each odd step moves one float up. The gap from 0.4999 to 0.5 is about 3,355 floats, so the
    // 10,000 steps cross 0.5 and run on above it.
    float nearHalf = 0.4999f;
    for (int i = 0; i < 20000; ++i) {
        // Half of them walk float by float across 0.5, where the decibel value is tiny.
        const float gain =
            i % 2 == 0 ? anyGain(random) : (nearHalf = std::nextafter(nearHalf, 1.0f));
        DescribedEffect zelk(zelk::kDescriptor, nullptr);
        zelk.setParameter(zelk::kGain, gain);
        HostBuffer buffer;
        zelk.getParameterDisplay(zelk::kGain, buffer.data());
        const std::string text = buffer.text();
        ASSERT_LE(text.size(), static_cast<std::size_t>(kVstMaxParamStrLen)) << gain;
        ASSERT_EQ(buffer.written(), text.size() + 1) << gain;

        // The product is formed in float before widening, so the reference gets the same
        // single-precision rounding as in the 0.3 case above.
        const double decibels = static_cast<double>(gain * 40.0f - 20.0f);
        char full[32];
        std::snprintf(full, sizeof full, "%g", decibels);
        if (std::strlen(full) <= static_cast<std::size_t>(kVstMaxParamStrLen)) {
            ASSERT_EQ(text, full) << gain;
            continue;
        }
        // Tries 5 digits and then fewer, keeping the first result that fits. For 1.9073486e-06,
        // "%.5g" gives 10 characters and "%.4g" gives 9, so "%.3g" with its 8 characters,
        // "1.91e-06", is chosen.
        int digits = 5;
        char shorter[32];
        for (; digits >= 1; --digits) {
            std::snprintf(shorter, sizeof shorter, "%.*g", digits, decibels);
            if (std::strlen(shorter) <= static_cast<std::size_t>(kVstMaxParamStrLen)) {
                break;
            }
        }
        ASSERT_EQ(text, shorter) << gain;
        // The shortened text must still be within 5% of the exact decibels.
        ASSERT_LT(std::fabs(std::strtod(text.c_str(), nullptr) - decibels),
                  std::fabs(decibels) * 0.05)
            << gain;
    }
}

TEST(ZelkProgram, NameIsCutTo24Characters) {
    DescribedEffect zelk(zelk::kDescriptor, nullptr);
    HostBuffer initial;
    zelk.getProgramName(initial.data());
    EXPECT_EQ(initial.text(), "Default");
    // "Default" has 7 characters, yet 25 bytes are written: the name is padded with zeros to 24
    // characters plus a terminator.
    EXPECT_EQ(initial.written(), 25u);

    zelk.setProgramName("abcdefghijklmnopqrstuvwxyz0123"); // 30 characters
    HostBuffer cut;
    zelk.getProgramName(cut.data());
    EXPECT_EQ(cut.text(), "abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(cut.written(), 25u); // 24 characters and a zero byte
    EXPECT_EQ(cut.bytes[24], '\0');
    // Nothing is written past the 25-byte field.
    EXPECT_EQ(cut.bytes[25], kGuard);

    // An empty name still fills all 25 bytes with zeros.
    zelk.setProgramName("");
    HostBuffer empty;
    zelk.getProgramName(empty.data());
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(empty.bytes[static_cast<std::size_t>(i)], '\0') << i;
    }
    EXPECT_EQ(empty.bytes[25], kGuard);
}

TEST(ZelkTexts, EffectProductAndVendor) {
    DescribedEffect zelk(zelk::kDescriptor, nullptr);
    const struct {
        const char* what;
        bool (DescribedEffect::*operation)(char*) noexcept;
        const char* text;
        std::size_t bytes;
    } cases[] = {
        {"effect name", &DescribedEffect::getEffectName, "Zelk", 33},
        {"product", &DescribedEffect::getProductString, "Zelk v1.1.0", 65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostBuffer buffer;
        // Each getter returns true and pads its field with zeros up to its size: 33 bytes for the
        // effect name and 65 for the product.
        EXPECT_TRUE((zelk.*c.operation)(buffer.data()));
        EXPECT_EQ(buffer.text(), c.text);
        for (std::size_t i = std::strlen(c.text); i < c.bytes; ++i) {
            EXPECT_EQ(buffer.bytes[i], '\0') << i;
        }
        EXPECT_EQ(buffer.bytes[c.bytes], kGuard);
    }
    // A person's name, ", " and a web address: 31 characters, then zeros up to 65 bytes.
    HostBuffer vendor;
    // The vendor text is checked only by its length and shape, not by its words.
    EXPECT_TRUE(zelk.getVendorString(vendor.data()));
    const std::string text = vendor.text();
    EXPECT_EQ(text.size(), 31u);
    EXPECT_NE(text.find(", "), std::string::npos);
    EXPECT_NE(text.find("https://"), std::string::npos);
    // The vendor field is padded to 65 bytes, like the product field.
    EXPECT_EQ(vendor.bytes[64], '\0');
    EXPECT_EQ(vendor.bytes[65], kGuard);
    EXPECT_EQ(zelk.getVendorVersion(), 1100);
}
