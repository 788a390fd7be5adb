// The live input's block taking: what the output asks for comes from the input in order, two
// cards that drift apart are held together by single dropped or repeated pairs, and a stalled
// or broken input is noticed.

#include "host/live/live_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lumisett::host {
namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kPeriod = 1024;
constexpr int32_t kPeriods = 3;

// A card whose clock runs `ratio` times the output's: between two of the output's blocks it
// records ratio·B pairs. Every pair carries its own number (left) so that the output shows
// which pairs were dropped or repeated. Its ring is as large as the live session makes it.
class DriftingInput final : public platform::InputDevice {
public:
    explicit DriftingInput(double ratio) : ratio_(ratio) {}

    // What the card records while the output plays one block.
    void Advance(int32_t blockPairs) {
        if (stalled_) return;
        arrivedExactly_ += ratio_ * blockPairs;
        const int64_t arrived = static_cast<int64_t>(arrivedExactly_);
        if (arrived - taken_ > capacity()) {
            ++overruns_;
            taken_ = arrived - capacity();
        }
        arrived_ = arrived;
    }
    void Stall(bool stalled) { stalled_ = stalled; }
    void Fail() { failed_ = true; }

    std::string name() const override { return "drifting"; }
    bool SupportsRate(int32_t) override { return true; }
    bool Open(const platform::InputStreamConfig&) override { return true; }
    std::string openError() const override { return {}; }
    int32_t Available() override {
        return failed_ ? platform::kInputFailed : static_cast<int32_t>(arrived_ - taken_);
    }
    int32_t Read(int16_t* samples, int32_t pairs) override {
        if (failed_) return platform::kInputFailed;
        const int32_t got = std::min(pairs, Available());
        for (int32_t i = 0; i < got; ++i) {
            samples[2 * i] = static_cast<int16_t>(taken_ + i);       // its number, wrapping
            samples[2 * i + 1] = static_cast<int16_t>(-(taken_ + i));
        }
        taken_ += got;
        return got;
    }
    int64_t overruns() const override { return overruns_; }
    void Close() override {}

private:
    static int32_t capacity() { return kPeriod * LiveInput::DevicePeriods(kPeriods); }
    double ratio_;
    double arrivedExactly_ = kPeriod; // the card starts a period ahead, as it does while the
    int64_t arrived_ = kPeriod;       // output's first buffer plays
    int64_t taken_ = 0;
    int64_t overruns_ = 0;
    bool stalled_ = false;
    bool failed_ = false;
};

struct Heard {
    std::vector<int16_t> left;   // the output's left channel, block after block
    std::vector<int64_t> correctionAt; // output pair index of every drop or repeat
};

// Plays `seconds` of output blocks of kPeriod pairs from `input`.
Heard Play(LiveInput& live, DriftingInput& input, double seconds) {
    Heard run;
    std::vector<int16_t> block(2 * kPeriod);
    int64_t corrections = 0;
    const int blocks = static_cast<int>(seconds * kRate / kPeriod);
    for (int b = 0; b < blocks; ++b) {
        input.Advance(kPeriod);
        live.ReadBlock(block.data(), kPeriod, 0);
        for (int32_t i = 0; i < kPeriod; ++i) {
            run.left.push_back(block[2 * static_cast<std::size_t>(i)]);
        }
        const int64_t now = live.droppedPairs() + live.repeatedPairs();
        if (now != corrections) {
            run.correctionAt.push_back(static_cast<int64_t>(b) * kPeriod);
            corrections = now;
        }
    }
    return run;
}

void StartOn(LiveInput& live, DriftingInput& input) {
    live.SetDevice(&input, kRate, kPeriod);
    live.Start(kPeriod);
}

// The pairs heard, after the silence of the start, are the input's pairs in order with single
// pairs left out (drops) or said twice (repeats); nothing else is changed.
void ExpectInputInOrder(const Heard& run, int64_t drops, int64_t repeats) {
    std::size_t first = 0;
    while (first < run.left.size() && run.left[first] == 0 && run.left[first + 1] != 1) ++first;
    ASSERT_LT(first, run.left.size());
    int64_t seenDrops = 0, seenRepeats = 0;
    for (std::size_t i = first + 1; i < run.left.size(); ++i) {
        const int step = static_cast<int16_t>(run.left[i] - run.left[i - 1]);
        if (step == 2) ++seenDrops;
        else if (step == 0) ++seenRepeats;
        else ASSERT_EQ(step, 1) << "at pair " << i;
    }
    EXPECT_EQ(seenDrops, drops);
    EXPECT_EQ(seenRepeats, repeats);
}

TEST(LiveInputDrift, CardsApartAreHeldTogetherBySingleCorrections) {
    struct Case {
        const char* what;
        double ratio;
        double seconds;
        bool spaced; // small enough a drift for one correction every two seconds
    } cases[] = {
        {"the same clock", 1.0, 120, true},
        {"input 8 ppm fast", 1.0 + 8e-6, 1200, true},
        {"input 8 ppm slow", 1.0 - 8e-6, 1200, true},
        {"input 0.05 % fast", 1.0005, 120, false},
        {"input 0.05 % slow", 0.9995, 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriftingInput input(c.ratio);
        LiveInput live;
        StartOn(live, input);
        const Heard run = Play(live, input, c.seconds);
        EXPECT_EQ(live.state(), LiveInputState::Running);
        EXPECT_EQ(live.underruns(), 0);
        EXPECT_EQ(input.overruns(), 0);
        ExpectInputInOrder(run, live.droppedPairs(), live.repeatedPairs());
        // Never more than the drift; never so few that the level strays a period.
        const double drift = std::abs(c.ratio - 1.0) * c.seconds * kRate;
        const int64_t corrections = live.droppedPairs() + live.repeatedPairs();
        EXPECT_LE(corrections, drift + 1);
        EXPECT_GE(corrections, drift - kPeriod);
        EXPECT_EQ(live.droppedPairs() > 0, c.ratio > 1.0);
        EXPECT_EQ(live.repeatedPairs() > 0, c.ratio < 1.0);
        if (c.spaced) {
            for (std::size_t i = 1; i < run.correctionAt.size(); ++i) {
                EXPECT_GE(run.correctionAt[i] - run.correctionAt[i - 1],
                          LiveInput::kCorrectionSpacingSeconds * kRate - kPeriod);
            }
        }
    }
}

TEST(LiveInputDrift, AStalledInputIsASilentShortBlockAndIsGatheredAgain) {
    DriftingInput input(1.0);
    LiveInput live;
    StartOn(live, input);
    Play(live, input, 1.0);
    input.Stall(true);
    const Heard stalled = Play(live, input, 0.2);
    EXPECT_GE(live.underruns(), 1);
    EXPECT_EQ(live.state(), LiveInputState::Gathering);
    EXPECT_EQ(stalled.left.back(), 0);
    input.Stall(false);
    const Heard after = Play(live, input, 1.0);
    EXPECT_EQ(live.state(), LiveInputState::Running);
    EXPECT_NE(after.left.back(), 0);
}

TEST(LiveInputDrift, ABrokenInputFailsAndGivesSilence) {
    DriftingInput input(1.0);
    LiveInput live;
    StartOn(live, input);
    Play(live, input, 0.5);
    input.Fail();
    const Heard after = Play(live, input, 0.1);
    EXPECT_EQ(live.state(), LiveInputState::Failed);
    for (int16_t sample : after.left) {
        ASSERT_EQ(sample, 0);
    }
}

TEST(LiveInputDrift, TheChannelModeAppliesToTheInput) {
    DriftingInput input(1.0);
    LiveInput live;
    StartOn(live, input);
    std::vector<int16_t> block(2 * kPeriod);
    for (int b = 0; b < 3; ++b) {
        input.Advance(kPeriod);
        live.ReadBlock(block.data(), kPeriod, 2); // left on both sides
    }
    for (int32_t i = 0; i < kPeriod; ++i) {
        ASSERT_EQ(block[2 * static_cast<std::size_t>(i)], block[2 * static_cast<std::size_t>(i) + 1]);
    }
    EXPECT_NE(block[2 * (kPeriod - 1)], 0);
}

} // namespace
} // namespace lumisett::host
