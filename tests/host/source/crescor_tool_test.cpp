// The crescor command-line tool, run as a program from the program directory.

#include "formats/crescor_encoder.h"
#include "formats/wav_file.h"
#include "tests/host/source/test_signals.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace lumisett::host {
namespace {

using lumisett::test::Samples;

class CrescorTool : public testing::Test {
protected:
    // The exit status of `crescor ARGS`, run inside the temporary folder.
    int Run(const std::string& args) const {
        // Runs the tool from inside the temporary folder, so relative names in ARGS and stderr.txt
        // refer to that folder. LUMISETT_PROGRAM_DIR is pasted as a string literal and must end in
        // a path separator. The folder path must not contain a single quote.
        const std::string command = "cd '" + dir_.path() + "' && '" LUMISETT_PROGRAM_DIR
                                    "crescor' " + args + " >/dev/null 2>stderr.txt";
        const int status = std::system(command.c_str());
        // std::system returns a wait status; a run ended by a signal is reported as −1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The same with the standard output going through a pipe into the file `out`.
    int RunIntoPipe(const std::string& args, const std::string& out) const {
        // A pipeline's exit status is that of its last command, cat. So the tool's status is saved
        // in status.txt inside the braces and returned again by `exit` once cat has written `out`.
        const std::string command = "cd '" + dir_.path() + "' && { '" LUMISETT_PROGRAM_DIR "crescor' " + args +
                                    " 2>stderr.txt; echo $? >status.txt; } | cat >" + out + " && exit $(cat status.txt)";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void WriteWav(const std::string& name, int channels, const Samples& samples) const {
        // Every WAV written here is at 32000 Hz, which the decode checks expect back.
        dir_.Write(name, *formats::WavFileBytes(formats::WavAudio{channels, 32000, samples}));
    }

    formats::WavReadResult ReadWav(const std::string& name) const { return formats::ReadWavFile(dir_.File(name)); }

    lumisett::test::TempDir dir_;
};

Samples Mixture(std::size_t pairs) {
    // A sine with noise mixed in at one thirty-second of its level, for the tool tests.
    Samples sine = lumisett::test::Sine(pairs, 20000.0);
    Samples noise = lumisett::test::Noise(pairs);
    for (std::size_t i = 0; i < sine.size(); ++i) {
        sine[i] = static_cast<std::int16_t>(sine[i] + noise[i] / 32);
    }
    return sine;
}

TEST_F(CrescorTool, EncodesAndDecodesStereoLosslessly) {
    const Samples source = Mixture(30000);
    WriteWav("in.wav", 2, source);
    ASSERT_EQ(Run("encode in.wav out.cq"), 0) << dir_.Read("stderr.txt");
    ASSERT_EQ(Run("decode out.cq back.wav"), 0) << dir_.Read("stderr.txt");
    formats::WavReadResult back = ReadWav("back.wav");
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.audio.channels, 2);
    EXPECT_EQ(back.audio.sampleRate, 32000u);
    EXPECT_EQ(back.audio.samples, source);
    // The encoded file must also be smaller than the WAV it came from.
    EXPECT_LT(dir_.Read("out.cq").size(), dir_.Read("in.wav").size());
}

TEST_F(CrescorTool, StoresOneChannelAsTwoEqualChannels) {
    // Includes both 16-bit extremes; each mono sample must come back as an equal left and right
    // pair.
    const Samples mono = {5, -5, 32767, -32768, 0};
    WriteWav("in.wav", 1, mono);
    ASSERT_EQ(Run("encode in.wav out.cq"), 0) << dir_.Read("stderr.txt");
    ASSERT_EQ(Run("decode out.cq back.wav"), 0) << dir_.Read("stderr.txt");
    formats::WavReadResult back = ReadWav("back.wav");
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.audio.samples, (Samples{5, 5, -5, -5, 32767, 32767, -32768, -32768, 0, 0}));
}

using Bytes = std::vector<std::uint8_t>;

// Appends the value least significant byte first.
void Put32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The size field is taken separately from the body so that cases can state a size that differs
// from the body's real size. An odd body gets a pad byte that the size field does not count.
Bytes Chunk(const char* id, const Bytes& body, std::uint32_t sizeField) {
    Bytes out(id, id + 4);
    Put32(out, sizeField);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 == 1) out.push_back(0);
    return out;
}

Bytes Chunk(const char* id, const Bytes& body) {
    return Chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

// The canonical header's fmt body for `channels` 16-bit channels (or `bits`), with `extra` after it.
Bytes FmtBody(int channels, int bits = 16, const Bytes& extra = {}) {
    Bytes canonical = *formats::WavFileBytes(formats::WavAudio{channels, 32000, {}});
    Bytes body(canonical.begin() + 20, canonical.begin() + 36);
    body[14] = static_cast<std::uint8_t>(bits);
    body.insert(body.end(), extra.begin(), extra.end());
    return body;
}

// The RIFF size field counts the four bytes of "WAVE" plus every chunk, including pad bytes.
Bytes Riff(const std::vector<Bytes>& chunks) {
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const Bytes& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
    return Chunk("RIFF", body);
}

Bytes SampleBytes(const Samples& samples) {
    Bytes out;
    for (std::int16_t s : samples) {
        out.push_back(static_cast<std::uint8_t>(s & 0xFF));
        out.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    return out;
}

// The tool reads its input a piece at a time, yet takes and refuses exactly the files the plain
// WAV reader takes and refuses, for the same reasons.
TEST_F(CrescorTool, TakesTheWavFilesThePlainReaderTakes) {
    const Samples stereo = Mixture(3000);
    // 3001 samples, an odd count that is still whole frames for one channel.
    const Samples mono(stereo.begin(), stereo.begin() + 3001);
    const Bytes pcm = SampleBytes(stereo);
    const Bytes fmt = FmtBody(2);
    // The extensible format with the PCM sub-format.
    Bytes extensible = FmtBody(2, 16, {22, 0, 16, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0,
                                       0x38, 0x9B, 0x71});
    // The first two bytes of the fmt body hold the format tag; here they are replaced with the
    // extensible tag 0xFFFE.
    extensible[0] = 0xFE;
    extensible[1] = 0xFF;
    struct Case {
        const char* label;
        Bytes file;
    };
    const Case cases[] = {
        {"canonical", *formats::WavFileBytes(formats::WavAudio{2, 32000, stereo})},
        {"one channel", *formats::WavFileBytes(formats::WavAudio{1, 32000, mono})},
        {"chunks around", Riff({Chunk("LIST", Bytes(5, 'x')), Chunk("fmt ", FmtBody(2)), Chunk("JUNK", Bytes(8, 0)),
                                Chunk("data", pcm), Chunk("LIST", Bytes(3, 'y'))})},
        {"fmt after data", Riff({Chunk("data", pcm), Chunk("fmt ", FmtBody(2))})},
        {"extensible", Riff({Chunk("fmt ", extensible), Chunk("data", pcm)})},
        {"long fmt", Riff({Chunk("fmt ", FmtBody(2, 16, {0, 0})), Chunk("data", pcm)})},
        {"stream of unknown length", Riff({Chunk("fmt ", FmtBody(2)), Chunk("data", pcm, 0xFFFFFFFF)})},
        {"cut off", Riff({Chunk("fmt ", FmtBody(2)), Chunk("data", pcm, static_cast<std::uint32_t>(pcm.size() + 8))})},
        {"no data", Riff({Chunk("fmt ", FmtBody(2))})},
        {"no fmt", Riff({Chunk("data", pcm)})},
        {"eight bits", Riff({Chunk("fmt ", FmtBody(2, 8)), Chunk("data", pcm)})},
        {"half a frame", Riff({Chunk("fmt ", FmtBody(2)), Chunk("data", Bytes(pcm.begin(), pcm.begin() + 6))})},
        {"fmt cut off", Riff({Chunk("data", pcm), Chunk("fmt ", FmtBody(2), 40)})},
        {"short fmt", Riff({Chunk("fmt ", Bytes(fmt.begin(), fmt.begin() + 14)), Chunk("data", pcm)})},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"too short", Bytes{'R', 'I', 'F', 'F'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        dir_.Write("in.wav", c.file);
        const formats::WavReadResult plain = ReadWav("in.wav");
        const int status = Run("encode in.wav out.cq");
        // A refused file must end with status 1, a "crescor: " message containing the plain
        // reader's error, and no out.cq left behind.
        if (!plain.ok()) {
            EXPECT_EQ(status, 1);
            EXPECT_NE(dir_.Read("stderr.txt").find("crescor: "), std::string::npos);
            EXPECT_NE(dir_.Read("stderr.txt").find(plain.error), std::string::npos)
                << dir_.Read("stderr.txt") << " should say " << plain.error;
            EXPECT_FALSE(dir_.Exists("out.cq"));
            continue;
        }
        ASSERT_EQ(status, 0) << dir_.Read("stderr.txt");
        ASSERT_EQ(Run("decode out.cq back.wav"), 0) << dir_.Read("stderr.txt");
        // The expected output keeps the first and last channel of each frame. For one channel,
        // both are the same sample, matching how mono is stored.
        Samples expected;
        for (std::size_t i = 0; i < plain.audio.samples.size(); i += static_cast<std::size_t>(plain.audio.channels)) {
            expected.push_back(plain.audio.samples[i]);
            expected.push_back(plain.audio.samples[i + static_cast<std::size_t>(plain.audio.channels) - 1]);
        }
        EXPECT_EQ(ReadWav("back.wav").audio.samples, expected);
        // Removing out.cq keeps a later refused case's check that no output exists from seeing
        // this case's file.
        std::filesystem::remove(dir_.File("out.cq"));
    }
}

// A pipe cannot take a header back, so the tool works out the file first: what reaches the pipe
// is what a file gets, byte for byte, and a damaged input sends nothing down it.
TEST_F(CrescorTool, WritesToAPipeWhatItWritesToAFile) {
    WriteWav("in.wav", 2, Mixture(30000));
    ASSERT_EQ(Run("encode in.wav out.cq"), 0) << dir_.Read("stderr.txt");
    ASSERT_EQ(RunIntoPipe("encode in.wav -", "piped.cq"), 0) << dir_.Read("stderr.txt");
    // Both directions must produce the same bytes through a pipe as into a file.
    EXPECT_TRUE(dir_.Read("piped.cq") == dir_.Read("out.cq")) << dir_.Read("piped.cq").size() << " bytes";
    ASSERT_EQ(Run("decode out.cq back.wav"), 0) << dir_.Read("stderr.txt");
    ASSERT_EQ(RunIntoPipe("decode out.cq -", "piped.wav"), 0) << dir_.Read("stderr.txt");
    EXPECT_TRUE(dir_.Read("piped.wav") == dir_.Read("back.wav")) << dir_.Read("piped.wav").size() << " bytes";

    std::vector<std::uint8_t> damaged = *formats::EncodeCrescor(Mixture(3000), 8000, formats::CrescorEncoderOptions{1000});
    // Finds the second block as 40 header bytes plus block 1's 4n+4 bytes, then zeroes its 16-bit
    // word count.
    const std::size_t second = 40 + 4 * (damaged[40] | (damaged[41] << 8)) + 4;
    damaged[second] = damaged[second + 1] = 0;
    dir_.Write("damaged.cq", damaged);
    // The damage must be found before anything is written, so the pipe receives no bytes at all
    // while the tool exits 1 and reports damage.
    EXPECT_EQ(RunIntoPipe("decode damaged.cq -", "piped.wav"), 1);
    EXPECT_NE(dir_.Read("stderr.txt").find("damaged"), std::string::npos) << dir_.Read("stderr.txt");
    EXPECT_EQ(dir_.Read("piped.wav"), "");
}

TEST_F(CrescorTool, ShowsUsageForWrongArguments) {
    // Missing, unknown, or extra arguments all give status 2 and the usage text; asking for help
    // gives status 0.
    for (const char* args : {"", "encode in.wav", "compress in.wav out.cq", "decode a b c"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(Run(args), 2);
        EXPECT_NE(dir_.Read("stderr.txt").find("usage: crescor encode"), std::string::npos);
    }
    EXPECT_EQ(Run("--help"), 0);
}

TEST_F(CrescorTool, FailsClearlyOnInputItCannotConvert) {
    WriteWav("audio.wav", 2, Mixture(1000));
    dir_.Write("text.wav", std::string("not audio at all"));
    std::vector<std::uint8_t> eightBit = *formats::WavFileBytes(formats::WavAudio{1, 8000, {0, 0}});
    // Byte 34 of the canonical file is the bits-per-sample field.
    eightBit[34] = 8; // bits per sample
    dir_.Write("eight.wav", eightBit);
    // A Crescor file whose second block is damaged: it decodes to less than it announces.
    std::vector<std::uint8_t> damaged =
        *formats::EncodeCrescor(Mixture(3000), 8000, formats::CrescorEncoderOptions{1000});
    const std::size_t second = 40 + 4 * (damaged[40] | (damaged[41] << 8)) + 4;
    damaged[second] = 0;
    damaged[second + 1] = 0;
    dir_.Write("damaged.cq", damaged);

    // Each case is either a missing file, a file that is not the expected format, eight-bit audio,
    // or damaged blocks. All must give status 1 with a "crescor: " message and leave no `out`
    // file.
    for (const char* args : {"encode missing.wav out", "encode text.wav out",
                             "encode eight.wav out", "decode audio.wav out",
                             "decode missing.cq out", "decode damaged.cq out"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(Run(args), 1);
        EXPECT_NE(dir_.Read("stderr.txt").find("crescor: "), std::string::npos);
        EXPECT_FALSE(dir_.Exists("out"));
    }
}

} // namespace
} // namespace lumisett::host
