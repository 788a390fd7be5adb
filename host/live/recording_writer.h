#pragma once
// The two recordings of a live session, written at once: the raw input as it came from the
// input device, and the restored output as it went to the output device. The audio context
// hands blocks over through a lock-free queue per file and never touches a file; a writer
// thread empties the queues into the files.
//
// The files are written in place (not through a temporary file): a recording is valuable the
// moment it exists. Their headers are brought up to date every second or so and when the
// recording stops, so a file is valid with what was written up to then even after a crash.
// When a write fails (a full disk, the file-size limit) the writer stops both files at the
// last whole pair it wrote, completes their headers, and reports the failure; nothing more is
// taken from the queues. A WAV recording has no length limit of its own: its header keeps room
// for RF64's sizes from the start and becomes RF64 when the data passes the 4 GiB that the
// RIFF sizes can state (formats/rf64_header.h).
//
// Threads: Start, Stop and the queries run on one controlling thread (the window thread or the
// headless loop); PushRaw and PushRestored run in the audio context (one producer each), never
// block and never allocate.

#include "formats/rf64_header.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumisett::host {

enum class RecordingFormat { Wav, Flac };

// The format a file name asks for: ".wav" or ".flac" (any case); nothing for other names.
bool RecordingFormatFor(const std::string& path, RecordingFormat& format);

class RecordingWriter {
public:
    // A WAV recording turns RF64 when its data passes `wavDataLimit` bytes (what its RIFF sizes
    // can state, unless a test lowers it).
    explicit RecordingWriter(uint64_t wavDataLimit = formats::WavDataLimit(formats::WavHeaderKind::Reserved));
    ~RecordingWriter(); // stops a recording that still runs
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Creates both files (an empty path: that recording is not made), 16-bit stereo at
    // `sampleRate`, each of the type its name asks for (RecordingFormatFor); an existing file is
    // replaced. Each queue holds `queuePairs` pairs (a few seconds of audio is plenty). False,
    // with nothing left open and the reason in error(), when a name has another type or a file
    // cannot be created. Only while not recording.
    bool Start(const std::string& rawPath, const std::string& restoredPath, int32_t sampleRate,
               int32_t queuePairs);

    // Audio context: queue `pairs` interleaved sample pairs for the file. When the queue has no
    // room (the disk is far too slow) the pairs are dropped and counted. Nothing happens when
    // that file is not recorded or the writer has stopped or failed.
    void PushRaw(const int16_t* samples, int32_t pairs);
    void PushRestored(const int16_t* samples, int32_t pairs);

    // Writes what is queued, completes both files and ends the writer thread. True when both
    // files were written whole; after a failure false (the files stay valid up to the failure).
    bool Stop();

    bool recording() const;
    // Set by the writer thread when a write failed; the files are then already complete.
    bool failed() const;
    // "PATH: reason" of the failure.
    std::string error() const;
    // Pairs in each file so far (written to disk), and pairs dropped for want of queue room.
    int64_t rawPairsWritten() const;
    int64_t restoredPairsWritten() const;
    int64_t droppedPairs() const;
    // After Stop: the WAV recordings that passed what a RIFF header states and are RF64 now.
    std::vector<std::string> Rf64Files() const;

    struct State; // shared with the writer thread

private:
    std::unique_ptr<State> state_;
};

} // namespace lumisett::host
