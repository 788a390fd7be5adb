// crescor: converts 16-bit PCM WAV files to Crescor (".cq") files and back.
//   crescor encode IN.wav OUT.cq
//   crescor decode IN.cq OUT.wav
// Both work a piece at a time, so memory stays the same whatever the length. The output is
// written safely (a temporary file renamed into place when complete, a device or pipe directly)
// and never over the input. A Crescor header states the file's size, known only at the end: a
// file gets it then, and a pipe or device, which cannot go back, gets it from a first pass that
// writes nothing; a decode to a pipe checks the blocks in a first pass likewise, so that a
// damaged input writes nothing there. A WAV output whose audio passes 4 GiB is RF64.
// Exit status: 0 done, 1 the input could not be converted or the output not written, 2 usage.

#include "formats/crescor_encoder.h"
#include "formats/crescor_reader.h"
#include "formats/rf64_header.h"
#include "platform/file_io.h"
#include "platform/output_file.h"
#include "wav_input.h"

#include <array>
#include <bit>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

static_assert(std::endian::native == std::endian::little, "decoded samples are written as they lie");

namespace {

using namespace lumisett::formats;
using lumisett::platform::OutputFile;
using lumisett::tools::WavInputLayout;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: crescor encode IN.wav OUT.cq\n"
    "       crescor decode IN.cq OUT.wav\n"
    "\n"
    "encode  stores a 16-bit PCM WAV file (one or two channels) losslessly as a Crescor file.\n"
    "        Crescor files always hold two channels: a one-channel file is stored as two\n"
    "        equal channels.\n"
    "decode  writes a Crescor file's audio as a two-channel 16-bit PCM WAV file.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "crescor: %s\n", message.c_str());
    return kExitFailed;
}

int RefuseSameFile(const std::string& output) {
    return Fail(output + ": is the input file; converting would destroy it");
}

class InputFile {
public:
    explicit InputFile(const std::string& path) : fd_(lumisett::platform::OpenFileForReading(path, &error_)) {}
    ~InputFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    int fd() const { return fd_; }
    std::string error() const { return lumisett::platform::ReadErrorText(error_); }

private:
    int error_ = 0;
    int fd_;
};

// ---- encode ----------------------------------------------------------------------------------

std::string TooLongForCrescor(const std::string& input) {
    return input + ": too long for a Crescor file (4 GiB at most)";
}

// Encodes the whole input into `sink` and returns the file's header; nothing, with the reason in
// `error`, when the input could not be read, the sink refused (the output's own error) or the
// file would pass the header's 32-bit sizes.
std::optional<std::array<std::uint8_t, kCrescorHeaderSize>> EncodeInto(
    const CrescorSink& sink, const InputFile& in, const std::string& input, const WavInputLayout& wav,
    const OutputFile& out, std::string& error) {
    CrescorStreamEncoder encoder(wav.sampleRate, sink);
    std::string readError;
    const bool read = lumisett::tools::ReadStereoPieces(
        in.fd(), wav, [&encoder](std::span<const std::int16_t> pairs) { return encoder.Add(pairs); }, readError);
    const auto header = read ? encoder.Finish() : std::nullopt;
    if (!header) {
        error = !readError.empty()    ? input + ": " + readError
                : !out.error().empty() ? out.error()
                                       : TooLongForCrescor(input);
    }
    return header;
}

int Encode(const std::string& input, const std::string& output) {
    if (lumisett::platform::IsSameFile(input, output)) {
        return RefuseSameFile(output);
    }
    const InputFile in(input);
    if (in.fd() < 0) {
        return Fail(input + ": " + in.error());
    }
    std::string error;
    const std::optional<WavInputLayout> wav = lumisett::tools::ReadWavLayout(in.fd(), error);
    if (!wav) {
        return Fail(input + ": " + error);
    }
    const auto stereoBytes = static_cast<std::uint64_t>(wav->dataBytes / wav->channels * 2);
    if (stereoBytes > kCrescorMaxBytes) {
        return Fail(TooLongForCrescor(input));
    }
    OutputFile out;
    if (!out.Open(output)) {
        return Fail(out.error());
    }
    const CrescorSink write = [&out](std::span<const std::uint8_t> blocks) { return out.Write(blocks); };
    std::optional<std::array<std::uint8_t, kCrescorHeaderSize>> header;
    if (out.canRewrite()) {
        const std::array<std::uint8_t, kCrescorHeaderSize> unfinished{};
        header = out.Write(unfinished) ? EncodeInto(write, in, input, *wav, out, error) : std::nullopt;
        if (header && !out.WriteAt(*header, 0)) {
            header.reset();
        }
    } else {
        const CrescorSink count = [](std::span<const std::uint8_t>) { return true; };
        header = EncodeInto(count, in, input, *wav, out, error);
        if (header && !(out.Write(*header) && EncodeInto(write, in, input, *wav, out, error))) {
            header.reset();
        }
    }
    if (!header || !out.Commit()) {
        return Fail(error.empty() ? out.error() : error);
    }
    return kExitDone;
}

// ---- decode ----------------------------------------------------------------------------------

// Decodes every block of the open Crescor file, handing the samples to `take` a piece at a
// time, and returns the bytes of audio they made; stops early when `take` refuses.
template <typename Take>
std::uint64_t DecodeBlocks(int fd, Take take) {
    constexpr int kPiece = 16384;
    const auto reader = std::make_unique<CrescorReader>(fd);
    std::vector<std::int16_t> samples(kPiece);
    std::uint64_t decoded = 0;
    for (int got = kPiece; got == kPiece;) {
        got = reader->Read(samples.data(), kPiece);
        decoded += static_cast<std::uint64_t>(got) * sizeof(std::int16_t);
        if (got > 0 && !take(std::span<const std::int16_t>(samples.data(), static_cast<std::size_t>(got)))) {
            break;
        }
    }
    return decoded;
}

int Decode(const std::string& input, const std::string& output) {
    if (lumisett::platform::IsSameFile(input, output)) {
        return RefuseSameFile(output);
    }
    const InputFile in(input);
    if (in.fd() < 0) {
        return Fail(input + ": " + in.error());
    }
    const std::optional<CrescorHeader> header = ReadCrescorHeader(in.fd());
    if (!header) {
        return Fail(input + ": not a two-channel Crescor file");
    }
    const auto damaged = [&](std::uint64_t decoded) {
        return Fail(input + ": damaged: the blocks give " + std::to_string(decoded) +
                    " bytes of audio where the header announces " + std::to_string(header->pcmLength));
    };
    OutputFile out;
    if (!out.Open(output)) {
        return Fail(out.error());
    }
    if (!out.canRewrite()) {
        const std::uint64_t decoded = DecodeBlocks(in.fd(), [](std::span<const std::int16_t>) { return true; });
        if (decoded != header->pcmLength) {
            return damaged(decoded);
        }
    }
    const WavHeaderKind kind =
        WavHeaderKindFor(header->pcmLength, WavDataLimit(WavHeaderKind::Canonical));
    if (!out.Write(WavHeader(kind, kCrescorChannels, header->sampleRate, header->pcmLength))) {
        return Fail(out.error());
    }
    bool written = true;
    const std::uint64_t decoded = DecodeBlocks(in.fd(), [&](std::span<const std::int16_t> samples) {
        written = out.Write({reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()});
        return written;
    });
    if (!written) {
        return Fail(out.error());
    }
    if (decoded != header->pcmLength) {
        return damaged(decoded);
    }
    if (!out.Commit()) {
        return Fail(out.error());
    }
    if (kind == WavHeaderKind::Rf64) {
        std::fprintf(stderr, "crescor: %s\n", Rf64Notice(output).c_str());
    }
    return kExitDone;
}

int Run(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (argc != 4) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string_view command = argv[1];
    if (command == "encode") {
        return Encode(argv[2], argv[3]);
    }
    if (command == "decode") {
        return Decode(argv[2], argv[3]);
    }
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

} // namespace

// Whatever escapes a command (running out of memory above all) is a failure with its reason,
// after everything on the way has been taken down: an unfinished output is removed, never left
// behind by an abort.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail("out of memory");
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
