// The built plug-in files of the effects of the list themselves: their format, what they export
// and what they need at load time.
#include "effects.h"
#include "loadedplugin.h"
#include "moduleimage.h"
#include "plugininstance.h"
#include "pluginlibrary.h"
#include "recordinghost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace {

using testing_support::ModuleImage;

// Reads the file that host::pluginFileName gives for the effect, from the program folder; each
// test first asserts that the image's error text is empty, so a read that fails stops that test at
// once.
ModuleImage builtPlugin(const std::string& name) {
    return testing_support::readModuleImage(host::programFolder() + host::pluginFileName(name));
}

// The suite is parameterised by effect name, so every test below runs once for each effect in
// fx::effects().
class PluginModule : public testing::TestWithParam<std::string> {};

// The names come in the order fx::effects() lists them, and they become the test parameters.
std::vector<std::string> effectNames() {
    std::vector<std::string> names;
    for (const fx::Descriptor* effect : fx::effects()) {
        names.emplace_back(effect->name);
    }
    return names;
}

} // namespace

// The effect name itself becomes the test name suffix, so googletest needs each name to consist
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryEffect, PluginModule, testing::ValuesIn(effectNames()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             return param.param;
                         });

// After sorting by std::string order, "VSTPluginMain" comes before "main" because the uppercase
// 'V' sorts below the lowercase 'm'. Equal nonzero addresses mean that both names reach one
// function.
TEST_P(PluginModule, ExportsExactlyTheEntryUnderTwoNames) {
    const ModuleImage image = builtPlugin(GetParam());
    ASSERT_EQ(image.error, "");
    ASSERT_TRUE(image.isLibrary);
    // This is an ASSERT so that the test stops before exports[0] and exports[1] are indexed if the
    // count is not two.
    ASSERT_EQ(image.exports.size(), 2u);
    std::vector<testing_support::ExportedSymbol> exports = image.exports;
    std::sort(exports.begin(), exports.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    EXPECT_EQ(exports[0].name, "VSTPluginMain");
    EXPECT_EQ(exports[1].name, "main");
    EXPECT_EQ(exports[0].address, exports[1].address); // one function
    EXPECT_NE(exports[0].address, 0u);
#if defined(_WIN32)
    // On Windows the ordinals follow the sorted name order: 1 for "VSTPluginMain" and 2 for
    // "main".
    EXPECT_EQ(exports[0].ordinal, 1u);
    EXPECT_EQ(exports[1].ordinal, 2u);
#endif
}

#if defined(_WIN32)

namespace {

std::string lower(std::string text) {
    // Each character is cast to unsigned char first, because std::tolower on a negative char value
    // is undefined.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// DLLs that every Windows installation has.
bool isSystemDll(const std::string& name) {
    // The comparison ignores case, so "KERNEL32.DLL" matches "kernel32.dll".
    const std::string dll = lower(name);
    for (const char* system : {"kernel32.dll", "msvcrt.dll", "ucrtbase.dll", "ntdll.dll",
                               "user32.dll", "advapi32.dll", "ws2_32.dll", "shell32.dll"}) {
        if (dll == system) {
            return true;
        }
    }
    // rfind with position 0 matches only at the start, so "API-MS-WIN-CRT-RUNTIME-L1-1-0.DLL",
    // once lowered, counts as a system DLL while a name with the prefix further in does not.
    return dll.rfind("api-ms-win-", 0) == 0;
}

} // namespace

TEST_P(PluginModule, IsA64BitDllNamedAfterItsEffect) {
    const ModuleImage image = builtPlugin(GetParam());
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.format, "PE32+");
    EXPECT_EQ(image.machine, 0x8664u);
    // This is the module name recorded inside the image, which does not depend on the file name on
    // disk.
    EXPECT_EQ(image.moduleName, GetParam() + ".dll");
}

// A user's Windows machine has no MinGW runtime DLLs: only system DLLs may be imported.
TEST_P(PluginModule, ImportsSystemDllsOnly) {
    const ModuleImage image = builtPlugin(GetParam());
    ASSERT_EQ(image.error, "");
    // With an empty import list the loop below would check nothing, so the list must not be empty.
    EXPECT_FALSE(image.imports.empty());
    for (const std::string& dll : image.imports) {
        EXPECT_TRUE(isSystemDll(dll)) << dll;
    }
}

// The loader finds the entry by ordinal too, and the loaded module knows its own name.
TEST_P(PluginModule, LoadedEntryByNameAndOrdinal) {
    host::PluginLibrary library(host::programFolder() + host::pluginFileName(GetParam()));
    ASSERT_TRUE(library.isLoaded()) << library.error();
    EXPECT_NE(library.entry("VSTPluginMain"), nullptr);
    // Ordinals 1 and 2 must both give the same entry that the name gives; ordinal 3 lies past the
    // two exports and must give null.
    EXPECT_EQ(library.entryByOrdinal(1), library.entry("VSTPluginMain"));
    EXPECT_EQ(library.entryByOrdinal(2), library.entry("VSTPluginMain"));
    EXPECT_EQ(library.entry("main"), library.entry("VSTPluginMain"));
    EXPECT_EQ(library.entryByOrdinal(3), nullptr);
    // DllMain may exist in the module, but it must not be exported.
    EXPECT_EQ(library.entry("DllMain"), nullptr);
}

#else

TEST_P(PluginModule, IsA64BitSharedLibrary) {
    const ModuleImage image = builtPlugin(GetParam());
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.format, "ELF64");
    EXPECT_EQ(image.machine, 62u); // x86-64
}

#endif

// Each library makes the effect it is named after.
TEST_P(PluginModule, MakesTheEffectItIsNamedAfter) {
    // A null result would mean that the parameter names no effect in the list.
    const fx::Descriptor* effect = fx::effects().find(GetParam().c_str());
    ASSERT_NE(effect, nullptr);
    host::RecordingHost host;
    // Loads the library by name, takes its entry and creates the effect through a host that
    // records the calls the effect makes.
    AEffect* record = host.create(testing_support::entryOf(testing_support::loaded(GetParam())));
    ASSERT_NE(record, nullptr);
    host::PluginInstance instance(record);
    EXPECT_EQ(instance.text(effGetEffectName), GetParam());
    EXPECT_EQ(record->uniqueID, effect->uniqueId);
    EXPECT_EQ(record->numParams, effect->parameterCount);
    EXPECT_EQ(record->numPrograms, effect->programCount);
    // Its core's latency at the rate it is told, as the initial delay hosts read.
    std::unique_ptr<fx::Core> core(effect->create());
    ASSERT_NE(core, nullptr);
    // Before any rate is set, the initial delay already equals the core's latency at 44100 Hz.
    // After setSampleRate it must follow the new rate.
    EXPECT_EQ(record->initialDelay, core->latency(44100.0f));
    instance.setSampleRate(96000.0f);
    EXPECT_EQ(record->initialDelay, core->latency(96000.0f));
    // A positive delay must occur exactly when the descriptor says that the effect reports
    // latency.
    EXPECT_EQ(record->initialDelay > 0, effect->reportsLatency);
}
