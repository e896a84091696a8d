// Writes the Turtle files of the LV2 bundle from the effects' parameter tables, at build time, so
// that the descriptions and the code can never disagree: manifest.ttl, a description of each
// plug-in with its ports, and presets.ttl.
//
// Usage: lv2-turtle BUNDLE_DIR BINARY LICENSE_URI VERSION
#include "curveparameters.h"
#include "lv2editions.h"
#include "zelkparameters.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lv2edition::Edition;
using lv2edition::kEditions;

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

// The project both plug-ins belong to.
constexpr const char* kProject = "https://zelk.example/";

constexpr const char* kDescriptions[2] = {
    "A stereo phonograph-record equalizer: mode \"regular\" applies the standard playback "
    "curve (3180, 318 and 75 us), mode \"inverse\" the matching recording curve, after a gain "
    "of -20 dB to +20 dB.",
    "A stereo record equalizer with every published playback curve, 78s and early LPs "
    "included, normalised to 0 dB at 1 kHz at every sample rate. A named curve brings its own "
    "turnover, roll-off and shelf; those three controls act when Curve is \"Custom\". Transfer "
    "\"RIAA\" re-equalizes a capture made through an ordinary phono stage.",
};

struct Options {
    std::string bundle;
    std::string binary;
    std::string license;
    int major = 0;
    int minor = 0;
    int micro = 0;
};

// A number as Turtle reads it: an integer where the value is one, else a decimal with enough
// digits to give the same float back.
std::string number(double value) {
    char text[64];
    if (value == std::floor(value) && std::fabs(value) < 1e9) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    std::snprintf(text, sizeof text, "%.9f", value);
    std::string decimal = text;
    while (decimal.back() == '0') {
        decimal.pop_back();
    }
    return decimal;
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
    case fx::Unit::none:
        break;
    }
    return nullptr;
}

void writeAudioPort(std::ostream& out, const Edition& edition, std::uint32_t index) {
    const bool input = index < lv2edition::kOutLeft;
    const bool left = index == lv2edition::kInLeft || index == lv2edition::kOutLeft;
    out << "    [\n"
        << "        a lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"" << (input ? "in" : "out") << (left ? "_l" : "_r") << "\" ;\n"
        << "        lv2:name \"" << (left ? "Left" : "Right") << (input ? " in" : " out")
        << "\" ;\n"
        << "        pg:group <" << edition.uri << (input ? "#input" : "#output") << "> ;\n"
        << "        lv2:designation " << (left ? "pg:left" : "pg:right") << " ;\n"
        << "    ]";
}

void writeScalePoint(std::ostream& out, const std::string& label, double value, bool last) {
    out << "        [ rdfs:label " << quoted(label) << " ; rdf:value " << number(value) << " ]"
        << (last ? " ;\n" : " ,\n");
}

void writeControlPort(std::ostream& out, const fx::Parameter& p, std::uint32_t index) {
    const bool stepped = p.scale == fx::Scale::choice || p.scale == fx::Scale::toggle;
    out << "    [\n"
        << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"" << p.symbol << "\" ;\n"
        << "        lv2:name " << quoted(p.name) << " ;\n"
        << "        lv2:default " << number(fx::controlValue(p, p.defaultValue)) << " ;\n"
        << "        lv2:minimum " << number(fx::controlMinimum(p)) << " ;\n"
        << "        lv2:maximum " << number(p.maximum) << " ;\n";
    if (const char* unit = unitOf(p.unit)) {
        out << "        units:unit " << unit << " ;\n";
    }
    if (stepped) {
        out << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n"
            << "        lv2:scalePoint\n";
        for (int choice = 0; choice < p.choiceCount(); ++choice) {
            writeScalePoint(out, p.choices[choice], choice, choice + 1 == p.choiceCount());
        }
    } else if (p.scale == fx::Scale::logarithmic) {
        out << "        lv2:portProperty pprops:logarithmic ;\n";
    }
    // "off" at the bottom of a logarithmic control, which hosts would otherwise show as a
    // frequency. A linear control is off at 0, and a scale point there would make some hosts
    // (GStreamer) offer nothing but that point.
    if (p.canBeOff() && p.scale == fx::Scale::logarithmic) {
        out << "        lv2:scalePoint\n";
        writeScalePoint(out, "off", fx::controlMinimum(p), true);
    }
    out << "    ]";
}

std::string pluginTurtle(const Edition& edition, int which, const Options& options) {
    std::ostringstream out;
    out << kPrefixes;
    for (const char* group : {"input", "output"}) {
        const bool input = group[0] == 'i';
        out << "<" << edition.uri << "#" << group << ">\n"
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
    out << "<" << edition.uri << ">\n"
        << "    a lv2:Plugin , lv2:EQPlugin ;\n"
        << "    lv2:project <" << kProject << "> ;\n"
        << "    doap:name " << quoted(edition.name) << " ;\n"
        << "    doap:license <" << options.license
        << "> ;\n"
        // An even minor version is a release: the project's minor version, doubled.
        << "    lv2:minorVersion " << 2 * options.minor << " ;\n"
        << "    lv2:microVersion " << options.micro << " ;\n"
        << "    rdfs:comment " << quoted(kDescriptions[which]) << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
        << "    pg:mainInput <" << edition.uri << "#input> ;\n"
        << "    pg:mainOutput <" << edition.uri << "#output> ;\n"
        << "    lv2:port\n";
    for (std::uint32_t index = 0; index < lv2edition::kFirstControl; ++index) {
        writeAudioPort(out, edition, index);
        out << " ,\n";
    }
    for (int i = 0; i < edition.parameterCount; ++i) {
        writeControlPort(out, edition.parameters[i],
                         lv2edition::kFirstControl + static_cast<std::uint32_t>(i));
        out << (i + 1 == edition.parameterCount ? " .\n" : " ,\n");
    }
    return out.str();
}

// A preset: its address, its name as the 2.4 edition's program list shows it, and the value of
// each control.
struct Preset {
    std::string uri;
    std::string name;
    std::vector<double> values;
};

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

// Zelk's "Default"; for ZelkCurves one preset per named curve, with its turnover, roll-off and
// shelf, so that a switch to "Custom" starts from the curve.
std::vector<Preset> presetsOf(const Edition& edition) {
    const std::string base = std::string(edition.uri) + "#preset-";
    std::vector<Preset> presets;
    if (edition.parameters == zelk::kParameters) {
        std::vector<double> defaults;
        for (int i = 0; i < edition.parameterCount; ++i) {
            defaults.push_back(edition.parameters[i].defaultValue);
        }
        presets.push_back({base + "default", "Default", defaults});
        return presets;
    }
    for (int curve = 0; curve < curves::kNamedCurves; ++curve) {
        float positions[curves::kNumParams];
        curves::namedPositions(curve, positions);
        std::vector<double> values;
        for (int i = 0; i < edition.parameterCount; ++i) {
            const fx::Parameter& p = edition.parameters[i];
            values.push_back(fx::controlValue(p, fx::valueAt(p, positions[i])));
        }
        const std::string name = curves::kCurveTable[curve].name;
        presets.push_back({base + slugOf(name), name, values});
    }
    return presets;
}

std::string presetsTurtle() {
    std::ostringstream out;
    out << kPrefixes;
    for (const Edition& edition : kEditions) {
        for (const Preset& preset : presetsOf(edition)) {
            out << "<" << preset.uri << ">\n"
                << "    a pset:Preset ;\n"
                << "    lv2:appliesTo <" << edition.uri << "> ;\n"
                << "    rdfs:label " << quoted(preset.name) << " ;\n"
                << "    lv2:port\n";
            for (int i = 0; i < edition.parameterCount; ++i) {
                out << "        [ lv2:symbol \"" << edition.parameters[i].symbol
                    << "\" ; pset:value " << number(preset.values[static_cast<std::size_t>(i)])
                    << " ]" << (i + 1 == edition.parameterCount ? " .\n\n" : " ,\n");
            }
        }
    }
    return out.str();
}

std::string manifestTurtle(const Options& options) {
    std::ostringstream out;
    out << kPrefixes;
    for (const Edition& edition : kEditions) {
        out << "<" << edition.uri << ">\n"
            << "    a lv2:Plugin , lv2:EQPlugin ;\n"
            << "    lv2:binary <" << options.binary << "> ;\n"
            << "    rdfs:seeAlso <" << edition.turtleFile << "> .\n\n";
    }
    for (const Edition& edition : kEditions) {
        for (const Preset& preset : presetsOf(edition)) {
            out << "<" << preset.uri << ">\n"
                << "    a pset:Preset ;\n"
                << "    lv2:appliesTo <" << edition.uri << "> ;\n"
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
    bool written = writeFile(options.bundle + "/manifest.ttl", manifestTurtle(options)) &&
                   writeFile(options.bundle + "/presets.ttl", presetsTurtle());
    for (int which = 0; which < 2; ++which) {
        const Edition& edition = kEditions[which];
        written = written && writeFile(options.bundle + "/" + edition.turtleFile,
                                       pluginTurtle(edition, which, options));
    }
    return written ? 0 : 1;
}
