#pragma once
// What an LV2 plug-in of the suite shows a host: its URI and name, and its ports in index
// order. One table per plug-in, read both by the plug-in library (which connects and reads the
// ports by it) and by the build's Turtle writer (which describes the same ports), so that the
// description cannot drift from the code.

#include <cstdint>
#include <span>

namespace lumisett::lv2 {

enum class PortKind { AudioIn, AudioOut, ControlIn, LatencyOut };

// A named value of an enumerated control port (lv2:scalePoint).
struct ScalePoint {
    const char* label;
    float value;
};

struct PortSpec {
    PortKind kind;
    const char* symbol; // lv2:symbol, the key the suite's command line uses where it has one
    const char* name;
    float minimum = 0;
    float maximum = 0;
    float defaultValue = 0;
    bool toggled = false;
    bool integer = false;
    bool logarithmic = false;
    std::span<const ScalePoint> scalePoints = {};
};

struct PluginSpec {
    const char* uri;
    const char* name;
    const char* ttlFile; // the plug-in's own Turtle file in the bundle
    const char* lv2Class; // "lv2:FilterPlugin", "lv2:HighpassPlugin", ...
    std::span<const PortSpec> ports;
    // More of the plug-in's description, as Turtle statements ending with " ;" (extension
    // data, features); empty for none.
    const char* moreTurtle = "";
};

inline constexpr const char* kUriPrefix = "urn:lumisett:lv2:";

// The stereo audio ports every plug-in of the bundle begins with: two inputs, then two outputs.
inline constexpr std::uint32_t kInLeft = 0;
inline constexpr std::uint32_t kInRight = 1;
inline constexpr std::uint32_t kOutLeft = 2;
inline constexpr std::uint32_t kOutRight = 3;
inline constexpr std::uint32_t kLatencyPort = 4;
inline constexpr std::uint32_t kFirstControl = 5;

inline constexpr PortSpec kAudioPorts[] = {
    {PortKind::AudioIn, "in_l", "In left"},
    {PortKind::AudioIn, "in_r", "In right"},
    {PortKind::AudioOut, "out_l", "Out left"},
    {PortKind::AudioOut, "out_r", "Out right"},
    {PortKind::LatencyOut, "latency", "Latency"},
};

} // namespace lumisett::lv2
