// Chains of plug-ins through the built zelk: each option sets the plug-in named before it, a chain
// gives what renders one after the other give, the plug-ins' latencies are made up so that the
// output lines up with the input, and the repairs a plug-in reports reach the click log, the
// summary and the coding history on the input's timeline. ZelkTest (a gain after a delay of 37
// frames that reports marks in its input as repairs) stands in for a plug-in with a latency.
#include "clirun.h"
#include "testeffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using cli_test::Audio;
using cli_test::runZelk;
using cli_test::ScratchFolder;

constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// Stereo noise at about -10 dBFS with marks (full-scale samples) at `marks`: {frame, channel}.
Audio markedAudio(int rate, long long frames, const std::vector<std::pair<long long, int>>& marks) {
    Audio audio = cli_test::testAudio(rate, 2, frames, kFloatWav);
    for (const auto& [frame, channel] : marks) {
        audio.samples[static_cast<std::size_t>(frame * 2 + channel)] = 1.0;
    }
    return audio;
}

void renderCleanly(const ScratchFolder& folder, const std::vector<std::string>& arguments) {
    const cli_test::Run run = runZelk(arguments, folder.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
}

// The rows of the click log after its header.
std::vector<std::vector<std::string>> csvRows(const std::string& path) {
    std::vector<std::vector<std::string>> rows = cli_test::readCsv(path);
    EXPECT_FALSE(rows.empty());
    if (!rows.empty()) {
        EXPECT_EQ(rows.front(),
                  (std::vector<std::string>{"input", "plugin", "start_s", "start_frame", "channel",
                                            "length_ms", "peak_dbfs"}));
        rows.erase(rows.begin());
    }
    return rows;
}

} // namespace

// A chain in one pass gives the same samples as the renders of each plug-in one after the other
// (in single precision, which the float files between them hold exactly), whichever options go
// to which plug-in.
TEST(Chain, GivesWhatRendersOneAfterTheOtherGive) {
    ScratchFolder folder;
    cli_test::writeAudio(folder / "in.wav", cli_test::testAudio(44100, 2, 30000, kFloatWav));
    renderCleanly(folder, {"render", "--precision", "single", "--plugin", "Zelk", "--gain", "-3",
                           "--mode", "inverse", "--plugin", "ZelkCurves", "--program",
                           "Columbia LP", "--set", "Gain=-2", "in.wav", "-o", "chain.wav"});
    renderCleanly(folder, {"render", "--precision", "single", "--plugin", "Zelk", "--gain", "-3",
                           "--mode", "inverse", "in.wav", "-o", "first.wav"});
    renderCleanly(folder, {"render", "--precision", "single", "--plugin", "ZelkCurves", "--program",
                           "Columbia LP", "--set", "Gain=-2", "first.wav", "-o", "second.wav"});
    const std::vector<float> chain = cli_test::readFloats(folder / "chain.wav");
    ASSERT_EQ(chain.size(), 60000u);
    EXPECT_EQ(chain, cli_test::readFloats(folder / "second.wav"));
    // Not the same as either alone.
    EXPECT_NE(chain, cli_test::readFloats(folder / "first.wav"));
}

// Each plug-in's latency is taken off the output's start and made up at its end: the output has
// the input's length and lines up with it, through one plug-in, two, and with the speed and rate
// converted around them.
TEST(Chain, LatenciesAreMadeUpSampleForSample) {
    ScratchFolder folder;
    const Audio input = cli_test::testAudio(48000, 2, 20000, kFloatWav);
    cli_test::writeAudio(folder / "in.wav", input);
    renderCleanly(folder, {"render", "--plugin", "ZelkTest", "in.wav", "-o", "one.wav"});
    renderCleanly(folder, {"render", "--plugin", "ZelkTest", "--plugin", "ZelkTest", "--set",
                           "Polarity=inverted", "in.wav", "-o", "two.wav"});
    const Audio written = cli_test::readAudio(folder / "in.wav");
    const Audio one = cli_test::readAudio(folder / "one.wav");
    const Audio two = cli_test::readAudio(folder / "two.wav");
    ASSERT_EQ(one.frames(), input.frames());
    ASSERT_EQ(two.frames(), input.frames());
    for (std::size_t i = 0; i < input.samples.size(); ++i) {
        ASSERT_EQ(one.samples[i], written.samples[i]) << "sample " << i;
        ASSERT_EQ(two.samples[i], -written.samples[i]) << "sample " << i;
    }
    // Around a speed correction the delayed chain gives what the plain one does.
    renderCleanly(folder, {"render", "--plugin", "Zelk", "--speed", "78:80", "--rate", "44100",
                           "in.wav", "-o", "plain.wav"});
    renderCleanly(folder, {"render", "--plugin", "ZelkTest", "--plugin", "Zelk", "--speed", "78:80",
                           "--rate", "44100", "in.wav", "-o", "delayed.wav"});
    EXPECT_EQ(cli_test::readFloats(folder / "delayed.wav"),
              cli_test::readFloats(folder / "plain.wav"));
}

// The repairs a plug-in reports are logged at their place in the input, whatever latency comes
// before them in the chain and whatever the speed correction did to the timeline; the summary
// and the coding history count them.
TEST(Chain, RepairsAreLoggedOnTheInputsTimeline) {
    ScratchFolder folder;
    const std::vector<std::pair<long long, int>> marks = {{1000, 0}, {12345, 1}, {40000, 0}};
    cli_test::writeAudio(folder / "in.wav", markedAudio(48000, 48000, marks));
    const cli_test::Run run = runZelk({"render", "--plugin", "ZelkTest", "--plugin", "ZelkTest",
                                       "in.wav", "-o", "out.wav", "--click-log", "logs/clicks.csv"},
                                      folder.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    // Each of the two plug-ins sees each mark.
    const auto rows = csvRows(folder / "logs/clicks.csv");
    ASSERT_EQ(rows.size(), 2 * marks.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [frame, channel] = marks[i / 2];
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].size(), 7u);
        EXPECT_EQ(rows[i][0], "\"in.wav\"");
        EXPECT_EQ(rows[i][1], "\"ZelkTest.so\"");
        EXPECT_EQ(rows[i][3], std::to_string(frame));
        EXPECT_NEAR(std::stod(rows[i][2]), frame / 48000.0, 1e-6);
        EXPECT_EQ(rows[i][4], channel == 0 ? "left" : "right");
        EXPECT_EQ(rows[i][6], "0.0"); // a full-scale mark
    }
    // Six in a second: 360 a minute.
    EXPECT_NE(run.out.find("6 clicks repaired, 360.0 a minute, the longest 0.02 ms"),
              std::string::npos)
        << run.out;

    // With the speed corrected (78:80 plays 80/78 as fast) the marks move with the stream and are
    // logged where they lie in the input, to the frame. Marks five frames long, whose middle the
    // resampler keeps at full scale.
    std::vector<std::pair<long long, int>> wide;
    for (const auto& [frame, channel] : marks) {
        for (int k = 0; k < 5; ++k) {
            wide.emplace_back(frame + k, channel);
        }
    }
    cli_test::writeAudio(folder / "in.wav", markedAudio(48000, 48000, wide));
    const cli_test::Run faster = runZelk({"render", "--plugin", "ZelkTest", "--speed", "78:80",
                                          "in.wav", "-o", "fast.wav", "--click-log", "fast.csv"},
                                         folder.path().string());
    ASSERT_EQ(faster.status, 0) << faster.err;
    const auto fast = csvRows(folder / "fast.csv");
    ASSERT_GE(fast.size(), marks.size()); // the resampler may spread a mark over frames
    for (const auto& [frame, channel] : marks) {
        bool found = false;
        for (const auto& row : fast) {
            const long long at = std::stoll(row[3]);
            found = found ||
                    (at >= frame && at < frame + 5 && row[4] == (channel == 0 ? "left" : "right"));
        }
        EXPECT_TRUE(found) << "mark at " << frame;
    }

    // A log beside nothing that reports repairs is refused before anything is written.
    const cli_test::Run refused =
        runZelk({"render", "--plugin", "Zelk", "in.wav", "-o", "eq.wav", "--click-log", "none.csv"},
                folder.path().string());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("tells the repairs it makes"), std::string::npos) << refused.err;
}

// A Broadcast Wave input's coding history gets the chain and the repairs' count.
TEST(Chain, CodingHistoryNamesEachPluginAndTheRepairs) {
    ScratchFolder folder;
    const Audio input = markedAudio(48000, 24000, {{2000, 0}, {3000, 1}});
    SF_INFO info{};
    info.samplerate = input.rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open((folder / "bwf.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    SF_BROADCAST_INFO_VAR(256) broadcast{};
    std::strcpy(broadcast.description, "side a");
    const char* history = "A=ANALOGUE,M=stereo,T=turntable\r\n";
    std::strcpy(broadcast.coding_history, history);
    broadcast.coding_history_size = static_cast<std::uint32_t>(std::strlen(history));
    ASSERT_EQ(sf_command(file, SFC_SET_BROADCAST_INFO, &broadcast, sizeof broadcast), SF_TRUE);
    std::vector<double> samples = input.samples;
    for (double& x : samples) {
        x = std::fmin(x, 8388607.0 / 8388608.0); // a mark as the loudest 24-bit sample
    }
    sf_writef_double(file, samples.data(), input.frames());
    sf_close(file);

    renderCleanly(folder, {"render", "--plugin", "ZelkTest", "--set", "Gain=-6", "--plugin",
                           "ZelkCurves", "--program", "NAB 1942", "bwf.wav", "-o", "out.wav"});
    SF_INFO outInfo{};
    SNDFILE* out = sf_open((folder / "out.wav").c_str(), SFM_READ, &outInfo);
    ASSERT_NE(out, nullptr);
    SF_BROADCAST_INFO_VAR(4096) read{};
    ASSERT_EQ(sf_command(out, SFC_GET_BROADCAST_INFO, &read, sizeof read), SF_TRUE);
    sf_close(out);
    const std::string coded(read.coding_history, read.coding_history_size);
    EXPECT_EQ(coded.rfind(history, 0), 0u) << coded;
    const std::string added = coded.substr(std::strlen(history));
    EXPECT_NE(added.find("ZelkTest v"), std::string::npos) << added;
    EXPECT_NE(added.find("Gain -6.0 dB"), std::string::npos) << added;
    EXPECT_NE(added.find("ZelkCurves v"), std::string::npos) << added;
    EXPECT_NE(added.find("program NAB 1942"), std::string::npos) << added;
    EXPECT_LT(added.find("ZelkTest v"), added.find("ZelkCurves v")) << added;
    EXPECT_NE(added.find("2 clicks repaired"), std::string::npos) << added;
    EXPECT_EQ(added.find('#'), std::string::npos) << added;
}
