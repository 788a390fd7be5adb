/*
 * Holds the analyzer's state behind its exports. Init starts the runtime, reads the display
 * settings, scans the plug-in table and starts the spectrum watch, and Exit saves the settings and
 * stops it. Each of the three lists keeps a remembered text that RefillLists and Pick map onto
 * entries and watch selections. A noise source is bound from an already loaded plug-in's
 * GetNoiseTab export and forgotten when the window closes, when the lender signals, or before each
 * new binding.
 */
#include "plugins/analyzer/analyzer_effect.h"

#include "plugin_common/runtime/descriptor.h"
#include "plugin_common/runtime/plugin_runtime.h"
#include "plugins/analyzer/analyzer_identity.h"
#include "platform/dynamic_library.h"

namespace lumisett::analyzer {
namespace {

constexpr const char* kNoiseExport = "GetNoiseTab";

std::size_t Index(TraceId which) {
    return static_cast<std::size_t>(which);
}

// Never loads anything: only a module the host already loaded can lend its table.
std::unique_ptr<platform::DynamicLibrary> FindLoadedModule(const PluginEntry& entry) {
    return plugin::FindLoadedPlugin(LibraryFileName(entry));
}

} // namespace

EffectDescriptor* AnalyzerEffect::Init(std::int32_t* statusWord, std::int32_t maxBins, std::string directory) {
    StartRuntime(kIdentity, statusWord, std::move(directory));
    plugin::Runtime().CheckFields(&KeepFieldsInRange);
    const DisplaySettings settings = ReadSettings(plugin::Runtime().record());
    table_ = ScanPluginTable(plugin::Runtime().directory());
    remembered_ = {kInitialTrace1Text, kInitialTrace2Text, kInitialNoiseText};
    // When the watch cannot start for maxBins, Refuse's result is returned and initialised() stays
    // false.
    if (!watch_.Start(settings, maxBins)) {
        return Refuse();
    }
    return Describe(nullptr);
}

bool AnalyzerEffect::Exit() {
    // A watch that never started has nothing to save, so Exit succeeds without touching the record
    // or the runtime.
    if (!watch_.started()) {
        return true;
    }
    WriteSettings(plugin::Runtime().record(), watch_.settings());
    watch_.Stop();
    return plugin::Runtime().Finish();
}

void AnalyzerEffect::CloseStream() {
    watch_.ClearTraces(false);
}

void AnalyzerEffect::ForgetNoiseSource() {
    watch_.noiseSource().Forget();
    // -1 clears the noise selection; the repaint request lets the display follow the change.
    watch_.SetSelection(TraceId::kNoise, -1);
    watch_.RequestRepaint();
}

void AnalyzerEffect::WindowOpened() {
    watch_.SetWindowOpen(true);
}

void AnalyzerEffect::WindowClosed() {
    watch_.SetWindowOpen(false);
    for (TraceId which : {TraceId::kFirst, TraceId::kSecond, TraceId::kNoise}) {
        watch_.SetSelection(which, -1);
    }
    // Nothing reads the table while the window is closed; opening binds again.
    watch_.noiseSource().Forget();
}

std::vector<std::string> AnalyzerEffect::LoadedNoiseSources() const {
    std::vector<std::string> names;
    for (const PluginEntry& entry : table_) {
        const auto module = FindLoadedModule(entry);
        // A plug-in counts only when it is already loaded and exports GetNoiseTab.
        if (module != nullptr && module->Symbol(kNoiseExport) != nullptr) {
            names.push_back(entry.displayName);
        }
    }
    return names;
}

bool AnalyzerEffect::BindNoiseSource(const std::string& displayName) {
    // Any earlier binding is dropped first, so a failure at any later step leaves no source bound.
    watch_.noiseSource().Forget();
    const auto entry = FindPlugin(table_, displayName);
    if (!entry) {
        return false;
    }
    // The handle is dropped again at once: the table stays valid until the lender's
    // ExitEffect, which tells us through DenoClose before it frees it.
    const auto module = FindLoadedModule(*entry);
    if (module == nullptr) {
        return false;
    }
    const auto getNoiseTab = module->Function<GetNoiseTabFn>(kNoiseExport);
    if (getNoiseTab == nullptr) {
        return false;
    }
    double* reference = nullptr;
    const float* table = getNoiseTab(&reference);
    // Both the table and the reference level must come back; either one null counts as no source.
    if (table == nullptr || reference == nullptr) {
        return false;
    }
    watch_.noiseSource().Bind(table, reference);
    return true;
}

std::array<ListView, 3> AnalyzerEffect::RefillLists() {
    std::array<ListView, 3> lists;
    const std::vector<std::string> positions = watch_.positions().Entries();
    for (TraceId which : {TraceId::kFirst, TraceId::kSecond}) {
        // Traces 1 and 2 choose from the same position list, each by its own remembered text.
        const ListChoice choice = ChooseRemembered(positions, remembered_[Index(which)]);
        remembered_[Index(which)] = choice.remembered;
        watch_.SetSelection(which, choice.selection);
        lists[Index(which)] = {positions, choice.index};
    }
    std::vector<std::string> sources = LoadedNoiseSources();
    // "None" goes last, so with two loaded sources it is entry 2.
    sources.emplace_back(kNoneEntry);
    const ListChoice choice = ChooseRemembered(sources, remembered_[Index(TraceId::kNoise)]);
    const int shown = Pick(TraceId::kNoise, sources, choice.index); // binds; "none" when it cannot
    remembered_[Index(TraceId::kNoise)] = choice.remembered; // the text it found, not the entry's
    lists[Index(TraceId::kNoise)] = {std::move(sources), shown};
    return lists;
}

int AnalyzerEffect::Pick(TraceId which, const std::vector<std::string>& entries, int index) {
    ListChoice choice = ChooseEntry(entries, index);
    remembered_[Index(which)] = choice.remembered;
    if (which == TraceId::kNoise) {
        // A "none" pick or a failed bind falls back to the "none" entry; remembered_ was set
        // before, so it keeps the user's text while the returned index shows what is really bound.
        if (choice.selection == -1 || !BindNoiseSource(choice.remembered)) {
            watch_.noiseSource().Forget();
            choice = ChooseEntry(entries, -1);
        }
    }
    watch_.SetSelection(which, choice.selection);
    return choice.index;
}

const std::string& AnalyzerEffect::rememberedText(TraceId which) const {
    return remembered_[Index(which)];
}

void AnalyzerEffect::ChangeSettings(const DisplaySettings& settings) {
    watch_.SetSettings(settings);
    // The record gets the settings at once, not only at Exit.
    WriteSettings(plugin::Runtime().record(), settings);
}

} // namespace lumisett::analyzer
