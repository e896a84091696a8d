// zelk with ZelkCurves, as an archive uses it: its twenty programs and their steps in `info`, a
// transfer rendered with a program and values typed in their units (equal bit for bit to driving
// the library directly), every program's response, and the default run's plot of all curves.
#include "analogcurve.h"
#include "clirun.h"
#include "plugininstance.h"
#include "pluginlibrary.h"
#include "recordinghost.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using cli_test::Audio;
using cli_test::runZelk;
using cli_test::ScratchFolder;

namespace {

// Fails the test on a nonzero exit, then parses standard output without throwing. Bad JSON gives a
// discarded value, which callers check with is_discarded.
nlohmann::json json(const cli_test::Run& run) {
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out, nullptr, false);
}

} // namespace

TEST(ZelkWithCurves, InfoListsEveryCurveAndTheSteps) {
    ScratchFolder folder;
    const nlohmann::json info = json(runZelk(
        {"info", "--json", "--plugin", cli_test::curvesPluginPath()}, folder.path().string()));
    ASSERT_FALSE(info.is_discarded());
    // The indices checked below follow program order: 0 is RIAA, 2 is European 78 (250N-0) and 19
    // is Teldec.
    ASSERT_EQ(info["programNames"].size(), 20u);
    EXPECT_EQ(info["programNames"][0], "RIAA");
    EXPECT_EQ(info["programNames"][2], "European 78 (250N-0)");
    EXPECT_EQ(info["programNames"][19], "Teldec");
    // A stepped parameter's "steps" object carries min and max, or texts; parameter 0 runs from 0
    // to 20.
    const nlohmann::json curve = info["parameters"][0]["steps"];
    EXPECT_EQ(curve["min"], 0);
    EXPECT_EQ(curve["max"], 20);
    // Parameter 5 is the one the render test sets with "RIAA" through effString2Parameter, so its
    // step texts must list both flat and RIAA.
    const nlohmann::json transfer = info["parameters"][5]["steps"];
    EXPECT_EQ(transfer["texts"], nlohmann::json({"flat", "RIAA"}));
    EXPECT_FALSE(info["parameters"][1]["steps"].contains("min")); // Turnover is continuous

    // By its name, found where Zelk is: here beside zelk.
    const nlohmann::json byName =
        json(runZelk({"info", "--json", "--plugin", "ZelkCurves"}, folder.path().string()));
    // lexically_normal removes components such as "./" from the expected path, so it compares
    // equal however binaryFolder spells it.
    EXPECT_EQ(byName["plugin"], fs::path(cli_test::curvesPluginPath()).lexically_normal().string());
}

// A capture made through a phono stage, re-equalized to Columbia LP with its turnover moved by
// ear: zelk gives what the library gives when driven directly with the same settings.
TEST(ZelkWithCurves, RenderWithAProgramAndValuesInTheirUnits) {
    ScratchFolder folder;
    // Written as float and read back, input holds exactly the values zelk will read from the file.
    // Its 30000 frames are 30 whole blocks of 1000 below.
    cli_test::writeAudio(folder / "side-a.wav",
                         cli_test::testAudio(44100, 2, 30000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const Audio input = cli_test::readAudio(folder / "side-a.wav"); // as floats hold it
    const cli_test::Run run =
        runZelk({"render", "side-a.wav", "-o", "side-a-eq.wav", "--plugin",
                 cli_test::curvesPluginPath(), "--program", "Columbia LP", "--set",
                 "Turnover=400 Hz", "--set", "Transfer=RIAA", "--set", "Low cut=7950 us"},
                folder.path().string());
    ASSERT_EQ(run.status, 0) << run.err;

    host::PluginLibrary library(cli_test::curvesPluginPath());
    ASSERT_TRUE(library.isLoaded()) << library.error();
    host::RecordingHost recorder;
    host::PluginInstance curves(recorder.create(library.findEntry()));
    // Program 13 is selected directly, taking the place of the --program "Columbia LP" choice
    // given to zelk.
    curves.dispatch(effSetProgram, 0, 13);
    // Parameters 1, 5 and 4 receive the same texts, in the same order, as the --set options given
    // to zelk. Each text is copied because the dispatch call takes a writable char pointer, and a
    // return of 1 means the text was accepted.
    for (const auto& [index, text] : std::vector<std::pair<VstInt32, std::string>>{
             {1, "400 Hz"}, {5, "RIAA"}, {4, "7950 us"}}) {
        std::string copy = text;
        ASSERT_EQ(curves.dispatch(effString2Parameter, index, 0, copy.data()), 1);
    }
    // The sample rate matches the file's 44100 Hz and is set before resume, so processing starts
    // at the rate zelk used.
    curves.setSampleRate(44100.0f);
    curves.resume();
    const auto frames = static_cast<std::size_t>(input.frames());
    std::vector<double> left(frames), right(frames);
    // De-interleaves the stereo frames, since processDoubleReplacing takes one buffer per channel.
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = input.samples[2 * i];
        right[i] = input.samples[2 * i + 1];
    }
    // Processes in place, in blocks of at most 1000 frames; min keeps the last block inside the
    // buffer when frames is not a multiple of 1000.
    for (std::size_t start = 0; start < frames; start += 1000) {
        double* io[] = {left.data() + start, right.data() + start};
        curves.processDoubleReplacing(
            io, io, static_cast<VstInt32>(std::min<std::size_t>(1000, frames - start)));
    }
    const std::vector<float> rendered = cli_test::readFloats(folder / "side-a-eq.wav");
    ASSERT_EQ(rendered.size(), 2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // The rendered file stores floats, so each directly computed double is rounded to float
        // and must match exactly; the index i names the first mismatching frame.
        ASSERT_EQ(rendered[2 * i], static_cast<float>(left[i])) << i;
        ASSERT_EQ(rendered[2 * i + 1], static_cast<float>(right[i])) << i;
    }
}

// Every program's measured response follows its analog curve: within 0.05 dB at 96 kHz.
TEST(ZelkWithCurves, ResponseOfEveryCurve) {
    ScratchFolder folder;
    // One run measures every program at 96 kHz, prints JSON and writes the plot.
    const nlohmann::json all =
        json(runZelk({"response", "--program", "all", "--json", "--rate", "96000", "--plugin",
                      cli_test::curvesPluginPath(), "--plot", "curves.svg"},
                     folder.path().string()));
    ASSERT_FALSE(all.is_discarded());
    ASSERT_EQ(all["programs"].size(), 20u);
    for (std::size_t p = 0; p < 20; ++p) {
        const nlohmann::json& program = all["programs"][p];
        SCOPED_TRACE(program["name"].get<std::string>());
        // Each program's level at 1 kHz must be 0 dB within 0.01 dB.
        EXPECT_NEAR(program["levelAt1kHz"].get<double>(), 0.0, 0.01);
        for (const auto& point : program["points"]) {
            const double f = point["frequency"].get<double>();
            // kNamedSettings is indexed by program position p, so its order must match the
            // plug-in's program order.
            EXPECT_NEAR(point["relative"].get<double>(),
                        testing_support::analogDb(testing_support::kNamedSettings[p], f), 0.05)
                << f << " Hz";
        }
    }
    const std::string svg = cli_test::readText(folder / "curves.svg");
    // The plot is checked only for an svg element, not for its contents.
    EXPECT_NE(svg.find("<svg"), std::string::npos);
}

// The default run draws every curve of ZelkCurves when it lies beside zelk and Zelk.so.
TEST(ZelkWithCurves, DefaultRunPlotsEveryCurve) {
    ScratchFolder folder;
    // Copies zelk and both libraries into an empty folder, so the default run can find only the
    // plug-ins placed beside it.
    fs::copy_file(cli_test::zelkPath(), folder / "zelk");
    fs::copy_file(cli_test::binaryFolder() + "Zelk.so", folder / "Zelk.so");
    fs::copy_file(cli_test::curvesPluginPath(), folder / "ZelkCurves.so");
    // The command is built by hand because it runs the copied ./zelk with no arguments and sets
    // HOME to the scratch folder. Whatever zelk reads or writes under HOME therefore stays inside
    // it. Its plain quoting assumes the path holds no single quote.
    const std::string command = "cd '" + folder.path().string() + "' && HOME='" +
                                folder.path().string() + "' ./zelk >out.txt 2>err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << cli_test::readText(folder / "err.txt");
    // The default run writes its plot under zelk-output in the working folder.
    const std::string svg = cli_test::readText(folder / "zelk-output/response-curves.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
}

// --mode and --gain set ZelkCurves' Mode ("playback", "record") and Gain as --set does, from the
// usual words and its own texts alike.
TEST(ZelkWithCurves, ModeAndGainShorthandsTakeItsOwnTexts) {
    ScratchFolder folder;
    cli_test::writeAudio(folder / "in.wav",
                         cli_test::testAudio(48000, 2, 6000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    // Each case pairs a shorthand with the --set options that must produce an identical render.
    const struct {
        std::vector<std::string> shorthand, same;
    } cases[] = {
        {{"--mode", "inverse"}, {"--set", "Mode=record"}},
        {{"--mode", "recording"}, {"--set", "Mode=record"}},
        {{"--mode", "record"}, {"--set", "Mode=1"}},
        {{"--mode", "regular"}, {"--set", "Mode=playback"}},
        {{"--mode", "Playback"}, {"--set", "Mode=0"}},
        {{"--gain", "6"}, {"--set", "Gain=+6 dB"}},
        {{"--gain", "-3.5", "--mode", "inverse"}, {"--set", "Gain=-3.5", "--set", "Mode=record"}},
    };
    // Every render writes out.wav again, with --overwrite, so its samples are read back before the
    // next render.
    const auto render = [&](const std::vector<std::string>& more) {
        std::vector<std::string> arguments = {
            "render",    "in.wav",      "-o",
            "out.wav",   "--plugin",    cli_test::curvesPluginPath(),
            "--program", "Columbia LP", "--overwrite"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const cli_test::Run run = runZelk(arguments, folder.path().string());
        EXPECT_EQ(run.status, 0) << run.err;
        return cli_test::readFloats(folder / "out.wav");
    };
    // The reference render sets neither mode nor gain.
    const std::vector<float> plain = render({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shorthand[0] + " " + c.shorthand[1]);
        const std::vector<float> shorthand = render(c.shorthand);
        EXPECT_EQ(shorthand, render(c.same));
        // A render matches the reference only when the mode word means playback. Record modes and
        // any gain change the output, and so does the -3.5 gain case, whose second word is "-3.5".
        EXPECT_EQ(shorthand == plain, c.shorthand[1] == "regular" || c.shorthand[1] == "Playback");
    }
    // An unknown mode word must fail, and the error must list the mode's own texts.
    const cli_test::Run wrong = runZelk({"render", "in.wav", "-o", "x.wav", "--plugin",
                                         cli_test::curvesPluginPath(), "--mode", "sideways"},
                                        folder.path().string());
    EXPECT_NE(wrong.status, 0);
    EXPECT_NE(wrong.err.find("Mode shows playback, record; give one of those, or regular"),
              std::string::npos)
        << wrong.err;
}

// zelk response compares with the curve ZelkCurves is set to, and without a curve it knows
// (custom settings, another plug-in) shows the levels alone.
TEST(ZelkWithCurves, ResponseComparesWithTheCurveItIsSetTo) {
    ScratchFolder folder;
    const struct {
        std::vector<std::string> arguments;
        // The setting is passed to analogDb for the ideal level and is used only when curve is not
        // null.
        const char* curve; // null: none known
        testing_support::AnalogSetting setting;
    } cases[] = {
        {{"--program", "Columbia LP"}, "Columbia LP playback curve", {1590, 318, 100}},
        {{"--program", "Columbia LP", "--mode", "recording", "--set", "Transfer=RIAA"},
         "Columbia LP recording curve, RIAA undone first",
         {1590, 318, 100, true, true}},
        {{"--program", "European 78 (250N-0)", "--rate", "96000"},
         "European 78 (250N-0) playback curve",
         {0, 636, 0}},
        {{"--program", "Columbia LP", "--set", "Turnover=400 Hz"}, nullptr, {}},
        {{"--program", "RIAA", "--set", "Low cut=20 Hz"}, nullptr, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"response", "--json", "--plugin",
                                              cli_test::curvesPluginPath()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // Traces the second argument, plus the last one when there are more than two; for example
        // "Columbia LP Transfer=RIAA".
        SCOPED_TRACE(c.arguments[1] + (c.arguments.size() > 2 ? " " + c.arguments.back() : ""));
        const nlohmann::json response = json(runZelk(arguments, folder.path().string()));
        ASSERT_FALSE(response.is_discarded());
        // A curve is named only for unchanged programs. A moved turnover or low cut counts as
        // custom settings, so neither "curve" nor any "difference" appears.
        ASSERT_EQ(response.contains("curve"), c.curve != nullptr);
        for (const auto& point : response["points"]) {
            ASSERT_EQ(point.contains("difference"), c.curve != nullptr);
            if (c.curve != nullptr) {
                const double f = point["frequency"].get<double>();
                // The reported ideal must follow analogDb within 0.012 dB, and the measured level
                // must follow it within 0.05 dB.
                EXPECT_NEAR(point["ideal"].get<double>(), testing_support::analogDb(c.setting, f),
                            0.012)
                    << f;
                EXPECT_NEAR(point["difference"].get<double>(), 0.0, 0.05) << f;
            }
        }
        if (c.curve != nullptr) {
            EXPECT_EQ(response["curve"], c.curve);
        }
    }
    // The table: no "difference" column where there is nothing to compare with.
    const cli_test::Run table =
        runZelk({"response", "--plugin", cli_test::curvesPluginPath(), "--program", "Columbia LP"},
                folder.path().string());
    EXPECT_NE(table.out.find("ideal: the Columbia LP playback curve"), std::string::npos)
        << table.out;
    // Pins the table's exact fixed-width layout: the 20 Hz row ends with a difference column of
    // +0.00.
    EXPECT_NE(table.out.find("     20 Hz    +14.33    +14.33    +14.33       +0.00"),
              std::string::npos)
        << table.out;
    // A plug-in without a curve zelk knows gives a table with no difference column and a note
    // saying so.
    const cli_test::Run other =
        runZelk({"response", "--plugin", cli_test::binaryFolder() + "testplugin_programs.so"},
                folder.path().string());
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.out.find("difference"), std::string::npos) << other.out;
    EXPECT_NE(other.out.find("zelk knows no curve to compare them with"), std::string::npos)
        << other.out;
}
