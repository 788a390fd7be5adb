/*
 * Runs the four install or uninstall steps one per tick: ticks 1 to 4 each run a step, tick 5 does
 * nothing, and tick 6 ends with success, unless a failing step ends the sequence first.
 */
#include "setup/core/step_sequence.h"

#include <utility>

namespace lumisett::setup {
namespace {

constexpr int kStepCount = 4;
// The counter value after which the sequence has ended well: one quiet tick after the last step.
constexpr int kLastCounter = 5;

} // namespace

StepSequence::StepSequence(std::array<const char*, 4> labels, std::function<bool(int step)> runStep)
    : labels_(labels), runStep_(std::move(runStep)) {}

StepSequence::State StepSequence::Tick() {
    // busy_ makes a tick that arrives while runStep is still running return unchanged, so a step
    // never runs twice or overlaps the next.
    if (state_ != State::Running || busy_) {
        return state_;
    }
    ++counter_;
    if (counter_ > kLastCounter) {
        state_ = State::Succeeded;
        return state_;
    }
    if (counter_ <= kStepCount) {
        busy_ = true;
        const bool succeeded = runStep_(counter_);
        busy_ = false;
        if (!succeeded) {
            state_ = State::Failed;
            return state_;
        }
        // done_ is set only after success, so a failed step leaves its box unticked.
        done_[counter_ - 1] = true;
    }
    return state_;
}

StepSequence::State StepSequence::RunToEnd() {
    // With every step succeeding, this loops six ticks.
    while (Tick() == State::Running) {
    }
    return state_;
}

bool StepSequence::StepDone(int step) const {
    return step >= 1 && step <= kStepCount && done_[step - 1];
}

} // namespace lumisett::setup
