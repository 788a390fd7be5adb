// How the command line's words are read: values after "=" or in the next word, "--" ending the
// options, a lone "-" as a file, and the windowed program's words split between the file and
// the toolkit's own options.

#include "host/headless/run_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumisett::host {
namespace {

using Words = std::vector<std::string>;

// The same options are given once as separate words and once joined with "=", with the input file
// first in one list and last in the other, so the results must match whichever form and position
// are used.
TEST(RunOptions, ValuesComeAfterEqualsOrInTheNextWordAlike) {
    const auto spaced = ParseRunOptions(RunCommand::Play, Words{"in.wav", "--buffers", "8", "--set", "a.b=c=d",
                                                                "--device", "hw:0", "--overlap", "0.5"});
    // "--set=a.b=c=d" only splits at its first "=", so the setting's text is still "a.b=c=d", the
    // same as in the spaced form.
    const auto joined = ParseRunOptions(RunCommand::Play, Words{"--buffers=8", "--set=a.b=c=d", "--device=hw:0",
                                                                "--overlap=0.5", "in.wav"});
    // Loops over pointers to both results so one set of expectations covers both forms.
    for (const auto* parsed : {&spaced, &joined}) {
        // An empty options means the words were refused, and the parser's error text is printed.
        ASSERT_TRUE(parsed->options) << parsed->error;
        EXPECT_EQ(parsed->options->bufferCount, 8);
        ASSERT_EQ(parsed->options->settings.size(), 1u);
        // From "a.b=c=d" the key kept is the part after the dot, and the value is everything after
        // the first "=", embedded "=" included.
        EXPECT_EQ(parsed->options->settings[0].key, "b");
        EXPECT_EQ(parsed->options->settings[0].value, "c=d");
        EXPECT_EQ(parsed->options->device, "hw:0");
        EXPECT_EQ(parsed->options->input, "in.wav");
    }
}

// Under Render the first file word is the input and the second is the output.
TEST(RunOptions, ALoneDashIsAFileAndDoubleDashEndsTheOptions) {
    // "-" is taken as the input file name, and after "--" the word "--chain" counts as a file, not
    // as the chain option.
    const auto parsed = ParseRunOptions(RunCommand::Render, Words{"-", "--", "--chain"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->input, "-");
    EXPECT_EQ(parsed.options->output, "--chain");
    // The chain stays empty because "--chain" was never read as an option.
    EXPECT_TRUE(parsed.options->chain.empty());
}

// One row per windowed command line. An empty file means no file is expected, and a null error
// means the words must be accepted.
struct WindowedCase {
    const char* name;
    Words words;
    const char* file;
    Words toolkitWords;
    const char* error; // null: accepted
};

// The cases cover toolkit options that take a value, such as "-platform", "--style" and
// "--session", and one that takes none ("--reverse"). They also cover the joined form
// "-geometry=640x480", which stays one word. A value such as "song.wav" after "--title" belongs to
// the toolkit and is not taken as the file. Our own options, such as "--chain", are refused here,
// and so is a second file.
const WindowedCase kWindowedCases[] = {
    {"Empty", {}, "", {}, nullptr},
    {"OneFile", {"song.wav"}, "song.wav", {}, nullptr},
    {"Stdin", {"-"}, "-", {}, nullptr},
    {"DashFileAfterDoubleDash", {"--", "-x"}, "-x", {}, nullptr},
    {"ToolkitOptionsKeepTheirValues",
     {"-platform", "xcb", "song.wav", "--style", "fusion", "--reverse", "-geometry=640x480", "--session", "s1"},
     "song.wav",
     {"-platform", "xcb", "--style", "fusion", "--reverse", "-geometry=640x480", "--session", "s1"},
     nullptr},
    {"ToolkitValueLooksLikeAFile", {"--title", "song.wav"}, "", {"--title", "song.wav"}, nullptr},
    {"UnknownShortOption", {"-V"}, "", {}, "unknown option -V"},
    {"UnknownLongOption", {"song.wav", "--volume=3"}, "", {}, "unknown option --volume=3"},
    {"OurOptionsAreNotTheWindowsOptions", {"--chain", "zeroline"}, "", {}, "unknown option --chain"},
    {"ToolkitOptionWithoutItsValue", {"--display"}, "", {}, "--display needs a value"},
    {"TwoFiles", {"a.wav", "b.wav"}, "", {}, "the main window takes one file"},
};

class WindowedCommandLine : public testing::TestWithParam<WindowedCase> {};

// Each case passes its words through ParseWindowedCommandLine. The toolkit words must keep their
// order and their values.
TEST_P(WindowedCommandLine, SplitsTheFileFromTheToolkitsOptions) {
    const WindowedCase& c = GetParam();
    const auto parsed = ParseWindowedCommandLine(c.words);
    // For a refused case only the missing result and the exact error text are checked. Nothing is
    // said about a file or toolkit words.
    if (c.error != nullptr) {
        EXPECT_FALSE(parsed.commandLine);
        EXPECT_EQ(parsed.error, c.error);
        return;
    }
    ASSERT_TRUE(parsed.commandLine) << parsed.error;
    EXPECT_EQ(parsed.commandLine->file, c.file);
    EXPECT_EQ(parsed.commandLine->toolkitWords, c.toolkitWords);
}

// The name generator gives each instance its case's name, so the names in the table must be unique
// and made only of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, WindowedCommandLine, testing::ValuesIn(kWindowedCases),
                         [](const testing::TestParamInfo<WindowedCase>& c) { return c.param.name; });

} // namespace
} // namespace lumisett::host
