// Dither through the built zelk: a tone near the last bit of a 16-bit output comes out without
// distortion products above the noise floor, with the same bits on every run; and which
// outputs get dither at all.
#include "clirun.h"
#include "portablemath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using cli_test::Audio;
using cli_test::runZelk;
using cli_test::ScratchFolder;

namespace {

constexpr int kRate = 48000;

// A 1 kHz sine of `amplitude` (full scale 1) on both channels, 3 seconds, float samples.
Audio tone(double amplitude) {
    Audio audio;
    audio.rate = kRate;
    audio.channels = 2;
    audio.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    for (int n = 0; n < 3 * kRate; ++n) {
        const double x = amplitude * std::sin(2.0 * portable::kPi * 1000.0 * n / kRate);
        audio.samples.push_back(x);
        audio.samples.push_back(x);
    }
    return audio;
}

// Power at `frequency` of the left channel, averaged over segments of a quarter second after
// the first half second (whole periods of every frequency used here, so no window is needed).
double power(const Audio& audio, double frequency) {
    constexpr int kSegment = kRate / 4;
    double sum = 0.0;
    int segments = 0;
    for (int start = kRate / 2; start + kSegment <= audio.frames(); start += kSegment) {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < kSegment; ++n) {
            const double x = audio.samples[static_cast<std::size_t>(2 * (start + n))];
            re += x * std::cos(2.0 * portable::kPi * frequency * n / kRate);
            im += x * std::sin(2.0 * portable::kPi * frequency * n / kRate);
        }
        sum += re * re + im * im;
        ++segments;
    }
    return sum / segments;
}

struct Spectrum {
    double floorDb;    // mean power of bins between the harmonics
    double harmonicDb; // the strongest odd harmonic, 3 to 15 kHz
};

Spectrum measure(const Audio& audio) {
    double floor = 0.0;
    int bins = 0;
    // Bins 4 Hz apart, away from every multiple of 1 kHz.
    for (double frequency = 148.0; frequency < 20000.0; frequency += 124.0) {
        if (std::fabs(std::remainder(frequency, 1000.0)) > 20.0) {
            floor += power(audio, frequency);
            ++bins;
        }
    }
    double harmonic = 0.0;
    for (double frequency = 3000.0; frequency <= 15000.0; frequency += 2000.0) {
        harmonic = std::max(harmonic, power(audio, frequency));
    }
    const auto db = [](double p) { return 10.0 * std::log10(std::max(p, 1e-300)); };
    return {db(floor / bins), db(harmonic)};
}

} // namespace

TEST(ZelkDither, ToneNearTheLastBitShowsNoHarmonicsAboveTheFloor) {
    ScratchFolder folder;
    cli_test::writeAudio(folder / "tone.wav", tone(1.5 / 32768.0));
    for (const char* dither : {"tpdf", "none"}) {
        const std::string output = std::string("out-") + dither + ".wav";
        const cli_test::Run run =
            runZelk({"render", "tone.wav", "-o", output, "--format", "wav:16", "--dither", dither},
                    folder.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const Spectrum dithered = measure(cli_test::readAudio(folder / "out-tpdf.wav"));
    const Spectrum plain = measure(cli_test::readAudio(folder / "out-none.wav"));
    std::printf("strongest odd harmonic above the noise floor: %.1f dB dithered, %.1f dB "
                "without dither\n",
                dithered.harmonicDb - dithered.floorDb, plain.harmonicDb - plain.floorDb);
    EXPECT_LT(dithered.harmonicDb - dithered.floorDb, 6.0);
    EXPECT_GT(plain.harmonicDb - plain.floorDb, 40.0);
    // The tone itself stays.
    EXPECT_GT(10.0 * std::log10(power(cli_test::readAudio(folder / "out-tpdf.wav"), 1000.0)) -
                  dithered.floorDb,
              30.0);
}

TEST(ZelkDither, SameInputAndOptionsGiveTheSameBits) {
    // Twice, and on two workers for two copies under other names: one output, bit for bit.
    ScratchFolder folder;
    fs::create_directory(folder / "two");
    cli_test::writeAudio(folder / "a.wav",
                         cli_test::testAudio(44100, 2, 30000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    fs::copy_file(folder / "a.wav", folder / "b.wav");
    ASSERT_EQ(runZelk({"render", "a.wav", "-o", "first.flac", "--format", "flac:16"},
                      folder.path().string())
                  .status,
              0);
    ASSERT_EQ(runZelk({"render", "a.wav", "-o", "second.flac", "--format", "flac:16"},
                      folder.path().string())
                  .status,
              0);
    ASSERT_EQ(runZelk({"render", "-j", "2", "--format", "flac:16", "--output-dir", "two", "a.wav",
                       "b.wav"},
                      folder.path().string())
                  .status,
              0);
    const std::vector<int> first = cli_test::readInts(folder / "first.flac");
    EXPECT_EQ(first.size(), 60000u);
    EXPECT_EQ(cli_test::readInts(folder / "second.flac"), first);
    EXPECT_EQ(cli_test::readInts(folder / "two/a.flac"), first);
    EXPECT_EQ(cli_test::readInts(folder / "two/b.flac"), first);
}

TEST(ZelkDither, OnlyOutputsWithFewerBitsThanTheProcessingAreDithered) {
    const struct {
        int input;
        const char* format;
        bool dithered;
        int bits; // of the output's samples
    } cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "wav:16", true, 16},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav:16", true, 16},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav:8", true, 8},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "flac:24", true, 24},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_32, "wav:24", true, 24},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "wav:24", false, 24},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "wav:32", false, 32},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav:float", false, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " from input format " + std::to_string(c.input));
        ScratchFolder folder;
        cli_test::writeAudio(folder / "in.wav", cli_test::testAudio(48000, 2, 20000, c.input));
        for (const char* dither : {"tpdf", "none"}) {
            const cli_test::Run run =
                runZelk({"render", "in.wav", "-o", std::string(dither) + ".wav", "--format",
                         c.format, "--dither", dither, "--gain", "-6"},
                        folder.path().string());
            ASSERT_EQ(run.status, 0) << run.err;
        }
        if (c.bits == 32 && std::string(c.format) == "wav:float") {
            EXPECT_EQ(cli_test::readFloats(folder / "tpdf.wav"),
                      cli_test::readFloats(folder / "none.wav"));
            continue;
        }
        const std::vector<int> dithered = cli_test::readInts(folder / "tpdf.wav");
        const std::vector<int> plain = cli_test::readInts(folder / "none.wav");
        ASSERT_EQ(dithered.size(), plain.size());
        // libsndfile scales every sample to 32 bits: one step of the output is 2^(32 - bits).
        const long long step = 1LL << (32 - c.bits);
        long long changed = 0, furthest = 0;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const long long difference = std::llabs(static_cast<long long>(dithered[i]) - plain[i]);
            changed += difference != 0 ? 1 : 0;
            furthest = std::max(furthest, difference);
        }
        if (c.dithered) {
            EXPECT_GT(changed, static_cast<long long>(plain.size() / 4));
            EXPECT_LE(furthest, step); // triangular noise of one step either way, then rounding
        } else {
            EXPECT_EQ(changed, 0);
        }
    }
}
