/*
 * Unit tests for the benchmark helpers: how SnrDb and OctaveErrorEnergies cut their span and what
 * special values they return, 16-bit rounding and clipping, the levels and repeatability of the
 * recording-like pieces, WAV round trips, scratch folder cleanup, and RunProgram's rule for
 * success. Each test builds its own data, and file tests work inside a ScratchFolder so nothing
 * they write outlives them.
 */
#include "bench/support/bench_support.h"

#include "formats/wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace lumisett::bench {
namespace {

TEST(BenchSupportSnr, MeasuresTheErrorOverTheSpanBothHold) {
    const Samples clean(100, 1000);
    const Samples tenPercentOff(100, 1100);
    // Every sample is off by 100 from 1000: 10·log10(1000²/100²) = 20 dB.
    EXPECT_NEAR(SnrDb(clean, tenPercentOff, 0, 100), 20.0, 1e-9);
    EXPECT_TRUE(std::isinf(SnrDb(clean, clean, 10, 90)));

    // Read later by the lag: only the matching half counts.
    Samples late(100, 0);
    for (std::size_t i = 4; i < 100; ++i) late[i] = clean[i - 4];
    // late[i + 4] equals clean[i], so lag 4 pairs them exactly over 0..96 and the error is zero.
    EXPECT_TRUE(std::isinf(SnrDb(clean, late, 0, 96, 4)));

    // An output shorter than the span asked for is judged on what it has, never read past.
    const Samples shortOut(30, 1100);
    EXPECT_NEAR(SnrDb(clean, shortOut, 0, 100), 20.0, 1e-9);
    // With lag 10 only out[10..29] is read, paired with clean[0..19]; still 10 % off, so still 20
    // dB.
    EXPECT_NEAR(SnrDb(clean, shortOut, 0, 100, 10), 20.0, 1e-9);
}

TEST(BenchSupportSnr, NothingLeftToJudgeIsNotANumber) {
    const Samples clean(100, 1000);
    struct Case {
        std::size_t outSize, from, to, lag;
    };
    // The cases are an empty span, an inverted span, an empty output, a lag equal to the output
    // size, a lag past it, and a span beyond clean.
    for (const Case c : {Case{100, 50, 50, 0}, Case{100, 60, 40, 0}, Case{0, 0, 100, 0}, Case{20, 0, 100, 20},
                         Case{20, 0, 100, 500}, Case{100, 200, 300, 0}}) {
        const Samples out(c.outSize, 1000);
        EXPECT_TRUE(std::isnan(SnrDb(clean, out, c.from, c.to, c.lag)))
            << "out " << c.outSize << ", span " << c.from << ".." << c.to << ", lag " << c.lag;
    }
}

// An error that is a tone lands in the octave of its frequency, at the lag it is read with.
TEST(BenchSupportSnr, TheErrorOfAToneLiesInItsOctave) {
    for (const int band : {1, 4, 7}) {
        SCOPED_TRACE(band);
        const double frequency = OctaveCentre(band);
        Samples clean(2 * kRate, 0);
        // Clean is silent, so the whole error is the tone; it is written 20 samples late, matching
        // the lag of 20, on both channels of each pair.
        Samples out(2 * kRate + 20, 0);
        for (std::size_t i = 0; i + 1 < clean.size(); i += 2) {
            const auto tone = static_cast<std::int16_t>(1000 * std::sin(2 * M_PI * frequency * static_cast<double>(i / 2) / kRate));
            out[i + 20] = out[i + 21] = tone;
        }
        const auto energies = OctaveErrorEnergies(clean, out, 0, clean.size(), 20);
        const auto loudest = std::max_element(energies.begin(), energies.end()) - energies.begin();
        EXPECT_EQ(loudest, band);
        // Beating the next octave up by a factor of four shows the band-pass separates neighbours,
        // not only that the peak lands in the right band.
        EXPECT_GT(energies[static_cast<std::size_t>(band)], 4 * energies[static_cast<std::size_t>(band + 1)]);
    }
    // A span starting past both signals leaves every band at zero.
    EXPECT_EQ(OctaveErrorEnergies(Samples(10, 0), Samples(10, 0), 20, 30)[0], 0.0); // nothing left
}

TEST(BenchSupportSamples, RoundToNearestAndClipTo16Bits) {
    // Covers a tie (1.5), ordinary rounding in both signs, and clipping just past and far past
    // each end.
    const Samples got = ToSamples({0.4, 0.6, -0.6, 1.5, 32767.4, 40000.0, -32768.6, -1e9});
    EXPECT_EQ(got, (Samples{0, 1, -1, 2, 32767, 32767, -32768, -32768}));
}

// dBFS is measured against 32768, the 16-bit full scale.
double Dbfs(double amplitude) { return 20 * std::log10(amplitude / 32768.0); }

// The music-like signals: stereo of the length asked for, the same on every call, at the
// levels they promise, and the two channels not alike.
TEST(BenchSupportMusic, RecordingLikePiecesAreRepeatableAtTheirLevels) {
    struct Piece {
        const char* name;
        std::vector<double> (*make)(int);
        double rmsLow, rmsHigh, peakHigh; // dBFS
    };
    for (const Piece& piece : {Piece{"band", BandMusic, -17.5, -15.5, -3.0},
                               Piece{"orchestra", OrchestraMusic, -24.5, -23.5, -6.0},
                               Piece{"plucked", PluckedMusic, -35.0, -20.0, -5.9}}) {
        const std::vector<double> music = piece.make(3);
        // Three seconds of interleaved stereo is 2 × 3 × kRate values.
        ASSERT_EQ(music.size(), 2u * 3 * kRate) << piece.name;
        EXPECT_EQ(music, piece.make(3)) << piece.name;
        double power = 0;
        double peak = 0;
        double difference = 0;
        for (std::size_t i = 0; i < music.size(); ++i) {
            power += music[i] * music[i];
            peak = std::max(peak, std::abs(music[i]));
            // Odd indices are right samples; each is compared with the left sample of its pair.
            if (i % 2) difference += std::abs(music[i] - music[i - 1]);
        }
        const double rms = std::sqrt(power / static_cast<double>(music.size()));
        EXPECT_GT(Dbfs(rms), piece.rmsLow) << piece.name;
        EXPECT_LT(Dbfs(rms), piece.rmsHigh) << piece.name;
        EXPECT_LT(Dbfs(peak), piece.peakHigh) << piece.name;
        // The mean left-right difference per pair must exceed a tenth of the RMS, so the channels
        // cannot be copies of each other.
        EXPECT_GT(difference, 0.1 * rms * static_cast<double>(music.size() / 2)) << piece.name;
    }
}

TEST(BenchSupportWav, StereoFilesReadBackAndOthersAreRefused) {
    ScratchFolder folder("bench-support-test");
    ASSERT_TRUE(folder.ok());
    const Samples stereo{1, -2, 300, -32768, 32767, 0};
    ASSERT_TRUE(WriteStereoWav(folder.File("stereo.wav"), stereo));
    EXPECT_EQ(ReadStereoWav(folder.File("stereo.wav")), stereo);

    ASSERT_TRUE(formats::WriteWavFile(folder.File("mono.wav"), formats::WavAudio{1, kRate, {1, 2, 3}}));
    // A valid file with one channel is refused just like a missing one.
    EXPECT_FALSE(ReadStereoWav(folder.File("mono.wav")));
    EXPECT_FALSE(ReadStereoWav(folder.File("missing.wav")));
}

TEST(BenchSupportFolder, GoesWithAllItHolds) {
    std::string path;
    {
        ScratchFolder folder("bench-support-test");
        ASSERT_TRUE(folder.ok());
        path = folder.Path();
        ASSERT_TRUE(WriteStereoWav(folder.File("a.wav"), Samples{0, 0}));
        ScratchFolder other("bench-support-test");
        // Two folders alive at once with the same prefix get different paths.
        EXPECT_NE(other.Path(), path);
    }
    // Leaving the scope removed the folder together with the file written into it.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(BenchSupportPrograms, SuccessOnlyOnExitZero) {
    EXPECT_TRUE(RunProgram({"true"}).ok);
    EXPECT_FALSE(RunProgram({"false"}).ok);
    // A shell that kills itself with signal 9 never exits normally and so counts as failed.
    EXPECT_FALSE(RunProgram({"sh", "-c", "kill -9 $$"}).ok);
    // An unknown program and an empty command both report failure.
    EXPECT_FALSE(RunProgram({"lumisett-no-such-program"}).ok);
    EXPECT_FALSE(RunProgram({}).ok);
}

} // namespace
} // namespace lumisett::bench
