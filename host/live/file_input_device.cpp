/*
 * Plays a decoded file through the input-device interface. OpenFile opens the AudioSource and
 * keeps a reason when it refuses. Open requires the stream's rate to equal the file's, then starts
 * the source and the pacer with one shared capacity. Available reports what the pacer lets
 * through, or the whole capacity when unpaced. Read takes at most that much, rewinds and carries
 * on when looping, and tells the pacer what it delivered.
 */
#include "host/live/file_input_device.h"

#include "platform/file_io.h"

#include <algorithm>

namespace lumisett::host {

FileInputDevice::FileInputDevice(std::string path, const decoder::DecoderLibrary* decoder,
                                 platform::InputPacing pacing, platform::Clock& clock, AtTheEnd atTheEnd)
    : path_(std::move(path)), decoder_(decoder), pacing_(pacing), clock_(clock), atTheEnd_(atTheEnd) {}

SourceOpenResult FileInputDevice::OpenFile() {
    openError_.clear();
    const SourceOpenResult opened = source_.Open(path_, decoder_);
    if (opened == kSourceCannotOpen) {
        openError_ = path_ + ": " + platform::ReadErrorText(source_.openError());
    } else if (opened != kSourceOpened) {
        openError_ = path_ + ": not a file the player reads";
    }
    return opened;
}

bool FileInputDevice::SupportsRate(int32_t sampleRate) {
    // Opens the file on demand, so a rate query before Open already reads the file's rate; a file
    // that cannot be opened supports no rate.
    return (source_.isOpen() || OpenFile() == kSourceOpened) && sampleRate == source_.sampleRate();
}

bool FileInputDevice::Open(const platform::InputStreamConfig& config) {
    if (!source_.isOpen() && OpenFile() != kSourceOpened) {
        return false;
    }
    if (config.sampleRate != source_.sampleRate()) {
        openError_ = path_ + ": the file's rate is " + std::to_string(source_.sampleRate()) + " Hz, not " +
                     std::to_string(config.sampleRate);
        return false;
    }
    // A zero or negative value counts as 1: periodPairs 1024 and periods 4 give a capacity of 4096
    // pairs.
    capacity_ = std::max(1, config.periodPairs) * std::max(1, config.periods);
    source_.Start(capacity_);
    pacer_.Start(clock_.NowMicroseconds(), config.sampleRate, capacity_);
    open_ = true;
    ended_ = false;
    return true;
}

int32_t FileInputDevice::Available() {
    if (!open_ || source_.damaged()) {
        return platform::kInputFailed;
    }
    if (ended_) {
        return platform::kInputEnded;
    }
    return pacing_ == platform::InputPacing::Unpaced ? capacity_ : pacer_.Waiting(clock_.NowMicroseconds());
}

// Reads straight on at speed 1: the pairs of the file, without the silence that follows its
// end in a block.
int32_t FileInputDevice::ReadFromFile(int16_t* samples, int32_t pairs) {
    const int64_t unitBytes = 2 * source_.channels();
    const int64_t before = source_.position();
    source_.ReadBlock(samples, pairs, 0);
    if (!source_.endReached()) {
        return pairs;
    }
    // Only the pairs the source actually moved past count: an advance of 1000 with two channels is
    // 1000 / 4 = 250 pairs, clamped to 0..pairs.
    return static_cast<int32_t>(std::clamp<int64_t>((source_.position() - before) / unitBytes, 0, pairs));
}

int32_t FileInputDevice::Read(int16_t* samples, int32_t pairs) {
    const int32_t waiting = Available();
    if (waiting < 0) {
        return waiting;
    }
    // A negative request becomes 0, and one larger than what is waiting is cut to the waiting
    // count.
    const int32_t wanted = std::clamp(pairs, 0, waiting);
    if (wanted == 0) {
        return 0;
    }
    int32_t got = ReadFromFile(samples, wanted);
    // Looping: the beginning follows the end within the same read.
    while (atTheEnd_ == AtTheEnd::Loop && got < wanted && source_.endReached() && !source_.damaged()) {
        source_.RequestRewind(); // carried out by the next read, in this context
        // The buffer holds two samples per pair, so the rest of the read goes after the 2 × got
        // samples already filled.
        const int32_t more = ReadFromFile(samples + 2 * got, wanted - got);
        if (more == 0) {
            break; // an empty file
        }
        got += more;
    }
    if (source_.damaged()) {
        return platform::kInputFailed;
    }
    // Only Stop mode ends; a looping input never reports kInputEnded.
    ended_ = source_.endReached() && atTheEnd_ == AtTheEnd::Stop;
    // The pacer is charged with every pair delivered, those after a rewind included.
    pacer_.Take(got);
    return got;
}

void FileInputDevice::Close() {
    // The source is closed, so a later Open goes through OpenFile again.
    open_ = false;
    source_.Close();
}

} // namespace lumisett::host
