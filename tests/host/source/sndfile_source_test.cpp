// Files of every other type, made here with libsndfile, through the host's audio source: the
// samples arrive as 16-bit values (exact where the word length does not shrink, within the
// dither's reach where it does), cueing runs both ways, a render writes FLAC and "-" reads it.

#include "host/headless/headless_run.h"
#include "host/headless/render_output.h"
#include "host/source/audio_source.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace lumisett::host {
namespace {

// Every read in this file asks for kBlock frames, and the frame counts below are sized against it
// so that reading crosses block boundaries and, in the format cases, ends partway into a block.
constexpr int32_t kBlock = 1024;

// 32-bit samples (left-justified, as libsndfile's int interface takes them) of two tones and a
// slow ramp of the bits below the top 16, so that a wide file carries detail a 16-bit one lacks.
std::vector<int32_t> WideSignal(int64_t frames, int channels, int keptBits) {
    std::vector<int32_t> samples;
    // The mask keeps the top keptBits bits and clears the rest: 24 gives 0xFFFFFF00 and 16 gives
    // 0xFFFF0000. The separate 32 branch avoids shifting a 32-bit value by 32, which C++ leaves
    // undefined.
    const uint32_t keepMask = keptBits >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - keptBits)) - 1u);
    for (int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // The two amplitudes add up to at most 0.85 of full scale. Each channel gets its own
            // frequency (c + 1) and phase (c), so channels never carry identical samples and a
            // swapped side would show up.
            const double tone = 0.45 * std::sin(0.031 * static_cast<double>(i) * (c + 1)) +
                                0.4 * std::sin(0.0007 * static_cast<double>(i) + c);
            // The added term lies wholly in the low 16 bits and changes from frame to frame. Even
            // at its largest, 0.85 × 2147483647 + 65535 stays below INT32_MAX, so the sum cannot
            // overflow.
            const auto value = static_cast<int32_t>(tone * 2147483647.0) + static_cast<int32_t>((i * 977) & 0xFFFF);
            // The mask is applied through uint32_t so that negative values lose their low bits the
            // same way positive ones do. Samples are pushed frame by frame, channel inside frame,
            // which is the interleaved order libsndfile writes.
            samples.push_back(static_cast<int32_t>(static_cast<uint32_t>(value) & keepMask));
        }
    }
    return samples;
}

// Writes the interleaved samples with libsndfile in the given format and returns true only if the
// file opened, every frame was written and the file closed without error.
bool WriteSoundFile(const std::string& path, int format, int channels, int rate,
                    const std::vector<int32_t>& samples) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    // Integer division drops any trailing partial frame, so a sample count that is not a multiple
    // of channels writes only the whole frames.
    const auto frames = static_cast<sf_count_t>(samples.size()) / channels;
    // Floats are written as the same values scaled to ±1 (libsndfile would not scale ints).
    const int subtype = format & SF_FORMAT_SUBMASK;
    bool written = false;
    if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE) {
        std::vector<double> scaled(samples.begin(), samples.end());
        // Dividing by 2^31 maps INT32_MIN to exactly -1.0, and the largest positive value to just
        // under +1.0.
        for (double& value : scaled) value /= 2147483648.0;
        written = sf_writef_double(file, scaled.data(), frames) == frames;
    } else {
        // libsndfile's int interface takes left-justified 32-bit values and cuts them down to the
        // file's own word length.
        written = sf_writef_int(file, samples.data(), frames) == frames;
    }
    // sf_close runs even after a short write, so the handle is always released, and both steps
    // must succeed.
    return sf_close(file) == 0 && written;
}

// Plays the source straight through, blocks of kBlock pairs, and keeps `frames` of them.
std::vector<int16_t> PlayAll(AudioSource& source, int64_t frames) {
    // Start must come before the first ReadBlock. The loop has no end-of-data exit, so it relies
    // on ReadBlock filling every block it is asked for.
    source.Start(kBlock);
    std::vector<int16_t> out;
    std::vector<int16_t> block(2 * kBlock);
    while (static_cast<int64_t>(out.size()) < 2 * frames) {
        source.ReadBlock(block.data(), kBlock, 0);
        out.insert(out.end(), block.begin(), block.end());
    }
    out.resize(static_cast<std::size_t>(2 * frames));
    return out;
}

struct FormatCase {
    const char* label;
    int format;
    int channels;
    int rate;
    int keptBits;     // the precision the file holds
    int tolerance;    // largest |error| in 16-bit LSBs; 0: exact
    SourceType type;  // the reader expected
};

class SoundFileFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(SoundFileFormats, DeliverSixteenBitSamples) {
    const FormatCase& c = GetParam();
    // The aggregate fills SF_INFO in declaration order: frames, samplerate, channels, format,
    // sections, seekable. sf_format_check then asks whether this build of libsndfile can write
    // that combination.
    SF_INFO check{0, c.rate, c.channels, c.format, 0, 0};
    if (!sf_format_check(&check)) {
        GTEST_SKIP() << "the installed libsndfile cannot write this format";
    }
    test::TempDir dir;
    // The 77 extra frames leave a partial last block, so the end of the data is read mid-block.
    const int64_t frames = 3 * kBlock + 77;
    const auto wide = WideSignal(frames, c.channels, c.keptBits);
    ASSERT_TRUE(WriteSoundFile(dir.File("in"), c.format, c.channels, c.rate, wide));

    AudioSource source;
    ASSERT_EQ(source.Open(dir.File("in"), nullptr), kSourceOpened);
    EXPECT_EQ(source.type(), c.type);
    EXPECT_EQ(source.channels(), c.channels);
    EXPECT_EQ(source.sampleRate(), c.rate);
    // dataLength is in bytes of 16-bit output samples, whatever word length the file itself uses.
    EXPECT_EQ(source.dataLength(), frames * c.channels * 2);
    const auto out = PlayAll(source, frames);
    int worst = 0;
    for (int64_t i = 0; i < frames; ++i) {
        for (int side = 0; side < 2; ++side) {
            // A mono file is played on both sides, so both output sides are checked against its
            // single channel.
            const int c16 = c.channels == 1 ? 0 : side;
            // Dividing by 65536 puts the wide value in 16-bit units with its fraction kept:
            // 0x12345678 becomes 4660.34. Samples masked to 16 bits or fewer have no fraction, so
            // their error must be exactly 0.
            const double expected = wide[static_cast<std::size_t>(i * c.channels + c16)] / 65536.0;
            // The error is the distance rounded to whole 16-bit steps, and only the worst one over
            // both sides is kept.
            const int error = static_cast<int>(std::lround(std::fabs(out[static_cast<std::size_t>(2 * i + side)] - expected)));
            worst = std::max(worst, error);
        }
    }
    EXPECT_LE(worst, c.tolerance);
}

// Float cases keep 24 bits because a float's mantissa holds 24, and double keeps all 32. Only the
// 8-bit and 16-bit cases must be exact, and only the 16-bit WAV goes to SourceType::Wav; the
// 16-bit AIFF and FLAC go to Other.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundFileFormats,
    testing::Values(
        FormatCase{"EightBitWav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 44100, 8, 0, SourceType::Other},
        FormatCase{"SixteenBitWavStaysWithOurReader", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 16, 0,
                   SourceType::Wav},
        FormatCase{"TwentyFourBitWav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 24, 2, SourceType::Other},
        FormatCase{"ThirtyTwoBitWav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 44100, 32, 2, SourceType::Other},
        FormatCase{"FloatWav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 24, 2, SourceType::Other},
        FormatCase{"DoubleW64", SF_FORMAT_W64 | SF_FORMAT_DOUBLE, 2, 44100, 32, 2, SourceType::Other},
        FormatCase{"ExtensibleTwentyFourBit", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, 44100, 24, 2,
                   SourceType::Other},
        FormatCase{"Rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 2, 44100, 24, 2, SourceType::Other},
        FormatCase{"FlacTwentyFourBitAt96k", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 96000, 24, 2,
                   SourceType::Other},
        FormatCase{"Aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 16, 0, SourceType::Other},
        FormatCase{"AifcFloat", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, 44100, 24, 2, SourceType::Other},
        FormatCase{"MonoFlacOnBothSides", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 22050, 16, 0,
                   SourceType::Other}),
    [](const auto& param) { return std::string(param.param.label); });

// Lossy types only have to open and run their length.
TEST(SoundFileFormats, LossyTypesOpenWhereTheLibraryReadsThem) {
    // A codec the installed libsndfile cannot write is skipped rather than failed, so the loop may
    // check both codecs, one or neither.
    for (const int format : {SF_FORMAT_OGG | SF_FORMAT_VORBIS, SF_FORMAT_OGG | SF_FORMAT_OPUS}) {
        SF_INFO check{0, 48000, 2, format, 0, 0};
        if (!sf_format_check(&check)) {
            continue;
        }
        test::TempDir dir;
        ASSERT_TRUE(WriteSoundFile(dir.File("in.ogg"), format, 2, 48000, WideSignal(48000, 2, 24)));
        AudioSource source;
        ASSERT_EQ(source.Open(dir.File("in.ogg"), nullptr), kSourceOpened) << std::hex << format;
        EXPECT_EQ(source.type(), SourceType::Other);
        // One second of stereo is 48000 × 2 channels × 2 bytes. A 5 % margin leaves room for the
        // lossy codecs to change the frame count slightly.
        EXPECT_NEAR(static_cast<double>(source.dataLength()), 48000.0 * 4, 48000.0 * 4 * 0.05);
    }
}

// The floats are written directly, bypassing WriteSoundFile's scaling. The file is mono, so
// out[2k] is frame k.
TEST(SoundFileFormats, FloatBeyondFullScaleIsClipped) {
    test::TempDir dir;
    SF_INFO info{0, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, 0};
    SNDFILE* file = sf_open(dir.File("loud.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    // Frame 4 (NaN) is checked at out[8] and must come out within one step of zero. Frame 5 (0.0)
    // is not checked.
    const std::vector<float> loud{1.5f, -1.5f, 1.0f, -1.0f, NAN, 0.0f};
    sf_writef_float(file, loud.data(), static_cast<sf_count_t>(loud.size()));
    sf_close(file);
    AudioSource source;
    ASSERT_EQ(source.Open(dir.File("loud.wav"), nullptr), kSourceOpened);
    const auto out = PlayAll(source, 6);
    // Values beyond ±1 clamp to the 16-bit limits, while exactly ±1.0 may land one step inside
    // them.
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2], -32768);
    EXPECT_GE(out[4], 32766);
    EXPECT_LE(out[6], -32767);
    EXPECT_LE(std::abs(out[8]), 1);
}

// The value Open must return for a six-channel file in that format.
struct RefusalCase {
    const char* label;
    int format;
    SourceOpenResult result;
};

class TooManyChannels : public testing::TestWithParam<RefusalCase> {};

// A six-channel file is refused with the window's file-type message and, on the command line,
// a reason that names the count; whichever reader saw it first.
TEST_P(TooManyChannels, AreRefusedNamingTheCount) {
    const RefusalCase& c = GetParam();
    test::TempDir dir;
    ASSERT_TRUE(WriteSoundFile(dir.File("six"), c.format, 6, 44100, WideSignal(500, 6, 16)));
    AudioSource source;
    // The refusal still records the channel count in refusedChannels, even though the source stays
    // closed.
    EXPECT_EQ(source.Open(dir.File("six"), nullptr), c.result);
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(source.refusedChannels(), 6);
    decoder::DecoderLibrary noDecoder;
    // An empty DecoderLibrary means no plug-in decoder can claim the file, so the refusal comes
    // from the source's own readers.
    const auto failure = OpenRunInput(dir.File("six"), noDecoder, source);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->text, dir.File("six") + ": 6 channels; quorvex plays one or two");
    // The next file starts with a clean slate.
    ASSERT_TRUE(WriteSoundFile(dir.File("two"), c.format, 2, 44100, WideSignal(500, 2, 16)));
    // The same AudioSource object is reused. A successful Open must reset refusedChannels to 0
    // rather than keep the 6 from before.
    EXPECT_EQ(source.Open(dir.File("two"), nullptr), kSourceOpened);
    EXPECT_EQ(source.refusedChannels(), 0);
}

// All three cases expect kSourceNotRecognised, whether the 16-bit WAV reader or libsndfile sees
// the file first.
INSTANTIATE_TEST_SUITE_P(
    Cases, TooManyChannels,
    testing::Values(RefusalCase{"SixteenBitWav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kSourceNotRecognised},
                    RefusalCase{"TwentyFourBitWav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, kSourceNotRecognised},
                    RefusalCase{"Flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kSourceNotRecognised}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(SoundFileRefusals, WhatNothingReadsKeepsItsMessage) {
    test::TempDir dir;
    // 3000 copies of one byte match no known header, so no channel count is ever read and
    // refusedChannels stays 0.
    dir.Write("noise", std::string(3000, '\x5a'));
    AudioSource source;
    EXPECT_EQ(source.Open(dir.File("noise"), nullptr), kSourceNotRecognised);
    EXPECT_EQ(source.refusedChannels(), 0);
    dir.Write("empty", std::string());
    // A zero-length file gets the same result as unreadable data.
    EXPECT_EQ(source.Open(dir.File("empty"), nullptr), kSourceNotRecognised);
}

// Plays one source through a fixed sequence of speeds, with a seek between: play, fast and slow
// forward, backward at three speeds (large steps back every block).
std::vector<int16_t> PlayCueAndSeek(AudioSource& source) {
    // Plays ten blocks, one per speed; cue is set for every speed except 1.0. Before the seventh
    // block it seeks 40 blocks and one frame past the start of the data. The last value appended
    // is the final frame position, so positions are compared as well as samples.
    source.Start(kBlock);
    std::vector<int16_t> out;
    std::vector<int16_t> block(2 * kBlock);
    const float speeds[] = {1.0f, 2.5f, 0.75f, -1.5f, -3.0f, -0.25f, 1.0f, -16.0f, 16.0f, -2.0f};
    for (std::size_t i = 0; i < std::size(speeds); ++i) {
        if (i == 6) {
            // The offset is in bytes of 16-bit samples. For stereo it is 40 × 1024 × 4 + 4 =
            // 163844 bytes past dataOffset, which is frame 40961.
            source.Seek(source.dataOffset() + 40 * kBlock * 2 * source.channels() + 2 * source.channels());
        }
        source.transport().cue = speeds[i] != 1.0f;
        source.transport().speed = speeds[i];
        source.ReadBlock(block.data(), kBlock, 0);
        out.insert(out.end(), block.begin(), block.end());
    }
    // The byte position becomes a frame index: stereo 163844 bytes / 2 / 2 = 40961.
    out.push_back(static_cast<int16_t>((source.position() - source.dataOffset()) / 2 / source.channels()));
    return out;
}

class FlacCue : public testing::TestWithParam<int> {};

// The FLAC file holds the same 16-bit samples as the WAV file read by our own reader: every
// block, forward and backward, and every position must be the same.
TEST_P(FlacCue, PlaysCuesAndSeeksLikeTheSameWav) {
    const int channels = GetParam();
    test::TempDir dir;
    // 61440 frames keep enough data behind the seek and on both sides of it. Keeping 16 bits means
    // the FLAC and WAV files hold identical samples.
    const auto pcm = WideSignal(60 * kBlock, channels, 16);
    ASSERT_TRUE(WriteSoundFile(dir.File("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, 44100, pcm));
    ASSERT_TRUE(WriteSoundFile(dir.File("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, channels, 44100, pcm));
    AudioSource wav;
    AudioSource flac;
    ASSERT_EQ(wav.Open(dir.File("in.wav"), nullptr), kSourceOpened);
    ASSERT_EQ(flac.Open(dir.File("in.flac"), nullptr), kSourceOpened);
    ASSERT_EQ(wav.type(), SourceType::Wav);
    ASSERT_EQ(flac.type(), SourceType::Other);
    EXPECT_TRUE(flac.canSeek());
    EXPECT_EQ(flac.dataLength(), wav.dataLength());
    // Both sources run the identical speed and seek sequence, so any difference in a block or in
    // the final position fails.
    EXPECT_EQ(PlayCueAndSeek(flac), PlayCueAndSeek(wav));
    // After Rewind, plain playback from the start must also agree.
    flac.Rewind();
    wav.Rewind();
    EXPECT_EQ(PlayAll(flac, 2 * kBlock), PlayAll(wav, 2 * kBlock));
}

INSTANTIATE_TEST_SUITE_P(Channels, FlacCue, testing::Values(1, 2));

// Reads the file with libsndfile in 1024-frame chunks until a read returns 0. From the last chunk,
// only got × channels values are kept. On open failure it returns empty and leaves rate untouched.
std::vector<int16_t> ReadBackFlac(const std::string& path, int32_t& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return {};
    }
    rate = info.samplerate;
    // A stream's length is unknown: read to its end.
    std::vector<int16_t> samples;
    std::vector<int16_t> chunk(static_cast<std::size_t>(1024 * info.channels));
    for (sf_count_t got = 0; (got = sf_readf_short(file, chunk.data(), 1024)) > 0;) {
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
    }
    EXPECT_EQ(info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.channels, 2);
    sf_close(file);
    return samples;
}

// Shifting right by 16 turns the 16-bit-masked values into exact int16 samples. The first frame is
// then forced to the two extremes, so the round trip covers both limits.
std::vector<int16_t> StereoSignal(int64_t frames) {
    std::vector<int16_t> samples;
    for (const int32_t s : WideSignal(frames, 2, 16)) {
        samples.push_back(static_cast<int16_t>(s >> 16));
    }
    samples[0] = 32767;
    samples[1] = -32768;
    return samples;
}

// Renders at 48000 Hz, appending 1000 pairs (2000 values) at a time, with a shorter last slice. It
// stops appending at the first failure and calls Finish only if all appends succeeded. The error
// text is copied either way: 30000 frames make 30 appends.
bool RenderTo(const std::string& path, const std::vector<int16_t>& samples, std::string& error) {
    RenderOutput output;
    bool ok = output.Create(path, 48000);
    for (std::size_t done = 0; ok && done < samples.size(); done += 2 * 1000) {
        const std::size_t count = std::min<std::size_t>(2 * 1000, samples.size() - done);
        ok = output.Append({samples.data() + done, count});
    }
    ok = ok && output.Finish();
    error = output.error();
    return ok;
}

TEST(FlacOutput, ARenderReadsBackExactly) {
    test::TempDir dir;
    const auto samples = StereoSignal(30000);
    // A file with other contents already sits at the path, so the exact read-back also shows the
    // render replaced it.
    dir.Write("out.flac", std::string("an older file"));
    std::string error;
    ASSERT_TRUE(RenderTo(dir.File("out.flac"), samples, error)) << error;
    int32_t rate = 0;
    EXPECT_EQ(ReadBackFlac(dir.File("out.flac"), rate), samples);
    EXPECT_EQ(rate, 48000);
    AudioSource source;
    ASSERT_EQ(source.Open(dir.File("out.flac"), nullptr), kSourceOpened);
    // The host's own source must deliver the rendered samples unchanged.
    EXPECT_EQ(PlayAll(source, 30000), samples);
}

// A pipe cannot go back to complete the header: the stream still decodes to the same samples.
TEST(FlacOutput, APipeTakesAStream) {
    test::TempDir dir;
    const std::string fifo = dir.File("pipe.flac");
    // Opening a FIFO blocks until the other end opens too, so the reader thread starts before the
    // render opens the pipe for writing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buffer[4096];
        ssize_t n = 0;
        // read returns 0 once the writer closes its end. If the open failed, the loop does not run
        // and received stays empty.
        while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
        if (fd >= 0) ::close(fd);
    });
    const auto samples = StereoSignal(20000);
    std::string error;
    const bool rendered = RenderTo(fifo, samples, error);
    // The thread is joined before any assertion can return early, because destroying a joinable
    // std::thread ends the program.
    reader.join();
    ASSERT_TRUE(rendered) << error;
    dir.Write("copy.flac", received);
    int32_t rate = 0;
    EXPECT_EQ(ReadBackFlac(dir.File("copy.flac"), rate), samples);
    // The source counts the frames such a stream does not state.
    AudioSource source;
    ASSERT_EQ(source.Open(dir.File("copy.flac"), nullptr), kSourceOpened);
    // 20000 frames × 2 channels × 2 bytes, counted by the source because the stream's header lacks
    // the count.
    EXPECT_EQ(source.dataLength(), 20000 * 4);
    EXPECT_EQ(PlayAll(source, 20000), samples);
}

// "-" as the input: a FLAC stream on standard input plays; Crescor and Layer III stay refused.
TEST(StandardInput, TakesAFlacStream) {
    test::TempDir dir;
    const auto pcm = WideSignal(5000, 2, 16);
    ASSERT_TRUE(WriteSoundFile(dir.File("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, pcm));
    // Standard input is saved with dup, replaced by the FLAC file and restored right after
    // OpenRunInput, before any assertion can return. Later tests therefore get the original stdin
    // back.
    const int saved = ::dup(STDIN_FILENO);
    const int flac = ::open(dir.File("in.flac").c_str(), O_RDONLY);
    ASSERT_GE(flac, 0);
    ::dup2(flac, STDIN_FILENO);
    ::close(flac);
    AudioSource source;
    decoder::DecoderLibrary noDecoder;
    const auto failure = OpenRunInput("-", noDecoder, source);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    // failure->text is only evaluated when the assertion fails, which is when failure holds a
    // value.
    ASSERT_FALSE(failure.has_value()) << failure->text;
    EXPECT_EQ(source.type(), SourceType::Other);
    const auto out = PlayAll(source, 5000);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // pcm is interleaved stereo like out, so index i matches directly, and >> 16 gives the
        // 16-bit sample the file holds.
        ASSERT_EQ(out[i], pcm[i] >> 16) << i;
    }
}

} // namespace
} // namespace lumisett::host
