// The entry points' stream handling: where the frames begin, refusals, stepping back,
// seeking, resetting, and the files real encoders write (tags, junk, variable bitrate).
// Test streams are made with lame at test time; most are decoded from memory, each on a
// decoder state of its own.
#include "decoder/stream.h"
#include "platform/file_io.h"
#include "decoder/ulx3_api.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using lumisett::test::TempDir;

// Directory of the standard's compliance streams; file names are appended to it directly, so
// LUMISETT_TEST_DATA_DIR must end with a separator.
const std::string kStreams = std::string(LUMISETT_TEST_DATA_DIR) + "mp3-conformance/";

// `command -v` exits with zero only when lame is found on the PATH; Layer3Stream skips every test
// otherwise.
bool HaveLame() {
    return std::system("command -v lame >/dev/null 2>&1") == 0;
}

// Counts the entries of /proc/self/fd, which include ".", ".." and the descriptor opendir holds.
// These are the same in every call, so only a difference between two counts means anything. Where
// /proc cannot be opened the count is 0 each time, so comparisons of counts always pass.
int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count;
}

// Appends the low `width` bytes of `value`, least significant first: PutLe(b, 0x1234, 2) appends
// 0x34 then 0x12.
void PutLe(Bytes& b, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        b.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// A canonical WAV: the RIFF size is the 36 header bytes after it plus the payload, then a 16-byte
// fmt chunk and the data chunk. Channels (2), rate (44100), byte rate and block align are fixed
// whatever `bitsPerSample` says; format tag 1 is PCM, 0x55 is MPEG Layer III.
Bytes Riff(const Bytes& payload, int formatTag, int bitsPerSample) {
    Bytes b = {'R', 'I', 'F', 'F'};
    PutLe(b, static_cast<uint32_t>(36 + payload.size()), 4);
    for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
    PutLe(b, 16, 4);
    PutLe(b, static_cast<uint32_t>(formatTag), 2);
    PutLe(b, 2, 2);
    PutLe(b, 44100, 4);
    PutLe(b, 44100 * 4, 4);
    PutLe(b, 4, 2);
    PutLe(b, static_cast<uint32_t>(bitsPerSample), 2);
    for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
    PutLe(b, static_cast<uint32_t>(payload.size()), 4);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Two seconds of a stereo tone sweep as 16-bit WAV.
Bytes ToneWav(double seconds) {
    Bytes pcm;
    // One stereo sample pair per 1/44100 s: 2.0 seconds gives 88200 pairs, 352800 payload bytes.
    const int frames = static_cast<int>(44100 * seconds);
    for (int i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        // A rising chirp on the left and, on the right, a 660 Hz tone whose amplitude alternates
        // between 0.3 and 0.06 every 3500 samples.
        const double left = 0.4 * std::sin(2 * M_PI * (200 + 400 * t) * t);
        const double right = 0.3 * std::sin(2 * M_PI * 660 * t) * (i % 7000 < 3500 ? 1.0 : 0.2);
        // The int16_t cast keeps the two's-complement bits, which PutLe then writes as two bytes.
        PutLe(pcm, static_cast<uint16_t>(static_cast<int16_t>(left * 32767)), 2);
        PutLe(pcm, static_cast<uint16_t>(static_cast<int16_t>(right * 32767)), 2);
    }
    return Riff(pcm, 1, 16);
}

struct Decoded {
    int32_t open = 0;
    StreamInfo info = {};
    std::vector<std::vector<int16_t>> frames;   // only frames that wrote PCM
};

// Decodes through the global entry points. The info is copied once, at open. Frames come until a
// call returns non-zero or 100000 calls have been made; the last call's samples are still kept
// when it wrote any. Calls that wrote no samples leave no frame.
Decoded DecodeFile(const std::string& path) {
    Decoded d;
    StreamInfo* info = nullptr;
    d.open = InitUlx(path.c_str(), &info);
    if (d.open != 0) {
        return d;
    }
    d.info = *info;
    // Room for the largest frame: 1152 samples for each of two channels.
    static int16_t pcm[2304];
    for (int32_t status = 0, n = 0; status == 0 && n < 100000; ++n) {
        status = Ulx(pcm);
        const int samples = UlxFrameSamples() * info->channels;
        if (samples > 0) {
            d.frames.emplace_back(pcm, pcm + samples);
        }
    }
    ExitUlx();
    return d;
}

// One stream decoded from bytes in memory, on a decoder state of its own (too large for the
// stack).
class MemoryStream {
public:
    // The source points into `bytes`, which must outlive the stream. The destructor calls
    // CloseStream whether or not Open succeeded.
    explicit MemoryStream(const Bytes& bytes) : source_(bytes.data(), bytes.size()) {}
    ~MemoryStream() { ulx3::CloseStream(*state_); }

    int32_t Open(StreamInfo** info) { return ulx3::OpenStream(*state_, source_, info); }
    int32_t Next(int16_t* pcm) { return ulx3::DecodeNext(*state_, pcm); }
    int32_t StepBack() { return ulx3::StepBack(*state_); }
    int32_t Seek(float fraction) { return ulx3::SeekTo(*state_, fraction); }
    int32_t FrameSamples() const { return ulx3::LastFrameSamples(*state_); }

private:
    ulx3::MemorySource source_;
    std::unique_ptr<ulx3::DecoderState> state_ = std::make_unique<ulx3::DecoderState>();
};

// The same loop as DecodeFile on a MemoryStream; the stream's destructor does the closing.
Decoded DecodeBytes(const Bytes& bytes) {
    Decoded d;
    MemoryStream stream(bytes);
    StreamInfo* info = nullptr;
    d.open = stream.Open(&info);
    if (d.open != 0) {
        return d;
    }
    d.info = *info;
    int16_t pcm[2304];
    for (int32_t status = 0, n = 0; status == 0 && n < 100000; ++n) {
        status = stream.Next(pcm);
        const int samples = stream.FrameSamples() * info->channels;
        if (samples > 0) {
            d.frames.emplace_back(pcm, pcm + samples);
        }
    }
    return d;
}

// The whole file; empty when it cannot be read.
Bytes ReadFile(const std::string& path) {
    // Reads at most 1 << 26 bytes (64 MiB); any failure gives an empty vector.
    return lumisett::platform::ReadWholeFile(path, std::size_t{1} << 26).value_or(Bytes{});
}

// Calls `edit` on every frame header of a raw Layer III stream.
template <typename Edit>
void EditHeaders(Bytes& stream, Edit edit) {
    // The frame length is taken from the header before `edit` changes it, so edits that change the
    // bitrate or rate fields still step by the original frame lengths. The walk stops when fewer
    // than 4 bytes remain, at the first header that does not parse, and after editing a frame
    // whose length is not positive.
    size_t at = 0;
    while (at + 4 <= stream.size()) {
        ulx3::FrameHeader header;
        if (ulx3::ParseHeader(&stream[at], header) != 0) {
            break;
        }
        const int length = ulx3::FrameLength(header);
        edit(&stream[at]);
        if (length <= 0) {
            break;
        }
        at += static_cast<size_t>(length);
    }
}

class Layer3Stream : public ::testing::Test {
protected:
    // A GTEST_SKIP in SetUp skips the test body as well.
    void SetUp() override {
        if (!HaveLame()) {
            GTEST_SKIP() << "lame is not installed";
        }
        dir_.Write("tone.wav", ToneWav(2.0));
        // -t: no Xing/Info frame, so that the first frame carries audio.
        ASSERT_TRUE(Lame("-b 128 -t", "cbr.mp3"));
        cbr_ = Bytes(ReadAll("cbr.mp3"));
    }

    // Encodes tone.wav of the fixture's directory into `out` with the given lame options; true
    // when lame exits with zero.
    bool Lame(const std::string& options, const std::string& out) {
        const std::string command = "lame --quiet " + options + " " + dir_.File("tone.wav") + " " +
                                    dir_.File(out);
        return std::system(command.c_str()) == 0;
    }

    Bytes ReadAll(const std::string& name) {
        const std::string text = dir_.Read(name);
        return Bytes(text.begin(), text.end());
    }

    // Writes the bytes into the fixture's directory and returns the full path, for the file-based
    // entry points.
    std::string Put(const std::string& name, const Bytes& bytes) {
        dir_.Write(name, bytes);
        return dir_.File(name);
    }

    TempDir dir_;
    Bytes cbr_;
};

TEST_F(Layer3Stream, RawAndRiffWrappedStartsDecodeAlike) {
    const Decoded raw = DecodeFile(Put("raw.mp3", cbr_));
    ASSERT_EQ(raw.open, 0);
    EXPECT_EQ(raw.info.version, 1);
    EXPECT_EQ(raw.info.layer, 3);
    EXPECT_EQ(raw.info.channels, 2);
    EXPECT_EQ(raw.info.bitrate, 128);
    EXPECT_EQ(raw.info.sampleRate, 44100);
    EXPECT_EQ(raw.info.bitsPerSample, 16);
    EXPECT_EQ(raw.info.samplesPerFrame, 1152);
    // 128 kbit/s is 16000 bytes a second (128 * 125): a 32000-byte stream lasts 2 s, which is
    // 88200 samples.
    EXPECT_EQ(raw.info.totalSamples,
              static_cast<int32_t>(cbr_.size() * 44100.0 / (128 * 125.0)));
    ASSERT_FALSE(raw.frames.empty());
    // 1152 samples for each of two channels; the first frame carries audio because lame ran with
    // -t.
    EXPECT_EQ(raw.frames[0].size(), 2304u);

    EXPECT_EQ(DecodeBytes(cbr_).frames, raw.frames) << "from memory as from the file";

    // The same stream behind a WAV header with format tag 0x55 and 0 bits per sample.
    const Decoded wrapped = DecodeBytes(Riff(cbr_, 0x55, 0));
    ASSERT_EQ(wrapped.open, 0);
    EXPECT_EQ(wrapped.frames, raw.frames);
}

TEST_F(Layer3Stream, RefusalsCloseTheFile) {
    Bytes layer2 = cbr_;
    // Sets the layer field (bits 2 and 1 of byte 1) to the Layer II value in every header.
    EditHeaders(layer2, [](uint8_t* h) { h[1] = static_cast<uint8_t>((h[1] & ~0x06) | 0x04); });
    Bytes freeFormat = cbr_;
    // Clears the bitrate index (top four bits of byte 2): free format.
    EditHeaders(freeFormat, [](uint8_t* h) { h[2] &= 0x0F; });
    Bytes badRate = cbr_;
    // Sets the sample-rate index (bits 3 and 2 of byte 2) to 3, the reserved value.
    EditHeaders(badRate, [](uint8_t* h) { h[2] |= 0x0C; });
    ulx3::FrameHeader first;
    ASSERT_EQ(ulx3::ParseHeader(cbr_.data(), first), 0);
    // Only the first frame of the stream.
    const Bytes single(cbr_.begin(), cbr_.begin() + ulx3::FrameLength(first));
    // The 0xFFE sync: a lone MPEG-2.5 frame, and a header of the reserved version.
    const Bytes ffe = {0xFF, 0xE3, 0x90, 0x64, 0, 0, 0, 0};
    const Bytes reserved = {0xFF, 0xEB, 0x90, 0x64, 0, 0, 0, 0};
    const std::string text = "this is not audio, but it has data in it";
    const Bytes pcmWav = Riff(Bytes(4000, 0x11), 1, 24);
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t expected;
    };
    const Case cases[] = {
        {"layer2.mp2", layer2, -6},      {"free.mp3", freeFormat, -6},
        {"rate3.mp3", badRate, -6},      {"single.mp3", single, -6},
        {"ffe.mp3", ffe, -6},            {"reserved.mp3", reserved, -2},
        {"text.mp3", Bytes(text.begin(), text.end()), -1},
        {"pcm24.wav", pcmWav, -1},
    };
    // Counted once: after each refused open the count must be back where it was.
    const int before = OpenDescriptors();
    for (const Case& c : cases) {
        StreamInfo* info = nullptr;
        EXPECT_EQ(InitUlx(Put(c.name, c.bytes).c_str(), &info), c.expected) << c.name;
        EXPECT_EQ(OpenDescriptors(), before) << c.name << " left its file open";
        // The same bytes refused from memory with the same code; the temporary stream is destroyed
        // at the end of the statement.
        EXPECT_EQ(MemoryStream(c.bytes).Open(&info), c.expected) << c.name << " from memory";
    }
    StreamInfo* info = nullptr;
    // The code for a file that cannot be opened, as the FIFO test expects too.
    EXPECT_EQ(InitUlx(dir_.File("missing.mp3").c_str(), &info), -5);
}

TEST_F(Layer3Stream, TagsAndJunkBeforeTheFirstFrameAreSkipped) {
    const Decoded plain = DecodeBytes(cbr_);
    // ID3v2 version 4 with a syncsafe size: bytes 0, 0, 2, 0 give 2 << 7 = 256.
    Bytes tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 2, 0};   // 256 bytes of tag body
    Bytes body(256, 0);
    std::memcpy(body.data(), "TIT2\xff\xfb\x90\x64 data", 14);   // a false sync inside the tag
    tagged.insert(tagged.end(), body.begin(), body.end());
    tagged.insert(tagged.end(), cbr_.begin(), cbr_.end());
    Bytes junk;
    // 700 bytes of a repeating pattern (i * 73 + 11 kept to its low byte).
    for (int i = 0; i < 700; ++i) {
        junk.push_back(static_cast<uint8_t>(i * 73 + 11));
    }
    // A false RIFF mark and a false sync at offset 100 of the junk.
    std::memcpy(junk.data() + 100, "RIFFdata\xff\xfb", 10);
    junk.insert(junk.end(), cbr_.begin() + 1000, cbr_.end());   // a cut first frame, too
    for (const auto& [name, bytes] : {std::pair{"tagged.mp3", tagged}, std::pair{"junk.mp3", junk}}) {
        const Decoded d = DecodeBytes(bytes);
        ASSERT_EQ(d.open, 0) << name;
        ASSERT_GT(d.frames.size(), 10u) << name;
        // Only the tagged stream is compared with the plain one; the junk stream starts inside a
        // frame, so its first frames can differ.
        if (std::string(name) == "tagged.mp3") {
            EXPECT_EQ(d.frames, plain.frames);
            EXPECT_EQ(d.info.totalSamples,
                      static_cast<int32_t>(cbr_.size() * 44100.0 / (128 * 125.0)))
                << "counted over the audio data, not the tag";
        }
    }
}

TEST_F(Layer3Stream, StepBackDecodesThePreviousFrameAgain) {
    const Decoded straight = DecodeBytes(cbr_);
    MemoryStream stream(cbr_);
    StreamInfo* info = nullptr;
    ASSERT_EQ(stream.Open(&info), 0);
    int16_t pcm[2304];
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(stream.Next(pcm), 0);
    }
    // Frames 0 to 4 have been decoded; the step back makes the next call decode frame 4 again.
    EXPECT_EQ(stream.StepBack(), 0);
    ASSERT_EQ(stream.Next(pcm), 0);
    EXPECT_EQ(stream.FrameSamples(), 1152);
    // Frame 4 again; the memories hold frame 4 now as they did, so frame 5 comes out exactly.
    ASSERT_EQ(stream.Next(pcm), 0);
    EXPECT_EQ(std::vector<int16_t>(pcm, pcm + 2304), straight.frames[5]);
    // Two steps back go back two frames.
    EXPECT_EQ(stream.StepBack(), 0);
    EXPECT_EQ(stream.StepBack(), 0);
    ASSERT_EQ(stream.Next(pcm), 0);
    ASSERT_EQ(stream.Next(pcm), 0);
    ASSERT_EQ(stream.Next(pcm), 0);
    EXPECT_EQ(std::vector<int16_t>(pcm, pcm + 2304), straight.frames[6]);
}

TEST_F(Layer3Stream, SeekNearTheEndFailsAndKeepsThePosition) {
    const Decoded straight = DecodeBytes(cbr_);
    MemoryStream stream(cbr_);
    StreamInfo* info = nullptr;
    ASSERT_EQ(stream.Open(&info), 0);
    int16_t pcm[2304];
    ASSERT_EQ(stream.Next(pcm), 0);
    // Both seeks fail with the same code, and the position is unchanged: the next call decodes
    // frame 1.
    EXPECT_EQ(stream.Seek(0.999f), -3);
    EXPECT_EQ(stream.Seek(2.0f), -3);
    ASSERT_EQ(stream.Next(pcm), 0);
    EXPECT_EQ(std::vector<int16_t>(pcm, pcm + 2304), straight.frames[1]);
    EXPECT_EQ(stream.Seek(0.5f), 0);
    // Counts the calls that return 0; the call ending the stream is not counted, hence the
    // tolerance of 3 frames.
    int frames = 0;
    while (stream.Next(pcm) == 0) {
        ++frames;
    }
    EXPECT_NEAR(frames, static_cast<int>(straight.frames.size()) / 2, 3);
}

TEST_F(Layer3Stream, VariableBitrateStreamsOpenStepBackAndSeek) {
    // Without -t, lame writes a Xing frame in front of the audio.
    ASSERT_TRUE(Lame("-V 2", "vbr.mp3"));
    const Bytes vbr = ReadAll("vbr.mp3");
    const Decoded d = DecodeBytes(vbr);
    ASSERT_EQ(d.open, 0);
    // The Xing frame's count: the samples of the audio frames (the Xing frame itself decodes as
    // silence and is not counted).
    EXPECT_EQ(d.info.totalSamples, static_cast<int32_t>((d.frames.size() - 1) * 1152));
    EXPECT_GT(d.frames.size(), 70u) << "decodes to the end, across bitrate changes";

    MemoryStream stream(vbr);
    StreamInfo* info = nullptr;
    ASSERT_EQ(stream.Open(&info), 0);
    int16_t pcm[2304];
    // Frames 0 to 29; after the step back, the two calls decode frames 29 and 30.
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(stream.Next(pcm), 0);
    }
    EXPECT_EQ(stream.StepBack(), 0);
    ASSERT_EQ(stream.Next(pcm), 0);
    ASSERT_EQ(stream.Next(pcm), 0);
    EXPECT_EQ(std::vector<int16_t>(pcm, pcm + 2304), d.frames[30]);
    EXPECT_EQ(stream.Seek(0.5f), 0);
    // After a seek the step back finds the frame before by its length.
    EXPECT_EQ(stream.StepBack(), 0);
    int rest = 0;
    while (stream.Next(pcm) == 0) {
        ++rest;
    }
    EXPECT_GT(rest, 20);
}

TEST(Layer3Reset, FirstFrameReachingBeforeTheStreamWritesNothing) {
    StreamInfo* info = nullptr;
    ASSERT_EQ(InitUlx((kStreams + "l3-sin1k0db.bit").c_str(), &info), 0);
    // Five frames fill the decoder's memories before the reset.
    static int16_t pcm[2304];
    for (int i = 0; i < 5; ++i) {
        Ulx(pcm);
    }
    ASSERT_EQ(ResetUlx(), 0);
    // A marker value: the first and last samples still holding it show the call wrote nothing,
    // though it returns 0.
    std::fill(pcm, pcm + 2304, int16_t{1234});
    EXPECT_EQ(Ulx(pcm), 0);
    EXPECT_EQ(UlxFrameSamples(), 0);
    EXPECT_EQ(pcm[0], 1234);
    EXPECT_EQ(pcm[2303], 1234);
    EXPECT_EQ(ExitUlx(), 0);
}

// Each decoder state is a stream of its own: two compliance streams (MPEG-1 at 44.1 kHz,
// MPEG-2 at 24 kHz) decoded alternately frame by frame in one process come out exactly as
// each does alone through the library's entry points.
TEST(Layer3States, TwoStreamsInterleavedDecodeAsEachAlone) {
    const char* names[2] = {"l3-compl.bit", "M2L3_compl24.bit"};
    Decoded alone[2];
    Decoded interleaved[2];
    std::vector<Bytes> bytes;
    std::vector<std::unique_ptr<MemoryStream>> streams;
    int32_t status[2] = {};
    for (int k = 0; k < 2; ++k) {
        // The reference decoding through the global entry points, for each stream alone.
        alone[k] = DecodeFile(kStreams + names[k]);
        ASSERT_EQ(alone[k].open, 0) << names[k];
        // All the byte buffers are in the vector before any MemoryStream points into one, so no
        // later push_back can move them.
        bytes.push_back(ReadFile(kStreams + names[k]));
    }
    for (int k = 0; k < 2; ++k) {
        streams.push_back(std::make_unique<MemoryStream>(bytes[k]));
        StreamInfo* info = nullptr;
        ASSERT_EQ(streams[k]->Open(&info), 0) << names[k];
        interleaved[k].info = *info;
    }
    // One buffer serves both streams; each frame is copied out at once, before the other stream's
    // call.
    int16_t pcm[2304];
    // Runs until both streams have returned non-zero, skipping a stream once it has ended.
    for (int n = 0; n < 100000 && (status[0] == 0 || status[1] == 0); ++n) {
        for (int k = 0; k < 2; ++k) {
            if (status[k] != 0) {
                continue;
            }
            status[k] = streams[k]->Next(pcm);
            const int samples = streams[k]->FrameSamples() * interleaved[k].info.channels;
            if (samples > 0) {
                interleaved[k].frames.emplace_back(pcm, pcm + samples);
            }
        }
    }
    for (int k = 0; k < 2; ++k) {
        EXPECT_GT(alone[k].frames.size(), 10u) << names[k];
        EXPECT_EQ(interleaved[k].frames, alone[k].frames) << names[k];
    }
    // Guards against both names naming the same stream, which would make the comparison prove
    // nothing.
    EXPECT_NE(alone[0].info.sampleRate, alone[1].info.sampleRate) << "two different streams";
}

// A FIFO without a writer would hold a plain open forever; the decoder refuses it at once.
// Should the open still wait after a few seconds, a writer releases it and the test fails.
TEST(Layer3Open, AFifoIsRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir.File("input.mp3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int before = OpenDescriptors();
    std::promise<int32_t> promise;
    std::future<int32_t> result = promise.get_future();
    const auto start = std::chrono::steady_clock::now();
    // The open runs on a thread of its own, so that a blocking open cannot hang the test.
    std::thread opener([&] {
        StreamInfo* info = nullptr;
        promise.set_value(InitUlx(fifo.c_str(), &info));
    });
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "opening a FIFO without a writer blocked";
        int writer = -1;
        // A non-blocking write open of a FIFO fails until a reader has it open, so it is retried
        // until it succeeds; the writer then releases the blocked open.
        while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            if (writer < 0) writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        }
        if (writer >= 0) close(writer);
    }
    opener.join();
    // The bound holds even when the writer released the open, so a blocked open fails here too.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(result.get(), -5);
    // The refused FIFO leaves no descriptor open.
    EXPECT_EQ(OpenDescriptors(), before);
    ExitUlx();
}

} // namespace
