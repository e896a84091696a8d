// The built plug-ins, loaded from beside the test program as a host loads them: Zelk.so,
// ZelkCurves.so, ... natively, Zelk.dll, ZelkCurves.dll, ... under Wine. Each is loaded once per
// test program and kept until it ends.
#pragma once

#include "pluginlibrary.h"
#include "recordinghost.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace testing_support {

// The library of the effect called `name`.
inline host::PluginLibrary& loaded(const std::string& name) {
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<host::PluginLibrary>> libraries;
    const std::lock_guard<std::mutex> lock(guard);
    std::unique_ptr<host::PluginLibrary>& library = libraries[name];
    if (!library) {
        library = std::make_unique<host::PluginLibrary>(host::programFolder() +
                                                        host::pluginFileName(name));
    }
    return *library;
}

inline host::PluginLibrary& loadedPlugin() {
    return loaded("Zelk");
}

inline host::PluginLibrary& loadedCurvesPlugin() {
    return loaded("ZelkCurves");
}

// The entry function of `library` found under `name`; fails the test when the library or the
// entry is missing.
inline host::PluginEntry entryOf(host::PluginLibrary& library, const char* name = "VSTPluginMain") {
    EXPECT_TRUE(library.isLoaded()) << library.error();
    host::PluginEntry entry = library.entry(name);
    EXPECT_NE(entry, nullptr) << name << " is not exported by " << library.path();
    return entry;
}

// Zelk's entry function, found under `name` (VSTPluginMain by default).
inline host::PluginEntry pluginEntry(const char* name = "VSTPluginMain") {
    return entryOf(loadedPlugin(), name);
}

// ZelkCurves' entry function.
inline host::PluginEntry curvesEntry(const char* name = "VSTPluginMain") {
    return entryOf(loadedCurvesPlugin(), name);
}

// The entry's version probe: no record yet, audioMasterVersion, every other argument zero.
inline void expectVersionProbe(const host::HostCall& call) {
    EXPECT_EQ(call.effect, nullptr);
    EXPECT_EQ(call.opcode, audioMasterVersion);
    EXPECT_EQ(call.index, 0);
    EXPECT_EQ(call.value, 0);
    EXPECT_EQ(call.ptr, nullptr);
    EXPECT_EQ(call.opt, 0.0f);
}

} // namespace testing_support
