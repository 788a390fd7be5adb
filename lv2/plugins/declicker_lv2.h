#pragma once
// The de-scratcher as an LV2 plug-in: the editor's settings as control ports, with the editor's
// ranges and the defaults of a first start.
//   declick, decrackle  strength 0 (least) .. 100 (most sensitive), as the sliders show it
//   mono, deplop        switches
//   method              classic or model

#include "lv2/adapter/port_table.h"

namespace lumisett::lv2 {

inline constexpr ScalePoint kDeclickerMethods[] = {{"classic", 0.0f}, {"model", 1.0f}};

// The strengths the default factors (D = 100, K = 100) show: 100 - 40·log10(D - 25) and
// 100 - 50·log10(K).
inline constexpr float kDefaultDeclickStrength = 24.99751f;
inline constexpr float kDefaultDecrackleStrength = 0.0f;

inline constexpr PortSpec kDeclickerPorts[] = {
    kAudioPorts[0], kAudioPorts[1], kAudioPorts[2], kAudioPorts[3], kAudioPorts[4],
    {PortKind::ControlIn, "declick", "Declick", 0.0f, 100.0f, kDefaultDeclickStrength},
    {PortKind::ControlIn, "decrackle", "Decrackle", 0.0f, 100.0f, kDefaultDecrackleStrength},
    {PortKind::ControlIn, "mono", "Mono", 0.0f, 1.0f, 0.0f, true},
    {PortKind::ControlIn, "deplop", "Deplop", 0.0f, 1.0f, 1.0f, true},
    {PortKind::ControlIn, "method", "Method", 0.0f, 1.0f, 0.0f, false, true, false, kDeclickerMethods},
};

inline constexpr PluginSpec kDeclickerSpec{
    .uri = "urn:lumisett:lv2:declicker",
    .name = "Lumisett Declicker",
    .ttlFile = "declicker.ttl",
    .lv2Class = "lv2:FilterPlugin",
    .ports = kDeclickerPorts,
};

} // namespace lumisett::lv2
