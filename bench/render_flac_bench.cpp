// A long high-resolution FLAC file through a restoration chain, beside ffmpeg, from one run.
//
// Ten minutes of 24-bit 96 kHz stereo music with hiss and clicks, made here as a WAV file and
// encoded with flac, then rendered to FLAC through a de-clicker, a de-noiser and a high-pass:
//   ours:  quorvex --render IN.flac OUT.flac --chain declicker,denoise,hilofilt
//   peer:  ffmpeg -i IN.flac -af adeclick,afftdn,highpass=f=30 -sample_fmt s16 OUT.flac
// (both write 16-bit FLAC). Wall time of each and the ratio; the target is ours at least 20
// times faster. When this build of quorvex cannot read or write FLAC, both render the same
// music as a 16-bit WAV file to WAV instead, and the heading says so.
//   render_flac_bench [MINUTES]

#include "bench/support/bench_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kHighRate = 96000;
constexpr int kChunkSeconds = 10;
const std::string kProgramDir = LUMISETT_PROGRAM_DIR;

// Ten seconds of music at kHighRate: a note every half second, harmonic partials with soft
// attacks and decays, a different voicing per channel. Peaks near -8 dBFS (of full scale 1).
std::vector<double> MusicChunk() {
    const int pairs = kChunkSeconds * kHighRate;
    const int noteLength = kHighRate / 2;
    const double roots[] = {220.0, 261.63, 196.0, 246.94, 174.61, 293.66, 329.63, 130.81};
    std::vector<double> out(2 * static_cast<std::size_t>(pairs), 0.0);
    for (int note = 0; note * noteLength < pairs; ++note) {
        for (int c = 0; c < 2; ++c) {
            const double f = roots[(note + 3 * c) % 8];
            for (int h = 1; h <= 8 && f * h < 20000; ++h) {
                const double amp = 0.09 / (h * h * 0.7 + 0.3);
                for (int i = 0; i < noteLength; ++i) {
                    const double t = static_cast<double>(i) / kHighRate;
                    const double envelope = std::min(1.0, t / 0.01) * std::exp(-t * (1.5 + 0.6 * h));
                    out[2 * static_cast<std::size_t>(note * noteLength + i) + static_cast<std::size_t>(c)] +=
                        amp * envelope * std::sin(2 * std::numbers::pi * f * h * t + c);
                }
            }
        }
    }
    return out;
}

// The music with fresh hiss (about -60 dBFS) and a few clicks a second (short decaying
// spikes up to -6 dBFS, on one channel or both), as a worn record has.
void AddDamage(std::vector<double>& chunk, std::mt19937& random) {
    std::normal_distribution<double> hiss(0.0, 0.001);
    for (double& value : chunk) value += hiss(random);
    std::uniform_int_distribution<std::size_t> where(0, chunk.size() / 2 - 64);
    std::uniform_real_distribution<double> height(-0.5, 0.5);
    for (int click = 0; click < 3 * kChunkSeconds; ++click) {
        const std::size_t at = where(random);
        const double peak = height(random);
        const int channels = click % 3 == 0 ? 2 : 1;
        for (int i = 0; i < 48; ++i) {
            for (int c = 0; c < channels; ++c) {
                chunk[2 * (at + static_cast<std::size_t>(i)) + static_cast<std::size_t>((click + c) % 2)] +=
                    peak * std::exp(-i / 6.0) * (i % 2 == 0 ? 1 : -0.6);
            }
        }
    }
}

void PutLittleEndian(std::FILE* file, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xff), file);
}

// A stereo PCM WAV file at kHighRate with `bits` (16 or 24) per sample, written a chunk at a
// time so that the benchmark never holds the whole recording.
bool WriteDamagedMusic(const std::string& path, int minutes, int bits) {
    const int bytesPerSample = bits / 8;
    const auto chunks = static_cast<std::uint32_t>(minutes * 60 / kChunkSeconds);
    const std::uint32_t dataBytes = chunks * kChunkSeconds * kHighRate * 2 * static_cast<std::uint32_t>(bytesPerSample);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::fputs("RIFF", file);
    PutLittleEndian(file, 36 + dataBytes, 4);
    std::fputs("WAVEfmt ", file);
    PutLittleEndian(file, 16, 4);
    PutLittleEndian(file, 1, 2); // PCM
    PutLittleEndian(file, 2, 2);
    PutLittleEndian(file, kHighRate, 4);
    PutLittleEndian(file, static_cast<std::uint32_t>(kHighRate * 2 * bytesPerSample), 4);
    PutLittleEndian(file, static_cast<std::uint32_t>(2 * bytesPerSample), 2);
    PutLittleEndian(file, static_cast<std::uint32_t>(bits), 2);
    std::fputs("data", file);
    PutLittleEndian(file, dataBytes, 4);
    const std::vector<double> music = MusicChunk();
    std::mt19937 random(1234); // the same damage in every run and at every sample size
    const double fullScale = bits == 24 ? 8388607.0 : 32767.0;
    for (std::uint32_t chunk = 0; chunk < chunks; ++chunk) {
        std::vector<double> damaged = music;
        AddDamage(damaged, random);
        for (double value : damaged) {
            const long sample = std::lrint(std::clamp(value, -1.0, 1.0) * fullScale);
            PutLittleEndian(file, static_cast<std::uint32_t>(sample), bytesPerSample);
        }
    }
    const bool ok = std::ferror(file) == 0;
    return std::fclose(file) == 0 && ok;
}

struct Runs {
    lumisett::bench::ProcessUse ours;
    lumisett::bench::ProcessUse peer;
};

Runs RenderBoth(const std::string& in, const std::string& oursOut, const std::string& peerOut) {
    Runs runs;
    runs.ours = lumisett::bench::RunProgram(
        {kProgramDir + "quorvex", "--render", in, oursOut, "--chain", "declicker,denoise,hilofilt"});
    if (!runs.ours.ok) return runs;
    runs.peer = lumisett::bench::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", in, "-af",
                                             "adeclick,afftdn,highpass=f=30", "-sample_fmt", "s16", peerOut});
    return runs;
}

void PrintRun(const char* name, const lumisett::bench::ProcessUse& use) {
    if (!use.ok) {
        std::printf("  %-7s n/a (the render failed)\n", name);
        return;
    }
    std::printf("  %-7s %8.2f s wall, %8.2f s processor\n", name, use.wallSeconds, use.cpuSeconds);
}

} // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const lumisett::bench::ScratchFolder scratch("lumisett-render-flac-bench");
    if (!scratch.ok()) {
        std::fprintf(stderr, "render_flac_bench: cannot make a folder for the test files\n");
        return 1;
    }
    const std::string wav24 = scratch.File("music24.wav");
    const std::string flac = scratch.File("music.flac");
    if (!WriteDamagedMusic(wav24, minutes, 24) ||
        !lumisett::bench::RunProgram({"flac", "--silent", "--force", "-o", flac, wav24}).ok) {
        std::fprintf(stderr, "render_flac_bench: the FLAC input could not be made (is flac installed?)\n");
        return 1;
    }
    std::remove(wav24.c_str());

    const char* format = "24-bit FLAC to 16-bit FLAC";
    Runs runs = RenderBoth(flac, scratch.File("ours.flac"), scratch.File("ffmpeg.flac"));
    if (!runs.ours.ok) {
        format = "16-bit WAV to 16-bit WAV (this quorvex does not render FLAC to FLAC)";
        const std::string wav16 = scratch.File("music16.wav");
        if (!WriteDamagedMusic(wav16, minutes, 16)) {
            std::fprintf(stderr, "render_flac_bench: the WAV input could not be written\n");
            return 1;
        }
        runs = RenderBoth(wav16, scratch.File("ours.wav"), scratch.File("ffmpeg.wav"));
    }

    std::printf("%d min of 96 kHz stereo music with hiss and clicks, %s,\n", minutes, format);
    std::printf("through a de-clicker, a de-noiser and a 30 Hz high-pass\n");
    PrintRun("ours", runs.ours);
    PrintRun("ffmpeg", runs.peer);
    if (!runs.ours.ok) return 1;
    if (!runs.peer.ok) {
        lumisett::bench::PrintPeerMissing("ffmpeg");
        return 0;
    }
    lumisett::bench::PrintRatio(runs.ours.wallSeconds, runs.peer.wallSeconds);
    std::printf("  ours is %.1fx as fast (wall time); target: at least 20x\n",
                runs.peer.wallSeconds / runs.ours.wallSeconds);
    return 0;
}
