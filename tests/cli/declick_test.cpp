// ZelkDeclick through the built zelk, as an archive runs it on a flat capture: the output lines
// up with the input and has its length, every sample outside the repairs the click log lists is
// the input's bit for bit, the clicks put in are found where they are and taken out, and the
// declicker in a chain before the equalizer gives what two renders one after the other give.
#include "clirun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using cli_test::Audio;
using cli_test::runZelk;
using cli_test::ScratchFolder;

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

struct Click {
    long long frame;
    int channel;
    int length;
    double peak;
};

// Struck notes (decaying partials) on both channels, a little apart, and clicks added: a
// decaying pulse of alternating sign, as a scratch in the groove gives.
Audio music(long long frames, const std::vector<Click>& clicks, std::vector<double>& clean) {
    Audio audio;
    audio.rate = kRate;
    audio.channels = 2;
    audio.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    audio.samples.assign(static_cast<std::size_t>(2 * frames), 0.0);
    const double notes[] = {220.0, 277.2, 329.6, 440.0, 554.4};
    for (long long n = 0; n < frames; ++n) {
        for (int note = 0; note < 5; ++note) {
            const long long onset = note * kRate / 2;
            const long long age = (n - onset) % kRate;
            if (n < onset) {
                continue;
            }
            const double t = static_cast<double>(age) / kRate;
            double x = 0.0;
            for (int partial = 1; partial <= 4; ++partial) {
                x += std::sin(2.0 * kPi * notes[note] * partial * t) / (partial * partial);
            }
            x *= 0.08 * std::exp(-3.0 * t);
            audio.samples[static_cast<std::size_t>(2 * n)] += x;
            audio.samples[static_cast<std::size_t>(2 * n + 1)] += 0.9 * x;
        }
    }
    // What the file holds of the music alone.
    for (double& x : audio.samples) {
        x = static_cast<float>(x);
    }
    clean = audio.samples;
    for (const Click& click : clicks) {
        for (int i = 0; i < click.length; ++i) {
            const double shape = (i % 2 == 0 ? 1.0 : -0.7) * std::exp(-3.0 * i / click.length);
            double& x =
                audio.samples[static_cast<std::size_t>(2 * (click.frame + i) + click.channel)];
            x = static_cast<float>(x + click.peak * shape);
        }
    }
    return audio;
}

struct Logged {
    long long frame;
    int channel;
    double lengthMs;
};

std::vector<Logged> clickLog(const std::string& path) {
    std::vector<std::vector<std::string>> rows = cli_test::readCsv(path);
    std::vector<Logged> logged;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].size(), 7u);
        if (rows[i].size() == 7) {
            logged.push_back(
                {std::stoll(rows[i][3]), rows[i][4] == "left" ? 0 : 1, std::stod(rows[i][5])});
        }
    }
    return logged;
}

} // namespace

TEST(Declick, ChangesOnlyWhatItLogsAndTakesTheClicksOut) {
    ScratchFolder folder;
    const std::vector<Click> clicks = {
        {20000, 0, 1, 0.3},  {40000, 1, 4, 0.2},    {61000, 0, 20, -0.4},
        {80000, 1, 90, 0.3}, {100000, 0, 2, -0.25}, {115000, 1, 30, 0.5},
    };
    std::vector<double> clean;
    const Audio input = music(3 * kRate, clicks, clean);
    cli_test::writeAudio(folder / "side-a.wav", input);
    const cli_test::Run run =
        runZelk({"render", "--plugin", "ZelkDeclick", "--program", "78", "side-a.wav", "-o",
                 "side-a-declicked.wav", "--click-log", "side-a.csv"},
                folder.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    const Audio output = cli_test::readAudio(folder / "side-a-declicked.wav");
    ASSERT_EQ(output.frames(), input.frames());
    const std::vector<Logged> logged = clickLog(folder / "side-a.csv");
    ASSERT_FALSE(logged.empty());

    // Every sample outside the logged repairs is the input's, bit for bit.
    std::vector<bool> repaired(input.samples.size(), false);
    for (const Logged& row : logged) {
        const auto frames = static_cast<long long>(std::llround(row.lengthMs * kRate / 1000.0));
        for (long long n = row.frame; n < row.frame + frames && n < input.frames(); ++n) {
            repaired[static_cast<std::size_t>(2 * n + row.channel)] = true;
        }
    }
    long long changedOutside = 0;
    for (std::size_t i = 0; i < input.samples.size(); ++i) {
        changedOutside += !repaired[i] && output.samples[i] != input.samples[i] ? 1 : 0;
    }
    EXPECT_EQ(changedOutside, 0);

    // Each click is logged where it is, in its channel, and most of its energy is gone.
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.frame);
        bool found = false;
        for (const Logged& row : logged) {
            found = found || (row.channel == click.channel && row.frame <= click.frame + 44 &&
                              row.frame + 44 >= click.frame);
        }
        EXPECT_TRUE(found);
        double before = 0.0, after = 0.0;
        for (long long n = click.frame; n < click.frame + click.length; ++n) {
            const auto i = static_cast<std::size_t>(2 * n + click.channel);
            before += (input.samples[i] - clean[i]) * (input.samples[i] - clean[i]);
            after += (output.samples[i] - clean[i]) * (output.samples[i] - clean[i]);
        }
        EXPECT_LT(after, 0.1 * before);
    }
    EXPECT_NE(run.out.find("clicks repaired"), std::string::npos) << run.out;
}

// On the flat capture before the equalizer, in one pass: the same as the two renders.
TEST(Declick, BeforeTheEqualizerInOnePass) {
    ScratchFolder folder;
    std::vector<double> clean;
    cli_test::writeAudio(folder / "in.wav",
                         music(kRate, {{10000, 0, 6, 0.3}, {30000, 1, 40, -0.3}}, clean));
    const std::vector<std::string> declick = {"--plugin", "ZelkDeclick", "--program", "78"};
    const std::vector<std::string> curves = {"--plugin", "ZelkCurves", "--program", "Columbia 78"};
    std::vector<std::string> chain = {"render", "--precision", "single"};
    chain.insert(chain.end(), declick.begin(), declick.end());
    chain.insert(chain.end(), curves.begin(), curves.end());
    chain.insert(chain.end(), {"in.wav", "-o", "chain.wav"});
    ASSERT_EQ(runZelk(chain, folder.path().string()).status, 0);
    std::vector<std::string> first = {"render", "--precision", "single"};
    first.insert(first.end(), declick.begin(), declick.end());
    first.insert(first.end(), {"in.wav", "-o", "declicked.wav"});
    ASSERT_EQ(runZelk(first, folder.path().string()).status, 0);
    std::vector<std::string> second = {"render", "--precision", "single"};
    second.insert(second.end(), curves.begin(), curves.end());
    second.insert(second.end(), {"declicked.wav", "-o", "equalized.wav"});
    ASSERT_EQ(runZelk(second, folder.path().string()).status, 0);
    EXPECT_EQ(cli_test::readFloats(folder / "chain.wav"),
              cli_test::readFloats(folder / "equalized.wav"));
}
