// Every way a render can fail that a user can act on, through the built zelk: a sentence that
// says what is wrong, exit status 1 (2 for a command line wrong in itself, with the command's
// --help named), and nothing lost: the user's existing output file keeps its contents and no
// temporary file is left behind.
#include "clirun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using cli_test::runZelk;
using cli_test::ScratchFolder;

namespace {

constexpr const char* kPrecious = "the user's earlier output, not to be lost";

// One render that must fail. It holds the arguments, the fragments stderr must contain, and how to
// prepare the scratch folder beyond the in.wav and out.wav that every case gets. Fields left out
// of a case's braces take the defaults given here.
struct ErrorCase {
    const char* name;
    std::vector<std::string> arguments; // after "render"; $BIN is the folder of the build
    std::vector<std::string> expected;  // fragments of the message
    // Optional. It runs after in.wav and out.wav are written and before the folder's names are
    // recorded, so any file it creates belongs to the "before" state and must still be there after
    // the run.
    std::function<void(const ScratchFolder&)> setUp = nullptr;
    // Handed to runZelk with the arguments, so a case can change the shell zelk runs in. The
    // disk-full case uses it to set a file-size limit.
    std::string shellPrefix = "";
    // When this is set, the case is skipped if the effective user id is 0.
    bool needsUnprivileged = false; // permissions do not stop root
};

// Prefixes "render" and substitutes binaryFolder() for the first "$BIN/" in each argument. The
// length 5 covers the slash too, so "$BIN/x.so" becomes binaryFolder() followed directly by
// "x.so".
std::vector<std::string> expanded(const std::vector<std::string>& arguments) {
    std::vector<std::string> result{"render"};
    // Taken by value, so replace edits a copy and the case's own arguments stay unchanged for
    // later reads.
    for (std::string argument : arguments) {
        const auto at = argument.find("$BIN/");
        if (at != std::string::npos) {
            argument.replace(at, 5, cli_test::binaryFolder());
        }
        result.push_back(argument);
    }
    return result;
}

// Built once, on the first call, as a function-local static, and returned by reference. Each case
// lists only its name, arguments and fragments unless it needs a setUp, a shell prefix or the root
// check.
const std::vector<ErrorCase>& errorCases() {
    static const std::vector<ErrorCase> cases = {
        {"missing input",
         {"missing.wav", "-o", "out.wav", "--overwrite"},
         {"the input missing.wav does not exist"}},
        {"folder as input",
         {"folder.wav", "-o", "out.wav", "--overwrite"},
         {"folder.wav is a folder"},
         [](const ScratchFolder& f) { fs::create_directory(f / "folder.wav"); }},
        {"unreadable input",
         {"locked.wav", "-o", "out.wav", "--overwrite"},
         {"cannot read the input locked.wav", "Permission denied"},
         [](const ScratchFolder& f) {
             // in.wav already exists because the test writes it before calling setUp. Dropping
             // every permission bit makes opening the copy for reading fail for a normal user, and
             // the case expects the system's "Permission denied" text in the message.
             fs::copy_file(f / "in.wav", f / "locked.wav");
             fs::permissions(f / "locked.wav", fs::perms::none);
         },
         "",
         true},
        {"not audio",
         {"notes.wav", "-o", "out.wav", "--overwrite"},
         {"cannot read the input notes.wav as audio", "libsndfile says: "},
         [](const ScratchFolder& f) { cli_test::writeText(f / "notes.wav", "shopping list\n"); }},
        {"more than two channels",
         {"surround.wav", "-o", "out.wav", "--overwrite"},
         {"surround.wav has 3 channels", "only mono and stereo"},
         [](const ScratchFolder& f) {
             // 4800 frames at 48000 Hz is 0.1 s. The third channel alone is what makes zelk reject
             // the file.
             cli_test::writeAudio(
                 f / "surround.wav",
                 cli_test::testAudio(48000, 3, 4800, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
         }},
        {"library missing",
         {"in.wav", "-o", "out.wav", "--overwrite", "--plugin", "nowhere.so"},
         {"cannot load the plug-in nowhere.so: no such file"}},
        {"library not loadable",
         {"in.wav", "-o", "out.wav", "--overwrite", "--plugin", "./fake.so"},
         {"cannot load the plug-in ./fake.so: "},
         [](const ScratchFolder& f) { cli_test::writeText(f / "fake.so", "not a library"); }},
        {"library without entry",
         {"in.wav", "-o", "out.wav", "--overwrite", "--plugin", "$BIN/testplugin_noentry.so"},
         {"exports neither VSTPluginMain nor main"}},
        {"entry answers null",
         {"in.wav", "-o", "out.wav", "--overwrite", "--plugin", "$BIN/testplugin_nullentry.so"},
         {"refused to create an effect (its entry answered null)"}},
        {"record with the wrong magic",
         {"in.wav", "-o", "out.wav", "--overwrite", "--plugin", "$BIN/testplugin_badmagic.so"},
         {"without the interface's magic number ('Nope' instead of 'VstP')"}},
        {"unknown parameter",
         {"in.wav", "-o", "out.wav", "--overwrite", "--set", "Volume=0.5"},
         {"no parameter called \"Volume\"", "its parameters are: Gain, Mode"}},
        {"value outside 0..1",
         {"in.wav", "-o", "out.wav", "--overwrite", "--set", "Gain=1.5"},
         {"the value 1.5 for Gain is outside 0..1"}},
        {"display text no value shows",
         {"in.wav", "-o", "out.wav", "--overwrite", "--set", "mode=sideways"},
         {"no value of Mode shows \"sideways\"", "regular, inverse"}},
        {"output exists",
         {"in.wav", "-o", "out.wav"},
         {"the output out.wav exists already; give --overwrite"}},
        {"output is the input",
         {"in.wav", "-o", "./in.wav", "--overwrite"},
         {"the output ./in.wav is the input itself"}},
        {"output folder is a file",
         {"in.wav", "-o", "notes.txt/new/out.wav"},
         {"cannot write notes.txt/new/out.wav: notes.txt is not a folder"},
         [](const ScratchFolder& f) { cli_test::writeText(f / "notes.txt", "shopping list\n"); }},
        {"two inputs of one name",
         {"a/in.wav", "b/in.wav", "--output-dir", "eq"},
         {"a/in.wav and b/in.wav would both be written to eq/in.wav",
          "give --keep-folders to keep their folders under --output-dir"},
         [](const ScratchFolder& f) {
             // This makes a/in.wav and b/in.wav. With the same file name in two folders,
             // --output-dir eq maps both to eq/in.wav, which is the collision the case expects
             // zelk to refuse.
             for (const char* folder : {"a", "b"}) {
                 fs::create_directory(f / folder);
                 fs::copy_file(f / "in.wav", f.path() / folder / "in.wav");
             }
         }},
        {"kept folder outside the current one",
         {"../in.wav", "--output-dir", "eq", "--keep-folders"},
         {"--keep-folders keeps each input's folder as it lies in the current folder, and "
          "../in.wav lies outside it"}},
        {"output folder not writable",
         {"in.wav", "-o", "locked/out.wav"},
         {"the folder locked is not writable"},
         [](const ScratchFolder& f) {
             // Owner read and exec but no write: the folder can be listed and entered, but no file
             // can be created in it. Root ignores these bits, hence the needsUnprivileged flag
             // below.
             fs::create_directory(f / "locked");
             fs::permissions(f / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         },
         "",
         true},
        {"output folder refuses files",
         {"in.wav", "-o", "/proc/zelk-out.wav"},
         {"cannot write in the folder /proc"}},
        {"extension that names no type",
         {"in.wav", "-o", "out.xyz"},
         {"the output out.xyz has the extension .xyz, which names no type zelk writes", ".flac",
          ".mp3", ".opus", "--format"}},
        {"Opus at a rate it does not take",
         {"cd.wav", "-o", "out.opus"},
         {"cannot write out.opus as Ogg Opus at 44100 Hz", "8000, 12000, 16000, 24000",
          "convert the rate with --rate"},
         [](const ScratchFolder& f) {
             // 44100 Hz is not among the Opus rates the message lists. 4410 frames keeps the file
             // at 0.1 s.
             cli_test::writeAudio(
                 f / "cd.wav",
                 cli_test::testAudio(44100, 2, 4410, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
         }},
        {"MP3 above 48 kHz",
         {"hires.wav", "-o", "out.mp3"},
         {"cannot write out.mp3 as MP3 at 96000 Hz", "convert the rate with --rate"},
         [](const ScratchFolder& f) {
             // 96000 Hz is above the 48 kHz the MP3 case is about. Float samples keep the
             // high-rate input lossless.
             cli_test::writeAudio(
                 f / "hires.wav",
                 cli_test::testAudio(96000, 2, 9600, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
         }},
        {"unknown mode",
         {"in.wav", "-o", "out.wav", "--overwrite", "--mode", "loud"},
         {"--mode loud: the plug-in's Mode shows regular, inverse"}},
        {"unknown program",
         {"in.wav", "-o", "out.wav", "--overwrite", "--program", "Loud"},
         {"the plug-in has no program called \"Loud\"",
          "give a name or number of its programs: 0 \"Default\""}},
        {"program number beyond the list",
         {"in.wav", "-o", "out.wav", "--overwrite", "--program", "3", "--plugin",
          "$BIN/testplugin_programs.so"},
         {"no program called \"3\"", "0 \"Warm\", 1 \"Bright\", 2 \"Flat\""}},
        {"text the plug-in does not read, nor shows",
         {"in.wav", "-o", "out.wav", "--overwrite", "--set", "Level=loud", "--plugin",
          "$BIN/testplugin_programs.so"},
         {"no value of Level shows \"loud\" and the plug-in does not read it as a value"}},
        {"start past the end",
         {"in.wav", "-o", "out.wav", "--overwrite", "--start", "0:01"},
         {"--start 0:01.000 lies past the end of in.wav, which lasts 0:00.100",
          "give a start within it"}},
        {"unknown program in a list",
         {"in.wav", "-o", "out.wav", "--overwrite", "--program", "Default,Loud"},
         {"no program called \"Loud\"", "0 \"Default\""}},
        {"several programs into one file",
         {"in.wav", "-o", "out.wav", "--overwrite", "--program", "all", "--plugin",
          "$BIN/ZelkCurves.so"},
         {"--program all writes one file for each of 20 programs; give --output-dir DIR"}},
        {"disk full while writing",
         {"long.wav", "-o", "out.wav", "--overwrite"},
         {"writing out.wav failed: File too large (the disk is full or the file too large)",
          "nothing was written"},
         [](const ScratchFolder& f) {
             // 48000 * 3 frames is 3 s of stereo float, about 1.15 MB of samples. That is far
             // beyond the 256 blocks that "ulimit -f 256" allows, so the write fails partway. The
             // test still requires out.wav to be intact and no partial file to remain.
             cli_test::writeAudio(
                 f / "long.wav",
                 cli_test::testAudio(48000, 2, 48000 * 3, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
         },
         "ulimit -f 256;"},
    };
    return cases;
}

} // namespace

// Each case gets a fresh folder holding in.wav and a precious out.wav. The test runs the failing
// render, then checks the status, the message, and that the folder looks exactly as before.
TEST(ZelkErrors, EachFailureSaysWhyAndLosesNothing) {
    for (const ErrorCase& c : errorCases()) {
        // Adds the case's name to every failure reported in this iteration, since all cases share
        // one test.
        SCOPED_TRACE(c.name);
        // Permission cases cannot fail for root, so they are skipped rather than reported as
        // wrong.
        if (c.needsUnprivileged && geteuid() == 0) {
            continue; // root reads and writes whatever the permissions say
        }
        // A new folder per case, so files one case creates or leaves behind cannot affect the
        // next.
        ScratchFolder folder;
        // 4800 frames at 48000 Hz lasts 0.1 s. The "start past the end" case relies on this when
        // it expects "lasts 0:00.100" and treats 0:01 as beyond the end.
        cli_test::writeAudio(folder / "in.wav",
                             cli_test::testAudio(48000, 2, 4800, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
        // The input's bytes, kept to prove zelk never alters its input. This includes the case
        // where -o names the input itself.
        const std::string input = cli_test::readText(folder / "in.wav");
        // Because out.wav exists, cases without --overwrite hit "exists already". Cases with
        // --overwrite must fail without having touched it.
        cli_test::writeText(folder / "out.wav", kPrecious);
        if (c.setUp) {
            c.setUp(folder);
        }
        // The folder's names after setUp. Comparing them after the run catches a temporary file
        // left behind as well as a file zelk removed.
        const std::vector<std::string> before = folder.names();

        // Runs in the scratch folder, so relative paths such as in.wav and ../in.wav resolve
        // against it.
        const cli_test::Run run =
            runZelk(expanded(c.arguments), folder.path().string(), c.shellPrefix);

        // Failures of the render itself exit with 1; the usage test below expects 2 for command
        // lines wrong in themselves.
        EXPECT_EQ(run.status, 1);
        // rfind with position 0 can only match at the start, so this checks that stderr begins
        // with "zelk: ".
        EXPECT_EQ(run.err.rfind("zelk: ", 0), 0u) << run.err;
        // Fragments may appear anywhere in stderr, in any order. An empty list would check only
        // the status and the prefix.
        for (const std::string& fragment : c.expected) {
            EXPECT_NE(run.err.find(fragment), std::string::npos)
                << "missing \"" << fragment << "\" in: " << run.err;
        }
        EXPECT_EQ(cli_test::readText(folder / "out.wav"), kPrecious);
        EXPECT_EQ(cli_test::readText(folder / "in.wav"), input);
        EXPECT_EQ(folder.names(), before) << "a file was left behind or removed";
    }
}

// Each command line here is rejected before any file is read or written. Only a small in.wav is
// present, since the files do not matter for these cases.
TEST(ZelkErrors, UsageErrorsExitWithTwoAndTheCommandsHelp) {
    // A command line wrong in itself, whatever the files and the plug-in: status 2, the message
    // after "zelk: ", the command whose --help tells the right one, and nothing written.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* expected;
        // The hint expected is "zelk: run " followed by this and " --help", e.g. "zelk: run zelk
        // render --help".
        const char* help; // the command named in the hint
    } cases[] = {
        {"unknown command", {"play", "in.wav"}, "not expected: in.wav play", "zelk"},
        {"unknown option", {"--volume", "3"}, "--volume", "zelk"},
        {"unknown option of a command",
         {"render", "in.wav", "-o", "x.wav", "--volume", "3"},
         "not expected: --volume",
         "zelk render"},
        {"info's unknown option", {"info", "--yaml"}, "not expected: --yaml", "zelk info"},
        {"no input", {"render", "-o", "x.wav"}, "inputs is required", "zelk render"},
        {"no output", {"render", "in.wav"}, "give either -o OUTPUT", "zelk render"},
        {"two inputs, one output",
         {"render", "in.wav", "in.wav", "-o", "x.wav"},
         "-o names one output, but 2 inputs were given; use --output-dir",
         "zelk render"},
        {"option without its value", {"render", "in.wav", "-o"}, "-o", "zelk render"},
        {"number that is none",
         {"render", "in.wav", "-o", "x.wav", "--gain", "loud"},
         "--gain",
         "zelk render"},
        {"unknown channels",
         {"render", "in.wav", "-o", "x.wav", "--channels", "5.1"},
         "--channels: 5.1 not in {mono,stereo}",
         "zelk render"},
        {"overwrite and skip",
         {"render", "in.wav", "-o", "x.wav", "--overwrite", "--skip-existing"},
         "--overwrite excludes --skip-existing",
         "zelk render"},
        {"gain with match-level",
         {"render", "in.wav", "-o", "x.wav", "--gain", "3", "--match-level"},
         "excludes",
         "zelk render"},
        {"unknown precision",
         {"render", "in.wav", "-o", "x.wav", "--precision", "half"},
         "--precision",
         "zelk render"},
        {"unknown dither",
         {"render", "in.wav", "-o", "x.wav", "--dither", "shaped"},
         "--dither",
         "zelk render"},
        {"unknown format",
         {"render", "in.wav", "-o", "x.wav", "--format", "mp9"},
         "unknown --format mp9",
         "zelk render"},
        {"samples for a codec",
         {"render", "in.wav", "-o", "x.wav", "--format", "mp3:16"},
         "mp3 has samples of its own",
         "zelk render"},
        {"setting that is no NAME=VALUE",
         {"render", "in.wav", "-o", "x.wav", "--set", "Gain"},
         "--set Gain is not NAME=VALUE",
         "zelk render"},
        {"gain beyond 20 dB",
         {"render", "in.wav", "-o", "x.wav", "--gain", "25"},
         "--gain must be from -20 to 20 dB",
         "zelk render"},
        {"lossy quality beyond 1",
         {"render", "in.wav", "-o", "x.ogg", "--quality", "2"},
         "--quality must be from 0 to 1",
         "zelk render"},
        {"block of no frames",
         {"render", "in.wav", "-o", "x.wav", "--block", "0"},
         "--block must be from 1 to 65536 frames",
         "zelk render"},
        {"speed that is no FROM:TO",
         {"render", "in.wav", "-o", "x.wav", "--speed", "78-80"},
         "--speed 78-80 is not FROM:TO",
         "zelk render"},
        {"speed beyond a factor of 2",
         {"render", "in.wav", "-o", "x.wav", "--speed", "33.3:78"},
         "--speed 33.3:78 would play the record 2.34 times as fast",
         "zelk render"},
        {"rate below 1 kHz",
         {"render", "in.wav", "-o", "x.wav", "--rate", "500"},
         "--rate 500 is not a rate zelk converts to",
         "zelk render"},
        {"rate above 768 kHz",
         {"render", "in.wav", "-o", "x.wav", "--rate", "1536000"},
         "--rate 1536000 is not a rate",
         "zelk render"},
        {"start that is no time",
         {"render", "in.wav", "-o", "x.wav", "--start", "1:75"},
         "--start 1:75 is not a time",
         "zelk render"},
        {"duration of nothing",
         {"render", "in.wav", "-o", "x.wav", "--duration", "0"},
         "--duration must be longer than 0 s",
         "zelk render"},
        {"response rate below 8 kHz",
         {"response", "--rate", "4000"},
         "--rate must be from 8000 to 768000 Hz",
         "zelk response"},
        {"plot that is no picture",
         {"response", "--plot", "curve.pdf"},
         "--plot curve.pdf: the plot must be named .svg or .png",
         "zelk response"},
    };
    // Each case gets its own folder and its own trace, as in the render-failure test above.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        // 480 frames at 48000 Hz is 10 ms. The file only has to exist so that the argument check,
        // not a missing input, is what fails.
        cli_test::writeAudio(folder / "in.wav",
                             cli_test::testAudio(48000, 2, 480, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
        const std::vector<std::string> before = folder.names();
        // No shell prefix: these cases need no limits or environment changes.
        const cli_test::Run run = runZelk(c.arguments, folder.path().string());
        // stderr is streamed into the failure message, so a wrong status shows what zelk said
        // instead.
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err.rfind("zelk: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        // The hint must name the command whose --help applies, so a render option error points at
        // "zelk render", not plain "zelk".
        EXPECT_NE(run.err.find("zelk: run " + std::string(c.help) + " --help"), std::string::npos)
            << run.err;
        // Nothing may reach stdout on a usage error; the message and hint go only to stderr.
        EXPECT_EQ(run.out, "");
        // Catches any output or temporary file created despite the rejected command line.
        EXPECT_EQ(folder.names(), before) << "a file was written";
    }
}

// With no plug-in reachable, zelk must list every place it looked and point to --plugin.
TEST(ZelkErrors, NoPluginFoundNamesThePlacesSearched) {
    // zelk alone in a folder, with no plug-in beside it, installed with it or in ~/.vst.
    ScratchFolder folder;
    // Copying the binary into an empty folder leaves nothing beside it, and nothing in the
    // folder's ../lib/vst, for zelk to find.
    fs::copy_file(cli_test::zelkPath(), folder / "zelk");
    // HOME is set to the folder, so ~/.vst/Zelk.so means a path inside it. Stdout and stderr go to
    // files there to be read back.
    const std::string command = "cd '" + folder.path().string() + "' && HOME='" +
                                folder.path().string() + "' ./zelk info >out.txt 2>err.txt";
    // std::system returns an encoded wait status rather than the exit code, so only failure
    // (non-zero) is checked.
    const int status = std::system(command.c_str());
    EXPECT_NE(status, 0);
    const std::string err = cli_test::readText(folder / "err.txt");
    // These paths are not normalised. The message must therefore show "../lib/vst/Zelk.so" joined
    // to the folder literally, with its "..".
    for (const std::string& place :
         {folder / "Zelk.so", folder / "../lib/vst/Zelk.so", folder / ".vst/Zelk.so"}) {
        EXPECT_NE(err.find(place), std::string::npos) << err;
    }
    EXPECT_NE(err.find("give the plug-in's path with --plugin"), std::string::npos) << err;
}

// Each help text is printed at four widths, and every line must fit the width in force.
TEST(ZelkHelp, LinesFitTheTerminal) {
    // COLUMNS where it is set, else 80 (the output is a file here, no terminal).
    const struct {
        // nullptr stands for COLUMNS being unset, which must give a width of 80.
        const char* columns;
        std::size_t width;
    } widths[] = {{nullptr, 80}, {"40", 40}, {"60", 60}, {"132", 132}};
    for (const auto& w : widths) {
        // The empty string asks for the top-level "zelk --help".
        for (const char* command : {"", "info", "render", "response"}) {
            SCOPED_TRACE(std::string(command) + " at " + std::to_string(w.width));
            ScratchFolder folder;
            std::vector<std::string> arguments;
            if (*command != '\0') {
                arguments.emplace_back(command);
            }
            arguments.emplace_back("--help");
            // "COLUMNS=40" has no semicolon, so the shell takes it as an assignment for that one
            // command. "unset COLUMNS;" removes any value inherited from the environment the test
            // runs in.
            const cli_test::Run run =
                runZelk(arguments, folder.path().string(),
                        w.columns ? "COLUMNS=" + std::string(w.columns) : "unset COLUMNS;");
            ASSERT_EQ(run.status, 0) << run.err;
            // lines counts every line read. widest is kept alongside but not checked; the per-line
            // EXPECT_LE does the width check.
            std::size_t lines = 0, widest = 0;
            // Joining words with single spaces lets the sentence check below match however the
            // help text was wrapped or indented at each width.
            std::string words; // the text with its line breaks and indentation folded
            std::istringstream text(run.out);
            for (std::string line; std::getline(text, line); ++lines) {
                widest = std::max(widest, line.size());
                EXPECT_LE(line.size(), w.width) << line;
                std::istringstream split(line);
                for (std::string word; split >> word;) {
                    words += word + " ";
                }
            }
            // More than five lines shows real help was printed, so an empty output cannot pass the
            // width check trivially.
            EXPECT_GT(lines, 5u);
            // The --duration description is checked only in render's help, as one sentence over
            // the folded words.
            if (std::string(command) == "render") {
                // --duration says which time it counts.
                EXPECT_NE(words.find("The excerpt's length in the input's time, before --speed: "
                                     "30 s at --speed 78:80 comes out 29.25 s long"),
                          std::string::npos)
                    << run.out;
            }
        }
    }
}
