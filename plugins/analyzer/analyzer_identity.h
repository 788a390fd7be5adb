/*
 * Declares the single PluginIdentity the plugin runtime reads for the analyzer: its descriptor,
 * the parameter file with the record size, magic and rectangle offset from display_settings.h, the
 * defaults routine for an invalid file, and the help and about texts.
 */
#pragma once
// The names, files and record layout that make the analyzer itself.

#include "plugin_common/runtime/plugin_runtime.h"
#include "plugins/analyzer/core/display_settings.h"

namespace lumisett::analyzer {

// applyDefaults points at ApplyDefaults, which resets the display fields but keeps the log flag it
// read.
inline const plugin::PluginIdentity kIdentity{
    .descriptor = {.name = "Analyzer", .status = "spectra of every stage of the chain",
                   .kind = KIND_ANALYZER, .spectral = 1},
    .parameters = {.fileName = "analyzer.par",
                   .size = kRecordSize,
                   .magic = kRecordMagic,
                   .rectangleOffset = kRectangleOffset},
    .applyDefaults = &ApplyDefaults,
    .helpFile = "analyzer.hlp",
    .product = "Analyzer 2.1",
    .aboutMenuItem = "About Analyzer...",
    .aboutBlurb = "Spectra at every stage of the chain,\n"
                  "with the noise curve of a de-noiser or filter.",
};

} // namespace lumisett::analyzer
