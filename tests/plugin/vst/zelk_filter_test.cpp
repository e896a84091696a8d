// The equalizer's filter and block processing, on Zelk objects built directly.
#include "describedeffect.h"
#include "phonoequalizer.h"
#include "zelkdescriptor.h"

#include "analogcurve.h"
#include "analysis.h"
#include "curvecheck.h"
#include "referencefilter.h"
#include "testsignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

// Checks the equalizer effect through its host-facing processing calls, comparing its output with
// fixed tables, an ideal playback curve and a plain reference evaluation. Each test builds an
// effect with makeZelk or directly, then feeds stereo double buffers through processInPlace, which
// routes them through either the single- or the double-precision entry point. It then inspects the
// samples or the rate of the loaded coefficient set. The tests cover impulse and sine responses at
// several rates, regular then inverse mode giving a flat gain, gain scaling, bit-exact agreement
// over random blocks, decay to exact zero, deferred rate changes and recovery after a non-finite
// sample; random data comes from fixed seeds.
enum class Precision { Single, Double };
// Label for SCOPED_TRACE messages; any value other than Single reads as double.
const char* nameOf(Precision p) {
    return p == Precision::Single ? "single" : "double";
}

// Builds an effect with no host callback. Mode 0 gives the regular curve and 1 the inverse one,
// and gain 0.5 is the 0 dB setting, as GainScalesTheInput shows (0 gives a factor of 0.1 and 1
// gives 10). The rate is taken up only at the first processed block.
std::unique_ptr<DescribedEffect> makeZelk(float rate, float mode = 0.0f, float gain = 0.5f) {
    auto zelk = std::make_unique<DescribedEffect>(zelk::kDescriptor, nullptr);
    zelk->setSampleRate(rate);
    zelk->setParameter(zelk::kMode, mode);
    zelk->setParameter(zelk::kGain, gain);
    return zelk;
}

// The rate the loaded coefficient set stands for.
float coefficientRate(DescribedEffect& zelk) {
    // The static_cast relies on the core of a zelk descriptor effect being a PhonoEqualizer. The
    // tests below show this value updates at the next processed block, not at setSampleRate.
    return static_cast<PhonoEqualizer&>(zelk.core()).coefficientRate();
}
// Overload so tests holding the unique_ptr from makeZelk can pass it directly.
float coefficientRate(const std::unique_ptr<DescribedEffect>& zelk) {
    return coefficientRate(*zelk);
}

// Processes stereo double buffers in place through either precision path.
void processInPlace(DescribedEffect& zelk, Precision precision, double* left, double* right,
                    int frames) {
    // The double path filters the caller's buffers in place, passing the same pointer array as
    // input and output.
    if (precision == Precision::Double) {
        double* channels[] = {left, right};
        zelk.processDoubleReplacing(channels, channels, frames);
        return;
    }
    // The single path narrows each sample to float, processes the copies and widens the results
    // back. The doubles written therefore hold float values, so expectations for this path must
    // allow for both conversions.
    std::vector<float> l(left, left + frames), r(right, right + frames);
    float* channels[] = {l.data(), r.data()};
    zelk.processReplacing(channels, channels, frames);
    std::copy(l.begin(), l.end(), left);
    std::copy(r.begin(), r.end(), right);
}

// Linear gain for a sine at the given frequency, at the default 0 dB gain. makeZelk runs on every
// call, so each measurement starts from a new filter with cleared state.
double measureGain(float rate, float mode, Precision precision, int frequency) {
    auto zelk = makeZelk(rate, mode);
    return host::measureSineGain(
        [&](double* left, double* right, int frames) {
            processInPlace(*zelk, precision, left, right, frames);
        },
        static_cast<int>(rate), frequency);
}

using testing_support::bitsOf;
using testing_support::noise;

} // namespace

TEST(ZelkFilter, ImpulseResponseAt44100) {
    struct Case {
        float mode;
        double expected[4];
    } const cases[] = {
        {0.0f, {0.219786, 0.215134, 0.170495, 0.138740}},
        {1.0f, {4.819478, -4.717458, 0.878972, -0.243170}},
    };
    // Each mode is run in both precisions against the same four expected samples.
    for (const Case& c : cases) {
        for (Precision precision : {Precision::Single, Precision::Double}) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << nameOf(precision));
            auto zelk = makeZelk(44100.f, c.mode);
            // The same unit impulse goes to both channels, so the channels must come out
            // identical.
            double left[4] = {1, 0, 0, 0}, right[4] = {1, 0, 0, 0};
            processInPlace(*zelk, precision, left, right, 4);
            for (int n = 0; n < 4; ++n) {
                // 5e-7 is half a unit in the sixth decimal of the tabulated figures, and it also
                // covers the float path.
                EXPECT_NEAR(left[n], c.expected[n], 5e-7) << "sample " << n;
                EXPECT_EQ(left[n], right[n]) << "sample " << n;
            }
        }
    }
    // b0 and a0 are 1: the first output is the scale itself.
    auto regular = makeZelk(44100.f, 0.0f);
    double one[] = {1.0}, other[] = {1.0};
    processInPlace(*regular, Precision::Double, one, other, 1);
    // Exact equality rather than EXPECT_NEAR, so the double path must give the scale's double
    // value bit for bit.
    EXPECT_EQ(one[0], 0.219786);
}

// Level of regular mode in dB for a sine, gain 0 dB, and the ideal playback curve.
struct LevelRow {
    // Host sample rate the row was measured at.
    float rate;
    // Regular-mode level in dB at each of the nine kFrequencies, rounded to 0.01 dB.
    double db[9];
    double curveTolerance; // of the shape relative to 1 kHz, against the ideal curve
    // Their product is the flat gain, e.g. 0.923233 × 1.147331 ≈ 1.05925 at 44.1 kHz.
    double linearAt1k[2];  // regular, inverse
};
// Indexed alongside LevelRow::db and kIdealDb; index 4 is 1 kHz, the reference point of the shape
// check.
constexpr int kFrequencies[9] = {20, 50, 100, 500, 1000, 2000, 5000, 10000, 20000};
// Zero at 1 kHz, so the entries are directly the expected shape relative to 1 kHz.
constexpr double kIdealDb[9] = {19.27, 16.95, 13.09, 2.65, 0.00, -2.59, -8.21, -13.73, -19.62};
// At 48 kHz the 20 kHz level is -19.34 dB against the ideal -19.62 dB, 0.28 off, which is exactly
// that row's curveTolerance. From 88.2 kHz up the whole curve sits higher (4.78 dB at 1 kHz), but
// its shape relative to 1 kHz gets tighter: 23.99 - 4.78 = 19.21 against 19.27 at 20 Hz.
const LevelRow kLevels[] = {
    {44100.f,
     {18.65, 16.52, 12.82, 2.12, -0.69, -3.13, -8.46, -14.17, -19.87},
     0.45,
     {0.923233, 1.147331}},
    {48000.f,
     {19.26, 17.08, 13.34, 2.75, 0.00, -2.49, -7.93, -13.58, -19.34},
     0.28,
     {1.000219, 1.059022}},
    {88200.f,
     {23.99, 21.70, 17.87, 7.44, 4.78, 2.20, -3.41, -8.94, -14.82},
     0.06,
     {1.734551, 0.610679}},
    {96000.f,
     {24.74, 22.42, 18.56, 8.12, 5.47, 2.88, -2.73, -8.26, -14.14},
     0.01,
     {1.876118, 0.564599}},
    {192000.f,
     {30.49, 28.15, 24.28, 13.84, 11.19, 8.60, 2.98, -2.54, -8.43},
     0.02,
     {3.626824, 0.292061}},
};

// Every measurement builds a new effect, so no filter state carries from one sine, mode or
// precision to the next.
TEST(ZelkFilter, SteadyStateLevelsFollowTheTables) {
    // The two scales together give +0.50 dB: inverse mode is that minus the regular level.
    const double flatDb = host::toDb(0.219786 * 4.819478);
    // Pins the product of the two first-sample scales from ImpulseResponseAt44100, so a change in
    // either constant shows up here too.
    EXPECT_NEAR(0.219786 * 4.819478, 1.0592538, 1e-7);
    for (int k = 0; k < 9; ++k) {
        // Checks that the helper curve agrees with the local table.
        EXPECT_NEAR(testing_support::idealPlaybackDb(kFrequencies[k]), kIdealDb[k], 0.005);
    }
    for (const LevelRow& row : kLevels) {
        for (Precision precision : {Precision::Single, Precision::Double}) {
            double regularDb[9];
            for (int k = 0; k < 9; ++k) {
                SCOPED_TRACE(testing::Message() << row.rate << " Hz, " << kFrequencies[k]
                                                << " Hz sine, " << nameOf(precision));
                const double regular = measureGain(row.rate, 0.0f, precision, kFrequencies[k]);
                const double inverse = measureGain(row.rate, 1.0f, precision, kFrequencies[k]);
                regularDb[k] = host::toDb(regular);
                // 0.0051 dB allows for the table's rounding to 0.01 dB plus a small margin.
                EXPECT_NEAR(regularDb[k], row.db[k], 0.0051);
                // In dB, inverse plus regular equals flatDb at every frequency, so the inverse
                // response mirrors the regular one about +0.50 dB to within 1e-4 dB.
                EXPECT_NEAR(host::toDb(inverse), flatDb - regularDb[k], 1e-4);
                // At 1 kHz the linear gains are also held to 1e-6, tighter than the dB tables.
                if (kFrequencies[k] == 1000) {
                    EXPECT_NEAR(regular, row.linearAt1k[0], 1e-6);
                    EXPECT_NEAR(inverse, row.linearAt1k[1], 1e-6);
                }
            }
            // The tolerances were read off figures rounded to 0.01 dB (the level, the level at
            // 1 kHz and the ideal curve): allow for that rounding.
            const double at1k = regularDb[4];
            // Shape check at 44.1 kHz and 20 kHz: -19.87 - (-0.69) = -19.18 dB against the ideal
            // -19.62 dB is a deviation of 0.44, inside 0.45 + 0.015.
            for (int k = 0; k < 9; ++k) {
                EXPECT_LE(std::fabs((regularDb[k] - at1k) -
                                    testing_support::idealPlaybackDb(kFrequencies[k])),
                          row.curveTolerance + 0.015)
                    << row.rate << " Hz, " << kFrequencies[k] << " Hz sine, " << nameOf(precision);
            }
        }
    }
}

// A regular effect followed by an inverse one at the same rate must equal the input times the
// product of the two scales (about 1.0592538), to within 1e-9 on noise at every curve rate.
TEST(ZelkFilter, RegularThenInverseIsFlat) {
    const double flat = 0.219786 * 4.819478;
    for (float rate : testing_support::kCurveRates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        auto regular = makeZelk(rate, 0.0f);
        auto inverse = makeZelk(rate, 1.0f);
        // The same noise goes to both channels, so the ASSERT_EQ below demands identical
        // per-channel results.
        const std::vector<double> input = noise(7, 20000);
        std::vector<double> left = input, right = input;
        processInPlace(*regular, Precision::Double, left.data(), right.data(), 20000);
        processInPlace(*inverse, Precision::Double, left.data(), right.data(), 20000);
        double worst = 0.0;
        for (std::size_t i = 0; i < input.size(); ++i) {
            worst = std::max(worst, std::fabs(left[i] - flat * input[i]));
            ASSERT_EQ(left[i], right[i]);
        }
        EXPECT_LT(worst, 1e-9);
    }
}

// Gains 0, 0.5 and 1 give factors of 0.1, 1 and 10, that is -20, 0 and +20 dB. The expected
// samples are the 44.1 kHz regular impulse response times that factor.
TEST(ZelkFilter, GainScalesTheInput) {
    struct Case {
        float gain;
        double factor;
    } const cases[] = {{0.0f, 0.1}, {0.5f, 1.0}, {1.0f, 10.0}};
    for (const Case& c : cases) {
        for (Precision precision : {Precision::Single, Precision::Double}) {
            SCOPED_TRACE(testing::Message() << "gain " << c.gain << ", " << nameOf(precision));
            auto zelk = makeZelk(44100.f, 0.0f, c.gain);
            // The right input is the negated impulse, so its output must be exactly the negated
            // left output.
            double left[] = {1.0, 0.0}, right[] = {-1.0, 0.0};
            processInPlace(*zelk, precision, left, right, 2);
            // The tolerances scale with the factor, so the allowed relative error is the same at
            // every gain.
            EXPECT_NEAR(left[0], c.factor * 0.219786, c.factor * 1e-7);
            EXPECT_NEAR(left[1], c.factor * 0.215134, c.factor * 1e-6);
            EXPECT_EQ(right[0], -left[0]);
        }
    }
    // 0 dB is exactly 1 in both paths.
    for (Precision precision : {Precision::Single, Precision::Double}) {
        auto zelk = makeZelk(44100.f);
        double left[] = {0.75}, right[] = {0.75};
        processInPlace(*zelk, precision, left, right, 1);
        // The float path is expected to equal the double product rounded once to float.
        EXPECT_EQ(left[0], precision == Precision::Double
                               ? 0.75 * 0.219786
                               : static_cast<double>(static_cast<float>(0.75 * 0.219786)));
    }
}

// The effect against the plain evaluation, on random audio in random blocks (0 included), in
// place and not, alternating precisions, with parameter, rate and resume changes between blocks.
TEST(ZelkFilter, BitExactAgainstPlainEvaluation) {
    // Mixes the tabulated rates with 32000 and 44099, which have no row in kLevels.
    const float rates[] = {44100.f, 48000.f, 88200.f, 96000.f, 192000.f, 32000.f, 44099.f};
    // The fixed seed keeps events, block sizes and audio the same on every run.
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> audio(-1.0, 1.0);
    std::uniform_int_distribution<int> blockSize(0, 700);
    // Only draws of 0 to 3 trigger an event, so about one block in five changes the rate, gain,
    // mode or state.
    std::uniform_int_distribution<int> event(0, 19);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);

    // One effect and one reference live across all 3000 blocks, so state, parameters and rate
    // carry over between blocks, and any drift between the two would show.
    DescribedEffect zelk(zelk::kDescriptor, nullptr);
    reference::PhonoEqualizer plain;
    std::vector<double> inL(700), inR(700), outL(700), outR(700), refL(700), refR(700);
    std::vector<float> finL(700), finR(700), foutL(700), foutR(700), frefL(700), frefR(700);
    for (int block = 0; block < 3000; ++block) {
        SCOPED_TRACE(testing::Message() << "block " << block);
        switch (event(random)) {
        case 0: {
            const float rate = rates[std::uniform_int_distribution<int>(0, 6)(random)];
            zelk.setSampleRate(rate);
            plain.sampleRate = rate;
            break;
        }
        case 1:
            zelk.setParameter(zelk::kGain, unit(random));
            // The reference takes the gain the effect stored, not the random draw, so both use the
            // same value whatever setParameter does with it.
            plain.gain = zelk.getParameter(zelk::kGain);
            break;
        case 2:
            // Toggles mode between 0 and 1.
            zelk.setParameter(zelk::kMode, zelk.getParameter(zelk::kMode) < 0.5f ? 1.0f : 0.0f);
            plain.mode = zelk.getParameter(zelk::kMode);
            break;
        case 3:
            zelk.resume();
            plain.clearState();
            break;
        default:
            break;
        }
        // Every 50th block has zero frames, to check that an empty block neither writes output nor
        // disturbs state.
        const int frames = block % 50 == 0 ? 0 : blockSize(random);
        const bool inPlace = random() % 2 == 0;
        const bool tiny = block % 97 == 0; // outputs near the flush threshold
        for (int i = 0; i < frames; ++i) {
            inL[i] = audio(random) * (tiny ? 1e-306 : 1.0);
            // The right channel is at half level, so a mix-up of the channels would fail.
            inR[i] = audio(random) * (tiny ? 1e-306 : 0.5);
        }
        // A coin flip picks the double or the float entry point for each block, so both paths
        // share the same filter state across switches.
        if (random() % 2 == 0) {
            plain.processDouble(inL.data(), inR.data(), refL.data(), refR.data(), frames);
            // In-place runs read from output buffers preloaded with the input; otherwise input and
            // output are separate arrays.
            std::copy(inL.begin(), inL.end(), outL.begin());
            std::copy(inR.begin(), inR.end(), outR.begin());
            double* in[] = {inPlace ? outL.data() : inL.data(), inPlace ? outR.data() : inR.data()};
            double* out[] = {outL.data(), outR.data()};
            zelk.processDoubleReplacing(in, out, frames);
            for (int i = 0; i < frames; ++i) {
                // bitsOf compares representations, so even the sign of a zero must match.
                ASSERT_EQ(bitsOf(outL[i]), bitsOf(refL[i])) << "left " << i;
                ASSERT_EQ(bitsOf(outR[i]), bitsOf(refR[i])) << "right " << i;
            }
        } else {
            // The float path gets the same audio narrowed to float, for both the reference and the
            // effect.
            for (int i = 0; i < frames; ++i) {
                finL[i] = static_cast<float>(inL[i]);
                finR[i] = static_cast<float>(inR[i]);
            }
            plain.processFloat(finL.data(), finR.data(), frefL.data(), frefR.data(), frames);
            std::copy(finL.begin(), finL.end(), foutL.begin());
            std::copy(finR.begin(), finR.end(), foutR.begin());
            float* in[] = {inPlace ? foutL.data() : finL.data(),
                           inPlace ? foutR.data() : finR.data()};
            float* out[] = {foutL.data(), foutR.data()};
            zelk.processReplacing(in, out, frames);
            for (int i = 0; i < frames; ++i) {
                ASSERT_EQ(bitsOf(foutL[i]), bitsOf(frefL[i])) << "left " << i;
                ASSERT_EQ(bitsOf(foutR[i]), bitsOf(frefR[i])) << "right " << i;
            }
        }
    }
}

// A unit impulse must die out to exact zeros within each case's window and stay there. At 192 kHz
// the tail is longer in samples (400000 to 470000) than at 44.1 kHz (85000 to 100000), and inverse
// mode may end anywhere up to 100000.
TEST(ZelkFilter, ImpulseDecaysToExactZero) {
    struct Case {
        float rate;
        float mode;
        int lastNonZeroAtLeast, lastNonZeroAtMost;
    } const cases[] = {
        {44100.f, 0.0f, 85000, 100000},
        {192000.f, 0.0f, 400000, 470000},
        {44100.f, 1.0f, 0, 100000},
    };
    constexpr int kLength = 600000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, mode " << c.mode);
        auto zelk = makeZelk(c.rate, c.mode);
        std::vector<double> left(kLength, 0.0), right(kLength, 0.0);
        left[0] = right[0] = 1.0;
        processInPlace(*zelk, Precision::Double, left.data(), right.data(), kLength);
        // Stays -1 if every output is zero; the loop keeps the last index with any non-zero value,
        // not the first zero.
        int lastNonZero = -1;
        for (int i = 0; i < kLength; ++i) {
            if (left[i] != 0.0) {
                lastNonZero = i;
            }
        }
        EXPECT_GE(lastNonZero, c.lastNonZeroAtLeast);
        EXPECT_LE(lastNonZero, c.lastNonZeroAtMost);
        // And it stays there: more silence brings nothing back.
        std::vector<double> more(1000, 0.0), other(1000, 0.0);
        // A further 1000 silent frames must give all-zero bits, so negative zeros fail too.
        processInPlace(*zelk, Precision::Double, more.data(), other.data(), 1000);
        for (double v : more) {
            ASSERT_EQ(bitsOf(v), 0u);
        }
    }
}

// At an unchanged rate, block boundaries must not disturb the filter, whether the rate has a
// fixed set or a derived one.
TEST(ZelkFilter, SmallBlocksEqualOneBlockAtAnyRate) {
    // At every rate this is exactly 500 blocks of 64.
    constexpr int kLength = 32000;
    // Mixes rates with and without a kLevels row, one of them non-integer.
    for (float rate : {32000.f, 44123.45f, 176400.f, 96000.f}) {
        std::vector<double> sine(kLength);
        for (int i = 0; i < kLength; ++i) {
            // Half-scale 1 kHz sine.
            sine[i] = 0.5 * std::sin(2.0 * 3.141592653589793 * 1000.0 * i / rate);
        }
        for (Precision precision : {Precision::Single, Precision::Double}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << nameOf(precision));
            auto whole = makeZelk(rate);
            auto pieces = makeZelk(rate);
            std::vector<double> wl = sine, wr = sine, pl = sine, pr = sine;
            processInPlace(*whole, precision, wl.data(), wr.data(), kLength);
            // kLength is a multiple of 64, so every piece is full.
            for (int start = 0; start < kLength; start += 64) {
                processInPlace(*pieces, precision, pl.data() + start, pr.data() + start, 64);
            }
            for (int i = 0; i < kLength; ++i) {
                ASSERT_EQ(bitsOf(pl[i]), bitsOf(wl[i])) << "sample " << i;
            }
            // The piecewise effect must also end on the host rate itself, including 44123.45.
            EXPECT_EQ(coefficientRate(pieces), rate);
        }
    }
}

// Every rate gets its own curve: the frequency response of the impulse response against the
// playback curve, relative to 1 kHz, and a decay to nothing in both modes.
TEST(ZelkFilter, EveryRateFollowsThePlaybackCurve) {
    for (float rate : testing_support::kCurveRates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        // One length per rate, used for both modes.
        const int frames = testing_support::settlingFrames(rate);
        for (float mode : {0.0f, 1.0f}) {
            auto zelk = makeZelk(rate, mode);
            const std::vector<double> h = testing_support::impulseResponse(
                [&](double* left, double* right, int count) {
                    processInPlace(*zelk, Precision::Double, left, right, count);
                },
                frames);
            // The loaded set stands for exactly the host rate.
            EXPECT_EQ(coefficientRate(zelk), rate);
            // The tail must be negligible in both modes; only the regular response is compared
            // with the playback curve, against a goal that depends on the rate.
            EXPECT_LT(testing_support::tailRatio(h), 1e-12) << "mode " << mode;
            if (mode == 0.0f) {
                EXPECT_LE(testing_support::curveDeviationDb(h, rate, 150),
                          testing_support::effectCurveGoalDb(rate));
            }
        }
    }
}

// Before the first block every case reports 44100. After an empty block, the positive finite rates
// up to 16777216 are taken as they are, while 16777218 (the next float above 16777216), zero,
// negative, infinite and NaN rates keep 44100.
TEST(ZelkFilter, SelectsTheSetForTheHostRate) {
    const struct {
        float hostRate, setRate;
    } cases[] = {
        {192000.f, 192000.f},
        {96000.f, 96000.f},
        {88200.f, 88200.f},
        {48000.f, 48000.f},
        {44100.f, 44100.f},
        {32000.f, 32000.f},
        {44099.f, 44099.f},
        {44123.45f, 44123.45f},
        {8000.f, 8000.f},
        {768000.f, 768000.f},
        {1.0f, 1.0f},
        {16777216.f, 16777216.f},
        {16777218.f, 44100.f},
        {0.0f, 44100.f},
        {-48000.0f, 44100.f},
        {std::numeric_limits<float>::infinity(), 44100.f},
        {std::numeric_limits<float>::quiet_NaN(), 44100.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hostRate << " Hz");
        auto zelk = makeZelk(c.hostRate);
        EXPECT_EQ(coefficientRate(zelk), 44100.f); // picked up at the next block only
        // A block of no frames writes nothing but still takes up the rate.
        double left[] = {7.0}, right[] = {7.0};
        double* channels[] = {left, right};
        // Zero frames with real buffers; the 7.0 sentinels show that nothing is written.
        zelk->processDoubleReplacing(channels, channels, 0);
        EXPECT_EQ(coefficientRate(zelk), c.setRate);
        EXPECT_EQ(left[0], 7.0);
        EXPECT_EQ(right[0], 7.0);
    }
}

// Hosts set the rate while the effect is resumed, and some never send resume at all.
TEST(ZelkFilter, RateChangeTakesEffectAtTheNextBlock) {
    // Distinct noise for the blocks before and after the rate change.
    const std::vector<double> first = noise(11, 256), second = noise(12, 256);
    // The second block is that of a fresh 48 kHz filter: new set, cleared state.
    auto fresh = makeZelk(48000.f);
    std::vector<double> fl = second, fr = second;
    // Reference: a new 48 kHz effect that processes only the second block.
    processInPlace(*fresh, Precision::Double, fl.data(), fr.data(), 256);

    for (bool resumed : {true, false}) {
        SCOPED_TRACE(resumed ? "resumed" : "never resumed");
        DescribedEffect zelk(zelk::kDescriptor, nullptr);
        // Drives the effect through the AEffect dispatcher, as a host would.
        AEffect* record = zelk.getAeffect();
        if (resumed) {
            // effMainsChanged with value 1 switches the effect on; the other pass never sends it.
            record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
        }
        std::vector<double> l = first, r = first;
        processInPlace(zelk, Precision::Double, l.data(), r.data(), 256);
        // The rate change arrives between blocks through the host opcode.
        record->dispatcher(record, effSetSampleRate, 0, 0, nullptr, 48000.f);
        EXPECT_EQ(coefficientRate(zelk), 44100.f); // not before the next block
        l = second;
        r = second;
        processInPlace(zelk, Precision::Double, l.data(), r.data(), 256);
        EXPECT_EQ(coefficientRate(zelk), 48000.f);
        for (std::size_t i = 0; i < 256; ++i) {
            // Bit-for-bit agreement with the fresh filter means the first block's state was
            // cleared when the new rate was taken up.
            ASSERT_EQ(bitsOf(l[i]), bitsOf(fl[i])) << "sample " << i;
        }
    }
}

// A run of blocks at changing rates, the same rate set again in between: each change clears
// the state once, at the next block, and from there the blocks join as if processed in one.
TEST(ZelkFilter, RateChangeMidStreamClearsOnceAndRunsOn) {
    // Each rate differs from the one before, so every entry is a change.
    const float rates[] = {176400.f, 44123.45f, 192000.f, 32000.f, 768000.f};
    // The blocks sum to 658, the noise length. The leading empty block must on its own take up the
    // new rate and clear the state.
    const int blocks[] = {0, 100, 1, 300, 257};
    DescribedEffect zelk(zelk::kDescriptor, nullptr);
    // Warm-up noise gives the filter state for the first rate change to clear.
    std::vector<double> warmUp = noise(20, 500), other = warmUp;
    processInPlace(zelk, Precision::Double, warmUp.data(), other.data(), 500);
    unsigned seed = 21;
    for (float rate : rates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        zelk.setSampleRate(rate);
        const std::vector<double> input = noise(seed++, 658);
        std::vector<double> left = input, right = input;
        int start = 0;
        for (int frames : blocks) {
            processInPlace(zelk, Precision::Double, left.data() + start, right.data() + start,
                           frames);
            EXPECT_EQ(coefficientRate(zelk), rate);
            zelk.setSampleRate(rate); // the same rate again changes nothing
            start += frames;
        }
        // A fresh effect processes all 658 frames at once; matching it means the state was cleared
        // at the change and not again at the repeated setSampleRate calls.
        auto fresh = makeZelk(rate);
        std::vector<double> fl = input, fr = input;
        processInPlace(*fresh, Precision::Double, fl.data(), fr.data(), start);
        for (int i = 0; i < start; ++i) {
            ASSERT_EQ(bitsOf(left[i]), bitsOf(fl[i])) << "sample " << i;
        }
    }
}

// A NaN or an infinity in one channel spoils the rest of that channel's block and leaves the other
// channel untouched. The spoilt channel starts again from cleared state at the next block.
TEST(ZelkFilter, NonFiniteSampleSpoilsOnlyItsOwnBlock) {
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(testing::Message() << "bad sample " << bad);
        const std::vector<double> a = noise(3, 128), b = noise(4, 128);
        auto zelk = makeZelk(44100.f);
        std::vector<double> left = a, right = a;
        left[40] = bad;
        processInPlace(*zelk, Precision::Double, left.data(), right.data(), 128);
        EXPECT_FALSE(std::isfinite(left[40]));
        // The last sample is non-finite too, so the fault runs to the end of the block.
        EXPECT_FALSE(std::isfinite(left[127]));

        // The healthy channel goes on undisturbed; the spoilt one starts afresh.
        reference::PhonoEqualizer healthy, fresh;
        std::vector<double> hl = a, hr = a;
        healthy.processDouble(hl.data(), hr.data(), hl.data(), hr.data(), 128);
        for (std::size_t i = 0; i < 128; ++i) {
            ASSERT_EQ(bitsOf(right[i]), bitsOf(hr[i])) << "sample " << i;
        }
        left = b;
        right = b;
        processInPlace(*zelk, Precision::Double, left.data(), right.data(), 128);
        hl = b;
        hr = b;
        healthy.processDouble(hl.data(), hr.data(), hl.data(), hr.data(), 128);
        std::vector<double> fl = b, fr = b;
        fresh.processDouble(fl.data(), fr.data(), fl.data(), fr.data(), 128);
        for (std::size_t i = 0; i < 128; ++i) {
            // Left must equal a fresh filter, right the uninterrupted one.
            ASSERT_EQ(bitsOf(left[i]), bitsOf(fl[i])) << "sample " << i;
            ASSERT_EQ(bitsOf(right[i]), bitsOf(hr[i])) << "sample " << i;
        }
    }
}

// The flush at the end of a decay, and tiny inputs and zeros of both signs, bit for bit against
// the plain evaluation, however the frames are split into blocks (the effect works on groups of
// frames, so each split puts the flushed values at other places in a group).
TEST(ZelkFilter, FlushBitExactInAnyBlocks) {
    constexpr std::size_t kLength = 100000; // past the end of the decay at 44.1 kHz
    std::vector<double> impulse(kLength, 0.0);
    impulse[0] = 1.0;
    std::vector<double> tiny(20000);
    // 0x1p-1030 is subnormal (below 2^-1022), 0x1.8p-1021 lies just above the smallest normal
    // double and 1e-300 is an ordinary normal value; both signs of each, and of zero, appear.
    const double values[] = {0.0,         -0.0,         0x1p-1030, -0x1p-1030,
                             0x1.8p-1021, -0x1.8p-1021, 1e-300,    -1e-300};
    std::mt19937 random(5);
    for (double& v : tiny) {
        // Seeded draw of one of the eight values for each sample.
        v = values[random() % 8];
    }
    const struct {
        const char* name;
        const std::vector<double>* input;
    } signals[] = {{"impulse", &impulse}, {"tiny values and signed zeros", &tiny}};
    // Splits of 1, 3, 4, 5 and 7 move the group boundaries to different offsets. kLength processes
    // each signal as one block, since min() caps the block at what is left.
    const std::size_t splits[] = {1, 3, 4, 5, 7, 512, kLength};
    for (const auto& signal : signals) {
        for (float mode : {0.0f, 1.0f}) {
            for (Precision precision : {Precision::Single, Precision::Double}) {
                const std::size_t length = signal.input->size();
                reference::PhonoEqualizer plain;
                plain.mode = mode;
                // The right channel gets the negated signal, so the sign handling of the flush is
                // checked as well.
                std::vector<double> expectedL = *signal.input, expectedR = *signal.input;
                for (double& v : expectedR) {
                    v = -v;
                }
                const std::vector<double> inputR = expectedR;
                // The reference runs once per signal, mode and precision as a single block, and
                // every split must reproduce it.
                if (precision == Precision::Double) {
                    plain.processDouble(expectedL.data(), expectedR.data(), expectedL.data(),
                                        expectedR.data(), static_cast<int>(length));
                } else {
                    // The float reference narrows the input the same way processInPlace does.
                    std::vector<float> l(expectedL.begin(), expectedL.end()),
                        r(expectedR.begin(), expectedR.end());
                    plain.processFloat(l.data(), r.data(), l.data(), r.data(),
                                       static_cast<int>(length));
                    std::copy(l.begin(), l.end(), expectedL.begin());
                    std::copy(r.begin(), r.end(), expectedR.begin());
                }
                for (std::size_t split : splits) {
                    SCOPED_TRACE(testing::Message()
                                 << signal.name << ", mode " << mode << ", " << nameOf(precision)
                                 << ", blocks of " << split);
                    auto zelk = makeZelk(44100.f, mode);
                    std::vector<double> left = *signal.input, right = inputR;
                    for (std::size_t start = 0; start < length; start += split) {
                        // The last block takes what is left: 100000 in blocks of 7 ends with
                        // 100000 - 14285 × 7 = 5 frames.
                        const auto frames = static_cast<int>(std::min(split, length - start));
                        processInPlace(*zelk, precision, left.data() + start, right.data() + start,
                                       frames);
                    }
                    for (std::size_t i = 0; i < length; ++i) {
                        ASSERT_EQ(bitsOf(left[i]), bitsOf(expectedL[i])) << "left " << i;
                        ASSERT_EQ(bitsOf(right[i]), bitsOf(expectedR[i])) << "right " << i;
                    }
                }
            }
        }
    }
}
