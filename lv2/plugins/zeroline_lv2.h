#pragma once
// The DC-offset remover as an LV2 plug-in: no controls, the ports every plug-in has.

#include "lv2/adapter/port_table.h"

namespace lumisett::lv2 {

inline constexpr PluginSpec kZerolineSpec{
    .uri = "urn:lumisett:lv2:zeroline",
    .name = "Lumisett DC offset",
    .ttlFile = "zeroline.ttl",
    .lv2Class = "lv2:HighpassPlugin",
    .ports = kAudioPorts,
};

} // namespace lumisett::lv2
