// The host's message table: which code shows which message. The codes are numbers that the
// failure records and every caller carry, so the table is checked by number.

#include "host/session/host_messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumisett::host {
namespace {

// One row per code: a null caption means HostMessageFor must give nothing for that code, and
// textStart is then unused.
struct CodeCase {
    int code;
    const char* caption;   // null: the code shows no message
    const char* textStart; // the text's first words
};

class HostMessageTable : public testing::TestWithParam<CodeCase> {};

// The caption is compared whole, leading space included, while the text only has to begin with
// textStart, so a message's later words can change without failing this test.
TEST_P(HostMessageTable, ShowsTheMessageOfItsNumber) {
    const CodeCase& c = GetParam();
    const std::optional<HostMessage> message = HostMessageFor(c.code);
    if (c.caption == nullptr) {
        EXPECT_FALSE(message.has_value());
        return;
    }
    // ASSERT ends the test here, so the optional is never dereferenced when empty.
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->caption, c.caption);
    // find returning 0 means textStart sits at index 0; on failure the whole text is printed.
    EXPECT_EQ(std::string(message->text).find(c.textStart), 0u) << message->text;
}

// Codes 0, -1, -9 and -15 show nothing, so only -2 to -8 and -10 to -14 carry messages; each row
// is named by its code negated, e.g. -7 becomes Code7, since a test name can't hold a minus sign.
INSTANTIATE_TEST_SUITE_P(
    Codes, HostMessageTable,
    testing::Values(CodeCase{0, nullptr, ""}, CodeCase{-1, nullptr, ""},
                    CodeCase{-2, " Input device error:", "   The input device could not be opened"},
                    CodeCase{-3, " Output device error:", "   The output device could not be opened"},
                    CodeCase{-4, " File error:", "   The input file could not be opened"},
                    CodeCase{-5, " File error:", "   The output file could not be created"},
                    CodeCase{-6, " File error:", "   An error occurred while reading"},
                    CodeCase{-7, " File error:", "   An error occured while writing"},
                    CodeCase{-8, " File error:", "   The destination disk has not enough free space"},
                    CodeCase{-9, nullptr, ""},
                    CodeCase{-10, " Error in filetype:", "    The selected file is not recognized"},
                    CodeCase{-11, " Error in samplewidth:", "   The selected wave file is 8 bit"},
                    CodeCase{-12, " Error in frequency", "   The frequency of the selected wave file"},
                    CodeCase{-13, " Error in stereomode", "   The selected wave file is stereo"},
                    CodeCase{-14, " Error in samplewidth", "   The input or output device is not capable"},
                    CodeCase{-15, nullptr, ""}),
    [](const testing::TestParamInfo<CodeCase>& row) { return "Code" + std::to_string(-row.param.code); });

} // namespace
} // namespace lumisett::host
