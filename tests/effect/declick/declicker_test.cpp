// The declicker through its public interface: what it repairs, what it leaves alone bit for
// bit, and that neither depends on how the host cuts the stream.
#include "declicker.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

using declick::Declicker;
using declick::Program;
using declick::Repair;
using declick::Settings;
using fixtures::Channel;
using fixtures::Stereo;

constexpr double kRate = 44100.0;

struct Outcome {
    Stereo out;
    std::vector<Repair> repairs;
    int latency = 0;
};

// The size of each block the host hands over, from the block's index.
using Blocks = std::function<int(int)>;

// Runs `in` through a fresh declicker in the precision Sample, the latency taken off (its
// output lined up with its input), in blocks of `blocks`, in place or not.
template <typename Sample>
Outcome run(
    const Stereo& in, const Settings& settings, double rate = kRate,
    const Blocks& blocks = [](int) { return 512; }, bool inPlace = false) {
    auto declicker = std::make_unique<Declicker>();
    declicker->start(settings, rate);
    Outcome result;
    result.latency = declicker->latency();
    const auto frames = static_cast<long long>(in.left.size());
    const long long total = frames + result.latency;
    result.out.left.assign(in.left.size(), 0.0);
    result.out.right.assign(in.right.size(), 0.0);
    std::vector<Sample> inL, inR, outL, outR;
    Repair taken[64];
    long long position = 0;
    for (int index = 0; position < total; ++index) {
        const int n =
            static_cast<int>(std::min<long long>(std::max(1, blocks(index)), total - position));
        inL.assign(static_cast<std::size_t>(n), Sample(0));
        inR.assign(static_cast<std::size_t>(n), Sample(0));
        for (int i = 0; i < n; ++i) {
            const long long t = position + i;
            if (t < frames) {
                inL[static_cast<std::size_t>(i)] =
                    static_cast<Sample>(in.left[static_cast<std::size_t>(t)]);
                inR[static_cast<std::size_t>(i)] =
                    static_cast<Sample>(in.right[static_cast<std::size_t>(t)]);
            }
        }
        outL.assign(static_cast<std::size_t>(n), Sample(0));
        outR.assign(static_cast<std::size_t>(n), Sample(0));
        const Sample* source[2] = {inL.data(), inR.data()};
        Sample* target[2] = {inPlace ? inL.data() : outL.data(),
                             inPlace ? inR.data() : outR.data()};
        declicker->process(source, target, n);
        for (int i = 0; i < n; ++i) {
            const long long t = position + i - result.latency;
            if (t >= 0 && t < frames) {
                result.out.left[static_cast<std::size_t>(t)] = static_cast<double>(target[0][i]);
                result.out.right[static_cast<std::size_t>(t)] = static_cast<double>(target[1][i]);
            }
        }
        for (int k; (k = declicker->takeRepairs(taken, 64)) > 0;) {
            result.repairs.insert(result.repairs.end(), taken, taken + k);
        }
        position += n;
    }
    return result;
}

Settings program(Program p) {
    return declick::programSettings(p);
}

// Whether a and b hold the same bits, as the float a host would see.
bool sameFloat(double a, double b) {
    const auto fa = static_cast<float>(a);
    const auto fb = static_cast<float>(b);
    return std::memcmp(&fa, &fb, sizeof fa) == 0;
}

// The samples of `out` that differ (as floats) from `in`, over both channels.
long long changed(const Stereo& in, const Stereo& out) {
    long long n = 0;
    for (std::size_t i = 0; i < in.left.size(); ++i) {
        n += !sameFloat(in.left[i], out.left[i]);
        n += !sameFloat(in.right[i], out.right[i]);
    }
    return n;
}

double energy(const Channel& a, const Channel& b, long long from, long long to) {
    double e = 0.0;
    for (long long i = from; i < to; ++i) {
        const double d = a[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i)];
        e += d * d;
    }
    return e;
}

double decibels(double ratio) {
    return 10.0 * std::log10(ratio);
}

Stereo music(long long frames) {
    return Stereo{fixtures::tones(frames, 1), fixtures::tones(frames, 2)};
}

// Every sample of both channels outside [from, to) (and outside [from2, to2)) is the input's
// bit for bit.
void expectUntouchedOutside(const Stereo& in, const Stereo& out, long long from, long long to,
                            long long from2 = 0, long long to2 = 0) {
    long long differing = 0;
    for (long long i = 0; i < static_cast<long long>(in.left.size()); ++i) {
        if ((i >= from && i < to) || (i >= from2 && i < to2)) {
            continue;
        }
        const auto k = static_cast<std::size_t>(i);
        differing += !sameFloat(in.left[k], out.left[k]) + !sameFloat(in.right[k], out.right[k]);
    }
    EXPECT_EQ(differing, 0) << "samples changed outside [" << from << ", " << to << ")";
}

TEST(Declicker, LatencyIsFixedForTheRateAndOutputLinesUpWithInput) {
    struct Case {
        double rate;
    };
    for (const Case c : {Case{44100.0}, Case{48000.0}, Case{96000.0}, Case{192000.0}}) {
        SCOPED_TRACE(c.rate);
        Declicker d;
        d.start(program(Program::LP), c.rate);
        const int latency = d.latency();
        EXPECT_GT(latency, 0);
        // Neither the program nor a change of settings moves it.
        d.start(program(Program::SeventyEight), c.rate);
        EXPECT_EQ(d.latency(), latency);
        d.change(program(Program::Crackle));
        EXPECT_EQ(d.latency(), latency);
        // Between 20 and 60 ms, whatever the rate.
        EXPECT_GE(latency, 0.020 * c.rate);
        EXPECT_LE(latency, 0.060 * c.rate);
    }
    // Music without clicks comes out exactly latency() frames later (run() takes it off).
    const Stereo in = music(44100);
    const Outcome r = run<float>(in, program(Program::LP));
    EXPECT_EQ(changed(in, r.out), 0);
    EXPECT_TRUE(r.repairs.empty());
}

TEST(Declicker, OneSampleImpulseIsRepaired) {
    Stereo in = music(44100);
    const Stereo clean = in;
    const long long at = 20000;
    in.left[at] += 0.3;
    const Outcome r = run<float>(in, program(Program::LP));
    const double before = energy(in.left, clean.left, at - 10, at + 10);
    const double after = energy(r.out.left, clean.left, at - 10, at + 10);
    EXPECT_LT(decibels(after / before), -30.0);
    expectUntouchedOutside(in, r.out, at - 5, at + 6);
    ASSERT_EQ(r.repairs.size(), 1u);
    EXPECT_EQ(r.repairs[0].channel, 0);
    EXPECT_LE(r.repairs[0].start, at);
    EXPECT_GT(r.repairs[0].start + r.repairs[0].length, at);
    EXPECT_NEAR(r.repairs[0].peak, 0.3, 0.02);
}

TEST(Declicker, FiveMillisecondPopIsRepaired) {
    Stereo in = music(88200);
    const Stereo clean = in;
    const long long at = 40000;
    const int length = 221; // 5 ms
    fixtures::addClick(in.right, at, length, 2, -0.5);
    const Outcome r = run<float>(in, program(Program::SeventyEight));
    const double before = energy(in.right, clean.right, at, at + length);
    const double after = energy(r.out.right, clean.right, at, at + length);
    EXPECT_LT(decibels(after / before), -20.0);
    // Nothing moves farther than 1 ms from the pop, nor in the other channel.
    expectUntouchedOutside(in, r.out, at - 44, at + length + 44);
    EXPECT_EQ(changed(Stereo{in.left, in.left}, Stereo{r.out.left, r.out.left}), 0);
}

TEST(Declicker, CrackleBurstIsRepaired) {
    Stereo in = music(44100);
    const Stereo clean = in;
    // 30 tiny clicks of one to four samples in 100 ms, at -35 to -25 dBFS, in both channels.
    fixtures::Noise noise(7);
    const long long from = 15000;
    for (int k = 0; k < 30; ++k) {
        const long long at = from + k * 147 + static_cast<long long>(40.0 * (1.0 + noise.next()));
        const int length = 1 + static_cast<int>(2.0 * (1.0 + noise.next()));
        const double peak =
            (noise.next() > 0 ? 1.0 : -1.0) * (0.02 + 0.03 * (1.0 + noise.next()) / 2);
        fixtures::addClick(k % 2 == 0 ? in.left : in.right, at, length, 1, peak);
    }
    const Outcome r = run<float>(in, program(Program::Crackle));
    const long long to = from + 30 * 147 + 100;
    const double before =
        energy(in.left, clean.left, from, to) + energy(in.right, clean.right, from, to);
    const double after =
        energy(r.out.left, clean.left, from, to) + energy(r.out.right, clean.right, from, to);
    EXPECT_LT(decibels(after / before), -20.0);
    EXPECT_GE(r.repairs.size(), 25u);
    expectUntouchedOutside(in, r.out, from - 10, to);
}

TEST(Declicker, AttacksOfTheMusicAreLeftAloneBitForBit) {
    struct Case {
        const char* name;
        std::function<void(Channel&)> add;
    };
    const Case cases[] = {
        {"drum hit", [](Channel& x) { fixtures::addDrumHit(x, 30000, 0.5, 3); }},
        {"plucked string", [](Channel& x) { fixtures::addPluck(x, 30000, 100, 0.6, 4); }},
        {"piano attack", [](Channel& x) { fixtures::addPianoNote(x, 30000, 0.4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stereo in = music(88200);
        c.add(in.left);
        c.add(in.right);
        for (Program p : {Program::LP, Program::SeventyEight}) {
            SCOPED_TRACE(declick::programName(p));
            const Outcome r = run<float>(in, program(p));
            EXPECT_EQ(changed(in, r.out), 0);
            EXPECT_TRUE(r.repairs.empty());
        }
    }
}

TEST(Declicker, ClickInOneChannelOfAMonoRecordIsRepairedFromTheOther) {
    // The same music in both channels, the right 1 dB lower, with a drum hit (which the model
    // alone cannot carry through a gap); a 2 ms click on the left only, at the hit.
    Channel mono = fixtures::tones(88200, 1);
    fixtures::addDrumHit(mono, 40000, 0.4, 5);
    Stereo clean{mono, mono};
    for (double& v : clean.right) {
        v *= 0.8912509381337456;
    }
    const long long at = 40150;
    const int length = 88;
    Stereo in = clean;
    fixtures::addClick(in.left, at, length, 2, 0.4);
    const Outcome linked = run<float>(in, program(Program::SeventyEight));
    const double before = energy(in.left, clean.left, at, at + length);
    const double after = energy(linked.out.left, clean.left, at, at + length);
    EXPECT_LT(decibels(after / before), -40.0);
    EXPECT_EQ(changed(Stereo{in.right, in.right}, Stereo{linked.out.right, linked.out.right}), 0);

    // Without the other channel's music (stereo that differs), the same click is repaired from
    // the model alone, far less well.
    Stereo apart = in;
    apart.right = fixtures::tones(88200, 9);
    const Outcome alone = run<float>(apart, program(Program::SeventyEight));
    const double single = energy(alone.out.left, clean.left, at, at + length);
    EXPECT_GT(decibels(single / after), 15.0);
}

TEST(Declicker, OutputDoesNotDependOnBlockSizeOrInPlaceUse) {
    Stereo in = music(66150);
    fixtures::addClick(in.left, 10000, 30, 1, 0.3);
    fixtures::addClick(in.right, 10400, 3, 1, -0.2);
    fixtures::addClick(in.left, 31000, 200, 3, -0.6);
    fixtures::addDrumHit(in.right, 45000, 0.4, 8);
    const Outcome reference = run<float>(in, program(Program::SeventyEight));
    ASSERT_GE(reference.repairs.size(), 3u);
    struct Case {
        const char* name;
        Blocks blocks;
        bool inPlace;
    };
    fixtures::Noise noise(11);
    std::vector<int> sizes;
    for (int k = 0; k < 4000; ++k) {
        sizes.push_back(1 + static_cast<int>(700.0 * (1.0 + noise.next())));
    }
    const Case cases[] = {
        {"1", [](int) { return 1; }, false},
        {"7", [](int) { return 7; }, false},
        {"4096", [](int) { return 4096; }, false},
        {"irregular", [&](int i) { return sizes[static_cast<std::size_t>(i) % sizes.size()]; },
         false},
        {"in place, 333", [](int) { return 333; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r =
            run<float>(in, program(Program::SeventyEight), kRate, c.blocks, c.inPlace);
        EXPECT_EQ(changed(reference.out, r.out), 0);
        ASSERT_EQ(r.repairs.size(), reference.repairs.size());
        for (std::size_t k = 0; k < r.repairs.size(); ++k) {
            EXPECT_EQ(r.repairs[k].start, reference.repairs[k].start);
            EXPECT_EQ(r.repairs[k].channel, reference.repairs[k].channel);
            EXPECT_EQ(r.repairs[k].length, reference.repairs[k].length);
            EXPECT_EQ(r.repairs[k].peak, reference.repairs[k].peak);
        }
    }
}

TEST(Declicker, FloatAndDoublePathsAgreeAndPassTheirOwnBits) {
    Stereo in = music(44100);
    // Values that a float cannot hold: the double path must hand them back bit for bit.
    for (double& v : in.left) {
        v += 1e-12;
    }
    fixtures::addClick(in.left, 20000, 12, 1, 0.25);
    const Outcome d = run<double>(in, program(Program::LP));
    const Outcome f = run<float>(in, program(Program::LP));
    ASSERT_EQ(d.repairs.size(), 1u);
    ASSERT_EQ(f.repairs.size(), 1u);
    long long doubleChanged = 0;
    for (std::size_t i = 0; i < in.left.size(); ++i) {
        doubleChanged += in.left[i] != d.out.left[i];
        doubleChanged += in.right[i] != d.out.right[i];
    }
    EXPECT_EQ(doubleChanged, d.repairs[0].length);
    // The float path runs the same double arithmetic on the float input: where the inputs
    // round alike it gives the double path's result, rounded.
    for (std::size_t i = 0; i < in.left.size(); ++i) {
        EXPECT_NEAR(f.out.left[i], d.out.left[i], 1e-6) << i;
    }
}

TEST(Declicker, RemovedOutputIsWhatWasTakenOutAndZeroElsewhere) {
    Stereo in = music(44100);
    fixtures::addClick(in.right, 15000, 40, 2, 0.4);
    Settings removed = program(Program::LP);
    removed.removed = true;
    const Outcome restored = run<double>(in, program(Program::LP));
    const Outcome taken = run<double>(in, removed);
    long long nonzero = 0;
    for (std::size_t i = 0; i < in.left.size(); ++i) {
        EXPECT_EQ(taken.out.left[i], 0.0);
        if (taken.out.right[i] != 0.0) {
            ++nonzero;
        }
        EXPECT_NEAR(restored.out.right[i] + taken.out.right[i], in.right[i], 1e-15);
    }
    ASSERT_EQ(taken.repairs.size(), 1u);
    EXPECT_EQ(nonzero, taken.repairs[0].length);
}

TEST(Declicker, RecoversFromNonFiniteInputAndNeverMakesItFromFiniteInput) {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    Stereo in = music(4 * 44100);
    // 50 ms of NaN and infinities in both channels, then music again with a click 1 s later.
    for (long long i = 44100; i < 44100 + 2205; ++i) {
        in.left[static_cast<std::size_t>(i)] = i % 3 == 0 ? kInf : kNaN;
        in.right[static_cast<std::size_t>(i)] = i % 2 == 0 ? -kInf : kNaN;
    }
    const long long at = 44100 + 2205 + 44100;
    const Stereo clean = in;
    fixtures::addClick(in.left, at, 20, 1, 0.3);
    const Outcome r = run<float>(in, program(Program::SeventyEight));
    for (std::size_t i = 0; i < in.left.size(); ++i) {
        if (std::isfinite(in.left[i])) {
            ASSERT_TRUE(std::isfinite(r.out.left[i])) << i;
        }
        if (std::isfinite(in.right[i])) {
            ASSERT_TRUE(std::isfinite(r.out.right[i])) << i;
        }
    }
    const double before = energy(in.left, clean.left, at, at + 20);
    const double after = energy(r.out.left, clean.left, at, at + 20);
    EXPECT_LT(decibels(after / before), -20.0);
    // Nothing but the click changes, before the non-finite stretch or after it.
    expectUntouchedOutside(in, r.out, 44100 - 5, 44100 + 2205 + 5, at - 10, at + 30);
}

TEST(Declicker, OddRatesAndSettingsAreHandled) {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    Stereo in = music(20000);
    fixtures::addClick(in.left, 9000, 5, 1, 0.3);
    struct Case {
        const char* name;
        double rate;
        Settings settings;
    };
    const Case cases[] = {
        {"zero rate", 0.0, program(Program::LP)},
        {"NaN rate", kNaN, program(Program::LP)},
        {"rate above the most", 1.5e6, program(Program::LP)},
        {"NaN settings", kRate, Settings{kNaN, kNaN, kNaN, false}},
        {"settings out of range", kRate, Settings{-50.0, 1e9, 1e9, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run<float>(in, c.settings, c.rate);
        EXPECT_GT(r.latency, 0);
        for (std::size_t i = 0; i < in.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(r.out.left[i]) && std::isfinite(r.out.right[i]));
        }
    }
    // A rate that cannot be is run as 44.1 kHz.
    Declicker d;
    d.start(program(Program::LP), kNaN);
    const int fallback = d.latency();
    d.start(program(Program::LP), kRate);
    EXPECT_EQ(d.latency(), fallback);
}

TEST(Declicker, RepairLogCountsWhatItCouldNotHold) {
    // More clicks than the log holds: taken block by block, every repair is seen; taken only at
    // the end, the log holds the first 4096 in order and counts the others as lost.
    Stereo in = music(12 * 44100);
    for (long long at = 2000; at + 2000 < static_cast<long long>(in.left.size()); at += 80) {
        fixtures::addClick((at / 80) % 2 == 0 ? in.left : in.right, at, 2, 1, 0.3);
    }
    const Outcome everything = run<float>(in, program(Program::Crackle));
    ASSERT_GT(everything.repairs.size(), 4096u);

    auto d = std::make_unique<Declicker>();
    d->start(program(Program::Crackle), kRate);
    std::vector<float> l(in.left.begin(), in.left.end()), r(in.right.begin(), in.right.end());
    l.resize(l.size() + static_cast<std::size_t>(d->latency()), 0.0f);
    r.resize(l.size(), 0.0f);
    const float* source[2] = {l.data(), r.data()};
    float* target[2] = {l.data(), r.data()};
    d->process(source, target, static_cast<int>(l.size()));
    std::vector<Repair> held(8192);
    const int taken = d->takeRepairs(held.data(), static_cast<int>(held.size()));
    EXPECT_EQ(taken, 4096);
    EXPECT_EQ(d->lostRepairs(), static_cast<long long>(everything.repairs.size()) - taken);
    for (int k = 0; k < taken; ++k) {
        const auto i = static_cast<std::size_t>(k);
        EXPECT_EQ(held[i].start, everything.repairs[i].start);
        EXPECT_EQ(held[i].channel, everything.repairs[i].channel);
    }
    EXPECT_EQ(d->takeRepairs(held.data(), 8192), 0);
}

} // namespace
