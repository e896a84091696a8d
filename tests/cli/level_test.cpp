// The output's level through the built zelk: every output that clips is warned of with the peak
// it reaches (the sample peak before quantisation, the true peak of a lossy output) and a gain
// that avoids it; --loudness and --peak bring the whole output to their target, measured here
// on the written file with libebur128, by a gain after the plug-in that changes nothing else.
#include "clirun.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>

using cli_test::Audio;
using cli_test::runZelk;
using cli_test::ScratchFolder;

namespace {

// The file's integrated loudness (LUFS) and true peak (dBTP), by libebur128.
struct Measured {
    double loudness;
    double truePeak;
    double samplePeak; // dBFS
};

Measured measure(const std::string& path) {
    const Audio audio = cli_test::readAudio(path);
    ebur128_state* state =
        ebur128_init(static_cast<unsigned>(audio.channels), static_cast<unsigned long>(audio.rate),
                     EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    EXPECT_NE(state, nullptr);
    ebur128_add_frames_double(state, audio.samples.data(),
                              static_cast<std::size_t>(audio.frames()));
    Measured measured{};
    ebur128_loudness_global(state, &measured.loudness);
    double top = 0.0;
    for (unsigned c = 0; c < static_cast<unsigned>(audio.channels); ++c) {
        double peak = 0.0;
        ebur128_true_peak(state, c, &peak);
        top = std::max(top, peak);
    }
    ebur128_destroy(&state);
    measured.truePeak = 20.0 * std::log10(top);
    double peak = 0.0;
    for (const double sample : audio.samples) {
        peak = std::max(peak, std::fabs(sample));
    }
    measured.samplePeak = 20.0 * std::log10(peak);
    return measured;
}

// The first number after `before` in `text`, or NaN.
double numberAfter(const std::string& text, const std::string& before) {
    const auto at = text.find(before);
    return at == std::string::npos ? std::nan("")
                                   : std::strtod(text.c_str() + at + before.size(), nullptr);
}

// Noise and tones at about -10 dBFS; through Zelk's playback curve and 20 dB of gain they pass
// full scale by about 14 dB.
void writeInput(const ScratchFolder& folder) {
    cli_test::writeAudio(folder / "in.wav",
                         cli_test::testAudio(48000, 2, 3 * 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
}

} // namespace

TEST(ZelkLevel, ClippingIsWarnedOfWithItsPeakAndAGainThatAvoidsIt) {
    const struct {
        const char* output;
        std::vector<std::string> format;
        const char* said;  // how it clips
        const char* level; // what the warning says before the level it reaches
        bool truePeak;     // that level is the true peak
    } cases[] = {
        {"out.flac", {}, "clipped", "its peak before quantisation is ", false}, // 24-bit
        {"out16.wav", {"--format", "wav:16"}, "clipped", "its peak before quantisation is ", false},
        {"outfloat.wav", {"--format", "wav:float"}, "above full scale", "peaks at ", false},
        {"out.mp3", {}, "clips where it is decoded", "its true peak is ", true},
    };
    ScratchFolder folder;
    writeInput(folder);
    // The rendered signal before quantisation, as a float file, measured independently.
    ASSERT_EQ(runZelk({"render", "in.wav", "-o", "reference.wav", "--format", "wav:double",
                       "--gain", "20", "-q"},
                      folder.path().string())
                  .status,
              0);
    const Measured reference = measure(folder / "reference.wav");
    ASSERT_GT(reference.samplePeak, 6.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> arguments = {"render", "in.wav", "-o", c.output, "--gain", "20"};
        arguments.insert(arguments.end(), c.format.begin(), c.format.end());
        const cli_test::Run loud = runZelk(arguments, folder.path().string());
        ASSERT_EQ(loud.status, 0) << loud.err;
        const std::string warning = "zelk: warning: " + std::string(c.output);
        ASSERT_EQ(loud.err.rfind(warning, 0), 0u) << loud.err;
        EXPECT_NE(loud.err.find(c.said), std::string::npos) << loud.err;
        const double level = numberAfter(loud.err, c.level);
        EXPECT_NEAR(level, c.truePeak ? reference.truePeak : reference.samplePeak, 0.01)
            << loud.err;
        // The gain it names lowers the peak below full scale, and not by much more than needed.
        const double gain = numberAfter(loud.err, "--gain ");
        EXPECT_LT(gain, 20.0 - level);
        EXPECT_GT(gain, 20.0 - level - 0.25);
        arguments[5] = std::to_string(gain);
        arguments.emplace_back("--overwrite");
        const cli_test::Run lowered = runZelk(arguments, folder.path().string());
        ASSERT_EQ(lowered.status, 0) << lowered.err;
        EXPECT_EQ(lowered.err, "");
    }
}

TEST(ZelkLevel, LoudnessAndPeakBringTheWholeOutputToTheirTarget) {
    const struct {
        const char* output;
        std::vector<std::string> options;
        double loudness; // LUFS the output has, or NaN where the peak decides
        double peak;     // dBFS (sample peak) the output has, or NaN where the loudness decides
        double limit;    // with both: what the one that did not decide is below
    } cases[] = {
        {"float.wav", {"--loudness", "-23"}, -23.0, NAN, NAN},
        {"out.flac", {"--loudness", "-23"}, -23.0, NAN, NAN}, // 24-bit, dithered
        {"resampled.flac", {"--loudness", "-23", "--rate", "44100"}, -23.0, NAN, NAN},
        {"out.mp3", {"--loudness", "-16"}, -16.0, NAN, NAN}, // through the encoder and back
        {"peak.wav", {"--peak", "-1", "--format", "wav:float"}, NAN, -1.0, NAN},
        {"peak16.wav", {"--peak", "-1", "--format", "wav:16"}, NAN, -1.0, NAN},
        {"mono.flac", {"--peak", "-0.1", "--channels", "mono"}, NAN, -0.1, NAN},
        // Both: the loudness, unless it would bring the peak above --peak.
        {"quiet.wav", {"--loudness", "-30", "--peak", "-1"}, -30.0, NAN, -1.0},
        {"capped.wav", {"--loudness", "-6", "--peak", "-3"}, NAN, -3.0, -6.0},
    };
    ScratchFolder folder;
    writeInput(folder);
    ASSERT_EQ(runZelk({"render", "in.wav", "-o", "plain.wav", "-q"}, folder.path().string()).status,
              0);
    const Audio plain = cli_test::readAudio(folder / "plain.wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> arguments = {"render", "in.wav", "-o", c.output};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const cli_test::Run run = runZelk(arguments, folder.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Measured measured = measure(folder / c.output);
        if (!std::isnan(c.loudness)) {
            EXPECT_NEAR(measured.loudness, c.loudness, 0.1) << run.out;
        }
        if (!std::isnan(c.peak)) {
            EXPECT_LE(measured.samplePeak, c.peak) << run.out;
            EXPECT_GT(measured.samplePeak, c.peak - 0.01) << run.out;
        }
        if (!std::isnan(c.limit)) {
            EXPECT_LT(std::isnan(c.peak) ? measured.samplePeak : measured.loudness, c.limit)
                << run.out;
        }
    }
    // The gain is the only change: the float output is the plain render times one number.
    const Audio gained = cli_test::readAudio(folder / "float.wav");
    ASSERT_EQ(gained.samples.size(), plain.samples.size());
    double xy = 0.0, xx = 0.0, top = 0.0;
    for (std::size_t i = 0; i < plain.samples.size(); ++i) {
        xy += plain.samples[i] * gained.samples[i];
        xx += plain.samples[i] * plain.samples[i];
        top = std::max(top, std::fabs(gained.samples[i]));
    }
    const double gain = xy / xx;
    double worst = 0.0;
    for (std::size_t i = 0; i < plain.samples.size(); ++i) {
        worst = std::max(worst, std::fabs(gained.samples[i] - gain * plain.samples[i]));
    }
    EXPECT_LT(worst, 1e-6 * top);
}
