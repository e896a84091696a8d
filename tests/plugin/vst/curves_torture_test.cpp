// A host-style soak of the built ZelkCurves, loaded through its entry point. For each seed one
// instance lives through a random host session: rates common, odd and invalid, blocks of 0 to
// 8192 frames, any parameter written with any value (out of range and NaN included) or by text,
// programs, chunks good and bad, resumes; both precisions, in-place and separate buffers;
// silence, full-scale noise, DC, impulses and now and then a NaN or an infinite sample.
//
// Each session runs twice: as drawn, and with every block cut in two at a random frame and the
// buffers in place where they were separate and the other way round. Both runs must give the
// same bits, which holds only if nothing depends on how the host cuts the stream. The first run
// also checks every block for writes past its frames or into a separate input, for output that
// is not finite although the input was, and for output beyond any setting's gain; each session
// ends with silence that must decay to exact zeros.
//
// ZELK_TORTURE_SEEDS sets the number of seeds (default 24); scripts/torture.sh runs more.
#include "loadedplugin.h"
#include "plugininstance.h"
#include "recordinghost.h"
#include "testsignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kMaxFrames = 8192;
constexpr int kGuard = 16;
constexpr unsigned char kGuardByte = 0xA5;
// Full-scale input, +20 dB, through the largest gain of any setting (a curve without a shelf
// holds about 64 dB below 20 Hz, recording mode about 40 dB at the top) stays below this.
constexpr double kBound = 1e6;
constexpr float kRates[] = {44100.0f, 48000.0f,  96000.0f,  8000.0f, 22050.0f, 192000.0f, 32000.0f,
                            11025.0f, 384000.0f, 44123.45f, 999.0f,  0.0f,     -48000.0f, 1e9f};

int seedCount() {
    const char* text = std::getenv("ZELK_TORTURE_SEEDS");
    const int seeds = text != nullptr ? std::atoi(text) : 24;
    return seeds > 0 ? seeds : 24;
}

enum class Signal { Silence, Noise, Dc, Impulses, NonFinite };
enum class Event { None, Parameter, Text, Program, BankChunk, BadChunk, Rate, Resume };

// One block of the session, drawn in advance so that both runs see the same.
struct Block {
    Event event = Event::None;
    VstInt32 index = 0;
    float value = 0.0f;
    std::string text;
    int frames = 0;
    int cut = 0; // where the second run cuts the block
    bool single = false;
    bool inPlace = false;
    Signal signal = Signal::Noise;
    unsigned seed = 0;
};

std::vector<Block> drawSession(std::mt19937& random) {
    const char* texts[] = {"RIAA",  "Columbia LP", "800N-8", "Custom",   "500 Hz", "318 us",
                           "-16",   "off",         "24",     "7950 us",  "flat",   "recording",
                           "-6 dB", "vertical",    "mono",   "nonsense", ""};
    const float values[] = {
        0.0f, 1.0f, 0.5f, 0.02f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(), 0.999f};
    std::vector<Block> session(200 + random() % 200);
    for (Block& b : session) {
        switch (random() % 12) {
        case 0:
        case 1:
        case 2:
            b.event = Event::Parameter;
            b.index = static_cast<VstInt32>(random() % 10); // 9 is out of range
            b.value = random() % 2 == 0 ? values[random() % std::size(values)]
                                        : static_cast<float>(random() % 1001) / 1000.0f;
            break;
        case 3:
            b.event = Event::Text;
            b.index = static_cast<VstInt32>(random() % 9);
            b.text = texts[random() % std::size(texts)];
            break;
        case 4:
            b.event = Event::Program;
            b.index = static_cast<VstInt32>(random() % 23) - 1;
            break;
        case 5:
            b.event = random() % 2 == 0 ? Event::BankChunk : Event::BadChunk;
            break;
        case 6:
            b.event = random() % 3 == 0 ? Event::Rate : Event::Resume;
            b.value = kRates[random() % std::size(kRates)];
            break;
        default:
            break;
        }
        const int size = static_cast<int>(random() % 4);
        b.frames = size == 0   ? static_cast<int>(random() % 4)
                   : size == 1 ? static_cast<int>(random() % 64)
                   : size == 2 ? static_cast<int>(random() % 1024)
                               : static_cast<int>(random() % (kMaxFrames + 1));
        b.cut = b.frames > 0 ? static_cast<int>(random() % static_cast<unsigned>(b.frames + 1)) : 0;
        b.single = random() % 2 == 0;
        b.inPlace = random() % 2 == 0;
        const unsigned s = random() % 20;
        b.signal = s < 2   ? Signal::Silence
                   : s < 3 ? Signal::Dc
                   : s < 4 ? Signal::Impulses
                   : s < 5 ? Signal::NonFinite
                           : Signal::Noise;
        b.seed = static_cast<unsigned>(random());
    }
    return session;
}

// The input of a block on one channel.
std::vector<double> inputOf(const Block& b, int channel) {
    std::vector<double> x = testing_support::noise(b.seed + static_cast<unsigned>(channel),
                                                   static_cast<std::size_t>(b.frames));
    for (std::size_t i = 0; i < x.size(); ++i) {
        switch (b.signal) {
        case Signal::Silence:
            x[i] = 0.0;
            break;
        case Signal::Dc:
            x[i] = channel == 0 ? 0.9 : -0.7;
            break;
        case Signal::Impulses:
            x[i] = i % 97 == 0 ? 1.0 : 0.0;
            break;
        case Signal::NonFinite:
            if (i % 301 == 7) {
                x[i] = (i / 301) % 2 == 0 ? std::numeric_limits<double>::quiet_NaN() : HUGE_VAL;
            }
            break;
        case Signal::Noise:
            break;
        }
    }
    return x;
}

template <typename Sample>
bool sameBits(Sample a, Sample b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

class Session {
public:
    explicit Session(const std::vector<unsigned char>& goodBank)
        : bank(goodBank) {
        AEffect* effect = recorder.create(testing_support::curvesEntry());
        EXPECT_NE(effect, nullptr);
        curves = std::make_unique<host::PluginInstance>(effect);
        curves->dispatch(effOpen);
        curves->resume();
    }

    void apply(const Block& b) {
        switch (b.event) {
        case Event::Parameter:
            curves->setParameter(b.index, b.value);
            break;
        case Event::Text: {
            std::string text = b.text;
            curves->dispatch(effString2Parameter, b.index, 0, text.data());
            break;
        }
        case Event::Program:
            curves->dispatch(effSetProgram, 0, b.index);
            break;
        case Event::BankChunk:
            curves->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bank.size()), bank.data());
            break;
        case Event::BadChunk: {
            std::vector<unsigned char> bad = bank;
            bad[b.seed % bad.size()] ^= 0x40;
            bad.resize(bad.size() - (b.seed % 3));
            curves->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bad.size()), bad.data());
            break;
        }
        case Event::Rate:
            curves->setSampleRate(b.value);
            break;
        case Event::Resume:
            curves->suspend();
            curves->resume();
            break;
        case Event::None:
            break;
        }
    }

    // Runs `frames` frames of the block's input from `offset` on, as the block says; appends the
    // output of both channels (as doubles) to `out`.
    template <typename Sample>
    void run(const std::vector<double> (&in)[2], int offset, int frames, bool inPlace,
             std::vector<double>& out, bool check, bool spoiltAllowed) {
        std::vector<Sample> input[2], output[2];
        for (int c = 0; c < 2; ++c) {
            input[c].assign(static_cast<std::size_t>(frames + 2 * kGuard), Sample());
            std::memset(input[c].data(), kGuardByte, input[c].size() * sizeof(Sample));
            output[c] = input[c];
            for (int i = 0; i < frames; ++i) {
                input[c][static_cast<std::size_t>(kGuard + i)] =
                    static_cast<Sample>(in[c][static_cast<std::size_t>(offset + i)]);
            }
        }
        const std::vector<Sample> before[2] = {input[0], input[1]};
        Sample* inputs[] = {input[0].data() + kGuard, input[1].data() + kGuard};
        Sample* outputs[] = {output[0].data() + kGuard, output[1].data() + kGuard};
        if (inPlace) {
            if constexpr (sizeof(Sample) == sizeof(float)) {
                curves->processReplacing(inputs, inputs, frames);
            } else {
                curves->processDoubleReplacing(inputs, inputs, frames);
            }
        } else {
            if constexpr (sizeof(Sample) == sizeof(float)) {
                curves->processReplacing(inputs, outputs, frames);
            } else {
                curves->processDoubleReplacing(inputs, outputs, frames);
            }
        }
        const std::vector<Sample>* result = inPlace ? input : output;
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < frames; ++i) {
                const Sample y = result[c][static_cast<std::size_t>(kGuard + i)];
                out.push_back(static_cast<double>(y));
                if (check) {
                    ASSERT_TRUE(std::fabs(static_cast<double>(y)) < kBound || spoiltAllowed)
                        << "frame " << i << " of " << frames << ": " << y;
                }
            }
            if (!check) {
                continue;
            }
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(result[c].data());
            for (std::size_t k = 0; k < kGuard * sizeof(Sample); ++k) {
                ASSERT_EQ(bytes[k], kGuardByte) << "written before the frames";
                ASSERT_EQ(bytes[(kGuard + static_cast<std::size_t>(frames)) * sizeof(Sample) + k],
                          kGuardByte)
                    << "written past the frames";
            }
            if (!inPlace) {
                for (std::size_t k = 0; k < input[c].size(); ++k) {
                    ASSERT_TRUE(sameBits(input[c][k], before[c][k])) << "input overwritten";
                }
            }
        }
    }

    // Both channels of a whole block, cut in two at `cut` (0: not cut). A sample that is not
    // finite spoils the state until the next cleaning, at most 256 frames later: until then the
    // output may be anything.
    std::vector<double> block(const Block& b, int cut, bool inPlace, bool check) {
        const std::vector<double> in[2] = {inputOf(b, 0), inputOf(b, 1)};
        int lastSpoilt = -1;
        for (int i = 0; i < b.frames; ++i) {
            if (!std::isfinite(in[0][static_cast<std::size_t>(i)]) ||
                !std::isfinite(in[1][static_cast<std::size_t>(i)])) {
                lastSpoilt = i;
            }
        }
        const bool spoiltAllowed = lastSpoilt >= 0 || framesSinceNonFinite < 300;
        std::vector<double> out;
        const int first = cut > 0 ? cut : b.frames;
        for (int part = 0; part < 2; ++part) {
            const int offset = part == 0 ? 0 : first;
            const int frames = part == 0 ? first : b.frames - first;
            if (part == 1 && cut == 0) {
                break;
            }
            if (b.single) {
                run<float>(in, offset, frames, inPlace, out, check, spoiltAllowed);
            } else {
                run<double>(in, offset, frames, inPlace, out, check, spoiltAllowed);
            }
        }
        framesSinceNonFinite =
            lastSpoilt >= 0 ? b.frames - 1 - lastSpoilt : framesSinceNonFinite + b.frames;
        return out;
    }

    // Silence until a block of 1024 frames comes out as exact zeros; the frames that took, or -1
    // when that takes more than `limit`.
    long decay(long limit) {
        std::vector<double> left(1024), right(1024);
        for (long n = 0; n < limit; n += 1024) {
            std::fill(left.begin(), left.end(), 0.0);
            std::fill(right.begin(), right.end(), 0.0);
            double* channels[] = {left.data(), right.data()};
            curves->processDoubleReplacing(channels, channels, 1024);
            bool silent = true;
            for (std::size_t i = 0; i < left.size(); ++i) {
                silent = silent && left[i] == 0.0 && right[i] == 0.0;
            }
            if (silent) {
                return n;
            }
        }
        return -1;
    }

    host::PluginInstance& effect() { return *curves; }

private:
    host::RecordingHost recorder;
    std::unique_ptr<host::PluginInstance> curves;
    std::vector<unsigned char> bank;
    long framesSinceNonFinite = 1 << 20; // from the last sample that was not finite
};

} // namespace

TEST(CurvesTorture, HostSessionsOverManySeeds) {
    // A bank of a session of its own: other programs, names and values than the defaults.
    std::vector<unsigned char> bank;
    {
        Session source({0});
        source.effect().dispatch(effSetProgram, 0, 9);
        source.effect().setParameter(4, 0.7f);
        source.effect().dispatch(effSetProgramName, 0, 0, const_cast<char*>("From a bank"));
        void* data = nullptr;
        const auto size = source.effect().dispatch(effGetChunk, 0, 0, &data);
        bank.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    }
    long long blocks = 0, samples = 0;
    for (int seed = 0; seed < seedCount(); ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(static_cast<unsigned>(seed));
        const std::vector<Block> session = drawSession(random);
        Session drawn(bank), cut(bank);
        for (std::size_t n = 0; n < session.size(); ++n) {
            const Block& b = session[n];
            drawn.apply(b);
            cut.apply(b);
            const std::vector<double> a = drawn.block(b, 0, b.inPlace, true);
            if (testing::Test::HasFatalFailure()) {
                return;
            }
            const std::vector<double> c = cut.block(b, b.cut, !b.inPlace, false);
            ASSERT_EQ(a.size(), c.size());
            // The cut run appended the channels part by part: compare channel by channel.
            const std::size_t frames = static_cast<std::size_t>(b.frames);
            const std::size_t first = b.cut > 0 ? static_cast<std::size_t>(b.cut) : frames;
            for (std::size_t i = 0; i < frames; ++i) {
                for (std::size_t channel = 0; channel < 2; ++channel) {
                    const double x = a[channel * frames + i];
                    const double y = i < first
                                         ? c[channel * first + i]
                                         : c[2 * first + channel * (frames - first) + (i - first)];
                    ASSERT_TRUE(sameBits(x, y)) << "block " << n << " frame " << i << " channel "
                                                << channel << ": " << x << " and " << y;
                }
            }
            ++blocks;
            samples += 2 * b.frames;
        }
        // A valid rate and a curve without its slowest part, then silence.
        drawn.effect().setSampleRate(48000.0f);
        drawn.effect().dispatch(effSetProgram, 0, 0);
        drawn.effect().setParameter(4, 0.0f);
        drawn.effect().setParameter(5, 0.0f);
        const long decay = drawn.decay(20L * 48000);
        EXPECT_GE(decay, 0) << "no decay to exact zeros within 20 s";
    }
    std::printf("%d sessions, %lld blocks, %lld samples, each run twice\n", seedCount(), blocks,
                samples);
}
