/*
 * A lilv host for the tests. World is a single lilv world that loads only the build's LV2 path; it
 * finds plug-ins by URI and lists their presets with labels. Instance instantiates one plug-in at
 * a rate and connects each control port to a float of its own, starting at the port's default. set
 * and get read and write those floats by symbol, and the plug-in reads them on each run.
 * applyPreset writes them from lilv state through setPortValue, which also records each value's
 * atom type. Calls go construct, optionally set, activate, then run.
 */
#include "lv2host.h"

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <cstring>

namespace lv2test {

namespace {

// The URI map that lilv's state needs to hand over port values.
class UriMap {
public:
    // The map is built once, on the first call, and every caller shares it. That way the types
    // lilv's state reports and the ids that setPortValue compares them with come from the same
    // table.
    static LV2_URID_Map* map() {
        static UriMap uris;
        return &uris.feature;
    }
    static LV2_URID id(const char* uri) { return map()->map(map()->handle, uri); }

private:
    UriMap()
        : feature{this, &UriMap::mapUri} {}
    // Ids are positions in the list counted from one, so none is 0. A repeated URI gets its first
    // id: "a" gives 1, "b" gives 2, and "a" again gives 1.
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
        auto& known = static_cast<UriMap*>(handle)->uris;
        for (std::size_t i = 0; i < known.size(); ++i) {
            if (known[i] == uri) {
                return static_cast<LV2_URID>(i + 1);
            }
        }
        known.emplace_back(uri);
        return static_cast<LV2_URID>(known.size());
    }
    LV2_URID_Map feature;
    std::vector<std::string> uris;
};

} // namespace

World& World::instance() {
    static World world;
    return world;
}

World::World()
    : lilvWorld(lilv_world_new()) {
    // Only the build's bundle and the LV2 schema bundles, whatever the machine has installed.
    LilvNode* path = lilv_new_string(lilvWorld, ZELK_TEST_LV2_PATH);
    lilv_world_set_option(lilvWorld, LILV_OPTION_LV2_PATH, path);
    lilv_node_free(path);
    // Loading comes after the path option is set, so only that path is searched.
    lilv_world_load_all(lilvWorld);
}

World::~World() {
    for (LilvNode* n : nodes) {
        lilv_node_free(n);
    }
    lilv_world_free(lilvWorld);
}

// The node is kept in nodes until the World is destroyed, so the pointer returned stays valid for
// that long.
const LilvNode* World::node(const std::string& uri) {
    nodes.push_back(lilv_new_uri(lilvWorld, uri.c_str()));
    return nodes.back();
}

// Null when no loaded plug-in has that URI.
const LilvPlugin* World::plugin(const char* uri) const {
    LilvNode* n = lilv_new_uri(lilvWorld, uri);
    const LilvPlugin* found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(lilvWorld), n);
    lilv_node_free(n);
    return found;
}

std::vector<World::PresetInfo> World::presets(const LilvPlugin* plugin) const {
    std::vector<PresetInfo> found;
    LilvNode* presetClass = lilv_new_uri(lilvWorld, "http://lv2plug.in/ns/ext/presets#Preset");
    LilvNode* label = lilv_new_uri(lilvWorld, "http://www.w3.org/2000/01/rdf-schema#label");
    LilvNodes* related = lilv_plugin_get_related(plugin, presetClass);
    LILV_FOREACH(nodes, i, related) {
        const LilvNode* preset = lilv_nodes_get(related, i);
        // The preset's resource is loaded before its label is looked up. A preset without a label
        // gets an empty one.
        lilv_world_load_resource(lilvWorld, preset);
        LilvNodes* labels = lilv_world_find_nodes(lilvWorld, preset, label, nullptr);
        const LilvNode* first = labels != nullptr ? lilv_nodes_get_first(labels) : nullptr;
        found.push_back(
            {lilv_node_as_uri(preset), first != nullptr ? lilv_node_as_string(first) : ""});
        lilv_nodes_free(labels);
    }
    lilv_nodes_free(related);
    lilv_node_free(label);
    lilv_node_free(presetClass);
    return found;
}

Instance::Instance(const LilvPlugin* p, double rate)
    : plugin(p)
    , instance(lilv_plugin_instantiate(p, rate, nullptr)) {
    // controls has one float per port, so a control's place in it is its port index. Ports point
    // into it, so it must not be resized after this.
    const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
    controls.assign(count, 0.0f);
    symbols.resize(count);
    std::vector<float> defaults(count, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    LilvWorld* world = World::instance().world();
    LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
    int audioIn = 0;
    // Audio inputs fill slots 0 and 1 and outputs fill 2 and 3, in port order. With in_l, in_r,
    // out_l and out_r as ports 0 to 3, audioPorts is {0, 1, 2, 3}.
    int audioOut = 2;
    for (std::uint32_t i = 0; i < count; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        symbols[i] = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        if (lilv_port_is_a(plugin, port, audio)) {
            audioPorts[lilv_port_is_a(plugin, port, input) ? audioIn++ : audioOut++] = i;
        } else {
            controls[i] = defaults[i];
            // If instantiation failed, symbols and defaults are still filled, but nothing is
            // connected.
            if (instance != nullptr) {
                lilv_instance_connect_port(instance, i, &controls[i]);
            }
        }
    }
    lilv_node_free(input);
    lilv_node_free(audio);
}

Instance::~Instance() {
    if (instance != nullptr) {
        // Deactivation happens only after activate has been called.
        if (active) {
            lilv_instance_deactivate(instance);
        }
        lilv_instance_free(instance);
    }
}

int Instance::controlIndex(const std::string& symbol) const {
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (symbols[i] == symbol) {
            return static_cast<int>(i);
        }
    }
    // An unknown symbol fails the test and gives -1. set then changes nothing and get returns 0.
    ADD_FAILURE() << "no port " << symbol;
    return -1;
}

void Instance::set(const std::string& symbol, float value) {
    const int i = controlIndex(symbol);
    if (i >= 0) {
        controls[static_cast<std::size_t>(i)] = value;
    }
}

float Instance::get(const std::string& symbol) const {
    const int i = controlIndex(symbol);
    return i >= 0 ? controls[static_cast<std::size_t>(i)] : 0.0f;
}

// lilv calls this for each port value of a restored state, with user being the Instance. It
// records the type's name for the test. Float, double, int or long values of the matching size
// become the control's float, so Int 3 gives 3.0f. Any other value fails the test and leaves the
// control unchanged.
void Instance::setPortValue(const char* symbol, void* user, const void* value, std::uint32_t size,
                            std::uint32_t type) {
    auto* self = static_cast<Instance*>(user);
    double number = 0.0;
    self->presetTypes[symbol] = type == UriMap::id(LV2_ATOM__Float)    ? "float"
                                : type == UriMap::id(LV2_ATOM__Double) ? "double"
                                : type == UriMap::id(LV2_ATOM__Int)    ? "int"
                                : type == UriMap::id(LV2_ATOM__Long)   ? "long"
                                                                       : "other";
    if (type == UriMap::id(LV2_ATOM__Float) && size == sizeof(float)) {
        float f = 0.0f;
        std::memcpy(&f, value, sizeof f);
        number = f;
    } else if (type == UriMap::id(LV2_ATOM__Double) && size == sizeof(double)) {
        std::memcpy(&number, value, sizeof number);
    } else if (type == UriMap::id(LV2_ATOM__Int) && size == sizeof(std::int32_t)) {
        std::int32_t i = 0;
        std::memcpy(&i, value, sizeof i);
        number = i;
    } else if (type == UriMap::id(LV2_ATOM__Long) && size == sizeof(std::int64_t)) {
        std::int64_t i = 0;
        std::memcpy(&i, value, sizeof i);
        number = static_cast<double>(i);
    } else {
        ADD_FAILURE() << "port " << symbol << ": a value of a type a control does not take";
        return;
    }
    self->set(symbol, static_cast<float>(number));
}

bool Instance::applyPreset(const std::string& uri) {
    LilvWorld* world = World::instance().world();
    LilvNode* preset = lilv_new_uri(world, uri.c_str());
    lilv_world_load_resource(world, preset);
    LilvState* state = lilv_state_new_from_world(world, UriMap::map(), preset);
    lilv_node_free(preset);
    if (state == nullptr) {
        return false;
    }
    // Cleared first, so that presetTypes holds only this preset's values.
    presetTypes.clear();
    lilv_state_restore(state, nullptr, &Instance::setPortValue, this, 0, nullptr);
    lilv_state_free(state);
    return true;
}

void Instance::activate() {
    lilv_instance_activate(instance);
    active = true;
}

// The audio buffers are connected on every call, so each run may pass new ones, or the same
// pointers for input and output to run in place.
void Instance::run(float* inLeft, float* inRight, float* outLeft, float* outRight,
                   std::uint32_t frames) {
    lilv_instance_connect_port(instance, audioPorts[0], inLeft);
    lilv_instance_connect_port(instance, audioPorts[1], inRight);
    lilv_instance_connect_port(instance, audioPorts[2], outLeft);
    lilv_instance_connect_port(instance, audioPorts[3], outRight);
    lilv_instance_run(instance, frames);
}

} // namespace lv2test
