// A host-style soak of the built plug-in, loaded through its entry point. For each seed one
// instance lives through a random host session: sample rates supported, unsupported and odd,
// blocks of 0 to 8192 frames, gain and mode changed between blocks, both precisions, in-place
// and separate buffers, silence, full-scale noise, DC, impulses and now and then a NaN or an
// infinite sample. Every block is checked against a plain evaluation of the filter and against
// what a host expects of any plug-in.
//
// ZELK_TORTURE_SEEDS sets the number of seeds (default 24); scripts/torture.sh runs more.
#include "loadedplugin.h"
#include "plugininstance.h"
#include "recordinghost.h"
#include "referencefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

namespace {

// This is the largest block a session sends. It is also the block size given to the effect and the
// frame capacity of each guarded channel.
constexpr int kMaxFrames = 8192;
constexpr int kGuard = 16; // samples before and after each channel's frames
// Every byte of a guard region holds this pattern, so any write that changes a guard byte is
// detected.
constexpr unsigned char kGuardByte = 0xA5;
// The two scales, picked by mode, turn the subnormal threshold into the least nonzero output
// allowed in double precision.
constexpr double kRegularScale = 0.219786;
constexpr double kInverseScale = 4.819478;
// hostChanges picks from these rates at random. The list includes common, uncommon and fractional
// rates.
constexpr float kRates[] = {44100.0f, 48000.0f,  88200.0f,  96000.0f,  192000.0f, 44123.45f,
                            22050.0f, 32000.0f,  176400.0f, 8000.0f,   11025.0f,  384000.0f,
                            47999.0f, 96000.01f, 64000.0f,  352800.0f, 16000.0f,  24000.0f};

// std::atoi gives 0 for text that is not a number, so "abc" and "-5" both fall back to 24, while
// "100" gives 100.
int seedCount() {
    const char* text = std::getenv("ZELK_TORTURE_SEEDS");
    const int seeds = text != nullptr ? std::atoi(text) : 24;
    return seeds > 0 ? seeds : 24;
}

enum class Signal { Silence, Noise, Dc, Impulses, NonFinite };

template <typename Sample>
bool sameBits(Sample a, Sample b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Counts of what the run checked, printed at the end.
struct Tally {
    long long seeds = 0;
    long long blocks = 0;
    long long samples = 0;
    long long nonFiniteBlocks = 0;
    // This counts finite, non-empty blocks that directly follow a block with a non-finite input.
    long long recoveries = 0;
    long long decays = 0;
};

// One channel with guard samples before and after the frames.
template <typename Sample>
class GuardedChannel {
public:
    // Each channel holds 8192 + 2 × 16 = 8224 samples.
    GuardedChannel()
        : storage(static_cast<std::size_t>(kMaxFrames + 2 * kGuard)) {}

    // The pattern fills the frames region too, so every frame past the written count stays
    // checkable.
    void fillGuards() { std::memset(storage.data(), kGuardByte, storage.size() * sizeof(Sample)); }
    Sample* frames() { return storage.data() + kGuard; }

    // True when nothing outside the first `count` frames was written.
    bool guardsIntact(int count) const {
        // As an example, for float with count 10, bytes 0 to 63 and bytes from (16 + 10) × 4 = 104
        // to the end must all still hold the pattern.
        const auto* bytes = reinterpret_cast<const unsigned char*>(storage.data());
        const std::size_t before = kGuard * sizeof(Sample);
        const std::size_t after = (kGuard + static_cast<std::size_t>(count)) * sizeof(Sample);
        for (std::size_t i = 0; i < before; ++i) {
            if (bytes[i] != kGuardByte) {
                return false;
            }
        }
        for (std::size_t i = after; i < storage.size() * sizeof(Sample); ++i) {
            if (bytes[i] != kGuardByte) {
                return false;
            }
        }
        return true;
    }

private:
    std::vector<Sample> storage;
};

// Drives one instance through one seeded session and keeps the reference filter plain in step with
// every change, so that each block's output can be compared bit for bit.
class Session {
public:
    Session(unsigned seed, host::RecordingHost& recorder, Tally& counts)
        : random(seed)
        , tally(counts) {
        // If create returns null, zelk stays empty and opened() is false. The caller must then not
        // call run(), which uses zelk without a check.
        AEffect* effect = recorder.create(testing_support::pluginEntry());
        if (effect != nullptr) {
            zelk = std::make_unique<host::PluginInstance>(effect);
        }
    }

    bool opened() const { return zelk != nullptr; }

    void run(int blocks) {
        // The order is open, then rate, then block size, then resume, as a host does before its
        // first processing call.
        zelk->dispatch(effOpen);
        zelk->dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        zelk->dispatch(effSetBlockSize, 0, kMaxFrames);
        zelk->resume();
        // The loop stops after the first failure, so one fault does not cascade into many
        // messages.
        for (int block = 0; block < blocks && !::testing::Test::HasFailure(); ++block) {
            hostChanges();
            const Signal signal = pickSignal();
            const int frames = pickFrames();
            if (chance(0.5)) {
                processBlock<float>(signal, frames);
            } else {
                processBlock<double>(signal, frames);
            }
        }
        if (chance(0.5) && !::testing::Test::HasFailure()) {
            decayToZero();
        }
        zelk->suspend();
        EXPECT_EQ(zelk->close(), 1);
        ++tally.seeds;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; }
    // Both bounds are included.
    int uniformInt(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    }
    double uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    }

    // Between blocks, as a host's automation and transport do.
    void hostChanges() {
        // About 10% of blocks change the rate, and plain is given the same rate.
        if (chance(0.1)) {
            const float rate = kRates[uniformInt(0, static_cast<int>(std::size(kRates)) - 1)];
            zelk->setSampleRate(rate);
            plain.sampleRate = rate;
        }
        if (chance(0.25)) {
            // These values include ones outside [0, 1] and non-finite ones, to test how the effect
            // stores them.
            const float values[] = {0.0f,
                                    0.5f,
                                    1.0f,
                                    static_cast<float>(uniform(0.0, 1.0)),
                                    static_cast<float>(uniform(-0.25, 1.25)),
                                    std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity()};
            zelk->setParameter(0, values[uniformInt(0, static_cast<int>(std::size(values)) - 1)]);
        }
        if (chance(0.15)) {
            // 0.4999 and 0.5 lie on the two sides of the mode threshold of 0.5 that processBlock
            // uses.
            const float values[] = {0.0f,
                                    1.0f,
                                    0.4999f,
                                    0.5f,
                                    static_cast<float>(uniform(0, 1)),
                                    std::numeric_limits<float>::quiet_NaN()};
            zelk->setParameter(1, values[uniformInt(0, static_cast<int>(std::size(values)) - 1)]);
        }
        if (chance(0.03)) {
            zelk->suspend();
            zelk->resume();
            // The effect's suspend and resume is mirrored by clearing the reference state, since
            // the outputs are compared bit for bit.
            plain.clearState();
        }
        // The plain evaluation takes the parameters as the effect stored them.
        plain.gain = zelk->getParameter(0);
        plain.mode = zelk->getParameter(1);
    }

    Signal pickSignal() {
        // Cumulative thresholds give NonFinite 3%, Silence 22%, Noise 35%, Dc 20% and Impulses
        // 20%.
        const double p = uniform(0.0, 1.0);
        if (p < 0.03) {
            return Signal::NonFinite;
        }
        if (p < 0.25) {
            return Signal::Silence;
        }
        if (p < 0.6) {
            return Signal::Noise;
        }
        return p < 0.8 ? Signal::Dc : Signal::Impulses;
    }

    int pickFrames() {
        // This gives 5% extremes (0 or 8192 frames, evenly split), 40% from 1 to 64, 40% from 65
        // to 1024 and 15% from 1025 to 8192.
        const double p = uniform(0.0, 1.0);
        if (p < 0.05) {
            return chance(0.5) ? 0 : kMaxFrames;
        }
        if (p < 0.45) {
            return uniformInt(1, 64);
        }
        return p < 0.85 ? uniformInt(65, 1024) : uniformInt(1025, kMaxFrames);
    }

    template <typename Sample>
    void fill(Sample* samples, int frames, Signal signal) {
        // The level is drawn on every call, whatever the signal, and is used only for Dc, which
        // repeats it in every frame.
        const auto level = static_cast<Sample>(uniform(-1.0, 1.0));
        for (int i = 0; i < frames; ++i) {
            switch (signal) {
            case Signal::Silence:
                samples[i] = 0;
                break;
            case Signal::Noise:
            case Signal::NonFinite:
                samples[i] = static_cast<Sample>(uniform(-1.0, 1.0));
                break;
            case Signal::Dc:
                samples[i] = level;
                break;
            case Signal::Impulses:
                // About 1% of the frames get an impulse of +1 or -1, each sign equally likely.
                samples[i] = chance(0.01) ? static_cast<Sample>(chance(0.5) ? 1 : -1) : 0;
                break;
            }
        }
        // Only 70% of NonFinite fills get a bad sample; the rest stay finite noise. This is why
        // finiteInput is computed from the samples themselves.
        if (signal == Signal::NonFinite && frames > 0 && chance(0.7)) {
            const Sample bad[] = {std::numeric_limits<Sample>::quiet_NaN(),
                                  std::numeric_limits<Sample>::infinity(),
                                  -std::numeric_limits<Sample>::infinity()};
            samples[uniformInt(0, frames - 1)] = bad[uniformInt(0, 2)];
        }
    }

    template <typename Sample>
    void processBlock(Signal signal, int frames) {
        GuardedChannel<Sample> in[2], out[2];
        const bool inPlace = chance(0.3);
        for (int c = 0; c < 2; ++c) {
            in[c].fillGuards();
            out[c].fillGuards();
            fill(in[c].frames(), frames, signal);
            // A separate output starts with garbage, as a host's buffers may.
            for (int i = 0; i < frames && !inPlace; ++i) {
                out[c].frames()[i] = static_cast<Sample>(uniform(-9.0, 9.0));
            }
        }
        if (signal == Signal::NonFinite && chance(0.2)) {
            // Both channels broken at once.
            fill(in[1].frames(), frames, signal);
        }
        std::vector<Sample> sent[2], want[2];
        for (int c = 0; c < 2; ++c) {
            // The input is copied before processing, because in-place processing overwrites it.
            sent[c].assign(in[c].frames(), in[c].frames() + frames);
            want[c].assign(sent[c].size(), Sample(0));
        }
        bool finiteInput = true;
        for (int c = 0; c < 2; ++c) {
            for (Sample v : sent[c]) {
                finiteInput = finiteInput && std::isfinite(v);
            }
        }

        Sample* inputs[] = {in[0].frames(), in[1].frames()};
        Sample* outputs[] = {out[0].frames(), out[1].frames()};
        // This is where the effect's output lands, checked below: the input channels when
        // processing in place, otherwise the output channels.
        GuardedChannel<Sample>* written = inPlace ? in : out;
        // The mode is read before processing. It is the value read back from the effect in
        // hostChanges, so the effect and plain agree on it.
        const bool inverse = plain.mode >= 0.5f;
        if constexpr (std::is_same_v<Sample, float>) {
            zelk->processReplacing(inputs, inPlace ? inputs : outputs, frames);
            plain.processFloat(sent[0].data(), sent[1].data(), want[0].data(), want[1].data(),
                               frames);
        } else {
            zelk->processDoubleReplacing(inputs, inPlace ? inputs : outputs, frames);
            plain.processDouble(sent[0].data(), sent[1].data(), want[0].data(), want[1].data(),
                                frames);
        }

        const char* precision = std::is_same_v<Sample, float> ? "float" : "double";
        SCOPED_TRACE(testing::Message()
                     << "block " << tally.blocks << ", " << precision << ", " << frames
                     << " frames, rate " << plain.sampleRate << ", gain " << plain.gain << ", mode "
                     << plain.mode << (inPlace ? ", in place" : ", separate"));
        for (int c = 0; c < 2; ++c) {
            // On failure, the ASSERT returns from processBlock. run() then sees HasFailure and
            // stops.
            ASSERT_TRUE(written[c].guardsIntact(frames)) << "written outside the frames, " << c;
            if (!inPlace) {
                ASSERT_TRUE(in[c].guardsIntact(frames)) << "input guards written, channel " << c;
                // With separate buffers the effect must leave its input bit-identical.
                ASSERT_TRUE(std::equal(sent[c].begin(), sent[c].end(), in[c].frames(),
                                       [](Sample a, Sample b) { return sameBits(a, b); }))
                    << "input written, channel " << c;
            }
            const Sample* result = written[c].frames();
            const double scale = inverse ? kInverseScale : kRegularScale;
            const double smallest = scale * 0x1p-1021; // the least output of a normal state
            for (int i = 0; i < frames; ++i) {
                const Sample expected = want[c][static_cast<std::size_t>(i)];
                if constexpr (std::is_same_v<Sample, double>) {
                    // This is checked in double precision only. Any nonzero output below scale ×
                    // 2^-1021 counts as a subnormal filter state.
                    if (result[i] != 0 && std::fabs(result[i]) < smallest) {
                        FAIL() << "subnormal filter state at frame " << i << ", channel " << c
                               << ": " << result[i];
                    }
                }
                // The output must match the reference bit for bit, including where NaNs appear.
                if (!sameBits(result[i], expected)) {
                    FAIL() << "frame " << i << ", channel " << c << ": " << result[i]
                           << ", plain evaluation " << expected;
                }
                // finiteInput covers both channels, so a bad sample in one channel also exempts
                // the other channel from this check.
                if (finiteInput && !std::isfinite(result[i])) {
                    FAIL() << "non-finite output for finite input at frame " << i << ", channel "
                           << c << (lastBlockNonFinite ? " (block after a non-finite one)" : "");
                }
            }
        }
        // A block of 0 frames does not count as a recovery.
        if (lastBlockNonFinite && finiteInput && frames > 0) {
            ++tally.recoveries;
        }
        lastBlockNonFinite = !finiteInput;
        tally.nonFiniteBlocks += finiteInput ? 0 : 1;
        ++tally.blocks;
        tally.samples += 2LL * frames;
    }

    // Silence after whatever came before must reach exact zeros on both channels, and stay there.
    void decayToZero() {
        // The limit of 2^23 frames allows 2048 blocks of 4096 frames.
        constexpr int kBlock = 4096;
        constexpr long long kLimit = 1LL << 23;
        std::vector<double> left(kBlock), right(kBlock), plainLeft(kBlock), plainRight(kBlock);
        double* channels[] = {left.data(), right.data()};
        long long frames = 0;
        bool silent = false;
        while (!silent && frames < kLimit) {
            std::fill(left.begin(), left.end(), 0.0);
            std::fill(right.begin(), right.end(), 0.0);
            zelk->processDoubleReplacing(channels, channels, kBlock);
            std::vector<double> zeros(kBlock, 0.0);
            // The reference gets fresh zero inputs through separate buffers, while the effect
            // processes in place.
            plain.processDouble(zeros.data(), zeros.data(), plainLeft.data(), plainRight.data(),
                                kBlock);
            ASSERT_EQ(std::memcmp(left.data(), plainLeft.data(), kBlock * sizeof(double)), 0);
            ASSERT_EQ(std::memcmp(right.data(), plainRight.data(), kBlock * sizeof(double)), 0);
            silent = true;
            // A block is silent only if every sample on both channels is exactly 0.0. The loop
            // ends at the first such block.
            for (int i = 0; i < kBlock; ++i) {
                silent = silent && left[static_cast<std::size_t>(i)] == 0.0 &&
                         right[static_cast<std::size_t>(i)] == 0.0;
            }
            frames += kBlock;
            tally.samples += 2LL * kBlock;
        }
        EXPECT_TRUE(silent) << "no exact zeros after " << frames << " frames of silence";
        ++tally.decays;
    }

    // The generator is seeded per session, so a failing seed repeats its whole session exactly.
    std::mt19937 random;
    Tally& tally;
    std::unique_ptr<host::PluginInstance> zelk;
    reference::PhonoEqualizer plain;
    // The next block's failure message uses this flag, and the recovery count depends on it.
    bool lastBlockNonFinite = false;
};

} // namespace

TEST(Torture, HostSessionsOverManySeeds) {
    host::RecordingHost recorder;
    Tally tally;
    const int seeds = seedCount();
    // Seeds run from 1 to N with one recorder shared by all sessions, and the loop stops after the
    // first failing seed.
    for (int seed = 1; seed <= seeds && !HasFailure(); ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Session session(static_cast<unsigned>(seed), recorder, tally);
        ASSERT_TRUE(session.opened());
        session.run(64);
    }
    // This holds only if every session reached the end of run().
    EXPECT_EQ(tally.seeds, seeds);
    // Over all seeds, at least one block must have followed a non-finite one, so the recovery path
    // was exercised.
    EXPECT_GT(tally.recoveries, 0) << "no block followed a non-finite one";
    EXPECT_GT(tally.decays, 0);
    // The host sees no request: the effect asks nothing while being driven.
    for (const host::HostCall& call : recorder.calls()) {
        // Every call recorded in the whole test must be audioMasterVersion.
        EXPECT_EQ(call.opcode, audioMasterVersion);
    }
    std::printf(
        "torture: %lld seeds, %lld blocks (%lld with a non-finite sample, %lld recoveries), "
        "%lld decays to zero, %lld samples checked\n",
        tally.seeds, tally.blocks, tally.nonFiniteBlocks, tally.recoveries, tally.decays,
        tally.samples);
}
