/*
 * Loads, runs and unloads the plug-ins in the four chain slots, all on the window thread.
 * SelectionChanged turns a list choice into UnloadSlot followed by LoadIntoSlot. LoadIntoSlot
 * binds the library's exports, calls InitEffect and reads the descriptor in its full or short
 * form. It turns away a kind that lacks its entry points, and only then fills the slot's atomics
 * and publishes the slot by storing `open`. Retiring a slot clears `open` and waits on the
 * activity gate before CloseEffect, ExitEffect and the library unload, so no block calls into a
 * plug-in being torn down.
 */
#include "host/plugins/chain_slots.h"

#include <cstring>

namespace lumisett::host {
namespace {

bool ValidSlot(int slot) {
    return slot >= 0 && slot < kSlotCount;
}

bool ValidKind(int32_t kind) {
    return kind >= KIND_ANALYZER && kind <= KIND_BLOCK_POST;
}

// memcpy reads the four bytes at any offset without an aligned int32_t access, so a short-form
// descriptor's fields need not line up with EffectDescriptor's members.
int32_t ReadInt32At(const EffectDescriptor* descriptor, std::size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(descriptor) + offset, sizeof value);
    return value;
}

// The kind decides which entry points the host calls through; a plug-in that lacks one of
// them cannot take part in the chain.
bool HasEntryPointsOfKind(const BoundEffect& effect, int32_t kind) {
    // An analyzer is driven only through TransEff and TransData and needs both; every other valid
    // kind needs DoEffect alone.
    if (kind == KIND_ANALYZER) {
        return effect.transEff != nullptr && effect.transData != nullptr;
    }
    return effect.doEffect != nullptr;
}

// The descriptor's name, at most 19 characters even when a plug-in forgot the terminator.
std::string_view DescriptorName(const ChainSlot& slot) {
    if (slot.shortForm || slot.descriptor == nullptr) {
        return {};
    }
    const char* name = slot.descriptor->name;
    return std::string_view(name, strnlen(name, sizeof slot.descriptor->name - 1));
}

} // namespace

ChainSlots::ChainSlots(PluginRegistry& registry, std::string pluginDirectory, int32_t* statusWord)
    : registry_(registry), pluginDirectory_(std::move(pluginDirectory)), statusWord_(statusWord) {
    // Each slot starts at the registry's none index as it stands now; with 5 entries, every slot
    // starts at 5.
    for (ChainSlot& slot : slots_) {
        slot.registryIndex = registry_.noneIndex();
    }
}

ChainSlots::~ChainSlots() {
    ExitAll();
}

int ChainSlots::SelectionChanged(int slot, int listIndex) {
    if (!ValidSlot(slot)) {
        return registry_.noneIndex();
    }
    ChainSlot& target = At(slot);
    const int none = registry_.noneIndex();
    // An index past none or below zero keeps the current choice; with none at 5, both 6 and -1
    // return what the slot holds.
    if (listIndex < 0 || listIndex > none) {
        return target.registryIndex;
    }
    const bool chooseNone = listIndex == none;
    // This also catches choosing the entry the slot already holds, so a repeated selection does
    // not reload it.
    if (!chooseNone && registry_.entries()[static_cast<std::size_t>(listIndex)].inUse) {
        // Already loaded, here or in another slot: one entry sits in one slot only.
        return target.registryIndex;
    }
    // The slot is emptied first; when the load below fails, ReleaseLibrary has put registryIndex
    // back to none, and the list shows none.
    UnloadSlot(slot);
    if (chooseNone) {
        return none;
    }
    LoadIntoSlot(slot, listIndex);
    return target.registryIndex;
}

bool ChainSlots::UseClicked(int slot, bool checked) {
    // A box on an empty slot always reads unchecked.
    if (!ValidSlot(slot) || !At(slot).loaded()) {
        return false;
    }
    At(slot).on.store(checked, std::memory_order_relaxed);
    return checked;
}

void ChainSlots::OpenPressed(int slot) {
    if (ValidSlot(slot) && At(slot).loaded() && At(slot).effect.openEffWindow != nullptr) {
        At(slot).effect.openEffWindow(ownerWindow_);
    }
}

bool ChainSlots::BindAndInitialise(ChainSlot& target, int registryIndex) {
    const RegistryEntry& entry = registry_.entries()[static_cast<std::size_t>(registryIndex)];
    // The library path is the directory, which ends with "/", plus the base name and ".so".
    target.library = platform::DynamicLibrary::Open(pluginDirectory_ + entry.baseName + ".so");
    if (!target.library) {
        return false;
    }
    const platform::DynamicLibrary& library = *target.library;
    BoundEffect& effect = target.effect;
    effect.initEffect = library.Function<InitEffectFn>("InitEffect");
    effect.exitEffect = library.Function<ExitEffectFn>("ExitEffect");
    effect.openEffWindow = library.Function<OpenEffWindowFn>("OpenEffWindow");
    effect.closeEffWindow = library.Function<CloseEffWindowFn>("CloseEffWindow");
    effect.openEffect = library.Function<OpenEffectFn>("OpenEffect");
    effect.closeEffect = library.Function<CloseEffectFn>("CloseEffect");
    effect.doEffect = library.Function<DoEffectFn>("DoEffect");
    effect.transEff = library.Function<TransEffFn>("TransEff");
    effect.transData = library.Function<TransDataFn>("TransData");
    effect.setEffectParam = library.Function<SetEffectParamFn>("SetEffectParam");
    effect.effectParamError = library.Function<EffectParamErrorFn>("EffectParamError");
    effect.doEffectAhead = library.Function<DoEffectAheadFn>("DoEffectAhead");
    effect.setListenerLag = library.Function<SetListenerLagFn>("SetListenerLag");
    // Only InitEffect is required here; other missing exports stay null and are checked where they
    // are called.
    if (effect.initEffect == nullptr) {
        return false;
    }
    // A null descriptor counts as a refusal, and the caller then releases the library without
    // calling ExitEffect.
    target.descriptor = effect.initEffect(statusWord_, EFFECT_HOST_KMAX);
    return target.descriptor != nullptr;
}

DescriptorValues ChainSlots::ReadDescriptor(const EffectDescriptor* descriptor) {
    DescriptorValues values;
    // Without the magic in the first four bytes the descriptor is the short form, and its fields
    // are read at fixed offsets.
    values.shortForm = std::memcmp(descriptor->magic, EFFECT_DESCRIPTOR_MAGIC, 4) != 0;
    if (values.shortForm) {
        values.latency = ReadInt32At(descriptor, EFFECT_SHORT_FORM_LATENCY_OFFSET);
        values.kind = ReadInt32At(descriptor, EFFECT_SHORT_FORM_KIND_OFFSET);
        values.spectral = ReadInt32At(descriptor, EFFECT_SHORT_FORM_SPECTRAL_OFFSET);
    } else {
        values.latency = descriptor->latency;
        values.kind = descriptor->kind;
        values.spectral = descriptor->spectral;
    }
    return values;
}

bool ChainSlots::LoadIntoSlot(int slot, int registryIndex) {
    // The none index fails the range check, as does an occupied slot or an entry already loaded
    // elsewhere.
    if (!ValidSlot(slot) || registryIndex < 0 || registryIndex >= registry_.count() ||
        At(slot).loaded() || registry_.entries()[static_cast<std::size_t>(registryIndex)].inUse) {
        return false;
    }
    ChainSlot& target = At(slot);
    if (!BindAndInitialise(target, registryIndex)) {
        // ReleaseLibrary also clears the partly bound entry points, so the slot reads as empty
        // again.
        ReleaseLibrary(target);
        return false;
    }
    const DescriptorValues values = ReadDescriptor(target.descriptor);
    const int32_t kind = values.kind;
    if (!ValidKind(kind) || !HasEntryPointsOfKind(target.effect, kind)) {
        // It accepted InitEffect, so it gets the ExitEffect that balances it.
        if (target.effect.exitEffect != nullptr) {
            target.effect.exitEffect();
        }
        ReleaseLibrary(target);
        return false;
    }

    // Only an accepted plug-in's values become visible to the chain.
    target.shortForm = values.shortForm;
    target.latency = values.latency;
    target.kind = values.kind;
    target.spectral = values.spectral;
    // The entry is marked in use only after the plug-in is accepted, so a rejected one can be
    // chosen again.
    registry_.entries()[static_cast<std::size_t>(registryIndex)].inUse = true;
    target.registryIndex = registryIndex;
    target.on.store(true);
    if (kind == KIND_ANALYZER) {
        // A later analyzer takes over this binding from an earlier one.
        analyzerSlot_ = slot;
        transEff_ = target.effect.transEff;
    }
    if (playbackRunning() && target.effect.openEffect != nullptr) {
        // Publishes the slot to the chain: every field above is written before `open`.
        target.open.store(target.effect.openEffect(playbackBlockPairs_), std::memory_order_release);
    }
    // A spectral plug-in is announced only when an analyzer is bound to hear it.
    if (kind == KIND_ANALYZER || (kind == KIND_SPECTRAL && transEff_ != nullptr)) {
        AnnounceNames();
    }
    if (kind == KIND_ANALYZER) {
        // TransData becomes visible to the chain only after the analyzer has received the names.
        transData_.store(target.effect.transData, std::memory_order_release);
    }
    if (target.effect.openEffWindow != nullptr) {
        target.effect.openEffWindow(ownerWindow_);
    }
    return true;
}

void ChainSlots::UnloadSlot(int slot) {
    if (!ValidSlot(slot) || !At(slot).loaded()) {
        return;
    }
    ChainSlot& target = At(slot);
    // The editor is closed before anything else of the plug-in.
    if (target.effect.closeEffWindow != nullptr) {
        target.effect.closeEffWindow();
    }
    if (analyzerSlot_ == slot) {
        // The analyzer binding is dropped before the wait, so passes that start afterwards read a
        // null TransData.
        analyzerSlot_ = -1;
        transEff_ = nullptr;
        transData_.store(nullptr);
    }
    // exchange reads and clears the flag in one step; the old value tells whether a CloseEffect is
    // owed.
    const bool wasOpen = target.open.exchange(0) != 0;
    // Waits out any pass that began before `open` was cleared; after this no block calls the
    // plug-in.
    activity_.WaitUntilNoPass();
    if (wasOpen && target.effect.closeEffect != nullptr) {
        target.effect.closeEffect();
    }
    if (target.effect.exitEffect != nullptr) {
        target.effect.exitEffect();
    }
    // Must precede ReleaseLibrary, which overwrites registryIndex with none.
    registry_.entries()[static_cast<std::size_t>(target.registryIndex)].inUse = false;
    // Read before ReleaseLibrary resets kind to KIND_BLOCK_PRE.
    const bool wasSpectral = target.kind.load() == KIND_SPECTRAL;
    ReleaseLibrary(target);
    if (wasSpectral && transEff_ != nullptr) {
        AnnounceNames(); // the analyzer no longer lists it
    }
}

bool ChainSlots::SetEffectParam(int slot, const char* key, const char* value) {
    // Cleared first, so an accepted value leaves no refusal behind.
    lastRefusal_.clear();
    if (!ValidSlot(slot) || !At(slot).loaded() || At(slot).effect.setEffectParam == nullptr) {
        return false;
    }
    const BoundEffect& effect = At(slot).effect;
    // Only a return of 1 is an acceptance; any other value is a refusal.
    if (effect.setEffectParam(key, value) == 1) {
        return true;
    }
    if (effect.effectParamError != nullptr) {
        char reason[256] = {};
        effect.effectParamError(reason, sizeof reason);
        lastRefusal_ = reason;
    }
    return false;
}

void ChainSlots::AnnounceNames() {
    if (transEff_ == nullptr) {
        return;
    }
    // The zeroed buffer supplies each name's terminator; with the names "ab" and "cde", used goes
    // 0, 3, 7 and count ends at 2.
    char buffer[kAnnounceBufferSize] = {};
    std::size_t used = 0;
    int32_t count = 0;
    for (const ChainSlot& current : slots_) {
        const int32_t kind = current.kind.load();
        if (!current.loaded() || (kind != KIND_SPECTRAL && kind != KIND_ANALYZER)) {
            continue;
        }
        // A short-form plug-in has no name; it still holds its position in the stage.
        std::string_view name = DescriptorName(current);
        // Stops at the first name that does not fit in 204 bytes together with its terminator; the
        // names after it are neither copied nor counted.
        if (used + name.size() + 1 > sizeof buffer) {
            break;
        }
        name.copy(buffer + used, name.size());
        used += name.size() + 1;
        ++count;
    }
    // Called even with a count of zero, so the analyzer also learns that no name remains.
    transEff_(count, buffer);
}

void ChainSlots::OpenForPlayback(int32_t blockPairs) {
    // Stored before opening, so a plug-in loaded during playback is opened with the same block
    // size.
    playbackBlockPairs_ = blockPairs;
    for (ChainSlot& current : slots_) {
        // A slot that is already open is not opened twice.
        if (current.loaded() && current.open.load() == 0 && current.effect.openEffect != nullptr) {
            current.open.store(current.effect.openEffect(blockPairs), std::memory_order_release);
        }
    }
}

void ChainSlots::CloseAfterPlayback() {
    // Reset first, so playbackRunning() is false from here on.
    playbackBlockPairs_ = 0;
    std::array<bool, kSlotCount> wasOpen{};
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        // Every flag is cleared before a single wait that covers all slots.
        wasOpen[i] = slots_[i].open.exchange(0) != 0;
    }
    activity_.WaitUntilNoPass();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (wasOpen[i] && slots_[i].effect.closeEffect != nullptr) {
            slots_[i].effect.closeEffect();
        }
    }
}

void ChainSlots::ExitAll() {
    // Guards against a second run when the destructor follows an explicit ExitAll.
    if (exited_) {
        return;
    }
    exited_ = true;
    // The caller stops playback first; a slot still open is closed before it is shut down.
    CloseAfterPlayback();
    for (ChainSlot& current : slots_) {
        if (current.loaded() && current.effect.exitEffect != nullptr) {
            current.effect.exitEffect();
        }
    }
}

bool ChainSlots::AnySpectralLoaded() const {
    // Either thread: only the atomic flag is read; an empty slot's flag is 0.
    for (const ChainSlot& current : slots_) {
        if (current.spectral.load(std::memory_order_relaxed) != 0) {
            return true;
        }
    }
    return false;
}

void ChainSlots::ReleaseLibrary(ChainSlot& target) {
    // Returns the slot to its constructed state, which is why callers read anything they still
    // need from it first.
    target.library.reset();
    target.effect = {};
    target.descriptor = nullptr;
    target.shortForm = false;
    target.registryIndex = registry_.noneIndex();
    target.on.store(false);
    target.open.store(0);
    target.latency.store(0);
    target.kind.store(KIND_BLOCK_PRE);
    target.spectral.store(0);
}

} // namespace lumisett::host
