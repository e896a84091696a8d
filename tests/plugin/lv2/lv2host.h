// A small LV2 host on lilv for the tests: it finds the built bundle through a private LV2 path
// (the build's lv2/ folder and Debian's LV2 schema bundles, nothing else), instantiates a
// plug-in at a rate, connects its ports and runs it, and applies its presets as hosts do.
#pragma once

#include <lilv/lilv.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lv2test {

// One world for the whole test program.
class World {
public:
    static World& instance();

    LilvWorld* world() const noexcept { return lilvWorld; }
    // The plug-in with this address, or null.
    const LilvPlugin* plugin(const char* uri) const;
    // The presets of a plug-in: their addresses and labels.
    struct PresetInfo {
        std::string uri;
        std::string label;
    };
    std::vector<PresetInfo> presets(const LilvPlugin* plugin) const;
    // The URI node of `uri`; freed with the world.
    const LilvNode* node(const std::string& uri);

    World(const World&) = delete;
    World& operator=(const World&) = delete;

private:
    World();
    ~World();

    LilvWorld* lilvWorld;
    std::vector<LilvNode*> nodes;
};

// One instance of a plug-in with two audio inputs, two audio outputs and control inputs, all
// connected: the audio to buffers given at each run, the controls to values of its own.
class Instance {
public:
    Instance(const LilvPlugin* plugin, double rate);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool valid() const noexcept { return instance != nullptr; }

    // The control with this symbol; fails the test when there is none.
    void set(const std::string& symbol, float value);
    float get(const std::string& symbol) const;
    // Sets the controls as the preset says, as hosts apply presets (through lilv's state).
    bool applyPreset(const std::string& uri);
    // The type of each value the last preset set, by the control's symbol: "float" for a value
    // written as a decimal, "int" for an integer, "double", "long".
    const std::map<std::string, std::string>& presetValueTypes() const { return presetTypes; }

    void activate();
    // Runs `frames` frames from `inLeft`, `inRight` into `outLeft`, `outRight`; the outputs may
    // be the inputs.
    void run(float* inLeft, float* inRight, float* outLeft, float* outRight, std::uint32_t frames);

private:
    static void setPortValue(const char* symbol, void* user, const void* value, std::uint32_t size,
                             std::uint32_t type);
    int controlIndex(const std::string& symbol) const;

    const LilvPlugin* plugin;
    LilvInstance* instance;
    std::vector<float> controls; // by port index; audio ports' entries unused
    std::vector<std::string> symbols;
    std::map<std::string, std::string> presetTypes;
    std::uint32_t audioPorts[4] = {0, 1, 2, 3};
    bool active = false;
};

} // namespace lv2test
