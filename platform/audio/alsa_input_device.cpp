/*
 * Records 16-bit interleaved stereo from a named ALSA PCM without blocking. Open closes any
 * earlier PCM, checks the ring request, opens the device in nonblocking mode and hands it to
 * Configure. Configure fixes the format and rate, negotiates the period and buffer sizes and
 * starts capture at once. Available and Read then poll the PCM. An overrun or suspend is recovered
 * in place and reported as zero pairs, while any other error marks the device failed, so both
 * return kInputFailed until the next Open.
 */
#include "platform/audio/alsa_input_device.h"

#include "platform/audio/alsa_query.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>

namespace lumisett::platform {

AlsaInputDevice::AlsaInputDevice(std::string pcmName) : pcmName_(std::move(pcmName)) {}

AlsaInputDevice::~AlsaInputDevice() {
    Close();
}

bool AlsaInputDevice::SupportsRate(int32_t sampleRate) {
    return alsa::AcceptsRate(pcmName_, alsa::Direction::Capture, sampleRate);
}

bool AlsaInputDevice::Open(const InputStreamConfig& config) {
    Close();
    alsa::SilenceAlsaErrors();
    openError_.clear();
    failed_ = false;
    overruns_.store(0, std::memory_order_relaxed);
    // A bad request is rejected before the device is touched, which leaves pcm_ null.
    if (config.periodPairs <= 0 || config.periods < 2) {
        openError_ = "a ring of at least two periods is needed";
        return false;
    }
    // Opened nonblocking, so Read returns at once: an empty ring shows up as -EAGAIN and is
    // returned as zero pairs.
    const int opened = snd_pcm_open(&pcm_, pcmName_.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (opened < 0) {
        pcm_ = nullptr;
        openError_ = snd_strerror(opened);
        return false;
    }
    if (!Configure(config)) {
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
        return false;
    }
    return true;
}

// 16-bit stereo at exactly the rate asked for, the ring as near the configuration as the PCM
// allows; recording starts at once.
bool AlsaInputDevice::Configure(const InputStreamConfig& config) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>(config.periodPairs);
    // The wanted ring size in frames; for example, 1024 pairs in 4 periods asks for 4096.
    snd_pcm_uframes_t buffer = period * static_cast<snd_pcm_uframes_t>(config.periods);
    int error = snd_pcm_hw_params_any(pcm_, hw);
    if (error >= 0) error = snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (error >= 0) error = snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16_LE);
    if (error >= 0) error = snd_pcm_hw_params_set_channels(pcm_, hw, 2);
    if (error >= 0) error = snd_pcm_hw_params_set_rate(pcm_, hw, static_cast<unsigned>(config.sampleRate), 0);
    if (error < 0) {
        openError_ = "16-bit stereo at " + std::to_string(config.sampleRate) + " Hz refused: " + snd_strerror(error);
        return false;
    }
    int direction = 0;
    // The near-setters may change both sizes. Their results are ignored here, and the granted
    // values are read back after the parameters are installed.
    snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, &direction);
    snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer);
    error = snd_pcm_hw_params(pcm_, hw);
    if (error >= 0) error = snd_pcm_prepare(pcm_);
    if (error >= 0) error = snd_pcm_start(pcm_);
    if (error < 0) {
        openError_ = snd_strerror(error);
        return false;
    }
    snd_pcm_hw_params_get_period_size(hw, &period, &direction);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    periodFrames_ = static_cast<int32_t>(period);
    bufferFrames_ = static_cast<int32_t>(buffer);
    return true;
}

int32_t AlsaInputDevice::Failed() {
    // The flag stays set; only Open clears it.
    failed_ = true;
    return kInputFailed;
}

bool AlsaInputDevice::Recover(long error) {
    // An overrun is counted, and then the stream is prepared and restarted like any other
    // recovery.
    if (error == -EPIPE) {
        overruns_.fetch_add(1, std::memory_order_relaxed);
    } else if (error == -ESTRPIPE) {
        // Suspended: resume where the driver can, else start over. A resume still in progress
        // is tried again at the next read.
        const int resumed = snd_pcm_resume(pcm_);
        if (resumed == -EAGAIN) {
            return true;
        }
        // A completed resume needs no restart. A failed resume falls through to prepare and start.
        if (resumed == 0) {
            return true;
        }
    } else {
        return false;
    }
    return snd_pcm_prepare(pcm_) >= 0 && snd_pcm_start(pcm_) >= 0;
}

int32_t AlsaInputDevice::Available() {
    if (pcm_ == nullptr || failed_) {
        return kInputFailed;
    }
    const snd_pcm_sframes_t available = snd_pcm_avail(pcm_);
    if (available >= 0) {
        // Capped at the granted buffer size.
        return static_cast<int32_t>(std::min<snd_pcm_sframes_t>(available, bufferFrames_));
    }
    // A recovered error reports zero pairs, so the caller simply polls again.
    return Recover(available) ? 0 : Failed();
}

int32_t AlsaInputDevice::Read(int16_t* samples, int32_t pairs) {
    if (pcm_ == nullptr || failed_) {
        return kInputFailed;
    }
    if (pairs <= 0) {
        return 0;
    }
    const snd_pcm_sframes_t read = snd_pcm_readi(pcm_, samples, static_cast<snd_pcm_uframes_t>(pairs));
    if (read >= 0) {
        return static_cast<int32_t>(read);
    }
    if (read == -EAGAIN) {
        return 0;
    }
    return Recover(read) ? 0 : Failed();
}

void AlsaInputDevice::Close() {
    if (pcm_ != nullptr) {
        // Pending captured frames are dropped, not drained. Calling Close twice does nothing more,
        // because pcm_ is set to null.
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }
}

} // namespace lumisett::platform
