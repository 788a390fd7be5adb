// The recordings of a live session: what the audio context pushes reaches the files whole and
// in order, the files stay readable while they grow and after a full disk, and a start that
// cannot go through leaves nothing behind.

#include "host/live/recording_writer.h"

#include "tests/support/temp_dir.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using lumisett::host::RecordingFormat;
using lumisett::host::RecordingFormatFor;
using lumisett::host::RecordingWriter;
using lumisett::test::FileSizeLimit;
using lumisett::test::TempDir;
using namespace std::chrono_literals;

// Samples that differ everywhere (full-range noise, a worst case for FLAC), reproducible from
// a seed and the sample's index.
int16_t SampleAt(uint32_t seed, int64_t index) {
    // Mixes the seed and the index into one 32-bit word, then stirs it with two shift-xor steps
    // and a multiply, so neighbouring indices and neighbouring seeds give unrelated values.
    uint32_t x = seed * 0x9E3779B9u ^ static_cast<uint32_t>(index) * 0x85EBCA6Bu;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    // Shifting by 8 and casting keeps bits 8 to 23 of the word, which covers the whole int16_t
    // range, so the signal is full-scale noise.
    return static_cast<int16_t>(x >> 8);
}

// Samples are interleaved stereo, two per pair, and each is drawn from its index in the vector, so
// left and right differ as well as successive pairs.
std::vector<int16_t> Signal(uint32_t seed, int64_t pairs) {
    std::vector<int16_t> samples(static_cast<std::size_t>(pairs * 2));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = SampleAt(seed, static_cast<int64_t>(i));
    }
    return samples;
}

// Header length and decoded samples are kept apart so a test can check that what the header states
// matches what actually decodes.
struct Recording {
    bool opened = false;
    std::string error;
    int rate = 0;
    int channels = 0;
    int64_t statedPairs = 0;      // the length its header gives
    std::vector<int16_t> samples; // everything that decodes, read to the end
};

// Opens any file libsndfile reads, WAV, RF64 or FLAC alike, and decodes it to the end; an open
// failure leaves opened false and takes the text of the last open error.
Recording ReadRecording(const std::string& path) {
    Recording recording;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        recording.error = sf_strerror(nullptr);
        return recording;
    }
    recording.opened = true;
    recording.rate = info.samplerate;
    recording.channels = info.channels;
    recording.statedPairs = info.frames;
    // Reads 4096 frames at a time, and only frames times channels samples of each block are kept,
    // so a short last block adds no stale data.
    std::vector<int16_t> block(4096 * static_cast<std::size_t>(info.channels));
    sf_count_t frames = 0;
    while ((frames = sf_readf_short(file, block.data(), 4096)) > 0) {
        recording.samples.insert(recording.samples.end(), block.begin(),
                                 block.begin() + frames * info.channels);
    }
    sf_close(file);
    return recording;
}

// True for an equal vector and for an empty prefix; used where a file cut short must hold the
// start of what was pushed.
bool IsPrefix(const std::vector<int16_t>& prefix, const std::vector<int16_t>& whole) {
    return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

// A WAV recording's header keeps room for RF64's sizes (formats/rf64_header.h): the data size
// lies at 76 and the samples begin at 80.
constexpr std::size_t kWavDataSizeAt = 76;
// A WAV recording's file length is this header plus two bytes per sample, which the size checks
// below rely on.
constexpr std::size_t kWavHeaderBytes = 80;

// Assembles four bytes from the last down to the first, so the byte at offset ends lowest: bytes
// 10 00 00 00 (hex) give 16. The caller must make sure offset plus four lies within the string.
uint32_t LittleEndian32(const std::string& bytes, std::size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    }
    return value;
}

// Waits, at most `limit`, for `done`; its last answer.
template <typename Condition>
bool WaitFor(Condition done, std::chrono::milliseconds limit = 20s) {
    // Polls every 5 ms; once past the deadline it asks once more, so a condition met during the
    // last sleep still counts.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return done();
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Pushes `samples` in blocks of varying size (1 to 3000 pairs) with short pauses, as an audio
// callback would, from a thread of its own.
template <typename Push>
std::thread PushInBlocks(const std::vector<int16_t>& samples, uint32_t seed, Push push) {
    // The thread holds samples by reference, so the vector must outlive the join; the push
    // callable is copied into the thread.
    return std::thread([&samples, seed, push] {
        const auto pairs = static_cast<int64_t>(samples.size() / 2);
        uint32_t random = seed;
        int64_t at = 0;
        for (int block = 0; at < pairs; ++block) {
            // Each block advances the seed with a 32-bit multiply-add and takes its size from the
            // higher bits, 1 to 3000 pairs, cut down to what is left; every eighth block is
            // followed by a 1 ms pause.
            random = random * 1664525u + 1013904223u;
            const int64_t size = std::min<int64_t>(1 + (random >> 8) % 3000, pairs - at);
            push(samples.data() + at * 2, static_cast<int32_t>(size));
            at += size;
            if (block % 8 == 7) {
                std::this_thread::sleep_for(1ms);
            }
        }
    });
}

// Each thread of the process has one entry under /proc/self/task, so this count shows whether a
// call left a thread running.
std::size_t ThreadsOfThisProcess() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                  std::filesystem::directory_iterator()));
}

// Counts the directory's direct entries, files and subdirectories alike, without descending.
std::size_t FilesIn(const TempDir& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                                  std::filesystem::directory_iterator()));
}

// The format is only compared for known paths; for an unknown one only the false return is
// checked, not what was left in the out parameter.
TEST(RecordingFormatFor, KnowsWavAndFlacInAnyCase) {
    struct Case {
        const char* path;
        bool known;
        RecordingFormat format;
    };
    // Only the final suffix of the last path component counts, and case is ignored: "take.wav.bak"
    // and "dir.wav/take" are both unknown.
    const Case cases[] = {
        {"take.wav", true, RecordingFormat::Wav},     {"/a/b/Take.WAV", true, RecordingFormat::Wav},
        {"take.flac", true, RecordingFormat::Flac},   {"take.FlAc", true, RecordingFormat::Flac},
        {"take.mp3", false, RecordingFormat::Wav},    {"take", false, RecordingFormat::Wav},
        {"take.wav.bak", false, RecordingFormat::Wav}, {"dir.wav/take", false, RecordingFormat::Wav},
        {"", false, RecordingFormat::Wav},
    };
    for (const Case& c : cases) {
        RecordingFormat format = RecordingFormat::Wav;
        EXPECT_EQ(RecordingFormatFor(c.path, format), c.known) << c.path;
        if (c.known) {
            EXPECT_EQ(format, c.format) << c.path;
        }
    }
}

// An empty extension makes the test pass an empty path for that recording, so the writer records
// only the other one.
struct Formats {
    const char* raw;      // extension of the raw recording; empty: not recorded
    const char* restored; // extension of the restored recording; empty: not recorded
    int32_t rate;
};

class RecordingWriterFormats : public testing::TestWithParam<Formats> {};

// Two producer threads push the raw and restored streams at once, in differently sized blocks, so
// the writer must keep each stream whole and in order while both run.
TEST_P(RecordingWriterFormats, EveryPushedPairReachesItsFileInOrder) {
    const Formats formats = GetParam();
    TempDir dir;
    const bool recordRaw = *formats.raw != '\0';
    const bool recordRestored = *formats.restored != '\0';
    const std::string rawPath = recordRaw ? dir.File(std::string("raw") + formats.raw) : "";
    const std::string restoredPath = recordRestored ? dir.File(std::string("restored") + formats.restored) : "";
    const std::vector<int16_t> raw = Signal(1, 150000);
    const std::vector<int16_t> restored = Signal(2, 140000);

    RecordingWriter writer;
    // The last argument bounds how much may wait; a small one drops pushes, as the full-queue test
    // below shows, while here nothing may be dropped.
    ASSERT_TRUE(writer.Start(rawPath, restoredPath, formats.rate, 1 << 18)) << writer.error();
    EXPECT_TRUE(writer.recording());
    std::thread rawProducer = PushInBlocks(raw, 11, [&](const int16_t* s, int32_t n) { writer.PushRaw(s, n); });
    std::thread restoredProducer =
        PushInBlocks(restored, 12, [&](const int16_t* s, int32_t n) { writer.PushRestored(s, n); });
    rawProducer.join();
    restoredProducer.join();
    EXPECT_TRUE(writer.Stop()) << writer.error();
    // Stop after Stop must succeed and leave the counts as they were.
    EXPECT_TRUE(writer.Stop()) << "a second Stop changes nothing";

    EXPECT_FALSE(writer.recording());
    EXPECT_FALSE(writer.failed());
    EXPECT_EQ(writer.droppedPairs(), 0);
    EXPECT_EQ(writer.rawPairsWritten(), recordRaw ? static_cast<int64_t>(raw.size() / 2) : 0);
    EXPECT_EQ(writer.restoredPairsWritten(), recordRestored ? static_cast<int64_t>(restored.size() / 2) : 0);
    // Skips a stream that was not recorded; for each one recorded, rate, channels, the header's
    // length and every decoded sample must match what was pushed.
    for (const auto& [path, pushed] : {std::pair{rawPath, &raw}, std::pair{restoredPath, &restored}}) {
        if (path.empty()) {
            continue;
        }
        const Recording file = ReadRecording(path);
        ASSERT_TRUE(file.opened) << path << ": " << file.error;
        EXPECT_EQ(file.rate, formats.rate) << path;
        EXPECT_EQ(file.channels, 2) << path;
        // The header must give the full length once Stop returns, so the final header update
        // happens before then.
        EXPECT_EQ(file.statedPairs, static_cast<int64_t>(pushed->size() / 2)) << path;
        EXPECT_TRUE(file.samples == *pushed) << path << " holds " << file.samples.size() << " samples of "
                                             << pushed->size();
    }
    // Only the requested files may exist afterwards, with no leftover temporaries.
    EXPECT_EQ(FilesIn(dir), (recordRaw ? 1u : 0u) + (recordRestored ? 1u : 0u));
}

// Covers WAV and FLAC at several rates, upper- and mixed-case extensions, and each stream recorded
// alone.
INSTANTIATE_TEST_SUITE_P(Recordings, RecordingWriterFormats,
                         testing::Values(Formats{".wav", ".wav", 48000}, Formats{".flac", ".flac", 44100},
                                         Formats{".WAV", ".Flac", 96000}, Formats{"", ".flac", 48000},
                                         Formats{".wav", "", 22050}));

// With both paths empty, Start succeeds and pushes are accepted but neither written nor counted as
// dropped.
TEST(RecordingWriter, NothingToRecordIsAllowedAndWritesNothing) {
    TempDir dir;
    RecordingWriter writer;
    ASSERT_TRUE(writer.Start("", "", 48000, 1024)) << writer.error();
    const std::vector<int16_t> samples = Signal(3, 100);
    writer.PushRaw(samples.data(), 100);
    writer.PushRestored(samples.data(), 100);
    EXPECT_TRUE(writer.Stop());
    EXPECT_EQ(writer.rawPairsWritten(), 0);
    EXPECT_EQ(writer.droppedPairs(), 0);
    EXPECT_EQ(FilesIn(dir), 0u);
}

// An empty recording is still a valid file of its type.
TEST(RecordingWriter, ARecordingStoppedAtOnceIsAValidEmptyFile) {
    TempDir dir;
    RecordingWriter writer;
    ASSERT_TRUE(writer.Start(dir.File("raw.wav"), dir.File("restored.flac"), 48000, 1024)) << writer.error();
    EXPECT_TRUE(writer.Stop()) << writer.error();
    for (const char* name : {"raw.wav", "restored.flac"}) {
        const Recording file = ReadRecording(dir.File(name));
        EXPECT_TRUE(file.opened) << name << ": " << file.error;
        EXPECT_TRUE(file.samples.empty()) << name;
    }
}

// A recording that is cut off (a crash, a power cut) keeps what was written before its last
// header update: the header is brought up to date while the recording runs.
TEST(RecordingWriter, TheWavHeaderFollowsTheDataWhileRecording) {
    // The queue is as large as the whole push, 24000 pairs in 50 blocks of 480, so nothing is
    // dropped and only the background header update is tested.
    TempDir dir;
    const std::string path = dir.File("raw.wav");
    const std::vector<int16_t> samples = Signal(4, 24000);
    RecordingWriter writer;
    ASSERT_TRUE(writer.Start(path, "", 48000, 48000)) << writer.error();
    for (int at = 0; at < 24000; at += 480) {
        writer.PushRaw(samples.data() + at * 2, 480);
    }
    // Fully written, the data size field holds 24000 pairs times 2 samples times 2 bytes, 96000;
    // the size check first keeps the read at offset 76 within the file.
    const auto headerSaysAll = [&] {
        const std::string bytes = dir.Read("raw.wav");
        return bytes.size() >= kWavHeaderBytes && LittleEndian32(bytes, kWavDataSizeAt) == samples.size() * 2;
    };
    ASSERT_TRUE(WaitFor(headerSaysAll)) << "the header never caught up with the data";
    ASSERT_TRUE(writer.recording());

    const std::string bytes = dir.Read("raw.wav");
    // The RIFF size at offset 4 covers everything after its own 8 bytes.
    EXPECT_EQ(LittleEndian32(bytes, 4) + 8, bytes.size()) << "RIFF size and file length disagree";
    const Recording file = ReadRecording(path);
    ASSERT_TRUE(file.opened) << file.error;
    EXPECT_EQ(file.rate, 48000);
    EXPECT_TRUE(file.samples == samples);

    // A second Start while recording is refused without creating its file, and the running
    // recording goes on.
    EXPECT_FALSE(writer.Start(dir.File("other.wav"), "", 48000, 1024)) << "one recording at a time";
    EXPECT_FALSE(dir.Exists("other.wav"));
    EXPECT_TRUE(writer.recording());
    EXPECT_TRUE(writer.Stop()) << writer.error();
}

// A WAV recording has no length limit: when its data passes what the RIFF sizes hold (here a
// limit lowered to 100000 bytes, 25000 pairs) its header turns RF64 in place, while recording
// and at the end, and nothing is lost or cut short.
TEST(RecordingWriter, AWavRecordingPastTheSizeLimitTurnsRf64AndKeepsEveryPair) {
    // At 4 bytes a pair the 100000-byte limit is 25000 pairs, so 30000 raw pairs (120000 bytes)
    // pass it and 20000 restored pairs (80000 bytes) do not yet.
    constexpr uint64_t kLimit = 100000;
    TempDir dir;
    const std::vector<int16_t> raw = Signal(7, 60000);
    const std::vector<int16_t> restored = Signal(8, 40000);
    RecordingWriter writer(kLimit);
    ASSERT_TRUE(writer.Start(dir.File("raw.wav"), dir.File("restored.wav"), 48000, 1 << 17)) << writer.error();
    writer.PushRaw(raw.data(), 30000);
    writer.PushRestored(restored.data(), 20000);
    // Waits for both the RF64 magic and a stated length equal to what was pushed, so the header
    // was rewritten while recording.
    const auto rf64WithAll = [&](const char* name, std::size_t pairs) {
        const std::string bytes = dir.Read(name);
        return bytes.rfind("RF64", 0) == 0 && ReadRecording(dir.File(name)).statedPairs == static_cast<int64_t>(pairs);
    };
    ASSERT_TRUE(WaitFor([&] { return rf64WithAll("raw.wav", 30000); })) << "the header never turned RF64";
    EXPECT_TRUE(dir.Read("restored.wav").rfind("RIFF", 0) == 0) << "still within the limit";
    ASSERT_TRUE(writer.recording()) << writer.error();
    // An offset of 60000 samples is pair 30000, the second half of the raw signal; the restored
    // stream then reaches 40000 pairs, 160000 bytes, and must turn RF64 too.
    writer.PushRaw(raw.data() + 60000, 30000);
    writer.PushRestored(restored.data() + 40000, 20000);
    EXPECT_TRUE(writer.Stop()) << writer.error();

    for (const auto& [name, pushed] : {std::pair{"raw.wav", &raw}, std::pair{"restored.wav", &restored}}) {
        const std::string bytes = dir.Read(name);
        EXPECT_TRUE(bytes.rfind("RF64", 0) == 0) << name;
        // Turning RF64 keeps the 80-byte header, so the data never moves.
        EXPECT_EQ(bytes.size(), kWavHeaderBytes + pushed->size() * 2) << name;
        const Recording file = ReadRecording(dir.File(name));
        ASSERT_TRUE(file.opened) << name << ": " << file.error;
        EXPECT_EQ(file.statedPairs, static_cast<int64_t>(pushed->size() / 2)) << name;
        EXPECT_TRUE(file.samples == *pushed) << name << " holds " << file.samples.size() << " samples of "
                                             << pushed->size();
    }
    EXPECT_EQ(writer.rawPairsWritten(), 60000);
    EXPECT_EQ(writer.restoredPairsWritten(), 40000);
    // Names both files, raw first, and only files that turned RF64 are listed.
    EXPECT_EQ(writer.Rf64Files(), (std::vector<std::string>{dir.File("raw.wav"), dir.File("restored.wav")}))
        << "both are named, for the run to say so";
}

class RecordingWriterFullDisk : public testing::TestWithParam<const char*> {};

TEST_P(RecordingWriterFullDisk, BothFilesStopAtTheirLastWholePairAndStayReadable) {
    const std::string extension = GetParam();
    TempDir dir;
    const std::string rawPath = dir.File("raw" + extension);
    const std::string restoredPath = dir.File("restored" + extension);
    // The queue given to Start holds all kPairs, so every loss comes from the full disk and none
    // from the queue.
    constexpr int64_t kPairs = 150000; // 600 KB of samples per file, three times the limit
    const std::vector<int16_t> raw = Signal(5, kPairs);
    const std::vector<int16_t> restored = Signal(6, kPairs);

    RecordingWriter writer;
    {
        // The limit lasts to the end of this block. After the 80-byte header 199921 bytes remain,
        // 49980 whole WAV pairs and a quarter, so the file must stop at a pair boundary.
        const FileSizeLimit limit(200 * 1000 + 1); // not a whole pair after the WAV header
        ASSERT_TRUE(writer.Start(rawPath, restoredPath, 48000, kPairs)) << writer.error();
        // A part well below the limit first, so both files hold something when one fails.
        constexpr int64_t kFirstPart = 30000;
        for (int64_t at = 0; at < kPairs; at += 1000) {
            // After 30000 pairs, waits until both written counts are within 8192 pairs of that, so
            // both files hold data before one fails.
            if (at == kFirstPart) {
                ASSERT_TRUE(WaitFor([&] {
                    return writer.rawPairsWritten() >= kFirstPart - 8192 &&
                           writer.restoredPairsWritten() >= kFirstPart - 8192;
                }));
            }
            writer.PushRaw(raw.data() + at * 2, 1000);
            writer.PushRestored(restored.data() + at * 2, 1000);
        }
        ASSERT_TRUE(WaitFor([&] { return writer.failed(); })) << "the full disk went unnoticed";
    }
    EXPECT_FALSE(writer.recording());
    const std::string error = writer.error();
    // The error begins with the path of whichever file hit the limit and contains the EFBIG text.
    EXPECT_TRUE(error.rfind(rawPath + ": ", 0) == 0 || error.rfind(restoredPath + ": ", 0) == 0) << error;
    EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;

    const int64_t rawWritten = writer.rawPairsWritten();
    const int64_t restoredWritten = writer.restoredPairsWritten();
    // After the failure a push is ignored, not queued or counted as dropped, Stop reports the
    // failure, and the counts and the error stay as they were.
    writer.PushRaw(raw.data(), 1000);
    EXPECT_EQ(writer.droppedPairs(), 0) << "a push after the failure is ignored, not queued";
    EXPECT_FALSE(writer.Stop());
    EXPECT_EQ(writer.rawPairsWritten(), rawWritten);
    EXPECT_EQ(writer.restoredPairsWritten(), restoredWritten);
    EXPECT_EQ(writer.error(), error);

    for (const auto& [name, pushed, written] : {std::tuple{"raw" + extension, &raw, rawWritten},
                                                std::tuple{"restored" + extension, &restored, restoredWritten}}) {
        const Recording file = ReadRecording(dir.File(name));
        ASSERT_TRUE(file.opened) << name << ": " << file.error;
        EXPECT_GT(file.samples.size(), 0u) << name;
        EXPECT_LT(file.samples.size(), pushed->size()) << name;
        // Each file, the one that did not fail included, holds exactly the pairs the writer
        // counted, a prefix of what was pushed, with the header giving that length.
        EXPECT_EQ(static_cast<int64_t>(file.samples.size() / 2), written) << name << ": counted is on disk";
        EXPECT_TRUE(IsPrefix(file.samples, *pushed)) << name;
        EXPECT_EQ(file.statedPairs, written) << name << ": the header gives the length";
        if (extension == ".wav") {
            const std::string bytes = dir.Read(name);
            // For WAV the file length, the data size field and the RIFF size all agree with the
            // written count at 4 bytes a pair.
            EXPECT_EQ(bytes.size(), kWavHeaderBytes + static_cast<std::size_t>(written) * 4) << name;
            EXPECT_EQ(LittleEndian32(bytes, kWavDataSizeAt), static_cast<uint32_t>(written) * 4) << name;
            EXPECT_EQ(LittleEndian32(bytes, 4) + 8, bytes.size()) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingWriterFullDisk, testing::Values(".wav", ".flac"));

// Each case needs a refused Start whose error begins with the failing path and a colon and
// contains the reason, that leaves no thread, and that leaves only folder.wav behind.
TEST(RecordingWriter, StartRefusesWhatItCannotRecordAndLeavesNothing) {
    struct Case {
        const char* raw;
        const char* restored;
        int32_t rate;
        const char* failingPath; // the error begins with it
        const char* reason;      // and contains this
    };
    // Missing directories, unknown extensions, one path for both streams, a rate of 0 Hz, a rate
    // FLAC rejects, and a directory where a file should go; in the second case the valid raw.wav
    // must not be left behind either.
    const Case cases[] = {
        {"missing/raw.wav", "", 48000, "missing/raw.wav", std::strerror(ENOENT)},
        {"raw.wav", "missing/restored.flac", 48000, "missing/restored.flac", std::strerror(ENOENT)},
        {"raw.mp3", "restored.wav", 48000, "raw.mp3", "recordings are WAV (.wav) or FLAC (.flac) files"},
        {"raw.wav", "restored", 48000, "restored", "recordings are WAV (.wav) or FLAC (.flac) files"},
        {"raw.wav", "raw.wav", 48000, "raw.wav", "cannot be the same file"},
        {"raw.wav", "", 0, "raw.wav", "cannot record at 0 Hz"},
        {"raw.flac", "", 1000000, "raw.flac", "FLAC"},
        {"folder.wav", "", 48000, "folder.wav", std::strerror(EISDIR)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Made in every case's directory, so the expected count of one entry is this folder.
        std::filesystem::create_directory(dir.File("folder.wav"));
        const std::string raw = *c.raw ? dir.File(c.raw) : "";
        const std::string restored = *c.restored ? dir.File(c.restored) : "";
        const std::size_t threads = ThreadsOfThisProcess();
        RecordingWriter writer;
        EXPECT_FALSE(writer.Start(raw, restored, c.rate, 1024)) << c.raw << " " << c.restored;
        EXPECT_EQ(writer.error().rfind(dir.File(c.failingPath) + ": ", 0), 0u) << writer.error();
        EXPECT_NE(writer.error().find(c.reason), std::string::npos) << writer.error();
        EXPECT_FALSE(writer.recording());
        EXPECT_EQ(ThreadsOfThisProcess(), threads) << "a refused start left a thread";
        EXPECT_EQ(FilesIn(dir), 1u) << "a refused start left a file: " << c.raw << " " << c.restored;
    }
}

// A refused start, whether from a missing directory or a rate FLAC rejects, leaves an earlier
// file's bytes untouched; a later good Start replaces it.
TEST(RecordingWriter, ARefusedStartLeavesAnExistingFileAsItWas) {
    TempDir dir;
    dir.Write("raw.wav", "an earlier take");
    RecordingWriter writer;
    EXPECT_FALSE(writer.Start(dir.File("raw.wav"), dir.File("missing/restored.wav"), 48000, 1024));
    EXPECT_EQ(dir.Read("raw.wav"), "an earlier take");
    EXPECT_FALSE(writer.Start(dir.File("raw.wav"), dir.File("restored.flac"), 700000, 1024));
    EXPECT_EQ(dir.Read("raw.wav"), "an earlier take");

    ASSERT_TRUE(writer.Start(dir.File("raw.wav"), "", 48000, 1024)) << "the same writer starts again";
    EXPECT_TRUE(writer.Stop());
    EXPECT_TRUE(ReadRecording(dir.File("raw.wav")).opened) << "an existing file is replaced";
}

// A take made read-only is kept, also for root, whose open would succeed.
TEST(RecordingWriter, AWriteProtectedFileIsKept) {
    for (const char* name : {"raw.wav", "raw.flac"}) {
        TempDir dir;
        dir.Write(name, "a take to keep");
        ASSERT_EQ(::chmod(dir.File(name).c_str(), 0444), 0);
        RecordingWriter writer;
        EXPECT_FALSE(writer.Start(dir.File(name), dir.File("restored.wav"), 48000, 1024));
        EXPECT_EQ(writer.error(), dir.File(name) + ": Permission denied: the file is write-protected");
        EXPECT_EQ(dir.Read(name), "a take to keep");
        EXPECT_FALSE(dir.Exists("restored.wav")) << "a refused start leaves no file";
    }
}

// Block b of a push holds b in every sample, so the file shows which blocks arrived and that
// none arrived torn.
TEST(RecordingWriter, AFullQueueDropsWholePushesAndKeepsTheRestInOrder) {
    TempDir dir;
    constexpr int32_t kBlock = 300;
    constexpr int kBlocks = 60;
    RecordingWriter writer;
    ASSERT_TRUE(writer.Start(dir.File("raw.wav"), dir.File("restored.flac"), 48000, 1000)) << writer.error();
    for (int16_t block = 1; block <= kBlocks; ++block) {
        const std::vector<int16_t> samples(kBlock * 2, block);
        writer.PushRaw(samples.data(), kBlock);
        writer.PushRestored(samples.data(), kBlock);
        // The pause at block 30 lets the writer empty the queues once, so blocks after it can
        // arrive too.
        if (block == kBlocks / 2) {
            std::this_thread::sleep_for(200ms); // the writer empties the queues once
        }
    }
    EXPECT_TRUE(writer.Stop()) << writer.error();

    // Written and dropped pairs over both streams add up to all 36000 pushed, so each push is
    // counted once, written or dropped.
    EXPECT_GT(writer.droppedPairs(), 0);
    EXPECT_EQ(writer.rawPairsWritten() + writer.restoredPairsWritten() + writer.droppedPairs(),
              2 * kBlock * kBlocks);
    for (const char* name : {"raw.wav", "restored.flac"}) {
        const Recording file = ReadRecording(dir.File(name));
        ASSERT_TRUE(file.opened) << name << ": " << file.error;
        // A file length that is a whole number of 600-sample blocks shows drops take whole pushes
        // only.
        ASSERT_EQ(file.samples.size() % (kBlock * 2), 0u) << name;
        int16_t previous = 0;
        for (std::size_t start = 0; start < file.samples.size(); start += kBlock * 2) {
            const int16_t block = file.samples[start];
            // Block numbers start at 1, so comparing with 0 checks the first block, and a strict
            // rise rules out both repeats and reordering.
            EXPECT_GT(block, previous) << name << ": blocks out of order";
            previous = block;
            for (std::size_t i = start; i < start + kBlock * 2; ++i) {
                ASSERT_EQ(file.samples[i], block) << name << ": a torn block at pair " << i / 2;
            }
        }
        // A block above 30 shows the writer took pushes again after the pause.
        EXPECT_GT(previous, kBlocks / 2) << name << ": the writer took nothing after the pause";
    }
}

} // namespace
