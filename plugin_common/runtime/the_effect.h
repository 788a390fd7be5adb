#pragma once
// The one instance of a plug-in's effect. Each plug-in library links its own copy of the
// runtime with hidden symbols, so every plug-in has exactly one instance of its own type.

namespace lumisett::plugin {

// At namespace scope rather than as a function-local static: DoEffect reaches the instance
// from the audio context, where a local static would cost an initialisation guard per call.
template <typename Effect>
inline Effect g_theEffect{};

template <typename Effect>
Effect& TheEffect() noexcept {
    return g_theEffect<Effect>;
}

} // namespace lumisett::plugin
