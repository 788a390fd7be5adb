/*
 * Holds a plug-in's parameter record as a plain byte vector sized by its layout. Every typed
 * accessor goes through the little-endian helpers, and the rectangle is built from four such
 * fields. FieldRange checks work on a value widened to double and write the fallback back in the
 * field's own type. LoadParameterFile fills the record from disk, and when the file is unusable it
 * reports it and falls back to defaults.
 */
#include "plugin_common/runtime/parameter_record.h"

#include "formats/byte_record.h"
#include "platform/file_io.h"
#include "platform/message.h"


namespace lumisett::plugin {

// The record starts as layout.size zero bytes, and positionValid_ stays true until a load falls
// back to defaults.
ParameterRecord::ParameterRecord(const ParameterLayout& layout)
    : layout_(layout), bytes_(layout.size, 0) {}

// The subtraction comes after offset <= size, so nothing overflows. For example, offset 2 and
// width 4 on a 4-byte record gives 4 > 2, which is false.
bool ParameterRecord::Fits(std::size_t offset, std::size_t width) const {
    return offset <= bytes_.size() && width <= bytes_.size() - offset;
}

namespace {

// ReadLe yields no value when the field does not fit, and value_or then gives a zero-initialised
// Field.
template <typename Field>
Field Read(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return formats::ReadLe<Field>(bytes, offset).value_or(Field{});
}

} // namespace

std::uint8_t ParameterRecord::U8(std::size_t offset) const {
    return Read<std::uint8_t>(bytes_, offset);
}
std::int16_t ParameterRecord::I16(std::size_t offset) const {
    return Read<std::int16_t>(bytes_, offset);
}
std::uint32_t ParameterRecord::U32(std::size_t offset) const {
    return Read<std::uint32_t>(bytes_, offset);
}
std::int32_t ParameterRecord::I32(std::size_t offset) const {
    return Read<std::int32_t>(bytes_, offset);
}
float ParameterRecord::F32(std::size_t offset) const {
    return Read<float>(bytes_, offset);
}
double ParameterRecord::F64(std::size_t offset) const {
    return Read<double>(bytes_, offset);
}

void ParameterRecord::SetU8(std::size_t offset, std::uint8_t value) {
    formats::WriteLe(std::span<std::uint8_t>(bytes_), offset, value);
}
void ParameterRecord::SetI16(std::size_t offset, std::int16_t value) {
    formats::WriteLe(std::span<std::uint8_t>(bytes_), offset, value);
}
void ParameterRecord::SetU32(std::size_t offset, std::uint32_t value) {
    formats::WriteLe(std::span<std::uint8_t>(bytes_), offset, value);
}
void ParameterRecord::SetI32(std::size_t offset, std::int32_t value) {
    formats::WriteLe(std::span<std::uint8_t>(bytes_), offset, value);
}
void ParameterRecord::SetF32(std::size_t offset, float value) {
    formats::WriteLe(std::span<std::uint8_t>(bytes_), offset, value);
}
void ParameterRecord::SetF64(std::size_t offset, double value) {
    formats::WriteLe(std::span<std::uint8_t>(bytes_), offset, value);
}

// Fits comes first, so a record too short for the magic never matches, even when the layout's
// magic is 0.
bool ParameterRecord::HasMagic() const {
    return Fits(0, 4) && U32(0) == layout_.magic;
}

// Four consecutive signed 32-bit fields start at rectangleOffset; any of them that falls outside
// the record reads as 0.
WindowRect ParameterRecord::rectangle() const {
    const std::size_t at = layout_.rectangleOffset;
    return {I32(at), I32(at + 4), I32(at + 8), I32(at + 12)};
}

void ParameterRecord::SetRectangle(const WindowRect& rect) {
    const std::size_t at = layout_.rectangleOffset;
    SetI32(at, rect.left);
    SetI32(at + 4, rect.top);
    SetI32(at + 8, rect.right);
    SetI32(at + 12, rect.bottom);
}

// A size mismatch leaves the record untouched, so Assign never changes the record's length.
bool ParameterRecord::Assign(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != bytes_.size()) {
        return false;
    }
    bytes_.assign(bytes.begin(), bytes.end());
    return true;
}

double FieldValue(const ParameterRecord& record, const FieldRange& field) {
    switch (field.type) {
    case FieldRange::Type::kU8: return record.U8(field.offset);
    case FieldRange::Type::kI16: return record.I16(field.offset);
    case FieldRange::Type::kI32: return record.I32(field.offset);
    case FieldRange::Type::kF32: return record.F32(field.offset);
    case FieldRange::Type::kF64: return record.F64(field.offset);
    }
    // This is reached only for a type value outside the enumerators, and it reads as 0.
    return 0;
}

namespace {

void WriteValue(ParameterRecord& record, const FieldRange& field, double value) {
    switch (field.type) {
    case FieldRange::Type::kU8: record.SetU8(field.offset, static_cast<std::uint8_t>(value)); return;
    case FieldRange::Type::kI16: record.SetI16(field.offset, static_cast<std::int16_t>(value)); return;
    case FieldRange::Type::kI32: record.SetI32(field.offset, static_cast<std::int32_t>(value)); return;
    case FieldRange::Type::kF32: record.SetF32(field.offset, static_cast<float>(value)); return;
    case FieldRange::Type::kF64: record.SetF64(field.offset, value); return;
    }
}

} // namespace

// Integer fields widen to double exactly. A float field is compared after widening, so 0.1f is
// slightly above a bound of 0.1.
bool InRange(const ParameterRecord& record, const FieldRange& field) {
    const double value = FieldValue(record, field);
    return value >= field.low && value <= field.high; // false for NaN
}

bool KeepInRange(ParameterRecord& record, const FieldRange& field) {
    if (InRange(record, field)) {
        return true;
    }
    WriteValue(record, field, field.fallback);
    return false;
}

bool KeepInRange(ParameterRecord& record, std::span<const FieldRange> fields) {
    bool allInside = true;
    for (const FieldRange& field : fields) {
        // The call comes before &&, so every field is checked and reset even after one has failed.
        allInside = KeepInRange(record, field) && allInside;
    }
    return allInside;
}

namespace {

// applyDefaults runs after the magic and the zero rectangle, so it may override them. Position is
// marked untrusted last, whatever applyDefaults did.
void StartFromDefaults(ParameterRecord& record, ApplyDefaults applyDefaults) {
    record.SetU32(0, record.layout().magic);
    record.SetRectangle({});
    if (applyDefaults != nullptr) {
        applyDefaults(record);
    }
    record.SetPositionValid(false);
}

} // namespace

bool LoadParameterFile(ParameterRecord& record, const std::string& path,
                       ApplyDefaults applyDefaults) {
    // A file longer than the record is refused unread, whatever its size.
    int readError = 0;
    const auto bytes = platform::ReadWholeFile(path, record.layout().size, &readError);
    // Assign runs only on bytes that were read, and HasMagic checks them after they are assigned.
    // On failure, fields that applyDefaults does not set keep the record's earlier bytes.
    const bool valid = bytes && record.Assign(*bytes) && record.HasMagic();
    if (!valid) {
        // readError is passed only when nothing was read; a read file that was rejected reports 0.
        platform::ReportUnusableParameterFile(path, bytes ? 0 : readError);
        StartFromDefaults(record, applyDefaults);
    }
    return valid;
}

// This only writes. Telling the user is the caller's task, as Finish does through ShowSaveFailure.
bool SaveParameterFile(const ParameterRecord& record, const std::string& path) {
    return platform::WriteFileAtomically(path, record.bytes());
}

void ShowSaveFailure() {
    platform::ShowMessage(kSaveErrorCaption, kSaveErrorText);
}

} // namespace lumisett::plugin
