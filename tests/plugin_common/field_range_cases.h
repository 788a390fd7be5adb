#pragma once
// A table test of a plug-in record's range checks: each field at values no control produces
// must take its default and leave every other byte as it was; the values inside (the ends of
// each range among them) must be kept as they are.

#include "plugin_common/runtime/parameter_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace lumisett::test {

using FieldType = plugin::FieldRange::Type;

struct FieldCase {
    const char* field;
    std::size_t offset;
    FieldType type;
    double fallback;
    std::vector<double> outside;
    std::vector<double> inside;
};

inline void StoreField(plugin::ParameterRecord& record, std::size_t offset, FieldType type, double value) {
    switch (type) {
    case FieldType::kU8: record.SetU8(offset, static_cast<std::uint8_t>(value)); break;
    case FieldType::kI16: record.SetI16(offset, static_cast<std::int16_t>(value)); break;
    case FieldType::kI32: record.SetI32(offset, static_cast<std::int32_t>(value)); break;
    case FieldType::kF32: record.SetF32(offset, static_cast<float>(value)); break;
    case FieldType::kF64: record.SetF64(offset, value); break;
    }
}

// `edited` makes a valid record with every field away from its default; `keepInRange` is the
// plug-in's check, which returns true when every field was inside.
inline void ExpectFieldRanges(std::span<const FieldCase> cases,
                              const std::function<plugin::ParameterRecord()>& edited,
                              const std::function<bool(plugin::ParameterRecord&)>& keepInRange) {
    for (const FieldCase& c : cases) {
        for (const double value : c.outside) {
            SCOPED_TRACE(std::string(c.field) + " at " + std::to_string(value));
            plugin::ParameterRecord record = edited();
            StoreField(record, c.offset, c.type, value);
            EXPECT_FALSE(keepInRange(record));
            plugin::ParameterRecord expected = edited();
            StoreField(expected, c.offset, c.type, c.fallback);
            EXPECT_TRUE(std::ranges::equal(record.bytes(), expected.bytes()));
        }
        for (const double value : c.inside) {
            SCOPED_TRACE(std::string(c.field) + " at " + std::to_string(value) + ", inside");
            plugin::ParameterRecord record = edited();
            StoreField(record, c.offset, c.type, value);
            const plugin::ParameterRecord before = record;
            EXPECT_TRUE(keepInRange(record));
            EXPECT_TRUE(std::ranges::equal(record.bytes(), before.bytes()));
        }
    }
}

} // namespace lumisett::test
