/*
 * Tests loading, checking and saving a parameter record against a small 32-byte layout, using
 * files made in a temporary folder. Load cases hand LoadParameterFile files that are missing, the
 * wrong size, the wrong magic or a folder. Each must end in exactly one invalid-file message (or
 * one stderr line, or none, when headless) and a record reset by ApplyTestDefaults, while a valid
 * file comes back byte for byte. Record cases pin little-endian field access, accesses past the
 * end that neither write nor read, and KeepInRange's rule of putting only the offending field
 * back. Runtime cases call PluginRuntime's Start, then CheckFields or SetPersistence, then Finish,
 * and count the messages each step adds and the file it leaves.
 */
#include "plugin_common/runtime/parameter_record.h"
#include "plugin_common/runtime/plugin_runtime.h"

#include "platform/message.h"
#include "tests/support/message_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace lumisett::plugin {
namespace {

using test::MessageCapture;
using test::TempDir;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kMagic = 0x26031970;
// A file one byte shorter or longer than 32 is rejected, so 32 is the record size these tests rely
// on; ValidFile writes its rectangle at byte 16, and rectangle() reads those values back.
constexpr ParameterLayout kLayout{"test.par", 32, kMagic, 16};
// Byte 4 holds a 32-bit field that ApplyTestDefaults sets to 7; byte 8 holds one it never touches,
// so a failed load shows whether the bytes read from the file were kept there.
constexpr std::size_t kDefaultedField = 4;
constexpr std::size_t kUndefaultedField = 8;

// Writes only bytes 4..7, so any other byte left after a failed load came from the file or from
// the runtime, not from here.
void ApplyTestDefaults(ParameterRecord& record) {
    record.SetI32(kDefaultedField, 7);
}

// A valid file: magic, a defaulted field, an undefaulted one, a rectangle.
Bytes ValidFile() {
    Bytes bytes(32, 0);
    // Field 4 is stored as 1 rather than the default 7, so a test can tell a kept file from a
    // defaulted one; the bytes at 8 read back as the little-endian value 0xddccbbaa.
    const std::uint8_t head[] = {0x70, 0x19, 0x03, 0x26, 1, 0, 0, 0, 0xaa, 0xbb, 0xcc, 0xdd};
    std::copy(std::begin(head), std::end(head), bytes.begin());
    // Four little-endian 32-bit values, 10, 20, 110 and 80, which rectangle() must return for this
    // file and which differ from the empty WindowRect the defaults give.
    const std::uint8_t rect[] = {10, 0, 0, 0, 20, 0, 0, 0, 110, 0, 0, 0, 80, 0, 0, 0};
    std::copy(std::begin(rect), std::end(rect), bytes.begin() + 16);
    return bytes;
}

Bytes FileBytes(const TempDir& dir, const std::string& name) {
    const std::string text = dir.Read(name);
    return Bytes(text.begin(), text.end());
}

// A fatal ASSERT inside a helper returns only from the helper, but it still keeps messages()[0]
// from being read when the count is not exactly one; caption and text must match to the space and
// line break.
void ExpectOneInvalidFileMessage(const MessageCapture& capture) {
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].caption, " Parameter file error:");
    EXPECT_EQ(capture.messages()[0].text,
              "\n    The parameter File is invalid. The program   \n"
              "      will start with a set of default parameter.");
}

// The state every rejected file must leave: the magic is written even when the file held another,
// the rectangle is empty, field 4 is 7 and the position is not valid.
void ExpectDefaults(const ParameterRecord& record) {
    EXPECT_EQ(record.U32(0), kMagic);
    EXPECT_EQ(record.rectangle(), WindowRect{});
    EXPECT_EQ(record.I32(kDefaultedField), 7);
    EXPECT_FALSE(record.positionValid());
}

struct InvalidFileCase {
    const char* name;
    void (*make)(const TempDir& dir);
    // The folder case replaces this with the system's error text, since opening a folder fails
    // before any content can be judged.
    const char* headlessReason = "not a valid parameter file"; // null: a first start, silent
};

const InvalidFileCase kInvalidFiles[] = {
    {"missing", [](const TempDir&) {}, nullptr},
    {"empty", [](const TempDir& dir) { dir.Write("test.par", Bytes{}); }},
    {"one_byte_short",
     [](const TempDir& dir) {
         Bytes bytes = ValidFile();
         bytes.pop_back();
         dir.Write("test.par", bytes);
     }},
    {"one_byte_too_long",
     [](const TempDir& dir) {
         Bytes bytes = ValidFile();
         bytes.push_back(0);
         dir.Write("test.par", bytes);
     }},
    {"far_too_long", [](const TempDir& dir) { dir.Write("test.par", Bytes(1 << 21, 0x70)); }},
    {"wrong_magic",
     [](const TempDir& dir) {
         Bytes bytes = ValidFile();
         // Only the magic's last byte changes, so the size is right and the magic check alone must
         // reject the file.
         bytes[3] = 0x27;
         dir.Write("test.par", bytes);
     }},
    {"a_folder", [](const TempDir& dir) { std::filesystem::create_directory(dir.File("test.par")); },
     "Is a directory"},
};

class InvalidParameterFile : public testing::TestWithParam<InvalidFileCase> {};

TEST_P(InvalidParameterFile, IsReportedOnceAndReplacedByDefaults) {
    TempDir dir;
    GetParam().make(dir);
    MessageCapture capture;
    ParameterRecord record(kLayout);

    EXPECT_FALSE(LoadParameterFile(record, dir.File("test.par"), &ApplyTestDefaults));

    ExpectOneInvalidFileMessage(capture);
    ExpectDefaults(record);
}

// A headless run: a missing file is a first start and says nothing; any other unusable file
// is one line on standard error that names it, and never a message box.
TEST_P(InvalidParameterFile, IsOneLineOrNothingInAHeadlessRun) {
    TempDir dir;
    GetParam().make(dir);
    MessageCapture capture;
    ParameterRecord record(kLayout);
    // Headless mode and stderr capture are turned on just before the load and turned off right
    // after it, so the shared reporting setting does not leak into later tests.
    platform::SetHeadlessReporting(true);
    testing::internal::CaptureStderr();

    EXPECT_FALSE(LoadParameterFile(record, dir.File("test.par"), &ApplyTestDefaults));

    const std::string said = testing::internal::GetCapturedStderr();
    platform::SetHeadlessReporting(false);
    EXPECT_TRUE(capture.messages().empty());
    if (GetParam().headlessReason == nullptr) {
        EXPECT_EQ(said, "");
    } else {
        // "<program>: <path>: <reason>; defaults are used", on one line.
        const std::string line = ": " + dir.File("test.par") + ": " + GetParam().headlessReason + "; defaults are used\n";
        EXPECT_TRUE(said.ends_with(line) && std::count(said.begin(), said.end(), '\n') == 1) << said;
    }
    ExpectDefaults(record);
}

// The case name becomes the test's suffix, for example
// Files/InvalidParameterFile.IsReportedOnceAndReplacedByDefaults/wrong_magic.
INSTANTIATE_TEST_SUITE_P(Files, InvalidParameterFile, testing::ValuesIn(kInvalidFiles),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ParameterFile, WrongMagicKeepsTheFieldsThatHaveNoDefault) {
    TempDir dir;
    Bytes bytes = ValidFile();
    // A zero first byte spoils the magic; the load's result is not checked here, only what it
    // keeps.
    bytes[0] = 0;
    dir.Write("test.par", bytes);
    MessageCapture capture;
    ParameterRecord record(kLayout);

    LoadParameterFile(record, dir.File("test.par"), &ApplyTestDefaults);

    // The undefaulted field still holds the file's bytes, while ExpectDefaults shows the magic,
    // the rectangle and field 4 were overwritten. A rejected file is therefore read in first and
    // then partly reset, not wiped.
    EXPECT_EQ(record.U32(kUndefaultedField), 0xddccbbaau);
    ExpectDefaults(record);
}

TEST(ParameterFile, AValidFileIsTakenAsItIs) {
    TempDir dir;
    dir.Write("test.par", ValidFile());
    MessageCapture capture;
    ParameterRecord record(kLayout);

    EXPECT_TRUE(LoadParameterFile(record, dir.File("test.par"), &ApplyTestDefaults));

    EXPECT_TRUE(capture.messages().empty());
    // The whole record equals the file, field 4 = 1 included, so a good load applies no defaults.
    EXPECT_EQ(Bytes(record.bytes().begin(), record.bytes().end()), ValidFile());
    EXPECT_EQ(record.rectangle(), (WindowRect{10, 20, 110, 80}));
    EXPECT_TRUE(record.positionValid());
}

TEST(ParameterRecordFields, AreLittleEndianAndStayInsideTheRecord) {
    ParameterRecord record(kLayout);
    record.SetI32(4, -2);
    record.SetF32(8, 1.0f);
    record.SetF64(16, -2.0);
    // -2 as int32 is fe ff ff ff, 1.0f is 00 00 80 3f, bytes 12..15 stay zero, and -2.0 as a
    // double has zeros in its first seven bytes and 0xc0 in its last, all low byte first.
    const Bytes expected{0xfe, 0xff, 0xff, 0xff, 0x00, 0x00, 0x80, 0x3f, 0, 0,
                         0,    0,    0,    0,    0,    0,    0,    0,    0, 0xc0};
    EXPECT_EQ(Bytes(record.bytes().begin() + 4, record.bytes().begin() + 24), expected);
    EXPECT_EQ(record.I32(4), -2);
    EXPECT_EQ(record.F32(8), 1.0f);
    EXPECT_EQ(record.F64(16), -2.0);

    const Bytes before(record.bytes().begin(), record.bytes().end());
    // 29 makes a 4- or 8-byte field run past byte 31, 32 is the first byte past the end, and the
    // largest unsigned value is one where offset plus width can wrap around. Each write must
    // change nothing and each read must give 0.
    for (std::size_t offset : {29u, 32u, 1000u, static_cast<unsigned>(-1)}) {
        record.SetU32(offset, 0xffffffff);
        record.SetF64(offset, 1.0);
        EXPECT_EQ(record.U32(offset), 0u) << offset;
        EXPECT_EQ(record.F64(offset), 0.0) << offset;
    }
    EXPECT_EQ(Bytes(record.bytes().begin(), record.bytes().end()), before);
}

// One field of each width at the values a damaged file may hold: outside its range (NaN and
// the infinities among them) it takes its fallback, inside it stays; no other byte moves.
TEST(ParameterRecordFields, EachFieldOutsideItsRangeAloneTakesItsFallback) {
    using Type = FieldRange::Type;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        FieldRange field;
        std::vector<double> outside;
        std::vector<double> inside;
    };
    // The three numbers of a FieldRange are lowest, highest and fallback, as the cases bear out:
    // short keeps -3 and 40 and rejects -4 and 41. 24.000002 becomes the float one step above 24,
    // and 25.999 lies just below the double's 26.
    const Case cases[] = {
        {{"byte", 5, Type::kU8, 0, 1, 0}, {2, 255}, {0, 1}},
        {{"short", 6, Type::kI16, -3, 40, 5}, {-4, 41, -32768, 32767}, {-3, 0, 40}},
        {{"int", 8, Type::kI32, 1, 10, 2}, {0, -1, 11, 2147483647, -2147483648.0}, {1, 10}},
        {{"float", 12, Type::kF32, 0.5, 24, 12}, {nan, inf, -inf, 1e30, -1, 0, 24.000002}, {0.5, 24}},
        {{"double", 16, Type::kF64, 26, 341.25, 100}, {nan, inf, -inf, 1e300, -100, 0, 25.999}, {26, 341.25}},
    };
    const ParameterLayout layout{"test.par", 32, kMagic, 24};
    // The fields sit back to back at 5, 6, 8, 12 and 16, so a write or a reset that spills even
    // one byte shows in the neighbour's bytes.
    auto store = [](ParameterRecord& record, const FieldRange& f, double value) {
        switch (f.type) {
        case Type::kU8: record.SetU8(f.offset, static_cast<std::uint8_t>(value)); break;
        case Type::kI16: record.SetI16(f.offset, static_cast<std::int16_t>(value)); break;
        case Type::kI32: record.SetI32(f.offset, static_cast<std::int32_t>(value)); break;
        case Type::kF32: record.SetF32(f.offset, static_cast<float>(value)); break;
        case Type::kF64: record.SetF64(f.offset, value); break;
        }
    };
    // Each byte gets its own value, 0xA0 plus its index, so any stray change anywhere in the 32
    // bytes breaks the comparison.
    auto filled = [&] {
        ParameterRecord record(layout);
        for (std::size_t i = 0; i < 32; ++i) {
            record.SetU8(i, static_cast<std::uint8_t>(0xA0 + i));
        }
        return record;
    };
    for (const Case& c : cases) {
        for (const double value : c.outside) {
            ParameterRecord record = filled();
            store(record, c.field, value);
            EXPECT_FALSE(KeepInRange(record, c.field)) << c.field.name << " " << value;
            // Built the same way with only the fallback stored, so the field is the one difference
            // allowed.
            ParameterRecord expected = filled();
            store(expected, c.field, c.field.fallback);
            EXPECT_TRUE(std::ranges::equal(record.bytes(), expected.bytes())) << c.field.name << " " << value;
        }
        for (const double value : c.inside) {
            ParameterRecord record = filled();
            store(record, c.field, value);
            // A copy taken before the check, so an in-range value must leave all 32 bytes
            // untouched.
            const ParameterRecord before = record;
            EXPECT_TRUE(KeepInRange(record, c.field)) << c.field.name << " " << value;
            EXPECT_TRUE(std::ranges::equal(record.bytes(), before.bytes())) << c.field.name << " " << value;
        }
    }
    // A table: each field on its own, the answer false when any was outside.
    const FieldRange table[] = {cases[0].field, cases[2].field};
    ParameterRecord record = filled();
    record.SetU8(5, 1);
    record.SetI32(8, 99);
    EXPECT_FALSE(KeepInRange(record, table));
    EXPECT_EQ(record.U8(5), 1);
    EXPECT_EQ(record.I32(8), 2);
    EXPECT_TRUE(KeepInRange(record, table));
}

TEST(ParameterFile, ASaveWritesExactlyTheRecordAndNothingElse) {
    TempDir dir;
    ParameterRecord record(kLayout);
    ASSERT_TRUE(record.Assign(ValidFile()));
    record.SetRectangle({-5, 6, 300, 400});

    ASSERT_TRUE(SaveParameterFile(record, dir.File("test.par")));

    EXPECT_EQ(FileBytes(dir, "test.par"), Bytes(record.bytes().begin(), record.bytes().end()));
    // Exactly one entry in the folder means the save left no temporary or backup file beside
    // test.par.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ParameterFile, ASaveCutShortKeepsTheOldFileAndReportsFailure) {
    TempDir dir;
    dir.Write("test.par", ValidFile());
    ParameterRecord record(kLayout);
    // Only the magic is set and the rest stays zero, so any overwrite of the old file would show
    // in its bytes.
    record.SetU32(0, kMagic);

    bool saved = true;
    {
        // The limit lasts only for this scope. It allows 10 bytes, fewer than the 32 a save needs,
        // and it ends before the old file is read back.
        test::FileSizeLimit limit(10);
        saved = SaveParameterFile(record, dir.File("test.par"));
    }

    EXPECT_FALSE(saved);
    // The old file is still whole, so a save that wrote into test.par in place would fail here.
    EXPECT_EQ(FileBytes(dir, "test.par"), ValidFile());
}

class RuntimeFixture : public testing::Test {
protected:
    PluginIdentity Identity() const {
        PluginIdentity identity;
        identity.parameters = kLayout;
        identity.applyDefaults = &ApplyTestDefaults;
        identity.helpFile = "test.hlp";
        return identity;
    }

    // Members are destroyed in reverse order, so runtime_ goes before the folder it works in.
    TempDir dir_;
    PluginRuntime runtime_;
};

TEST_F(RuntimeFixture, FirstStartReportsOnceAndExitWritesAFileTheNextStartTrusts) {
    {
        MessageCapture capture;
        // The folder is empty, so this is a first start, and outside headless mode it still shows
        // the invalid-file message.
        runtime_.Start(Identity(), dir_.path());
        ExpectOneInvalidFileMessage(capture);
        runtime_.record().SetRectangle({1, 2, 3, 4});
        EXPECT_TRUE(runtime_.Finish());
        EXPECT_EQ(capture.messages().size(), 1u);
    }
    // The help file path is joined onto the start folder and is still given after Finish.
    EXPECT_EQ(runtime_.HelpFilePath(), dir_.File("test.hlp"));

    MessageCapture capture;
    PluginRuntime next;
    next.Start(Identity(), dir_.path());
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_EQ(next.record().rectangle(), (WindowRect{1, 2, 3, 4}));
    EXPECT_TRUE(next.record().positionValid());
}

// A field no control produces: the plug-in's check puts it back and, for a file that was valid,
// the user gets the invalid-file message once; a file that was invalid has had it already.
bool KeepTestFieldInRange(ParameterRecord& record) {
    // Range 0..9 with fallback 7, the same value ApplyTestDefaults uses; 42 therefore comes back
    // as 7.
    return KeepInRange(record, FieldRange{"test field", kDefaultedField, FieldRange::Type::kI32, 0, 9, 7});
}

TEST_F(RuntimeFixture, AValidFileWithAFieldOutOfRangeIsReportedAndKeepsItsOtherFields) {
    Bytes file = ValidFile();
    // Sets only the low byte, so the little-endian field reads 42. The size and magic stay right,
    // so Start is silent and the message can only come from CheckFields.
    file[kDefaultedField] = 42;
    dir_.Write("test.par", file);
    MessageCapture capture;
    runtime_.Start(Identity(), dir_.path());
    EXPECT_TRUE(capture.messages().empty());
    runtime_.CheckFields(&KeepTestFieldInRange);

    ExpectOneInvalidFileMessage(capture);
    EXPECT_EQ(runtime_.record().I32(kDefaultedField), 7);
    EXPECT_EQ(runtime_.record().U32(kUndefaultedField), 0xddccbbaau);
    EXPECT_EQ(runtime_.record().rectangle(), (WindowRect{10, 20, 110, 80}));
    EXPECT_TRUE(runtime_.record().positionValid()) << "only the field is replaced";
    runtime_.CheckFields(&KeepTestFieldInRange);
    EXPECT_EQ(capture.messages().size(), 1u) << "the field is inside now";
    // Turned off so that Finish writes no file for this case.
    runtime_.SetPersistence(false);
    runtime_.Finish();
}

TEST_F(RuntimeFixture, AnInvalidFileIsReportedOnceEvenWhenItsFieldsNeedTheCheck) {
    Bytes file = ValidFile();
    file[0] = 0x71; // wrong magic: the defaults come, the undefaulted field stays as read
    file[kUndefaultedField] = 0xEE;
    dir_.Write("test.par", file);
    MessageCapture capture;
    runtime_.Start(Identity(), dir_.path());
    // Start already reported the bad magic, so the check must put 7 back without adding a second
    // message.
    runtime_.record().SetI32(kDefaultedField, 42); // as if a default had left it outside
    runtime_.CheckFields(&KeepTestFieldInRange);
    ExpectOneInvalidFileMessage(capture);
    EXPECT_EQ(runtime_.record().I32(kDefaultedField), 7);
    runtime_.SetPersistence(false);
    runtime_.Finish();
}

TEST_F(RuntimeFixture, AFailedSaveShowsTheFileErrorMessage) {
    dir_.Write("test.par", ValidFile());
    runtime_.Start(Identity(), dir_.path());
    // A folder that is not empty cannot be replaced by a file: the save must fail.
    std::filesystem::remove(dir_.File("test.par"));
    std::filesystem::create_directory(dir_.File("test.par"));
    dir_.Write("test.par/keep", std::string("x"));
    // Started from a valid file, so any message counted here comes from Finish.
    MessageCapture capture;

    EXPECT_FALSE(runtime_.Finish());

    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].caption, " File error:");
    EXPECT_EQ(capture.messages()[0].text,
              "\n      The parameter File could not be saved.     \n\n"
              "                                Disk full ?.");
}

// A parameter file the user made read-only keeps its settings and its mode at exit (root
// included, who could replace it), and the save message says once that it was not saved.
TEST_F(RuntimeFixture, AReadOnlyFileIsKeptWithTheFileErrorMessage) {
    dir_.Write("test.par", ValidFile());
    // Read-only for owner, group and others.
    ASSERT_EQ(::chmod(dir_.File("test.par").c_str(), 0444), 0);
    runtime_.Start(Identity(), dir_.path());
    runtime_.record().SetRectangle({1, 2, 3, 4});
    MessageCapture capture;

    EXPECT_FALSE(runtime_.Finish());

    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].caption, " File error:");
    EXPECT_EQ(FileBytes(dir_, "test.par"), ValidFile());
    struct stat info {};
    ASSERT_EQ(::stat(dir_.File("test.par").c_str(), &info), 0);
    // The 07777 mask also keeps the set-id and sticky bits, so the mode must be exactly 0444 after
    // the refused save.
    EXPECT_EQ(info.st_mode & 07777, 0444u);
}

TEST_F(RuntimeFixture, WithPersistenceOffExitWritesNothing) {
    MessageCapture capture;
    runtime_.Start(Identity(), dir_.path());
    runtime_.SetPersistence(false);

    EXPECT_TRUE(runtime_.Finish());

    EXPECT_FALSE(dir_.Exists("test.par"));
    // The one message is from Start finding no file; Finish returns true and writes nothing.
    EXPECT_EQ(capture.messages().size(), 1u) << "only the start-up message";
}

TEST_F(RuntimeFixture, WithoutADirectoryNothingIsWrittenAnywhere) {
    MessageCapture capture;
    runtime_.Start(Identity(), "");

    EXPECT_FALSE(runtime_.Finish());

    // A relative check in the current directory: an empty folder must not make the save fall back
    // to a bare "test.par".
    EXPECT_FALSE(std::filesystem::exists("test.par"));
    // One message from Start's missing file and one from Finish's failed save.
    EXPECT_EQ(capture.messages().size(), 2u);
}

} // namespace
} // namespace lumisett::plugin
