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

std::string curvesPlugin() {
    return cli_test::binaryFolder() + host::pluginFileName("ZelkCurves");
}

nlohmann::json json(const cli_test::Run& run) {
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out, nullptr, false);
}

} // namespace

TEST(ZelkWithCurves, InfoListsEveryCurveAndTheSteps) {
    ScratchFolder folder;
    const nlohmann::json info =
        json(runZelk({"info", "--json", "--plugin", curvesPlugin()}, folder.path().string()));
    ASSERT_FALSE(info.is_discarded());
    ASSERT_EQ(info["programNames"].size(), 20u);
    EXPECT_EQ(info["programNames"][0], "RIAA");
    EXPECT_EQ(info["programNames"][2], "European 78 (250N-0)");
    EXPECT_EQ(info["programNames"][19], "Teldec");
    const nlohmann::json curve = info["parameters"][0]["steps"];
    EXPECT_EQ(curve["min"], 0);
    EXPECT_EQ(curve["max"], 20);
    const nlohmann::json transfer = info["parameters"][5]["steps"];
    EXPECT_EQ(transfer["texts"], nlohmann::json({"flat", "RIAA"}));
    EXPECT_FALSE(info["parameters"][1]["steps"].contains("min")); // Turnover is continuous

    // By its name, found where Zelk is: here beside zelk.
    const nlohmann::json byName =
        json(runZelk({"info", "--json", "--plugin", "ZelkCurves"}, folder.path().string()));
    EXPECT_EQ(byName["plugin"], fs::path(curvesPlugin()).lexically_normal().string());
}

// A capture made through a phono stage, re-equalized to Columbia LP with its turnover moved by
// ear: zelk gives what the library gives when driven directly with the same settings.
TEST(ZelkWithCurves, RenderWithAProgramAndValuesInTheirUnits) {
    ScratchFolder folder;
    cli_test::writeAudio(folder / "side-a.wav",
                         cli_test::testAudio(44100, 2, 30000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const Audio input = cli_test::readAudio(folder / "side-a.wav"); // as floats hold it
    const cli_test::Run run =
        runZelk({"render", "side-a.wav", "-o", "side-a-eq.wav", "--plugin", curvesPlugin(),
                 "--program", "Columbia LP", "--set", "Turnover=400 Hz", "--set", "Transfer=RIAA",
                 "--set", "Low cut=7950 us"},
                folder.path().string());
    ASSERT_EQ(run.status, 0) << run.err;

    host::PluginLibrary library(curvesPlugin());
    ASSERT_TRUE(library.isLoaded()) << library.error();
    host::RecordingHost recorder;
    host::PluginInstance curves(recorder.create(library.findEntry()));
    curves.dispatch(effSetProgram, 0, 13);
    for (const auto& [index, text] : std::vector<std::pair<VstInt32, std::string>>{
             {1, "400 Hz"}, {5, "RIAA"}, {4, "7950 us"}}) {
        std::string copy = text;
        ASSERT_EQ(curves.dispatch(effString2Parameter, index, 0, copy.data()), 1);
    }
    curves.setSampleRate(44100.0f);
    curves.resume();
    const auto frames = static_cast<std::size_t>(input.frames());
    std::vector<double> left(frames), right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = input.samples[2 * i];
        right[i] = input.samples[2 * i + 1];
    }
    for (std::size_t start = 0; start < frames; start += 1000) {
        double* io[] = {left.data() + start, right.data() + start};
        curves.processDoubleReplacing(
            io, io, static_cast<VstInt32>(std::min<std::size_t>(1000, frames - start)));
    }
    const std::vector<float> rendered = cli_test::readFloats(folder / "side-a-eq.wav");
    ASSERT_EQ(rendered.size(), 2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        ASSERT_EQ(rendered[2 * i], static_cast<float>(left[i])) << i;
        ASSERT_EQ(rendered[2 * i + 1], static_cast<float>(right[i])) << i;
    }
}

// Every program's measured response follows its analog curve: within 0.05 dB at 96 kHz.
TEST(ZelkWithCurves, ResponseOfEveryCurve) {
    ScratchFolder folder;
    const nlohmann::json all =
        json(runZelk({"response", "--program", "all", "--json", "--rate", "96000", "--plugin",
                      curvesPlugin(), "--plot", "curves.svg"},
                     folder.path().string()));
    ASSERT_FALSE(all.is_discarded());
    ASSERT_EQ(all["programs"].size(), 20u);
    for (std::size_t p = 0; p < 20; ++p) {
        const nlohmann::json& program = all["programs"][p];
        SCOPED_TRACE(program["name"].get<std::string>());
        EXPECT_NEAR(program["levelAt1kHz"].get<double>(), 0.0, 0.01);
        for (const auto& point : program["points"]) {
            const double f = point["frequency"].get<double>();
            EXPECT_NEAR(point["relative"].get<double>(),
                        testing_support::analogDb(testing_support::kNamedSettings[p], f), 0.05)
                << f << " Hz";
        }
    }
    const std::string svg = cli_test::readText(folder / "curves.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
}

// The default run draws every curve of ZelkCurves when it lies beside zelk and Zelk.so.
TEST(ZelkWithCurves, DefaultRunPlotsEveryCurve) {
    ScratchFolder folder;
    fs::copy_file(cli_test::zelkPath(), folder / "zelk");
    fs::copy_file(cli_test::binaryFolder() + "Zelk.so", folder / "Zelk.so");
    fs::copy_file(curvesPlugin(), folder / "ZelkCurves.so");
    const std::string command = "cd '" + folder.path().string() + "' && HOME='" +
                                folder.path().string() + "' ./zelk >out.txt 2>err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << cli_test::readText(folder / "err.txt");
    const std::string svg = cli_test::readText(folder / "zelk-output/response-curves.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
}
