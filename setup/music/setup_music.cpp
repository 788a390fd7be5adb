#include "setup/music/setup_music.h"

#include "decoder/ulx3_api.h"
#include "platform/audio/device_catalog.h"
#include "platform/dynamic_library.h"
#include "setup/core/setup_texts.h"
#include "setup/music/music_player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>

namespace lumisett::setup {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long the end of setup waits for the music. The tune plays to its end, but nobody should
// look at an empty screen for long: at most the rest of the stream as it announced its length,
// plus some slack for the device's latency, and never more than 30 s (the tune is 18 s). A
// stream that announces no length, or a device that stops handing buffers back, ends there.
constexpr auto kFinishSlack = 3s;
constexpr auto kFinishCap = 30s;

// The decoder library holds one stream per process: only one SetupMusic plays at a time.
std::atomic<bool> g_streamInUse{false};

Clock::duration StreamLength(const StreamInfo& info) {
    if (info.totalSamples <= 0 || info.sampleRate <= 0) {
        return kFinishCap;
    }
    const auto micros = static_cast<int64_t>(info.totalSamples) * 1'000'000 / info.sampleRate;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(micros));
}

} // namespace

struct SetupMusic::State {
    std::unique_ptr<platform::DynamicLibrary> library;
    ExitUlxFn exitUlx = nullptr;
    bool streamOpen = false;
    std::unique_ptr<platform::OutputDevice> device;
    std::unique_ptr<MusicPlayer> player;
    Clock::time_point expectedEnd;

    // Binds the decoder, opens the tune and the device and starts playing. False at the first
    // piece that is missing; the destructor then undoes what was done.
    bool Begin(const std::string& setupFolder, const std::string& deviceName) {
        library = platform::DynamicLibrary::Open(setupFolder + "/" + kDecoderLibraryFile);
        if (!library) {
            return false;
        }
        const auto initUlx = library->Function<InitUlxFn>("InitUlx");
        const auto ulx = library->Function<UlxFn>("Ulx");
        exitUlx = library->Function<ExitUlxFn>("ExitUlx");
        if (initUlx == nullptr || ulx == nullptr || exitUlx == nullptr) {
            return false;
        }
        // The tune is taken from the setup folder, wherever setup was started from.
        const std::string musicFile = setupFolder + "/" + kMusicFileName;
        streamOpen = true; // closed again even when opening fails half-way
        StreamInfo* info = nullptr;
        if (initUlx(musicFile.c_str(), &info) != ULX3_OK || info == nullptr || !MusicPlayer::Playable(*info)) {
            return false;
        }
        device = platform::CreateOutputDevice(deviceName);
        if (!device) {
            return false;
        }
        player = std::make_unique<MusicPlayer>(ulx, *info, *device);
        expectedEnd = Clock::now() + StreamLength(*info);
        return player->Start();
    }

    // Everything that was set up, in the reverse order.
    ~State() {
        if (player) {
            player->Stop(); // the worker is gone before the decoder closes
            player.reset();
        }
        device.reset();
        if (streamOpen && exitUlx != nullptr) {
            exitUlx();
        }
        library.reset();
    }
};

SetupMusic::SetupMusic() = default;

SetupMusic::~SetupMusic() {
    Finish();
}

bool SetupMusic::Start(const std::string& setupFolder, const std::string& deviceName) {
    if (state_ || g_streamInUse.exchange(true)) {
        return false;
    }
    auto state = std::make_unique<State>();
    if (!state->Begin(setupFolder, deviceName)) {
        state.reset();
        g_streamInUse.store(false);
        return false;
    }
    state_ = std::move(state);
    return true;
}

bool SetupMusic::playing() const {
    return state_ && !state_->player->Played();
}

void SetupMusic::Finish() {
    if (!state_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    const Clock::duration rest = std::max<Clock::duration>(state_->expectedEnd - now, Clock::duration::zero());
    state_->player->WaitUntilPlayed(now + std::min<Clock::duration>(rest + kFinishSlack, kFinishCap));
    state_.reset();
    g_streamInUse.store(false);
}

std::string SetupMusicDevice() {
    const char* device = std::getenv("LUMISETT_SETUP_DEVICE");
    return device != nullptr && *device != '\0' ? device : "default";
}

} // namespace lumisett::setup
