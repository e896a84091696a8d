/*
 * Loads a plug-in library and makes instances of it, then wraps each instance with what zelk asks
 * of it: parameters by name and value, setting them from text, numbers or dB, programs and their
 * names, repairs it reports, and starting it to process. A Plugin holds the loaded library and its
 * entry, and each instantiate() makes a new, opened Effect from that entry. An Effect whose
 * identifier, name and parameter count match an effect of the list gets that effect's descriptor.
 * This enables long parameter names, dB ranges and exact dB positions. Small helpers print
 * four-character codes and flag names.
 */
#include "plugin.h"

#include "effects.h"
#include "repairs.h"

#include "text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace cli {

namespace {

// A number that is the whole of `text`, or false.
bool parseNumber(const std::string& text, double& number) {
    // strtod on "" stops at the start, which is also the end, so without this check "" would read
    // as 0.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    // The whole text must be read: "0.5dB" and "0.5 " fail, while a leading space is skipped by
    // strtod; callers trim first.
    return end == text.c_str() + text.size();
}

} // namespace

std::pair<std::string, std::string> parseSetting(const std::string& text) {
    const auto equals = text.find('=');
    // "=5" and "Gain" are refused, while "Gain=" gives an empty value.
    if (equals == std::string::npos || equals == 0) {
        throw UsageError("--set " + text + " is not NAME=VALUE");
    }
    // The split is at the first '=', so "A=B=C" gives name "A" and value "B=C".
    return {text.substr(0, equals), text.substr(equals + 1)};
}

std::vector<std::string> pluginSearchPath(const std::string& name) {
    const std::string file = host::pluginFileName(name);
    const std::string folder = host::programFolder();
    // The program's folder is searched first, then ../lib/vst/ beside it, then ~/.vst/.
    std::vector<std::string> candidates = {folder + file, folder + "../lib/vst/" + file};
    // An unset or empty HOME adds no candidate.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        candidates.push_back(std::string(home) + "/.vst/" + file);
    }
    return candidates;
}

std::string findPlugin(const std::string& name) {
    for (const std::string& candidate : pluginSearchPath(name)) {
        std::error_code error;
        // A failed check counts as absent, and the search moves on; the first regular file found
        // wins.
        if (std::filesystem::is_regular_file(candidate, error)) {
            return std::filesystem::path(candidate).lexically_normal().string();
        }
    }
    return std::string();
}

std::string defaultPluginName() {
    // The default plug-in is the first effect of the list.
    return fx::effects().items[0]->name;
}

std::string defaultPluginPath() {
    const std::string name = defaultPluginName();
    const std::string found = findPlugin(name);
    if (!found.empty()) {
        return found;
    }
    std::string searched;
    // The error names every place searched, in search order.
    for (const std::string& candidate : pluginSearchPath(name)) {
        searched += (searched.empty() ? "" : ", ") + candidate;
    }
    throw UserError("found no " + host::pluginFileName(name) + " (looked for " + searched +
                    "); give the plug-in's path with --plugin");
}

Plugin::Plugin(const std::string& path)
    : library(path) {
    // A missing file gets its own message; otherwise the loader's own error is shown.
    if (!library.isLoaded()) {
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            throw UserError("cannot load the plug-in " + path +
                            ": no such file (give its path with --plugin)");
        }
        throw UserError("cannot load the plug-in " + path + ": " + library.error());
    }
    // Without an entry the library cannot create an effect, so it is refused here.
    entry = library.findEntry();
    if (entry == nullptr) {
        throw UserError("the library " + path +
                        " is no plug-in of this interface: it exports neither VSTPluginMain "
                        "nor main");
    }
}

std::string Plugin::identity() const {
    // A whole instance is made just to ask for names: the product string is preferred, then the
    // effect name, and otherwise only the file name, giving "Name (file.so)" or "file.so".
    const std::unique_ptr<Effect> effect = instantiate();
    std::string name = effect->instance().text(effGetProductString);
    if (name.empty()) {
        name = effect->instance().text(effGetEffectName);
    }
    const std::string file = std::filesystem::path(path()).filename().string();
    return name.empty() ? file : name + " (" + file + ")";
}

std::string Plugin::name() const {
    return std::filesystem::path(path()).filename().string();
}

std::unique_ptr<Effect> Plugin::instantiate() const {
    return std::make_unique<Effect>(entry, library.path());
}

Effect::Effect(host::PluginEntry entry, const std::string& libraryPath) {
    // A null answer or a wrong magic number is refused before any other field or the dispatcher is
    // used.
    AEffect* effect = recorder.create(entry);
    if (effect == nullptr) {
        throw UserError("the plug-in " + libraryPath +
                        " refused to create an effect (its entry answered null)");
    }
    if (effect->magic != kEffectMagic) {
        // Not a record of this interface: nothing in it can be trusted, not even its dispatcher.
        throw UserError("the plug-in " + libraryPath +
                        " answered a record without the interface's magic number ('" +
                        fourCharacters(effect->magic) + "' instead of 'VstP')");
    }
    plugin = std::make_unique<host::PluginInstance>(effect);
    // effOpen is sent before any name, parameter or program is asked.
    plugin->dispatch(effOpen);
    // One of the list, where both its identifier and its name say so.
    const fx::Descriptor* listed = fx::effects().find(effect->uniqueID);
    // A plug-in with a listed identifier but another name or parameter count stays unlisted, and
    // described stays null.
    if (listed != nullptr && plugin->text(effGetEffectName) == listed->name &&
        effect->numParams == listed->parameterCount) {
        described = listed;
    }
}

int Effect::parameterCount() const noexcept {
    // A negative numParams counts as 0.
    return std::max(record()->numParams, 0);
}

std::string Effect::parameterName(int index) const {
    return plugin->text(effGetParamName, index);
}

std::string Effect::parameterLabel(int index) const {
    return plugin->text(effGetParamLabel, index);
}

std::string Effect::parameterDisplay(int index) const {
    return plugin->text(effGetParamDisplay, index);
}

float Effect::parameterValue(int index) const {
    return plugin->getParameter(index);
}

int Effect::findParameter(const std::string& name) const {
    // Names are compared trimmed and lower-cased, so " gain " finds "Gain".
    const std::string wanted = lowered(trimmed(name));
    for (int index = 0; index < parameterCount(); ++index) {
        if (lowered(trimmed(parameterName(index))) == wanted) {
            return index;
        }
    }
    // An effect zelk knows answers to its parameters' whole names and symbols too
    // ("Longest click", "longest").
    for (int index = 0; described != nullptr && index < described->parameterCount; ++index) {
        const fx::Parameter& parameter = described->parameters[index];
        if (lowered(parameter.longName) == wanted || lowered(parameter.symbol) == wanted) {
            return index;
        }
    }
    return -1;
}

int Effect::requireParameter(const std::string& name) const {
    const int index = findParameter(name);
    if (index >= 0) {
        return index;
    }
    // The message lists every parameter's name, or "none".
    std::string valid;
    for (int i = 0; i < parameterCount(); ++i) {
        valid += (i == 0 ? "" : ", ") + parameterName(i);
    }
    throw UserError("the plug-in has no parameter called \"" + name +
                    "\"; its parameters are: " + (valid.empty() ? "none" : valid));
}

bool Effect::parameterFromPluginText(int index, const std::string& text) {
    // The text is copied into a writable, nul-terminated buffer, which effString2Parameter takes
    // through its pointer argument.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return plugin->dispatch(effString2Parameter, index, 0, buffer.data()) != 0;
}

bool Effect::trySetParameterFromText(int index, const std::string& text) {
    // Three ways are tried in order: the plug-in's own reading of the text, a number from 0 to 1,
    // then a search of its display texts.
    const float original = parameterValue(index);
    if (parameterFromPluginText(index, trimmed(text))) {
        return true;
    }
    // The original value is put back before the next way is tried.
    plugin->setParameter(index, original);
    double number = 0.0;
    if (parseNumber(trimmed(text), number)) {
        // A number the plug-in did not read and outside 0..1 fails at once, with no display
        // search.
        if (!(number >= 0.0 && number <= 1.0)) {
            return false;
        }
        plugin->setParameter(index, static_cast<float>(number));
        return true;
    }
    // A display text: look for the first value on a fine grid that shows it.
    const std::string wanted = lowered(trimmed(text));
    // 1001 evenly spaced values from 0 to 1 are tried; the first whose display matches, trimmed
    // and lower-cased, is left set.
    constexpr int kSteps = 1000;
    for (int step = 0; step <= kSteps; ++step) {
        const float value = static_cast<float>(step) / static_cast<float>(kSteps);
        plugin->setParameter(index, value);
        if (lowered(trimmed(parameterDisplay(index))) == wanted) {
            return true;
        }
    }
    // Nothing showed the text, so the parameter gets its original value back.
    plugin->setParameter(index, original);
    return false;
}

// What parameter `index` shows over its range, each text once: "regular, inverse".
std::string Effect::shownTexts(int index) {
    const float original = parameterValue(index);
    std::string shown;
    std::string last;
    // Eleven positions from 0 to 1 are shown; only a text equal to the one just before is dropped,
    // so a two-state switch gives "regular, inverse".
    for (int step = 0; step <= 10; ++step) {
        plugin->setParameter(index, static_cast<float>(step) / 10.0f);
        const std::string display = trimmed(parameterDisplay(index));
        if (display != last) {
            shown += (shown.empty() ? "" : ", ") + display;
            last = display;
        }
    }
    // Listing the texts leaves the parameter as it was.
    plugin->setParameter(index, original);
    return shown;
}

void Effect::setParameterFromText(int index, const std::string& text) {
    if (trySetParameterFromText(index, text)) {
        return;
    }
    const std::string name = parameterName(index);
    double number = 0.0;
    // A number reaching here lay outside 0..1, since a number inside it is always accepted.
    if (parseNumber(trimmed(text), number)) {
        throw UserError("the value " + text + " for " + name +
                        " is outside 0..1 (give a number from 0 to 1, or a text the "
                        "parameter shows)");
    }
    throw UserError("no value of " + name + " shows \"" + text +
                    "\" and the plug-in does not read it as a value (it shows for example: " +
                    shownTexts(index) + "; or give a number from 0 to 1)");
}

void Effect::setMode(const std::string& text) {
    // requireParameter throws when the plug-in has no Mode.
    const int index = requireParameter("Mode");
    if (trySetParameterFromText(index, text)) {
        return;
    }
    const std::string word = lowered(trimmed(text));
    // These words are tried only after the plug-in's own texts: regular or playback set 0,
    // inverse, recording or record set 1.
    const bool regular = word == "regular" || word == "playback";
    const bool inverse = word == "inverse" || word == "recording" || word == "record";
    if (regular || inverse) {
        plugin->setParameter(index, inverse ? 1.0f : 0.0f);
        return;
    }
    throw UserError("--mode " + text + ": the plug-in's Mode shows " + shownTexts(index) +
                    "; give one of those, or regular (playback) or inverse (recording)");
}

void Effect::adjust(const Adjustments& adjustments) {
    // Settings are applied in the order given, then the mode, so --mode wins over a --set of Mode.
    for (const auto& [name, value] : adjustments.settings) {
        setParameterFromText(requireParameter(name), value);
    }
    if (!adjustments.mode.empty()) {
        setMode(adjustments.mode);
    }
}

bool Effect::parameterProperties(int index, VstParameterProperties& properties) const {
    // The struct is zeroed first, so fields the plug-in leaves untouched read as zero.
    properties = VstParameterProperties{};
    return plugin->dispatch(effGetParameterProperties, index, 0, &properties) != 0;
}

std::string Effect::parameterText(int index) const {
    const std::string display = trimmed(parameterDisplay(index));
    const std::string label = trimmed(parameterLabel(index));
    double number = 0.0;
    // The label is added only to a numeric display: "3.0" with "dB" gives "3.0 dB", while "Off"
    // stays "Off".
    return parseNumber(display, number) && !label.empty() ? display + " " + label : display;
}

std::optional<std::pair<double, double>> Effect::decibelRange(int index) const {
    // Only a listed effect's parameter whose unit is decibels has a range; any other index gives
    // none.
    if (described == nullptr || index < 0 || index >= described->parameterCount ||
        described->parameters[index].unit != fx::Unit::decibels) {
        return std::nullopt;
    }
    const fx::Parameter& parameter = described->parameters[index];
    return std::make_pair(parameter.minimum, parameter.maximum);
}

void Effect::setDecibels(int index, double decibels) {
    if (const auto range = decibelRange(index)) {
        // The negated test refuses NaN as well as values outside the range.
        if (!(decibels >= range->first && decibels <= range->second)) {
            char text[160];
            std::snprintf(text, sizeof text, "%s reaches from %g to %g dB, not %g dB",
                          parameterName(index).c_str(), range->first, range->second, decibels);
            throw UserError(text);
        }
        // For a listed effect the dB value maps straight to a position, with no text round trip.
        plugin->setParameter(index, fx::positionOf(described->parameters[index], decibels));
        return;
    }
    // Otherwise the dB value is handed to the plug-in as text, -3 as "-3.0000", for its own
    // effString2Parameter.
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", decibels);
    if (!parameterFromPluginText(index, text)) {
        throw UserError("the plug-in does not take " + std::string(text) + " dB for its " +
                        parameterName(index) +
                        " (it reads no number in dB there, or not that one); set it with --set " +
                        parameterName(index) + "=VALUE");
    }
}

bool Effect::reportsRepairs() {
    // Only an answer of exactly 1 counts as yes.
    return plugin->dispatch(effVendorSpecific, kRepairsRequest, kAskWhetherRepairsAreReported,
                            nullptr) == 1;
}

void Effect::takeRepairs(std::vector<fx::Repair>& into) {
    // Repairs come in batches of up to 256; a full batch asks again, a shorter or empty one ends,
    // and a count above 256 is capped to the buffer.
    constexpr int kBatch = 256;
    fx::Repair batch[kBatch];
    for (;;) {
        const VstIntPtr count = plugin->dispatch(effVendorSpecific, kRepairsRequest, kBatch, batch);
        if (count <= 0) {
            return;
        }
        into.insert(into.end(), batch, batch + std::min<VstIntPtr>(count, kBatch));
        if (count < kBatch) {
            return;
        }
    }
}

std::vector<float> Effect::positions() const {
    std::vector<float> values;
    for (int index = 0; index < parameterCount(); ++index) {
        // The values are in index order, the order the descriptor's reference curve reads.
        values.push_back(parameterValue(index));
    }
    return values;
}

std::optional<double> Effect::parameterDecibels(int index) const {
    double number = 0.0;
    // A dB value exists only when the label, trimmed and lower-cased, is "db" and the display is
    // wholly a number.
    if (lowered(trimmed(parameterLabel(index))) != "db" ||
        !parseNumber(trimmed(parameterDisplay(index)), number)) {
        return std::nullopt;
    }
    return number;
}

int Effect::programCount() const noexcept {
    // A negative numPrograms counts as 0.
    return std::max(record()->numPrograms, 0);
}

int Effect::currentProgram() const {
    return static_cast<int>(plugin->dispatch(effGetProgram));
}

void Effect::selectProgram(int index) {
    // The program change is bracketed by effBeginSetProgram and effEndSetProgram.
    plugin->dispatch(effBeginSetProgram);
    plugin->dispatch(effSetProgram, 0, index);
    plugin->dispatch(effEndSetProgram);
}

std::vector<std::string> Effect::programNames() {
    std::vector<std::string> names;
    // Indexed names are asked first; the first failure abandons that way and falls back to
    // selecting each program.
    bool listed = true;
    for (int index = 0; index < programCount() && listed; ++index) {
        char name[256] = {};
        listed = plugin->dispatch(effGetProgramNameIndexed, index, -1, name) != 0;
        // The last byte is forced to nul whatever the plug-in wrote.
        name[sizeof name - 1] = '\0';
        names.emplace_back(name);
    }
    if (listed) {
        return names;
    }
    names.clear();
    // The fallback changes the instance, so the current program and every parameter value are
    // saved first and restored after.
    const int current = currentProgram();
    std::vector<float> values;
    for (int index = 0; index < parameterCount(); ++index) {
        values.push_back(parameterValue(index));
    }
    for (int index = 0; index < programCount(); ++index) {
        // The current program is not selected again.
        if (index != current) {
            selectProgram(index);
        }
        names.push_back(plugin->text(effGetProgramName));
    }
    if (currentProgram() != current) {
        selectProgram(current);
    }
    // Parameters are restored after the program, so that selecting the program does not undo them.
    for (int index = 0; index < parameterCount(); ++index) {
        plugin->setParameter(index, values[static_cast<std::size_t>(index)]);
    }
    return names;
}

int Effect::findProgram(const std::string& choice) {
    const std::vector<std::string> names = programNames();
    const std::string wanted = lowered(trimmed(choice));
    // Names win over numbers, so a program named "2" is found by name before program index 2.
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (lowered(trimmed(names[index])) == wanted) {
            return static_cast<int>(index);
        }
    }
    double number = 0.0;
    // The number must be a whole index below the program count: "1.0" gives 1, while "1.5" and
    // "-1" give -1.
    if (parseNumber(trimmed(choice), number) && number >= 0.0 &&
        number < static_cast<double>(names.size()) && number == std::floor(number)) {
        return static_cast<int>(number);
    }
    return -1;
}

int Effect::requireProgram(const std::string& choice) {
    if (const int found = findProgram(choice); found >= 0) {
        return found;
    }
    const std::vector<std::string> names = programNames();
    std::string listed;
    for (std::size_t index = 0; index < names.size(); ++index) {
        // Each program is listed with its index and quoted name, as in 0 "Flat", 1 "Bright".
        listed += (index == 0 ? "" : ", ") + std::to_string(index) + " \"" + names[index] + "\"";
    }
    throw UserError(
        "the plug-in has no program called \"" + choice +
        "\"; give a name or number of its programs: " + (listed.empty() ? "none" : listed));
}

std::string Effect::describeSettings() {
    std::string text;
    if (programCount() > 0) {
        // The program name leads only when the plug-in has programs; each parameter follows as
        // "name value", separated by "; ".
        text = "program " + plugin->text(effGetProgramName);
    }
    for (int index = 0; index < parameterCount(); ++index) {
        text += (text.empty() ? "" : "; ") + parameterName(index) + " " + parameterText(index);
    }
    return text;
}

void Effect::start(double rate, int blockSize) {
    // Mains are switched off (0) first, then the rate and block size are set, then resume is
    // called.
    plugin->dispatch(effMainsChanged, 0, 0);
    plugin->setSampleRate(static_cast<float>(rate));
    plugin->dispatch(effSetBlockSize, 0, blockSize);
    plugin->resume();
}

std::string fourCharacters(VstInt32 code) {
    // The highest byte comes first, and a byte that is not printable is escaped, so 0x41420001
    // gives "AB\x00\x01".
    const auto bits = static_cast<unsigned>(code);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>((bits >> shift) & 0xFFu);
        if (std::isprint(c) != 0) {
            text += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            text += escape;
        }
    }
    return text;
}

std::vector<std::string> flagNames(VstInt32 flags) {
    static const struct {
        VstInt32 bit;
        const char* name;
    } kFlags[] = {
        {0x1, "editor"},
        {effFlagsHasClip, "clip"},
        {effFlagsHasVu, "VU"},
        {effFlagsCanMono, "mono"},
        {effFlagsCanReplacing, "replacing"},
        {effFlagsProgramChunks, "program chunks"},
        {effFlagsIsSynth, "synth"},
        {effFlagsNoSoundInStop, "no sound in stop"},
        {effFlagsExtIsAsync, "async"},
        {effFlagsExtHasBuffer, "has buffer"},
        {effFlagsCanDoubleReplacing, "double replacing"},
    };
    std::vector<std::string> names;
    // known gathers every bit the table names; any set bit outside it is reported once, in hex, as
    // "other bits".
    VstInt32 known = 0;
    for (const auto& flag : kFlags) {
        known |= flag.bit;
        if ((flags & flag.bit) != 0) {
            names.push_back(flag.name);
        }
    }
    if ((flags & ~known) != 0) {
        char other[32];
        std::snprintf(other, sizeof other, "other bits 0x%X",
                      static_cast<unsigned>(flags & ~known));
        names.push_back(other);
    }
    return names;
}

} // namespace cli
