// A plug-in made of the shared scaffold and nothing else of its own but a trivial block effect
// and an empty editor. Its editor writes a mark into the parameter record as it closes, so the
// saved file shows whether ExitEffect closed the editor before it saved the state: the mark is
// in the file only then.

#include "plugin_common/runtime/effect_base.h"
#include "plugin_common/scaffold/plugin_parts.h"
#include "plugin_common/ui/editor_holder.h"
#include "plugin_common/ui/plugin_editor.h"

#include <cstdint>
#include <string>

namespace {

using namespace lumisett::plugin;

// The record: magic, the closing mark at 4, reserved bytes, the editor rectangle at 16.
constexpr std::size_t kMarkOffset = 4;
constexpr std::uint32_t kClosedMark = 0xC105EDu; // tests/plugins/plugin_scaffold_test.cpp

const PluginIdentity kIdentity{
    .descriptor = {.name = "Probe", .status = "scaffold probe"},
    .parameters = {.fileName = "scaffold_probe.par", .size = 32, .magic = 0x50524F42u, .rectangleOffset = 16},
    .applyDefaults = nullptr,
    .helpFile = "scaffold_probe.hlp",
    .product = "Scaffold probe",
    .aboutMenuItem = "About the probe...",
    .aboutBlurb = "The shared exports alone.",
};

void DoNothing(std::int32_t /*mask*/, std::int32_t /*pairs*/, std::int16_t* /*block*/) {}

class ProbeEffect : public EffectBase {
public:
    EffectDescriptor* Init(std::int32_t* statusWord, std::string directory) {
        StartRuntime(kIdentity, statusWord, std::move(directory));
        initialised_ = true;
        return Describe(reinterpret_cast<EffectProcessRoutine>(&DoNothing));
    }
    bool Exit() {
        initialised_ = false;
        return Runtime().Finish();
    }
    bool initialised() const { return initialised_; }
    std::int32_t Open(std::int32_t /*blockPairs*/) { return 1; }
    void Process(std::int32_t /*mask*/, std::int32_t /*pairs*/, std::int16_t* /*block*/) noexcept {}

private:
    bool initialised_ = false;
};

class ProbeEditor : public PluginEditor {
public:
    explicit ProbeEditor(QWidget* owner) : PluginEditor(owner, SetupFromRuntime(QIcon())) { FinishOpening(); }

protected:
    // Part of the close action: what an editor hands back to the state as it closes.
    void StopOwnTimers() override { Runtime().record().SetU32(kMarkOffset, kClosedMark); }
};

} // namespace

namespace lumisett::plugin {

const PluginParts& ThisPlugin() {
    static constexpr PluginParts kParts =
        PartsWithEditor<ProbeEffect>([](QWidget* owner) -> PluginEditor* { return new ProbeEditor(owner); });
    return kParts;
}

} // namespace lumisett::plugin
