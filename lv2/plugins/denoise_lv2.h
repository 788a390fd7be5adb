#pragma once
// The de-noiser as an LV2 plug-in: the editor's threshold, reduction, method and noise
// profile as control ports, a "learn" switch that records the noise fingerprint while it is on
// (the profile then becomes the learned one), and the learned fingerprint kept in the host's
// project through the LV2 state interface. Then the spectral stage's transform size and
// overlap.

#include "lv2/adapter/port_table.h"
#include "lv2/adapter/spectral_instance.h"

namespace lumisett::lv2 {

inline constexpr ScalePoint kDenoiseMethods[] = {{"classic", 0.0f}, {"adaptive", 1.0f}};
inline constexpr ScalePoint kDenoiseProfiles[] = {{"white", 0.0f}, {"pink", 1.0f}, {"learned", 2.0f}, {"auto", 3.0f}};

inline constexpr PortSpec kDenoisePorts[] = {
    kAudioPorts[0], kAudioPorts[1], kAudioPorts[2], kAudioPorts[3], kAudioPorts[4],
    {PortKind::ControlIn, "threshold", "Threshold (dB)", -20.0f, 49.98f, 30.0f},
    {PortKind::ControlIn, "reduction", "Reduction (%)", 0.0f, 100.0f, 100.0f},
    {PortKind::ControlIn, "method", "Method", 0.0f, 1.0f, 0.0f, false, true, false, kDenoiseMethods},
    {PortKind::ControlIn, "profile", "Noise profile", 0.0f, 3.0f, 0.0f, false, true, false, kDenoiseProfiles},
    {PortKind::ControlIn, "learn", "Learn noise", 0.0f, 1.0f, 0.0f, true},
    kTransformPort,
    kOverlapPort,
};

inline constexpr const char* kDenoiseUri = "urn:lumisett:lv2:denoise";
// The state's key and value type: the learned fingerprint.
inline constexpr const char* kFingerprintKey = "urn:lumisett:lv2:denoise#fingerprint";
inline constexpr const char* kFingerprintType = "urn:lumisett:lv2:denoise#Fingerprint";

inline constexpr PluginSpec kDenoiseSpec{
    .uri = kDenoiseUri,
    .name = "Lumisett Denoise",
    .ttlFile = "denoise.ttl",
    .lv2Class = "lv2:FilterPlugin",
    .ports = kDenoisePorts,
    .moreTurtle = "    lv2:extensionData <http://lv2plug.in/ns/ext/state#interface> ;\n"
                  "    lv2:optionalFeature <http://lv2plug.in/ns/ext/urid#map> ;\n",
};

} // namespace lumisett::lv2
