#pragma once
// The progress dialog's four steps on its 500 ms timer. Each tick advances a counter; at the
// counter values 1 to 4 that step runs (and its box is ticked when it succeeded); a failed step
// ends the sequence at once with failure; when the counter passes 5 the sequence ends with
// success. A tick that arrives while a step is still running does nothing.

#include <array>
#include <functional>

namespace lumisett::setup {

inline constexpr int kStepTimerMilliseconds = 500;

class StepSequence {
public:
    enum class State { Running, Succeeded, Failed };

    // `runStep(step)` runs step 1..4 and says whether it succeeded.
    StepSequence(std::array<const char*, 4> labels, std::function<bool(int step)> runStep);

    // One timer tick.
    State Tick();
    // Ticks until the end, as fast as the steps run (the unattended mode).
    State RunToEnd();

    State state() const { return state_; }
    const std::array<const char*, 4>& labels() const { return labels_; }
    // Whether step 1..4 has run and succeeded (its box is ticked).
    bool StepDone(int step) const;

private:
    std::array<const char*, 4> labels_;
    std::function<bool(int)> runStep_;
    std::array<bool, 4> done_{};
    int counter_ = 0;
    bool busy_ = false;
    State state_ = State::Running;
};

} // namespace lumisett::setup
