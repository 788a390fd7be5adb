// Placeholder until the music worker lands.
#include "setup/music/setup_music.h"

#include <cstdlib>

namespace lumisett::setup {

struct SetupMusic::State {};

SetupMusic::SetupMusic() = default;
SetupMusic::~SetupMusic() { Finish(); }
bool SetupMusic::Start(const std::string&, const std::string&) { return false; }
bool SetupMusic::playing() const { return false; }
void SetupMusic::Finish() {}

std::string SetupMusicDevice() {
    const char* device = std::getenv("LUMISETT_SETUP_DEVICE");
    return device != nullptr && *device != '\0' ? device : "default";
}

} // namespace lumisett::setup
