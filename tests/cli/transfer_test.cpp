// The whole transfer of a record through the built zelk: the speed corrected (the tone's pitch
// and the length), the rate converted after the curve (the curve kept), every program or a list
// of them written one file each, an excerpt cut to the frame, mono outputs, and a batch resumed
// with --skip-existing after Ctrl-C.
#include "analogcurve.h"
#include "clirun.h"
#include "portablemath.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <complex>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using cli_test::Audio;
using cli_test::runZelk;
using cli_test::ScratchFolder;

namespace {

// `frames` frames of a sine on every channel, as 32-bit floats.
Audio sine(int rate, double frequency, double amplitude, long long frames, int channels = 2) {
    Audio audio{rate, channels, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}};
    for (long long n = 0; n < frames; ++n) {
        const double x =
            amplitude * std::sin(2.0 * portable::kPi * frequency * static_cast<double>(n) / rate);
        audio.samples.insert(audio.samples.end(), static_cast<std::size_t>(channels), x);
    }
    return audio;
}

// The frequency of the tone on the first channel, from its rising zero crossings (each placed
// between its two samples by a straight line) after the first half second.
double toneFrequency(const Audio& audio) {
    const auto channels = static_cast<std::size_t>(audio.channels);
    std::vector<double> crossings;
    for (std::size_t n = static_cast<std::size_t>(audio.rate / 2) + 1;
         n < static_cast<std::size_t>(audio.frames()); ++n) {
        const double a = audio.samples[(n - 1) * channels], b = audio.samples[n * channels];
        if (a < 0.0 && b >= 0.0) {
            crossings.push_back(static_cast<double>(n - 1) + a / (a - b));
        }
    }
    if (crossings.size() < 2) {
        return 0.0;
    }
    return static_cast<double>(crossings.size() - 1) * audio.rate /
           (crossings.back() - crossings.front());
}

// The level in dB of the first channel's spectrum at `frequency`.
double spectrumDb(const Audio& audio, double frequency) {
    std::complex<double> sum = 0.0;
    const auto channels = static_cast<std::size_t>(audio.channels);
    for (std::size_t n = 0; n < static_cast<std::size_t>(audio.frames()); ++n) {
        sum +=
            audio.samples[n * channels] *
            std::polar(1.0, -2.0 * portable::kPi * frequency * static_cast<double>(n) / audio.rate);
    }
    return 20.0 * std::log10(std::abs(sum));
}

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

} // namespace

TEST(ZelkTransfer, SpeedCorrectsPitchAndLength) {
    // A 1 kHz tone at -1 dBFS captured at 96 kHz from a record played at the wrong speed.
    const struct {
        const char* speed;
        double ratio; // to / from
    } cases[] = {{"78:80", 80.0 / 78.0}, {"78.26:76.6", 76.6 / 78.26}, {"45:33.333", 33.333 / 45}};
    ScratchFolder folder;
    constexpr long long kFrames = 96000 * 4;
    cli_test::writeAudio(folder / "tone.wav", sine(96000, 1000.0, 0.891, kFrames));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        const cli_test::Run run =
            runZelk({"render", "tone.wav", "-o", "out.wav", "--overwrite", "--speed", c.speed},
                    folder.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(std::string("speed ") + c.speed), std::string::npos) << run.out;
        const Audio out = cli_test::readAudio(folder / "out.wav");
        EXPECT_EQ(out.rate, 96000);
        EXPECT_NEAR(static_cast<double>(out.frames()), static_cast<double>(kFrames) / c.ratio, 1.0);
        EXPECT_NEAR(toneFrequency(out), 1000.0 * c.ratio, 0.01);
    }
    // The asked example: 1025.64 Hz.
    EXPECT_NEAR(1000.0 * 80.0 / 78.0, 1025.64, 0.005);

    // The same file whenever it is written (a second apart).
    for (const char* run : {"0", "1"}) {
        const cli_test::Run again =
            runZelk({"render", "tone.wav", "-o", std::string("again") + run + ".wav", "--speed",
                     "78:80", "--rate", "44100", "--format", "wav:double"},
                    folder.path().string(), *run == '1' ? "sleep 1;" : "");
        ASSERT_EQ(again.status, 0) << again.err;
    }
    EXPECT_TRUE(cli_test::readText(folder / "again0.wav") ==
                cli_test::readText(folder / "again1.wav"))
        << "the outputs differ";
}

TEST(ZelkTransfer, RateConversionAfterTheCurveKeepsTheCurve) {
    // An impulse through a curve and the rate converter: the output's spectrum, relative to
    // 1 kHz, is the curve's up to 0.45 times the lower of the two rates.
    const struct {
        int from, to;
        const char* program;
        int index; // in the table of curves
    } cases[] = {{96000, 44100, "Columbia LP", 13},
                 {44100, 96000, "AES 1951", 15},
                 {96000, 48000, "RIAA", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + ", " + c.program);
        ScratchFolder folder;
        Audio impulse{c.from, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                      std::vector<double>(static_cast<std::size_t>(c.from) * 4)};
        impulse.samples[static_cast<std::size_t>(c.from / 10)] = 0.25;
        cli_test::writeAudio(folder / "impulse.wav", impulse);
        const cli_test::Run run = runZelk({"render", "impulse.wav", "-o", "out.wav", "--plugin",
                                           cli_test::curvesPluginPath(), "--program", c.program,
                                           "--rate", std::to_string(c.to)},
                                          folder.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
        const Audio out = cli_test::readAudio(folder / "out.wav");
        ASSERT_EQ(out.rate, c.to);
        EXPECT_NEAR(static_cast<double>(out.frames()), 4.0 * c.to, 1.0);
        const double top = 0.45 * std::min(c.from, c.to);
        std::vector<double> frequencies = {top};
        for (double f = 20.0; f < top; f *= std::pow(2.0, 1.0 / 3.0)) {
            frequencies.push_back(f);
        }
        const double at1k = spectrumDb(out, 1000.0);
        for (double f : frequencies) {
            EXPECT_NEAR(spectrumDb(out, f) - at1k,
                        testing_support::analogDb(testing_support::kNamedSettings[c.index], f),
                        0.05)
                << f << " Hz";
        }
    }
}

TEST(ZelkTransfer, EveryProgramOrAListWritesOneFileEach) {
    ScratchFolder folder;
    cli_test::writeAudio(folder / "side.wav",
                         cli_test::testAudio(48000, 2, 4800, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    fs::create_directory(folder / "list");
    fs::create_directory(folder / "all");
    const std::vector<std::string> base = {"render", "side.wav", "--plugin",
                                           cli_test::curvesPluginPath()};
    const cli_test::Run list =
        runZelk(with(base, {"--program", "Columbia LP,AES 1951,NAB 1942", "--output-dir", "list"}),
                folder.path().string());
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(ScratchFolder::namesIn(folder / "list"),
              (std::vector<std::string>{"side - AES 1951.wav", "side - Columbia LP.wav",
                                        "side - NAB 1942.wav"}));
    const cli_test::Run all =
        runZelk(with(base, {"--program", "all", "--output-dir", "all"}), folder.path().string());
    ASSERT_EQ(all.status, 0) << all.err;
    const nlohmann::json info =
        nlohmann::json::parse(runZelk({"info", "--json", "--plugin", cli_test::curvesPluginPath()},
                                      folder.path().string())
                                  .out);
    std::vector<std::string> expected;
    for (const auto& name : info["programNames"]) {
        expected.push_back("side - " + name.get<std::string>() + ".wav");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ScratchFolder::namesIn(folder / "all"), expected);

    // Each file holds what its program alone gives, and no two are alike.
    std::vector<std::vector<float>> seen;
    for (const std::string program : {"Columbia LP", "AES 1951", "NAB 1942"}) {
        SCOPED_TRACE(program);
        const cli_test::Run one =
            runZelk(with(base, {"--program", program, "-o", "one.wav", "--overwrite"}),
                    folder.path().string());
        ASSERT_EQ(one.status, 0) << one.err;
        const std::vector<float> alone = cli_test::readFloats(folder / "one.wav");
        EXPECT_EQ(cli_test::readFloats(folder / ("list/side - " + program + ".wav")), alone);
        EXPECT_EQ(cli_test::readFloats(folder / ("all/side - " + program + ".wav")), alone);
        for (const auto& other : seen) {
            EXPECT_NE(other, alone);
        }
        seen.push_back(alone);
    }
}

TEST(ZelkTransfer, ExcerptStartsAndEndsOnTheFrame) {
    // A mono ramp of 100 s at 8 kHz (each frame its own value) through a plug-in program that
    // passes it unchanged.
    ScratchFolder folder;
    constexpr int kRate = 8000;
    constexpr long long kFrames = 100LL * kRate;
    Audio ramp{kRate, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}};
    for (long long n = 0; n < kFrames; ++n) {
        ramp.samples.push_back(static_cast<double>(n) / static_cast<double>(kFrames));
    }
    cli_test::writeAudio(folder / "ramp.wav", ramp);
    const std::vector<float> input = cli_test::readFloats(folder / "ramp.wav");
    const struct {
        const char* start;
        const char* duration;
        long long first, frames;
    } cases[] = {
        {"1:20", "2", 640000, 16000},    {"80s", "1.5s", 640000, 12000},
        {"80.5", "250ms", 644000, 2000}, {"0:01:02.25", "0:03", 498000, 24000},
        {"99", "5", 792000, 8000}, // cut at the end
        {"0", "0.000125", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + c.duration);
        const cli_test::Run run =
            runZelk({"render", "ramp.wav", "-o", "out.wav", "--overwrite", "--start", c.start,
                     "--duration", c.duration, "--plugin",
                     cli_test::binaryFolder() + "testplugin_programs.so", "--program", "Flat"},
                    folder.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<float> out = cli_test::readFloats(folder / "out.wav");
        EXPECT_EQ(out,
                  std::vector<float>(input.begin() + c.first, input.begin() + c.first + c.frames));
    }
}

TEST(ZelkTransfer, MonoOutputs) {
    // A stereo capture of a mono record: read as mono by ZelkCurves, written as one channel that
    // is the stereo output's either channel, bit for bit.
    ScratchFolder folder;
    cli_test::writeAudio(folder / "stereo.wav",
                         cli_test::testAudio(48000, 2, 9000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    cli_test::writeAudio(folder / "mono.wav",
                         cli_test::testAudio(48000, 1, 9000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const struct {
        const char* input;
        const char* reading; // ZelkCurves' Channels
        const char* channels;
        int written;
    } cases[] = {{"stereo.wav", "mono", "mono", 1},
                 {"stereo.wav", "left", "mono", 1},
                 {"stereo.wav", "vertical", "mono", 1},
                 {"mono.wav", "stereo", "stereo", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + ", " + c.reading + ", --channels " + c.channels);
        const std::vector<std::string> base = {"render",     c.input,
                                               "--plugin",   cli_test::curvesPluginPath(),
                                               "--set",      std::string("Channels=") + c.reading,
                                               "--overwrite"};
        const cli_test::Run plain =
            runZelk(with(base, {"-o", "plain.wav"}), folder.path().string());
        const cli_test::Run chosen = runZelk(
            with(base, {"-o", "chosen.wav", "--channels", c.channels}), folder.path().string());
        ASSERT_EQ(plain.status, 0) << plain.err;
        ASSERT_EQ(chosen.status, 0) << chosen.err;
        const Audio a = cli_test::readAudio(folder / "plain.wav");
        const Audio b = cli_test::readAudio(folder / "chosen.wav");
        ASSERT_EQ(b.channels, c.written);
        ASSERT_EQ(a.frames(), b.frames());
        const std::vector<float> x = cli_test::readFloats(folder / "plain.wav");
        const std::vector<float> y = cli_test::readFloats(folder / "chosen.wav");
        for (std::size_t i = 0; i < static_cast<std::size_t>(a.frames()); ++i) {
            for (int channel = 0; channel < 2; ++channel) {
                ASSERT_EQ(y[i * static_cast<std::size_t>(b.channels) +
                            static_cast<std::size_t>(channel % b.channels)],
                          x[i * static_cast<std::size_t>(a.channels) +
                            static_cast<std::size_t>(channel % a.channels)])
                    << "frame " << i << ", channel " << channel;
            }
        }
    }
}

TEST(ZelkTransfer, SkipExistingResumesABatchAfterCtrlC) {
    // Four takes through a plug-in that takes 2 ms a block of 64 frames: 0.75 s each.
    ScratchFolder folder;
    fs::create_directory(folder / "eq");
    std::vector<std::string> takes;
    for (int i = 1; i <= 4; ++i) {
        takes.push_back("take" + std::to_string(i) + ".wav");
        cli_test::writeAudio(
            folder / takes.back(),
            cli_test::testAudio(48000 + i, 2, 24000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    }
    const std::string slow = cli_test::binaryFolder() + "testplugin_slow.so";
    std::vector<std::string> command = {"render", "-j",           "1", "--block", "64", "--plugin",
                                        slow,     "--output-dir", "eq"};
    command.insert(command.end(), takes.begin(), takes.end());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        chdir(folder.path().c_str());
        freopen("/dev/null", "w", stdout);
        std::vector<char*> argv = {const_cast<char*>("zelk")};
        for (std::string& argument : command) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execv(cli_test::zelkPath().c_str(), argv.data());
        _exit(127);
    }
    // Ctrl-C once the first take is written and the second begun.
    bool second = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!second && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : ScratchFolder::namesIn(folder / "eq")) {
            second = second || name.rfind(".take2.wav.zelk-", 0) == 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(second);
    kill(child, SIGINT);
    // zelk stops within a block; one that waits for ever fails the test instead of hanging it.
    int status = 0;
    pid_t ended = 0;
    for (int wait = 0; wait < 1000 && ended == 0; ++wait) {
        ended = waitpid(child, &status, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "zelk did not stop within 10 s of Ctrl-C";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    ASSERT_EQ(ScratchFolder::namesIn(folder / "eq"), std::vector<std::string>{"take1.wav"});
    const auto written = fs::last_write_time(folder / "eq/take1.wav");

    // The same command again with --skip-existing: the first is left alone, the rest written.
    command.push_back("--skip-existing");
    const cli_test::Run resumed = runZelk(command, folder.path().string());
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.out.find("eq/take1.wav: skipped, it exists already"), std::string::npos)
        << resumed.out;
    EXPECT_EQ(resumed.err, "");
    EXPECT_EQ(fs::last_write_time(folder / "eq/take1.wav"), written);
    EXPECT_EQ(ScratchFolder::namesIn(folder / "eq"),
              (std::vector<std::string>{"take1.wav", "take2.wav", "take3.wav", "take4.wav"}));
    for (const std::string& take : takes) {
        SCOPED_TRACE(take);
        EXPECT_EQ(cli_test::readFloats(folder / ("eq/" + take)),
                  cli_test::readFloats(folder / take));
    }
    // Done: nothing left to do is no error.
    const cli_test::Run again = runZelk(command, folder.path().string());
    EXPECT_EQ(again.status, 0) << again.err;
}
