// Programs and parameter values in their own units through the built zelk, with the test
// plug-in that has named programs, reads texts for its "Level" and tells the steps of its
// "Width", and with Zelk, which has one program and reads no texts.
#include "clirun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using cli_test::Audio;
using cli_test::runZelk;
using cli_test::ScratchFolder;

namespace {

std::string programsPlugin() {
    // binaryFolder() is joined to the file name as is, so it must end with a separator.
    return cli_test::binaryFolder() + "testplugin_programs.so";
}

// Takes the arguments by value and returns them with `more` appended, so a braced list can be
// extended inline.
std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// The status check does not stop the test. Parsing without exceptions turns unparsable output into
// a discarded value, which the callers check.
nlohmann::json json(const cli_test::Run& run) {
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out, nullptr, false);
}

} // namespace

TEST(ZelkPrograms, InfoListsTheProgramsAndEachParametersSteps) {
    ScratchFolder folder;
    const nlohmann::json info =
        json(runZelk({"info", "--json", "--plugin", programsPlugin()}, folder.path().string()));
    ASSERT_FALSE(info.is_discarded());
    EXPECT_EQ(info["programNames"], nlohmann::json({"Warm", "Bright", "Flat"}));
    EXPECT_EQ(info["currentProgram"], 0);
    // Level reads texts but gives no steps, so it has no step record; Width, the second parameter,
    // has one.
    EXPECT_TRUE(info["parameters"][0]["steps"].is_null());
    const nlohmann::json width = info["parameters"][1]["steps"];
    EXPECT_EQ(width["min"], 0);
    EXPECT_EQ(width["max"], 2);
    EXPECT_EQ(width["label"], "stereo width");
    EXPECT_EQ(width["texts"], nlohmann::json({"mono", "narrow", "full"}));

    const cli_test::Run text =
        runZelk({"info", "--plugin", programsPlugin()}, folder.path().string());
    // In the text listing each program index is right-aligned before its name.
    EXPECT_NE(text.out.find("   1  Bright\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("integers 0..2: mono, narrow, full"), std::string::npos) << text.out;
    // Width keeps its value after its steps were shown.
    EXPECT_NE(text.out.find("shows \"full\""), std::string::npos) << text.out;

    // Zelk does not list its programs by index: its one program is found by selecting it.
    const nlohmann::json zelk = json(runZelk({"info", "--json"}, folder.path().string()));
    EXPECT_EQ(zelk["programNames"], nlohmann::json({"Default"}));
    // Zelk's second parameter has no steps, so its entry is null.
    EXPECT_TRUE(zelk["parameters"][1]["steps"].is_null());
}

TEST(ZelkPrograms, RenderSelectsTheProgramAndReadsValuesInTheirUnits) {
    const struct {
        std::vector<std::string> arguments;
        double levelDb;
        // With side s, left = gain·(mid + s·side) and right = gain·(mid − s·side), so s = 1 gives
        // back the input channels scaled by the gain.
        double side; // the side signal's share: 0 mono, 0.5 narrow, 1 full
    } cases[] = {
        {{}, 0.0, 1.0},
        {{"--program", "Bright"}, 12.0, 1.0},
        {{"--program", "1"}, 12.0, 1.0},
        {{"--program", "warm"}, -12.0, 1.0},
        {{"--program", "Bright", "--set", "Level=-6 dB"}, -6.0, 1.0},
        {{"--set", "Level=3.5"}, 3.5, 1.0}, // the plug-in's units, not 0..1
        {{"--set", "Width=narrow"}, 0.0, 0.5},
        {{"--set", "Width=0"}, 0.0, 0.0},
    };
    ScratchFolder folder;
    cli_test::writeAudio(folder / "in.wav",
                         cli_test::testAudio(48000, 2, 4800, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const Audio input = cli_test::readAudio(folder / "in.wav");
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& argument : c.arguments) {
            name += argument + " ";
        }
        SCOPED_TRACE(name);
        const cli_test::Run run = runZelk(
            with({"render", "in.wav", "-o", "out.wav", "--overwrite", "--plugin", programsPlugin()},
                 c.arguments),
            folder.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
        const Audio output = cli_test::readAudio(folder / "out.wav");
        ASSERT_EQ(output.samples.size(), input.samples.size());
        // Turns decibels into a factor: −6 dB gives about 0.501 and +12 dB about 3.98.
        const double gain = std::pow(10.0, c.levelDb / 20.0);
        // The samples are interleaved stereo: i is the left channel and i + 1 the right.
        for (std::size_t i = 0; i < input.samples.size(); i += 2) {
            const double mid = 0.5 * (input.samples[i] + input.samples[i + 1]);
            const double side = 0.5 * (input.samples[i] - input.samples[i + 1]);
            ASSERT_NEAR(output.samples[i], gain * (mid + c.side * side), 1e-6) << i;
            ASSERT_NEAR(output.samples[i + 1], gain * (mid - c.side * side), 1e-6) << i;
        }
    }
}

TEST(ZelkPrograms, ZelksOneProgramIsDefault) {
    ScratchFolder folder;
    cli_test::writeAudio(folder / "in.wav",
                         cli_test::testAudio(48000, 2, 4800, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    for (const char* program : {"", "Default", "0"}) {
        SCOPED_TRACE(program);
        // The output name carries the program text, giving out.wav, outDefault.wav and out0.wav.
        std::vector<std::string> arguments = {"render", "in.wav", "-o",
                                              std::string("out") + program + ".wav"};
        if (*program != '\0') {
            arguments.insert(arguments.end(), {"--program", program});
        }
        ASSERT_EQ(runZelk(arguments, folder.path().string()).status, 0);
    }
    // Selecting Default by name or by index 0 gives exactly the same samples as selecting nothing.
    EXPECT_EQ(cli_test::readFloats(folder / "outDefault.wav"),
              cli_test::readFloats(folder / "out.wav"));
    EXPECT_EQ(cli_test::readFloats(folder / "out0.wav"), cli_test::readFloats(folder / "out.wav"));
}

TEST(ZelkPrograms, CodingHistoryNamesTheProgramAndTheValues) {
    ScratchFolder folder;
    {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        SNDFILE* file = sf_open((folder / "in.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        // A bext body of 602 zero bytes followed by one history line, added as a raw chunk before
        // any samples are written.
        std::string bext(602, '\0');
        bext += "A=ANALOGUE,M=stereo,T=turntable\r\n";
        SF_CHUNK_INFO chunk{};
        std::memcpy(chunk.id, "bext", 4);
        chunk.id_size = 4;
        chunk.datalen = static_cast<unsigned>(bext.size());
        chunk.data = bext.data();
        sf_set_chunk(file, &chunk);
        const Audio audio = cli_test::testAudio(48000, 2, 4800, info.format);
        sf_writef_double(file, audio.samples.data(), 4800);
        sf_close(file);
    }
    const cli_test::Run run =
        runZelk({"render", "in.wav", "-o", "out.wav", "--plugin", programsPlugin(), "--program",
                 "Bright", "--set", "Level=-6 dB", "--set", "Width=narrow"},
                folder.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    SF_INFO info{};
    SNDFILE* file = sf_open((folder / "out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // Room for 4096 bytes of coding history, more than this short history needs.
    SF_BROADCAST_INFO_VAR(4096) bext{};
    ASSERT_EQ(sf_command(file, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
    sf_close(file);
    const std::string history = bext.coding_history;
    // The input's line must be followed directly by zelk's line, with nothing between them.
    EXPECT_NE(
        history.find("A=ANALOGUE,M=stereo,T=turntable\r\nA=PCM,F=48000,W=24,M=stereo,T=zelk "),
        std::string::npos)
        << history;
    // The added line names the plug-in and its file, the program, Level with one decimal and its
    // unit, and Width by its step text.
    EXPECT_NE(history.find("; Test Programs (testplugin_programs.so); program Bright; Level -6.0 "
                           "dB; Width narrow\r\n"),
              std::string::npos)
        << history;
}

TEST(ZelkPrograms, ResponseOfEveryProgram) {
    ScratchFolder folder;
    const nlohmann::json all = json(runZelk({"response", "--program", "all", "--json", "--plugin",
                                             programsPlugin(), "--plot", "all.svg"},
                                            folder.path().string()));
    ASSERT_FALSE(all.is_discarded());
    ASSERT_EQ(all["programs"].size(), 3u);
    // Expected levels at 1 kHz for program indexes 0, 1 and 2: Warm, Bright and Flat.
    const double levels[] = {-12.0, 12.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all["programs"][i]["index"], i);
        EXPECT_NEAR(all["programs"][i]["levelAt1kHz"].get<double>(), levels[i], 0.01);
        for (const auto& point : all["programs"][i]["points"]) {
            // Each program's points must stay within 0.01 of 0 in the "relative" field.
            EXPECT_NEAR(point["relative"].get<double>(), 0.0, 0.01);
        }
    }
    EXPECT_EQ(all["programs"][1]["name"], "Bright");
    EXPECT_NE(cli_test::readText(folder / "all.svg").find("<svg"), std::string::npos);

    const cli_test::Run table = runZelk(
        {"response", "--program", "all", "--plugin", programsPlugin()}, folder.path().string());
    ASSERT_EQ(table.status, 0) << table.err;
    // The table row puts the index, the name padded to a fixed width and a signed level with two
    // decimals.
    EXPECT_NE(table.out.find("   1  Bright                       +12.00 dB"), std::string::npos)
        << table.out;

    const nlohmann::json one =
        json(runZelk({"response", "--program", "Bright", "--json", "--plugin", programsPlugin()},
                     folder.path().string()));
    EXPECT_EQ(one["program"], "Bright");
    EXPECT_NEAR(one["levelAt1kHz"].get<double>(), 12.0, 0.01);

    // Zelk's one program: the playback curve, 0 dB at 1 kHz at 48 kHz.
    const nlohmann::json zelk =
        json(runZelk({"response", "--program", "all", "--json"}, folder.path().string()));
    ASSERT_EQ(zelk["programs"].size(), 1u);
    EXPECT_EQ(zelk["programs"][0]["name"], "Default");
    EXPECT_NEAR(zelk["programs"][0]["levelAt1kHz"].get<double>(), 0.0, 0.02);
    // Only the first point's value is checked against 19.26.
    EXPECT_NEAR(zelk["programs"][0]["points"][0]["relative"].get<double>(), 19.26, 0.02);
}

TEST(ZelkPrograms, DefaultRunPlotsTheMultiCurveEffectInstalledBesideZelk) {
    // zelk with Zelk.so and, in ZelkCurves.so's place, the test plug-in with programs.
    ScratchFolder folder;
    fs::copy_file(cli_test::zelkPath(), folder / "zelk");
    fs::copy_file(cli_test::binaryFolder() + "Zelk.so", folder / "Zelk.so");
    // zelk runs without arguments from the scratch folder, with HOME pointing there too; its
    // output goes to files so that a failure can show err.txt.
    const std::string command = "cd '" + folder.path().string() + "' && HOME='" +
                                folder.path().string() + "' ./zelk >out.txt 2>err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << cli_test::readText(folder / "err.txt");
    // With only Zelk.so beside the binary, no response-curve plot is made.
    EXPECT_FALSE(fs::exists(folder / "zelk-output/response-curves.svg"));

    // The programs plug-in is installed under the name ZelkCurves.so beside the binary.
    fs::copy_file(programsPlugin(), folder / "ZelkCurves.so");
    ASSERT_EQ(std::system(command.c_str()), 0) << cli_test::readText(folder / "err.txt");
    EXPECT_NE(cli_test::readText(folder / "zelk-output/response-curves.svg").find("<svg"),
              std::string::npos);
    // Standard output names the path of the plot it wrote.
    EXPECT_NE(cli_test::readText(folder / "out.txt").find("zelk-output/response-curves.svg"),
              std::string::npos);
}
