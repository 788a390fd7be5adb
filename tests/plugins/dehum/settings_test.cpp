// The hum and rumble filter's record (dehum.par), its range checks and its render keys.

#include "plugin_common/runtime/plugin_runtime.h"
#include "plugins/dehum/core/keys.h"
#include "plugins/dehum/core/parameter_fields.h"
#include "plugins/dehum/core/rumble_design.h"
#include "tests/plugin_common/field_range_cases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace lumisett::dehum {
namespace {

// A blank record with the dehum.par file name, size, magic and window-rectangle offset.
plugin::ParameterRecord EmptyRecord() {
    return plugin::ParameterRecord({.fileName = "dehum.par", .size = kRecordSize, .magic = kRecordMagic,
                                    .rectangleOffset = kRectangleOffset});
}

// Values the editor can set, none of them a default.
constexpr SettingsValues kEdited{.rumbleOn = false, .rumbleHz = 57.5, .rumbleSlope = 72,
                                 .phase = Phase::kMinimum, .humOn = false, .mains = 60,
                                 .harmonics = 3, .widthHz = (kMinWidthHz + kMaxWidthHz) / 2};

// kEdited in a record with its reserved bytes in use and a window rectangle.
plugin::ParameterRecord EditedRecord() {
    plugin::ParameterRecord record = EmptyRecord();
    // The magic sits as a 32-bit value at offset 0, before the fields that start at offset 4.
    record.SetU32(0, kRecordMagic);
    // Each reserved byte gets its own value, 0xA0 plus its index, so a byte that is cleared or
    // moved shows up in the checks below.
    for (std::size_t i = 0; i < kReservedBytes; ++i) {
        record.SetU8(kReservedOffset + i, static_cast<std::uint8_t>(0xA0 + i));
    }
    WriteValuesToRecord(kEdited, record);
    // The rectangle is written last, at kRectangleOffset.
    record.SetRectangle({10, 20, 310, 220});
    return record;
}

TEST(ParameterRecord, FieldsSitWhereTheFileHasThemAndRoundTrip) {
    plugin::ParameterRecord record = EditedRecord();
    // Writing and then reading gives kEdited back, field for field.
    EXPECT_EQ(ValuesFromRecord(record), kEdited);
    // The raw offsets pin the file layout: the two flags at 4 and 8, the slope at 12, the corner
    // and width as doubles at 16 and 24, then phase, mains and harmonics as 32-bit integers at 32,
    // 36 and 40.
    EXPECT_EQ(record.I32(4), 0) << "rumble off";
    EXPECT_EQ(record.I32(8), 0) << "hum off";
    EXPECT_EQ(record.I32(12), 72);
    EXPECT_DOUBLE_EQ(record.F64(16), 57.5);
    EXPECT_DOUBLE_EQ(record.F64(24), kEdited.widthHz);
    EXPECT_EQ(record.I32(32), 1) << "minimum phase";
    EXPECT_EQ(record.I32(36), 60);
    EXPECT_EQ(record.I32(40), 3);
    EXPECT_EQ(record.rectangle(), (plugin::WindowRect{10, 20, 310, 220}));
    // KeepFieldsInRange reports true for this record, whose values are all ones a control can
    // give.
    EXPECT_TRUE(KeepFieldsInRange(record)) << "every value a control gives is inside";

    // Defaults replace every setting field with SettingsValues{}, while the reserved bytes keep
    // the values written above.
    ApplyRecordDefaults(record);
    EXPECT_EQ(ValuesFromRecord(record), SettingsValues{});
    EXPECT_EQ(record.U8(kReservedOffset), 0xA0) << "the reserved bytes are kept as read";
    EXPECT_EQ(record.U8(kReservedOffset + kReservedBytes - 1), 0xAF);
}

// Each field at values no control produces falls back to its default and leaves every other
// byte as it was; the ends of each range, and every slope and mains offered, are kept.
TEST(ParameterRecord, EachFieldOutsideItsRangeTakesItsDefaultAndTheOthersStay) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double huge = 1e300;
    constexpr double i32max = std::numeric_limits<std::int32_t>::max();
    constexpr double i32min = std::numeric_limits<std::int32_t>::min();
    using test::FieldType;
    // These defaults are the fallbacks expected for slope, corner and width; the other rows name
    // their own: rumble on (1), linear phase (0), mains auto (0) and 10 harmonics.
    const SettingsValues d{};
    // Each row gives the name, byte offset, type, default, values to reject and values to keep;
    // slopes of 60 and 84 are rejected though they are multiples of 12, and the corner's limits of
    // 10 and 120 are inclusive.
    const test::FieldCase cases[] = {
        {"rumble", 4, FieldType::kI32, 1, {-1, 2, i32max, i32min}, {0, 1}},
        {"hum", 8, FieldType::kI32, 1, {-1, 2, i32max, i32min}, {0, 1}},
        {"slope", 12, FieldType::kI32, static_cast<double>(d.rumbleSlope), {0, -12, 6, 13, 60, 84, 97, 108, i32max, i32min}, {12, 24, 36, 48, 72, 96}},
        {"rumble corner", 16, FieldType::kF64, d.rumbleHz, {nan, inf, -inf, huge, -30, 0, 9.999, 120.001}, {10, 120, 33.3}},
        {"notch width", 24, FieldType::kF64, d.widthHz, {nan, inf, -inf, huge, -1, 0, 0.999 * kMinWidthHz, 1.001 * kMaxWidthHz},
         {kMinWidthHz, kMaxWidthHz}},
        {"phase", 32, FieldType::kI32, 0, {-1, 2, i32max, i32min}, {0, 1}},
        {"mains", 36, FieldType::kI32, 0, {-50, 1, 49, 55, 61, i32max, i32min}, {0, 50, 60}},
        {"harmonics", 40, FieldType::kI32, 10, {0, -1, 21, i32max, i32min}, {1, 20}},
    };
    // EditedRecord is passed as the source of the record each case starts from, with
    // KeepFieldsInRange as the rule under test.
    test::ExpectFieldRanges(cases, EditedRecord, [](plugin::ParameterRecord& record) { return KeepFieldsInRange(record); });
}

// ApplyKey answers true for a value it takes, false with a reason for one it refuses, and nullopt
// for a key it does not know.
TEST(RenderKeys, EveryControlHasAKeyAndAnythingElseIsRefusedWithItsReason) {
    struct Taken {
        const char* key;
        std::string value;
        SettingsValues expected;
    };
    const SettingsValues d{};
    // Builds the defaults with one field changed.
    auto with = [&](auto edit) {
        SettingsValues v = d;
        edit(v);
        return v;
    };
    // Linear phase and auto mains are the defaults, so those keys leave the snapshot equal to d.
    const Taken taken[] = {
        {"rumble", "0", with([](SettingsValues& v) { v.rumbleOn = false; })},
        {"rumble_freq", "10", with([](SettingsValues& v) { v.rumbleHz = 10; })},
        {"rumble_freq", "120", with([](SettingsValues& v) { v.rumbleHz = 120; })},
        {"rumble_freq", "42.5", with([](SettingsValues& v) { v.rumbleHz = 42.5; })},
        {"rumble_slope", "12", with([](SettingsValues& v) { v.rumbleSlope = 12; })},
        {"rumble_slope", "96", with([](SettingsValues& v) { v.rumbleSlope = 96; })},
        {"phase", "minimum", with([](SettingsValues& v) { v.phase = Phase::kMinimum; })},
        {"phase", "linear", d},
        {"hum", "0", with([](SettingsValues& v) { v.humOn = false; })},
        {"mains", "50", with([](SettingsValues& v) { v.mains = 50; })},
        {"mains", "60", with([](SettingsValues& v) { v.mains = 60; })},
        {"mains", "auto", d},
        {"harmonics", "1", with([](SettingsValues& v) { v.harmonics = 1; })},
        {"harmonics", "20", with([](SettingsValues& v) { v.harmonics = 20; })},
        {"width", std::to_string(kMinWidthHz), with([](SettingsValues& v) { v.widthHz = kMinWidthHz; })},
        {"width", std::to_string(kMaxWidthHz), with([](SettingsValues& v) { v.widthHz = kMaxWidthHz; })},
    };
    for (const Taken& t : taken) {
        // Each key starts from fresh Settings, so one key that is taken cannot affect the next.
        Settings settings;
        EXPECT_EQ(ApplyKey(settings, t.key, t.value), true) << t.key << "=" << t.value;
        EXPECT_EQ(settings.Snapshot(), t.expected) << t.key << "=" << t.value;
    }

    struct Refused {
        const char* key;
        std::string value;
        std::string why;
    };
    // The width's refusal text comes from plugin::OutsideRange rather than being spelled out here.
    const std::string widthRange = plugin::OutsideRange(kMinWidthHz, kMaxWidthHz);
    // Parsing is strict: there is no leading space, comma decimal, exponent, NaN or empty value.
    // Slopes need the exact integer text, names are case-sensitive, and a harmonics count too
    // large for an integer is not a whole number. A negative width fails its range, while infinity
    // is not a number.
    const Refused refused[] = {
        {"rumble", "2", "takes 0 or 1"},
        {"rumble", "on", "takes 0 or 1"},
        {"hum", " 1", "takes 0 or 1"},
        {"rumble_freq", "9.99", "is outside 10..120"},
        {"rumble_freq", "121", "is outside 10..120"},
        {"rumble_freq", "30,5", "is not a number"},
        {"rumble_freq", "nan", "is not a number"},
        {"rumble_freq", "", "is not a number"},
        {"rumble_freq", "1e2", "is not a number"},
        {"rumble_slope", "18", "takes 12, 24, 36, 48, 72 or 96"},
        {"rumble_slope", "48.0", "takes 12, 24, 36, 48, 72 or 96"},
        {"rumble_slope", "", "takes 12, 24, 36, 48, 72 or 96"},
        {"phase", "Linear", "takes linear or minimum"},
        {"phase", "0", "takes linear or minimum"},
        {"mains", "55", "takes auto, 50 or 60"},
        {"mains", "0", "takes auto, 50 or 60"},
        {"mains", "Auto", "takes auto, 50 or 60"},
        {"harmonics", "0", "is outside 1..20"},
        {"harmonics", "21", "is outside 1..20"},
        {"harmonics", "2.5", "is not a whole number"},
        {"harmonics", "99999999999", "is not a whole number"},
        {"width", std::to_string(0.9 * kMinWidthHz), widthRange},
        {"width", std::to_string(1.1 * kMaxWidthHz), widthRange},
        {"width", "inf", "is not a number"},
        {"width", "-1", widthRange},
    };
    for (const Refused& r : refused) {
        Settings settings;
        // Settings start from kEdited, not the defaults, so a refused value that reset a field
        // would show.
        settings.Store(kEdited);
        std::string why;
        // The reason comes back through the optional fourth argument.
        EXPECT_EQ(ApplyKey(settings, r.key, r.value, &why), false) << r.key << "=" << r.value;
        EXPECT_EQ(why, r.why) << r.key << "=" << r.value;
        EXPECT_EQ(settings.Snapshot(), kEdited) << "a refused value changes nothing: " << r.key;
    }

    Settings settings;
    // Keys this plug-in does not own, such as persist, and near-miss names are not taken at all:
    // they give nullopt, not a refusal.
    EXPECT_EQ(ApplyKey(settings, "persist", "0"), std::nullopt) << "not ours";
    EXPECT_EQ(ApplyKey(settings, "rumble_frequency", "30"), std::nullopt);
}

} // namespace
} // namespace lumisett::dehum
