// Where zelk render puts its outputs: the folders of -o and --output-dir created as needed, and
// with --keep-folders each input's folder kept under --output-dir, so that inputs of one name
// in different folders are all written (without it they are refused: see errors_test.cpp).
#include "clirun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using cli_test::runZelk;
using cli_test::ScratchFolder;

namespace {

constexpr int kFormat = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// Each output's frames are those of the input it is named after: written, and of that input.
void expectOutputs(const ScratchFolder& folder,
                   const std::vector<std::pair<std::string, std::string>>& outputs) {
    for (const auto& [output, input] : outputs) {
        SCOPED_TRACE(output);
        ASSERT_TRUE(fs::is_regular_file(folder / output));
        EXPECT_EQ(cli_test::readAudio(folder / output).frames(),
                  cli_test::readAudio(folder / input).frames());
    }
}

} // namespace

TEST(ZelkOutputs, MissingFoldersAreCreated) {
    const struct {
        std::vector<std::string> arguments; // after "render in.wav"
        std::vector<std::string> outputs;
    } cases[] = {
        {{"-o", "masters/side-a.flac"}, {"masters/side-a.flac"}},
        {{"-o", "new/deeper/side-a.mp3"}, {"new/deeper/side-a.mp3"}},
        {{"--output-dir", "audition/"}, {"audition/in.wav"}},
        {{"--output-dir", "eq/2024/sides", "--format", "flac"}, {"eq/2024/sides/in.flac"}},
        {{"--output-dir", "audition", "--program", "RIAA,Flat", "--plugin", "ZelkCurves"},
         {"audition/in - RIAA.wav", "audition/in - Flat.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputs.front());
        ScratchFolder folder;
        cli_test::writeAudio(folder / "in.wav", cli_test::testAudio(48000, 2, 4800, kFormat));
        std::vector<std::string> arguments = {"render", "in.wav"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const cli_test::Run run = runZelk(arguments, folder.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
        for (const std::string& output : c.outputs) {
            expectOutputs(folder, {{output, "in.wav"}});
            // Nothing beside it but the outputs: no temporary file left.
            for (const auto& entry :
                 fs::directory_iterator(fs::path(folder / output).parent_path())) {
                const std::string name = entry.path().filename().string();
                EXPECT_TRUE(std::find_if(c.outputs.begin(), c.outputs.end(),
                                         [&](const auto& o) {
                                             return fs::path(o).filename() == name;
                                         }) != c.outputs.end())
                    << name;
            }
        }
    }
}

TEST(ZelkOutputs, KeepFoldersKeepsEachInputsFolder) {
    ScratchFolder folder;
    // Inputs of one name in different folders, told apart by their lengths.
    const std::vector<std::pair<std::string, long long>> inputs = {
        {"a/side1.wav", 4800}, {"b/side1.wav", 7200}, {"a/c/side2.wav", 2400}, {"side3.wav", 1200}};
    for (const auto& [input, frames] : inputs) {
        fs::create_directories(fs::path(folder / input).parent_path());
        cli_test::writeAudio(folder / input, cli_test::testAudio(48000, 2, frames, kFormat));
    }
    // Relative inputs, an absolute one inside the current folder, and one through "./".
    const cli_test::Run run = runZelk({"render", "a/side1.wav", folder / "b/side1.wav",
                                       "./a/../a/c/side2.wav", "./side3.wav", "--output-dir",
                                       "masters", "--keep-folders", "--format", "flac", "-j", "2"},
                                      folder.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    expectOutputs(folder, {{"masters/a/side1.flac", "a/side1.wav"},
                           {"masters/b/side1.flac", "b/side1.wav"},
                           {"masters/a/c/side2.flac", "a/c/side2.wav"},
                           {"masters/side3.flac", "side3.wav"}});
    EXPECT_EQ(ScratchFolder::namesIn(folder.path() / "masters"),
              (std::vector<std::string>{"a", "b", "side3.flac"}));
}
