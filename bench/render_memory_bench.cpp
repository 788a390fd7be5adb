// Peak memory of a render against the length of the file, from one run.
//
// A render streams: it holds a few blocks of the source and of the output at a time, never the
// whole file, so its peak resident memory should not grow with the file's length, whatever the
// output's type. A 1-minute and a 120-minute music file (16-bit stereo WAV at 44.1 kHz) are
// rendered through the de-noiser to a WAV, a FLAC and a Crescor file, and ffmpeg's afftdn
// writes the WAV file as the peer:
//   ours:  quorvex --render IN OUT.wav|OUT.flac|OUT.cq --chain denoise
//   peer:  ffmpeg -i IN -af afftdn OUT.wav
// The peak resident set of each program (ru_maxrss of the child, through wait4) for both
// lengths, and the ratio long / short; ours should stay within 1.10 for every type.
//   render_memory_bench [LONG MINUTES]

#include "bench/support/bench_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string kProgramDir = LUMISETT_PROGRAM_DIR;

void PutLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A long WAV file made of one minute of music over and over, written a minute at a time so
// the benchmark itself never holds the whole file.
bool WriteRepeatedWav(const std::string& path, const lumisett::bench::Samples& minute, int minutes) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(minute.size() * 2 * static_cast<std::size_t>(minutes));
    std::vector<std::uint8_t> header;
    for (char c : std::string("RIFF")) header.push_back(static_cast<std::uint8_t>(c));
    PutLittleEndian(header, 36 + dataBytes, 4);
    for (char c : std::string("WAVEfmt ")) header.push_back(static_cast<std::uint8_t>(c));
    PutLittleEndian(header, 16, 4);
    PutLittleEndian(header, 1, 2); // PCM
    PutLittleEndian(header, 2, 2);
    PutLittleEndian(header, lumisett::bench::kRate, 4);
    PutLittleEndian(header, lumisett::bench::kRate * 4, 4);
    PutLittleEndian(header, 4, 2);
    PutLittleEndian(header, 16, 2);
    for (char c : std::string("data")) header.push_back(static_cast<std::uint8_t>(c));
    PutLittleEndian(header, dataBytes, 4);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    for (int i = 0; ok && i < minutes; ++i) {
        ok = std::fwrite(minute.data(), 2, minute.size(), file) == minute.size();
    }
    return std::fclose(file) == 0 && ok;
}

// Runs a program with its output discarded; its peak resident set in KiB, 0 when it failed.
long PeakKilobytes(const std::vector<std::string>& command) {
    const lumisett::bench::ProcessUse use = lumisett::bench::RunProgram(command);
    return use.ok ? use.peakKilobytes : 0;
}

struct Peaks {
    long shortFile = 0;
    long longFile = 0;
};

void PrintPeaks(const std::string& name, const Peaks& peaks, int longMinutes) {
    if (peaks.shortFile == 0 || peaks.longFile == 0) {
        std::printf("  %-12s n/a (the render failed)\n", name.c_str());
        return;
    }
    std::printf("  %-12s 1 min: %7.1f MiB   %d min: %7.1f MiB   ratio long / short: %.3f\n", name.c_str(),
                static_cast<double>(peaks.shortFile) / 1024, longMinutes,
                static_cast<double>(peaks.longFile) / 1024,
                static_cast<double>(peaks.longFile) / static_cast<double>(peaks.shortFile));
}

} // namespace

int main(int argc, char** argv) {
    const int longMinutes = argc > 1 ? std::max(2, std::atoi(argv[1])) : 120;
    const lumisett::bench::ScratchFolder scratch("lumisett-render-memory-bench");
    if (!scratch.ok()) {
        std::fprintf(stderr, "render_memory_bench: cannot make a folder for the test files\n");
        return 1;
    }
    const auto minute = lumisett::bench::ToSamples(lumisett::bench::ChordMusic(60));
    const std::string shortIn = scratch.File("short.wav");
    const std::string longIn = scratch.File("long.wav");
    if (!WriteRepeatedWav(shortIn, minute, 1) || !WriteRepeatedWav(longIn, minute, longMinutes)) {
        std::fprintf(stderr, "render_memory_bench: the inputs could not be written\n");
        return 1;
    }
    const auto ours = [&](const std::string& in, const std::string& type) {
        const std::string out = scratch.File("out." + type);
        const long peak = PeakKilobytes({kProgramDir + "quorvex", "--render", in, out, "--chain", "denoise"});
        std::remove(out.c_str()); // two hours of output are not kept around
        return peak;
    };
    const auto ffmpeg = [&](const std::string& in) {
        const std::string out = scratch.File("out.wav");
        return PeakKilobytes({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", in, "-af", "afftdn", out});
    };
    std::printf("Peak resident memory of a render through the de-noiser, 1 min against %d min\n", longMinutes);
    long ourLongWav = 0;
    for (const std::string type : {"wav", "flac", "cq"}) {
        const Peaks our{ours(shortIn, type), ours(longIn, type)};
        PrintPeaks("ours ." + type, our, longMinutes);
        if (type == "wav") {
            ourLongWav = our.longFile;
        }
    }
    const Peaks peer{ffmpeg(shortIn), ffmpeg(longIn)};
    PrintPeaks("ffmpeg .wav", peer, longMinutes);
    if (ourLongWav > 0 && peer.longFile > 0) {
        std::printf("  %d min to WAV, ours / ffmpeg:\n", longMinutes);
        lumisett::bench::PrintRatio(static_cast<double>(ourLongWav), static_cast<double>(peer.longFile));
    } else if (peer.longFile == 0) {
        lumisett::bench::PrintPeerMissing("ffmpeg");
    }
    std::printf("  target: ours long / short at most 1.10 for every type\n");
    return 0;
}
