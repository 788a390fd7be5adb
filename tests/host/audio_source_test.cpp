/*
 * Tests AudioSource: opening WAV, Crescor and LayerIII files, the result code or type each open
 * gives, and the stereo blocks ReadBlock fills afterwards. Helpers build whole files as byte
 * vectors in memory. The fixture writes each one into a temporary directory, calls Open and then
 * Start(kBlock), and reads blocks whose transport speed, cue flag and channel mode the tests set
 * between reads. For WAV layouts, libsndfile reads the same file, so the samples it reads can be
 * compared with what the source plays. A decoder plugin is bound only when a test asks for one,
 * and LayerIII files open only with it.
 */
#include "host/source/audio_source.h"
#include "formats/crescor_encoder.h"
#include "formats/crescor_format.h"
#include "host/headless/headless_run.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace lumisett::host {
namespace {

// Frames per block. ReadBlock always fills interleaved stereo, so each block buffer holds 2 *
// kBlock int16 samples.
constexpr int32_t kBlock = 4096;

// Writes v little-endian, low byte first: 0x12345678 becomes 78 56 34 12, as RIFF fields require.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The defaults describe a canonical 16-bit stereo file; each field changes only what the header
// claims.
struct WavShape {
    int channels = 2;
    int bits = 16;
    int riffSizeError = 0;        // added to the RIFF size field
    std::size_t junkBeforeData = 0; // bytes of another chunk between "fmt " and "data"
};

// Builds a 44-byte canonical header, an optional extra chunk, then the samples. Samples are always
// written as 16 bits each, whatever `bits` or `channels` say, so a shape with other bits only
// mislabels the same bytes. Ramp(100) gives 200 samples: 400 data bytes, a RIFF size of 436 and
// 444 bytes in all.
std::vector<uint8_t> WavBytes(const std::vector<int16_t>& samples, const WavShape& shape = {}) {
    std::vector<uint8_t> out;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    // Zero means no extra chunk at all, not an empty one; otherwise the chunk costs its 8-byte
    // head plus its body.
    const uint32_t junk = shape.junkBeforeData == 0 ? 0 : static_cast<uint32_t>(8 + shape.junkBeforeData);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    Put32(out, 36 + junk + dataBytes + static_cast<uint32_t>(shape.riffSizeError));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, static_cast<uint16_t>(shape.channels));
    Put32(out, 44100);
    // Byte rate from the shape: 44100 * 2 * 16 / 8 = 176400 for the default.
    Put32(out, static_cast<uint32_t>(44100 * shape.channels * shape.bits / 8));
    // Block align: 2 * 16 / 8 = 4 bytes per stereo frame for the default.
    Put16(out, static_cast<uint16_t>(shape.channels * shape.bits / 8));
    Put16(out, static_cast<uint16_t>(shape.bits));
    if (junk != 0) {
        out.insert(out.end(), {'j', 'u', 'n', 'k'});
        Put32(out, static_cast<uint32_t>(shape.junkBeforeData));
        out.insert(out.end(), shape.junkBeforeData, 0);
    }
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    // The cast to uint16_t keeps the two's complement bits, so negative samples come out as their
    // usual little-endian bytes.
    for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
    return out;
}

// Left counts pairs up, right counts down: easy to follow through interpolation.
std::vector<int16_t> Ramp(int32_t pairs) {
    // Produces 2 * pairs samples. The modulo keeps both channels inside int16 range on long ramps,
    // and it wraps back to 0 after 29999.
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < pairs; ++i) {
        samples.push_back(static_cast<int16_t>(i % 30000));
        samples.push_back(static_cast<int16_t>(-(i % 30000)));
    }
    return samples;
}

// The fake decoder's file: channels, rate, frames, version; its PCM is known to the library.
std::vector<uint8_t> FakeLayer3File(int channels, int frames, int version) {
    // An 8-byte magic followed by four little-endian 32-bit fields: 24 bytes in all, with no audio
    // payload.
    std::vector<uint8_t> out{'F', 'A', 'K', 'E', 'U', 'L', 'X', '3'};
    Put32(out, static_cast<uint32_t>(channels));
    Put32(out, 44100);
    Put32(out, static_cast<uint32_t>(frames));
    Put32(out, static_cast<uint32_t>(version));
    return out;
}

// The same PCM as the fake decoder serves.
std::vector<int16_t> FakeLayer3Pcm(int channels, int frames, int version) {
    // Version 2 counts 576 pairs per frame and any other version 1152. FakeLayer3Pcm(2, 3, 1)
    // holds 3 * 1152 * 2 = 6912 samples, which is 3456 pairs.
    std::vector<int16_t> pcm(static_cast<std::size_t>(frames) * (version == 2 ? 576 : 1152) * channels);
    for (std::size_t k = 0; k < pcm.size(); ++k) {
        // Values stay between -15000 and 15010, so the cast never wraps. Sample 0 is -15000 and
        // sample 1 is -14963.
        pcm[k] = static_cast<int16_t>((static_cast<int64_t>(k) * 37) % 30011 - 15000);
    }
    return pcm;
}

// Shared fixture: a temporary directory for input files and a decoder library that stays unbound
// unless WithDecoder runs.
class AudioSourceTest : public testing::Test {
protected:
    // Copies the named plugin from TEST_PLUGIN_DIR into the temporary directory as "ulx3.so", then
    // binds the library to that directory.
    void WithDecoder(const char* variant = "fake_ulx3") {
        dir.CopyIn(std::string(TEST_PLUGIN_DIR) + variant + ".so", "ulx3.so");
        decoder.Bind(dir.path());
        ASSERT_TRUE(decoder.available());
    }

    // Start runs whether or not Open succeeded, so the refusal cases also cover starting a source
    // that did not open. The decoder is always passed, even when unbound.
    SourceOpenResult Open(const std::string& name, const std::vector<uint8_t>& bytes, AudioSource& source) {
        dir.Write(name, bytes);
        const SourceOpenResult result = source.Open(dir.File(name), &decoder);
        source.Start(kBlock);
        return result;
    }

    // The block buffer is reused, and each read appends all of it, so the result holds blocks * 2
    // * kBlock samples, silence included.
    std::vector<int16_t> ReadBlocks(AudioSource& source, int blocks, int channelMode = 0) {
        std::vector<int16_t> out;
        std::vector<int16_t> block(2 * kBlock);
        for (int b = 0; b < blocks; ++b) {
            source.ReadBlock(block.data(), kBlock, channelMode);
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }

    // Owns the files the tests write. Paths come from File and path.
    test::TempDir dir;
    decoder::DecoderLibrary decoder;
};

// type and channels are checked only when result is kSourceOpened. Refusal cases carry placeholder
// values.
struct Recognition {
    const char* label;
    std::vector<uint8_t> bytes;
    bool withDecoder;
    SourceOpenResult result;
    SourceType type;
    int channels;
};

class SourceRecognition : public AudioSourceTest, public testing::WithParamInterface<Recognition> {};

TEST_P(SourceRecognition, GivesTheTypeOrTheErrorCode) {
    const Recognition& c = GetParam();
    if (c.withDecoder) WithDecoder();
    AudioSource source;
    EXPECT_EQ(Open("input", c.bytes, source), c.result);
    // isOpen must agree with the returned code in both directions.
    EXPECT_EQ(source.isOpen(), c.result == kSourceOpened);
    if (c.result == kSourceOpened) {
        EXPECT_EQ(source.type(), c.type);
        EXPECT_EQ(source.channels(), c.channels);
        EXPECT_EQ(source.sampleRate(), 44100);
    }
}

// Encodes a 5000-pair stereo ramp and overwrites header byte 22 with channelsInHeader. The
// OneChannelCrescor case expects 1 there to be refused.
std::vector<uint8_t> CrescorBytes(int channelsInHeader = 2) {
    auto bytes = *formats::EncodeCrescor(Ramp(5000), 44100);
    bytes[22] = static_cast<uint8_t>(channelsInHeader);
    return bytes;
}

// Worked numbers for the window cases: the data chunk starts at 12 + 24 + 8 + junk bytes. A
// 5000-byte junk chunk puts it at byte 5044, inside 10240. A 10300-byte junk chunk puts it at byte
// 10344, beyond 10240, so those files open as SourceType::Other. The decoder flag on the RIFF-size
// case shows that a decoder does not change how a WAV is recognised. Each case's label becomes its
// test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceRecognition,
    testing::Values(
        Recognition{"StereoWav", WavBytes(Ramp(100)), false, kSourceOpened, SourceType::Wav, 2},
        Recognition{"MonoWav", WavBytes(Ramp(100), {.channels = 1}), false, kSourceOpened, SourceType::Wav, 1},
        Recognition{"DataAfterAnotherChunk", WavBytes(Ramp(100), {.junkBeforeData = 5000}), false,
                    kSourceOpened, SourceType::Wav, 2},
        // Our reader searches the first 10240 bytes for the data chunk; libsndfile reads on.
        Recognition{"DataBeyondTheSearchWindow", WavBytes(Ramp(100), {.junkBeforeData = 10300}), false,
                    kSourceOpened, SourceType::Other, 2},
        // The RIFF size is not used: the data chunk's own size decides.
        Recognition{"RiffSizeOffByOneIsStillAWav", WavBytes(Ramp(100), {.riffSizeError = 1}), true,
                    kSourceOpened, SourceType::Wav, 2},
        // A width nothing reads keeps its own message, decoder or not; 8 bits, and 12 in 16-bit
        // containers, are read by the general reader.
        Recognition{"FortyBitEvenWithADecoder", WavBytes(Ramp(100), {.bits = 40}), true, kSourceNot16Bit,
                    SourceType::Wav, 0},
        Recognition{"TwelveBitThroughTheGeneralReader", WavBytes(Ramp(100), {.bits = 12}), true, kSourceOpened,
                    SourceType::Other, 2},
        Recognition{"EightBitThroughTheGeneralReader", WavBytes(Ramp(100), {.bits = 8}), false, kSourceOpened,
                    SourceType::Other, 2},
        Recognition{"NoChannels", WavBytes(Ramp(100), {.channels = 0}), false, kSourceNotRecognised,
                    SourceType::Wav, 0},
        Recognition{"ShorterThanAHeader", {'R', 'I', 'F', 'F'}, false, kSourceNotRecognised, SourceType::Wav, 0},
        Recognition{"Crescor", CrescorBytes(), false, kSourceOpened, SourceType::Crescor, 2},
        Recognition{"OneChannelCrescor", CrescorBytes(1), false, kSourceNotRecognised, SourceType::Wav, 0},
        Recognition{"LayerIII", FakeLayer3File(2, 4, 1), true, kSourceOpened, SourceType::LayerIII, 2},
        Recognition{"LayerIIIWithoutDecoder", FakeLayer3File(2, 4, 1), false, kSourceNotRecognised,
                    SourceType::Wav, 0}),
    [](const auto& param) { return std::string(param.param.label); });

// WAV files laid out chunk by chunk, as recorders and editors write them.
using Bytes = std::vector<uint8_t>;

// Copies the characters only, with no terminating NUL.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// One chunk: id, size field (the body's size unless given), body, and the pad byte that
// follows an odd-sized body.
Bytes Chunk(const char* id, const Bytes& body, int64_t sizeField = -1) {
    // Takes exactly four id characters. A negative sizeField means the body's size. Other values
    // are truncated to 32 bits, so 0xFFFFFFFF passes through. The pad byte is not counted in the
    // size field: a 5-byte body gives 14 bytes with a size field of 5.
    Bytes out(id, id + 4);
    Put32(out, static_cast<uint32_t>(sizeField < 0 ? static_cast<int64_t>(body.size()) : sizeField));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) out.push_back(0);
    return out;
}

// The defaults give a plain 16-bit stereo PCM format chunk at 44100 Hz.
struct FmtShape {
    uint16_t tag = 1;
    int channels = 2;
    int bits = 16;
    uint32_t rate = 44100;
    bool extensible = false;    // the 40-byte WAVE_FORMAT_EXTENSIBLE body (tag 0xFFFE)
    uint32_t subFormat = 1;     // first field of the sub-format GUID: 1 PCM, 3 float
};

// The body is 16 bytes (tag, channels, rate, byte rate, block align, bits), or 40 bytes with the
// extensible extension. The chunk is therefore 24 or 48 bytes, and both sizes are even, so it
// never needs a pad byte.
Bytes FmtChunk(const FmtShape& f = {}) {
    Bytes body;
    Put16(body, f.extensible ? uint16_t{0xFFFE} : f.tag);
    Put16(body, static_cast<uint16_t>(f.channels));
    Put32(body, f.rate);
    Put32(body, static_cast<uint32_t>(f.rate * f.channels * f.bits / 8));
    Put16(body, static_cast<uint16_t>(f.channels * f.bits / 8));
    Put16(body, static_cast<uint16_t>(f.bits));
    if (f.extensible) {
        Put16(body, 22);                                    // cbSize
        Put16(body, static_cast<uint16_t>(f.bits));         // valid bits
        Put32(body, f.channels == 2 ? 3u : 4u);             // channel mask
        Put32(body, f.subFormat);                           // the GUID's first field
        // Completes the 16-byte sub-format GUID: the 4 bytes written above plus these 12.
        body.insert(body.end(), {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    }
    return Chunk("fmt ", body);
}

// Two little-endian bytes per sample, with no header.
Bytes PcmBytes(const std::vector<int16_t>& samples) {
    Bytes out;
    for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
    return out;
}

// The body is always an even number of bytes, so Chunk adds no pad byte here.
Bytes DataChunk(const std::vector<int16_t>& samples) {
    return Chunk("data", PcmBytes(samples));
}

// "RIFF", its size (the chunks' bytes + 4, plus `riffSizeError`), "WAVE", then the chunks.
Bytes RiffFile(const std::vector<Bytes>& chunks, int64_t riffSizeError = 0) {
    // The RIFF size is the body plus 4 for "WAVE". For the canonical kPcm file: a 24-byte fmt
    // chunk plus a 20392-byte data chunk makes 20416, so the size is 20420. The error is applied
    // before truncating to 32 bits, so -1 lowers the size by one.
    Bytes body;
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes out = {'R', 'I', 'F', 'F'};
    Put32(out, static_cast<uint32_t>(static_cast<int64_t>(body.size()) + 4 + riffSizeError));
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A LIST/INFO chunk holding one comment.
Bytes InfoList(const std::string& comment) {
    // Both comments the tests use have an odd length once the NUL is added ("metadata" plus NUL is
    // 9 bytes), so the ICMT chunk carries a pad byte inside the LIST.
    Bytes body = Text("INFO");
    const Bytes icmt = Chunk("ICMT", Text(comment + '\0'));
    body.insert(body.end(), icmt.begin(), icmt.end());
    return Chunk("LIST", body);
}

// Loud bytes that would be heard at once if played as samples.
Bytes Noise(std::size_t size) {
    // Each byte is 0x7F XOR the low byte of i * 131. Byte 0 is 0x7F, so played data starts loud at
    // once.
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(0x7F ^ (i * 131));
    return out;
}

// A recorder that was cut off: RIFF and data sizes announce `announcedFrames` stereo frames
// (more than the file holds when it stopped writing, fewer when it stopped before bringing the
// header up to date), the file holds `pcm` and then `after` (one byte of the next sample).
Bytes CutOffRecording(const std::vector<int16_t>& pcm, uint32_t announcedFrames, const Bytes& after = {0x55}) {
    // The announced size assumes 4 bytes per frame (16-bit stereo). With announcedFrames = 1000,
    // the header promises 4000 bytes while the file holds 20384 bytes of kPcm plus the trailing
    // bytes.
    const uint32_t announced = announcedFrames * 4;
    Bytes data = Text("data");
    Put32(data, announced);
    const Bytes held = PcmBytes(pcm);
    data.insert(data.end(), held.begin(), held.end());
    data.insert(data.end(), after.begin(), after.end());
    Bytes out = {'R', 'I', 'F', 'F'};
    // FmtChunk() is 24 bytes, so the RIFF size is 36 + announced, as in a canonical 44-byte header
    // that was filled in for `announced` data bytes.
    Put32(out, 4 + static_cast<uint32_t>(FmtChunk().size()) + 8 + announced);
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    const Bytes fmt = FmtChunk();
    out.insert(out.end(), fmt.begin(), fmt.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Bytes that follow a file's RIFF chunk.
Bytes Then(Bytes file, const Bytes& after) {
    // Appends `after` without touching any size field, so those bytes lie outside what the RIFF
    // size counts.
    file.insert(file.end(), after.begin(), after.end());
    return file;
}

Bytes WithRiffSize(Bytes file, uint32_t size) {
    // Overwrites bytes 4 to 7, the RIFF size, little-endian. The file must hold at least 8 bytes.
    for (int i = 0; i < 4; ++i) file[4 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
    return file;
}

// An ID3v1 tag as taggers append it: "TAG" and 125 bytes of title, artist and so on.
Bytes Id3v1Tag() {
    // 3 + 125 = 128 bytes, which is 32 frames if read as 16-bit stereo samples.
    return Then(Text("TAG"), Noise(125));
}

// pcm is interleaved in the file's own channels. The test turns it into stereo output itself.
struct Layout {
    const char* label;
    Bytes bytes;
    SourceOpenResult result;     // of Open (no decoder)
    int channels = 2;
    std::vector<int16_t> pcm;    // what plays, in the file's channels (when opened)
    SourceType type = SourceType::Wav;
    // The frames libsndfile reads, where it reads more or fewer than play (-1: as many); the
    // frames both read are the same.
    int64_t peerFrames = -1;
};

// What libsndfile reads from a file, as 16-bit samples.
std::vector<int16_t> PeerReads(const std::string& path) {
    // sf_open fills info and returns null when libsndfile cannot read the file; the result is then
    // empty, and the size check in the test fails.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return {};
    }
    std::vector<int16_t> samples;
    std::vector<int16_t> chunk(4096);
    // Reads counts items (samples), not frames, 4096 at a time, until a read returns 0. The result
    // is interleaved in the file's channels.
    for (sf_count_t got = 0; (got = sf_read_short(file, chunk.data(), 4096)) > 0;) {
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + got);
    }
    sf_close(file);
    return samples;
}

// Lets gtest print a case by its label instead of dumping its bytes.
void PrintTo(const Layout& c, std::ostream* os) {
    *os << c.label;
}

class WavLayouts : public AudioSourceTest, public testing::WithParamInterface<Layout> {};

// Every layout plays its data chunk and nothing else: blocks of the data, then silence. That is
// what libsndfile reads too, but that it keeps to a recorder's header left behind and plays an
// ID3v1 tag at the end of a file cut off.
TEST_P(WavLayouts, PlayTheirDataChunkOrAreRefused) {
    // ASSERT, not EXPECT: a wrong open result makes the rest of the checks meaningless.
    const Layout& c = GetParam();
    AudioSource source;
    ASSERT_EQ(Open("input.wav", c.bytes, source), c.result);
    EXPECT_EQ(source.isOpen(), c.result == kSourceOpened);
    if (c.result != kSourceOpened) {
        return;
    }
    const std::vector<int16_t> peer = PeerReads(dir.File("input.wav"));
    // libsndfile must read exactly as much as plays unless peerFrames says otherwise. With
    // HeaderASecondBehind, peerFrames 1000 means 2000 samples.
    EXPECT_EQ(peer.size(), c.peerFrames < 0 ? c.pcm.size() : static_cast<std::size_t>(c.peerFrames * c.channels));
    const std::size_t both = std::min(peer.size(), c.pcm.size());
    // Only the prefix that both readers hold must match, so a reader that stops early or reads
    // extra frames still has to agree on the common samples.
    EXPECT_TRUE(std::equal(peer.begin(), peer.begin() + static_cast<std::ptrdiff_t>(both), c.pcm.begin()));
    EXPECT_EQ(source.type(), c.type);
    EXPECT_EQ(source.channels(), c.channels);
    EXPECT_EQ(source.sampleRate(), 44100);
    EXPECT_EQ(source.dataLength(), static_cast<int64_t>(c.pcm.size() * 2));
    // Output takes the left sample from the first channel and the right sample from the last one,
    // so a mono frame appears on both sides.
    const std::size_t frames = c.pcm.size() / static_cast<std::size_t>(c.channels);
    // The two extra blocks ensure at least one block of pure silence after the data. kPcm's 5096
    // frames give 3 blocks: one full block, a partial one padded with zeros, then silence.
    const int blocks = static_cast<int>(frames / kBlock) + 2;
    std::vector<int16_t> expected;
    for (std::size_t i = 0; i < frames; ++i) {
        expected.push_back(c.pcm[i * c.channels]);
        expected.push_back(c.pcm[i * c.channels + c.channels - 1]);
    }
    expected.resize(static_cast<std::size_t>(blocks) * 2 * kBlock, 0);
    EXPECT_EQ(ReadBlocks(source, blocks), expected);
    EXPECT_TRUE(source.endReached());
    // After the data runs out, the position rests exactly at the data chunk's end and does not
    // move on into trailing chunks.
    EXPECT_EQ(source.position(), source.dataOffset() + source.dataLength());
}

// 5096 pairs: one full block plus 1000 pairs into the second block.
const std::vector<int16_t> kPcm = Ramp(kBlock + 1000);
// 3001 mono samples, from -9000 rising by 7, so mono files end partway through a block.
const std::vector<int16_t> kMono = [] {
    std::vector<int16_t> m;
    for (int i = 0; i < 3001; ++i) m.push_back(static_cast<int16_t>(7 * i - 9000));
    return m;
}();

// Changes only the format tag; the channels, bits and data stay those of a 16-bit stereo file.
Bytes Tagged(uint16_t tag) {
    return RiffFile({FmtChunk({.tag = tag}), DataChunk(kPcm)});
}

// In CutOffRecordingThenAnId3v1Tag, libsndfile reads the 5096 pairs of data and then the 128-byte
// tag as 128 / 4 = 32 more stereo frames, 5128 in all, while the source plays only the 5096. The
// cases with peerFrames 0 are files where libsndfile reads no frames, yet the source plays the
// data.
INSTANTIATE_TEST_SUITE_P(
    Cases, WavLayouts,
    testing::Values(
        Layout{"Canonical", RiffFile({FmtChunk(), DataChunk(kPcm)}), kSourceOpened, 2, kPcm},
        Layout{"ListBeforeDataSayingMyDataHere",
               RiffFile({FmtChunk(), InfoList("my data here"), DataChunk(kPcm)}), kSourceOpened, 2, kPcm},
        Layout{"ListBeforeDataSayingMetadata",
               RiffFile({FmtChunk(), InfoList("metadata"), DataChunk(kPcm)}), kSourceOpened, 2, kPcm},
        Layout{"ListAfterDataIsNotPlayed",
               RiffFile({FmtChunk(), DataChunk(kPcm), Chunk("LIST", Noise(6000))}), kSourceOpened, 2, kPcm},
        Layout{"OneChannelWithAListAfterData",
               RiffFile({FmtChunk({.channels = 1}), DataChunk(kMono), InfoList("metadata")}), kSourceOpened,
               1, kMono},
        Layout{"JunkBeforeFmt", RiffFile({Chunk("JUNK", Bytes(28, 0)), FmtChunk(), DataChunk(kPcm)}),
               kSourceOpened, 2, kPcm},
        Layout{"BextBeforeFmt", RiffFile({Chunk("bext", Noise(602)), FmtChunk(), DataChunk(kPcm)}),
               kSourceOpened, 2, kPcm},
        Layout{"OddChunkIsPadded", RiffFile({FmtChunk(), Chunk("note", Noise(5)), DataChunk(kPcm)}),
               kSourceOpened, 2, kPcm},
        Layout{"FmtAfterData", RiffFile({DataChunk(kPcm), FmtChunk()}), kSourceOpened, 2, kPcm, SourceType::Wav, 0},
        Layout{"ExtensiblePcm", RiffFile({FmtChunk({.extensible = true}), DataChunk(kPcm)}), kSourceOpened,
               2, kPcm},
        Layout{"ExtensibleFloatIsRefused",
               RiffFile({FmtChunk({.extensible = true, .subFormat = 3}), DataChunk(kPcm)}),
               kSourceNotRecognised, 0, {}},
        Layout{"TagZeroIsRefused", Tagged(0), kSourceNotRecognised, 0, {}},
        Layout{"AdpcmIsRefused", Tagged(2), kSourceNotRecognised, 0, {}},
        Layout{"FloatTagIsRefused", Tagged(3), kSourceNotRecognised, 0, {}},
        Layout{"Layer3TagIsRefused", Tagged(0x55), kSourceNotRecognised, 0, {}},
        Layout{"CutOffRecordingPlaysWhatTheFileHolds", CutOffRecording(kPcm, 1000000), kSourceOpened, 2, kPcm},
        // The RIFF size is not used: the data chunk's own size, bounded by the file, decides.
        Layout{"RiffSizeOneTooLarge", RiffFile({FmtChunk(), DataChunk(kPcm)}, 1), kSourceOpened, 2, kPcm},
        Layout{"RiffSizeOneTooSmall", RiffFile({FmtChunk(), DataChunk(kPcm)}, -1), kSourceOpened, 2, kPcm},
        Layout{"RiffSizeUnknownAndAListAfterData",
               WithRiffSize(RiffFile({FmtChunk(), DataChunk(kPcm), InfoList("after")}), 0xFFFFFFFF), kSourceOpened,
               2, kPcm},
        Layout{"DataSizeBeyondTheFileWithAnyRiffSize",
               RiffFile({FmtChunk(), Chunk("data", PcmBytes(kPcm), 1000000)}, -1), kSourceOpened, 2, kPcm},
        // What follows the RIFF chunk after a complete data chunk is never audio.
        Layout{"Id3v1TagAfterTheRiffChunk", Then(RiffFile({FmtChunk(), DataChunk(kPcm)}), Id3v1Tag()),
               kSourceOpened, 2, kPcm},
        Layout{"OneChannelWithAnId3v1Tag", Then(RiffFile({FmtChunk({.channels = 1}), DataChunk(kMono)}), Id3v1Tag()),
               kSourceOpened, 1, kMono},
        Layout{"StrayBytesAfterTheRiffChunk", Then(RiffFile({FmtChunk(), DataChunk(kPcm)}), Bytes(200, 0x81)),
               kSourceOpened, 2, kPcm},
        Layout{"PadByteAfterTheRiffChunk", Then(RiffFile({FmtChunk(), DataChunk(kPcm)}), {0}), kSourceOpened, 2,
               kPcm},
        Layout{"PadByteAndAnId3v1Tag", Then(RiffFile({FmtChunk(), DataChunk(kPcm)}), Then({0}, Id3v1Tag())),
               kSourceOpened, 2, kPcm},
        Layout{"Id3v2TagAfterTheRiffChunk",
               Then(RiffFile({FmtChunk(), DataChunk(kPcm)}), Then(Text("ID3\x03"), Noise(3000))), kSourceOpened, 2,
               kPcm},
        Layout{"Id3ChunkAfterTheRiffChunk", Then(RiffFile({FmtChunk(), DataChunk(kPcm)}), Chunk("id3 ", Noise(3000))),
               kSourceOpened, 2, kPcm},
        Layout{"ListChunkCutShortAfterTheRiffChunk",
               Then(RiffFile({FmtChunk(), DataChunk(kPcm)}), Chunk("LIST", Noise(300), 5000)), kSourceOpened, 2, kPcm},
        Layout{"AnyChunkAfterTheRiffChunk", Then(RiffFile({FmtChunk(), DataChunk(kPcm)}), Chunk("afsp", Noise(3000))),
               kSourceOpened, 2, kPcm},
        Layout{"EmptyDataChunkThenAList", RiffFile({FmtChunk(), DataChunk({}), InfoList("nothing yet")}),
               kSourceOpened, 2, {}},
        // A stream's writer cannot know the sizes: the data runs to the end of the file.
        Layout{"StreamOfUnknownSizes",
               WithRiffSize(RiffFile({FmtChunk(), Chunk("data", PcmBytes(kPcm), 0xFFFFFFFF)}), 0xFFFFFFFF),
               kSourceOpened, 2, kPcm},
        Layout{"StreamOfZeroSizes", WithRiffSize(RiffFile({FmtChunk(), Chunk("data", PcmBytes(kPcm), 0)}), 0),
               kSourceOpened, 2, kPcm, SourceType::Wav, 0},
        // A recording stopped before its header caught up with the samples behind it.
        Layout{"HeaderASecondBehind", CutOffRecording(kPcm, 1000), kSourceOpened, 2, kPcm, SourceType::Wav, 1000},
        Layout{"HeaderNeverBroughtUpToDate", CutOffRecording(kPcm, 0), kSourceOpened, 2, kPcm, SourceType::Wav, 0},
        Layout{"CutOffRecordingThenAnId3v1Tag", CutOffRecording(kPcm, 1000000, Id3v1Tag()), kSourceOpened, 2, kPcm,
               SourceType::Wav, static_cast<int64_t>(kPcm.size() / 2) + 128 / 4},
        Layout{"ChunkRunningPastTheEndBeforeData",
               RiffFile({FmtChunk(), Chunk("LIST", Noise(100), 0xFFFFFFFF), DataChunk(kPcm)}),
               kSourceNotRecognised, 0, {}},
        Layout{"NoDataChunk", RiffFile({FmtChunk(), Chunk("LIST", Noise(100))}), kSourceNotRecognised, 0, {}},
        Layout{"NoFmtChunk", RiffFile({Chunk("LIST", Noise(100)), DataChunk(kPcm)}), kSourceNotRecognised, 0, {}},
        // What our reader refuses plays where libsndfile reads it.
        Layout{"BlockAlignWrong",
               [] {
                   Bytes fmt = FmtChunk();
                   // Byte 20 is the low byte of the block align: the chunk's 8-byte head plus the
                   // tag, channel, rate and byte-rate fields, which take 12 bytes of the body.
                   fmt[8 + 12] = 6; // block align 6 for two 16-bit channels
                   return RiffFile({fmt, DataChunk(kPcm)});
               }(),
               kSourceOpened, 2, kPcm, SourceType::Other},
        Layout{"TwelveBit", RiffFile({FmtChunk({.bits = 12}), DataChunk(kPcm)}), kSourceOpened, 2, kPcm,
               SourceType::Other},
        Layout{"TwelveBitAfterJunk", RiffFile({Chunk("JUNK", Bytes(28, 0)), FmtChunk({.bits = 12}),
                                               DataChunk(kPcm)}),
               kSourceOpened, 2, kPcm, SourceType::Other},
        Layout{"FortyBit", RiffFile({FmtChunk({.bits = 40}), DataChunk(kPcm)}), kSourceNot16Bit, 0, {}},
        Layout{"FortyBitAfterJunk", RiffFile({Chunk("JUNK", Bytes(28, 0)), FmtChunk({.bits = 40}),
                                              DataChunk(kPcm)}),
               kSourceNot16Bit, 0, {}}),
    [](const auto& param) { return std::string(param.param.label); });

// Runs `open` on a thread of its own. Should it still wait after a few seconds, a writer opens
// the FIFO to release it and the test fails, rather than hang.
SourceOpenResult OpenWithoutBlocking(const std::string& fifo, const std::function<SourceOpenResult()>& open) {
    // The opener lambda captures the promise by reference, so the join below must come before this
    // function returns.
    std::promise<SourceOpenResult> promise;
    std::future<SourceOpenResult> result = promise.get_future();
    const auto start = std::chrono::steady_clock::now();
    std::thread opener([&] { promise.set_value(open()); });
    // POSIX open of a FIFO with O_WRONLY | O_NONBLOCK fails while no reader has it open, so the
    // writer is retried every 10 ms until the blocked reader appears and the open returns.
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "opening a FIFO without a writer blocked";
        int writer = -1;
        while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            if (writer < 0) writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        }
        if (writer >= 0) ::close(writer);
    }
    opener.join();
    // Stricter than the 5-second wait: even an open that completes on its own must refuse within a
    // second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    return result.get();
}

// A FIFO with no writer must give kSourceCannotOpen, even with a decoder bound.
TEST_F(AudioSourceTest, AFifoIsRefusedAtOnce) {
    const std::string fifo = dir.File("input.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WithDecoder();
    AudioSource source;
    EXPECT_EQ(OpenWithoutBlocking(fifo, [&] { return source.Open(fifo, &decoder); }), kSourceCannotOpen);
    EXPECT_FALSE(source.isOpen());
}

// Both a missing path and a directory give kSourceCannotOpen. A null decoder is accepted for
// these.
TEST_F(AudioSourceTest, AMissingFileCannotBeOpened) {
    AudioSource source;
    EXPECT_EQ(source.Open(dir.File("absent.wav"), nullptr), kSourceCannotOpen);
    EXPECT_EQ(source.Open(dir.path(), nullptr), kSourceCannotOpen);
}

// 2 * kBlock + 1000 pairs read as 4 blocks: two full blocks, then 1000 pairs followed by zeros,
// then a silent block.
TEST_F(AudioSourceTest, PlayModeKeepsTheLastPartialBlockThenIsSilent) {
    AudioSource source;
    const auto pcm = Ramp(2 * kBlock + 1000);
    ASSERT_EQ(Open("in.wav", WavBytes(pcm), source), kSourceOpened);
    const auto out = ReadBlocks(source, 4);
    std::vector<int16_t> expected = pcm;
    expected.resize(out.size(), 0);
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(source.endReached());
    EXPECT_EQ(source.position(), source.dataOffset() + source.dataLength());
}

// Samples run from -2000 to 2095, so each output pair can be checked against its index.
TEST_F(AudioSourceTest, AOneChannelSourcePlaysOnBothSides) {
    AudioSource source;
    std::vector<int16_t> mono(kBlock);
    for (int i = 0; i < kBlock; ++i) mono[static_cast<std::size_t>(i)] = static_cast<int16_t>(i - 2000);
    ASSERT_EQ(Open("mono.wav", WavBytes(mono, {.channels = 1}), source), kSourceOpened);
    const auto out = ReadBlocks(source, 1);
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_EQ(out[2 * static_cast<std::size_t>(i)], i - 2000);
        ASSERT_EQ(out[2 * static_cast<std::size_t>(i) + 1], i - 2000);
    }
}

// At speed 0.5, two 4096-pair blocks consume 4096 source pairs, 16384 bytes. Pair i must be source
// pair i / 2 exactly, so no blending between pairs is allowed.
TEST_F(AudioSourceTest, CueAtHalfSpeedUsesEachPairTwice) {
    AudioSource source;
    ASSERT_EQ(Open("in.wav", WavBytes(Ramp(4 * kBlock)), source), kSourceOpened);
    source.transport().cue = true;
    source.transport().speed = 0.5f;
    const auto out = ReadBlocks(source, 2);
    EXPECT_EQ(source.position(), source.dataOffset() + 2 * 2048 * 4);
    for (int i = 0; i < 2 * kBlock; ++i) {
        ASSERT_EQ(out[2 * static_cast<std::size_t>(i)], i / 2) << "pair " << i;
    }
}

// Seeks to pair 4 * kBlock. A block at speed -4 would reach back exactly to pair 0. The source
// then plays silence and must not move; at speed 0 it must stay silent.
TEST_F(AudioSourceTest, ReverseCueNearTheStartIsSilentAndStays) {
    AudioSource source;
    ASSERT_EQ(Open("in.wav", WavBytes(Ramp(8 * kBlock)), source), kSourceOpened);
    source.Seek(source.dataOffset() + 4 * (4 * kBlock)); // exactly 4B pairs before: one too few
    source.transport().cue = true;
    source.transport().speed = -4.0f;
    const int64_t before = source.position();
    const auto out = ReadBlocks(source, 1);
    EXPECT_EQ(source.position(), before);
    EXPECT_EQ(out, std::vector<int16_t>(2 * kBlock, 0));
    source.transport().speed = 0.0f; // stopped
    EXPECT_EQ(ReadBlocks(source, 1), std::vector<int16_t>(2 * kBlock, 0));
}

// Starts at pair 7 * kBlock. Two blocks at speed -2 consume 2 * 2 * kBlock pairs, ending at pair 3
// * kBlock. The check crosses the block boundary at i = kBlock.
TEST_F(AudioSourceTest, ReverseCueBlocksJoinWithoutAGap) {
    AudioSource source;
    ASSERT_EQ(Open("in.wav", WavBytes(Ramp(8 * kBlock)), source), kSourceOpened);
    source.Seek(source.dataOffset() + 4 * (7 * kBlock));
    source.transport().cue = true;
    source.transport().speed = -2.0f;
    const auto out = ReadBlocks(source, 2);
    // The left channel counts down by two per pair across both blocks.
    for (std::size_t i = 1; i < 2 * kBlock; ++i) {
        ASSERT_EQ(out[2 * i] - out[2 * (i - 1)], -2) << "pair " << i;
    }
    EXPECT_EQ(source.position(), source.dataOffset() + 4 * (3 * kBlock));
}

// mode is passed straight to ReadBlock; the other fields are the first input pair and the pair
// expected out.
struct ModeCase {
    int mode;
    int16_t left, right, outLeft, outRight;
};

class ChannelModes : public AudioSourceTest, public testing::WithParamInterface<ModeCase> {};

// Only the first pair is nonzero, so out[0] and out[1] show the mode's effect alone.
TEST_P(ChannelModes, AreAppliedToStereoSources) {
    const ModeCase& c = GetParam();
    AudioSource source;
    std::vector<int16_t> pcm(2 * kBlock);
    pcm[0] = c.left;
    pcm[1] = c.right;
    ASSERT_EQ(Open("in.wav", WavBytes(pcm), source), kSourceOpened);
    const auto out = ReadBlocks(source, 1, c.mode);
    EXPECT_EQ(out[0], c.outLeft);
    EXPECT_EQ(out[1], c.outRight);
}

// Mode 0 passes the pair through. Mode 1 expects the sum halved and rounded down: -3 + 0 gives -2,
// and 3 + 0 gives 1. Mode 2 expects the left sample on both sides, and mode 3 the right.
INSTANTIATE_TEST_SUITE_P(Cases, ChannelModes,
                         testing::Values(ModeCase{0, -3, 0, -3, 0}, ModeCase{1, -3, 0, -2, -2},
                                         ModeCase{1, 3, 0, 1, 1}, ModeCase{2, 5, 7, 5, 5},
                                         ModeCase{3, 5, 7, 7, 7}));

// Plays one source through a fixed sequence of speeds: play, fast forward, slow forward,
// then backward at two speeds.
std::vector<int16_t> PlayAndCue(AudioSource& source) {
    // Six blocks in all. Cue is on for every speed except 1.0, so the first block uses play mode.
    std::vector<int16_t> out;
    std::vector<int16_t> block(2 * kBlock);
    const float speeds[] = {1.0f, 2.5f, 0.75f, -1.5f, -3.0f, -0.25f};
    for (float speed : speeds) {
        source.transport().cue = speed != 1.0f;
        source.transport().speed = speed;
        source.ReadBlock(block.data(), kBlock, 0);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// maxFramesPerBlock 1000 keeps Crescor's own blocks out of step with kBlock, so reads span encoded
// block boundaries. Positions are compared relative to dataOffset because the headers differ in
// size.
TEST_F(AudioSourceTest, CrescorPlaysAndCuesLikeTheSameWav) {
    const auto pcm = Ramp(12 * kBlock);
    AudioSource wav;
    AudioSource crescor;
    ASSERT_EQ(Open("in.wav", WavBytes(pcm), wav), kSourceOpened);
    ASSERT_EQ(Open("in.cq", *formats::EncodeCrescor(pcm, 44100, {.maxFramesPerBlock = 1000}), crescor),
              kSourceOpened);
    EXPECT_EQ(PlayAndCue(crescor), PlayAndCue(wav));
    EXPECT_EQ(crescor.position() - crescor.dataOffset(), wav.position() - wav.dataOffset());
}

// 48 frames * 1152 = 55296 pairs, 13.5 blocks. Equal data lengths mean the decoded stream and the
// WAV can be compared byte for byte.
TEST_F(AudioSourceTest, LayerIIIPlaysAndCuesLikeTheSameWav) {
    WithDecoder();
    const int frames = 48;
    AudioSource wav;
    AudioSource layer3;
    ASSERT_EQ(Open("in.wav", WavBytes(FakeLayer3Pcm(2, frames, 1)), wav), kSourceOpened);
    ASSERT_EQ(Open("in.mp3", FakeLayer3File(2, frames, 1), layer3), kSourceOpened);
    EXPECT_EQ(layer3.dataLength(), wav.dataLength());
    EXPECT_EQ(PlayAndCue(layer3), PlayAndCue(wav));
}

TEST_F(AudioSourceTest, LayerIIIDeliversItsLastFrame) {
    WithDecoder();
    AudioSource source;
    // The whole file fits in one block, so its last frame must appear in the first read, followed
    // by zeros.
    const auto pcm = FakeLayer3Pcm(2, 3, 1); // 3456 pairs: less than one block
    ASSERT_EQ(Open("in.mp3", FakeLayer3File(2, 3, 1), source), kSourceOpened);
    auto out = ReadBlocks(source, 1);
    out.resize(pcm.size());
    EXPECT_EQ(out, pcm);
    EXPECT_TRUE(source.endReached());
}

// Where each block of a Crescor file ends (its head is 4·W + 4 bytes before).
std::vector<std::size_t> CrescorBlockEnds(const Bytes& file) {
    // Walks from the end of the header. Each block starts with a 16-bit little-endian value that
    // CrescorBlockBytes turns into the block's full size. The walk stops when fewer than 2 bytes
    // remain, so a truncated last block still contributes an end that lies past the file.
    std::vector<std::size_t> ends;
    for (std::size_t at = formats::kCrescorHeaderSize; at + 2 <= file.size();) {
        at += formats::CrescorBlockBytes(file[at] | file[at + 1] << 8);
        ends.push_back(at);
    }
    return ends;
}

// A Crescor file cut short (a copy that stopped) plays its whole blocks and ends there, as a
// cut-off WAV file does: its length is theirs, and its end is no damage.
TEST_F(AudioSourceTest, ACrescorFileCutShortPlaysItsWholeBlocks) {
    // 5000 pairs at up to 1000 per block make the 5 blocks asserted below.
    const auto pcm = Ramp(5000);
    const Bytes whole = *formats::EncodeCrescor(pcm, 44100, {.maxFramesPerBlock = 1000});
    const std::vector<std::size_t> ends = CrescorBlockEnds(whole);
    ASSERT_EQ(ends.size(), 5u);
    struct Cut {
        std::size_t length;
        int32_t pairs; // in the whole blocks before the cut
    };
    // ends[2] stops exactly after block 3. ends[2] + 7 leaves a partial fourth block. ends[4] - 1
    // is one byte short of the whole file, so 4000 pairs remain. A cut 10 bytes past the header
    // leaves no whole block and must be refused.
    for (const Cut cut : {Cut{ends[2], 3000}, Cut{ends[2] + 7, 3000}, Cut{ends[4] - 1, 4000},
                          Cut{formats::kCrescorHeaderSize + 6 + 4, 0} /* inside the first block */}) {
        SCOPED_TRACE(cut.length);
        AudioSource source;
        const Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut.length));
        ASSERT_EQ(Open("cut.cq", bytes, source), cut.pairs > 0 ? kSourceOpened : kSourceNotRecognised);
        if (cut.pairs == 0) {
            continue;
        }
        EXPECT_EQ(source.type(), SourceType::Crescor);
        // Four bytes per stereo pair: 3000 pairs give 12000 bytes.
        EXPECT_EQ(source.dataLength(), 4 * cut.pairs);
        std::vector<int16_t> expected(pcm.begin(), pcm.begin() + 2 * cut.pairs);
        // 4000 pairs at most fit in the first of the two blocks, so the rest is zeros.
        expected.resize(2 * 2 * kBlock, 0);
        EXPECT_EQ(ReadBlocks(source, 2), expected);
        EXPECT_TRUE(source.endReached());
        EXPECT_FALSE(source.damaged());
    }
}

struct RefusalCase {
    const char* label;
    Bytes bytes;
    const char* reason; // after "IN: "
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.label;
}

class RefusalReasons : public AudioSourceTest, public testing::WithParamInterface<RefusalCase> {};

// The command line names what is wrong with a file the windows call of no type quorvex plays.
TEST_P(RefusalReasons, NameTheTrueCause) {
    // OpenRunInput returns no failure on success. On refusal, the text is the path, ": " and the
    // reason.
    const RefusalCase& c = GetParam();
    WithDecoder();
    dir.Write("in", c.bytes);
    AudioSource source;
    const std::optional<RunFailure> failure = OpenRunInput(dir.File("in"), decoder, source);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, CodeOf(kSourceNotRecognised));
    EXPECT_EQ(failure->text, dir.File("in") + ": " + c.reason);
    EXPECT_FALSE(source.isOpen());
}

// The 24-bit case shows that the rate is the cause reported, not the width. The cut Crescor file
// is 100 bytes past its header; per the expected message, no whole block remains.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalReasons,
    testing::Values(
        RefusalCase{"WavAt768kHz", RiffFile({FmtChunk({.rate = 768000}), DataChunk(kPcm)}),
                    "768000 Hz; quorvex plays up to 384000 Hz"},
        RefusalCase{"OneChannelWavAt768kHz", RiffFile({FmtChunk({.channels = 1, .rate = 768000}), DataChunk(kMono)}),
                    "768000 Hz; quorvex plays up to 384000 Hz"},
        RefusalCase{"TwentyFourBitWavAt768kHz", RiffFile({FmtChunk({.bits = 24, .rate = 768000}), DataChunk(kPcm)}),
                    "768000 Hz; quorvex plays up to 384000 Hz"},
        RefusalCase{"CrescorAt768kHz", *formats::EncodeCrescor(Ramp(3000), 768000),
                    "768000 Hz; quorvex plays up to 384000 Hz"},
        RefusalCase{"CrescorCutInsideItsFirstBlock",
                    [] {
                        Bytes bytes = *formats::EncodeCrescor(Ramp(3000), 44100);
                        bytes.resize(formats::kCrescorHeaderSize + 100);
                        return bytes;
                    }(),
                    "a Crescor file cut short (its header promises 3000 pairs, the file holds 0)"}),
    [](const auto& param) { return std::string(param.param.label); });

} // namespace
} // namespace lumisett::host
