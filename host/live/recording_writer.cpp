#include "host/live/recording_writer.h"

#include "formats/rf64_header.h"
#include "platform/file_io.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "samples are written as they lie");

namespace lumisett::host {

namespace {

constexpr int64_t kBytesPerPair = 4;
constexpr int kChannels = 2;
// A WAV recording's length is not known while it grows: its header keeps room for RF64's ds64
// chunk from the start, so it turns into RF64 in place when the data passes 4 GiB.
constexpr auto kWavHeaderKind = formats::WavHeaderKind::Reserved;
constexpr auto kWavHeaderSize = static_cast<off_t>(formats::WavHeaderSize(kWavHeaderKind));
// How often the writer thread looks at the queues, and how often the WAV headers are brought
// up to date with the data behind them.
constexpr auto kWakeInterval = std::chrono::milliseconds(20);
constexpr auto kHeaderInterval = std::chrono::seconds(1);
// At most this many pairs go to the file in one write, so a deep queue is written in pieces.
constexpr int64_t kMaxPairsPerWrite = 16384;
// The highest rate a FLAC stream header can state (in tens of hertz).
constexpr int32_t kMaxFlacRate = 655350;

// Writes all of `bytes` at `offset` (or, with offset -1, at the end); false with errno set
// when the disk, the file-size limit or the device stops it. A short write that makes no
// progress counts as a full disk.
bool WriteAll(int fd, const uint8_t* bytes, int64_t count, off_t offset, int64_t& written) {
    written = 0;
    while (written < count) {
        const auto piece = static_cast<std::size_t>(count - written);
        const ssize_t n = offset < 0 ? ::write(fd, bytes + written, piece)
                                     : ::pwrite(fd, bytes + written, piece, offset + written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        written += n;
    }
    return true;
}

// Pairs in the FLAC audio frame that `bytes` begins with; 0 for anything else (the stream's
// metadata). The block size is coded in the frame header: directly for the common sizes, or
// in one or two bytes after the UTF-8 coded frame number (the short last frame).
int64_t FlacFramePairs(const uint8_t* bytes, int64_t count) {
    if (count < 6 || bytes[0] != 0xFF || (bytes[1] & 0xFE) != 0xF8) {
        return 0;
    }
    const int code = bytes[2] >> 4;
    if (code == 1) {
        return 192;
    }
    if (code >= 2 && code <= 5) {
        return int64_t{576} << (code - 2);
    }
    if (code >= 8) {
        return int64_t{256} << (code - 8);
    }
    if (code != 6 && code != 7) {
        return 0;
    }
    const int numberLength = (bytes[4] & 0x80) == 0 ? 1 : std::countl_one(bytes[4]);
    const int64_t at = 4 + numberLength;
    if (code == 6) {
        return at < count ? bytes[at] + 1 : 0;
    }
    return at + 1 < count ? ((bytes[at] << 8) | bytes[at + 1]) + 1 : 0;
}

// A write past the file-size limit must fail with EFBIG like a full disk, not end the program.
void LetFileSizeLimitFailWrites() {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        ::signal(SIGXFSZ, SIG_IGN);
    }
}

// One queue of sample pairs from one producer (the audio context) to one consumer (the writer
// thread). The producer never waits, locks or allocates: a push that does not fit is dropped
// whole, so the file holds whole blocks in the order they came.
class SampleQueue {
public:
    // Controlling thread, while closed. Throws std::bad_alloc.
    void Allocate(int64_t capacityPairs) {
        // Zeroed on purpose: every page is touched now, not first in the audio context.
        samples_ = std::make_unique<int16_t[]>(static_cast<std::size_t>(capacityPairs * 2));
        capacity_ = capacityPairs;
        written_.store(0, std::memory_order_relaxed);
        read_.store(0, std::memory_order_relaxed);
    }
    void Release() {
        samples_.reset();
        capacity_ = 0;
    }
    void Open() { open_.store(true); }
    // Any thread: later pushes are ignored. A push already past the check may still finish.
    void Refuse() { open_.store(false); }
    // Controlling thread, after Refuse: returns once no producer is inside Push, so the
    // storage may go. Both sides use sequentially consistent order on open_ and pushing_: a
    // producer either sees the queue refused or is seen here.
    void WaitForProducer() const {
        while (pushing_.load() != 0) {
            std::this_thread::yield();
        }
    }

    // Producer. Adds the pairs to `dropped` when they do not fit.
    void Push(const int16_t* samples, int32_t pairs, std::atomic<int64_t>& dropped) {
        if (samples == nullptr || pairs <= 0) {
            return;
        }
        pushing_.fetch_add(1);
        if (open_.load()) {
            if (!TryPush(samples, pairs)) {
                dropped.fetch_add(pairs, std::memory_order_relaxed);
            }
        }
        pushing_.fetch_sub(1);
    }

    int64_t capacity() const { return capacity_; }

    // Consumer: the pairs waiting in one contiguous piece (the rest follows after Consume).
    const int16_t* Readable(int64_t& pairs) const {
        const int64_t read = read_.load(std::memory_order_relaxed);
        const int64_t waiting = written_.load(std::memory_order_acquire) - read;
        const int64_t at = read % capacity_;
        pairs = std::min({waiting, capacity_ - at, kMaxPairsPerWrite});
        return samples_.get() + at * 2;
    }
    void Consume(int64_t pairs) {
        read_.store(read_.load(std::memory_order_relaxed) + pairs, std::memory_order_release);
    }

private:
    bool TryPush(const int16_t* samples, int32_t pairs) {
        const int64_t written = written_.load(std::memory_order_relaxed);
        const int64_t room = capacity_ - (written - read_.load(std::memory_order_acquire));
        if (pairs > room) {
            return false;
        }
        const int64_t at = written % capacity_;
        const int64_t first = std::min<int64_t>(pairs, capacity_ - at);
        std::memcpy(samples_.get() + at * 2, samples, static_cast<std::size_t>(first) * kBytesPerPair);
        std::memcpy(samples_.get(), samples + first * 2, static_cast<std::size_t>(pairs - first) * kBytesPerPair);
        written_.store(written + pairs, std::memory_order_release);
        return true;
    }

    std::unique_ptr<int16_t[]> samples_;
    int64_t capacity_ = 0;
    std::atomic<int64_t> written_{0}; // pairs ever pushed; the producer's index
    std::atomic<int64_t> read_{0};    // pairs ever taken; the consumer's index
    std::atomic<bool> open_{false};
    std::atomic<int> pushing_{0};
};

// Where libsndfile's FLAC encoder writes: the recording's descriptor, at a position of its own
// (the encoder goes back to complete the stream header when it is closed).
struct FlacSink {
    int fd = -1;
    int64_t position = 0;
    int64_t length = 0;
    int error = 0; // errno of the write that failed
    std::atomic<int64_t>* pairsOnDisk = nullptr;
};

FlacSink& SinkOf(void* data) {
    return *static_cast<FlacSink*>(data);
}

sf_count_t SinkLength(void* data) {
    return SinkOf(data).length;
}

sf_count_t SeekSink(sf_count_t offset, int whence, void* data) {
    FlacSink& sink = SinkOf(data);
    const int64_t base = whence == SEEK_CUR ? sink.position : whence == SEEK_END ? sink.length : 0;
    if (base + offset < 0) {
        return -1;
    }
    sink.position = base + offset;
    return sink.position;
}

sf_count_t ReadNothing(void*, sf_count_t, void*) {
    return 0;
}

// The encoder hands over each audio frame in one write. When one fails the file is cut back
// to the frames before it, so what remains is whole frames that decode; nothing more is
// written after that.
sf_count_t WriteSink(const void* ptr, sf_count_t count, void* data) {
    FlacSink& sink = SinkOf(data);
    if (sink.error != 0 || count < 0) {
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(ptr);
    const bool appending = sink.position == sink.length;
    int64_t written = 0;
    if (!WriteAll(sink.fd, bytes, count, static_cast<off_t>(sink.position), written)) {
        sink.error = errno;
        if (appending) {
            [[maybe_unused]] const int ignored = ::ftruncate(sink.fd, static_cast<off_t>(sink.length));
        }
        return 0;
    }
    if (appending) {
        sink.pairsOnDisk->fetch_add(FlacFramePairs(bytes, count), std::memory_order_relaxed);
    }
    sink.position += count;
    sink.length = std::max(sink.length, sink.position);
    return count;
}

sf_count_t SinkPosition(void* data) {
    return SinkOf(data).position;
}

// An encoder stopped by a failed write leaves "length unknown" (0) in the stream header;
// readers take such a stream to its end, but they show no duration and seek badly. The length
// goes in by hand: the 36-bit sample count at the end of the STREAMINFO block, which begins
// after "fLaC" and a 4-byte block header.
void WriteFlacLength(int fd, int64_t pairs) {
    constexpr off_t kCountOffset = 21; // its top 4 bits share a byte with the sample size
    std::array<uint8_t, 26> start{};
    if (::pread(fd, start.data(), start.size(), 0) != static_cast<ssize_t>(start.size()) ||
        std::memcmp(start.data(), "fLaC", 4) != 0 || (start[4] & 0x7F) != 0) {
        return;
    }
    std::array<uint8_t, 5> count{};
    count[0] = static_cast<uint8_t>((start[kCountOffset] & 0xF0) | ((pairs >> 32) & 0x0F));
    for (int i = 1; i < 5; ++i) {
        count[static_cast<std::size_t>(i)] = static_cast<uint8_t>(pairs >> (8 * (4 - i)));
    }
    int64_t written = 0;
    WriteAll(fd, count.data(), count.size(), kCountOffset, written); // at worst it stays unknown
}

} // namespace

bool RecordingFormatFor(const std::string& path, RecordingFormat& format) {
    const std::string extension = platform::LowerCaseExtension(path);
    if (extension == ".wav") {
        format = RecordingFormat::Wav;
        return true;
    }
    if (extension == ".flac") {
        format = RecordingFormat::Flac;
        return true;
    }
    return false;
}

namespace {

// One of the two recordings. The controlling thread sets it up and takes it down while no
// writer thread runs; in between only the writer thread touches the file.
struct RecordingFile {
    std::string path; // empty: not recorded
    RecordingFormat format = RecordingFormat::Wav;
    int fd = -1;
    bool createdHere = false; // the file did not exist before Start
    bool replaced = false;    // its old content is gone
    int64_t wavDataBytes = 0; // bytes of data after the WAV header, a partial pair included
    FlacSink flacSink;
    SNDFILE* flac = nullptr;
    SampleQueue queue;
    std::atomic<int64_t> pairsOnDisk{0};

    bool recorded() const { return !path.empty(); }
    std::string Reason(const std::string& what) const { return path + ": " + what; }
};

} // namespace

struct RecordingWriter::State {
    explicit State(uint64_t wavLimit) : wavDataLimit(wavLimit) {}

    RecordingFile raw;
    RecordingFile restored;
    int32_t sampleRate = 0;
    const uint64_t wavDataLimit; // past it, a WAV recording is RF64
    std::thread writer;
    bool started = false; // controlling thread only: a writer thread exists to join

    std::atomic<bool> failed{false};
    std::atomic<int64_t> droppedPairs{0};

    std::mutex wakeMutex; // between the controlling and the writer thread; never the producers
    std::condition_variable wake;
    bool stopRequested = false;

    mutable std::mutex errorMutex;
    std::string error;

    void SetError(const std::string& reason) {
        std::lock_guard lock(errorMutex);
        error = reason;
    }
    // The first failure is the one reported; what it caused afterwards is not.
    void KeepFirstError(const std::string& reason) {
        std::lock_guard lock(errorMutex);
        if (error.empty()) {
            error = reason;
        }
    }

    bool Prepare(const std::string& rawPath, const std::string& restoredPath, int32_t rate, int32_t queuePairs);
    bool CreateFiles(int32_t queuePairs);
    bool Refuse(const std::string& reason);
    bool OpenFile(RecordingFile& file);
    bool BeginFile(RecordingFile& file);
    void CloseUnstarted(RecordingFile& file);

    void Run();
    bool WaitForWork();
    bool DrainQueue(RecordingFile& file);
    bool AppendWav(RecordingFile& file, const int16_t* samples, int64_t pairs);
    bool AppendFlac(RecordingFile& file, const int16_t* samples, int64_t pairs);
    bool WriteWavHeader(const RecordingFile& file) const;
    // Whether the file's whole pairs have passed what a RIFF header states: it is RF64 now.
    bool IsRf64(const RecordingFile& file) const {
        return file.format == RecordingFormat::Wav &&
               static_cast<uint64_t>(file.wavDataBytes / kBytesPerPair * kBytesPerPair) > wavDataLimit;
    }
    bool UpdateWavHeaders();
    bool FinishFile(RecordingFile& file);
    void Fail(const std::string& reason);
};

// --- Start --------------------------------------------------------------------------------

bool RecordingWriter::State::Refuse(const std::string& reason) {
    SetError(reason);
    for (RecordingFile* file : {&raw, &restored}) {
        CloseUnstarted(*file);
    }
    return false;
}

namespace {

SF_INFO FlacFormat(int32_t sampleRate) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    return info;
}

} // namespace

// Opens the file without touching an existing one yet, so a refusal leaves it as it was.
bool RecordingWriter::State::OpenFile(RecordingFile& file) {
    // O_NONBLOCK: a FIFO without a reader is refused at once instead of hanging here.
    const int access = (file.format == RecordingFormat::Flac ? O_RDWR : O_WRONLY) | O_CLOEXEC | O_NONBLOCK;
    file.fd = ::open(file.path.c_str(), access | O_CREAT | O_EXCL, 0666);
    file.createdHere = file.fd >= 0;
    if (file.fd < 0 && errno == EEXIST) {
        // Root could open a file its owner made read-only; it is kept all the same.
        if (std::string protection = platform::WriteProtectionOf(file.path); !protection.empty()) {
            return Refuse(file.Reason(protection));
        }
        file.fd = ::open(file.path.c_str(), access);
    }
    if (file.fd < 0) {
        return Refuse(file.Reason(std::strerror(errno)));
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return Refuse(file.Reason("a recording must be a regular file"));
    }
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

// Replaces the old content with the new file's beginning: the WAV header, or the FLAC stream
// header from the encoder set up here.
bool RecordingWriter::State::BeginFile(RecordingFile& file) {
    file.replaced = true;
    if (::ftruncate(file.fd, 0) != 0) {
        return Refuse(file.Reason(std::strerror(errno)));
    }
    if (file.format == RecordingFormat::Wav) {
        const auto header = formats::WavHeader(kWavHeaderKind, kChannels, static_cast<uint32_t>(sampleRate), 0);
        int64_t written = 0;
        return WriteAll(file.fd, header.data(), kWavHeaderSize, -1, written) ||
               Refuse(file.Reason(std::strerror(errno)));
    }
    file.flacSink = FlacSink{file.fd, 0, 0, 0, &file.pairsOnDisk};
    SF_VIRTUAL_IO io{SinkLength, SeekSink, ReadNothing, WriteSink, SinkPosition};
    SF_INFO info = FlacFormat(sampleRate);
    file.flac = sf_open_virtual(&io, SFM_WRITE, &info, &file.flacSink);
    if (file.flac == nullptr) {
        return Refuse(file.Reason(file.flacSink.error != 0 ? std::strerror(file.flacSink.error)
                                                           : sf_strerror(nullptr)));
    }
    // The stream header goes out now rather than with the first frame: a recording stopped
    // before any audio is still a valid (empty) file, and a disk that is full already shows.
    sf_command(file.flac, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    if (file.flacSink.error != 0 || file.flacSink.length == 0) {
        return Refuse(file.Reason(file.flacSink.error != 0 ? std::strerror(file.flacSink.error)
                                                           : "the FLAC encoder wrote no header"));
    }
    return true;
}

// Takes down a file of a Start that did not go through; a file made or emptied by it goes.
void RecordingWriter::State::CloseUnstarted(RecordingFile& file) {
    if (file.flac != nullptr) {
        file.flacSink.error = ECANCELED; // nothing more reaches the file
        sf_close(file.flac);
        file.flac = nullptr;
    }
    if (file.fd >= 0) {
        ::close(file.fd);
        file.fd = -1;
        if (file.createdHere || file.replaced) {
            ::unlink(file.path.c_str());
        }
    }
    file.queue.Release();
}

// Takes the names and checks everything that needs no file yet.
bool RecordingWriter::State::Prepare(const std::string& rawPath, const std::string& restoredPath,
                                     int32_t rate, int32_t queuePairs) {
    SetError({});
    failed.store(false);
    droppedPairs.store(0);
    stopRequested = false;
    sampleRate = rate;
    raw.path = rawPath;
    restored.path = restoredPath;
    for (RecordingFile* file : {&raw, &restored}) {
        file->fd = -1;
        file->createdHere = file->replaced = false;
        file->wavDataBytes = 0;
        file->pairsOnDisk.store(0);
        if (file->recorded() && !RecordingFormatFor(file->path, file->format)) {
            return Refuse(file->Reason("recordings are WAV (.wav) or FLAC (.flac) files"));
        }
    }
    if (!raw.recorded() && !restored.recorded()) {
        return true;
    }
    const std::string& first = raw.recorded() ? raw.path : restored.path;
    if (rate <= 0 || rate > INT32_MAX / kBytesPerPair) {
        return Refuse(first + ": cannot record at " + std::to_string(rate) + " Hz");
    }
    if (queuePairs <= 0) {
        return Refuse(first + ": the recording queue must hold at least one pair");
    }
    for (RecordingFile* file : {&raw, &restored}) {
        SF_INFO flac = FlacFormat(rate);
        if (file->recorded() && file->format == RecordingFormat::Flac &&
            (rate > kMaxFlacRate || !sf_format_check(&flac))) {
            return Refuse(file->Reason("a FLAC file cannot hold " + std::to_string(rate) + " Hz"));
        }
    }
    return true;
}

// Opens both files (two names for one file are refused), and only when both could be opened
// replaces their content. The queues are allocated in between, before any file changes.
bool RecordingWriter::State::CreateFiles(int32_t queuePairs) {
    for (RecordingFile* file : {&raw, &restored}) {
        if (file->recorded() && !OpenFile(*file)) {
            return false;
        }
    }
    struct stat rawInfo {};
    struct stat restoredInfo {};
    if (raw.recorded() && restored.recorded() && ::fstat(raw.fd, &rawInfo) == 0 &&
        ::fstat(restored.fd, &restoredInfo) == 0 && rawInfo.st_dev == restoredInfo.st_dev &&
        rawInfo.st_ino == restoredInfo.st_ino) {
        restored.createdHere = false; // the raw recording's open made it, if anyone did
        return Refuse(restored.Reason("the raw and the restored recording cannot be the same file"));
    }
    try {
        for (RecordingFile* file : {&raw, &restored}) {
            if (file->recorded()) {
                file->queue.Allocate(queuePairs);
            }
        }
    } catch (const std::bad_alloc&) {
        return Refuse((raw.recorded() ? raw : restored).Reason("not enough memory for the recording queues"));
    }
    for (RecordingFile* file : {&raw, &restored}) {
        if (file->recorded() && !BeginFile(*file)) {
            return false;
        }
    }
    return true;
}

bool RecordingWriter::Start(const std::string& rawPath, const std::string& restoredPath, int32_t sampleRate,
                            int32_t queuePairs) {
    if (recording()) {
        state_->SetError("a recording is already running");
        return false;
    }
    Stop(); // a writer that ended after a failure is joined
    State& s = *state_;
    if (!s.Prepare(rawPath, restoredPath, sampleRate, queuePairs)) {
        return false;
    }
    if (!s.raw.recorded() && !s.restored.recorded()) {
        return true; // nothing to record, nothing to run
    }
    if (!s.CreateFiles(queuePairs)) {
        return false;
    }
    LetFileSizeLimitFailWrites();
    try {
        s.writer = std::thread([&s] { s.Run(); });
    } catch (const std::system_error& e) {
        return s.Refuse((s.raw.recorded() ? s.raw : s.restored).Reason("cannot start the recording thread: ") +
                        e.what());
    }
    s.started = true;
    for (RecordingFile* file : {&s.raw, &s.restored}) {
        if (file->recorded()) {
            file->queue.Open();
        }
    }
    return true;
}

// --- The writer thread ----------------------------------------------------------------------

void RecordingWriter::State::Run() {
    auto headerDue = std::chrono::steady_clock::now() + kHeaderInterval;
    bool stopping = false;
    while (!stopping) {
        stopping = WaitForWork();
        if (!DrainQueue(raw) || !DrainQueue(restored)) {
            return; // Fail completed both files
        }
        if (std::chrono::steady_clock::now() >= headerDue) {
            headerDue += kHeaderInterval;
            if (!UpdateWavHeaders()) {
                return;
            }
        }
    }
    // Stop refused further pushes before it asked for the end, so the last drain took all.
    const bool rawFinished = FinishFile(raw);
    const bool restoredFinished = FinishFile(restored);
    if (!rawFinished || !restoredFinished) {
        failed.store(true);
    }
}

// Sleeps until the next look at the queues; true when the recording is to end.
bool RecordingWriter::State::WaitForWork() {
    std::unique_lock lock(wakeMutex);
    wake.wait_for(lock, kWakeInterval, [this] { return stopRequested; });
    return stopRequested;
}

// Writes what the queue holds, at most one queue's worth, so that a disk slower than the audio
// still lets the headers be brought up to date between drains.
bool RecordingWriter::State::DrainQueue(RecordingFile& file) {
    if (!file.recorded()) {
        return true;
    }
    for (int64_t taken = 0; taken < file.queue.capacity();) {
        int64_t pairs = 0;
        const int16_t* samples = file.queue.Readable(pairs);
        if (pairs == 0) {
            return true;
        }
        const bool written = file.format == RecordingFormat::Wav ? AppendWav(file, samples, pairs)
                                                                 : AppendFlac(file, samples, pairs);
        if (!written) {
            return false;
        }
        file.queue.Consume(pairs);
        taken += pairs;
    }
    return true;
}

bool RecordingWriter::State::AppendWav(RecordingFile& file, const int16_t* samples, int64_t pairs) {
    int64_t written = 0;
    const bool whole =
        WriteAll(file.fd, reinterpret_cast<const uint8_t*>(samples), pairs * kBytesPerPair, -1, written);
    const int writeError = errno;
    file.wavDataBytes += written;
    file.pairsOnDisk.store(file.wavDataBytes / kBytesPerPair, std::memory_order_relaxed);
    if (!whole) {
        Fail(file.Reason(std::strerror(writeError)));
        return false;
    }
    return true;
}

bool RecordingWriter::State::AppendFlac(RecordingFile& file, const int16_t* samples, int64_t pairs) {
    if (sf_writef_short(file.flac, samples, pairs) == pairs && file.flacSink.error == 0) {
        return true;
    }
    Fail(file.Reason(file.flacSink.error != 0 ? std::strerror(file.flacSink.error) : sf_strerror(file.flac)));
    return false;
}

// The header for the whole pairs written so far, in one write: RIFF with its reserved room while
// the sizes fit in 32 bits, RF64 once the data has passed that (then for good, since the data
// only grows). False with errno set when it could not be written.
bool RecordingWriter::State::WriteWavHeader(const RecordingFile& file) const {
    const auto dataBytes = static_cast<uint64_t>(file.wavDataBytes / kBytesPerPair * kBytesPerPair);
    const auto kind = IsRf64(file) ? formats::WavHeaderKind::Rf64 : kWavHeaderKind;
    const auto header = formats::WavHeader(kind, kChannels, static_cast<uint32_t>(sampleRate), dataBytes);
    int64_t written = 0;
    return WriteAll(file.fd, header.data(), kWavHeaderSize, 0, written);
}

bool RecordingWriter::State::UpdateWavHeaders() {
    for (RecordingFile* file : {&raw, &restored}) {
        if (file->recorded() && file->format == RecordingFormat::Wav && !WriteWavHeader(*file)) {
            Fail(file->Reason(std::strerror(errno)));
            return false;
        }
    }
    return true;
}

// Completes the file with what reached it and closes it: a WAV file is cut back to its last
// whole pair and its header brought up to date; a FLAC encoder writes its last frame and the
// stream header. False when that failed (the reason is kept unless one is already there).
bool RecordingWriter::State::FinishFile(RecordingFile& file) {
    if (!file.recorded() || file.fd < 0) {
        return true;
    }
    bool finished = true;
    std::string reason;
    if (file.format == RecordingFormat::Wav) {
        const int64_t whole = file.wavDataBytes / kBytesPerPair * kBytesPerPair;
        if (whole != file.wavDataBytes && ::ftruncate(file.fd, kWavHeaderSize + whole) != 0) {
            finished = false;
            reason = file.Reason(std::strerror(errno));
        }
        file.wavDataBytes = whole;
        if (finished && !WriteWavHeader(file)) {
            finished = false;
            reason = file.Reason(std::strerror(errno));
        }
    } else if (file.flac != nullptr) {
        const bool failedBefore = file.flacSink.error != 0;
        sf_close(file.flac);
        file.flac = nullptr;
        if (file.flacSink.error != 0) {
            WriteFlacLength(file.fd, file.pairsOnDisk.load(std::memory_order_relaxed));
        }
        if (!failedBefore && file.flacSink.error != 0) {
            finished = false;
            reason = file.Reason(std::strerror(file.flacSink.error));
        }
    }
    if (::close(file.fd) != 0 && finished) {
        finished = false;
        reason = file.Reason(std::strerror(errno));
    }
    file.fd = -1;
    if (!finished) {
        KeepFirstError(reason);
    }
    return finished;
}

// A write failed: nothing more is taken, both files are completed with what they hold.
void RecordingWriter::State::Fail(const std::string& reason) {
    KeepFirstError(reason);
    raw.queue.Refuse();
    restored.queue.Refuse();
    FinishFile(raw);
    FinishFile(restored);
    failed.store(true); // only now: whoever sees it finds the files complete
}

// --- Controlling thread ---------------------------------------------------------------------

RecordingWriter::RecordingWriter(uint64_t wavDataLimit) : state_(std::make_unique<State>(wavDataLimit)) {}

RecordingWriter::~RecordingWriter() {
    Stop();
}

bool RecordingWriter::Stop() {
    State& s = *state_;
    if (!s.started) {
        return !s.failed.load();
    }
    s.raw.queue.Refuse();
    s.restored.queue.Refuse();
    {
        std::lock_guard lock(s.wakeMutex);
        s.stopRequested = true;
    }
    s.wake.notify_one();
    s.writer.join();
    s.started = false;
    for (RecordingFile* file : {&s.raw, &s.restored}) {
        file->queue.WaitForProducer();
        file->queue.Release();
    }
    return !s.failed.load();
}

void RecordingWriter::PushRaw(const int16_t* samples, int32_t pairs) {
    state_->raw.queue.Push(samples, pairs, state_->droppedPairs);
}

void RecordingWriter::PushRestored(const int16_t* samples, int32_t pairs) {
    state_->restored.queue.Push(samples, pairs, state_->droppedPairs);
}

bool RecordingWriter::recording() const {
    return state_->started && !state_->failed.load();
}

bool RecordingWriter::failed() const {
    return state_->failed.load();
}

std::string RecordingWriter::error() const {
    std::lock_guard lock(state_->errorMutex);
    return state_->error;
}

int64_t RecordingWriter::rawPairsWritten() const {
    return state_->raw.pairsOnDisk.load(std::memory_order_relaxed);
}

int64_t RecordingWriter::restoredPairsWritten() const {
    return state_->restored.pairsOnDisk.load(std::memory_order_relaxed);
}

int64_t RecordingWriter::droppedPairs() const {
    return state_->droppedPairs.load(std::memory_order_relaxed);
}

std::vector<std::string> RecordingWriter::Rf64Files() const {
    std::vector<std::string> paths;
    if (state_->started) {
        return paths; // the writer thread still owns the files
    }
    for (const RecordingFile* file : {&state_->raw, &state_->restored}) {
        if (file->recorded() && state_->IsRf64(*file)) {
            paths.push_back(file->path);
        }
    }
    return paths;
}

} // namespace lumisett::host
