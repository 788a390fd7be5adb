#pragma once
// The installer's background music: "setup.ulx" from the setup folder, decoded by the
// decoder library "ulx3.so" of the setup folder on a worker thread and played through the
// audio layer in 10 buffers of 6 frames. Any missing piece (the library, one of its three
// entry points, the file, the device) means no music, silently.

#include <memory>
#include <string>

namespace lumisett::setup {

class SetupMusic {
public:
    SetupMusic();
    ~SetupMusic(); // Finish()es
    SetupMusic(const SetupMusic&) = delete;
    SetupMusic& operator=(const SetupMusic&) = delete;

    // Binds the library, opens the file and the device `deviceName` ("default" or an ALSA PCM,
    // "null" for the suite's null device), and starts the worker. False (and no music) when
    // any of them is missing.
    bool Start(const std::string& setupFolder, const std::string& deviceName);
    bool playing() const;

    // The end of the program: waits until every queued buffer has been played, then closes
    // the device and the decoder and unloads the library.
    void Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The device setup plays its music on: $LUMISETT_SETUP_DEVICE when set, else "default".
std::string SetupMusicDevice();

} // namespace lumisett::setup
