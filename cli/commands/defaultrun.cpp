// zelk without a command: the built-in test signal rendered through the plug-in, its response
// measured at five rates and drawn, and every program's curve of each equalizer of the list that
// has several, where it is installed.
#include "commands.h"
#include "effects.h"
#include "render.h"
#include "testsignal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace cli {

namespace {

// The default run: the built-in test signal through the plug-in, and its response at the
// common rates in one plot.
int showDefaultRun(const std::string& path, const std::string& folder) {
    Plugin plugin(path);
    std::error_code error;
    // The error_code overload reports failure instead of throwing, and the failure becomes a
    // UserError that names the folder; a folder that already exists is no error.
    fs::create_directories(folder, error);
    if (error) {
        throw UserError("cannot create the folder " + folder + ": " + error.message());
    }
    std::printf("plug-in: %s\n\n", plugin.path().c_str());
    const std::string signal = (fs::path(folder) / "test-signal.wav").string();
    const std::string rendered = (fs::path(folder) / "test-signal-zelk.wav").string();
    // The test signal is written at 48000 Hz and rendered with overwrite and quiet set; a nonzero
    // render status ends the run before anything is measured.
    writeTestSignal(signal, 48000);
    RenderOptions options;
    options.overwrite = true;
    options.quiet = true;
    options.software = software();
    const int status = render({&plugin}, {signal}, rendered, "", options);
    if (status != 0) {
        return status;
    }

    // The response is measured on an instance made here from the same plugin object.
    std::unique_ptr<Effect> effect = plugin.instantiate();
    // Without a known curve the table and the plot still show levels, but the ideal trace and the
    // panel of differences are left out.
    const std::optional<IdealCurve> curve = idealCurve(*effect);
    if (curve) {
        std::printf("Level of a sine in dB; largest difference of the level relative to 1 kHz "
                    "from the ideal, the %s:\n\n",
                    curve->title().c_str());
    } else {
        std::printf("Level of a sine in dB (zelk knows no curve of this plug-in to compare "
                    "with):\n\n");
    }
    static const unsigned kColours[] = {0x1F77B4, 0x2CA02C, 0x9467BD, 0xD62728, 0xFF7F0E};
    std::vector<Curve> levels;
    std::vector<Curve> differences;
    Curve ideal{"ideal, re 1 kHz", 0x303030, true, {}};
    std::printf("%9s %12s %16s %16s\n", "rate", "1 kHz level", "largest diff.", "at");
    std::size_t colour = 0;
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0}) {
        const Response response = measureResponse(*effect, rate);
        char label[32];
        std::snprintf(label, sizeof label, "%g kHz", rate / 1000.0);
        // Each rate takes the next of the five colours, and its level and difference curves share
        // it, so the two panels can be read against each other.
        const unsigned rgb = kColours[colour++ % 5];
        Curve level{label, rgb, false, {}};
        Curve difference{label, rgb, false, {}};
        // front() needs at least one measured point. The loop then keeps the point whose
        // difference is largest in magnitude, the first one among equals.
        const ResponsePoint* worst = &response.points.front();
        for (const ResponsePoint& point : response.points) {
            level.points.emplace_back(point.frequency, point.level);
            difference.points.emplace_back(point.frequency, point.difference);
            if (std::fabs(point.difference) > std::fabs(worst->difference)) {
                worst = &point;
            }
            // The ideal trace is filled only on the 192 kHz pass, so its points appear once rather
            // than five times.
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
        // Inserted first so the ideal trace comes ahead of the measured curves in the level panel.
        levels.insert(levels.begin(), ideal);
        drawPlot(plot, plotTitle(*effect, plugin, "measured at five rates"),
                 {{"level (dB)", levels, 2.0, 10.0},
                  {"re 1 kHz, less the ideal curve (dB)", differences, 1.0, 0.0}});
    } else {
        drawPlot(plot, plotTitle(*effect, plugin, "measured at five rates"),
                 {{"level (dB)", levels, 1.0, 10.0}});
    }

    std::printf("\ntest signal (sweep and tone bursts, 48 kHz): %s\n", signal.c_str());
    std::printf("rendered through the plug-in:                %s\n", rendered.c_str());
    std::printf("frequency response plot:                     %s\n", plot.c_str());

    // Each equalizer of the list with programs of its own, where it is installed beside zelk:
    // its programs' curves.
    for (const fx::Descriptor* listed : fx::effects()) {
        // findPlugin is asked for every listed effect before the filters run. An empty path is
        // skipped, as are effects that are not equalizers and those with fewer than two programs.
        const std::string listedPath = findPlugin(listed->name);
        if (listed->category != fx::Category::equalizer || listed->programCount < 2 ||
            listedPath.empty()) {
            continue;
        }
        const Plugin equalizer(listedPath);
        std::unique_ptr<Effect> instance = equalizer.instantiate();
        const std::string curvesPlot =
            (fs::path(folder) / ("response-" + std::string(listed->shortName) + ".svg")).string();
        // Every program is measured at 48 kHz on this instance and drawn into
        // response-<shortName>.svg in the output folder.
        plotPrograms(curvesPlot, plotTitle(*instance, equalizer, "48 kHz, every program"),
                     measurePrograms(*instance, 48000.0, {}));
        const std::string file = fs::path(listedPath).filename().string();
        // %*s with an empty string pads the name so the path lines up with the lines above: a
        // 9-character file name gets 20 spaces, and never fewer than one.
        std::printf("every curve of %s:%*s%s\n", file.c_str(),
                    std::max(1, 29 - static_cast<int>(file.size())), "", curvesPlot.c_str());
    }
    return 0;
}

class DefaultRun : public Command {
public:
    DefaultRun(CLI::App& app, std::string& pluginPath)
        : program(app) {
        // --plugin writes into the caller's pluginPath, which the other commands' --plugin also
        // fill, and run receives it as its argument.
        app.add_option("--plugin", pluginPath,
                       "The plug-in library, or a plug-in's name (default: " + defaultPluginName() +
                           " beside zelk, installed with it, or in ~/.vst)");
        // capture_default_str makes the help show the folder's initial value, zelk-output, as the
        // default.
        app.add_option("--output-dir", folder, "Where the default run writes its files")
            ->capture_default_str();
    }

    // Chosen when no command is; the program's own parse says so.
    bool chosen() const override { return program.get_subcommands().empty(); }
    std::string name() const override { return "zelk"; }
    int run(const std::string& plugin) override {
        // pluginOrDefault resolves an empty path or a bare name before showDefaultRun opens the
        // library.
        return showDefaultRun(pluginOrDefault(plugin), folder);
    }

private:
    // Held by reference, so the App must outlive this command; chosen() asks it after the parse.
    CLI::App& program;
    std::string folder = "zelk-output";
};

} // namespace

std::unique_ptr<Command> defaultRun(CLI::App& app, std::string& pluginPath) {
    return std::make_unique<DefaultRun>(app, pluginPath);
}

} // namespace cli
