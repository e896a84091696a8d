// Writes the Turtle files of an LV2 bundle from the descriptors of the effects of the list, at
// build time, so that the descriptions and the code can never disagree: manifest.ttl, a
// description of each plug-in with its ports, and presets.ttl with each effect's programs.
//
// Usage: lv2-turtle BUNDLE_DIR BINARY LICENSE_URI VERSION
#include "effects.h"
#include "lv2edition.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* kPrefixes = R"(@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix foaf: <http://xmlns.com/foaf/0.1/> .
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .
@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix units: <http://lv2plug.in/ns/extensions/units#> .

)";

// The project every plug-in belongs to.
constexpr const char* kProject = "https://zelk.example/";

struct Options {
    std::string bundle;
    std::string binary;
    std::string license;
    int major = 0;
    int minor = 0;
    int micro = 0;
};

// A number as a Turtle decimal (digits, a point and at least one digit after it: hosts that read
// only decimals as control values take it), with as few digits as give `value` back as a float.
std::string decimal(double value) {
    char text[64];
    for (int digits = 1; digits <= 12; ++digits) {
        std::snprintf(text, sizeof text, "%.*f", digits, value);
        if (std::strtof(text, nullptr) == static_cast<float>(value)) {
            break;
        }
    }
    std::string number = text;
    while (number.size() > 2 && number.back() == '0' && number[number.size() - 2] != '.') {
        number.pop_back();
    }
    return number == "-0.0" ? "0.0" : number;
}

// The decimal a control is set to for `position`: the value it shows, with as few digits as a
// host reading it as a float brings back to the same position. Not every position of a linear
// scale has a float value of its own; for those, the value of the nearest position, unless
// `exact` is asked for.
std::string controlDecimal(const fx::Parameter& p, float position, bool exact) {
    const double value = fx::controlValue(p, fx::valueAt(p, position));
    // The value as every other place writes it (a scale point, a minimum), where it will do.
    const std::string plain = decimal(value);
    if (fx::positionOf(p, static_cast<double>(std::strtof(plain.c_str(), nullptr))) == position) {
        return plain;
    }
    char text[64];
    std::string nearest;
    float nearestDistance = 2.0f;
    for (int digits = 1; digits <= 12; ++digits) {
        std::snprintf(text, sizeof text, "%.*f", digits, value);
        const float reached = fx::positionOf(p, static_cast<double>(std::strtof(text, nullptr)));
        if (reached == position) {
            return decimal(std::strtod(text, nullptr));
        }
        const float distance = std::fabs(reached - position);
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = decimal(std::strtod(text, nullptr));
        }
    }
    if (exact) {
        throw std::runtime_error(std::string("no decimal of ") + p.symbol +
                                 " stands for its position " + std::to_string(position));
    }
    return nearest;
}

// A text as a Turtle string.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

const char* unitOf(fx::Unit unit) {
    switch (unit) {
    case fx::Unit::hertz:
        return "units:hz";
    case fx::Unit::decibels:
        return "units:db";
    case fx::Unit::milliseconds:
        return "units:ms";
    case fx::Unit::none:
        break;
    }
    return nullptr;
}

const char* classOf(fx::Category category) {
    switch (category) {
    case fx::Category::equalizer:
        return "lv2:EQPlugin";
    case fx::Category::restoration:
        break;
    }
    return "lv2:UtilityPlugin";
}

void writeAudioPort(std::ostream& out, const std::string& address, std::uint32_t index) {
    const bool input = index < lv2edition::kOutLeft;
    const bool left = index == lv2edition::kInLeft || index == lv2edition::kOutLeft;
    out << "    [\n"
        << "        a lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"" << (input ? "in" : "out") << (left ? "_l" : "_r") << "\" ;\n"
        << "        lv2:name \"" << (left ? "Left" : "Right") << (input ? " in" : " out")
        << "\" ;\n"
        << "        pg:group <" << address << (input ? "#input" : "#output") << "> ;\n"
        << "        lv2:designation " << (left ? "pg:left" : "pg:right") << " ;\n"
        << "    ]";
}

void writeScalePoint(std::ostream& out, const std::string& label, const std::string& value,
                     bool last) {
    out << "        [ rdfs:label " << quoted(label) << " ; rdf:value " << value << " ]"
        << (last ? " ;\n" : " ,\n");
}

void writeControlPort(std::ostream& out, const fx::Parameter& p, std::uint32_t index,
                      float defaultPosition) {
    out << "    [\n"
        << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"" << p.symbol << "\" ;\n"
        << "        lv2:name " << quoted(p.longName) << " ;\n"
        << "        lv2:default " << controlDecimal(p, defaultPosition, true) << " ;\n"
        << "        lv2:minimum " << decimal(fx::controlMinimum(p)) << " ;\n"
        << "        lv2:maximum " << decimal(p.maximum) << " ;\n";
    if (const char* unit = unitOf(p.unit)) {
        out << "        units:unit " << unit << " ;\n";
    }
    if (p.stepped()) {
        out << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n"
            << "        lv2:scalePoint\n";
        for (int choice = 0; choice < p.choiceCount(); ++choice) {
            writeScalePoint(out, p.choices[choice], decimal(choice), choice + 1 == p.choiceCount());
        }
    } else if (p.scale == fx::Scale::logarithmic) {
        out << "        lv2:portProperty pprops:logarithmic ;\n";
    }
    // "off" at the bottom of a logarithmic control, which hosts would otherwise show as a
    // frequency. A linear control is off at 0, and a scale point there would make some hosts
    // (GStreamer) offer nothing but that point.
    if (p.canBeOff() && p.scale == fx::Scale::logarithmic) {
        out << "        lv2:scalePoint\n";
        writeScalePoint(out, "off", decimal(fx::controlMinimum(p)), true);
    }
    out << "    ]";
}

void writeLatencyPort(std::ostream& out, std::uint32_t index) {
    out << "    [\n"
        << "        a lv2:OutputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"latency\" ;\n"
        << "        lv2:name \"Latency\" ;\n"
        << "        lv2:designation lv2:latency ;\n"
        << "        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
        << "        units:unit units:frame ;\n"
        << "    ]";
}

std::string pluginTurtle(const fx::Descriptor& effect, const Options& options) {
    const std::string address = lv2edition::addressOf(effect);
    std::ostringstream out;
    out << kPrefixes;
    for (const char* group : {"input", "output"}) {
        const bool input = group[0] == 'i';
        out << "<" << address << "#" << group << ">\n"
            << "    a pg:StereoGroup , " << (input ? "pg:InputGroup" : "pg:OutputGroup") << " ;\n"
            << "    lv2:symbol \"" << group << "\" ;\n"
            << "    rdfs:label \"" << (input ? "Input" : "Output") << "\" .\n\n";
    }
    out << "<" << kProject << ">\n"
        << "    a doap:Project ;\n"
        << "    doap:name \"Zelk\" ;\n"
        << "    doap:homepage <https://zelk.example> ;\n"
        << "    doap:license <" << options.license << "> ;\n"
        << "    doap:maintainer [ foaf:name \"Zelk developers\" ; foaf:homepage "
           "<https://zelk.example> ] ;\n"
        << "    doap:release [ doap:revision \"" << options.major << "." << options.minor << "."
        << options.micro << "\" ] .\n\n";
    out << "<" << address << ">\n"
        << "    a lv2:Plugin , " << classOf(effect.category) << " ;\n"
        << "    lv2:project <" << kProject << "> ;\n"
        << "    doap:name " << quoted(effect.name) << " ;\n"
        << "    doap:license <" << options.license
        << "> ;\n"
        // An even minor version is a release: the project's minor version, doubled.
        << "    lv2:minorVersion " << 2 * options.minor << " ;\n"
        << "    lv2:microVersion " << options.micro << " ;\n"
        << "    rdfs:comment " << quoted(effect.description) << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
        << "    pg:mainInput <" << address << "#input> ;\n"
        << "    pg:mainOutput <" << address << "#output> ;\n"
        << "    lv2:port\n";
    for (std::uint32_t index = 0; index < lv2edition::kFirstControl; ++index) {
        writeAudioPort(out, address, index);
        out << " ,\n";
    }
    float defaults[fx::kMostParameters];
    fx::programPositions(effect, 0, defaults);
    for (int i = 0; i < effect.parameterCount; ++i) {
        writeControlPort(out, effect.parameters[i],
                         lv2edition::kFirstControl + static_cast<std::uint32_t>(i), defaults[i]);
        out << (i + 1 == effect.parameterCount && !effect.reportsLatency ? " .\n" : " ,\n");
    }
    if (effect.reportsLatency) {
        writeLatencyPort(out, lv2edition::latencyPort(effect));
        out << " .\n";
    }
    return out.str();
}

// The last part of a preset's address: its name in lower case, with a hyphen for each run of
// other characters ("European 78 (250N-0)" is "european-78-250n-0").
std::string slugOf(const std::string& name) {
    std::string slug;
    bool gap = false;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            if (gap && !slug.empty()) {
                slug += '-';
            }
            slug += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            gap = false;
        } else {
            gap = true;
        }
    }
    return slug;
}

std::string presetAddress(const fx::Descriptor& effect, int program) {
    return lv2edition::addressOf(effect) + "#preset-" + slugOf(effect.programs[program].name);
}

std::string presetsTurtle() {
    std::ostringstream out;
    out << kPrefixes;
    for (const fx::Descriptor* effect : fx::effects()) {
        for (int program = 0; program < effect->programCount; ++program) {
            float positions[fx::kMostParameters];
            fx::programPositions(*effect, program, positions);
            out << "<" << presetAddress(*effect, program) << ">\n"
                << "    a pset:Preset ;\n"
                << "    lv2:appliesTo <" << lv2edition::addressOf(*effect) << "> ;\n"
                << "    rdfs:label " << quoted(effect->programs[program].name) << " ;\n"
                << "    lv2:port\n";
            for (int i = 0; i < effect->parameterCount; ++i) {
                const fx::Parameter& p = effect->parameters[i];
                out << "        [ lv2:symbol \"" << p.symbol << "\" ; pset:value "
                    << controlDecimal(p, positions[i], program == 0) << " ]"
                    << (i + 1 == effect->parameterCount ? " .\n\n" : " ,\n");
            }
        }
    }
    return out.str();
}

std::string manifestTurtle(const Options& options) {
    std::ostringstream out;
    out << kPrefixes;
    for (const fx::Descriptor* effect : fx::effects()) {
        out << "<" << lv2edition::addressOf(*effect) << ">\n"
            << "    a lv2:Plugin , " << classOf(effect->category) << " ;\n"
            << "    lv2:binary <" << options.binary << "> ;\n"
            << "    rdfs:seeAlso <" << lv2edition::turtleFileOf(*effect) << "> .\n\n";
    }
    for (const fx::Descriptor* effect : fx::effects()) {
        for (int program = 0; program < effect->programCount; ++program) {
            out << "<" << presetAddress(*effect, program) << ">\n"
                << "    a pset:Preset ;\n"
                << "    lv2:appliesTo <" << lv2edition::addressOf(*effect) << "> ;\n"
                << "    rdfs:seeAlso <presets.ttl> .\n\n";
        }
    }
    return out.str();
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "lv2-turtle: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: lv2-turtle BUNDLE_DIR BINARY LICENSE_URI VERSION\n");
        return 2;
    }
    Options options;
    options.bundle = argv[1];
    options.binary = argv[2];
    options.license = argv[3];
    if (std::sscanf(argv[4], "%d.%d.%d", &options.major, &options.minor, &options.micro) != 3) {
        std::fprintf(stderr, "lv2-turtle: the version is MAJOR.MINOR.MICRO, not %s\n", argv[4]);
        return 2;
    }
    try {
        bool written = writeFile(options.bundle + "/manifest.ttl", manifestTurtle(options)) &&
                       writeFile(options.bundle + "/presets.ttl", presetsTurtle());
        for (const fx::Descriptor* effect : fx::effects()) {
            written = written && writeFile(options.bundle + "/" + lv2edition::turtleFileOf(*effect),
                                           pluginTurtle(*effect, options));
        }
        return written ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lv2-turtle: %s\n", error.what());
        return 1;
    }
}
