/*
 * Tests the declicker's settings layer: the mapping between slider positions and strength factors,
 * the scratch and scope display arithmetic, render keys applied to Settings, and the binary
 * parameter record. Values flow from ApplyKey into Settings, out through Snapshot as
 * SettingsValues, into the record by WriteValuesToRecord and back by ValuesFromRecord.
 * KeepFieldsInRange and ApplyRecordDefaults repair or reset the record in place. EditedRecord
 * builds one record with no field at its default, tag and spare bytes set, so that the range tests
 * can see any byte that moves.
 */
#include "plugins/declicker/core/editor_math.h"
#include "plugins/declicker/core/keys.h"
#include "plugins/declicker/core/parameter_fields.h"
#include "tests/plugin_common/field_range_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace lumisett::declicker {
namespace {

TEST(SliderFormulas, TopMiddleAndBottomOfBothSliders) {
    struct Case {
        int position;
        double declick;
        double decrackle;
        const char* text;
    };
    // The expected factors fit declick = 25 + 10^(position/40) and decrackle = 10^(position/50),
    // and the text is 100 minus the position. So position 50 gives 25 + 10^1.25 ≈ 42.78 and 10^1 =
    // 10.
    for (const Case c : {Case{0, 26.0, 1.0, "100.00"}, Case{50, 42.7827941, 10.0, "50.00"},
                         Case{100, 341.2277660, 100.0, "0.00"}}) {
        const double d = DeclickOfPosition(c.position);
        const double k = DecrackleOfPosition(c.position);
        EXPECT_NEAR(d, c.declick, 1e-6) << c.position;
        EXPECT_NEAR(k, c.decrackle, 1e-9) << c.position;
        // Each factor converted back must land on the same integer position, so the inverse has to
        // round rather than truncate a value just below it.
        EXPECT_EQ(DeclickSlider(d).position, c.position);
        EXPECT_EQ(DeclickSlider(d).text, c.text);
        EXPECT_EQ(DecrackleSlider(k).text, c.text);
    }
    // The defaults D = K = 100 stand at 75 and 100.
    EXPECT_EQ(DeclickSlider(100.0).position, 75);
    // 25 + 10^(75/40) ≈ 99.99, so a factor of 100 maps back to position 75 and the text 100 - 75.
    EXPECT_EQ(DeclickSlider(100.0).text, "25.00");
    EXPECT_EQ(DecrackleSlider(100.0).position, 100);
    EXPECT_EQ(DecrackleSlider(100.0).text, "0.00");
}

TEST(SliderFormulas, FactorsOutsideTheRangeShowClampedPositionsAndUnclampedTexts) {
    // 1000 inverts to position 50·log10(1000) = 150: the position is clamped to 100, while the
    // text shows 100 - 150 unclamped.
    EXPECT_EQ(DecrackleSlider(1000.0).position, 100);
    EXPECT_EQ(DecrackleSlider(1000.0).text, "-50.00");
    // 25.5 leaves 0.5 above the offset, giving 40·log10(0.5) ≈ -12, which clamps to 0. A factor of
    // 20 or below would take the logarithm of zero or less, and NaN must also land on 0.
    EXPECT_EQ(DeclickSlider(25.5).position, 0);
    EXPECT_EQ(DeclickSlider(20.0).position, 0) << "no logarithm of a negative number";
    EXPECT_EQ(DeclickSlider(std::nan("")).position, 0);
}

TEST(ScratchDisplays, LevelTargetAndScopeLevels) {
    EXPECT_FLOAT_EQ(ScratchLevelTarget(4096, 10, 4096), 0.5f);
    EXPECT_FLOAT_EQ(ScratchLevelTarget(1, 0, 4096), 0.0f);
    // The first two arguments are far past 32 bits, so the computation has to stay in 64 bits or
    // floating point.
    EXPECT_FLOAT_EQ(ScratchLevelTarget(1LL << 40, 1LL << 34, 8192), 5.0f * 64 / 8192)
        << "no 32-bit product";

    // A count below one pixel's worth does not move the level (49 stays 49), and a huge count
    // stops at row 0 instead of going negative.
    EXPECT_EQ(ScopeLevel(49, 30, kClicksPerPixel), 34) << "30 clicks: 15 pixels up";
    EXPECT_EQ(ScopeLevel(49, 1, kClicksPerPixel), 49);
    EXPECT_EQ(ScopeLevel(49, 16, kCracklesPerPixel), 48);
    EXPECT_EQ(ScopeLevel(49, 100000, kClicksPerPixel), 0);

    // Every expected span fits [min(previous, level) + 1, max(previous, level + 2)) cut off at the
    // third argument. At rest that gives [50, 49), which is empty.
    EXPECT_EQ(TraceSpan(49, 34, 49), (RowSpan{35, 49})) << "rising: [level + 1, previous)";
    EXPECT_EQ(TraceSpan(34, 40, 49), (RowSpan{35, 42})) << "falling: joins the old top";
    EXPECT_EQ(TraceSpan(34, 34, 49), (RowSpan{35, 36})) << "steady: one row";
    EXPECT_EQ(TraceSpan(35, 34, 49), (RowSpan{35, 36})) << "rising by one: one row";
    EXPECT_TRUE(TraceSpan(49, 49, 49).empty()) << "at rest nothing is drawn";
}

// ApplyKey answers true for an accepted value and false for a refused one. It answers nullopt for
// a key that it does not handle.
TEST(RenderKeys, StrengthsAndSwitchesAreTakenAndAnythingElseRefused) {
    Settings settings;
    // Key strengths are the slider texts, so strength 100 is position 0 and the smallest factor,
    // 26.
    EXPECT_EQ(ApplyKey(settings, "declick", "100"), true);
    EXPECT_DOUBLE_EQ(settings.Snapshot().declick, 26.0);
    EXPECT_EQ(ApplyKey(settings, "declick", "25"), true);
    EXPECT_NEAR(settings.Snapshot().declick, 100.0, 0.02);
    EXPECT_EQ(ApplyKey(settings, "decrackle", "0"), true);
    EXPECT_DOUBLE_EQ(settings.Snapshot().decrackle, 100.0);
    EXPECT_EQ(ApplyKey(settings, "decrackle", "37.5"), true);
    EXPECT_EQ(ApplyKey(settings, "mono", "1"), true);
    EXPECT_TRUE(settings.Snapshot().monoOn());
    // Turning de-plop off switches to the plain merge gap and pass count together.
    EXPECT_EQ(ApplyKey(settings, "deplop", "0"), true);
    EXPECT_EQ(settings.Snapshot().mergeGap, kPlainGap);
    EXPECT_EQ(settings.Snapshot().thresholdPasses, kPlainPasses);
    EXPECT_EQ(ApplyKey(settings, "method", "model"), true);
    EXPECT_EQ(settings.Snapshot().method, Method::kModel);
    EXPECT_EQ(ApplyKey(settings, "method", "classic"), true);
    EXPECT_EQ(settings.Snapshot().method, Method::kClassic);
    EXPECT_EQ(ApplyKey(settings, "method", "model"), true);

    const SettingsValues before = settings.Snapshot();
    // Refused forms include out-of-range numbers, empty text, trailing or leading characters, NaN,
    // exponent notation, a decimal comma, and a switch or method spelled any other way, including
    // a different case.
    for (const auto& [key, value] :
         {std::pair{"declick", "101"}, {"declick", "-1"}, {"declick", ""}, {"declick", "50x"},
          {"declick", "nan"}, {"decrackle", "1e2"}, {"decrackle", "50,5"}, {"mono", "2"},
          {"mono", "true"}, {"deplop", " 1"}, {"method", "Classic"}, {"method", "0"},
          {"method", ""}, {"method", "model "}, {"method", "adaptive"}}) {
        EXPECT_EQ(ApplyKey(settings, key, value), false) << key << "=" << value;
    }
    EXPECT_EQ(settings.Snapshot(), before) << "a refused value changes nothing";
    // The optional fourth argument receives the reason for a refusal.
    std::string why;
    EXPECT_EQ(ApplyKey(settings, "method", "1", &why), false);
    EXPECT_EQ(why, "takes classic or model");
    EXPECT_EQ(ApplyKey(settings, "persist", "0"), std::nullopt) << "not ours";
}

TEST(ParameterRecord, DefaultsAndFieldsSitWhereTheFileHasThem) {
    plugin::ParameterRecord record({.fileName = "declicker.par", .size = kRecordSize,
                                    .magic = kRecordMagic, .rectangleOffset = kRectangleOffset});
    // These bytes are written before the defaults so that the test can show ApplyRecordDefaults
    // leaves offsets 16..23 alone.
    record.SetU32(16, 0xAABBCCDD);
    ApplyRecordDefaults(record);
    EXPECT_EQ(ValuesFromRecord(record), SettingsValues{});
    EXPECT_EQ(record.U32(16), 0xAABBCCDDu) << "bytes 16..23 are not ours";
    const auto bytes = record.bytes();
    // Fields are little-endian: 500 is stored as low byte then high byte at 34..35. Merge gap 8 is
    // at 36 and passes 12 at 38.
    EXPECT_EQ(bytes[34], 500 & 0xFF);
    EXPECT_EQ(bytes[35], 500 >> 8);
    EXPECT_EQ(bytes[36], 8);
    EXPECT_EQ(bytes[38], 12);
    EXPECT_DOUBLE_EQ(record.F64(8), 100.0);
    EXPECT_DOUBLE_EQ(record.F64(24), 100.0);

    SettingsValues values{.declick = 42.5, .decrackle = 3.0, .mono = 1, .minClick = -2,
                          .maxEvent = 32767, .mergeGap = 2, .thresholdPasses = 4};
    // WriteValuesToRecord stores the values as given, without range checks: a minimum click of -2
    // survives the round trip.
    WriteValuesToRecord(values, record);
    EXPECT_EQ(ValuesFromRecord(record), values);
    // -2 as a 16-bit two's-complement value is 0xFFFE, stored low byte first.
    EXPECT_EQ(record.bytes()[32], 0xFE);
    EXPECT_EQ(record.bytes()[33], 0xFF);
}

// Bytes 16..23 as a file may hold them, the method read from them, and the bytes written back
// for classic and for model.
TEST(ParameterRecord, TheMethodLivesBehindOurTagAndLeftoversSurviveClassic) {
    using Bytes = std::array<std::uint8_t, 8>;
    // The four tag bytes sit at the choices offset, and the method is the byte right after them,
    // at offset 20.
    const Bytes tagClassic{'L', 'M', 'D', 'C', 0, 0, 0, 0};
    const Bytes tagModel{'L', 'M', 'D', 'C', 1, 0, 0, 0};
    struct Case {
        const char* what;
        Bytes stored;
        Method read;
        Bytes classicWrites;
        Bytes modelWrites;
    };
    const Bytes leftovers{'k', 'e', 'e', 'p', ' ', 'm', 'e', '!'};
    const Bytes leftoversWithOne{'k', 'e', 'e', 'p', 1, 0, 0, 0};
    const Bytes zeros{};
    const Bytes spareKept{'L', 'M', 'D', 'C', 1, 7, 8, 9};
    // The method reads as model only with the exact tag and a method byte of 1. Saving as classic
    // leaves untagged bytes untouched, but rewrites a tagged block with method 0. Saving as model
    // always writes the tag, and keeps the spare bytes only when the tag was already there.
    const Case cases[] = {
        {"an older version's leftovers", leftovers, Method::kClassic, leftovers, tagModel},
        {"a 1 at offset 20 without the tag", leftoversWithOne, Method::kClassic, leftoversWithOne,
         tagModel},
        {"a file that never saw a method", zeros, Method::kClassic, zeros, tagModel},
        {"tagged classic", tagClassic, Method::kClassic, tagClassic, tagModel},
        {"tagged model", tagModel, Method::kModel, tagClassic, tagModel},
        {"a tagged method out of range", {'L', 'M', 'D', 'C', 2, 0, 0, 0}, Method::kClassic,
         tagClassic, tagModel},
        {"tagged, spare bytes in use", spareKept, Method::kModel, {'L', 'M', 'D', 'C', 0, 7, 8, 9},
         spareKept},
        {"the tag in the wrong order", {'C', 'D', 'M', 'L', 1, 0, 0, 0}, Method::kClassic,
         {'C', 'D', 'M', 'L', 1, 0, 0, 0}, tagModel},
    };
    const plugin::ParameterLayout layout{.fileName = "declicker.par", .size = kRecordSize,
                                         .magic = kRecordMagic, .rectangleOffset = kRectangleOffset};
    // The fresh record's bytes are copied first so that the header is one Assign accepts, and only
    // the eight choice bytes are overlaid.
    auto recordHolding = [&](const Bytes& stored) {
        std::array<std::uint8_t, kRecordSize> file{};
        plugin::ParameterRecord record(layout);
        std::copy(record.bytes().begin(), record.bytes().end(), file.begin());
        std::copy(stored.begin(), stored.end(), file.begin() + kChoicesOffset);
        EXPECT_TRUE(record.Assign(file));
        return record;
    };
    auto choices = [](const plugin::ParameterRecord& record) {
        Bytes bytes;
        std::copy_n(record.bytes().begin() + kChoicesOffset, bytes.size(), bytes.begin());
        return bytes;
    };
    for (const Case& c : cases) {
        plugin::ParameterRecord record = recordHolding(c.stored);
        SettingsValues values = ValuesFromRecord(record);
        EXPECT_EQ(values.method, c.read) << c.what;

        values.method = Method::kClassic;
        WriteValuesToRecord(values, record);
        EXPECT_EQ(choices(record), c.classicWrites) << c.what << ", saved as classic";
        EXPECT_EQ(ValuesFromRecord(record).method, Method::kClassic) << c.what;

        // The record is rebuilt so that the model write starts from the stored bytes, not from
        // what the classic write left behind.
        record = recordHolding(c.stored);
        values.method = Method::kModel;
        WriteValuesToRecord(values, record);
        EXPECT_EQ(choices(record), c.modelWrites) << c.what << ", saved as model";
        EXPECT_EQ(ValuesFromRecord(record), values) << c.what << ": the round trip";

        // A damaged file starts from the defaults: classic, whatever it held there.
        record = recordHolding(c.stored);
        ApplyRecordDefaults(record);
        EXPECT_EQ(ValuesFromRecord(record).method, Method::kClassic) << c.what;
    }
}

// A record holding values the editor can set, none of them a default, behind our tag with
// spare bytes in use: a field put back to its default shows, and every other byte must stay.
plugin::ParameterRecord EditedRecord() {
    plugin::ParameterRecord record({.fileName = "declicker.par", .size = kRecordSize,
                                    .magic = kRecordMagic, .rectangleOffset = kRectangleOffset});
    record.SetU32(0, kRecordMagic);
    record.SetU32(kChoicesOffset, kChoicesTag);
    // The word is stored little-endian, so its low byte (1, model) lands at offset 20 and 7, 8, 9
    // follow it.
    record.SetU32(kMethodOffset, 0x09080701); // model, spare bytes 7, 8, 9
    WriteValuesToRecord({.method = Method::kModel, .declick = 200.0, .decrackle = 50.0, .mono = 1,
                         .minClick = 3, .maxEvent = 400, .mergeGap = 2, .thresholdPasses = 4},
                        record);
    // The rectangle is set last so that it is part of the bytes every range test expects to stay.
    record.SetRectangle({10, 20, 310, 220});
    return record;
}

// Each field at values no control produces falls back to its default and leaves every other
// byte as it was; the ends of each range are kept.
TEST(ParameterRecord, EachFieldOutsideItsRangeTakesItsDefaultAndTheOthersStay) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double i32max = std::numeric_limits<std::int32_t>::max();
    constexpr double i32min = std::numeric_limits<std::int32_t>::min();
    using test::FieldType;
    // Each row gives a field's name, byte offset, type, default, values that must fall back to the
    // default, and range ends that must be kept. The declick ends 26 and about 341.23 are the
    // slider's positions 0 and 100.
    const test::FieldCase cases[] = {
        {"mono", 4, FieldType::kI32, 0, {-1, 2, i32max, i32min}, {0, 1}},
        {"declick", 8, FieldType::kF64, 100, {nan, inf, -inf, 1e30, -100, 0, 25.99, 341.23}, {26, 341.2277, 100}},
        {"method", 20, FieldType::kU8, 0, {2, 255}, {0, 1}},
        {"decrackle", 24, FieldType::kF64, 100, {nan, inf, -inf, 1e30, -1, 0, 0.999, 100.001}, {1, 100}},
        {"minimum click length", 32, FieldType::kI16, 1, {0, -1, -32768, 500, 32767}, {1, 399}},
        {"maximum event length", 34, FieldType::kI16, 500, {3, 2, 0, -1, -32768, 501, 32767}, {4, 500}},
        {"merge gap", 36, FieldType::kI16, 8, {1, 9, 0, -1, 32767}, {2, 8}},
        {"threshold passes", 38, FieldType::kI16, 12, {3, 13, 0, -1, 32767}, {4, 12}},
    };
    // Each case needs an untouched record, so a builder is passed rather than a single record.
    test::ExpectFieldRanges(cases, &EditedRecord, &KeepFieldsInRange);

    // The maximum goes back to 500 when it is not above the minimum; a minimum out of range
    // goes back to 1 first, and the maximum is then judged against that.
    plugin::ParameterRecord record = EditedRecord();
    // The minimum of 400 is kept, but it equals EditedRecord's maximum of 400, so the maximum is
    // no longer above it and falls back to 500. The false return reports that the record was
    // changed.
    record.SetI16(kMinClickOffset, 400);
    EXPECT_FALSE(KeepFieldsInRange(record));
    EXPECT_EQ(ValuesFromRecord(record).minClick, 400);
    EXPECT_EQ(ValuesFromRecord(record).maxEvent, 500);
    record = EditedRecord();
    record.SetI16(kMinClickOffset, 0);
    record.SetI16(kMaxEventOffset, 2);
    // The minimum of 0 is reset to 1 first. A maximum of 2 is then above it and stays, although 2
    // fails against EditedRecord's minimum of 3.
    EXPECT_FALSE(KeepFieldsInRange(record));
    EXPECT_EQ(ValuesFromRecord(record).minClick, 1);
    EXPECT_EQ(ValuesFromRecord(record).maxEvent, 2);

    // Bytes that are not ours are never judged: a method byte of 2 without the tag, anything
    // in the spare bytes behind it.
    for (const std::uint32_t word : {0x00000002u, 0xFFFFFFFFu}) {
        record = EditedRecord();
        // With a word other than the tag at the choices offset, the method byte and spare bytes
        // belong to someone else.
        record.SetU32(kChoicesOffset, 0x21656D20);
        record.SetU32(kMethodOffset, word);
        const plugin::ParameterRecord before = record;
        // Nothing is changed here, so the call returns true and every byte compares equal.
        EXPECT_TRUE(KeepFieldsInRange(record)) << word;
        EXPECT_TRUE(std::ranges::equal(record.bytes(), before.bytes())) << word;
    }
}

// Whatever the keys (and so the editor's sliders and boxes, which set the same values) leave
// in the record is inside the ranges, at both ends of every slider and switch.
TEST(ParameterRecord, EveryValueTheKeysProduceIsInsideTheRanges) {
    // Both ends of each slider, plus points just inside them, cover the extremes of the position
    // mapping.
    const char* strengths[] = {"0", "0.01", "25", "99.99", "100"};
    for (const char* declick : strengths) {
        for (const char* decrackle : strengths) {
            for (const char* deplop : {"0", "1"}) {
                Settings settings;
                ASSERT_EQ(ApplyKey(settings, "declick", declick), true);
                ASSERT_EQ(ApplyKey(settings, "decrackle", decrackle), true);
                ASSERT_EQ(ApplyKey(settings, "deplop", deplop), true);
                // The mono switch and the method follow the de-plop string, so each run sets all
                // three switches together, either all on or all off.
                ASSERT_EQ(ApplyKey(settings, "mono", deplop), true);
                ASSERT_EQ(ApplyKey(settings, "method", *deplop == '1' ? "model" : "classic"), true);
                plugin::ParameterRecord record = EditedRecord();
                WriteValuesToRecord(settings.Snapshot(), record);
                EXPECT_TRUE(KeepFieldsInRange(record)) << declick << " " << decrackle << " " << deplop;
            }
        }
    }
    // The defaults themselves must pass the range check, even when applied over an edited record.
    plugin::ParameterRecord defaults = EditedRecord();
    ApplyRecordDefaults(defaults);
    EXPECT_TRUE(KeepFieldsInRange(defaults));
}

} // namespace
} // namespace lumisett::declicker
