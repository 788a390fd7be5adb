#include "host/headless/headless_run.h"

#include "host/session/host_messages.h"
#include "platform/file_io.h"
#include "platform/output_file.h"

#include <strings.h>
#include <unistd.h>

namespace lumisett::host {
namespace {

// The registry entry a user's name stands for: a display or base name, exact first, then
// without regard to case.
int FindPlugin(const PluginRegistry& registry, const std::string& name) {
    const auto& entries = registry.entries();
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            for (const std::string& candidate : {entries[i].displayName, entries[i].baseName}) {
                const bool same = pass == 0 ? candidate == name
                                            : strcasecmp(candidate.c_str(), name.c_str()) == 0;
                if (same) {
                    return static_cast<int>(i);
                }
            }
        }
    }
    return -1;
}

std::string KnownPlugins(const PluginRegistry& registry) {
    std::string names;
    for (const auto& entry : registry.entries()) {
        names += (names.empty() ? "" : ", ") + entry.baseName;
    }
    return names.empty() ? "none" : names;
}

// Why the source refused a file it could open: the cause a reader noted, else the code's.
std::string SourceRefusal(SourceOpenResult result, const AudioSource& source) {
    const SourceRefusalCause& cause = source.refusalCause();
    if (cause.channels > 0) {
        return std::to_string(cause.channels) + " channels; quorvex plays one or two";
    }
    if (cause.sampleRate > 0) {
        return std::to_string(cause.sampleRate) + " Hz; quorvex plays up to " + std::to_string(kHighestSourceRate) + " Hz";
    }
    if (cause.cutShortCrescor) {
        return "a Crescor file cut short (its header promises " + std::to_string(*cause.cutShortCrescor) +
               " pairs, the file holds 0)";
    }
    switch (result) {
    case kSourceNot16Bit: return "a WAV file whose samples are not 16-bit, in a form libsndfile cannot read either";
    case kSourceNotRecognised:
        return "not a file type quorvex plays (WAV, Crescor, MPEG Layer III, or any type libsndfile "
               "reads: FLAC, AIFF, RF64, W64, Ogg Vorbis, Opus, ...)";
    case kSourceReadError: return "a read error while recognising the file";
    default: return "refused (" + std::to_string(CodeOf(result)) + ")";
    }
}

// A WAV or FLAC stream (or any type libsndfile reads) on standard input, spooled to a temporary
// file so that it can be read like one. Layer III and Crescor files are refused: they must be
// named, since their readers go back and forth in the file by name.
std::optional<RunFailure> OpenStandardInput(const decoder::DecoderLibrary& decoder, AudioSource& source) {
    std::string error;
    const int spool = platform::SpoolStandardInput(error);
    if (spool < 0) {
        return RunFailure{CodeOf(kSourceCannotOpen), error};
    }
    const SourceOpenResult opened = source.Open("/proc/self/fd/" + std::to_string(spool), &decoder);
    ::close(spool); // the source holds the file open by itself
    if (opened == kSourceOpened &&
        (source.type() == SourceType::LayerIII || source.type() == SourceType::Crescor)) {
        source.Close();
        return RunFailure{CodeOf(kSourceNotRecognised),
                          "-: standard input takes a WAV stream (or FLAC, or another type "
                          "libsndfile reads); give Layer III and Crescor files by name"};
    }
    if (opened != kSourceOpened) {
        return RunFailure{CodeOf(opened), "-: " + SourceRefusal(opened, source)};
    }
    return std::nullopt;
}

} // namespace

std::optional<RunFailure> OpenRunInput(const std::string& input, const decoder::DecoderLibrary& decoder,
                                       AudioSource& source) {
    if (input == platform::kStandardStream) {
        return OpenStandardInput(decoder, source);
    }
    const SourceOpenResult opened = source.Open(input, &decoder);
    if (opened == kSourceCannotOpen) {
        return RunFailure{CodeOf(kSourceCannotOpen), input + ": " + platform::ReadErrorText(source.openError())};
    }
    if (opened != kSourceOpened) {
        return RunFailure{CodeOf(opened), input + ": " + SourceRefusal(opened, source)};
    }
    return std::nullopt;
}

std::string FailureText(int code) {
    if (auto message = HostMessageFor(code)) {
        return std::string(message->caption) + "\n" + std::string(message->text);
    }
    return "failure " + std::to_string(code);
}

// Loads the chain into slots 1 to 4 and hands every plug-in its settings.
std::string LoadChainForRun(HostSession& session, const RunOptions& options) {
    ChainSlots& slots = session.slots();
    const PluginRegistry& registry = session.registry();
    for (std::size_t i = 0; i < options.chain.size(); ++i) {
        const int entry = FindPlugin(registry, options.chain[i]);
        if (entry < 0) {
            return "no plug-in is called " + options.chain[i] + " (found: " + KnownPlugins(registry) + ")";
        }
        if (registry.entries()[static_cast<std::size_t>(entry)].inUse) {
            // A plug-in keeps one state per process, so it can be in one slot only.
            return "--chain: " + options.chain[i] + " is already in the chain; a plug-in can take one slot only";
        }
        if (!slots.LoadIntoSlot(static_cast<int>(i), entry)) {
            return "the plug-in " + options.chain[i] + " could not be loaded";
        }
        // A headless run never changes the user's parameter files.
        slots.SetEffectParam(static_cast<int>(i), "persist", "0");
    }
    for (const EffectSetting& setting : options.settings) {
        int slot = 0;
        while (slot < kSlotCount &&
               !(slots.slot(slot).loaded() &&
                 registry.entries()[static_cast<std::size_t>(slots.slot(slot).registryIndex)].baseName ==
                     setting.plugin)) {
            ++slot;
        }
        if (slot == kSlotCount) {
            return "--set names " + setting.plugin + ", which is not in the chain";
        }
        if (!slots.SetEffectParam(slot, setting.key.c_str(), setting.value.c_str())) {
            // The plug-in's own reason ("denoise.threshold=99 is outside -20..49.98") where it
            // gives one; older plug-ins only refuse.
            const std::string& reason = slots.lastRefusal();
            return !reason.empty() ? reason
                                   : "the plug-in " + setting.plugin + " refused " + setting.key + "=" + setting.value;
        }
    }
    return {};
}

std::optional<RunFailure> StartRun(HostSession& session, const RunOptions& options, AudioSource& source) {
    if (auto failure = OpenRunInput(options.input, session.decoder(), source)) {
        return failure;
    }
    if (std::string error = LoadChainForRun(session, options); !error.empty()) {
        return RunFailure{0, std::move(error)};
    }
    return std::nullopt;
}

void ApplyRunControls(ChainControls& controls, const HostSettings& settings, const AudioSource& source) {
    // A one-channel source plays in mono mode.
    controls.channelMode = source.channels() == 1 ? 1 : settings.channelMode;
    controls.difference = settings.difference != 0;
    controls.bypassAll = settings.bypassAll != 0;
    controls.spectralMono = settings.spectralMono != 0;
    controls.pauseRequest = false;
}

} // namespace lumisett::host
