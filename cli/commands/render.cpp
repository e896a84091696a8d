// zelk render: audio files through the plug-in, with the options that choose its settings, the
// excerpt, the speed, the rate, the channels and the outputs' names and types. The progress and
// the summary of each output are shown as the render goes (progress.cpp).
#include "render.h"
#include "commands.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <tuple>

namespace cli {

namespace {

// Holds zelk render's parsed values until run() turns them into RenderOptions. The CLI::Option
// pointers kept by the constructor let stages() tell, in parse order, which per-plug-in option
// came after which --plugin.
class RenderCommand : public Command {
public:
    explicit RenderCommand(CLI::App& app)
        : command(app.add_subcommand("render", "Render audio files through a plug-in, or a chain "
                                               "of them")) {
        // Defaults --jobs to the core count. hardware_concurrency() may report 0, so std::max
        // keeps at least one job. A given -j overwrites this during parsing.
        options.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        command->add_option("inputs", inputs, "Audio files to render")->required();
        auto* outputOption = command->add_option(
            "-o,--output", output, "The output file (one input); its folder is created as needed");
        auto* dirOption = command->add_option(
            "--output-dir", outputDir,
            "The folder for the outputs, created as needed (the inputs' names; with several "
            "programs, each program's name added: \"side-a - Columbia LP.wav\")");
        // -o names one file and --output-dir a folder of outputs, so the two are refused together.
        // --keep-folders below needs --output-dir because it lays files out inside that folder.
        outputOption->excludes(dirOption);
        command
            ->add_flag("--keep-folders", options.keepFolders,
                       "Each output in its input's folder, as it lies in the current folder, "
                       "under --output-dir (created as needed): a/side1.wav and b/side1.wav "
                       "into DIR/a/ and DIR/b/")
            ->needs(dirOption);
        // With allow_extra_args(false), each occurrence takes one value. So the nth entry of
        // plugins, settings, modes, programs and gains is that option's nth appearance in
        // parse_order(), which stages() relies on to pair values with plug-ins.
        pluginOption =
            command
                ->add_option("--plugin", plugins,
                             "A plug-in: its library, or its name for one beside zelk, installed "
                             "with it or in ~/.vst. Repeated, a chain in the order the audio goes "
                             "through it: each --program, --set, --mode, --gain and --match-level "
                             "sets the plug-in named before it")
                ->allow_extra_args(false);
        setOption = command
                        ->add_option("--set", settings,
                                     "NAME=VALUE: a parameter by name, VALUE a text the plug-in "
                                     "reads as a value in the parameter's units (--set "
                                     "Turnover=500Hz), else a number 0..1 or a text the parameter "
                                     "shows (--set Mode=inverse); repeat for more")
                        ->allow_extra_args(false);
        modeOption = command
                         ->add_option("--mode", modes,
                                      "The parameter Mode: a text the plug-in shows for it, or "
                                      "regular (playback) or inverse (recording)")
                         ->allow_extra_args(false);
        programOption =
            command
                ->add_option("--program", programs,
                             "A program of the plug-in by name or number, selected before --set; "
                             "a list separated by commas (\"Columbia LP,AES 1951\") or all: one "
                             "output for each program (for one plug-in of a chain)")
                ->allow_extra_args(false);
        gainOption =
            command->add_option("--gain", gains, "The parameter Gain in dB, within its range")
                ->allow_extra_args(false);
        // A flag with no variable: only its place in the parse order matters, found in stages() by
        // comparing with matchOption.
        matchOption = command->add_flag("--match-level",
                                        "Set the gain so that 1 kHz passes through the plug-in at "
                                        "0 dB at the file's rate");
        command->add_option("--click-log", options.clickLog,
                            "FILE: every repair the plug-ins report (start in the input's time, "
                            "channel, length, peak), as CSV; its folder is created as needed");
        command->add_option("--loudness", loudness,
                            "LUFS: a gain after the plug-in (and --rate) that brings the whole "
                            "output's EBU R128 integrated loudness to LUFS, -70..0, measured in a "
                            "first pass");
        command->add_option("--peak", peak,
                            "DBFS: a gain after the plug-in (and --rate) that brings the whole "
                            "output's peak to DBFS, -70..0 (the sample peak; the true peak, in "
                            "dBTP, of MP3, Ogg and Opus outputs); with --loudness, the highest "
                            "peak the loudness may bring");
        command->add_option("--speed", speed,
                            "FROM:TO: the record was played at FROM and should have run at TO "
                            "(--speed 78:80); corrects pitch and tempo before the plug-in, at the "
                            "input's rate");
        command->add_option("--rate", rate,
                            "The outputs' rate in Hz (1000..768000), converted after the plug-in "
                            "(default: the input's)");
        command->add_option("--start", start,
                            "Render an excerpt from this time of the input: 80, 80.5, 80s, 1:20");
        command->add_option("--duration", duration,
                            "The excerpt's length in the input's time, before --speed: 30 s "
                            "at --speed 78:80 comes out 29.25 s long (default: to the end)");
        command
            ->add_option("--channels", channels,
                         "mono or stereo: the outputs' channels (mono: the mean of the "
                         "plug-in's two; default: the input's)")
            ->check(CLI::IsMember({"mono", "stereo"}));
        command->add_option("--precision", precision, "single or double (default)")
            ->check(CLI::IsMember({"single", "double"}));
        command->add_option("--block", options.blockSize, "Frames per process call (default 512)");
        command->add_option(
            "--format", options.format,
            "TYPE[:SAMPLES] of the outputs: TYPE wav, wavex, rf64, w64, aiff, flac, caf, au, ogg, "
            "opus, mp3 and the other types libsndfile writes; SAMPLES 8, 16, 24, 32, float, "
            "double (default: the type the output's extension names, with the input's samples)");
        command->add_option("--quality", options.quality,
                            "Of Ogg Vorbis, Opus and MP3 outputs, 0 (smallest) to 1 (best) on the "
                            "encoder's scale (default: MP3 320 kbit/s, Vorbis 0.6, Opus 0.3)");
        command
            ->add_option("--dither", dither,
                         "tpdf (default): triangular dither where the output holds fewer bits "
                         "than the processing; none: plain rounding")
            ->check(CLI::IsMember({"none", "tpdf"}));
        command->add_flag("--no-metadata", noMetadata,
                          "Leave the input's metadata (texts, bext, cue points, ...) out");
        command->add_option("-j,--jobs", options.jobs,
                            "Files rendered at once (default: the cores)");
        auto* overwrite =
            command->add_flag("--overwrite", options.overwrite, "Replace existing outputs");
        auto* skip = command->add_flag("--skip-existing", options.skipExisting,
                                       "Leave outputs that exist alone (to resume a batch)");
        overwrite->excludes(skip);
        command->add_flag("-q,--quiet", options.quiet, "No progress bar and no summary");
    }

    bool chosen() const override { return command->parsed(); }
    std::string name() const override { return "zelk render"; }

    // stages() runs first because setLevel() inspects options.stages for gains. The text options
    // are then parsed, so any usage or parse error throws before a plug-in is loaded.
    int run(const std::string& pluginChoice) override {
        const std::vector<std::string> chain = stages(pluginChoice);
        setLevel();
        if (!speed.empty()) {
            options.speed = parseSpeed(speed);
        }
        if (!rate.empty()) {
            options.rate = parseRate(rate);
        }
        if (!start.empty()) {
            options.start = parseTime(start, "--start");
        }
        if (!duration.empty()) {
            options.duration = parseTime(duration, "--duration");
        }
        // An empty --channels gives 0, meaning the input's count; mono gives 1 and stereo 2, the
        // only two the check admits.
        options.channels = channels.empty() ? 0 : channels == "mono" ? 1 : 2;
        options.singlePrecision = precision == "single";
        // The check admits only none and tpdf, so anything but none is tpdf, which is also the
        // default text.
        options.dither = dither == "none" ? DitherChoice::none : DitherChoice::tpdf;
        options.metadata = !noMetadata;
        options.software = software();
        // Each Plugin sits behind a unique_ptr so its address stays fixed when the vector grows.
        // pointers hands render() those addresses in chain order, so loaded must outlive the
        // render call.
        std::vector<std::unique_ptr<Plugin>> loaded;
        Plugins pointers;
        for (const std::string& name : chain) {
            loaded.push_back(std::make_unique<Plugin>(pluginOrDefault(name)));
            pointers.push_back(loaded.back().get());
        }
        return render(pointers, inputs, output, outputDir, options);
    }

private:
    // The chain's plug-ins (each as given, empty for the default), and what the options set on
    // each: every --program, --set, --mode, --gain and --match-level goes to the plug-in named
    // before it, or to the first where none was named before it.
    std::vector<std::string> stages(const std::string& pluginChoice) {
        // Without any --plugin, the chain is the single plug-in the caller passed (empty for the
        // default), so stage 0 always exists for the options below.
        std::vector<std::string> chain = plugins;
        if (chain.empty()) {
            chain.push_back(pluginChoice);
        }
        options.stages.assign(chain.size(), StageOptions());
        std::size_t stage = 0;
        // named counts --plugin occurrences. The other counters index their value vectors, each
        // advanced only when its option is met in parse order.
        std::size_t named = 0, set = 0, mode = 0, program = 0, gain = 0;
        std::vector<bool> programmed(chain.size(), false), gained(chain.size(), false);
        // Walks every option occurrence in command-line order. Example: --set A=1 --plugin x
        // --plugin y --gain 3 --set B=2 puts A=1 on x (stage 0, nothing named yet), then the gain
        // of 3 and B=2 on y, stage 1.
        for (const CLI::Option* option : command->parse_order()) {
            // Taken before stage can change; a --plugin occurrence uses no field of current, so
            // the stale reference is never written then.
            StageOptions& current = options.stages[stage];
            if (option == pluginOption) {
                // The first --plugin gives stage 0, the second 1, and so on. Options given before
                // any --plugin also went to stage 0, so they count against its limits.
                stage = named++;
            } else if (option == setOption) {
                current.adjustments.settings.push_back(parseSetting(settings[set++]));
            } else if (option == modeOption) {
                current.adjustments.mode = modes[mode++];
            } else if (option == programOption) {
                // Only one --program per plug-in, one given before the first --plugin included,
                // since a stage holds a single programs text (a list or all).
                if (programmed[stage]) {
                    throw UsageError("--program is given twice for " + chain[stage] +
                                     "; give one --program after each --plugin");
                }
                programmed[stage] = true;
                current.programs = programs[program++];
            } else if (option == gainOption || option == matchOption) {
                // One slot serves both --gain and --match-level. Two --gain, two --match-level, or
                // one of each for the same stage all throw.
                if (gained[stage]) {
                    throw UsageError("--gain excludes --match-level, and either another of its "
                                     "kind, for one plug-in: give one of them after each --plugin");
                }
                gained[stage] = true;
                if (option == gainOption) {
                    current.gainDb = gains[gain++];
                } else {
                    current.matchLevel = true;
                }
            }
        }
        return chain;
    }

    // --loudness and --peak, checked: each in its range, and neither with a gain of the
    // plug-in's, whose level they would replace.
    void setLevel() {
        // Checks each of --loudness and --peak that was given. The range test is negated so that a
        // NaN fails it too.
        for (const auto& [option, chosen, unit] : {std::make_tuple("--loudness", &loudness, "LUFS"),
                                                   std::make_tuple("--peak", &peak, "dBFS")}) {
            if (!*chosen) {
                continue;
            }
            if (!(**chosen >= -70.0 && **chosen <= 0.0)) {
                throw UsageError(std::string(option) + " must be from -70 to 0 " + unit);
            }
            // Needs options.stages filled by stages(). Any stage with --gain or --match-level
            // conflicts, since this after-plug-in gain would override that level.
            const bool gained = std::any_of(
                options.stages.begin(), options.stages.end(),
                [](const StageOptions& stage) { return stage.gainDb || stage.matchLevel; });
            if (gained) {
                throw UsageError(std::string(option) + " sets the output's level after the " +
                                 "plug-in, whatever the level --gain or --match-level gives it; " +
                                 "give one of them");
            }
        }
        // Both are stored as they are, with empty optionals for options not given.
        options.level = {loudness, peak};
    }

    CLI::App* command;
    std::vector<std::string> inputs;
    // precision and dither hold their defaults as texts, so run() maps them the same way whether
    // or not they were given.
    std::string output, outputDir, precision = "double", dither = "tpdf";
    // Raw texts, parsed in run() only when non-empty, so an absent option leaves the RenderOptions
    // default in place.
    std::string speed, rate, start, duration, channels;
    std::vector<std::string> plugins, settings, modes, programs;
    std::vector<double> gains;
    std::optional<double> loudness, peak;
    bool noMetadata = false;
    // Set in the constructor and compared by address in stages() to classify each parse_order()
    // entry.
    CLI::Option* pluginOption = nullptr;
    CLI::Option* setOption = nullptr;
    CLI::Option* modeOption = nullptr;
    CLI::Option* programOption = nullptr;
    CLI::Option* gainOption = nullptr;
    CLI::Option* matchOption = nullptr;
    // Filled partly by CLI11 during parsing (jobs, block, format, quality, overwrite and the other
    // bound fields) and partly by run() and stages().
    RenderOptions options;
};

} // namespace

// Registers render on app at once. The parsed options fill the returned object, whose chosen()
// tells whether render was picked.
std::unique_ptr<Command> renderCommand(CLI::App& app, std::string&) {
    return std::make_unique<RenderCommand>(app);
}

} // namespace cli
