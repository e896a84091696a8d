// zelk info: what the plug-in says of itself, its programs and its parameters.
#include "commands.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace cli {

namespace {

// What the plug-in tells of a parameter's steps or range, with the texts of its steps where
// they are few; null when it tells nothing. The parameter keeps its value.
nlohmann::json parameterSteps(Effect& effect, int index) {
    VstParameterProperties properties{};
    // A plug-in that gives no properties yields null, and the text form then prints no steps line
    // for it.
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
    // The label's last byte is forced to NUL, so a label that fills the whole array still ends
    // inside it when copied.
    properties.label[sizeof properties.label - 1] = '\0';
    if (properties.label[0] != '\0') {
        steps["label"] = properties.label;
    }
    // Number of settings to list: 2 for a switch, max-min+1 for an integer range (min 0 and max 19
    // give 20), and 0 otherwise. It is computed in long long so that a wide int range cannot
    // overflow.
    const long long count =
        isSwitch   ? 2
        : integers ? static_cast<long long>(properties.maxInteger) - properties.minInteger + 1
                   : 0;
    constexpr long long kMostListed = 64;
    // Only 2 to 64 settings are stepped through, so a one-value range or a very wide one is not
    // listed.
    if (count >= 2 && count <= kMostListed) {
        const float original = effect.parameterValue(index);
        steps["texts"] = nlohmann::json::array();
        for (long long step = 0; step < count; ++step) {
            // Step i is set to the normalized value i/(count-1), so the ends are 0 and 1: with 20
            // settings, step 5 is 5/19 ≈ 0.263.
            effect.instance().setParameter(
                index,
                static_cast<float>(static_cast<double>(step) / static_cast<double>(count - 1)));
            steps["texts"].push_back(effect.parameterText(index));
        }
        // Set back to the value read before the loop.
        effect.instance().setParameter(index, original);
    }
    return steps;
}

// One line of what parameterSteps found: "switch: regular, inverse", "0..19: RIAA, Flat".
std::string stepsText(const nlohmann::json& steps) {
    std::string text;
    // Checked in order: a switch comes before an integer range, and an integer range before a
    // float step. Steps with none of these, an integer step alone included, are shown as
    // continuous.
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

int showInfo(const std::string& path, bool json, double rate) {
    Plugin plugin(path);
    std::unique_ptr<Effect> effect = plugin.instantiate();
    host::PluginInstance& instance = effect->instance();
    const AEffect* record = effect->record();
    // The latency the plug-in reports at the rate, once it has been told it.
    effect->start(rate, 512);
    nlohmann::json info;
    info["plugin"] = plugin.path();
    info["name"] = instance.text(effGetEffectName);
    info["product"] = instance.text(effGetProductString);
    info["vendor"] = instance.text(effGetVendorString);
    // Cast to long long so the later get<long long> reads it back unchanged.
    info["vendorVersion"] = static_cast<long long>(instance.dispatch(effGetVendorVersion));
    info["version"] = record->version;
    info["uniqueId"] = fourCharacters(record->uniqueID);
    info["inputs"] = record->numInputs;
    info["outputs"] = record->numOutputs;
    info["rate"] = rate;
    info["latency"] = record->initialDelay;
    info["programs"] = record->numPrograms;
    info["programNames"] = effect->programNames();
    info["currentProgram"] = effect->currentProgram();
    info["flags"] = flagNames(record->flags);
    info["parameters"] = nlohmann::json::array();
    for (int index = 0; index < effect->parameterCount(); ++index) {
        // A braced list is evaluated left to right, so value and display are read before
        // parameterSteps moves the parameter and sets it back.
        info["parameters"].push_back({{"index", index},
                                      {"name", effect->parameterName(index)},
                                      {"label", effect->parameterLabel(index)},
                                      {"value", effect->parameterValue(index)},
                                      {"display", effect->parameterDisplay(index)},
                                      {"steps", parameterSteps(*effect, index)}});
    }
    // With --json only the JSON is printed; the text form below reads the same object back, so the
    // two show the same values.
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
    std::printf("latency      %d frames at %g Hz\n", record->initialDelay, rate);
    std::printf("flags        %s\n", flags.empty() ? "none" : flags.c_str());
    std::printf("programs     %d\n", record->numPrograms);
    // Program names are numbered from 0 in the order programNames gave them, and the one equal to
    // currentProgram is marked.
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
        // Parameters whose steps are null get no second line.
        if (!parameter["steps"].is_null()) {
            std::printf("      %s\n", stepsText(parameter["steps"]).c_str());
        }
    }
    return 0;
}

class InfoCommand : public Command {
public:
    InfoCommand(CLI::App& app, std::string& pluginPath)
        : command(app.add_subcommand("info", "Show the plug-in's names, channels, flags, "
                                             "programs and parameters")) {
        // The subcommand's --plugin writes into the same pluginPath string that run later
        // receives.
        command->add_option("--plugin", pluginPath, "The plug-in library");
        command->add_flag("--json", json, "Print JSON");
        command->add_option("--rate", rate,
                            "The sample rate the plug-in is told before its latency is read "
                            "(default 44100)");
    }

    // True only when the parse met the info subcommand.
    bool chosen() const override { return command->parsed(); }
    std::string name() const override { return "zelk info"; }
    int run(const std::string& plugin) override {
        // The same 1000 to 768000 Hz range that parseRate accepts; written as !(in range), so a
        // NaN fails too.
        if (!(rate >= 1000.0 && rate <= 768000.0)) {
            throw UsageError("--rate must be from 1000 to 768000 Hz");
        }
        return showInfo(pluginOrDefault(plugin), json, rate);
    }

private:
    // Owned by the App; the pointer add_subcommand returns stays valid for as long as the App
    // does.
    CLI::App* command;
    bool json = false;
    double rate = 44100.0;
};

} // namespace

std::unique_ptr<Command> infoCommand(CLI::App& app, std::string& pluginPath) {
    return std::make_unique<InfoCommand>(app, pluginPath);
}

} // namespace cli
