// Layer III files through the host with the real decoder library: rendered to WAV, and read by
// the source reader at cue speeds forwards and backwards. The files are made with lame at test
// time, or were made by ffmpeg (tests/data/mp3-encoders); mpg123 is the reference decoder,
// gapless where the encoder recorded its gap.
#include "host/headless/renderer.h"
#include "host/source/audio_source.h"
#include "formats/wav_file.h"
#include "decoder/client/decoder_library.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace lumisett::host {
namespace {

constexpr int32_t kBlock = 4096;

bool Have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<int16_t> Tone(int pairs, int channels = 2, double rate = 44100.0) {
    std::vector<int16_t> samples;
    for (int i = 0; i < pairs; ++i) {
        const double t = i / rate;
        samples.push_back(static_cast<int16_t>(900 * std::sin(2 * M_PI * 440 * t)));
        if (channels == 2) {
            samples.push_back(static_cast<int16_t>(700 * std::sin(2 * M_PI * 554 * t + 1.0)));
        }
    }
    return samples;
}

class Layer3Host : public testing::Test {
protected:
    void SetUp() override {
        if (!Have("lame") || !Have("mpg123")) {
            GTEST_SKIP() << "lame and mpg123 are needed";
        }
        dir.CopyIn(std::string(LUMISETT_PROGRAM_DIR) + "ulx3.so", "ulx3.so");
        ASSERT_TRUE(formats::WriteWavFile(dir.File("tone.wav"), formats::WavAudio{2, 44100, Tone(44100 * 3)}));
        ASSERT_EQ(Run("lame --quiet -b 128 -t " + dir.File("tone.wav") + " " + dir.File("in.mp3")), 0);
        ASSERT_EQ(Run("mpg123 -q --no-gapless -w " + dir.File("reference.wav") + " " + dir.File("in.mp3")), 0);
        const formats::WavReadResult reference = formats::ReadWavFile(dir.File("reference.wav"));
        ASSERT_TRUE(reference.ok()) << reference.error;
        referencePcm = reference.audio.samples;
    }

    static int Run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str());
    }

    test::TempDir dir;
    std::vector<int16_t> referencePcm;
};

int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t count) {
    int worst = 0;
    for (size_t i = 0; i < count; ++i) {
        worst = std::max(worst, std::abs(a[i] - b[i]));
    }
    return worst;
}

formats::WavAudio Render(test::TempDir& dir) {
    HostSession session(dir.path(), "");
    session.Start();
    const std::vector<std::string> words = {dir.File("in.mp3"), dir.File("out.wav")};
    auto parsed = ParseRunOptions(RunCommand::Render, words);
    EXPECT_TRUE(parsed.options) << parsed.error;
    std::string error;
    auto settings = ApplyRunOptions(HostSettings{}, *parsed.options, error);
    EXPECT_TRUE(settings) << error;
    const RenderResult result = RenderFile(session, *settings, *parsed.options);
    session.Shutdown();
    EXPECT_TRUE(result.ok);
    const formats::WavReadResult out = formats::ReadWavFile(dir.File("out.wav"));
    EXPECT_TRUE(out.ok()) << out.error;
    return out.audio;
}

TEST_F(Layer3Host, RendersTheWholeFile) {
    const formats::WavAudio out = Render(dir);
    EXPECT_EQ(out.sampleRate, 44100u);
    EXPECT_EQ(out.channels, 2);
    EXPECT_GE(out.samples.size(), referencePcm.size() - 2 * 1152);
    EXPECT_LE(out.samples.size(), referencePcm.size() + 2 * 1152);
}

// lame's files select every Huffman table, 24..31 among them: a render through the host
// matches mpg123's decoding of the same file.
TEST_F(Layer3Host, RendersToWhatTheReferenceDecoderGives) {
    const formats::WavAudio out = Render(dir);
    const size_t common = std::min(out.samples.size(), referencePcm.size());
    EXPECT_LE(MaxDifference(out.samples, referencePcm, common), 2);
}

// The largest difference between `out` (the render, always two channels) and `reference`
// (`channels` channels) when `out` is read `offset` pairs later.
int MaxDifferenceAt(const formats::WavAudio& out, const formats::WavAudio& reference, int offset) {
    const int channels = reference.channels;
    const int64_t pairs = static_cast<int64_t>(reference.samples.size()) / channels;
    const int64_t outPairs = static_cast<int64_t>(out.samples.size()) / 2;
    int worst = 0;
    for (int64_t i = std::max(0, -offset); i < pairs && i + offset < outPairs; ++i) {
        for (int c = 0; c < channels; ++c) {
            const int a = out.samples[static_cast<size_t>(2 * (i + offset) + c)];
            worst = std::max(worst, std::abs(a - reference.samples[static_cast<size_t>(i * channels + c)]));
        }
    }
    return worst;
}

void ExpectCueReadsFollowTheRender(test::TempDir& dir) {
    ASSERT_TRUE(formats::WriteWavFile(dir.File("decoded.wav"), Render(dir)));
    decoder::DecoderLibrary decoder;
    decoder.Bind(dir.path());
    ASSERT_TRUE(decoder.available());
    AudioSource layer3;
    AudioSource wav;
    ASSERT_EQ(layer3.Open(dir.File("in.mp3"), &decoder), kSourceOpened);
    ASSERT_EQ(wav.Open(dir.File("decoded.wav"), &decoder), kSourceOpened);
    ASSERT_NE(layer3.streamInfo(), nullptr);
    EXPECT_EQ(layer3.streamInfo()->bitrate, 128);
    layer3.Start(kBlock);
    wav.Start(kBlock);
    std::vector<int16_t> a(2 * kBlock);
    std::vector<int16_t> b(2 * kBlock);
    // After reverse cueing the filter memories are rebuilt from a few frames only, so the
    // sound may differ a little even forwards; the place never does.
    bool steppedBack = false;
    const auto readBoth = [&](float speed) {
        steppedBack = steppedBack || speed < 0;
        for (AudioSource* source : {&layer3, &wav}) {
            source->transport().cue = speed != 1.0f;
            source->transport().speed = speed;
        }
        layer3.ReadBlock(a.data(), kBlock, 0);
        wav.ReadBlock(b.data(), kBlock, 0);
        double difference = 0.0;
        double level = 0.0;
        for (size_t i = 0; i < a.size(); ++i) {
            difference += std::pow(a[i] - b[i], 2);
            level += std::pow(b[i], 2);
        }
        const bool exact = speed > 0 && !steppedBack;
        EXPECT_LE(std::sqrt(difference / a.size()), exact ? 0.0 : 0.2 * std::sqrt(level / a.size()))
            << "speed " << speed << " at " << wav.position();
        EXPECT_EQ(layer3.position() - layer3.dataOffset(), wav.position() - wav.dataOffset());
    };
    for (float speed : {1.0f, 2.5f, 0.75f, 1.0f}) {
        readBoth(speed);
    }
    for (float speed : {-1.5f, -3.0f, -0.25f}) {
        readBoth(speed);
    }
    // Near the start the rebuild reaches back to the first frame: the sound is exact again.
    steppedBack = false;
    readBoth(4.0f);
    // Close to the end, back a little and on past the end: the last sample stays the last.
    const int64_t blockBytes = int64_t{kBlock} * 4;
    while (wav.position() + 6 * blockBytes < wav.dataOffset() + wav.dataLength()) {
        readBoth(4.0f);
    }
    for (float speed : {-2.0f, -1.0f}) {
        readBoth(speed);
    }
    for (int i = 0; i < 10; ++i) {
        readBoth(1.0f);
    }
    EXPECT_TRUE(layer3.endReached());
    layer3.Rewind();
    wav.Rewind();
    layer3.transport().cue = false;
    layer3.transport().speed = 1.0f;
    wav.transport().cue = false;
    wav.transport().speed = 1.0f;
    layer3.ReadBlock(a.data(), kBlock, 0);
    wav.ReadBlock(b.data(), kBlock, 0);
    EXPECT_LE(MaxDifference(a, b, a.size()), 2) << "after a rewind";
}

struct GaplessCase {
    const char* name;
    const char* lameOptions;
    int channels;
    int sampleRate;
    bool recordsItsGap; // lame writes its Info frame unless told not to
    // Instead of a file made by lame: a file ffmpeg made, from tests/data/mp3-encoders. Its
    // render must equal mpg123's gapless decoding sample for sample, within 1 LSB.
    const char* ffmpegFile = nullptr;
};

// lame puts its encoder delay before the audio and pads the last frame; its Info frame records
// both. The render then has exactly the source's length and lines up with mpg123's gapless
// decoding; without the Info frame every decoded sample is rendered, as mpg123 gives them.
// ffmpeg's Info frame records the same, in a header of its own mode and flags.
TEST_F(Layer3Host, RendersExactlyTheEncodedSamplesWhereTheGapIsRecorded) {
    constexpr int kPairs = 40001; // no whole number of frames of either size
    const std::vector<GaplessCase> cases = {
        {"CBR stereo 44.1 kHz", "-b 128", 2, 44100, true},
        {"VBR stereo 48 kHz", "-V 2", 2, 48000, true},
        {"VBR stereo 32 kHz", "--preset standard", 2, 32000, true},
        {"CBR mono 22.05 kHz (MPEG-2)", "-b 64", 1, 22050, true},
        {"no Info frame", "-t -b 128", 2, 44100, false},
        {"ffmpeg CBR joint stereo", nullptr, 2, 44100, true, "ffmpeg-joint-cbr128.mp3"},
        {"ffmpeg VBR joint stereo", nullptr, 2, 44100, true, "ffmpeg-joint-vbr-q4.mp3"},
        {"ffmpeg CBR mono", nullptr, 1, 44100, true, "ffmpeg-mono-cbr64.mp3"},
        {"ffmpeg MPEG-2.5 8 kHz", nullptr, 2, 8000, true, "ffmpeg-mpeg25-8000-joint.mp3"},
    };
    for (const GaplessCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ffmpegFile != nullptr) {
            dir.CopyIn(std::string(LUMISETT_TEST_DATA_DIR) + "mp3-encoders/" + c.ffmpegFile, "in.mp3");
        } else {
            ASSERT_TRUE(formats::WriteWavFile(dir.File("source.wav"),
                                     formats::WavAudio{c.channels, static_cast<uint32_t>(c.sampleRate),
                                              Tone(kPairs, c.channels, c.sampleRate)}));
            ASSERT_EQ(Run(std::string("lame --quiet ") + c.lameOptions + " " + dir.File("source.wav") + " " +
                          dir.File("in.mp3")),
                      0);
        }
        ASSERT_EQ(Run("mpg123 -q -w " + dir.File("gapless.wav") + " " + dir.File("in.mp3")), 0);
        const formats::WavReadResult reference = formats::ReadWavFile(dir.File("gapless.wav"));
        ASSERT_TRUE(reference.ok()) << reference.error;
        const int64_t referencePairs = static_cast<int64_t>(reference.audio.samples.size()) / c.channels;
        if (c.recordsItsGap && c.ffmpegFile == nullptr) {
            ASSERT_EQ(referencePairs, kPairs) << "mpg123 decodes gaplessly";
        }

        const formats::WavAudio out = Render(dir);
        EXPECT_EQ(out.sampleRate, static_cast<uint32_t>(c.sampleRate));
        EXPECT_EQ(static_cast<int64_t>(out.samples.size()) / 2, referencePairs);
        int bestOffset = 0;
        for (int offset = -3; offset <= 3; ++offset) {
            if (MaxDifferenceAt(out, reference.audio, offset) < MaxDifferenceAt(out, reference.audio, bestOffset)) {
                bestOffset = offset;
            }
        }
        EXPECT_LE(std::abs(bestOffset), c.ffmpegFile != nullptr ? 0 : 1);
        EXPECT_LE(MaxDifferenceAt(out, reference.audio, bestOffset), c.ffmpegFile != nullptr ? 1 : 2);
    }
}

// The player's length is the recording's: a tagged file's source counts exactly the encoded
// samples.
TEST_F(Layer3Host, SourceLengthIsTheEncodedLength) {
    ASSERT_EQ(Run("lame --quiet -b 128 " + dir.File("tone.wav") + " " + dir.File("in.mp3")), 0);
    decoder::DecoderLibrary decoder;
    decoder.Bind(dir.path());
    ASSERT_TRUE(decoder.available());
    AudioSource layer3;
    ASSERT_EQ(layer3.Open(dir.File("in.mp3"), &decoder), kSourceOpened);
    EXPECT_EQ(layer3.dataLength(), static_cast<int64_t>(Tone(44100 * 3).size()) * 2);
}

// Forward reading at any speed follows the file as it renders; reverse cueing steps back frame
// by frame and gives the same sound apart from the filter memories. With lame's Info frame the
// source starts after the encoder's delay: stepping back and rewinding still land on the same
// samples as the render.
TEST_F(Layer3Host, ReadsAtCueSpeedsLikeTheRenderedWav) {
    for (const char* lameOptions : {"-b 128 -t", "-b 128"}) {
        SCOPED_TRACE(lameOptions);
        ASSERT_EQ(Run(std::string("lame --quiet ") + lameOptions + " " + dir.File("tone.wav") + " " +
                      dir.File("in.mp3")),
                  0);
        ExpectCueReadsFollowTheRender(dir);
    }
}

} // namespace
} // namespace lumisett::host
