/*
 * Gathers the de-scratcher's descriptor, parameter-file shape and texts into one PluginIdentity:
 * the file declicker.par is kRecordSize bytes identified by kRecordMagic, keeps the editor
 * rectangle at kRectangleOffset, and gets ApplyRecordDefaults when it is missing or invalid.
 */
#pragma once
// The names, files and texts that make the de-scratcher itself.

#include "plugin_common/runtime/plugin_runtime.h"
#include "plugins/declicker/core/descratch_stream.h"
#include "plugins/declicker/core/parameter_fields.h"

namespace lumisett::declicker {

// The status text spells out the delay in words while latency takes kLatencyFrames, so changing
// one does not change the other.
inline const plugin::PluginIdentity kIdentity{
    .descriptor = {.name = "De-scratcher", .status = "Clicks, crackle and plops out; 512 frames late",
                   .latency = kLatencyFrames},
    .parameters = {.fileName = "declicker.par",
                   .size = kRecordSize,
                   .magic = kRecordMagic,
                   .rectangleOffset = kRectangleOffset},
    .applyDefaults = &ApplyRecordDefaults,
    .helpFile = "declicker.hlp",
    .product = "Di-Rodivorer 2.1",
    .editorTitle = " Di-Rodivorer 2.1",
    .aboutMenuItem = "About Descratcher...",
    .aboutBlurb = "Removes clicks, crackle and plops\n"
                  "from record transfers, in the time domain.",
};

} // namespace lumisett::declicker
