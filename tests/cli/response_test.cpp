// zelk response, info and the default run, through the built program.
#include "clirun.h"
#include "response.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace fs = std::filesystem;
using cli_test::runZelk;
using cli_test::ScratchFolder;

namespace {

// Level of a sine through Zelk in regular mode at 0 dB gain, in dB, in steady state.
constexpr double kFrequencies[] = {20, 50, 100, 500, 1000, 2000, 5000, 10000, 20000};
// Each row holds one rate's expected levels in the order of kFrequencies. The 1 kHz level is the
// fifth entry, index 4.
const struct {
    int rate;
    double levels[9];
} kLevels[] = {
    {44100, {+18.65, +16.52, +12.82, +2.12, -0.69, -3.13, -8.46, -14.17, -19.87}},
    {48000, {+19.26, +17.08, +13.34, +2.75, +0.00, -2.49, -7.93, -13.58, -19.34}},
    {88200, {+23.99, +21.70, +17.87, +7.44, +4.78, +2.20, -3.41, -8.94, -14.82}},
    {96000, {+24.74, +22.42, +18.56, +8.12, +5.47, +2.88, -2.73, -8.26, -14.14}},
    {192000, {+30.49, +28.15, +24.28, +13.84, +11.19, +8.60, +2.98, -2.54, -8.43}},
};
// Inverse mode gives the product of the two output scales (+0.50 dB) less the regular level.
constexpr double kScaleProductDb = 0.50;

// Runs zelk response with JSON output in the given folder. The text is parsed without exceptions,
// so output that is not JSON comes back as a discarded value, which callers test with
// is_discarded.
nlohmann::json responseJson(int rate, const char* mode, const ScratchFolder& folder) {
    const cli_test::Run run =
        runZelk({"response", "--rate", std::to_string(rate), "--mode", mode, "--json"},
                folder.path().string());
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out, nullptr, false);
}

} // namespace

TEST(ZelkResponse, ReproducesTheLevelTableAtEachRate) {
    ScratchFolder folder;
    // Each rate is checked in both modes. Inverse mode expects the scale product less the regular
    // level, so 1 kHz at 44100 Hz gives 0.50 - (-0.69) = +1.19 dB.
    for (const auto& row : kLevels) {
        for (const char* mode : {"regular", "inverse"}) {
            SCOPED_TRACE(std::to_string(row.rate) + " Hz, " + mode);
            const nlohmann::json response = responseJson(row.rate, mode, folder);
            ASSERT_FALSE(response.is_discarded());
            EXPECT_EQ(response["mode"], mode);
            const bool inverse = std::string(mode) == "inverse";
            int compared = 0;
            for (const auto& point : response["points"]) {
                for (int i = 0; i < 9; ++i) {
                    // Points are matched to the table's frequencies by exact equality, so the
                    // response must report exactly these values. Points at other frequencies are
                    // skipped.
                    if (point["frequency"].get<double>() != kFrequencies[i]) {
                        continue;
                    }
                    const double expected =
                        inverse ? kScaleProductDb - row.levels[i] : row.levels[i];
                    EXPECT_NEAR(point["level"].get<double>(), expected, 0.02)
                        << "at " << kFrequencies[i] << " Hz";
                    ++compared;
                }
            }
            // 20 kHz lies above 0.45 times 44.1 kHz.
            EXPECT_EQ(compared, row.rate == 44100 ? 8 : 9);
            EXPECT_NEAR(response["levelAt1kHz"].get<double>(),
                        inverse ? kScaleProductDb - row.levels[4] : row.levels[4], 0.02);
        }
    }
}

TEST(ZelkResponse, TableComparesWithTheIdealCurve) {
    ScratchFolder folder;
    const nlohmann::json response = responseJson(96000, "regular", folder);
    ASSERT_FALSE(response.is_discarded());
    // At 96 kHz all 31 third-octave points from 20 Hz to 20 kHz are present.
    ASSERT_EQ(response["points"].size(), 31u);
    for (const auto& point : response["points"]) {
        const double frequency = point["frequency"].get<double>();
        SCOPED_TRACE(frequency);
        // relative is the level measured from the 1 kHz level, and difference is relative less
        // ideal. Both must hold to within 1e-9.
        EXPECT_NEAR(point["relative"].get<double>(),
                    point["level"].get<double>() - response["levelAt1kHz"].get<double>(), 1e-9);
        EXPECT_NEAR(point["difference"].get<double>(),
                    point["relative"].get<double>() - point["ideal"].get<double>(), 1e-9);
        // The 96 kHz set follows the ideal playback curve within 0.01 dB (and rounding).
        EXPECT_NEAR(point["difference"].get<double>(), 0.0, 0.015);
    }
    // Without --json, the command prints a text table. The header and the 1 kHz row are matched
    // with their exact spacing, so any change in column widths fails here.
    const cli_test::Run table = runZelk({"response", "--rate", "44100"}, folder.path().string());
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("level at 1 kHz -0.69 dB"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("   1000 Hz     -0.69     +0.00     +0.00       +0.00"),
              std::string::npos)
        << table.out;
}

TEST(ZelkResponse, DrawsAPlotAPersonCanOpen) {
    ScratchFolder folder;
    const cli_test::Run svg =
        runZelk({"response", "--rate", "48000", "--plot", "curve.svg"}, folder.path().string());
    ASSERT_EQ(svg.status, 0) << svg.err;
    const std::string drawing = cli_test::readText(folder / "curve.svg");
    EXPECT_NE(drawing.find("<svg"), std::string::npos);
    EXPECT_NE(drawing.find("</svg>"), std::string::npos);

    const cli_test::Run png =
        runZelk({"response", "--rate", "192000", "--mode", "inverse", "--plot", "curve.png"},
                folder.path().string());
    ASSERT_EQ(png.status, 0) << png.err;
    const std::string image = cli_test::readText(folder / "curve.png");
    // More than 24 bytes covers the 8-byte signature, the 4-byte chunk length, the IHDR type at
    // offset 12 and the chunk's first data.
    ASSERT_GT(image.size(), 24u);
    EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(image.substr(12, 4), "IHDR");

    // A plot name with an unknown extension must fail with a message naming the two allowed ones.
    const cli_test::Run wrong =
        runZelk({"response", "--plot", "curve.jpg"}, folder.path().string());
    EXPECT_NE(wrong.status, 0);
    EXPECT_NE(wrong.err.find("must be named .svg or .png"), std::string::npos) << wrong.err;
}

TEST(ZelkResponse, ThirdOctavesStopBelowNyquist) {
    // At 48 kHz the list has 31 values from 20 Hz to 20 kHz, the third being 31.5. At 44.1 kHz it
    // stops at 16 kHz and at 22.05 kHz at 8 kHz, which fits a limit of 0.45 of the rate: 19845 Hz
    // and 9922.5 Hz.
    const std::vector<double> at48 = cli::thirdOctaveFrequencies(48000);
    ASSERT_EQ(at48.size(), 31u);
    EXPECT_EQ(at48.front(), 20.0);
    EXPECT_EQ(at48[2], 31.5);
    EXPECT_EQ(at48.back(), 20000.0);
    EXPECT_EQ(cli::thirdOctaveFrequencies(44100).back(), 16000.0);
    EXPECT_EQ(cli::thirdOctaveFrequencies(22050).back(), 8000.0);
}

TEST(ZelkInfo, ShowsTheRecordAndTheParameters) {
    ScratchFolder folder;
    const cli_test::Run run = runZelk({"info", "--json"}, folder.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json info = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(info.is_discarded()) << run.out;
    EXPECT_EQ(info["name"], "Zelk");
    EXPECT_EQ(info["uniqueId"], "Zkqh");
    EXPECT_EQ(info["inputs"], 2);
    EXPECT_EQ(info["outputs"], 2);
    EXPECT_EQ(info["flags"], nlohmann::json({"replacing", "double replacing"}));
    ASSERT_EQ(info["parameters"].size(), 2u);
    EXPECT_EQ(info["parameters"][0]["name"], "Gain");
    EXPECT_EQ(info["parameters"][0]["label"], "dB");
    EXPECT_EQ(info["parameters"][0]["display"], "0");
    EXPECT_EQ(info["parameters"][1]["name"], "Mode");
    EXPECT_EQ(info["parameters"][1]["display"], "regular");
    // The product text read from the JSON output must also appear in the plain output.
    const std::string product = info["product"];
    const cli_test::Run text = runZelk({"info"}, folder.path().string());
    EXPECT_NE(text.out.find("'Zkqh'"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(product), std::string::npos) << text.out;
}

TEST(ZelkDefaultRun, RendersTheTestSignalAndPlotsTheCurves) {
    ScratchFolder folder;
    // With no arguments, zelk writes a test signal, its render and a response plot into
    // zelk-output under the working folder.
    const cli_test::Run run = runZelk({}, folder.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"zelk-output/test-signal.wav", "zelk-output/test-signal-zelk.wav",
                             "zelk-output/response.svg"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(folder / name));
        EXPECT_NE(run.out.find(name), std::string::npos) << run.out;
    }
    const cli_test::Audio signal = cli_test::readAudio(folder / "zelk-output/test-signal.wav");
    const cli_test::Audio rendered =
        cli_test::readAudio(folder / "zelk-output/test-signal-zelk.wav");
    EXPECT_EQ(rendered.frames(), signal.frames());
    // The render has the same length as the signal but different samples, so the plug-in changed
    // the signal.
    EXPECT_NE(rendered.samples, signal.samples);
    EXPECT_NE(cli_test::readText(folder / "zelk-output/response.svg").find("<svg"),
              std::string::npos);
    // A second run replaces its own files.
    EXPECT_EQ(runZelk({}, folder.path().string()).status, 0);
}
