// Writes the bundle's Turtle files from the plug-ins' port tables: manifest.ttl, naming every
// plug-in and the library, and one file per plug-in describing its ports.
//   lumisett_lv2_ttl BUNDLE_DIR LIBRARY_FILE_NAME

#include "lv2/plugins/declicker_lv2.h"
#include "lv2/plugins/denoise_lv2.h"
#include "lv2/plugins/dehum_lv2.h"
#include "lv2/plugins/hilofilt_lv2.h"
#include "lv2/plugins/zeroline_lv2.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace lumisett::lv2;

// Sets the order of the entries in manifest.ttl and the order in which the plug-in files are
// written. A plug-in left out of this list gets no Turtle at all.
const PluginSpec* const kPlugins[] = {&kZerolineSpec, &kDeclickerSpec, &kDehumSpec, &kHilofiltSpec, &kDenoiseSpec};

// Shared by manifest.ttl and every plug-in file. Plug-in files also add the rdf: prefix, which
// only their scale points use.
const char* kPrefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                        "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                        "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                        "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n\n";

// Formats with nine significant digits, enough to give back the same float, and forces a decimal
// point so that Turtle reads a decimal, not an integer. For example, 100 prints as 100 and becomes
// 100.0, while 0.05f prints as 0.0500000007 and is kept as it is.
std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    std::string result = text;
    if (result.find_first_of(".e") == std::string::npos) result += ".0";
    return result;
}

// Each property after the first opens with " ;", so the last property ends bare. The caller adds
// the list separator after the closing bracket.
std::string PortText(const PortSpec& port, std::size_t index) {
    std::string text = "    [\n";
    switch (port.kind) {
    case PortKind::AudioIn: text += "        a lv2:AudioPort , lv2:InputPort ;\n"; break;
    case PortKind::AudioOut: text += "        a lv2:AudioPort , lv2:OutputPort ;\n"; break;
    case PortKind::ControlIn: text += "        a lv2:ControlPort , lv2:InputPort ;\n"; break;
    // The latency output is marked with the latency designation so that a host reads the plug-in's
    // delay from it.
    case PortKind::LatencyOut:
        text += "        a lv2:ControlPort , lv2:OutputPort ;\n"
                "        lv2:designation lv2:latency ;\n"
                "        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n";
        break;
    }
    text += "        lv2:index " + std::to_string(index) + " ;\n";
    text += "        lv2:symbol \"" + std::string(port.symbol) + "\" ;\n";
    text += "        lv2:name \"" + std::string(port.name) + "\"";
    if (port.kind == PortKind::ControlIn) {
        text += " ;\n        lv2:default " + Number(port.defaultValue) + " ;\n";
        text += "        lv2:minimum " + Number(port.minimum) + " ;\n";
        text += "        lv2:maximum " + Number(port.maximum);
        if (port.toggled) text += " ;\n        lv2:portProperty lv2:toggled";
        if (port.integer) text += " ;\n        lv2:portProperty lv2:integer";
        if (port.logarithmic) text += " ;\n        lv2:portProperty pprops:logarithmic";
        if (!port.scalePoints.empty()) {
            text += " ;\n        lv2:portProperty lv2:enumeration";
            for (const ScalePoint& point : port.scalePoints) {
                text += " ;\n        lv2:scalePoint [ rdfs:label \"" + std::string(point.label) +
                        "\" ; rdf:value " + Number(point.value) + " ]";
            }
        }
    }
    return text + "\n    ]";
}

bool Write(const std::string& path, const std::string& text) {
    // Truncates any existing file; the stream's state after writing is the only success test.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    // Exits with 2 for wrong usage and with 1 for a write failure.
    if (argc != 3) {
        std::fprintf(stderr, "usage: lumisett_lv2_ttl BUNDLE_DIR LIBRARY_FILE_NAME\n");
        return 2;
    }
    // A slash is appended so that file names join directly; a trailing slash in the argument just
    // gives a doubled one.
    const std::string bundle = std::string(argv[1]) + "/";
    const std::string library = argv[2];
    std::string manifest = kPrefixes;
    // The manifest is only collected here, while each plug-in's own file is written inside the
    // loop. The first failure stops the program before manifest.ttl is written.
    for (const PluginSpec* plugin : kPlugins) {
        manifest += "<" + std::string(plugin->uri) + ">\n    a lv2:Plugin ;\n    lv2:binary <" + library +
                    "> ;\n    rdfs:seeAlso <" + plugin->ttlFile + "> .\n\n";
        std::string text = std::string(kPrefixes) + "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n\n";
        text += "<" + std::string(plugin->uri) + ">\n    a lv2:Plugin , " + plugin->lv2Class + " ;\n";
        text += "    doap:name \"" + std::string(plugin->name) + "\" ;\n";
        text += "    doap:license <http://usefulinc.com/doap/licenses/unknown> ;\n";
        text += "    lv2:optionalFeature lv2:hardRTCapable ;\n";
        text += plugin->moreTurtle;
        text += "    lv2:port\n";
        for (std::size_t i = 0; i < plugin->ports.size(); ++i) {
            // Ports are joined by commas, and the last port closes the statement with a period, as
            // a Turtle object list needs.
            text += PortText(plugin->ports[i], i) + (i + 1 < plugin->ports.size() ? " ,\n" : " .\n");
        }
        if (!Write(bundle + plugin->ttlFile, text)) {
            std::fprintf(stderr, "lumisett_lv2_ttl: cannot write %s%s\n", bundle.c_str(), plugin->ttlFile);
            return 1;
        }
    }
    if (!Write(bundle + "manifest.ttl", manifest)) {
        std::fprintf(stderr, "lumisett_lv2_ttl: cannot write %smanifest.ttl\n", bundle.c_str());
        return 1;
    }
    return 0;
}
