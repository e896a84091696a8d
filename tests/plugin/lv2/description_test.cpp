// The LV2 bundle as hosts read it, through lilv: each plug-in's class, features, port groups and
// ports agree with the effect's descriptor, and its presets are the 2.4 edition's programs, every
// value of them a decimal that stands for the program's setting.
#include "effects.h"
#include "loadedplugin.h"
#include "lv2edition.h"
#include "lv2host.h"
#include "plugininstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using lv2test::World;

// Frees a lilv node at the end of its scope.
struct Node {
    explicit Node(LilvNode* n)
        : node(n) {}
    ~Node() { lilv_node_free(node); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    LilvNode* node;
};

Node uri(const char* text) {
    return Node(lilv_new_uri(World::instance().world(), text));
}

std::string stringOf(const LilvNode* node) {
    return node != nullptr ? lilv_node_as_string(node) : "";
}

// The value of `predicate` of `port`, or an empty text.
std::string portValue(const LilvPlugin* plugin, const LilvPort* port, const char* predicate) {
    Node p = uri(predicate);
    LilvNodes* values = lilv_port_get_value(plugin, port, p.node);
    const std::string found = values != nullptr && lilv_nodes_size(values) > 0
                                  ? stringOf(lilv_nodes_get_first(values))
                                  : "";
    lilv_nodes_free(values);
    return found;
}

bool portHas(const LilvPlugin* plugin, const LilvPort* port, const char* property) {
    Node p = uri(property);
    return lilv_port_has_property(plugin, port, p.node);
}

// The scale points of a port as label and value, by value.
std::vector<std::pair<std::string, float>> scalePoints(const LilvPlugin* plugin,
                                                       const LilvPort* port) {
    std::vector<std::pair<std::string, float>> points;
    LilvScalePoints* all = lilv_port_get_scale_points(plugin, port);
    LILV_FOREACH(scale_points, i, all) {
        const LilvScalePoint* point = lilv_scale_points_get(all, i);
        points.emplace_back(lilv_node_as_string(lilv_scale_point_get_label(point)),
                            lilv_node_as_float(lilv_scale_point_get_value(point)));
    }
    lilv_scale_points_free(all);
    std::sort(points.begin(), points.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    return points;
}

const char* unitUri(fx::Unit unit) {
    switch (unit) {
    case fx::Unit::hertz:
        return "http://lv2plug.in/ns/extensions/units#hz";
    case fx::Unit::decibels:
        return "http://lv2plug.in/ns/extensions/units#db";
    case fx::Unit::milliseconds:
        return "http://lv2plug.in/ns/extensions/units#ms";
    case fx::Unit::none:
        break;
    }
    return "";
}

void expectControlAgrees(const LilvPlugin* plugin, const fx::Parameter& p, std::uint32_t index,
                         float defaultPosition) {
    SCOPED_TRACE(p.symbol);
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
    ASSERT_NE(port, nullptr);
    Node control = uri(LV2_CORE__ControlPort);
    Node input = uri(LV2_CORE__InputPort);
    EXPECT_TRUE(lilv_port_is_a(plugin, port, control.node));
    EXPECT_TRUE(lilv_port_is_a(plugin, port, input.node));
    EXPECT_EQ(stringOf(lilv_port_get_symbol(plugin, port)), p.symbol);
    LilvNode* name = lilv_port_get_name(plugin, port);
    EXPECT_EQ(stringOf(name), p.longName);
    lilv_node_free(name);

    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    lilv_port_get_range(plugin, port, &def, &min, &max);
    ASSERT_TRUE(def != nullptr && min != nullptr && max != nullptr);
    // The Turtle's decimals give back the table's values as the floats a control holds.
    EXPECT_EQ(lilv_node_as_float(min), static_cast<float>(fx::controlMinimum(p)));
    EXPECT_EQ(lilv_node_as_float(max), static_cast<float>(p.maximum));
    // The default is the default program's setting, to the bit.
    EXPECT_EQ(fx::positionOf(p, static_cast<double>(lilv_node_as_float(def))), defaultPosition);
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);

    EXPECT_EQ(portValue(plugin, port, "http://lv2plug.in/ns/extensions/units#unit"),
              unitUri(p.unit));
    const bool stepped = p.stepped();
    EXPECT_EQ(portHas(plugin, port, LV2_CORE__enumeration), stepped);
    EXPECT_EQ(portHas(plugin, port, LV2_CORE__integer), stepped);
    EXPECT_EQ(portHas(plugin, port, "http://lv2plug.in/ns/ext/port-props#logarithmic"),
              p.scale == fx::Scale::logarithmic);

    std::vector<std::pair<std::string, float>> expected;
    if (stepped) {
        for (int choice = 0; choice < p.choiceCount(); ++choice) {
            expected.emplace_back(p.choices[choice], static_cast<float>(choice));
        }
    } else if (p.canBeOff() && p.scale == fx::Scale::logarithmic) {
        expected.emplace_back("off", static_cast<float>(fx::controlMinimum(p)));
    }
    EXPECT_EQ(scalePoints(plugin, port), expected);
    // "off" is reached at the bottom of every control that can be off.
    if (p.canBeOff()) {
        EXPECT_EQ(fx::valueAt(p, fx::positionOf(p, fx::controlMinimum(p))), 0.0);
    }
}

void expectAudioPort(const LilvPlugin* plugin, std::uint32_t index, const char* symbol,
                     bool isInput, const std::string& group, const char* designation) {
    SCOPED_TRACE(symbol);
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
    ASSERT_NE(port, nullptr);
    Node audio = uri(LV2_CORE__AudioPort);
    Node direction = uri(isInput ? LV2_CORE__InputPort : LV2_CORE__OutputPort);
    EXPECT_TRUE(lilv_port_is_a(plugin, port, audio.node));
    EXPECT_TRUE(lilv_port_is_a(plugin, port, direction.node));
    EXPECT_EQ(stringOf(lilv_port_get_symbol(plugin, port)), symbol);
    EXPECT_EQ(portValue(plugin, port, "http://lv2plug.in/ns/ext/port-groups#group"), group);
    EXPECT_EQ(portValue(plugin, port, LV2_CORE__designation), designation);
}

} // namespace

TEST(Lv2Description, EachPluginAndItsPortsAgreeWithTheEffect) {
    World& world = World::instance();
    for (const fx::Descriptor* effect : fx::effects()) {
        const std::string address = lv2edition::addressOf(*effect);
        SCOPED_TRACE(address);
        const LilvPlugin* plugin = world.plugin(address.c_str());
        ASSERT_NE(plugin, nullptr) << "not found in " << ZELK_TEST_LV2_PATH;
        EXPECT_TRUE(lilv_plugin_verify(plugin));
        LilvNode* name = lilv_plugin_get_name(plugin);
        EXPECT_EQ(stringOf(name), effect->name);
        lilv_node_free(name);
        EXPECT_EQ(stringOf(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin))),
                  effect->category == fx::Category::equalizer ? LV2_CORE__EQPlugin
                                                              : LV2_CORE__UtilityPlugin);

        // No required feature: hosts that pass none (lv2apply) or few (ffmpeg) load it, and
        // GStreamer does not skip it.
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        EXPECT_EQ(lilv_nodes_size(required), 0u);
        lilv_nodes_free(required);
        Node hardRt = uri(LV2_CORE__hardRTCapable);
        LilvNodes* optional = lilv_plugin_get_optional_features(plugin);
        EXPECT_TRUE(lilv_nodes_contains(optional, hardRt.node));
        lilv_nodes_free(optional);
        Node inPlaceBroken = uri(LV2_CORE__inPlaceBroken);
        EXPECT_FALSE(lilv_plugin_has_feature(plugin, inPlaceBroken.node));

        ASSERT_EQ(lilv_plugin_get_num_ports(plugin),
                  static_cast<std::uint32_t>(lv2edition::kAudioPorts + effect->parameterCount +
                                             (effect->reportsLatency ? 1 : 0)));
        const std::string left = "http://lv2plug.in/ns/ext/port-groups#left";
        const std::string right = "http://lv2plug.in/ns/ext/port-groups#right";
        expectAudioPort(plugin, 0, "in_l", true, address + "#input", left.c_str());
        expectAudioPort(plugin, 1, "in_r", true, address + "#input", right.c_str());
        expectAudioPort(plugin, 2, "out_l", false, address + "#output", left.c_str());
        expectAudioPort(plugin, 3, "out_r", false, address + "#output", right.c_str());
        float defaults[fx::kMostParameters];
        fx::programPositions(*effect, 0, defaults);
        for (int i = 0; i < effect->parameterCount; ++i) {
            expectControlAgrees(plugin, effect->parameters[i],
                                lv2edition::kFirstControl + static_cast<std::uint32_t>(i),
                                defaults[i]);
        }
        // The latency, where the effect has one, as hosts look for it, and its value from the
        // first run on: the core's at the rate the plug-in was made for.
        EXPECT_EQ(lilv_plugin_has_latency(plugin), effect->reportsLatency);
        if (effect->reportsLatency) {
            EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), lv2edition::latencyPort(*effect));
            std::unique_ptr<fx::Core> core(effect->create());
            lv2test::Instance instance(plugin, 96000.0);
            instance.activate();
            float silence[16] = {};
            float out[2][16];
            instance.run(silence, silence, out[0], out[1], 16);
            EXPECT_EQ(instance.get("latency"), static_cast<float>(core->latency(96000.0f)));
        }
    }
}

// Hosts keep sessions by these: they must never change.
TEST(Lv2Description, AddressesAndSymbolsAreTheReleasedOnes) {
    const struct {
        const char* effect;
        const char* address;
        std::vector<std::string> symbols;
    } released[] = {
        {"Zelk", "https://zelk.example/plugins/zelk", {"gain", "mode"}},
        {"ZelkCurves",
         "https://zelk.example/plugins/zelkcurves",
         {"curve", "turnover", "rolloff", "shelf", "lowcut", "transfer", "mode", "gain",
          "channels"}},
    };
    for (const auto& r : released) {
        const fx::Descriptor* effect = fx::effects().find(r.effect);
        ASSERT_NE(effect, nullptr) << r.effect;
        EXPECT_EQ(lv2edition::addressOf(*effect), r.address);
        ASSERT_EQ(effect->parameterCount, static_cast<int>(r.symbols.size()));
        for (std::size_t i = 0; i < r.symbols.size(); ++i) {
            EXPECT_EQ(effect->parameters[i].symbol, r.symbols[i]);
        }
    }
}

// The presets are the programs of the 2.4 edition, by name; loaded through lilv, each sets every
// control with a decimal (hosts that read only decimals take them all) to the program's setting:
// exactly for the default program, so that a curve made "Custom" starts where the 2.4 edition's
// does, and for the others to the nearest that a control's float can stand for.
TEST(Lv2Description, PresetsAreTheProgramsOfThe24Edition) {
    World& world = World::instance();
    host::RecordingHost recorder;
    for (const fx::Descriptor* effect : fx::effects()) {
        const std::string address = lv2edition::addressOf(*effect);
        SCOPED_TRACE(address);
        host::PluginInstance record(
            recorder.create(testing_support::entryOf(testing_support::loaded(effect->name))));
        ASSERT_NE(record.effect(), nullptr);
        std::vector<std::string> programs;
        for (VstInt32 p = 0; p < record.effect()->numPrograms; ++p) {
            record.dispatch(effSetProgram, 0, p);
            programs.push_back(record.text(effGetProgramName));
        }
        const LilvPlugin* plugin = world.plugin(address.c_str());
        ASSERT_NE(plugin, nullptr);
        std::vector<std::string> presets;
        lv2test::Instance lv2(plugin, 48000.0);
        for (const World::PresetInfo& preset : world.presets(plugin)) {
            presets.push_back(preset.label);
            SCOPED_TRACE(preset.label);
            const auto program = std::find(programs.begin(), programs.end(), preset.label);
            ASSERT_NE(program, programs.end());
            const auto index = static_cast<VstInt32>(program - programs.begin());
            record.dispatch(effSetProgram, 0, index);
            ASSERT_TRUE(lv2.applyPreset(preset.uri));
            ASSERT_EQ(lv2.presetValueTypes().size(),
                      static_cast<std::size_t>(effect->parameterCount));
            for (int i = 0; i < effect->parameterCount; ++i) {
                const fx::Parameter& p = effect->parameters[i];
                EXPECT_EQ(lv2.presetValueTypes().at(p.symbol), "float") << p.symbol;
                const float position = fx::positionOf(p, static_cast<double>(lv2.get(p.symbol)));
                const float stored = record.getParameter(i);
                if (index == 0) {
                    EXPECT_EQ(position, stored) << p.symbol;
                } else {
                    EXPECT_NEAR(position, stored, 1.2e-7f) << p.symbol;
                }
            }
        }
        std::sort(programs.begin(), programs.end());
        std::sort(presets.begin(), presets.end());
        EXPECT_EQ(presets, programs);
    }
}
