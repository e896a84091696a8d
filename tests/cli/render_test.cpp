// zelk render, end to end: what the built program writes equals, bit for bit, the samples the
// harness gets by driving the same library directly, block by block, as zelk does.
#include "clirun.h"
#include "formats.h"
#include "plugininstance.h"
#include "pluginlibrary.h"
#include "portablemath.h"
#include "recordinghost.h"
#include "render.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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

// The harness's own rendering: the library loaded as a host loads it, parameters set
// directly, the samples processed in blocks of `block` frames.
Audio processDirectly(const Audio& input, float mode, float gain, int block, bool single) {
    // Loads the plug-in library from the built program's folder under the platform's file name for
    // Zelk. A failed load is reported with the library's own error text, but the expectation does
    // not stop the function.
    host::PluginLibrary library(cli_test::binaryFolder() + host::pluginFileName("Zelk"));
    EXPECT_TRUE(library.isLoaded()) << library.error();
    host::RecordingHost recorder;
    // The instance is created through a recording host and set up in a fixed order before any
    // process call: parameters, then sample rate, then block size, then resume.
    host::PluginInstance zelk(recorder.create(library.findEntry()));
    // Index 0 takes the gain value and index 1 the mode value. The caller passes mode as 0.0 for
    // regular and 1.0 for inverse.
    zelk.setParameter(0, gain);
    zelk.setParameter(1, mode);
    zelk.setSampleRate(static_cast<float>(input.rate));
    // The block size told to the plug-in is the same one used to cut the samples below, so no
    // block it sees is longer than it was told.
    zelk.dispatch(effSetBlockSize, 0, block);
    zelk.resume();
    Audio output = input;
    const auto frames = static_cast<std::size_t>(input.frames());
    const auto channels = static_cast<std::size_t>(input.channels);
    // The interleaved samples are split into two planar channels. For a mono file, channels - 1 is
    // 0, so left and right read the same sample and both inputs get the mono signal.
    std::vector<double> left(frames), right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = input.samples[i * channels];
        right[i] = input.samples[i * channels + channels - 1];
    }
    // Blocks of `block` frames, with a shorter last one. For example, 20011 frames at block 512
    // are 39 full blocks (19968 frames) and a last block of 43.
    for (std::size_t start = 0; start < frames; start += static_cast<std::size_t>(block)) {
        const auto n = static_cast<VstInt32>(std::min<std::size_t>(block, frames - start));
        if (single) {
            // For single precision, the block is copied into float buffers, which narrows each
            // double, processed in place, and widened back. The case that passes --precision
            // single to zelk is compared against this path, so the rounding must be the same.
            std::vector<float> l(left.begin() + static_cast<long>(start),
                                 left.begin() + static_cast<long>(start) + n);
            std::vector<float> r(right.begin() + static_cast<long>(start),
                                 right.begin() + static_cast<long>(start) + n);
            // The same arrays serve as inputs and outputs, so processing replaces the block in
            // place.
            float* io[] = {l.data(), r.data()};
            zelk.processReplacing(io, io, n);
            std::copy(l.begin(), l.end(), left.begin() + static_cast<long>(start));
            std::copy(r.begin(), r.end(), right.begin() + static_cast<long>(start));
        } else {
            // For double precision, the plug-in works on the planar buffers directly, offset to
            // the block's start, with no copy.
            double* io[] = {left.data() + start, right.data() + start};
            zelk.processDoubleReplacing(io, io, n);
        }
    }
    // Only the first channel, and the second when there are two, are written back; for a mono file
    // the right output is dropped.
    for (std::size_t i = 0; i < frames; ++i) {
        output.samples[i * channels] = left[i];
        if (channels == 2) {
            output.samples[i * channels + 1] = right[i];
        }
    }
    return output;
}

// One render to check: the rate, the mode text given to --mode, the libsndfile format of the input
// and its extension. `extra` holds further command-line words, and `block` and `single` must agree
// with them so that processDirectly cuts and rounds as zelk was told to.
struct EndToEndCase {
    int rate;
    const char* mode;
    int format;
    const char* extension;
    int channels = 2;
    std::vector<std::string> extra = {};
    int block = 512;
    bool single = false;
};

// The text shown by SCOPED_TRACE, so that a failing expectation names its case.
std::string describe(const EndToEndCase& c) {
    std::string text = std::to_string(c.rate) + " Hz, " + c.mode + ", " + c.extension + ", " +
                       std::to_string(c.channels) + " channel(s), block " + std::to_string(c.block);
    return text + (c.single ? ", single precision" : "");
}

} // namespace

// Every case renders with the built program and recomputes the same file with processDirectly, so
// any difference in block cutting, precision or sample conversion between the two shows up as
// unequal samples.
TEST(ZelkRender, OutputEqualsDirectProcessingBitForBit) {
    constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    constexpr int kFlac24 = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    std::vector<EndToEndCase> cases;
    // Each of three rates with both modes in both containers gives 12 cases at the default block
    // of 512 and double precision.
    for (int rate : {44100, 96000, 176400}) {
        for (const char* mode : {"regular", "inverse"}) {
            cases.push_back({rate, mode, kWavFloat, ".wav"});
            cases.push_back({rate, mode, kFlac24, ".flac"});
        }
    }
    // Mono, single precision and odd block sizes; 176.4 kHz clears the state at every block,
    // so there the block boundaries must match too.
    cases.push_back({44100, "regular", kWavFloat, ".wav", 1});
    cases.push_back({48000, "inverse", kFlac24, ".flac", 1});
    // Aggregate initialisation follows declaration order, so this case sets channels 2, the extra
    // words, block 512 and single true.
    cases.push_back({96000, "regular", kWavFloat, ".wav", 2, {"--precision", "single"}, 512, true});
    // 20011 frames at block 100 are 200 full blocks and a last block of 11.
    cases.push_back({176400, "regular", kWavFloat, ".wav", 2, {"--block", "100"}, 100});
    // 20011 frames at block 4096 are 4 full blocks (16384 frames) and a last block of 3627.
    cases.push_back({176400, "inverse", kFlac24, ".flac", 2, {"--block", "4096"}, 4096});
    // Other containers keep their kind: AIFF, WAVE_FORMAT_EXTENSIBLE, RF64.
    cases.push_back({48000, "regular", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, ".aiff"});
    cases.push_back({96000, "inverse", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, ".wav"});
    cases.push_back({192000, "regular", SF_FORMAT_RF64 | SF_FORMAT_PCM_32, ".wav"});

    for (const EndToEndCase& c : cases) {
        SCOPED_TRACE(describe(c));
        // A fresh folder for each case, so any leftover file belongs to this run.
        ScratchFolder folder;
        const std::string input = folder / (std::string("in") + c.extension);
        const std::string output = folder / (std::string("out") + c.extension);
        // Several read chunks and a short last block.
        cli_test::writeAudio(input, cli_test::testAudio(c.rate, c.channels, 20011, c.format));
        std::vector<std::string> arguments = {"render", input, "-o", output, "--mode", c.mode};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        // zelk runs with the scratch folder as its working folder, so the absolute input and
        // output paths are used as given.
        const cli_test::Run run = runZelk(arguments, folder.path().string());
        ASSERT_EQ(run.status, 0) << run.err;

        // The expected samples are computed from the input file read back, so they start from the
        // same stored samples zelk reads. Gain 0.5 is never passed to zelk here, so bit equality
        // also holds zelk's default gain to that value.
        const Audio expected = processDirectly(cli_test::readAudio(input),
                                               std::string(c.mode) == "inverse" ? 1.0f : 0.0f, 0.5f,
                                               c.block, c.single);
        const Audio written = cli_test::readAudio(output);
        // The output keeps the input's full format, container and sample type alike.
        EXPECT_EQ(written.format, c.format);
        EXPECT_EQ(written.channels, c.channels);
        EXPECT_EQ(written.rate, c.rate);
        // For float files, the double results are narrowed to float, as a float file stores them,
        // and compared exactly.
        if ((c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT) {
            std::vector<float> wanted;
            for (double sample : expected.samples) {
                wanted.push_back(static_cast<float>(sample));
            }
            EXPECT_EQ(cli_test::readFloats(output), wanted);
        } else {
            // The expected samples stored the same way, compared as the integers in the file.
            const std::string reference = folder / (std::string("reference") + c.extension);
            // Writing the expected samples through the same writer applies the same conversion to
            // integers, so equal integers mean zelk quantised exactly as the harness does.
            cli_test::writeAudio(reference, expected);
            EXPECT_EQ(cli_test::readInts(output), cli_test::readInts(reference));
        }
        // Temporary files carry .zelk- in their names, and none may remain after a successful
        // render.
        for (const std::string& name : folder.names()) {
            EXPECT_EQ(name.find(".zelk-"), std::string::npos) << name << " was left behind";
        }
        // The summary on standard output must mention the peak.
        EXPECT_NE(run.out.find("peak"), std::string::npos) << run.out;
    }
}

TEST(ZelkRender, ParallelFilesEqualOneByOne) {
    ScratchFolder folder;
    // One output folder per run, so both sets of outputs keep the input names and can be compared
    // pairwise.
    fs::create_directory(folder / "one");
    fs::create_directory(folder / "many");
    std::vector<std::string> inputs;
    const int rates[] = {44100, 48000, 96000, 192000, 176400};
    for (int i = 0; i < 5; ++i) {
        inputs.push_back(folder / ("take" + std::to_string(i) + ".wav"));
        // Five 24-bit stereo files, each with its own rate and a length from 30000 to 34000
        // frames.
        cli_test::writeAudio(inputs.back(), cli_test::testAudio(rates[i], 2, 30000 + 1000 * i,
                                                                SF_FORMAT_WAV | SF_FORMAT_PCM_24));
    }
    std::vector<std::string> one = {"render", "-j", "1", "--output-dir", "one"};
    // The parallel run also names mode and gain explicitly. Its equality with the plain run
    // therefore also ties those settings to what zelk uses by default.
    std::vector<std::string> many = {"render", "-j",           "3",     "--output-dir", "many",
                                     "--set",  "mode=regular", "--set", "Gain=0.5"};
    one.insert(one.end(), inputs.begin(), inputs.end());
    many.insert(many.end(), inputs.begin(), inputs.end());
    // Both runs share the working folder, where the relative output folders one and many are
    // resolved.
    const cli_test::Run first = runZelk(one, folder.path().string());
    const cli_test::Run second = runZelk(many, folder.path().string());
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::string name = "take" + std::to_string(i) + ".wav";
        const std::vector<int> a = cli_test::readInts(folder / ("one/" + name));
        // readInts returns interleaved samples, two per stereo frame. File 2, for example, holds
        // 32000 frames, so 64000 values.
        EXPECT_EQ(a.size(), static_cast<std::size_t>(2 * (30000 + 1000 * i)));
        EXPECT_EQ(a, cli_test::readInts(folder / ("many/" + name)));
        // Each file's line on standard output carries its duration. All are under a second, the
        // longest being 34000 frames at 176400 Hz, about 0.19 s, so each starts with 0:00.
        EXPECT_NE(second.out.find("many/" + name + ": 0:00."), std::string::npos) << second.out;
    }
}

TEST(ZelkRender, MatchLevelPassesOneKilohertzAtUnity) {
    // A 1 kHz sine through the plug-in at each rate with --match-level comes out at the level
    // it went in, whatever the plug-in's own level at that rate.
    const struct {
        int rate;
        const char* mode;
        double ownLevel; // dB, the plug-in's 1 kHz level
    } cases[] = {{44100, "regular", -0.69},
                 {48000, "regular", 0.0},
                 {96000, "regular", 5.47},
                 {192000, "regular", 11.19},
                 {96000, "inverse", -4.97}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + c.mode);
        ScratchFolder folder;
        Audio sine;
        sine.rate = c.rate;
        sine.channels = 2;
        sine.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
        // One second of a 1 kHz sine at amplitude 0.25, the same on both channels, stored as
        // doubles so the input adds no rounding.
        for (int n = 0; n < c.rate; ++n) {
            const double x = 0.25 * std::sin(2.0 * portable::kPi * 1000.0 * n / c.rate);
            sine.samples.push_back(x);
            sine.samples.push_back(x);
        }
        cli_test::writeAudio(folder / "sine.wav", sine);
        const cli_test::Run run =
            runZelk({"render", "sine.wav", "-o", "out.wav", "--match-level", "--mode", c.mode},
                    folder.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
        // The expected gain is the negated own level, so 5.47 dB at 96 kHz gives "gain set to
        // -5.47 dB". 0.0 is handled apart because negating it gives -0.0, which %+.2f prints as
        // -0.00.
        char gainText[64];
        std::snprintf(gainText, sizeof gainText, "gain set to %+.2f dB",
                      c.ownLevel == 0.0 ? 0.0 : -c.ownLevel);
        EXPECT_NE(run.out.find(gainText), std::string::npos) << run.out;
        // Peak over the second half, after the start has settled.
        const Audio out = cli_test::readAudio(folder / "out.wav");
        double peak = 0.0;
        // Starting at half the interleaved samples skips the first half-second and still covers
        // both channels.
        for (std::size_t i = out.samples.size() / 2; i < out.samples.size(); ++i) {
            peak = std::max(peak, std::fabs(out.samples[i]));
        }
        // 20 log10(peak / 0.25) is the gain from input to output in dB, and it must lie within
        // 0.01 dB of unity.
        EXPECT_NEAR(20.0 * std::log10(peak / 0.25), 0.0, 0.01);
    }
}

TEST(ZelkRender, InterruptRemovesTheTemporaryFile) {
    // A plug-in that takes 2 ms per block of 64 frames keeps zelk busy for over 3 seconds.
    ScratchFolder folder;
    // 96000 frames at 64 per block are 1500 blocks, and at 2 ms each that is about 3 seconds of
    // rendering.
    cli_test::writeAudio(folder / "in.wav",
                         cli_test::testAudio(48000, 2, 48000 * 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const std::string slow = cli_test::binaryFolder() + "testplugin_slow.so";
    // An existing output, which --overwrite allows zelk to replace, whose text must survive the
    // interrupted render.
    cli_test::writeText(folder / "out.wav", "an earlier output");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // In the child, move into the folder so the relative names resolve there, silence standard
    // output, and replace the process with zelk. The exit status 127 is reached only if exec
    // fails.
    if (child == 0) {
        chdir(folder.path().c_str());
        freopen("/dev/null", "w", stdout);
        execl(cli_test::zelkPath().c_str(), "zelk", "render", "in.wav", "-o", "out.wav", "--block",
              "64", "--overwrite", "--plugin", slow.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait for the temporary file, then interrupt as Ctrl-C does.
    bool started = false;
    // Polls every millisecond, for at most 20 seconds, for the temporary file, whose name is a
    // dot, the output name and .zelk- followed by more text.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!started && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : folder.names()) {
            started = started || name.rfind(".out.wav.zelk-", 0) == 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(started);
    // SIGINT is sent whether or not the file was seen; the expectation above records a miss.
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // zelk must exit normally rather than be killed by the signal, with 130, which is 128 plus
    // SIGINT's number 2.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // Only the input and the earlier output remain: the temporary file is gone, and out.wav still
    // holds its earlier text.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.wav", "out.wav"}));
    EXPECT_EQ(cli_test::readText(folder / "out.wav"), "an earlier output");
}

TEST(ZelkOutputFormat, FollowsTheInputUnlessAskedOtherwise) {
    const struct {
        int input;
        const char* output;
        const char* format;
        int expected;
    } cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.wav", "", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "o.wav", "", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "o.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "o.aif", "", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        // the extension names another type: the sample format follows where it can
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "o.wav", "", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        // --format wins over the extension
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.wav", "flac:16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "o.flac", "wav:float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.wav", ":24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.wav", "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        // lossy types by extension or by name, whatever the input's samples
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "o.mp3", "", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.ogg", "", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "o.opus", "", SF_FORMAT_OGG | SF_FORMAT_OPUS},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.wav", "mp3",
         SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
        // a lossy input keeps its codec, or gets 24-bit samples in a type without it
        {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "o", "", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {SF_FORMAT_OGG | SF_FORMAT_OPUS, "o.wav", "", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        // other extensions, and none: the input's type
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.caf", "", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.AU", "", SF_FORMAT_AU | SF_FORMAT_FLOAT},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "o.w64", "", SF_FORMAT_W64 | SF_FORMAT_PCM_24},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "side-a", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.raw", "", SF_FORMAT_RAW | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.wav", ":8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " " + c.format);
        // Each call passes stereo, the output name, the --format text and a small length of 1000,
        // and compares the libsndfile format chosen.
        EXPECT_EQ(cli::chooseOutputFormat(c.input, 2, c.output, c.format, 1000), c.expected);
    }
    // Past 4 GiB a WAV output becomes RF64.
    EXPECT_EQ(cli::chooseOutputFormat(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, "o.wav", "", 600000000LL),
              SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    EXPECT_EQ(cli::chooseOutputFormat(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, "o.wav", "", 500000000LL),
              SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Float samples requested in FLAC are refused as a user error rather than changed silently.
    EXPECT_THROW(
        cli::chooseOutputFormat(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, "o.wav", "flac:float", 10),
        cli::UserError);
    // Each pair is refused for the reason beside it, with the same float WAV input.
    for (const auto& [output, format] : std::vector<std::pair<const char*, const char*>>{
             {"o.wav", "mp9"},    // no such type
             {"o.xyz", ""},       // an extension that names no type
             {"o.mpc", ""},       // nor one that names another codec's files
             {"o.wav", "mp3:16"}, // a codec takes no choice of samples
         }) {
        SCOPED_TRACE(std::string(output) + " " + format);
        EXPECT_THROW(
            cli::chooseOutputFormat(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, output, format, 10),
            cli::UserError);
    }
}

TEST(ZelkOutputFormat, EachContainerIsWrittenAsItsExtensionSays) {
    // The built program, each output read back: the type the name asks for, never a WAV file
    // under another name.
    const struct {
        const char* name;
        int type; // libsndfile's major format, and the codec where the type implies one
        int codec;
    } cases[] = {
        {"o.mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
        {"o.ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
        {"o.opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
        {"o.flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24},
        {"o.aif", SF_FORMAT_AIFF, SF_FORMAT_PCM_24},
        {"o.caf", SF_FORMAT_CAF, SF_FORMAT_PCM_24},
        {"o.w64", SF_FORMAT_W64, SF_FORMAT_PCM_24},
        {"o.au", SF_FORMAT_AU, SF_FORMAT_PCM_24},
    };
    ScratchFolder folder;
    // The input has 24-bit samples, so each PCM container is expected to keep 24 bits, and the
    // lossy ones carry their own codec.
    cli_test::writeAudio(folder / "in.wav",
                         cli_test::testAudio(48000, 2, 24000, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cli_test::Run run =
            runZelk({"render", "in.wav", "-o", c.name}, folder.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
        const Audio written = cli_test::readAudio(folder / c.name);
        // The container type and the sample type or codec are masked apart and checked separately.
        EXPECT_EQ(written.format & SF_FORMAT_TYPEMASK, c.type);
        EXPECT_EQ(written.format & SF_FORMAT_SUBMASK, c.codec);
        EXPECT_EQ(written.rate, 48000);
        EXPECT_EQ(written.channels, 2);
        // Lossy encoders may add a little at the ends.
        EXPECT_NEAR(static_cast<double>(written.frames()), 24000.0, 2000.0);
    }
}
