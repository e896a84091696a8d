// zelk response: the plug-in's response measured with sines at one rate, for its current or
// chosen program or for every program, as a table, a plot or JSON.
#include "commands.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace cli {

namespace {

// The points of a response, with the ideal curve and the difference where there is one.
nlohmann::json pointsJson(const Response& response) {
    // One object per measured point. ideal and difference are added only when the response has a
    // known curve, since without one they compare with nothing.
    nlohmann::json points = nlohmann::json::array();
    for (const ResponsePoint& point : response.points) {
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
int showAllPrograms(Effect& effect, const Plugin& plugin, double rate,
                    const Adjustments& adjustments, const std::string& plot, bool json) {
    // Every program is measured with the same adjustments at one rate. The plot, if asked for, is
    // written before the JSON or the table, so it exists in either case.
    const std::vector<ProgramResponse> responses = measurePrograms(effect, rate, adjustments);
    if (!plot.empty()) {
        char rest[64];
        // snprintf truncates at the buffer size instead of overflowing. At rate 44100 the text is
        // "44100 Hz, every program".
        std::snprintf(rest, sizeof rest, "%g Hz, every program", rate);
        plotPrograms(plot, plotTitle(effect, plugin, rest), responses);
    }
    if (json) {
        nlohmann::json out;
        out["plugin"] = plugin.path();
        out["rate"] = rate;
        out["programs"] = nlohmann::json::array();
        // Programs are identified by their position in responses, given as index beside the name.
        for (std::size_t index = 0; index < responses.size(); ++index) {
            const Response& response = responses[index].response;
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
        // JSON replaces the table: returning here prints nothing else.
        return 0;
    }
    std::printf("%s at %g Hz, every program: level at 1 kHz, then the levels in dB relative to "
                "it\n\n",
                plugin.path().c_str(), rate);
    // First each program's level at 1 kHz, then a grid with one column per program, headed by its
    // index from this list.
    for (std::size_t index = 0; index < responses.size(); ++index) {
        std::printf("  %2zu  %-28s %s dB\n", index, responses[index].name.c_str(),
                    levelText(responses[index].response.levelAt1kHz).c_str());
    }
    std::printf("\n%10s", "frequency");
    for (std::size_t index = 0; index < responses.size(); ++index) {
        std::printf(" %7zu", index);
    }
    std::printf("\n");
    // Rows follow the first program's frequencies, and every program is read at the same row
    // index, so all responses are taken to share one frequency grid.
    const std::vector<ResponsePoint>& first = responses.front().response.points;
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

int showResponse(const std::string& path, double rate, const Adjustments& adjustments,
                 const std::string& program, const std::string& plot, bool json) {
    Plugin plugin(path);
    std::unique_ptr<Effect> effect = plugin.instantiate();
    // all takes its own path, which receives the adjustments instead of effect->adjust being
    // called here.
    if (program == "all") {
        return showAllPrograms(*effect, plugin, rate, adjustments, plot, json);
    }
    // The program is selected before adjust(), so --set and --mode values land on top of the
    // program's own settings.
    if (!program.empty()) {
        effect->selectProgram(effect->requireProgram(program));
    }
    effect->adjust(adjustments);
    const Response response = measureResponse(*effect, rate);
    const std::optional<IdealCurve>& curve = response.curve;
    if (!plot.empty()) {
        // All three series are filled from the points, but the ideal and difference series are
        // drawn only when a curve is known.
        Curve measured{"measured, re 1 kHz", 0x1F5FBF, false, {}};
        Curve ideal{curve ? curve->title() : "", 0xB0B0B0, false, {}, 6.0};
        Curve difference{"difference", 0xD0401F, false, {}};
        for (const ResponsePoint& point : response.points) {
            measured.points.emplace_back(point.frequency, point.relative);
            ideal.points.emplace_back(point.frequency, point.ideal);
            difference.points.emplace_back(point.frequency, point.difference);
        }
        char rest[128];
        std::snprintf(rest, sizeof rest, "%g Hz (1 kHz at %s dB)", rate,
                      levelText(response.levelAt1kHz).c_str());
        const std::string title = plotTitle(*effect, plugin, rest);
        // With a curve there are two panels: ideal and measured levels together, then their
        // difference. Without one, only the measured curve is drawn.
        if (curve) {
            drawPlot(plot, title,
                     {{"level re 1 kHz (dB)", {ideal, measured}, 2.0, 10.0},
                      {"measured - ideal (dB)", {difference}, 1.0, 0.0}});
        } else {
            drawPlot(plot, title, {{"level re 1 kHz (dB)", {measured}, 1.0, 10.0}});
        }
    }
    if (json) {
        nlohmann::json out;
        out["plugin"] = plugin.path();
        out["rate"] = rate;
        if (curve) {
            out["curve"] = curve->title();
            // Reports the curve's recording flag with the words --mode takes: inverse for
            // recording, regular otherwise.
            out["mode"] = curve->recording ? "inverse" : "regular";
        }
        // Plug-ins without programs get no program field.
        if (effect->programCount() > 0) {
            // The current program's name, through the effGetProgramName request, after any
            // --program selection above.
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
    // The header and every row get ideal and difference columns only when a curve is known, so
    // they stay aligned.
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
    for (const ResponsePoint& point : response.points) {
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

class ResponseCommand : public Command {
public:
    // pluginPath belongs to the caller, so --plugin writes into that shared string; run() receives
    // the plug-in as its argument.
    ResponseCommand(CLI::App& app, std::string& pluginPath)
        : command(app.add_subcommand("response", "Measure and plot the frequency response")) {
        command->add_option("--plugin", pluginPath, "The plug-in library");
        command->add_option("--rate", rate, "Sample rate in Hz, 8000..768000 (default 48000)");
        command->add_option("--program", program,
                            "A program by name or number, or all: every program's curve");
        adjustments.add(*command, "NAME=VALUE: a parameter by name, set after the program (as "
                                  "with render); repeat for more");
        command->add_option("--plot", plot, "Draw the curves into FILE.svg or FILE.png");
        command->add_flag("--json", json, "Print JSON");
    }

    bool chosen() const override { return command->parsed(); }
    std::string name() const override { return "zelk response"; }

    int run(const std::string& plugin) override {
        // A negated range test, so a NaN rate is refused too; 8000 and 768000 themselves are
        // allowed.
        if (!(rate >= 8000.0 && rate <= 768000.0)) {
            throw UsageError("--rate must be from 8000 to 768000 Hz");
        }
        // Checked before any plug-in is loaded, so a badly named --plot fails at once.
        if (!plot.empty() && !isPlotName(plot)) {
            throw UsageError("--plot " + plot + ": the plot must be named .svg or .png");
        }
        // adjustments() parses every --set before showResponse runs, so a malformed NAME=VALUE
        // throws before measuring.
        return showResponse(pluginOrDefault(plugin), rate, adjustments.adjustments(), program, plot,
                            json);
    }

private:
    CLI::App* command;
    double rate = 48000.0;
    AdjustmentOptions adjustments;
    std::string program, plot;
    bool json = false;
};

} // namespace

// Registers response on app at once; its parsed options fill the returned object.
std::unique_ptr<Command> responseCommand(CLI::App& app, std::string& pluginPath) {
    return std::make_unique<ResponseCommand>(app, pluginPath);
}

} // namespace cli
