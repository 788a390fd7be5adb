#include "formats/byte_record.h"
#include "formats/crescor_encoder.h"
#include "formats/crescor_format.h"
#include "host/headless/render_output.h"
#include "host/settings/message_codes.h"
#include "plugins/zeroline/core/dc_filter.h"
#include "tests/host/recorder_fixture.h"
#include "tests/host/source/crescor_test_files.h"
#include "tests/support/headless_render.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <numbers>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace lumisett::host {
namespace {

// Music-like material: two tones with an offset, and the edge cases of 16-bit samples.
std::vector<int16_t> Material(int32_t pairs, int channels = 2) {
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < pairs; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double v = 9000 * std::sin(i * (0.01 + 0.003 * c)) + 4000 * std::sin(i * 0.17) + 1500;
            samples.push_back(static_cast<int16_t>(v));
        }
    }
    samples[0] = -32768;
    samples[1] = 32767;
    return samples;
}

class RenderTest : public RecorderFixture {
protected:
    void InstallZeroline() { test::InstallPlugin(dir, "zeroline"); }

    void WriteInput(const std::string& name, const std::vector<int16_t>& samples, int channels = 2) {
        ASSERT_TRUE(formats::WriteWavFile(dir.File(name), formats::WavAudio{channels, 44100, samples}));
    }

    RenderResult Render(const std::vector<std::string>& words) { return test::RenderInFolder(dir, words); }

    std::vector<int16_t> Output(const std::string& name) {
        const formats::WavAudio audio = test::ReadRendered(dir.File(name));
        EXPECT_EQ(audio.channels, 2);
        return audio.samples;
    }
};

TEST_F(RenderTest, AnEmptyChainCopiesTheSourceBitForBit) {
    const auto input = Material(10000);
    WriteInput("in.wav", input);
    const RenderResult result = Render({dir.File("in.wav"), dir.File("out.wav")});
    ASSERT_TRUE(result.ok) << result.failure.text;
    EXPECT_EQ(result.pairs, 10000);
    EXPECT_EQ(Output("out.wav"), input);
}

TEST_F(RenderTest, AOneChannelSourceComesOutOnBothChannels) {
    const auto input = Material(5000, 1);
    WriteInput("mono.wav", input, 1);
    ASSERT_TRUE(Render({dir.File("mono.wav"), dir.File("out.wav"), "--mode", "stereo"}).ok);
    const auto out = Output("out.wav");
    ASSERT_EQ(out.size(), 2 * input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(out[2 * i], input[i]);
        ASSERT_EQ(out[2 * i + 1], input[i]);
    }
}

TEST_F(RenderTest, TheChainsLatencyIsCompensated) {
    // A plug-in that announces and really applies a delay of 512 pairs: the output lines up
    // with the source and has its length exactly.
    Install("delay", "latency=512\ndelay=512\n");
    const auto input = Material(3 * 4096 + 100);
    WriteInput("in.wav", input);
    const RenderResult result = Render({dir.File("in.wav"), dir.File("out.wav"), "--chain", "delay"});
    ASSERT_TRUE(result.ok) << result.failure.text;
    EXPECT_EQ(result.latency, 512);
    EXPECT_EQ(Output("out.wav"), input);
}

TEST_F(RenderTest, TheSpectralStagesBlockOfDelayIsCompensatedToo) {
    // A spectral plug-in that leaves every gain alone: the stage gives back its input one
    // block late, equal up to rounding (past the first frame, whose start no earlier frame
    // overlaps), and the render lines it up again.
    Install("spectral", "kind=1\nspectral=1\n");
    const auto input = Material(3 * 4096 + 777);
    WriteInput("in.wav", input);
    const RenderResult result = Render({dir.File("in.wav"), dir.File("out.wav"), "--chain", "spectral",
                                        "--block", "4096", "--fft", "2048"});
    ASSERT_TRUE(result.ok) << result.failure.text;
    EXPECT_EQ(result.latency, 4096);
    const auto out = Output("out.wav");
    ASSERT_EQ(out.size(), input.size());
    for (std::size_t i = 2 * 2048; i < out.size(); ++i) {
        ASSERT_NEAR(out[i], input[i], 1) << "at sample " << i;
    }
}

struct LookAheadRender {
    const char* block;
    int expectedAhead; // following frames per frame: min(2, (B − N) / H) with N 2048, H 1536
};

class RenderLookAhead : public RenderTest, public testing::WithParamInterface<LookAheadRender> {};

INSTANTIATE_TEST_SUITE_P(Blocks, RenderLookAhead,
                         testing::Values(LookAheadRender{"2048", 0}, LookAheadRender{"4096", 1},
                                         LookAheadRender{"8192", 2}));

// A spectral plug-in that asks to look ahead gets the frames after its own out of the block
// the stage delays anyway: the render lines its output up with the source as it does without.
TEST_P(RenderLookAhead, TheOutputIsAlignedWithTheSource) {
    Install("ahead", "kind=1\nspectral=1\n", "recorder_ahead");
    const auto input = Material(5 * 8192 + 777);
    WriteInput("in.wav", input);
    const RenderResult result = Render({dir.File("in.wav"), dir.File("out.wav"), "--chain", "ahead",
                                        "--block", GetParam().block, "--fft", "2048"});
    ASSERT_TRUE(result.ok) << result.failure.text;
    EXPECT_EQ(result.latency, std::stoi(GetParam().block));
    const auto out = Output("out.wav");
    ASSERT_EQ(out.size(), input.size());
    for (std::size_t i = 2 * 2048; i < out.size(); ++i) {
        ASSERT_NEAR(out[i], input[i], 1) << "at sample " << i;
    }
    const Calls calls = TakeCalls();
    const std::string expected = "ahead DoEffectAhead " + std::to_string(GetParam().expectedAhead);
    EXPECT_GT(std::count(calls.begin(), calls.end(), expected), 10) << expected;
}

TEST_F(RenderTest, ThroughZerolineItIsTheFilterOverTheWholeFile) {
    InstallZeroline();
    const auto input = Material(20000);
    WriteInput("in.wav", input);
    ASSERT_TRUE(Render({dir.File("in.wav"), dir.File("out.wav"), "--chain", "DI-Revivad",
                        "--block", "2048"}).ok);
    auto expected = input;
    zeroline::ChannelState left, right;
    zeroline::FilterBlock(expected.data(), static_cast<int32_t>(expected.size() / 2), left, right);
    EXPECT_EQ(Output("out.wav"), expected);
    // A headless run leaves the plug-in's parameter file as it was: here, absent.
    EXPECT_FALSE(dir.Exists("zeroline.par"));
}

// A noisy file whose first second is noise alone: --learn 0-1 takes the de-noiser's
// fingerprint there, and the render from the start (at the threshold a fingerprint wants)
// comes out clearly cleaner than the file and than the white preset, at the source's length.
TEST_F(RenderTest, LearningTheNoiseOnlyLeadInRendersTheFileCleaner) {
    test::InstallPlugin(dir, "denoise");
    constexpr int32_t kLeadIn = 44100;
    std::vector<int16_t> clean(2 * kLeadIn, 0);
    const auto music = Material(3 * 44100);
    clean.insert(clean.end(), music.begin() + 2, music.end());
    std::vector<int16_t> noisy(clean.size());
    // A pink-ish hiss near -40 dBFS (one-pole filtered white noise), fixed seed.
    unsigned seed = 1;
    float state[2] = {0, 0};
    for (std::size_t i = 0; i < clean.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float white = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 2000.0f;
        float& s = state[i % 2];
        s = 0.7f * s + white;
        noisy[i] = static_cast<int16_t>(std::clamp(clean[i] + s, -32768.0f, 32767.0f));
    }
    WriteInput("noisy.wav", noisy);
    const auto errorDb = [&](const std::vector<int16_t>& out) {
        EXPECT_EQ(out.size(), clean.size());
        double error = 0;
        for (std::size_t i = 2 * (kLeadIn + 4096); i + 8192 < std::min(out.size(), clean.size()); ++i) {
            const double d = static_cast<double>(out[i]) - clean[i];
            error += d * d;
        }
        return 10 * std::log10(error + 1);
    };
    const std::vector<std::string> common{"--chain", "denoise", "--block", "2048", "--fft", "2048"};
    auto words = [&](std::vector<std::string> extra) {
        std::vector<std::string> all{dir.File("noisy.wav"), dir.File("out.wav")};
        all.insert(all.end(), common.begin(), common.end());
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    ASSERT_TRUE(Render(words({})).ok);
    const double preset = errorDb(Output("out.wav"));
    const RenderResult learned = Render(words({"--learn", "0-1", "--set", "denoise.threshold=14"}));
    ASSERT_TRUE(learned.ok) << learned.failure.text;
    const double fingerprint = errorDb(Output("out.wav"));
    const double untouched = errorDb(noisy);
    EXPECT_LT(fingerprint, untouched - 6.0);
    EXPECT_LT(fingerprint, preset - 1.0);
    EXPECT_FALSE(dir.Exists("denoise.par"));
}

// A source whose first second is white noise alone near -40 dBFS and the rest three tones
// in the same noise, with the clean tones to measure against.
struct NoiseLeadIn {
    std::vector<int16_t> clean;
    std::vector<int16_t> noisy;
};

NoiseLeadIn NoiseThenTones(int32_t pairs) {
    constexpr int32_t kRate = 44100;
    constexpr double kPi = std::numbers::pi;
    NoiseLeadIn source;
    unsigned seed = 1;
    for (int32_t i = 0; i < pairs; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double w = 2 * kPi * i / kRate;
            const double tones = i < kRate ? 0.0
                                           : 5000 * std::sin(330 * w + c) + 3000 * std::sin(1100 * w) +
                                                 1500 * std::sin(2500 * w + 0.5 * c);
            seed = seed * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 1132.0;
            source.clean.push_back(static_cast<int16_t>(std::lround(tones)));
            source.noisy.push_back(static_cast<int16_t>(std::lround(tones + noise)));
        }
    }
    return source;
}

// How much cleaner `out` is than the noisy source, in dB of signal-to-noise ratio, over the
// tones (their first block and the last two blocks left out).
double SnrGain(const NoiseLeadIn& source, const std::vector<int16_t>& out) {
    EXPECT_EQ(out.size(), source.clean.size());
    const auto errorPower = [&](const std::vector<int16_t>& signal) {
        double sum = 0;
        for (std::size_t i = 2 * (44100 + 4096); i + 2 * 8192 < std::min(signal.size(), source.clean.size()); ++i) {
            const double d = static_cast<double>(signal[i]) - source.clean[i];
            sum += d * d;
        }
        return sum;
    };
    return 10 * std::log10(errorPower(source.noisy) / errorPower(out));
}

// --learn names the span in the source's time: the de-noiser takes its fingerprint from the
// first second of noise alone, and cleans the tones as well as it does alone in the chain,
// however long the plug-ins before it delay what reaches it (the hum filter almost a second,
// the declicker 512 pairs more), also when the span and that delay together run past the
// end of a short source.
TEST_F(RenderTest, TheLearnSpanIsInTheSourcesTimeWhateverStandsBeforeTheLearner) {
    for (const char* name : {"denoise", "dehum", "declicker"}) {
        test::InstallPlugin(dir, name);
    }
    struct Case {
        const char* chain;
        int32_t pairs;
        const char* span;
    };
    const Case cases[] = {
        {"dehum,denoise", 3 * 44100, "0-1"},
        {"declicker,dehum,denoise", 3 * 44100, "0-1"},
        {"declicker,dehum,denoise", 3 * 44100, "0.5-1"},
        {"dehum,denoise", 3 * 44100 / 2, "0-1"},
    };
    for (const Case& c : cases) {
        const NoiseLeadIn source = NoiseThenTones(c.pairs);
        WriteInput("noisy.wav", source.noisy);
        const auto gainWith = [&](const char* chain) {
            const RenderResult result = Render({dir.File("noisy.wav"), dir.File("out.wav"), "--chain", chain, "--learn",
                                                c.span, "--set", "denoise.threshold=14"});
            EXPECT_TRUE(result.ok) << chain << ": " << result.failure.text;
            return SnrGain(source, Output("out.wav"));
        };
        const std::string label = std::string(c.chain) + ", " + std::to_string(c.pairs) + " pairs, " + c.span;
        const double alone = gainWith("denoise");
        EXPECT_GT(alone, 6.0) << label;
        EXPECT_NEAR(gainWith(c.chain), alone, 0.5) << label;
    }
}

TEST_F(RenderTest, ACrescorFileFromAnIndependentEncoderRendersToItsSource) {
    const auto input = Material(9000);
    dir.Write("in.cq", test::crescor::SimplyEncodedFile(input, 4000));
    const RenderResult result = Render({dir.File("in.cq"), dir.File("out.wav")});
    ASSERT_TRUE(result.ok) << result.failure.text;
    EXPECT_EQ(Output("out.wav"), input);
}

// A Crescor file whose blocks stop before the length its header announces is a read error,
// not a shorter render: no output, and the reason named.
TEST_F(RenderTest, ADamagedCrescorFileFailsWithAReadError) {
    const auto input = Material(9000);
    const std::vector<std::uint8_t> intact = test::crescor::SimplyEncodedFile(input, 4000);
    struct Damage {
        const char* label;
        std::vector<std::uint8_t> bytes;
    };
    // Each block starts with its length in 32-bit words; a zero there cannot be trusted.
    const auto zeroedBlockLength = [&](std::size_t start) {
        std::vector<std::uint8_t> bytes = intact;
        bytes[start] = bytes[start + 1] = 0;
        return bytes;
    };
    const std::size_t first = formats::kCrescorHeaderSize;
    const std::size_t second = first + formats::CrescorBlockBytes(intact[first] | intact[first + 1] << 8);
    for (const Damage& damage : {Damage{"first block", zeroedBlockLength(first)},
                                 Damage{"second block", zeroedBlockLength(second)}}) {
        dir.Write("in.cq", damage.bytes);
        const RenderResult result = Render({dir.File("in.cq"), dir.File("out.wav")});
        ASSERT_FALSE(result.ok) << damage.label;
        EXPECT_EQ(result.failure.code, CodeOf(MessageCode::ReadError)) << damage.label;
        EXPECT_NE(result.failure.text.find("in.cq: the input is damaged"), std::string::npos)
            << damage.label << ": " << result.failure.text;
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.wav"))) << damage.label;
    }
}

// A Crescor file cut short (a copy that stopped) renders the whole blocks it holds, as a
// cut-off WAV file renders what it holds.
TEST_F(RenderTest, ACrescorFileCutShortRendersItsWholeBlocks) {
    const auto input = Material(9000);
    std::vector<std::uint8_t> bytes = test::crescor::SimplyEncodedFile(input, 4000);
    std::size_t end = formats::kCrescorHeaderSize;
    for (int block = 0; block < 2; ++block) {
        end += formats::CrescorBlockBytes(bytes[end] | bytes[end + 1] << 8);
    }
    bytes.resize(end + 100); // inside the third block
    dir.Write("in.cq", bytes);
    const RenderResult result = Render({dir.File("in.cq"), dir.File("out.wav")});
    ASSERT_TRUE(result.ok) << result.failure.text;
    EXPECT_EQ(Output("out.wav"), std::vector<int16_t>(input.begin(), input.begin() + 2 * 8000));
}

// A FLAC file of no samples: the stream marker and its STREAMINFO block alone (4096-pair blocks,
// 44.1 kHz, two channels, 16 bits, a length of 0, which FLAC also writes for "unknown").
std::vector<std::uint8_t> EmptyFlacFile() {
    std::vector<std::uint8_t> bytes = {'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 34, 0x10, 0x00, 0x10, 0x00,
                                       0, 0, 0, 0, 0, 0};
    // Rate (20 bits), channels − 1 (3), bits − 1 (5) and the length (36), big-endian.
    const std::uint64_t fields = (std::uint64_t{44100} << 44) | (std::uint64_t{1} << 41) | (std::uint64_t{15} << 36);
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(fields >> shift));
    bytes.resize(bytes.size() + 16, 0); // no MD5 signature
    return bytes;
}

// A source of no samples opens and renders to a WAV file of none, whatever its type.
TEST_F(RenderTest, AnEmptySourceRendersToAnEmptyWav) {
    WriteInput("empty.wav", {});
    dir.Write("empty.flac", EmptyFlacFile());
    for (const char* name : {"empty.wav", "empty.flac"}) {
        const RenderResult result = Render({dir.File(name), dir.File("out.wav")});
        ASSERT_TRUE(result.ok) << name << ": " << result.failure.text;
        EXPECT_EQ(result.pairs, 0) << name;
        EXPECT_TRUE(Output("out.wav").empty()) << name;
    }
}

TEST_F(RenderTest, ACancelledRenderLeavesNoOutputAndKeepsAnOldOne) {
    WriteInput("in.wav", Material(5 * 4096));
    dir.Write("out.wav", std::string("an older file"));
    HostSession session(dir.path(), "");
    session.Start();
    auto parsed = ParseRunOptions(RunCommand::Render, std::vector<std::string>{dir.File("in.wav"), dir.File("out.wav")});
    std::string error;
    int calls = 0;
    const RenderResult result = RenderFile(session, *ApplyRunOptions(HostSettings{}, *parsed.options, error),
                                           *parsed.options, [&](double) { return ++calls < 2; });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(dir.Read("out.wav"), "an older file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2); // in and out
}

// A render's output as a file of the chosen type: the same bytes the encoder makes of the
// source, although the render hands them over a block at a time.
TEST_F(RenderTest, ACrescorRenderIsTheEncodersFileOfTheSource) {
    const auto input = Material(3 * 8192 + 1000);
    WriteInput("in.wav", input);
    const RenderResult result = Render({dir.File("in.wav"), dir.File("out.cq"), "--block", "2048"});
    ASSERT_TRUE(result.ok) << result.failure.text;
    const std::string file = dir.Read("out.cq");
    const std::vector<std::uint8_t> expected = *formats::EncodeCrescor(input, 44100);
    EXPECT_TRUE(std::vector<std::uint8_t>(file.begin(), file.end()) == expected)
        << file.size() << " bytes against " << expected.size();
}

// Whatever escapes the render's work (running out of memory above all) is a failure like any
// other: the unfinished output is gone, an existing one is as it was, the reason is named.
TEST_F(RenderTest, AnExceptionDuringTheRenderIsAFailureThatLeavesNothingBehind) {
    struct Case {
        const char* label;
        std::function<void()> raise;
        const char* reason;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "out.cq: out of memory"},
        {"anything else", [] { throw std::runtime_error("the sky fell"); }, "out.cq: the sky fell"},
    };
    WriteInput("in.wav", Material(5 * 4096));
    HostSession session(dir.path(), "");
    session.Start();
    auto parsed = ParseRunOptions(RunCommand::Render, std::vector<std::string>{dir.File("in.wav"), dir.File("out.cq")});
    std::string error;
    const HostSettings settings = *ApplyRunOptions(HostSettings{}, *parsed.options, error);
    for (const Case& c : cases) {
        dir.Write("out.cq", std::string("an older file"));
        int calls = 0;
        RenderResult result;
        EXPECT_NO_THROW(result = RenderFile(session, settings, *parsed.options, [&](double) {
                            if (++calls == 2) c.raise();
                            return true;
                        }))
            << c.label;
        EXPECT_FALSE(result.ok) << c.label;
        EXPECT_NE(result.failure.text.find(c.reason), std::string::npos) << c.label << ": " << result.failure.text;
        EXPECT_EQ(dir.Read("out.cq"), "an older file") << c.label;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << c.label; // in and out
    }
}

struct RenderFailureCase {
    const char* label;
    std::vector<std::string> extraWords; // after IN OUT
    const char* input;                   // file name, created as a small WAV unless "absent"
    const char* output;
    int code;
    const char* textPart;
};

class RenderFailures : public RenderTest, public testing::WithParamInterface<RenderFailureCase> {};

TEST_P(RenderFailures, StopWithAClearMessageAndNoOutput) {
    const RenderFailureCase& c = GetParam();
    InstallZeroline();
    if (std::string(c.input) != "absent") WriteInput(c.input, Material(100));
    const RenderResult result = [&] {
        std::vector<std::string> words{dir.File(c.input), dir.File(c.output)};
        words.insert(words.end(), c.extraWords.begin(), c.extraWords.end());
        return Render(words);
    }();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure.code, c.code);
    EXPECT_NE(result.failure.text.find(c.textPart), std::string::npos) << result.failure.text;
    EXPECT_FALSE(std::filesystem::exists(dir.File(c.output)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderFailures,
    testing::Values(
        RenderFailureCase{"MissingInput", {}, "absent", "out.wav", CodeOf(MessageCode::InputFileNotOpened),
                          "absent: No such file or directory"},
        RenderFailureCase{"UnknownPlugIn", {"--chain", "nothing"}, "in.wav", "out.wav", 0, "no plug-in is called nothing"},
        RenderFailureCase{"SetForAPlugInNotInTheChain", {"--set", "denoise.threshold=12"}, "in.wav", "out.wav", 0,
                          "not in the chain"},
        RenderFailureCase{"RefusedSetting", {"--chain", "zeroline", "--set", "zeroline.gain=2"}, "in.wav", "out.wav", 0,
                          "zeroline has no key gain"},
        RenderFailureCase{"OutputFolderMissing", {}, "in.wav", "missing/out.wav",
                          CodeOf(MessageCode::OutputFileNotCreated),
                          "missing/out.wav: No such file or directory"},
        RenderFailureCase{"OutputOfNoKnownType", {}, "in.wav", "out.ogg", CodeOf(MessageCode::OutputFileNotCreated),
                          "out.ogg: cannot write .ogg files"}),
    [](const auto& param) { return std::string(param.param.label); });

struct BadOptions {
    const char* label;
    std::vector<std::string> words;
};

class RenderOptionErrors : public testing::TestWithParam<BadOptions> {};

TEST_P(RenderOptionErrors, AreRefused) {
    const auto parsed = ParseRunOptions(RunCommand::Render, GetParam().words);
    EXPECT_FALSE(parsed.options);
    EXPECT_FALSE(parsed.error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderOptionErrors,
    testing::Values(BadOptions{"NoFiles", {}}, BadOptions{"OneFile", {"in.wav"}},
                    BadOptions{"BlockSize", {"a", "b", "--block", "1000"}},
                    BadOptions{"FftNotAPowerOfTwo", {"a", "b", "--fft", "1000"}},
                    BadOptions{"OverlapTooLarge", {"a", "b", "--overlap", "1.5"}},
                    BadOptions{"Mode", {"a", "b", "--mode", "surround"}},
                    BadOptions{"ValueMissing", {"a", "b", "--chain"}},
                    BadOptions{"FiveSlots", {"a", "b", "--chain", "a,b,c,d,e"}},
                    BadOptions{"SetWithoutKey", {"a", "b", "--set", "zeroline=1"}},
                    BadOptions{"UnknownOption", {"a", "b", "--louder"}},
                    BadOptions{"LearnBackwards", {"a", "b", "--learn", "2-1"}},
                    BadOptions{"LearnNotASpan", {"a", "b", "--learn", "1"}}),
    [](const auto& param) { return std::string(param.param.label); });

// ---- The output file: the header each length needs --------------------------------------

// An output target in a temporary folder: a file by its name, or a stream, which is a file this
// process opened and names by its descriptor (/proc/self/fd/N), so that the output cannot go
// back in it, as in a pipe, and yet can be read afterwards.
class OutputTarget {
public:
    OutputTarget(const test::TempDir& dir, bool stream) : path_(dir.File("out.wav")) {
        if (stream) {
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            name_ = "/proc/self/fd/" + std::to_string(fd_);
        } else {
            name_ = path_;
        }
    }
    ~OutputTarget() {
        if (fd_ >= 0) ::close(fd_);
    }
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    const std::string& name() const { return name_; }   // what the render is told to write
    const std::string& file() const { return path_; }   // where the bytes land

private:
    std::string path_;
    std::string name_;
    int fd_ = -1;
};

struct Readback {
    bool opened = false;
    std::string container; // "RIFF" or "RF64"
    std::uint32_t dataSizeField = 0;
    sf_count_t frames = 0;
    std::vector<int16_t> samples;
};

Readback ReadBack(const std::string& path) {
    Readback back;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 80) return back;
    back.container = bytes.substr(0, 4);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
    back.dataSizeField = formats::LoadLe<std::uint32_t>(raw + (back.container == "RF64" ? 76 : 40));
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return back;
    back.opened = true;
    back.frames = info.frames;
    std::vector<int16_t> block(8192);
    for (sf_count_t got = 0; (got = sf_readf_short(file, block.data(), 4096)) > 0;) {
        back.samples.insert(back.samples.end(), block.begin(), block.begin() + 2 * got);
    }
    sf_close(file);
    return back;
}

// Writes `samples` through a RenderOutput in blocks of 1000 pairs; the reason when it failed.
std::string WriteThrough(RenderOutput& output, const std::string& target, const RenderOutputPlan& plan,
                         const std::vector<int16_t>& samples) {
    if (!output.Create(target, 44100, plan)) return output.error();
    for (std::size_t at = 0; at < samples.size(); at += 2000) {
        const std::size_t size = std::min<std::size_t>(2000, samples.size() - at);
        if (!output.Append(std::span<const int16_t>(samples.data() + at, size))) return output.error();
    }
    return output.Finish() ? std::string() : output.error();
}

// The header is chosen from what the render knows at the start. A file: canonical, or RF64
// when the expected length passes what the 32-bit sizes hold (here a lowered limit of 40000
// bytes, 10000 pairs), completed at the end. A stream, whose header cannot be completed: the
// exact sizes when the length is known, RF64 ones past the limit, "unknown" otherwise.
TEST(RenderOutputWav, TheHeaderIsTheOneTheLengthNeeds) {
    constexpr uint64_t kLimit = 40000;
    constexpr uint32_t kUnknown = 0xFFFFFFFF;
    struct Case {
        const char* label;
        bool stream;
        int64_t pairs;      // written, and expected when the plan knows the length
        int64_t planned;    // -1: the render cannot tell
        bool exact;
        const char* container;
        uint32_t dataSizeField;
    };
    const Case cases[] = {
        {"file", false, 3000, 3000, true, "RIFF", 12000},
        {"file past the limit", false, 12000, 12000, true, "RF64", kUnknown},
        {"file with an estimate past the limit", false, 12000, 11000, false, "RF64", kUnknown},
        {"file of unknown length", false, 3000, -1, false, "RIFF", 12000},
        {"stream of known length", true, 3000, 3000, true, "RIFF", 12000},
        {"stream of known length past the limit", true, 12000, 12000, true, "RF64", kUnknown},
        {"stream with an estimate", true, 3000, 3000, false, "RIFF", kUnknown},
        {"stream of unknown length", true, 3000, -1, false, "RIFF", kUnknown},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const OutputTarget target(dir, c.stream);
        const auto samples = Material(static_cast<int32_t>(c.pairs));
        RenderOutput output;
        const std::string error = WriteThrough(output, target.name(), {c.planned, c.exact, kLimit}, samples);
        ASSERT_EQ(error, "") << c.label;
        const Readback back = ReadBack(target.file());
        EXPECT_EQ(back.container, c.container) << c.label;
        EXPECT_EQ(back.dataSizeField, c.dataSizeField) << c.label;
        ASSERT_TRUE(back.opened) << c.label << ": libsndfile cannot read it: " << sf_strerror(nullptr);
        if (c.dataSizeField != kUnknown || std::string(c.container) == "RF64") {
            EXPECT_EQ(back.frames, c.pairs) << c.label << ": the length its header states";
        }
        EXPECT_TRUE(back.samples == samples) << c.label << ": " << back.samples.size() << " samples read";
        EXPECT_EQ(output.notice().empty(), std::string(c.container) == "RIFF") << c.label << ": " << output.notice();
    }
}

// A length that turns out other than the header made room for fails clearly; a file is then
// not left behind.
TEST(RenderOutputWav, ALengthTheHeaderCannotStateFailsClearly) {
    constexpr uint64_t kLimit = 40000;
    struct Case {
        const char* label;
        bool stream;
        int64_t pairs;
        int64_t planned;
        bool exact;
        const char* reason;
    };
    const Case cases[] = {
        {"file past an estimate", false, 12000, 9000, false, "would pass the format's 4 GiB limit"},
        {"stream of unknown length past the limit", true, 12000, -1, false,
         "a WAV stream whose length was not known at the start cannot pass the format's 4 GiB limit"},
        {"stream longer than announced", true, 3001, 3000, true, "more audio than the 12000 bytes"},
        {"stream shorter than announced", true, 2999, 3000, true, "gave 11996 bytes of audio where the stream's "
                                                                   "header announced 12000"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const OutputTarget target(dir, c.stream);
        RenderOutput output;
        const std::string error = WriteThrough(output, target.name(), {c.planned, c.exact, kLimit},
                                               Material(static_cast<int32_t>(c.pairs)));
        EXPECT_EQ(error.rfind(target.name() + ": ", 0), 0u) << c.label << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << ": " << error;
        if (!c.stream) {
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0) << c.label;
        }
    }
}

// A Crescor header is completed at the end: a stream is refused before anything is written,
// and a known length the header cannot state before the file is made.
TEST(RenderOutputCrescor, WhatCannotBeWrittenIsRefusedBeforeAnythingIs) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("pipe.cq").c_str(), 0644), 0);
    const int stream = ::open(dir.File("stream").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(stream), dir.File("stdout.cq"));
    struct Case {
        const char* label;
        std::string path;
        RenderOutputPlan plan;
        const char* reason;
    };
    const Case cases[] = {
        {"FIFO", dir.File("pipe.cq"), {}, "cannot write a Crescor file to a pipe or device"},
        {"descriptor", dir.File("stdout.cq"), {}, "cannot write a Crescor file to a pipe or device"},
        {"over 4 GiB", dir.File("long.cq"), {int64_t{1} << 30, true}, "too long for a Crescor file"},
    };
    for (const Case& c : cases) {
        RenderOutput output;
        EXPECT_FALSE(output.Create(c.path, 44100, c.plan)) << c.label;
        EXPECT_EQ(output.error().rfind(c.path + ": ", 0), 0u) << c.label << ": " << output.error();
        EXPECT_NE(output.error().find(c.reason), std::string::npos) << c.label << ": " << output.error();
    }
    EXPECT_EQ(dir.Read("stream"), "");
    EXPECT_FALSE(dir.Exists("long.cq"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3); // pipe, stream, link
    ::close(stream);
}

TEST(RunOptionsMerge, ATransformLargerThanTheBlockIsRefused) {
    auto parsed = ParseRunOptions(RunCommand::Render, std::vector<std::string>{"a", "b", "--block", "2048", "--fft", "4096"});
    ASSERT_TRUE(parsed.options);
    std::string error;
    EXPECT_FALSE(ApplyRunOptions(HostSettings{}, *parsed.options, error));
    EXPECT_NE(error.find("--fft"), std::string::npos);
    // Without --fft, the stored transform shrinks to fit a smaller block.
    parsed = ParseRunOptions(RunCommand::Render, std::vector<std::string>{"a", "b", "--block", "2048"});
    HostSettings stored;
    stored.halfTransform = 2048;
    auto merged = ApplyRunOptions(stored, *parsed.options, error);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->halfTransform, 1024);
}

} // namespace
} // namespace lumisett::host
