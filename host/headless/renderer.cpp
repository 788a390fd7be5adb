#include "host/headless/renderer.h"

#include "host/chain/processing_chain.h"
#include "host/chain/spectral_settings.h"
#include "host/headless/headless_run.h"
#include "host/headless/render_output.h"
#include "host/source/audio_source.h"
#include "host/session/host_messages.h"
#include "host/settings/message_codes.h"
#include "platform/output_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <string>

namespace lumisett::host {
namespace {

RenderResult Failed(int code, std::string text = {}) {
    return RenderResult{false, RunFailure{code, text.empty() ? FailureText(code) : std::move(text)}, 0, 0, {}};
}

// Runs `render` and turns an exception that escapes it into a failure: its objects are gone by
// then, so an unfinished output file has been removed and an existing one kept.
template <typename Render>
RenderResult WithoutExceptions(const std::string& output, Render render) {
    try {
        return render();
    } catch (const std::bad_alloc&) {
        return Failed(0, output + ": out of memory; the render was stopped");
    } catch (const std::exception& e) {
        return Failed(0, output + ": " + e.what() + "; the render was stopped");
    }
}

// Closes the plug-ins and stops the chain when the render ends, however it ends.
class ChainRun {
public:
    ChainRun(ChainSlots& slots, ProcessingChain& chain) : slots_(slots), chain_(chain) {}
    ~ChainRun() {
        slots_.CloseAfterPlayback();
        chain_.Stop();
    }
    ChainRun(const ChainRun&) = delete;
    ChainRun& operator=(const ChainRun&) = delete;

private:
    ChainSlots& slots_;
    ProcessingChain& chain_;
};

// What the source tells of the output's length at the start: its own length, which every type
// states exactly but Layer III, whose length is estimated from the file's size unless a tag
// states it (and even then a damaged stream may end sooner).
RenderOutputPlan PlanFor(const AudioSource& source) {
    RenderOutputPlan plan;
    plan.expectedPairs = source.dataLength() / (2 * source.channels());
    plan.exactLength = source.type() != SourceType::LayerIII;
    return plan;
}

// Runs blocks through the chain until the source has ended and every pair it delivered has
// come out, dropping the chain's announced latency at the start.
RenderResult Pump(ProcessingChain& chain, AudioSource& source, RenderOutput& output, int32_t blockPairs,
                  const RenderProgress& progress) {
    const int64_t unitBytes = 2 * source.channels();
    const int32_t latency = chain.AnnouncedLatency();
    const int64_t expectedPairs = std::max<int64_t>(1, source.dataLength() / unitBytes);
    std::vector<int16_t> block(2 * static_cast<std::size_t>(blockPairs));
    int64_t producedPairs = 0;
    int64_t sourcePairs = -1; // known once the source has ended
    int64_t written = 0;
    while (sourcePairs < 0 || producedPairs < latency + sourcePairs) {
        chain.ProcessBlock(block.data(), source, {});
        if (sourcePairs < 0 && source.endReached()) {
            sourcePairs = (source.position() - source.dataOffset()) / unitBytes;
            if (source.damaged()) {
                return Failed(CodeOf(MessageCode::ReadError),
                              "the input is damaged: its blocks end after " + std::to_string(sourcePairs) + " of " +
                                  std::to_string(expectedPairs) + " pairs");
            }
        }
        int64_t first = std::max<int64_t>(latency, producedPairs);
        int64_t last = producedPairs + blockPairs;
        if (sourcePairs >= 0) {
            last = std::min(last, latency + sourcePairs);
        }
        if (last > first) {
            const auto from = block.begin() + 2 * (first - producedPairs);
            if (!output.Append(std::span<const int16_t>(&*from, static_cast<std::size_t>(2 * (last - first))))) {
                return Failed(CodeOf(MessageCode::WriteError), output.error());
            }
            written += last - first;
        }
        producedPairs += blockPairs;
        if (progress && !progress(std::min(1.0, static_cast<double>(written) / static_cast<double>(expectedPairs)))) {
            return Failed(0, "the render was cancelled");
        }
    }
    return RenderResult{true, {}, written, latency, {}};
}

// Opens every loaded plug-in for blocks of `blockPairs`; the error when one would not start.
std::string OpenSlots(ChainSlots& slots, int32_t blockPairs) {
    slots.OpenForPlayback(blockPairs);
    for (int i = 0; i < kSlotCount; ++i) {
        const ChainSlot& slot = slots.slot(i);
        if (slot.loaded() && slot.open.load() == 0) {
            slots.CloseAfterPlayback();
            const auto& entry = slots.registry().entries()[static_cast<std::size_t>(slot.registryIndex)];
            return "the plug-in " + entry.baseName + " could not start processing";
        }
    }
    return {};
}

// The source as the learning pass feeds the chain: `silence` pairs of silence, then the
// source from where it stands (and past its end the silence every render feeds).
class SilenceThenSource final : public BlockSource {
public:
    SilenceThenSource(AudioSource& source, int64_t silence) : source_(source), silence_(silence) {}

    void ReadBlock(int16_t* block, int32_t pairs, int channelMode) override {
        const auto quiet = static_cast<int32_t>(std::clamp<int64_t>(silence_, 0, pairs));
        std::fill_n(block, 2 * quiet, int16_t{0});
        silence_ -= quiet;
        if (quiet < pairs) {
            source_.ReadBlock(block + 2 * quiet, pairs - quiet, channelMode);
        }
    }
    int channels() const override { return source_.channels(); }
    int32_t sampleRate() const override { return source_.sampleRate(); }

private:
    AudioSource& source_;
    int64_t silence_;
};

// One slot's part in the learning pass, in blocks of the pass: learn=start before block
// `first`, learn=stop after block `last` or after the block that brought it the source's end,
// whichever comes first.
struct LearnWindow {
    enum class State { Idle, Waiting, Learning };
    State state = State::Idle; // Idle: an empty slot, or one told to stop
    int32_t latency = 0;       // pairs between the pass's input and the slot's
    int64_t first = 0;
    int64_t last = 0;
};

// The learning pass laid out. The span is in the source's time, and a slot receives it as
// many pairs after it entered the chain as the slots before it delay it. The pass's input
// begins less than a block before the span (with the source's pairs there, or silence before
// the source's start), so that the span reaches the spectral stage, where the de-noiser takes
// its fingerprint, at the start of a block; there the stage starts over, as it does when the
// span opens the pass. Each slot learns over the whole blocks that reach it from inside the
// span (at least one).
struct LearnLayout {
    int64_t readFrom = 0; // the source pair the pass reads first
    int64_t silence = 0;  // pairs of silence before it
    int64_t stageRestart = -1;
    std::array<LearnWindow, kSlotCount> windows;
};

// The chain's delay before the spectral stage, where its plug-ins take their frames; null
// when no slot works there.
std::optional<int32_t> LatencyBeforeSpectralStage(const ChainSlots& slots, const ProcessingChain& chain) {
    for (int i = 0; i < kSlotCount; ++i) {
        const int32_t kind = slots.slot(i).kind.load();
        if (slots.slot(i).open.load() != 0 && (kind == KIND_SPECTRAL || kind == KIND_ANALYZER)) {
            return chain.LatencyBefore(i);
        }
    }
    return std::nullopt;
}

// `firstPair` and `spanPairs`: the span's whole blocks, in source pairs.
LearnLayout LayOutLearning(const ChainSlots& slots, const ProcessingChain& chain, int64_t firstPair,
                           int64_t spanPairs, int32_t blockPairs) {
    const auto stageLatency = LatencyBeforeSpectralStage(slots, chain);
    const int64_t lead = stageLatency ? (blockPairs - *stageLatency % blockPairs) % blockPairs : 0;
    LearnLayout layout;
    layout.readFrom = std::max<int64_t>(0, firstPair - lead);
    layout.silence = lead - (firstPair - layout.readFrom);
    for (int i = 0; i < kSlotCount; ++i) {
        if (slots.slot(i).open.load() == 0) {
            continue;
        }
        LearnWindow& window = layout.windows[static_cast<std::size_t>(i)];
        window.state = LearnWindow::State::Waiting;
        window.latency = chain.LatencyBefore(i);
        const int64_t arrives = lead + window.latency; // the span's start, in pairs of the pass
        window.first = (arrives + blockPairs - 1) / blockPairs;
        window.last = std::max(window.first, (arrives + spanPairs) / blockPairs - 1);
    }
    if (stageLatency && chain.SpectralStageActive()) {
        layout.stageRestart = (lead + *stageLatency) / blockPairs;
    }
    return layout;
}

// Runs the laid-out pass until every slot has been told to stop. A slot also stops with the
// block that brought it the source's end, so that a source holding less than its header
// claims does not have its learners take in the silence after it.
void RunLearningPass(ChainSlots& slots, ProcessingChain& chain, OverlapAddSpectralStage& stage,
                     AudioSource& source, LearnLayout& layout, int32_t blockPairs) {
    using State = LearnWindow::State;
    SilenceThenSource input(source, layout.silence);
    const int64_t unitBytes = 2 * source.channels();
    const int64_t startByte = source.position();
    int64_t endOfSource = -1;
    std::vector<int16_t> block(2 * static_cast<std::size_t>(blockPairs));
    const auto anyLeft = [&] {
        return std::any_of(layout.windows.begin(), layout.windows.end(),
                           [](const LearnWindow& w) { return w.state != State::Idle; });
    };
    for (int64_t k = 0; anyLeft(); ++k) {
        if (k == layout.stageRestart && k > 0) {
            stage.Start(blockPairs); // the sizes of the first start: nothing new is allocated
        }
        for (int i = 0; i < kSlotCount; ++i) {
            LearnWindow& window = layout.windows[static_cast<std::size_t>(i)];
            if (window.state == State::Waiting && k == window.first) {
                slots.SetEffectParam(i, "learn", "start"); // a plug-in that does not learn says 0: fine
                window.state = State::Learning;
            }
        }
        chain.ProcessBlock(block.data(), input, {});
        if (endOfSource < 0 && source.endReached()) {
            endOfSource = layout.silence + (source.position() - startByte) / unitBytes;
        }
        const int64_t passed = (k + 1) * blockPairs; // pairs of the pass in so far
        for (int i = 0; i < kSlotCount; ++i) {
            LearnWindow& window = layout.windows[static_cast<std::size_t>(i)];
            const bool sawTheEnd = endOfSource >= 0 && passed - window.latency >= endOfSource;
            if (window.state == State::Learning && (k == window.last || sawTheEnd)) {
                slots.SetEffectParam(i, "learn", "stop");
                window.state = State::Idle;
            }
        }
    }
}

// A span not wholly inside the source would learn from less than asked for, or from nothing:
// refused, naming both lengths.
std::string CheckLearnSpan(const AudioSource& source, const LearnSpan& span) {
    const auto inSeconds = [](double seconds) {
        const long long millis = std::llround(seconds * 1000);
        std::string text = std::to_string(millis / 1000);
        if (millis % 1000 != 0) {
            std::string fraction = std::to_string(1000 + millis % 1000).substr(1);
            fraction.erase(fraction.find_last_not_of('0') + 1);
            text += "." + fraction;
        }
        return text;
    };
    const double sourceSeconds = static_cast<double>(source.dataLength()) /
                                 (2.0 * source.channels() * std::max(1, source.sampleRate()));
    if (span.start >= sourceSeconds || span.end > sourceSeconds) {
        return "--learn " + inSeconds(span.start) + "-" + inSeconds(span.end) + " lies outside the source, which is " +
               inSeconds(sourceSeconds) + " seconds long";
    }
    if (span.start > 0 && !source.canSeek()) {
        return "--learn can only start at 0 in a source that cannot be repositioned";
    }
    return {};
}

// --learn: the span of the source through the chain, opened and closed as for a render of its
// own, with every plug-in told to learn while the span passes through it; the output is thrown
// away and the source rewound. The spectral stage analyses each block as it comes in, so a
// spectral plug-in learns from the whole blocks that lie inside the span (at least one) and
// nothing after it, whatever stands before it in the chain.
std::string Learn(ChainSlots& slots, const HostSettings& settings, AudioSource& source,
                  const RunOptions& options) {
    const int32_t blockPairs = settings.bufferPairs;
    if (std::string error = CheckLearnSpan(source, *options.learn); !error.empty()) {
        return error;
    }
    if (std::string error = OpenSlots(slots, blockPairs); !error.empty()) {
        return error;
    }
    ChainControls controls;
    ApplyRunControls(controls, settings, source);
    ProcessingChain chain(slots, controls);
    OverlapAddSpectralStage spectralStage(slots, controls);
    if (!PrepareSpectralStage(spectralStage, chain, settings)) {
        slots.CloseAfterPlayback();
        return "out of memory for the spectral stage";
    }
    chain.Start(blockPairs);
    source.Start(blockPairs);
    const auto pairAt = [&](double seconds) {
        return static_cast<int64_t>(std::llround(seconds * source.sampleRate()));
    };
    const int64_t firstPair = pairAt(options.learn->start);
    const int64_t blocks = std::max<int64_t>(1, (pairAt(options.learn->end) - firstPair) / blockPairs);
    LearnLayout layout = LayOutLearning(slots, chain, firstPair, blocks * blockPairs, blockPairs);
    source.Seek(source.dataOffset() + layout.readFrom * 2 * source.channels());
    RunLearningPass(slots, chain, spectralStage, source, layout, blockPairs);
    slots.CloseAfterPlayback();
    chain.Stop();
    source.Rewind();
    return {};
}

} // namespace

std::string CheckRenderFiles(const std::string& input, const std::string& output) {
    // Standard output may itself be redirected into the input.
    const std::string written = output == platform::kStandardStream ? "/proc/self/fd/1" : output;
    if (input != platform::kStandardStream && platform::IsSameFile(input, written)) {
        return output + ": is the input file; the render would destroy it";
    }
    std::string error;
    RenderOutputTypeFor(output, error);
    return error;
}

namespace {

RenderResult RenderThroughChainOrThrow(ChainSlots& slots, const HostSettings& settings, AudioSource& source,
                                       const std::string& output, const RenderProgress& progress) {
    const int32_t blockPairs = settings.bufferPairs;
    if (std::string error = OpenSlots(slots, blockPairs); !error.empty()) {
        return Failed(0, error);
    }
    ChainControls controls;
    ApplyRunControls(controls, settings, source);
    ProcessingChain chain(slots, controls);
    OverlapAddSpectralStage spectralStage(slots, controls);
    if (!PrepareSpectralStage(spectralStage, chain, settings)) {
        slots.CloseAfterPlayback();
        return Failed(0, "out of memory for the spectral stage");
    }
    const ChainRun run(slots, chain);
    chain.Start(blockPairs);
    source.Start(blockPairs);

    RenderOutput file;
    RenderResult result = file.Create(output, source.sampleRate(), PlanFor(source))
                              ? Pump(chain, source, file, blockPairs, progress)
                              : Failed(CodeOf(MessageCode::OutputFileNotCreated), file.error());
    if (result.ok && !file.Finish()) {
        result = Failed(CodeOf(MessageCode::WriteError), file.error());
    }
    if (result.ok) {
        result.notice = file.notice();
    }
    return result;
}

RenderResult RenderFileOrThrow(HostSession& session, const HostSettings& settings, const RunOptions& options,
                               const RenderProgress& progress) {
    // Checked before anything is read or written.
    if (std::string error = CheckRenderFiles(options.input, options.output); !error.empty()) {
        return Failed(CodeOf(MessageCode::OutputFileNotCreated), error);
    }
    if (options.learn && options.input == platform::kStandardStream) {
        return Failed(0, "--learn needs the input by name, not - (standard input)");
    }
    AudioSource source;
    if (auto failure = StartRun(session, options, source)) {
        return Failed(failure->code, failure->text);
    }
    ChainSlots& slots = session.slots();
    if (options.learn) {
        if (std::string error = Learn(slots, settings, source, options); !error.empty()) {
            return Failed(0, error);
        }
    }
    RenderResult result = RenderThroughChainOrThrow(slots, settings, source, options.output, progress);
    if (!result.ok && result.failure.code == CodeOf(MessageCode::ReadError)) {
        result.failure.text = options.input + ": " + result.failure.text;
    }
    return result;
}

} // namespace

RenderResult RenderFile(HostSession& session, const HostSettings& settings,
                        const RunOptions& options, const RenderProgress& progress) {
    return WithoutExceptions(options.output, [&] { return RenderFileOrThrow(session, settings, options, progress); });
}

RenderResult RenderThroughChain(ChainSlots& slots, const HostSettings& settings, AudioSource& source,
                                const std::string& output, const RenderProgress& progress) {
    return WithoutExceptions(output, [&] { return RenderThroughChainOrThrow(slots, settings, source, output, progress); });
}

} // namespace lumisett::host
