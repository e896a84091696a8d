// The plug-in as the command-line host sees it: a library found and loaded, and effect
// instances created from its entry, with their parameters addressed by name.
#pragma once

#include "plugininstance.h"
#include "pluginlibrary.h"
#include "recordinghost.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// A failure the user can act on; its text is one sentence for the terminal.
class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the plug-in library is looked for when no path is given: beside the program, then
// where an installation puts it (../lib/vst), then the user's ~/.vst. Returns the first that
// exists; when none does, a UserError names the places searched.
std::string defaultPluginPath();
std::vector<std::string> pluginSearchPath();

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

    // The index of the parameter called `name` (ignoring case), or -1.
    int findParameter(const std::string& name) const;
    // As findParameter, but an unknown name is a UserError that lists the valid ones.
    int requireParameter(const std::string& name) const;
    // Sets parameter `index` from a number 0..1 or from a text that the parameter displays
    // for some value (ignoring case); anything else is a UserError.
    void setParameterFromText(int index, const std::string& text);

    // Prepares the instance to process at `rate` in blocks of at most `blockSize` frames, with
    // a cleared state.
    void start(double rate, int blockSize);

private:
    host::RecordingHost recorder;
    std::unique_ptr<host::PluginInstance> plugin;
};

// A loaded plug-in library and its entry function.
class Plugin {
public:
    // Loads the library at `path`; failures are UserErrors.
    explicit Plugin(const std::string& path);

    const std::string& path() const noexcept { return library.path(); }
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
