/*
 * Helpers shared by the commands: turning a plug-in argument into a library path, the --set and
 * --mode options and their parsing, the software name, dB texts, plot titles and the plot of every
 * program's curve. plotPrograms builds one curve per program from each response's relative levels
 * and hands them to drawPlot. plotTitle reads the product name from the loaded effect.
 */
#include "commands.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace cli {

// A bare name (no folder, no extension) that is not an existing file is looked up with findPlugin:
// "eq" is, "./eq" and "eq.so" are not. If nothing is found, the text comes back unchanged.
std::string pluginOrDefault(const std::string& path) {
    if (path.empty()) {
        return defaultPluginPath();
    }
    const fs::path given(path);
    if (!given.has_parent_path() && !given.has_extension() && !fs::exists(given)) {
        const std::string found = findPlugin(path);
        if (!found.empty()) {
            return found;
        }
    }
    return path;
}

void AdjustmentOptions::add(CLI::App& command, const std::string& setHelp) {
    command.add_option("--set", settings, setHelp)->allow_extra_args(false);
    command.add_option("--mode", mode,
                       "The parameter Mode: a text the plug-in shows for it, or regular "
                       "(playback) or inverse (recording)");
}

// Parses every --set text in order, so a malformed one throws here; mode is copied as given.
Adjustments AdjustmentOptions::adjustments() const {
    Adjustments result;
    for (const std::string& setting : settings) {
        result.settings.push_back(parseSetting(setting));
    }
    result.mode = mode;
    return result;
}

std::string software() {
    return "zelk " + std::string(ZELK_VERSION);
}

std::string levelText(double db) {
    char text[32];
    // Magnitudes under 0.005 would round to ±0.00, so they print as +0.00, never -0.00. For
    // example, -0.004 gives "+0.00" and -3.456 gives "-3.46".
    std::snprintf(text, sizeof text, "%+.2f", std::fabs(db) < 0.005 ? 0.0 : db);
    return text;
}

std::string plotTitle(const Effect& effect, const Plugin& plugin, const std::string& rest) {
    // Falls back to "plug-in" when the effect reports no product name; the library's file name is
    // always included.
    const std::string product = effect.instance().text(effGetProductString);
    return (product.empty() ? std::string("plug-in") : product) + " (" +
           fs::path(plugin.path()).filename().string() + "), " + rest;
}

void plotPrograms(const std::string& path, const std::string& title,
                  const std::vector<ProgramResponse>& responses) {
    static const unsigned kColours[] = {0x1F77B4, 0xFF7F0E, 0x2CA02C, 0xD62728, 0x9467BD,
                                        0x8C564B, 0xE377C2, 0x7F7F7F, 0xBCBD22, 0x17BECF};
    constexpr std::size_t kColourCount = sizeof kColours / sizeof kColours[0];
    std::vector<Curve> curves;
    // Ten colours cycle by index: program 12 gets 12 % 10 = 2 and is told apart from program 2 by
    // its dashes.
    for (std::size_t index = 0; index < responses.size(); ++index) {
        // After the colours come round once, the curves are dashed.
        Curve curve{std::to_string(index) + " " + responses[index].name,
                    kColours[index % kColourCount],
                    index >= kColourCount,
                    {}};
        for (const ResponsePoint& point : responses[index].response.points) {
            curve.points.emplace_back(point.frequency, point.relative);
        }
        curves.push_back(curve);
    }
    drawPlot(path, title, {{"level re 1 kHz (dB)", curves, 1.0, 10.0}});
}

} // namespace cli
