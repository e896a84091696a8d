// The plug-in as the command-line host sees it: a library found and loaded, and effect
// instances created from its entry, with their parameters addressed by name.
#pragma once

#include "descriptor.h"
#include "error.h"
#include "plugininstance.h"
#include "pluginlibrary.h"
#include "recordinghost.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// Parameters set by name after the program, as --set NAME=VALUE and --mode give them.
struct Adjustments {
    // Name and value, in order; each value a text Effect::setParameterFromText takes.
    std::vector<std::pair<std::string, std::string>> settings;
    std::string mode; // for the parameter called "Mode" (Effect::setMode); empty to leave it
};

// NAME and VALUE of "NAME=VALUE", as --set takes them; anything else is a UsageError.
std::pair<std::string, std::string> parseSetting(const std::string& text);

// The name of the plug-in zelk loads when none is given: the first effect of the list.
std::string defaultPluginName();

// Where a plug-in library called `name` (Zelk: Zelk.so) is looked for when no path is given:
// beside the program, then where an installation puts it (../lib/vst), then the user's ~/.vst.
std::vector<std::string> pluginSearchPath(const std::string& name);
// The first of those places that holds the library, or an empty text.
std::string findPlugin(const std::string& name);
// The default plug-in's library found there; when there is none, a UserError names the places
// searched.
std::string defaultPluginPath();

// One effect instance with its own host callback. Closed when destroyed.
class Effect {
public:
    Effect(host::PluginEntry entry, const std::string& libraryPath);
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    host::PluginInstance& instance() noexcept { return *plugin; }
    const host::PluginInstance& instance() const noexcept { return *plugin; }
    AEffect* record() const noexcept { return plugin->effect(); }

    int parameterCount() const noexcept;
    std::string parameterName(int index) const;
    std::string parameterLabel(int index) const;
    std::string parameterDisplay(int index) const;
    float parameterValue(int index) const;

    // The index of the parameter called `name` (ignoring case; for an effect of the list, its
    // whole name and its symbol too), or -1.
    int findParameter(const std::string& name) const;
    // As findParameter, but an unknown name is a UserError that lists the valid ones.
    int requireParameter(const std::string& name) const;
    // Sets parameter `index` from a text: the plug-in's own reading of it where the plug-in
    // takes it (a value in the parameter's units, "500 Hz"), else a number 0..1, else a text
    // that the parameter displays for some value (ignoring case); anything else is a UserError.
    void setParameterFromText(int index, const std::string& text);
    // As setParameterFromText, but answers false, with the parameter as it was, instead of
    // throwing.
    bool trySetParameterFromText(int index, const std::string& text);
    // Sets the parameter called "Mode" from `text`: any text setParameterFromText takes (the
    // plug-in's own, "recording" for one, "record" or "inverse" for another), else one of the
    // usual words for the two directions of a curve: "regular" or "playback" for its lowest
    // value, "inverse", "recording" or "record" for its highest. A UserError names the texts the
    // parameter shows when none of that works.
    void setMode(const std::string& text);
    // Sets the parameters by name, then the mode; an unknown name or value is a UserError.
    void adjust(const Adjustments& adjustments);
    // Asks the plug-in to set parameter `index` from `text`; answers whether it took the text.
    bool parameterFromPluginText(int index, const std::string& text);
    // What the plug-in tells of parameter `index` (steps, range), if it answers.
    bool parameterProperties(int index, VstParameterProperties& properties) const;
    // The parameter's display text followed by its label where the display is a number:
    // "-3.5 dB", "regular".
    std::string parameterText(int index) const;
    // The number the parameter shows, where its label is "dB"; none otherwise.
    std::optional<double> parameterDecibels(int index) const;
    // The lowest and highest decibels parameter `index` reaches, where zelk knows the effect
    // (one of the list, by its identifier and name) and the parameter is in decibels.
    std::optional<std::pair<double, double>> decibelRange(int index) const;
    // Sets parameter `index` to `decibels`: on its own scale for an effect zelk knows, else
    // through the plug-in's own reading of the number. A plug-in that reads no number there,
    // or a value beyond the parameter's range, is a UserError.
    void setDecibels(int index, double decibels);

    // Whether the plug-in tells the repairs it makes (repairs.h).
    bool reportsRepairs();
    // Appends the repairs it made since the last call to `into`; none for a plug-in that does not
    // tell them.
    void takeRepairs(std::vector<fx::Repair>& into);

    // The effect of the list this is, by its identifier and name; null for any other.
    const fx::Descriptor* descriptor() const noexcept { return described; }
    // The positions of its parameters, as the host stores them.
    std::vector<float> positions() const;

    int programCount() const noexcept;
    int currentProgram() const;
    // The programs' names, by the plug-in's list where it answers, else by selecting each in
    // turn (the current program and the parameters are restored).
    std::vector<std::string> programNames();
    // Selects program `index`, as hosts do (announced before and after the change).
    void selectProgram(int index);
    // The program called `choice` (ignoring case), or numbered `choice`; -1 for anything else.
    int findProgram(const std::string& choice);
    // As findProgram, but anything else is a UserError that lists the programs.
    int requireProgram(const std::string& choice);

    // The current program and parameters in words, for a record of the processing:
    // "program Default; Gain 0 dB; Mode regular".
    std::string describeSettings();

    // Prepares the instance to process at `rate` in blocks of at most `blockSize` frames, with
    // a cleared state.
    void start(double rate, int blockSize);

private:
    std::string shownTexts(int index);

    host::RecordingHost recorder;
    std::unique_ptr<host::PluginInstance> plugin;
    const fx::Descriptor* described = nullptr;
};

// A loaded plug-in library and its entry function.
class Plugin {
public:
    // Loads the library at `path`; failures are UserErrors.
    explicit Plugin(const std::string& path);

    const std::string& path() const noexcept { return library.path(); }
    // The plug-in's product name (or effect name) and its file: "Zelk v1.1.0 (Zelk.so)".
    std::string identity() const;
    // The library's file name ("ZelkCurves.so").
    std::string name() const;
    // A new instance; a null answer or a record without the interface's magic is a UserError.
    std::unique_ptr<Effect> instantiate() const;

private:
    host::PluginLibrary library;
    host::PluginEntry entry = nullptr;
};

// A four-character code as its characters, non-printable bytes as escapes.
std::string fourCharacters(VstInt32 code);
// The names of the bits set in an effect's flags, e.g. "replacing, double replacing".
std::vector<std::string> flagNames(VstInt32 flags);

} // namespace cli
