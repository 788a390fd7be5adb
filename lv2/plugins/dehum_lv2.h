/*
 * Declares the hum and rumble plug-in's port table and its spec: five audio ports, then eight
 * control ports. The control ports' order must match the kFirstControl offsets in dehum_lv2.cpp.
 * The Turtle writer turns the spec into dehum.ttl.
 */
#pragma once
// The hum and rumble filter as an LV2 plug-in: its editor's settings as control ports, with
// the editor's ranges and the defaults of a first start.

#include "lv2/adapter/port_table.h"

namespace lumisett::lv2 {

// Kept in ascending order. NearestSlope snaps every host value to one of these, so only the slopes
// listed here can ever be selected.
inline constexpr ScalePoint kDehumSlopes[] = {{"12 dB/oct", 12.0f}, {"24 dB/oct", 24.0f}, {"36 dB/oct", 36.0f},
                                              {"48 dB/oct", 48.0f}, {"72 dB/oct", 72.0f}, {"96 dB/oct", 96.0f}};
inline constexpr ScalePoint kDehumPhases[] = {{"linear", 0.0f}, {"minimum", 1.0f}};
// dehum_lv2.cpp maps 0 to auto and maps 50 and 60 to themselves, with the boundaries between them
// at 25 and 55.
inline constexpr ScalePoint kDehumMains[] = {{"auto", 0.0f}, {"50 Hz", 50.0f}, {"60 Hz", 60.0f}};

inline constexpr PortSpec kDehumPorts[] = {
    kAudioPorts[0], kAudioPorts[1], kAudioPorts[2], kAudioPorts[3], kAudioPorts[4],
    {PortKind::ControlIn, "rumble", "Rumble filter", 0.0f, 1.0f, 1.0f, true},
    {PortKind::ControlIn, "rumble_freq", "Rumble corner (Hz)", 10.0f, 120.0f, 33.0f, false, false, true},
    {PortKind::ControlIn, "rumble_slope", "Rumble slope", 12.0f, 96.0f, 96.0f, false, true, false, kDehumSlopes},
    {PortKind::ControlIn, "phase", "Phase", 0.0f, 1.0f, 0.0f, false, true, false, kDehumPhases},
    {PortKind::ControlIn, "hum", "Hum removal", 0.0f, 1.0f, 1.0f, true},
    {PortKind::ControlIn, "mains", "Mains", 0.0f, 60.0f, 0.0f, false, true, false, kDehumMains},
    {PortKind::ControlIn, "harmonics", "Harmonics", 1.0f, 20.0f, 10.0f, false, true},
    {PortKind::ControlIn, "width", "Notch width (Hz)", 0.02f, 2.0f, 0.05f, false, false, true},
};

inline constexpr PluginSpec kDehumSpec{
    .uri = "urn:lumisett:lv2:dehum",
    .name = "Lumisett Hum-Rumble",
    .ttlFile = "dehum.ttl",
    .lv2Class = "lv2:FilterPlugin",
    .ports = kDehumPorts,
};

} // namespace lumisett::lv2
