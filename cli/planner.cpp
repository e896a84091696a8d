/*
 * Turns the render options into checked Tasks before any audio is written. plan() first refuses
 * impossible option combinations. The Planner then probes each plug-in of the chain once to check
 * stereo processing and work out its programs. It builds one Program, the resolved settings of
 * every stage, for each program of the one plug-in given several. Then it makes a Task for each
 * input and Program. Shared state links these steps: gainIndices is filled while settings are
 * resolved and read by matchLevel, outputs collects every target path across all inputs so that no
 * two tasks share one, and matchedGain keeps each level measurement for reuse.
 */
#include "planner.h"

#include "analysis.h"
#include "formats.h"
#include "outputfile.h"
#include "renderfile.h"
#include "response.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <tuple>

namespace fs = std::filesystem;

namespace cli {

namespace {

// The effect's 1 kHz level in dB at `rate`, measured on a fresh instance with these settings.
double levelAt1kHz(const Plugin& plugin, int program,
                   const std::vector<std::pair<int, float>>& parameters, int rate) {
    // A new instance is used, so that the measured level depends only on the program and
    // parameters passed in.
    std::unique_ptr<Effect> probe = plugin.instantiate();
    applySettings(*probe, program, parameters);
    return host::toDb(measureGain(*probe, rate, 1000.0));
}

// The programs --program names, each once, in the order given: -1 alone for the plug-in's
// current program. A name is taken whole first, then as "all", then as a list split at commas.
std::vector<int> chosenPrograms(Effect& probe, const std::string& choice) {
    // With no --program, -1 tells resolveSettings to keep whatever program a fresh instance starts
    // in.
    if (choice.empty()) {
        return {-1};
    }
    // The whole text is tried first, so a program named "all" or with a comma in its name is still
    // found; findProgram also takes a number here.
    if (const int whole = probe.findProgram(choice); whole >= 0) {
        return {whole};
    }
    std::vector<int> programs;
    if (choice == "all") {
        for (int index = 0; index < probe.programCount(); ++index) {
            programs.push_back(index);
        }
        // The list is empty only when programCount() is 0.
        if (programs.empty()) {
            throw UserError("--program all: the plug-in has no programs; leave --program out");
        }
        return programs;
    }
    // Each comma-separated piece must name a program by name or number, or requireProgram throws
    // with the list of programs; repeats are dropped, so "1,3,1" gives {1, 3}.
    std::size_t begin = 0;
    for (;;) {
        // Past the last comma, find answers npos, and npos - begin is still large enough that
        // substr takes the rest of the text.
        const std::size_t comma = choice.find(',', begin);
        const int program = probe.requireProgram(choice.substr(begin, comma - begin));
        if (std::find(programs.begin(), programs.end(), program) == programs.end()) {
            programs.push_back(program);
        }
        if (comma == std::string::npos) {
            return programs;
        }
        begin = comma + 1;
    }
}

// A program's name as a part of a file name: no folder separators or control characters.
std::string fileNamePart(const std::string& name) {
    std::string part;
    for (const char c : name) {
        // Each slash or control character becomes "_", so "Bass/Treble" gives "Bass_Treble".
        part += c == '/' || static_cast<unsigned char>(c) < 0x20 ? '_' : c;
    }
    // A name that is empty or begins with a dot, such as "." or "..", gets a leading "_": "" gives
    // "_" and ".." gives "_..".
    return part.empty() || part[0] == '.' ? "_" + part : part;
}

// What the options set on an instance: the program, the settings by name, the mode, the gain;
// answers every parameter's value, and the gain's index in `gainIndex` (-1 without one).
std::vector<std::pair<int, float>> resolveSettings(Effect& probe, int program,
                                                   const StageOptions& options, int& gainIndex) {
    // -1 leaves the instance's own program in place.
    if (program >= 0) {
        probe.selectProgram(program);
    }
    // The program comes first, so --set and --mode change its values rather than being undone by
    // it.
    probe.adjust(options.adjustments);
    // The gain is looked up only when --gain or --match-level needs it; requireParameter throws a
    // UserError listing the parameters when none is called Gain.
    gainIndex = options.gainDb || options.matchLevel ? probe.requireParameter("Gain") : -1;
    if (options.gainDb) {
        const auto range = probe.decibelRange(gainIndex);
        // A range is known only for a listed effect whose Gain is in dB; the negated test also
        // refuses NaN.
        if (range && !(*options.gainDb >= range->first && *options.gainDb <= range->second)) {
            char text[64];
            std::snprintf(text, sizeof text, "--gain must be from %g to %g dB", range->first,
                          range->second);
            throw UsageError(text);
        }
        probe.setDecibels(gainIndex, *options.gainDb);
    }
    // --match-level starts from 0 dB, even over --gain, so the 1 kHz level matchLevel measures
    // later is the plug-in's own, and the gain is then set to its negation.
    if (options.matchLevel) {
        probe.setDecibels(gainIndex, 0.0);
    }
    // Every parameter, changed or not, is recorded in index order; this list is what the stage
    // carries into each Task and what matchLevel hands to applySettings.
    std::vector<std::pair<int, float>> parameters;
    for (int index = 0; index < probe.parameterCount(); ++index) {
        parameters.emplace_back(index, probe.parameterValue(index));
    }
    return parameters;
}

// Refuses a plug-in that cannot render stereo in the precision asked for.
void checkProcessing(const Effect& probe, const std::string& name, const RenderOptions& options) {
    const AEffect* record = probe.record();
    // The checks read the instance's own record: its numInputs and numOutputs must each be at
    // least 2.
    if (record->numInputs < 2 || record->numOutputs < 2) {
        throw UserError("the plug-in " + name + " has " + std::to_string(record->numInputs) +
                        " inputs and " + std::to_string(record->numOutputs) +
                        " outputs; rendering needs a stereo effect");
    }
    // The precision asked for picks the flag to test; only the double-precision message points to
    // --precision single.
    if (options.singlePrecision ? (record->flags & effFlagsCanReplacing) == 0
                                : (record->flags & effFlagsCanDoubleReplacing) == 0) {
        throw UserError("the plug-in " + name +
                        (options.singlePrecision
                             ? " offers no single-precision process"
                             : " offers no double-precision process; use --precision single"));
    }
}

void checkOptions(const std::vector<std::string>& inputs, const std::string& output,
                  const std::string& outputDir, const RenderOptions& options) {
    if (inputs.empty()) {
        throw UsageError("no input file given");
    }
    // Equal emptiness means both or neither of -o and --output-dir were given.
    if (output.empty() == outputDir.empty()) {
        throw UsageError("give either -o OUTPUT (for one input) or --output-dir DIR");
    }
    if (!output.empty() && inputs.size() > 1) {
        throw UsageError("-o names one output, but " + std::to_string(inputs.size()) +
                         " inputs were given; use --output-dir DIR");
    }
    // The block size must lie from 1 to 65536 frames.
    if (options.blockSize < 1 || options.blockSize > 65536) {
        throw UsageError("--block must be from 1 to 65536 frames");
    }
    // -1 passes as it is; any other quality must lie in 0..1, and the negated test also refuses
    // NaN.
    if (options.quality != -1.0 && !(options.quality >= 0.0 && options.quality <= 1.0)) {
        throw UsageError("--quality must be from 0 to 1");
    }
    // A duration must be above 0; the negated test also refuses NaN.
    if (options.duration && !(*options.duration > 0.0)) {
        throw UsageError("--duration must be longer than 0 s");
    }
}

// The folder of `input` relative to the current folder, which --keep-folders keeps under
// --output-dir; an input outside the current folder is a UserError.
fs::path keptFolder(const std::string& input) {
    const fs::path current = fs::current_path();
    // For current "/w": "in/a.wav" gives folder "/w/in" and relative "in"; "a.wav" gives "." and
    // so an empty path; "../b/a.wav" gives "../b" and is refused. An absolute input replaces
    // current in the join.
    const fs::path folder = (current / input).lexically_normal().parent_path();
    const fs::path relative = folder.lexically_relative(current);
    // An empty relative path comes from a folder that lexically_relative cannot reach from
    // current.
    if (relative.empty() || *relative.begin() == "..") {
        throw UserError("--keep-folders keeps each input's folder as it lies in the current "
                        "folder, and " +
                        input + " lies outside it (" + current.string() +
                        "); run zelk in a folder that holds the inputs");
    }
    return relative == "." ? fs::path() : relative;
}

// One output of the plan, from its input and its program.
class Planner {
public:
    // Only references are kept, so the Planner must not outlive the plug-ins, paths and options it
    // is given; gainIndices starts at -1 for each plug-in.
    Planner(const Plugins& loaded, const std::string& theOutput, const std::string& folder,
            const RenderOptions& chosen)
        : plugins(loaded)
        , output(theOutput)
        , outputDir(folder)
        , options(chosen)
        , gainIndices(loaded.size(), -1) {}

    // The outputs of `inputs`, each checked: one for each input and program.
    std::vector<std::unique_ptr<Task>> plan(const std::vector<std::string>& inputs) {
        // Each plug-in's programs; one of them at most may have several.
        std::vector<std::vector<int>> chosen;
        // A value of plugins.size() means that no plug-in has several programs yet.
        std::size_t several = plugins.size();
        std::vector<std::string> names;
        for (std::size_t s = 0; s < plugins.size(); ++s) {
            std::unique_ptr<Effect> probe = plugins[s]->instantiate();
            // Each plug-in's probe is checked before any input is opened. options.stages[s] holds
            // the options of plugins[s].
            checkProcessing(*probe, plugins[s]->name(), options);
            // The flag is set when any plug-in of the chain reports repairs, and every Task gets
            // it.
            reportsRepairs = reportsRepairs || probe->reportsRepairs();
            chosen.push_back(chosenPrograms(*probe, options.stages[s].programs));
            if (chosen.back().size() > 1) {
                if (several != plugins.size()) {
                    throw UsageError("--program gives several programs to more than one plug-in "
                                     "of the chain; give a list or all to one of them");
                }
                several = s;
                // The names come from the plug-in with several programs and later give each
                // output's suffix.
                names = probe->programNames();
            }
        }
        // With a chain of two where the second gets "--program 1,3", several is 1 and variants is
        // 2; with no list anywhere it is 1.
        const std::size_t variants = several < plugins.size() ? chosen[several].size() : 1;
        if (variants > 1 && !output.empty()) {
            throw UserError("--program " + options.stages[several].programs +
                            " writes one file for each of " + std::to_string(variants) +
                            " programs; give --output-dir DIR instead of -o");
        }
        // Stage `several` takes its v-th program; every other stage has exactly one entry and
        // takes it.
        for (std::size_t v = 0; v < variants; ++v) {
            Program resolved;
            for (std::size_t s = 0; s < plugins.size(); ++s) {
                const int program = chosen[s][s == several ? v : 0];
                // A fresh instance for each program, so that none inherits another's changes.
                std::unique_ptr<Effect> settings = plugins[s]->instantiate();
                // resolveSettings also writes gainIndices[s], once for each variant, from that
                // variant's instance.
                resolved.stages.push_back(
                    {program,
                     resolveSettings(*settings, program, options.stages[s], gainIndices[s])});
                // Later stages overwrite earlier ones, so the gain shown is that of the last
                // plug-in whose Gain displays a number labelled dB.
                if (const int gain = settings->findParameter("Gain"); gain >= 0) {
                    if (const auto decibels = settings->parameterDecibels(gain)) {
                        resolved.gainDb = decibels;
                        resolved.gainStage = s;
                        const auto range = settings->decibelRange(gain);
                        // The lowest value is known only when decibelRange knows the Gain's range,
                        // that is, for a listed effect.
                        resolved.gainLowestDb =
                            range ? std::optional<double>(range->first) : std::nullopt;
                    }
                }
            }
            // With a single variant the suffix stays empty and output names get no " - " part.
            if (variants > 1) {
                const int program = chosen[several][v];
                resolved.suffix = fileNamePart(names[static_cast<std::size_t>(program)]);
            }
            programs.push_back(resolved);
        }
        std::vector<std::unique_ptr<Task>> tasks;
        // Inputs are the outer loop, so the outputs of one input are adjacent; the first planOne
        // that throws ends the whole plan before anything is written.
        for (const std::string& input : inputs) {
            for (const Program& program : programs) {
                tasks.push_back(planOne(input, program));
            }
        }
        return tasks;
    }

private:
    // What an output of each input runs with.
    struct Program {
        std::vector<StageSettings> stages;
        std::string suffix; // of the output's name: the program's name, when there are several
        // The last plug-in with a "Gain" in dB as it shows it, and the lowest it reaches.
        std::size_t gainStage = 0;
        std::optional<double> gainDb;
        std::optional<double> gainLowestDb;
    };

    std::unique_ptr<Task> planOne(const std::string& inputPath, const Program& program) {
        // Where it goes, before whether it can be read.
        const fs::path folder =
            options.keepFolders ? fs::path(outputDir) / keptFolder(inputPath) : fs::path(outputDir);
        InputFile input;
        // The input's info gives the rate, channels, format and frame count the rest of the Task
        // is built from.
        openInput(inputPath, input);
        auto task = std::make_unique<Task>();
        task->job.input = inputPath;
        task->rate = input.info.samplerate;
        task->channels = input.info.channels;
        task->inputFormat = input.info.format;
        // A rate or channel count of 0 or less keeps the input's own.
        task->outputRate = options.rate > 0 ? options.rate : task->rate;
        task->outputChannels = options.channels > 0 ? options.channels : task->channels;
        task->stages = program.stages;
        task->gainDb = program.gainDb;
        task->gainLowestDb = program.gainLowestDb;
        task->reportsRepairs = reportsRepairs;
        // Any level option makes the render take two passes over the input.
        task->passes = options.level.any() ? 2 : 1;
        task->timeline = timeline(inputPath, input.info);
        task->frames = task->timeline.length;
        task->changes = changes(*task);
        // For 48000 frames at scale 0.5 this gives 24000; ceil rounds a fractional last frame up.
        const auto outputFrames = static_cast<long long>(
            std::ceil(static_cast<double>(task->frames) * task->timeline.scale));

        fs::path target;
        // -o is used as given; checkOptions allows it only with a single input, and plan() only
        // with a single program.
        if (!output.empty()) {
            target = output;
        } else {
            const fs::path name = fs::path(inputPath).filename();
            std::string extension = name.extension().string();
            // Without --format the input's extension stays. With it, the empty path keeps any
            // extension from deciding, so "take.flac" with a .wav format and program "Flat"
            // becomes "take - Flat.wav".
            if (!options.format.empty()) {
                extension = extensionOf(chooseOutputFormat(input.info.format, task->outputChannels,
                                                           "", options.format, outputFrames));
            }
            target = folder / (name.stem().string() +
                               (program.suffix.empty() ? "" : " - " + program.suffix) + extension);
        }
        task->job.output = target.string();
        // Now with the real path, so that without --format the type its extension names is taken.
        task->job.outputFormat = chooseOutputFormat(input.info.format, task->outputChannels,
                                                    task->job.output, options.format, outputFrames);
        // The encoder is checked for the output's format, channels, rate and path while planning,
        // before anything is written.
        checkEncoder(task->job.outputFormat, task->outputChannels, task->outputRate,
                     task->job.output);
        std::error_code error;
        // Paths are compared after weakly_canonical, so "out/a.wav" and "out/./a.wav" count as the
        // same target.
        const auto [claimed, unclaimed] =
            outputs.emplace(fs::weakly_canonical(target, error).string(), inputPath);
        if (!unclaimed) {
            // When the two inputs lie in different folders, the message suggests --keep-folders
            // unless it is already given.
            const bool folders = fs::path(claimed->second).parent_path().lexically_normal() !=
                                 fs::path(inputPath).parent_path().lexically_normal();
            throw UserError(claimed->second + " and " + inputPath + " would both be written to " +
                            task->job.output +
                            (folders && !options.keepFolders
                                 ? "; give --keep-folders to keep their folders under --output-dir"
                                 : ""));
        }
        // The error_code forms answer false on failure instead of throwing. An existing regular
        // target is skipped unless it is the input itself; that case goes on to checkOutputPath.
        if (options.skipExisting && fs::exists(target, error) && !fs::is_directory(target, error) &&
            !fs::equivalent(target, inputPath, error)) {
            task->skipped = true;
            // A skipped task is already finished but keeps its claim in outputs, so no later task
            // can take the same path.
            task->finished.store(true);
            return task;
        }
        checkOutputPath(inputPath, task->job.output, options.overwrite);
        // Level matching is done last, once the task's input rate is known: each stage asking for
        // it is matched at task->rate.
        for (std::size_t s = 0; s < plugins.size(); ++s) {
            if (options.stages[s].matchLevel) {
                matchLevel(*task, s, s == program.gainStage);
            }
        }
        return task;
    }

    // The input's frames to render and where they land in the output.
    Timeline timeline(const std::string& inputPath, const SF_INFO& info) const {
        Timeline line;
        // --start 1.5 at 44100 Hz gives frame 66150.
        line.start = std::llround(options.start * info.samplerate);
        // A start of 0 is accepted even for an empty input.
        if (line.start > 0 && line.start >= info.frames) {
            throw UserError("--start " + timeText(options.start) + " lies past the end of " +
                            inputPath + ", which lasts " +
                            timeText(static_cast<double>(info.frames) / info.samplerate) +
                            "; give a start within it");
        }
        // For 441000 frames starting at 66150, 374850 frames remain.
        line.length = info.frames - line.start;
        if (options.duration) {
            const long long frames = std::llround(*options.duration * info.samplerate);
            if (frames < 1) {
                throw UserError("--duration " + timeText(*options.duration) +
                                " is shorter than one frame of " + inputPath);
            }
            // --duration can only shorten what remains from the start, never lengthen it.
            line.length = std::min(line.length, frames);
        }
        const int rate = options.rate > 0 ? options.rate : info.samplerate;
        // With a speed ratio of 1, --rate 48000 and a 44100 Hz input, the scale is about 1.088, so
        // 44100 input frames become 48000 output frames.
        line.scale = options.speed.ratio() * rate / info.samplerate;
        line.tempo = 1.0 / options.speed.ratio();
        return line;
    }

    // What the summary line says of the excerpt, the speed and the rate.
    std::string changes(const Task& task) const {
        // Each part is joined with ", ", as in "speed X, 48000 Hz, mono", and the text stays empty
        // when nothing changes.
        std::string text;
        const auto add = [&](const std::string& part) {
            text += (text.empty() ? "" : ", ") + part;
        };
        if (task.timeline.start > 0) {
            add("from " + timeText(static_cast<double>(task.timeline.start) / task.rate));
        }
        if (options.speed.active()) {
            add("speed " + options.speed.text);
        }
        if (task.outputRate != task.rate) {
            add(std::to_string(task.outputRate) + " Hz");
        }
        if (task.outputChannels != task.channels) {
            // Any channel count other than 1 is called stereo.
            add(task.outputChannels == 1 ? "mono" : "stereo");
        }
        return text;
    }

    // Sets the gain of plug-in `stage` of the task's chain so that 1 kHz passes through that
    // plug-in at 0 dB at the task's rate, measured once for each program and rate; `shown`: the
    // task's gain in dB is that plug-in's.
    void matchLevel(Task& task, std::size_t stage, bool shown) {
        StageSettings& settings = task.stages[stage];
        const int gainIndex = gainIndices[stage];
        // Tasks of the same stage, program and input rate share one measurement; inputs at 44100
        // and 48000 Hz are measured once each.
        const auto key = std::make_tuple(stage, settings.program, task.rate);
        auto found = matchedGain.find(key);
        if (found == matchedGain.end()) {
            const Plugin& plugin = *plugins[stage];
            // The settings hold the Gain at 0 dB, set by resolveSettings, so this is the plug-in's
            // level without any gain.
            const double level =
                levelAt1kHz(plugin, settings.program, settings.parameters, task.rate);
            // A second instance with the same settings is what turns -level into the Gain's
            // parameter value.
            std::unique_ptr<Effect> probe = plugin.instantiate();
            applySettings(*probe, settings.program, settings.parameters);
            const auto range = probe->decibelRange(gainIndex);
            // A level of +3 dB needs a gain of -3 dB; with a range of -12 to 12 dB a level of +20
            // dB is refused, as is a level that is not finite.
            if (!std::isfinite(level) ||
                (range && !(-level >= range->first && -level <= range->second))) {
                char text[200];
                std::snprintf(text, sizeof text,
                              "--match-level cannot cancel the plug-in's 1 kHz level of %+.2f dB "
                              "at %d Hz: that needs more than the gain reaches (%g to %g dB)",
                              level, task.rate, range ? range->first : 0.0,
                              range ? range->second : 0.0);
                throw UserError(text);
            }
            // setDecibels checks the range again and turns the dB into the parameter's position.
            probe->setDecibels(gainIndex, -level);
            // Both the raw value and the dB the plug-in then shows are kept, the value for the
            // settings and the dB for the summary.
            found = matchedGain
                        .emplace(key, std::make_pair(probe->parameterValue(gainIndex),
                                                     probe->parameterDecibels(gainIndex)))
                        .first;
            if (!options.quiet) {
                // Levels below 0.005 dB in size print as +0.00 and their gain as +0.00, with no
                // sign flip of a rounding remainder.
                const double level0 = std::fabs(level) < 0.005 ? 0.0 : level;
                std::printf("%d Hz: %s's 1 kHz level is %+.2f dB; gain set to %+.2f dB\n",
                            task.rate, plugin.name().c_str(), level0,
                            level0 == 0.0 ? 0.0 : -level0);
            }
        }
        // task.stages is the task's own copy of its Program's stages, so each task gets the value
        // for its own rate.
        for (auto& parameter : settings.parameters) {
            if (parameter.first == gainIndex) {
                parameter.second = found->second.first;
            }
        }
        if (shown) {
            task.gainDb = found->second.second;
        }
    }

    const Plugins& plugins;
    const std::string& output;
    const std::string& outputDir;
    const RenderOptions& options;
    std::vector<Program> programs;
    std::vector<int> gainIndices; // of each plug-in's "Gain", -1 without one
    bool reportsRepairs = false;
    // Keyed by the weakly canonical path, so a second input aimed at the same file is caught in
    // planOne.
    std::map<std::string, std::string> outputs; // each output's path, to the input it is of
    // Plug-in, program and rate -> the gain's value, and in dB as the plug-in shows it.
    std::map<std::tuple<std::size_t, int, int>, std::pair<float, std::optional<double>>>
        matchedGain;
};

} // namespace

std::vector<std::unique_ptr<Task>> plan(const Plugins& plugins,
                                        const std::vector<std::string>& inputs,
                                        const std::string& output, const std::string& outputDir,
                                        const RenderOptions& options) {
    // Options are checked before any plug-in is instantiated or any input is opened.
    checkOptions(inputs, output, outputDir, options);
    return Planner(plugins, output, outputDir, options).plan(inputs);
}

} // namespace cli
