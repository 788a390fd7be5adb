// A FIFO, socket or device where the host or a plug-in reads a file is refused at once: a
// FIFO without a writer would otherwise hold the program in open(2) forever. Each case puts a
// FIFO in one read path of a headless render; an alarm ends the test process if one blocks.

#include "tests/support/headless_render.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lumisett::host {
namespace {

extern "C" void BlockedForever(int) {
    const char text[] = "a read blocked on a FIFO\n";
    (void)::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(1);
}

struct FifoCase {
    const char* fifo;    // the name the FIFO takes in the program directory
    const char* input;   // the render's input
    const char* setting; // a --set value naming the FIFO, or null
    bool renders;        // whether the render still succeeds around it
};

class FifoInAReadPath : public testing::TestWithParam<FifoCase> {
protected:
    void SetUp() override {
        test::InstallPlugin(dir_, "zeroline");
        test::InstallPlugin(dir_, "denoise");
        ASSERT_TRUE(formats::WriteWavFile(dir_.File("in.wav"), formats::WavAudio{2, 44100, std::vector<int16_t>(2000, 100)}));
        ASSERT_EQ(::mkfifo(dir_.File(GetParam().fifo).c_str(), 0644), 0);
        ::signal(SIGALRM, BlockedForever);
        ::alarm(60);
    }
    void TearDown() override { ::alarm(0); }

    test::TempDir dir_;
};

TEST_P(FifoInAReadPath, IsRefusedWithoutBlocking) {
    const FifoCase& c = GetParam();
    std::vector<std::string> words{dir_.File(c.input), dir_.File("out.wav"), "--chain", "zeroline,denoise"};
    if (c.setting != nullptr) {
        words.insert(words.end(), {"--set", std::string(c.setting) + dir_.File(c.fifo)});
    }
    host::HostSession session(dir_.path(), "");
    session.Start();
    auto parsed = ParseRunOptions(RunCommand::Render, words);
    ASSERT_TRUE(parsed.options) << parsed.error;
    std::string error;
    const auto settings = ApplyRunOptions(HostSettings{}, *parsed.options, error);
    ASSERT_TRUE(settings) << error;
    const RenderResult result = RenderFile(session, *settings, *parsed.options);
    session.Shutdown();
    EXPECT_EQ(result.ok, c.renders) << result.failure.text;
    EXPECT_EQ(dir_.Exists("out.wav"), c.renders);
}

INSTANTIATE_TEST_SUITE_P(
    ReadPaths, FifoInAReadPath,
    testing::Values(FifoCase{"fifo.wav", "fifo.wav", nullptr, false},           // the source
                    FifoCase{"quorvex.par", "in.wav", nullptr, true},           // the host's settings
                    FifoCase{"zeroline.par", "in.wav", nullptr, true},          // a plug-in's settings
                    FifoCase{"late.eff", "in.wav", nullptr, true},              // a descriptor file
                    FifoCase{"noise.prf", "in.wav", "denoise.profile=", false}), // a noise profile
    [](const testing::TestParamInfo<FifoCase>& fifoCase) {
        std::string name = fifoCase.param.fifo;
        std::erase(name, '.');
        return name;
    });

} // namespace
} // namespace lumisett::host
