/*
 * Gathers in one constant what the shared runtime needs from this plug-in: descriptor, parameter
 * file layout, defaults routine, help file and menu texts.
 */
#pragma once
// The names, files and texts that make the hum and rumble filter itself.

#include "plugin_common/runtime/plugin_runtime.h"
#include "plugins/dehum/core/dehum_stream.h"
#include "plugins/dehum/core/parameter_fields.h"

namespace lumisett::dehum {

// The parameter file's size, magic and rectangle offset come from parameter_fields.h, and the
// reported latency is the stream's kLatencyPairs.
inline const plugin::PluginIdentity kIdentity{
    .descriptor = {.name = "Hum-Rumble", .status = "Rumble and mains hum out; lags by its look-ahead",
                   .latency = kLatencyPairs},
    .parameters = {.fileName = "dehum.par",
                   .size = kRecordSize,
                   .magic = kRecordMagic,
                   .rectangleOffset = kRectangleOffset},
    .applyDefaults = &ApplyRecordDefaults,
    .helpFile = "dehum.hlp",
    .product = "Hum-Rumble 1.0",
    .editorTitle = " Hum-Rumble 1.0",
    .aboutMenuItem = "About Hum-Rumble...",
    .aboutBlurb = "Removes turntable rumble with a steep high-pass\n"
                  "and mains hum with its harmonics.",
};

} // namespace lumisett::dehum
