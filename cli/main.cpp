// zelk: a command-line host for plug-ins of the 2.4 interface. It shows what a plug-in is,
// renders audio files through it and measures and draws its frequency response.
#include "plot.h"
#include "plugin.h"
#include "render.h"
#include "response.h"
#include "testsignal.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

using cli::UserError;

// The plug-in to load: Zelk by default; a bare name without a folder or an extension
// ("ZelkCurves") is looked for where Zelk is (beside zelk, installed with it, in ~/.vst).
std::string pluginOrDefault(const std::string& path) {
    if (path.empty()) {
        return cli::defaultPluginPath();
    }
    const fs::path given(path);
    if (!given.has_parent_path() && !given.has_extension() && !fs::exists(given)) {
        const std::string found = cli::findPlugin(path);
        if (!found.empty()) {
            return found;
        }
    }
    return path;
}

std::string levelText(double db) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f", std::fabs(db) < 0.005 ? 0.0 : db);
    return text;
}

// What the plug-in tells of a parameter's steps or range, with the texts of its steps where
// they are few; null when it tells nothing. The parameter keeps its value.
nlohmann::json parameterSteps(cli::Effect& effect, int index) {
    VstParameterProperties properties{};
    if (!effect.parameterProperties(index, properties)) {
        return nullptr;
    }
    nlohmann::json steps = nlohmann::json::object();
    const VstInt32 flags = properties.flags;
    const bool isSwitch = (flags & kVstParameterIsSwitch) != 0;
    const bool integers = (flags & kVstParameterUsesIntegerMinMax) != 0;
    steps["switch"] = isSwitch;
    if (integers) {
        steps["min"] = properties.minInteger;
        steps["max"] = properties.maxInteger;
    }
    if ((flags & kVstParameterUsesIntStep) != 0) {
        steps["step"] = properties.stepInteger;
        steps["largeStep"] = properties.largeStepInteger;
    }
    if ((flags & kVstParameterUsesFloatStep) != 0) {
        steps["stepFloat"] = properties.stepFloat;
        steps["smallStepFloat"] = properties.smallStepFloat;
        steps["largeStepFloat"] = properties.largeStepFloat;
    }
    properties.label[sizeof properties.label - 1] = '\0';
    if (properties.label[0] != '\0') {
        steps["label"] = properties.label;
    }
    const long long count =
        isSwitch   ? 2
        : integers ? static_cast<long long>(properties.maxInteger) - properties.minInteger + 1
                   : 0;
    constexpr long long kMostListed = 64;
    if (count >= 2 && count <= kMostListed) {
        const float original = effect.parameterValue(index);
        steps["texts"] = nlohmann::json::array();
        for (long long step = 0; step < count; ++step) {
            effect.instance().setParameter(
                index,
                static_cast<float>(static_cast<double>(step) / static_cast<double>(count - 1)));
            steps["texts"].push_back(effect.parameterText(index));
        }
        effect.instance().setParameter(index, original);
    }
    return steps;
}

// One line of what parameterSteps found: "switch: regular, inverse", "0..19: RIAA, Flat".
std::string stepsText(const nlohmann::json& steps) {
    std::string text;
    if (steps.value("switch", false)) {
        text = "switch";
    } else if (steps.contains("min")) {
        text = "integers " + std::to_string(steps["min"].get<int>()) + ".." +
               std::to_string(steps["max"].get<int>());
    } else if (steps.contains("stepFloat")) {
        char step[64];
        std::snprintf(step, sizeof step, "steps of %g", steps["stepFloat"].get<double>());
        text = step;
    } else {
        text = "continuous";
    }
    if (steps.contains("texts")) {
        std::string texts;
        for (const auto& step : steps["texts"]) {
            texts += (texts.empty() ? "" : ", ") + step.get<std::string>();
        }
        text += ": " + texts;
    }
    return text;
}

int runInfo(const std::string& path, bool json) {
    cli::Plugin plugin(path);
    std::unique_ptr<cli::Effect> effect = plugin.instantiate();
    host::PluginInstance& instance = effect->instance();
    const AEffect* record = effect->record();
    nlohmann::json info;
    info["plugin"] = plugin.path();
    info["name"] = instance.text(effGetEffectName);
    info["product"] = instance.text(effGetProductString);
    info["vendor"] = instance.text(effGetVendorString);
    info["vendorVersion"] = static_cast<long long>(instance.dispatch(effGetVendorVersion));
    info["version"] = record->version;
    info["uniqueId"] = cli::fourCharacters(record->uniqueID);
    info["inputs"] = record->numInputs;
    info["outputs"] = record->numOutputs;
    info["programs"] = record->numPrograms;
    info["programNames"] = effect->programNames();
    info["currentProgram"] = effect->currentProgram();
    info["flags"] = cli::flagNames(record->flags);
    info["parameters"] = nlohmann::json::array();
    for (int index = 0; index < effect->parameterCount(); ++index) {
        info["parameters"].push_back({{"index", index},
                                      {"name", effect->parameterName(index)},
                                      {"label", effect->parameterLabel(index)},
                                      {"value", effect->parameterValue(index)},
                                      {"display", effect->parameterDisplay(index)},
                                      {"steps", parameterSteps(*effect, index)}});
    }
    if (json) {
        std::printf("%s\n", info.dump(2).c_str());
        return 0;
    }
    std::string flags;
    for (const auto& flag : info["flags"]) {
        flags += (flags.empty() ? "" : ", ") + flag.get<std::string>();
    }
    std::printf("plug-in      %s\n", plugin.path().c_str());
    std::printf("name         %s\n", info["name"].get<std::string>().c_str());
    std::printf("product      %s\n", info["product"].get<std::string>().c_str());
    std::printf("vendor       %s\n", info["vendor"].get<std::string>().c_str());
    std::printf("version      %lld (vendor), %d (plug-in)\n",
                info["vendorVersion"].get<long long>(), record->version);
    std::printf("unique id    '%s'\n", info["uniqueId"].get<std::string>().c_str());
    std::printf("channels     %d in, %d out\n", record->numInputs, record->numOutputs);
    std::printf("flags        %s\n", flags.empty() ? "none" : flags.c_str());
    std::printf("programs     %d\n", record->numPrograms);
    const int current = info["currentProgram"].get<int>();
    int number = 0;
    for (const auto& name : info["programNames"]) {
        std::printf("  %2d  %s%s\n", number, name.get<std::string>().c_str(),
                    number == current ? "  (current)" : "");
        ++number;
    }
    std::printf("parameters   %d\n", effect->parameterCount());
    for (const auto& parameter : info["parameters"]) {
        std::printf("  %2d  %-12s value %.6g  shows \"%s\" %s\n", parameter["index"].get<int>(),
                    parameter["name"].get<std::string>().c_str(), parameter["value"].get<double>(),
                    parameter["display"].get<std::string>().c_str(),
                    parameter["label"].get<std::string>().c_str());
        if (!parameter["steps"].is_null()) {
            std::printf("      %s\n", stepsText(parameter["steps"]).c_str());
        }
    }
    return 0;
}

// What zelk response sets before it measures, after the program: parameters by name
// (--set NAME=VALUE) and the mode, with the plug-in's texts or the usual words.
struct Adjustments {
    std::vector<std::string> settings;
    std::string mode;
};

void adjust(cli::Effect& effect, const Adjustments& adjustments) {
    for (const std::string& setting : adjustments.settings) {
        const auto equals = setting.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw UserError("--set " + setting + " is not NAME=VALUE");
        }
        effect.setParameterFromText(effect.requireParameter(setting.substr(0, equals)),
                                    setting.substr(equals + 1));
    }
    if (!adjustments.mode.empty()) {
        effect.setMode(adjustments.mode);
    }
}

std::string plotTitle(const cli::Effect& effect, const cli::Plugin& plugin,
                      const std::string& rest) {
    const std::string product = effect.instance().text(effGetProductString);
    return (product.empty() ? std::string("plug-in") : product) + " (" +
           fs::path(plugin.path()).filename().string() + "), " + rest;
}

// One program's measured response.
struct ProgramResponse {
    std::string name;
    cli::Response response;
};

// The response of each of the effect's programs at `rate`, with the mode set as asked after
// each program is selected.
std::vector<ProgramResponse> measurePrograms(cli::Effect& effect, double rate,
                                             const Adjustments& adjustments) {
    const std::vector<std::string> names = effect.programNames();
    if (names.empty()) {
        throw UserError("the plug-in has no programs to measure");
    }
    std::vector<ProgramResponse> responses;
    for (std::size_t index = 0; index < names.size(); ++index) {
        effect.selectProgram(static_cast<int>(index));
        adjust(effect, adjustments);
        responses.push_back({names[index], cli::measureResponse(effect, rate)});
    }
    return responses;
}

// Every program's curve relative to 1 kHz in one panel, with a legend of their names.
void plotPrograms(const std::string& path, const std::string& title,
                  const std::vector<ProgramResponse>& responses) {
    static const unsigned kColours[] = {0x1F77B4, 0xFF7F0E, 0x2CA02C, 0xD62728, 0x9467BD,
                                        0x8C564B, 0xE377C2, 0x7F7F7F, 0xBCBD22, 0x17BECF};
    constexpr std::size_t kColourCount = sizeof kColours / sizeof kColours[0];
    std::vector<cli::Curve> curves;
    for (std::size_t index = 0; index < responses.size(); ++index) {
        // After the colours come round once, the curves are dashed.
        cli::Curve curve{std::to_string(index) + " " + responses[index].name,
                         kColours[index % kColourCount],
                         index >= kColourCount,
                         {}};
        for (const cli::ResponsePoint& point : responses[index].response.points) {
            curve.points.emplace_back(point.frequency, point.relative);
        }
        curves.push_back(curve);
    }
    cli::drawPlot(path, title, {{"level re 1 kHz (dB)", curves, 1.0, 10.0}});
}

// The points of a response, with the ideal curve and the difference where there is one.
nlohmann::json pointsJson(const cli::Response& response) {
    nlohmann::json points = nlohmann::json::array();
    for (const cli::ResponsePoint& point : response.points) {
        nlohmann::json entry = {
            {"frequency", point.frequency}, {"level", point.level}, {"relative", point.relative}};
        if (response.curve) {
            entry["ideal"] = point.ideal;
            entry["difference"] = point.difference;
        }
        points.push_back(entry);
    }
    return points;
}

// zelk response --program all: every program's curve, in a table, a plot or JSON.
int runAllPrograms(cli::Effect& effect, const cli::Plugin& plugin, double rate,
                   const Adjustments& adjustments, const std::string& plot, bool json) {
    const std::vector<ProgramResponse> responses = measurePrograms(effect, rate, adjustments);
    if (!plot.empty()) {
        char rest[64];
        std::snprintf(rest, sizeof rest, "%g Hz, every program", rate);
        plotPrograms(plot, plotTitle(effect, plugin, rest), responses);
    }
    if (json) {
        nlohmann::json out;
        out["plugin"] = plugin.path();
        out["rate"] = rate;
        out["programs"] = nlohmann::json::array();
        for (std::size_t index = 0; index < responses.size(); ++index) {
            const cli::Response& response = responses[index].response;
            nlohmann::json program = {{"index", index},
                                      {"name", responses[index].name},
                                      {"levelAt1kHz", response.levelAt1kHz},
                                      {"points", pointsJson(response)}};
            if (response.curve) {
                program["curve"] = response.curve->title();
            }
            out["programs"].push_back(program);
        }
        if (!plot.empty()) {
            out["plot"] = plot;
        }
        std::printf("%s\n", out.dump(2).c_str());
        return 0;
    }
    std::printf("%s at %g Hz, every program: level at 1 kHz, then the levels in dB relative to "
                "it\n\n",
                plugin.path().c_str(), rate);
    for (std::size_t index = 0; index < responses.size(); ++index) {
        std::printf("  %2zu  %-28s %s dB\n", index, responses[index].name.c_str(),
                    levelText(responses[index].response.levelAt1kHz).c_str());
    }
    std::printf("\n%10s", "frequency");
    for (std::size_t index = 0; index < responses.size(); ++index) {
        std::printf(" %7zu", index);
    }
    std::printf("\n");
    const std::vector<cli::ResponsePoint>& first = responses.front().response.points;
    for (std::size_t row = 0; row < first.size(); ++row) {
        std::printf("%7g Hz", first[row].frequency);
        for (const ProgramResponse& program : responses) {
            std::printf(" %7s", levelText(program.response.points[row].relative).c_str());
        }
        std::printf("\n");
    }
    if (!plot.empty()) {
        std::printf("\nplot: %s\n", plot.c_str());
    }
    return 0;
}

int runResponse(const std::string& path, double rate, const Adjustments& adjustments,
                const std::string& program, const std::string& plot, bool json) {
    if (!(rate >= 8000.0 && rate <= 768000.0)) {
        throw UserError("--rate must be from 8000 to 768000 Hz");
    }
    cli::Plugin plugin(path);
    std::unique_ptr<cli::Effect> effect = plugin.instantiate();
    if (program == "all") {
        return runAllPrograms(*effect, plugin, rate, adjustments, plot, json);
    }
    if (!program.empty()) {
        effect->selectProgram(effect->requireProgram(program));
    }
    adjust(*effect, adjustments);
    const cli::Response response = cli::measureResponse(*effect, rate);
    const std::optional<cli::IdealCurve>& curve = response.curve;
    if (!plot.empty()) {
        cli::Curve measured{"measured, re 1 kHz", 0x1F5FBF, false, {}};
        cli::Curve ideal{curve ? curve->title() : "", 0xB0B0B0, false, {}, 6.0};
        cli::Curve difference{"difference", 0xD0401F, false, {}};
        for (const cli::ResponsePoint& point : response.points) {
            measured.points.emplace_back(point.frequency, point.relative);
            ideal.points.emplace_back(point.frequency, point.ideal);
            difference.points.emplace_back(point.frequency, point.difference);
        }
        char rest[128];
        std::snprintf(rest, sizeof rest, "%g Hz (1 kHz at %s dB)", rate,
                      levelText(response.levelAt1kHz).c_str());
        const std::string title = plotTitle(*effect, plugin, rest);
        if (curve) {
            cli::drawPlot(plot, title,
                          {{"level re 1 kHz (dB)", {ideal, measured}, 2.0, 10.0},
                           {"measured - ideal (dB)", {difference}, 1.0, 0.0}});
        } else {
            cli::drawPlot(plot, title, {{"level re 1 kHz (dB)", {measured}, 1.0, 10.0}});
        }
    }
    if (json) {
        nlohmann::json out;
        out["plugin"] = plugin.path();
        out["rate"] = rate;
        if (curve) {
            out["curve"] = curve->title();
            out["mode"] = curve->recording ? "inverse" : "regular";
        }
        if (effect->programCount() > 0) {
            out["program"] = effect->instance().text(effGetProgramName);
        }
        out["levelAt1kHz"] = response.levelAt1kHz;
        out["points"] = pointsJson(response);
        if (!plot.empty()) {
            out["plot"] = plot;
        }
        std::printf("%s\n", out.dump(2).c_str());
        return 0;
    }
    std::printf("%s at %g Hz: level at 1 kHz %s dB\n", plugin.path().c_str(), rate,
                levelText(response.levelAt1kHz).c_str());
    if (curve) {
        std::printf("Levels of a sine in dB; ideal: the %s, normalised at 1 kHz.\n\n",
                    curve->title().c_str());
        std::printf("%10s %9s %9s %9s %11s\n", "frequency", "level", "re 1 kHz", "ideal",
                    "difference");
    } else {
        std::printf("Levels of a sine in dB (zelk knows no curve to compare them with at these "
                    "settings).\n\n");
        std::printf("%10s %9s %9s\n", "frequency", "level", "re 1 kHz");
    }
    for (const cli::ResponsePoint& point : response.points) {
        std::printf("%7g Hz %9s %9s", point.frequency, levelText(point.level).c_str(),
                    levelText(point.relative).c_str());
        if (curve) {
            std::printf(" %9s %11s", levelText(point.ideal).c_str(),
                        levelText(point.difference).c_str());
        }
        std::printf("\n");
    }
    if (!plot.empty()) {
        std::printf("\nplot: %s\n", plot.c_str());
    }
    return 0;
}

// The default run: the built-in test signal through the plug-in, and its response at the
// common rates in one plot.
int runDefault(const std::string& path, const std::string& folder) {
    cli::Plugin plugin(path);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        throw UserError("cannot create the folder " + folder + ": " + error.message());
    }
    std::printf("plug-in: %s\n\n", plugin.path().c_str());
    const std::string signal = (fs::path(folder) / "test-signal.wav").string();
    const std::string rendered = (fs::path(folder) / "test-signal-zelk.wav").string();
    cli::writeTestSignal(signal, 48000);
    cli::RenderOptions options;
    options.overwrite = true;
    options.quiet = true;
    options.software = "zelk " + std::string(ZELK_VERSION);
    const int status = cli::render(plugin, {signal}, rendered, "", options);
    if (status != 0) {
        return status;
    }

    std::unique_ptr<cli::Effect> effect = plugin.instantiate();
    const std::optional<cli::IdealCurve> curve = cli::idealCurve(*effect);
    if (curve) {
        std::printf("Level of a sine in dB; largest difference of the level relative to 1 kHz "
                    "from the ideal, the %s:\n\n",
                    curve->title().c_str());
    } else {
        std::printf("Level of a sine in dB (zelk knows no curve of this plug-in to compare "
                    "with):\n\n");
    }
    static const unsigned kColours[] = {0x1F77B4, 0x2CA02C, 0x9467BD, 0xD62728, 0xFF7F0E};
    std::vector<cli::Curve> levels;
    std::vector<cli::Curve> differences;
    cli::Curve ideal{"ideal, re 1 kHz", 0x303030, true, {}};
    std::printf("%9s %12s %16s %16s\n", "rate", "1 kHz level", "largest diff.", "at");
    std::size_t colour = 0;
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0}) {
        const cli::Response response = cli::measureResponse(*effect, rate);
        char label[32];
        std::snprintf(label, sizeof label, "%g kHz", rate / 1000.0);
        const unsigned rgb = kColours[colour++ % 5];
        cli::Curve level{label, rgb, false, {}};
        cli::Curve difference{label, rgb, false, {}};
        const cli::ResponsePoint* worst = &response.points.front();
        for (const cli::ResponsePoint& point : response.points) {
            level.points.emplace_back(point.frequency, point.level);
            difference.points.emplace_back(point.frequency, point.difference);
            if (std::fabs(point.difference) > std::fabs(worst->difference)) {
                worst = &point;
            }
            if (rate == 192000.0) {
                ideal.points.emplace_back(point.frequency, point.ideal);
            }
        }
        levels.push_back(level);
        differences.push_back(difference);
        std::printf("%6g Hz %9s dB %13s dB %13g Hz\n", rate,
                    levelText(response.levelAt1kHz).c_str(), levelText(worst->difference).c_str(),
                    worst->frequency);
    }
    const std::string plot = (fs::path(folder) / "response.svg").string();
    if (curve) {
        levels.insert(levels.begin(), ideal);
        cli::drawPlot(plot, plotTitle(*effect, plugin, "measured at five rates"),
                      {{"level (dB)", levels, 2.0, 10.0},
                       {"re 1 kHz, less the ideal curve (dB)", differences, 1.0, 0.0}});
    } else {
        cli::drawPlot(plot, plotTitle(*effect, plugin, "measured at five rates"),
                      {{"level (dB)", levels, 1.0, 10.0}});
    }

    std::printf("\ntest signal (sweep and tone bursts, 48 kHz): %s\n", signal.c_str());
    std::printf("rendered through the plug-in:                %s\n", rendered.c_str());
    std::printf("frequency response plot:                     %s\n", plot.c_str());

    // The multi-curve effect, where it is installed beside zelk: its programs' curves.
    const std::string curvesPath = cli::findPlugin("ZelkCurves");
    if (!curvesPath.empty()) {
        const cli::Plugin curves(curvesPath);
        std::unique_ptr<cli::Effect> curvesEffect = curves.instantiate();
        const std::string curvesPlot = (fs::path(folder) / "response-curves.svg").string();
        plotPrograms(curvesPlot, plotTitle(*curvesEffect, curves, "48 kHz, every program"),
                     measurePrograms(*curvesEffect, 48000.0, {}));
        std::printf(
            "every curve of %s:%*s%s\n", fs::path(curvesPath).filename().c_str(),
            std::max(1, 29 - static_cast<int>(fs::path(curvesPath).filename().string().size())), "",
            curvesPlot.c_str());
    }
    return 0;
}

// zelk render: its options, and the rendering they ask for.
struct RenderCommand {
    CLI::App* command = nullptr;
    std::vector<std::string> inputs;
    std::string output, outputDir, precision = "double", dither = "tpdf";
    std::string speed, rate, start, duration, channels;
    std::vector<std::string> settings;
    double gain = 0.0;
    bool noMetadata = false;
    CLI::Option* gainOption = nullptr;
    cli::RenderOptions options;

    void add(CLI::App& app, std::string& pluginPath) {
        command = app.add_subcommand("render", "Render audio files through the plug-in");
        options.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        command->add_option("inputs", inputs, "Audio files to render")->required();
        auto* outputOption =
            command->add_option("-o,--output", output, "The output file (one input)");
        auto* dirOption = command->add_option(
            "--output-dir", outputDir,
            "The folder for the outputs (the inputs' names; with several programs, each "
            "program's name added: \"side-a - Columbia LP.wav\")");
        outputOption->excludes(dirOption);
        command->add_option("--plugin", pluginPath, "The plug-in library");
        command
            ->add_option("--set", settings,
                         "NAME=VALUE: a parameter by name, VALUE a text the plug-in reads as a "
                         "value in the parameter's units (--set Turnover=500Hz), else a number "
                         "0..1 or a text the parameter shows (--set Mode=inverse); repeat for "
                         "more")
            ->allow_extra_args(false);
        command->add_option("--program", options.programs,
                            "A program of the plug-in by name or number, selected before --set; "
                            "a list separated by commas (\"Columbia LP,AES 1951\") or all: one "
                            "output for each program");
        command->add_option("--mode", options.mode,
                            "The parameter Mode: a text the plug-in shows for it, or regular "
                            "(playback) or inverse (recording)");
        gainOption = command->add_option("--gain", gain, "The parameter Gain in dB, -20..20");
        auto* matchOption = command->add_flag("--match-level", options.matchLevel,
                                              "Set the gain so that 1 kHz passes at 0 dB at the "
                                              "file's rate");
        gainOption->excludes(matchOption);
        command->add_option("--speed", speed,
                            "FROM:TO: the record was played at FROM and should have run at TO "
                            "(--speed 78:80); corrects pitch and tempo before the plug-in, at the "
                            "input's rate");
        command->add_option("--rate", rate,
                            "The outputs' rate in Hz (1000..768000), converted after the plug-in "
                            "(default: the input's)");
        command->add_option("--start", start,
                            "Render an excerpt from this time of the input: 80, 80.5, 80s, 1:20");
        command->add_option("--duration", duration, "The excerpt's length (default: to the end)");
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

    int run(const std::string& path) {
        for (const std::string& setting : settings) {
            const auto equals = setting.find('=');
            if (equals == std::string::npos || equals == 0) {
                throw UserError("--set " + setting + " is not NAME=VALUE");
            }
            options.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        }
        if (gainOption->count() > 0) {
            options.gainDb = gain;
        }
        if (!speed.empty()) {
            options.speed = cli::parseSpeed(speed);
        }
        if (!rate.empty()) {
            options.rate = cli::parseRate(rate);
        }
        if (!start.empty()) {
            options.start = cli::parseTime(start, "--start");
        }
        if (!duration.empty()) {
            options.duration = cli::parseTime(duration, "--duration");
        }
        options.channels = channels.empty() ? 0 : channels == "mono" ? 1 : 2;
        options.singlePrecision = precision == "single";
        options.dither = dither == "none" ? cli::DitherChoice::none : cli::DitherChoice::tpdf;
        options.metadata = !noMetadata;
        options.software = "zelk " + std::string(ZELK_VERSION);
        cli::Plugin plugin(path);
        return cli::render(plugin, inputs, output, outputDir, options);
    }
};

// zelk response: its options.
struct ResponseCommand {
    CLI::App* command = nullptr;
    double rate = 48000.0;
    Adjustments adjustments;
    std::string program, plot;
    bool json = false;

    void add(CLI::App& app, std::string& pluginPath) {
        command = app.add_subcommand("response", "Measure and plot the frequency response");
        command->add_option("--plugin", pluginPath, "The plug-in library");
        command->add_option("--rate", rate, "Sample rate in Hz (default 48000)");
        command->add_option("--mode", adjustments.mode,
                            "The parameter Mode: a text the plug-in shows for it, or regular "
                            "(playback) or inverse (recording)");
        command->add_option("--program", program,
                            "A program by name or number, or all: every program's curve");
        command
            ->add_option("--set", adjustments.settings,
                         "NAME=VALUE: a parameter by name, set after the program (as with "
                         "render); repeat for more")
            ->allow_extra_args(false);
        command->add_option("--plot", plot, "Draw the curves into FILE.svg or FILE.png");
        command->add_flag("--json", json, "Print JSON");
    }

    int run(const std::string& path) {
        return runResponse(path, rate, adjustments, program, plot, json);
    }
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"zelk: renders audio files through a plug-in of the 2.4 interface (by default "
                 "the Zelk phono equalizer) and measures and draws its response. Without a "
                 "command, renders a built-in test signal and plots the response at five rates.",
                 "zelk"};
    app.set_version_flag("--version", std::string(ZELK_VERSION));
    std::string pluginPath;
    std::string demoFolder = "zelk-output";
    app.add_option("--plugin", pluginPath,
                   "The plug-in library, or a plug-in's name such as ZelkCurves (default: Zelk "
                   "beside zelk, installed with it, or in ~/.vst)");
    app.add_option("--output-dir", demoFolder, "Where the default run writes its files")
        ->capture_default_str();
    app.require_subcommand(0, 1);

    CLI::App* info = app.add_subcommand("info", "Show the plug-in's names, channels, flags, "
                                                "programs and parameters");
    bool infoJson = false;
    info->add_option("--plugin", pluginPath, "The plug-in library");
    info->add_flag("--json", infoJson, "Print JSON");
    RenderCommand render;
    render.add(app, pluginPath);
    ResponseCommand response;
    response.add(app, pluginPath);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }

    try {
        const std::string path = pluginOrDefault(pluginPath);
        if (info->parsed()) {
            return runInfo(path, infoJson);
        }
        if (response.command->parsed()) {
            return response.run(path);
        }
        if (render.command->parsed()) {
            return render.run(path);
        }
        return runDefault(path, demoFolder);
    } catch (const UserError& error) {
        std::fprintf(stderr, "zelk: %s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zelk: unexpected failure: %s\n", error.what());
        return 2;
    }
}
