// Seeking while playing: a move of the position slider, or a loop switched on away from the
// markers, is heard from the next block on, not after the queued ring has played out; while
// paused the move is shown at once and heard at the resume; a loop's own wrap drops nothing.

#include "platform/audio/null_output_device.h"
#include "platform/audio/simulated_clock.h"
#include "tests/host/engine/engine_fixture.h"

#include <mutex>
#include <thread>
#include <string>

namespace lumisett::host {
namespace {

constexpr int32_t kFileBlocks = 40;
constexpr int64_t kBytesPerPair = 4;

std::string NotificationName(const testing::TestParamInfo<bool>& mode) {
    return mode.param ? "ByWindow" : "ByFunction";
}

// The pairs [first, first + count) of a stereo recording.
std::vector<int16_t> PairsOf(const std::vector<int16_t>& samples, int64_t first, int64_t count) {
    return {samples.begin() + 2 * first, samples.begin() + 2 * (first + count)};
}

// Run with the handler on the device's side (by function) and on the window thread (by window).
class SeekTest : public EngineFixture, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        input = OpenRamp(kFileBlocks * kBlock);
        ASSERT_EQ(StartEngine({kBlock, kBuffers, notifyByWindow(), true}), kEngineStarted);
        transport.Reset();
    }

    bool notifyByWindow() const { return GetParam(); }

    // The device plays one buffer; by window, the window thread then runs the handler.
    bool PlayOne() {
        const bool played = device.PlayOne();
        if (notifyByWindow()) engine.RunPendingCompletions();
        return played;
    }

    // The block the device played last.
    std::vector<int16_t> LastPlayed() const {
        return {device.played.end() - 2 * kBlock, device.played.end()};
    }

    int64_t PairOf(int64_t bytePosition) const { return (bytePosition - source.dataOffset()) / kBytesPerPair; }
    double SecondsOf(int64_t pair) const { return static_cast<double>(pair) / 44100.0; }

    std::vector<int16_t> input;
};

TEST_P(SeekTest, TheSliderIsHeardFromTheNextBlockAndShownAtOnce) {
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(PlayOne());
    EXPECT_EQ(transport.PositionSlider(500), 500);
    const int64_t target = kFileBlocks * kBlock / 2; // in pairs
    EXPECT_DOUBLE_EQ(transport.ElapsedSeconds(), SecondsOf(target));
    EXPECT_EQ(transport.SliderPosition(), 500);

    ASSERT_TRUE(PlayOne()); // the buffer that was playing ends
    ASSERT_TRUE(PlayOne()); // and the next one already comes from the target
    EXPECT_EQ(LastPlayed(), PairsOf(input, target, kBlock));
    EXPECT_EQ(device.resets, 1);
    EXPECT_EQ(engine.pairsWritten() - engine.pairsPlayed(), kBuffers * kBlock); // a whole ring queued
    ASSERT_TRUE(PlayOne());
    EXPECT_EQ(LastPlayed(), PairsOf(input, target + kBlock, kBlock));
    EXPECT_FALSE(engine.bufferOverflow());
    EXPECT_FALSE(engine.stopRequest());
}

TEST_P(SeekTest, WhilePausedTheMoveIsShownAtOnceAndHeardAtTheResume) {
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(PlayOne());
    controls.pauseRequest = true;
    transport.Tick();
    ASSERT_TRUE(transport.paused());
    const int64_t readerBefore = source.position();

    transport.PositionSlider(500);
    const int64_t target = kFileBlocks * kBlock / 2;
    EXPECT_DOUBLE_EQ(transport.ElapsedSeconds(), SecondsOf(target));
    EXPECT_FALSE(PlayOne()); // the device stays halted
    transport.Tick();
    EXPECT_DOUBLE_EQ(transport.ElapsedSeconds(), SecondsOf(target));
    EXPECT_EQ(source.position(), readerBefore);

    transport.PauseButton(); // resume
    ASSERT_TRUE(PlayOne());
    EXPECT_EQ(LastPlayed(), PairsOf(input, target, kBlock)); // nothing of the old place first
    EXPECT_EQ(device.resets, 1);
    EXPECT_FALSE(engine.stopRequest());
}

TEST_P(SeekTest, TheLoopsWrapLetsTheQueuedEndOfTheLoopPlay) {
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(PlayOne());
    transport.SetMarker(0);
    transport.PositionSlider(0);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(PlayOne());
    transport.SetMarker(1);
    const int64_t low = PairOf(std::min(transport.marker(0), transport.marker(1)));
    const int64_t high = PairOf(std::max(transport.marker(0), transport.marker(1)));
    transport.ToggleLoop(); // the reader is inside the loop: no jump
    const int resets = device.resets;
    const auto heardFromStart = static_cast<std::ptrdiff_t>(device.played.size()) - 2 * 5 * kBlock;
    ASSERT_EQ(std::vector<int16_t>(device.played.begin() + heardFromStart, device.played.end()),
              PairsOf(input, 0, 5 * kBlock)); // the slider's move to the start was heard at once

    while (PairOf(source.position()) <= high) ASSERT_TRUE(PlayOne());
    const int64_t readerAtWrap = PairOf(source.position());
    transport.Tick();
    for (int i = 0; i < kBuffers + 2; ++i) ASSERT_TRUE(PlayOne());

    EXPECT_EQ(device.resets, resets);
    // Everything read before the wrap is heard, then the loop from its start.
    std::vector<int16_t> expected = PairsOf(input, 0, readerAtWrap);
    const auto again = PairsOf(input, low, 2 * kBlock);
    expected.insert(expected.end(), again.begin(), again.end());
    const std::vector<int16_t> heard(device.played.begin() + heardFromStart,
                                     device.played.begin() + heardFromStart + static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_EQ(heard, expected);
}

TEST_P(SeekTest, ALoopSwitchedOnAwayFromTheMarkersIsEnteredAtOnce) {
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(PlayOne());
    transport.SetMarker(0);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(PlayOne());
    transport.SetMarker(1);
    const int64_t low = PairOf(transport.marker(0));
    transport.PositionSlider(700);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PlayOne());
    const int resets = device.resets;

    transport.ToggleLoop();
    EXPECT_DOUBLE_EQ(transport.ElapsedSeconds(), SecondsOf(low));
    ASSERT_TRUE(PlayOne());
    ASSERT_TRUE(PlayOne());
    EXPECT_EQ(LastPlayed(), PairsOf(input, low, kBlock));
    EXPECT_EQ(device.resets, resets + 1);
}

INSTANTIATE_TEST_SUITE_P(EitherNotification, SeekTest, testing::Bool(),
                         NotificationName);

// The engine on the null device, which plays by a simulated clock on its own thread: what it
// plays after a seek is the target's audio from the very next buffer.
class NullDeviceSeekTest : public EngineFixture, public testing::WithParamInterface<bool> {
protected:
    // A little more than one period of kBlock pairs at 44100 Hz.
    static constexpr int64_t kStep = (int64_t{kBlock} * 1'000'000 + 44099) / 44100 + 1;

    NullDeviceSeekTest() {
        nullDevice.SetPlayedTap([this](const int16_t* pairs, int32_t count) {
            std::lock_guard lock(tapMutex);
            tapped.insert(tapped.end(), pairs, pairs + 2 * count);
        });
    }
    ~NullDeviceSeekTest() override { engine.Stop(); } // before the device goes

    // One period goes by; the device's thread has done all that was due when this returns.
    void PlayPeriod() {
        ASSERT_TRUE(simulated.WaitForSleepers());
        simulated.Advance(kStep);
        ASSERT_TRUE(simulated.WaitForSleepers());
        if (GetParam()) engine.RunPendingCompletions();
    }

    std::vector<int16_t> Tapped() {
        std::lock_guard lock(tapMutex);
        return tapped;
    }

    platform::SimulatedClock simulated;
    platform::NullOutputDevice nullDevice{platform::NullPacing::RealTime, simulated};
    std::mutex tapMutex;
    std::vector<int16_t> tapped;
};

TEST_P(NullDeviceSeekTest, TheFirstBufferAfterASeekComesFromTheTarget) {
    const auto input = OpenRamp(kFileBlocks * kBlock);
    ASSERT_EQ(engine.Start(nullDevice, {kBlock, kBuffers, GetParam(), true}, &waker), kEngineStarted);
    transport.Reset();
    for (int i = 0; i < 6; ++i) PlayPeriod();
    ASSERT_EQ(Tapped().size(), 2u * 6 * kBlock);

    transport.PositionSlider(750);
    const int64_t target = kFileBlocks * kBlock * 3 / 4;
    PlayPeriod(); // the buffer playing at the move ends: the ring is dropped and refilled
    PlayPeriod();
    PlayPeriod();
    engine.Stop();

    const auto all = Tapped();
    ASSERT_EQ(all.size(), 2u * 9 * kBlock);
    EXPECT_EQ(std::vector<int16_t>(all.end() - 4 * kBlock, all.end()), PairsOf(input, target, 2 * kBlock));
    EXPECT_FALSE(engine.bufferOverflow());
}

INSTANTIATE_TEST_SUITE_P(EitherNotification, NullDeviceSeekTest, testing::Bool(),
                         NotificationName);

// The device's thread refills flat out while the window thread seeks, and pauses and resumes
// with a seek in between (the resume resets the device, perhaps while a completion runs): no
// buffer is ever refused, so playback never stops, and under ThreadSanitizer nothing races.
class FlatOutSeekTest : public EngineFixture {
protected:
    ~FlatOutSeekTest() override { engine.Stop(); } // before the device goes

    // Waits, with a generous bound, until the device's thread has refilled `count` more buffers.
    bool Refilled(int count) {
        const int64_t until = engine.pairsWritten() + int64_t{count} * kBlock;
        for (int spins = 0; spins < 20'000'000; ++spins) {
            if (engine.pairsWritten() >= until || engine.stopRequest()) return true;
            std::this_thread::yield();
        }
        return false;
    }

    platform::NullOutputDevice flatOut{platform::NullPacing::AsFastAsPossible};
};

TEST_F(FlatOutSeekTest, SeeksPausesAndResumesNeverStopPlayback) {
    OpenRamp(kFileBlocks * kBlock);
    ASSERT_EQ(engine.Start(flatOut, {kBlock, kBuffers, false, false}, &waker), kEngineStarted);
    transport.Reset();
    for (int round = 0; round < 60; ++round) {
        transport.PositionSlider(round * 347 % 1000);
        if (round % 3 == 0) {
            engine.PauseDevice();
            engine.RequestSeek(source.dataOffset() + round * 4 * kBlock);
            engine.RestartDevice();
        }
        ASSERT_TRUE(Refilled(2));
    }
    EXPECT_FALSE(engine.stopRequest());
}

} // namespace
} // namespace lumisett::host
