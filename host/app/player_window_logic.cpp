/*
 * Formats the player window's texts and keeps its button faces in step with the Transport. Press,
 * SetMarker, ToggleLoop and MoveSpeedSlider pass each click to the transport and return the new
 * face or field text, and Tick polls the transport every 100 ms. Byte positions become seconds at
 * sampleRate × channels × 2 bytes per second, counted from the source's dataOffset. After the end
 * is heard, rewoundFrom_ keeps the source's end position, so the elapsed field and the slider show
 * the start until the source moves or a seek is pending.
 */
#include "host/app/player_window_logic.h"

#include "platform/decimal_text.h"

#include <algorithm>
#include <utility>

namespace lumisett::host {
namespace {

// 6039 s is 100 minutes and 39 seconds, so longer times all show as "100:39".
constexpr int kLongestShownSeconds = 6039; // 100:39, the widest the fields have room for

// Every button other than the three named falls through to 16, Play and Cue included; Press only
// asks for the four fast buttons.
float FastSpeedOf(TransportButton button) {
    switch (button) {
    case TransportButton::Back16: return -16.0f;
    case TransportButton::Back4: return -4.0f;
    case TransportButton::Forward4: return 4.0f;
    default: return 16.0f;
    }
}

} // namespace

const char* TransportButtonWord(TransportButton button) {
    switch (button) {
    case TransportButton::Play: return "play";
    case TransportButton::Cue: return "cue";
    case TransportButton::Back16: return "<<<";
    case TransportButton::Back4: return "<<";
    case TransportButton::Forward4: return ">>";
    case TransportButton::Forward16: return ">>>";
    }
    return "";
}

std::string MinutesAndSeconds(double seconds) {
    // Zero, negative and NaN times give 0, and fractions are cut off: 59.9 s shows as "00:59".
    const int whole = seconds > 0 ? static_cast<int>(std::min<double>(seconds, kLongestShownSeconds)) : 0;
    // "%.2d" pads to at least two digits but never cuts, so the capped 6039 gives "100:39".
    return platform::DecimalText("%.2d:%.2d", whole / 60, whole % 60);
}

std::string FileNameOf(const std::string& path) {
    // Only '/' counts as a separator, so a path ending in '/' gives an empty name.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InformationLine(const AudioSource& source, const std::string& path) {
    // The name goes in as it is: only the figures are formatted, so no name is ever cut short.
    const std::string name = " " + FileNameOf(path);
    const double kilohertz = source.sampleRate() / 1000.0;
    const char* channels = source.channels() == 1 ? "mono" : "stereo";
    switch (source.type()) {
    case SourceType::Crescor:
        return name + platform::DecimalText("   type: Crescor   freq: %.2fkHz   %s", kilohertz, channels);
    case SourceType::LayerIII: {
        const StreamInfo* info = source.streamInfo();
        // Without stream information the line shows "MPEG0" and "0kbit/s" rather than failing.
        const int version = info != nullptr ? info->version : 0;
        const int bitrate = info != nullptr ? static_cast<int>(info->bitrate) : 0;
        return name + platform::DecimalText("   MPEG%d   layer3   %dkbit/s   %.2fkHz   %s", version, bitrate,
                                            kilohertz, channels);
    }
    default:
        return name + platform::DecimalText("   type: wave   freq: %.2fkHz   %s", kilohertz, channels);
    }
}

PlayerWindowLogic::PlayerWindowLogic(Transport& transport, const AudioSource& source, std::string path)
    : transport_(transport), source_(source), informationLine_(InformationLine(source, path)) {
    // The reset runs before the duration is computed, so the window always opens with play pressed
    // and no markers.
    transport_.Reset();
    // Two bytes per sample; at 44100 Hz stereo that is 176400 bytes per second, and 1764000 data
    // bytes give 10 s. The max of 1 keeps a source reporting a rate or channel count of 0 from
    // dividing by zero.
    const double bytesPerSecond = std::max(1, source.sampleRate() * source.channels() * 2);
    durationSeconds_ = static_cast<double>(source.dataLength()) / bytesPerSecond;
}

void PlayerWindowLogic::Press(TransportButton button) {
    pressed_ = button;
    switch (button) {
    case TransportButton::Play: transport_.Play(); break;
    case TransportButton::Cue: transport_.Cue(); break;
    default: transport_.Fast(FastSpeedOf(button)); break;
    }
}

std::string PlayerWindowLogic::SetMarker(int index) {
    transport_.SetMarker(index);
    return markerText(index);
}

bool PlayerWindowLogic::ToggleLoop() {
    transport_.ToggleLoop();
    return transport_.loop();
}

std::string PlayerWindowLogic::MoveSpeedSlider(int position) {
    transport_.SpeedSlider(position);
    return speedText();
}

std::string PlayerWindowLogic::speedText() const {
    return platform::DecimalText("%4.2f", static_cast<double>(transport_.sliderSpeed()));
}

std::string PlayerWindowLogic::markerText(int index) const {
    return MinutesAndSeconds(SecondsOf(transport_.marker(index)));
}

double PlayerWindowLogic::SecondsOf(int64_t bytePosition) const {
    const double bytesPerSecond = std::max(1, source_.sampleRate() * source_.channels() * 2);
    // Subtracting dataOffset makes the first data byte 0 s; a marker before it gives a negative
    // time, which MinutesAndSeconds shows as 00:00.
    return static_cast<double>(bytePosition - source_.dataOffset()) / bytesPerSecond;
}

PlayerTickResult PlayerWindowLogic::Tick() {
    PlayerTickResult result;
    result.endHeard = transport_.Tick();
    // A read error is only reported together with the end, when the source that ended is damaged.
    result.readError = result.endHeard && source_.damaged();
    result.paused = transport_.paused();
    if (result.endHeard) {
        // The rewind reaches the source with its next block, which a pause may hold back: the
        // fields show the start at once, as the listener will hear it.
        rewoundFrom_ = source_.position();
    } else if (rewoundFrom_ >= 0 && source_.position() != rewoundFrom_) {
        // The source has left its end position, so the rewind has arrived and the real position is
        // shown again.
        rewoundFrom_ = -1;
    }
    result.elapsed = elapsedText();
    result.sliderPosition = sliderPosition();
    return result;
}

bool PlayerWindowLogic::ShowsStart() const {
    // A seek made since (while paused after the end) is shown instead.
    return rewoundFrom_ >= 0 && !transport_.seekPending();
}

std::string PlayerWindowLogic::elapsedText() const {
    return MinutesAndSeconds(ShowsStart() ? 0.0 : transport_.ElapsedSeconds());
}

int PlayerWindowLogic::sliderPosition() const {
    return ShowsStart() ? 0 : transport_.SliderPosition();
}

} // namespace lumisett::host
