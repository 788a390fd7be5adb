#pragma once
// The low/high-pass filter as an LV2 plug-in: the editor's corners and slopes as control
// ports, then the spectral stage's transform size and overlap.

#include "lv2/adapter/port_table.h"
#include "lv2/adapter/spectral_instance.h"

namespace lumisett::lv2 {

inline constexpr PortSpec kHilofiltPorts[] = {
    kAudioPorts[0], kAudioPorts[1], kAudioPorts[2], kAudioPorts[3], kAudioPorts[4],
    {PortKind::ControlIn, "hp_freq", "High-pass corner (Hz)", 20.0f, 180.0f, 30.0f, false, false, true},
    {PortKind::ControlIn, "hp_slope", "High-pass slope (dB/oct)", 0.0f, 24.0f, 12.0f},
    {PortKind::ControlIn, "lp_freq", "Low-pass corner (Hz)", 2000.0f, 20000.0f, 13000.0f, false, false, true},
    {PortKind::ControlIn, "lp_slope", "Low-pass slope (dB/oct)", 0.0f, 24.0f, 12.0f},
    kTransformPort,
    kOverlapPort,
};

inline constexpr PluginSpec kHilofiltSpec{
    .uri = "urn:lumisett:lv2:hilofilt",
    .name = "Lumisett Low/High-pass",
    .ttlFile = "hilofilt.ttl",
    .lv2Class = "lv2:FilterPlugin",
    .ports = kHilofiltPorts,
};

} // namespace lumisett::lv2
