// Files an encoder other than lame writes, committed in tests/data/mp3-encoders (see its
// README): ffmpeg's MPEG-1 files, whose Info frame has a header of its own (plain stereo and
// "not original" in front of joint-stereo frames marked original), and MPEG-2.5 files at 8,
// 11.025 and 12 kHz. Each decodes as mpg123 decodes it, within 1 LSB.
#include "decoder/stream.h"
#include "platform/file_io.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ulx3 {
namespace {

using Bytes = std::vector<uint8_t>;

const std::string kFiles = std::string(LUMISETT_TEST_DATA_DIR) + "mp3-encoders/";

// The whole file; empty when it cannot be read.
Bytes ReadBytes(const std::string& path) {
    return lumisett::platform::ReadWholeFile(path, std::size_t{1} << 26).value_or(Bytes{});
}

std::vector<int16_t> Samples(const Bytes& bytes) {
    std::vector<int16_t> samples;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    }
    return samples;
}

struct Decoded {
    int32_t open = 0;
    StreamInfo info = {};
    std::vector<std::vector<int16_t>> frames;   // only frames that wrote PCM
};

Decoded DecodeBytes(const Bytes& bytes) {
    Decoded d;
    MemorySource source(bytes.data(), bytes.size());
    const auto state = std::make_unique<DecoderState>();
    StreamInfo* info = nullptr;
    d.open = OpenStream(*state, source, &info);
    if (d.open != 0) {
        return d;
    }
    d.info = *info;
    int16_t pcm[2304];
    for (int32_t status = 0, n = 0; status == 0 && n < 100000; ++n) {
        status = DecodeNext(*state, pcm);
        const int samples = LastFrameSamples(*state) * info->channels;
        if (samples > 0) {
            d.frames.emplace_back(pcm, pcm + samples);
        }
    }
    CloseStream(*state);
    return d;
}

// Where the first frame begins: after ffmpeg's ID3v2 tag.
size_t FirstFrame(const Bytes& bytes) {
    if (bytes.size() < 10 || std::memcmp(bytes.data(), "ID3", 3) != 0) {
        return 0;
    }
    return 10 + (size_t{bytes[6]} << 21 | size_t{bytes[7]} << 14 | size_t{bytes[8]} << 7 | bytes[9]);
}

struct EncodedFile {
    const char* name;
    int version;
    int channels;
    int sampleRate;
};

void PrintTo(const EncodedFile& file, std::ostream* out) {
    *out << file.name;
}

class EncoderStreams : public ::testing::TestWithParam<EncodedFile> {};

// The tag frame decodes as one frame of silence, which mpg123 leaves out; every audio frame
// after it matches mpg123's decoding of all frames.
TEST_P(EncoderStreams, DecodeAsTheReferenceDecoderDoes) {
    const EncodedFile& file = GetParam();
    if (std::system("command -v mpg123 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "mpg123 is not installed";
    }
    const std::string path = kFiles + file.name + ".mp3";
    lumisett::test::TempDir dir;
    const std::string command =
        "mpg123 -q --no-gapless -s " + path + " > " + dir.File("reference.raw");
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<int16_t> reference = Samples(ReadBytes(dir.File("reference.raw")));

    const Decoded d = DecodeBytes(ReadBytes(path));
    ASSERT_EQ(d.open, 0);
    EXPECT_EQ(d.info.version, file.version);
    EXPECT_EQ(d.info.channels, file.channels) << "the audio frames' channels";
    EXPECT_EQ(d.info.sampleRate, file.sampleRate);
    const int frameSamples = file.version == 1 ? 1152 : 576;
    EXPECT_EQ(d.info.samplesPerFrame, frameSamples);
    ASSERT_GT(d.frames.size(), 10u);
    EXPECT_EQ(d.info.totalSamples, static_cast<int32_t>((d.frames.size() - 1) * frameSamples))
        << "the Info frame's count of audio frames";
    EXPECT_EQ(d.frames[0], std::vector<int16_t>(d.frames[0].size(), 0)) << "the tag frame";

    std::vector<int16_t> audio;
    for (size_t i = 1; i < d.frames.size(); ++i) {
        audio.insert(audio.end(), d.frames[i].begin(), d.frames[i].end());
    }
    ASSERT_EQ(audio.size(), reference.size());
    int worst = 0;
    for (size_t i = 0; i < audio.size(); ++i) {
        worst = std::max(worst, std::abs(audio[i] - reference[i]));
    }
    EXPECT_LE(worst, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, EncoderStreams,
    ::testing::Values(EncodedFile{"ffmpeg-joint-cbr128", 1, 2, 44100},
                      EncodedFile{"ffmpeg-stereo-cbr128", 1, 2, 44100},
                      EncodedFile{"ffmpeg-joint-vbr-q4", 1, 2, 44100},
                      EncodedFile{"ffmpeg-mono-cbr64", 1, 1, 44100},
                      EncodedFile{"ffmpeg-mpeg25-8000-joint", 2, 2, 8000},
                      EncodedFile{"ffmpeg-mpeg25-11025-mono", 2, 1, 11025},
                      EncodedFile{"ffmpeg-mpeg25-12000-vbr-q4", 2, 2, 12000}),
    [](const ::testing::TestParamInfo<EncodedFile>& param) {
        std::string name = param.param.name;
        for (char& c : name) {
            c = c == '-' ? '_' : c;
        }
        return name;
    });

// Whatever its header says, a tag frame gives the stream neither its mode nor its channel
// count: a VBRI frame is a tag frame as well, and mono audio behind a tag frame whose header
// says stereo is a mono stream. Either decodes to the unchanged file's audio.
TEST(EncoderTagFrames, AudioFramesGiveTheStreamItsFields) {
    const Bytes stereo = ReadBytes(kFiles + "ffmpeg-joint-cbr128.mp3");
    const Bytes mono = ReadBytes(kFiles + "ffmpeg-mono-cbr64.mp3");
    ASSERT_FALSE(stereo.empty());
    ASSERT_FALSE(mono.empty());

    Bytes vbri = stereo;
    const size_t stereoTag = FirstFrame(vbri);
    ASSERT_EQ(std::memcmp(&vbri[stereoTag + 36], "Info", 4), 0);
    std::memcpy(&vbri[stereoTag + 36], "VBRI", 4);

    // The mono tag frame's Info header moves from after 17 bytes of side information to
    // after 32, where a stereo frame has it, and its header says stereo.
    Bytes stereoTagged = mono;
    const size_t monoTag = FirstFrame(stereoTagged);
    FrameHeader tagHeader;
    ASSERT_EQ(ParseHeader(&stereoTagged[monoTag], tagHeader), 0);
    ASSERT_EQ(tagHeader.mode, 3);
    const auto tagStart = stereoTagged.begin() + static_cast<std::ptrdiff_t>(monoTag);
    stereoTagged.erase(tagStart + FrameLength(tagHeader) - 15, tagStart + FrameLength(tagHeader));
    stereoTagged.insert(tagStart + 4 + 17, 15, 0);
    stereoTagged[monoTag + 3] &= 0x3F;
    ASSERT_EQ(std::memcmp(&stereoTagged[monoTag + 36], "Info", 4), 0);

    struct Case {
        const char* name;
        const Bytes& edited;
        const Bytes& original;
        int channels;
    };
    for (const Case& c : {Case{"VBRI tag frame", vbri, stereo, 2},
                          Case{"mono behind a stereo tag frame", stereoTagged, mono, 1}}) {
        SCOPED_TRACE(c.name);
        const Decoded edited = DecodeBytes(c.edited);
        const Decoded original = DecodeBytes(c.original);
        ASSERT_EQ(edited.open, 0);
        EXPECT_EQ(edited.info.channels, c.channels);
        ASSERT_EQ(edited.frames.size(), original.frames.size());
        EXPECT_EQ(edited.frames[0], std::vector<int16_t>(edited.frames[0].size(), 0));
        for (size_t i = 1; i < edited.frames.size(); ++i) {
            ASSERT_EQ(edited.frames[i], original.frames[i]) << "frame " << i;
        }
    }
}

} // namespace
} // namespace ulx3
