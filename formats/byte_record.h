#pragma once
// Little-endian fields of byte records: the one place the suite turns bytes of a file (WAV,
// Crescor, the settings record, saved profiles, RIFF wrappers) into numbers and back. Values
// are assembled from single bytes, so the code is the same on any host and never reinterprets
// memory; compilers turn it into a plain load or store.
//
//   LoadLe<T>(p)             the T stored at p
//   StoreLe(p, value)        stores value at p
//   AppendLe(out, value)     appends value to a byte vector
//   ReadLe<T>(bytes, offset) the T at offset, or nothing when it does not fit in bytes
//   WriteLe(bytes, offset, value)  stores value at offset; false (and nothing written) when it
//                            does not fit
//
// T is an integer of 8 to 64 bits, signed or unsigned, or float/double (their bit patterns).

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace lumisett::formats {

template <typename T>
concept LeField = (std::integral<T> && !std::same_as<T, bool>) || std::same_as<T, float> ||
                  std::same_as<T, double>;

namespace byte_record_detail {

// The unsigned integer that carries a field's bits.
template <typename T>
using Bits = std::conditional_t<sizeof(T) == 1, std::uint8_t,
             std::conditional_t<sizeof(T) == 2, std::uint16_t,
             std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

template <LeField T>
constexpr Bits<T> ToBits(T value) {
    if constexpr (std::is_floating_point_v<T>) {
        return std::bit_cast<Bits<T>>(value);
    } else {
        return static_cast<Bits<T>>(value);
    }
}

template <LeField T>
constexpr T FromBits(Bits<T> bits) {
    if constexpr (std::is_floating_point_v<T>) {
        return std::bit_cast<T>(bits);
    } else {
        return static_cast<T>(bits); // modular for signed types since C++20
    }
}

} // namespace byte_record_detail

template <LeField T>
constexpr T LoadLe(const std::uint8_t* p) {
    using Word = byte_record_detail::Bits<T>;
    Word bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bits = static_cast<Word>(bits | static_cast<Word>(static_cast<Word>(p[i]) << (8 * i)));
    }
    return byte_record_detail::FromBits<T>(bits);
}

template <LeField T>
constexpr void StoreLe(std::uint8_t* p, T value) {
    const auto bits = byte_record_detail::ToBits(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

template <LeField T>
constexpr void AppendLe(std::vector<std::uint8_t>& out, T value) {
    std::uint8_t bytes[sizeof(T)];
    StoreLe(bytes, value);
    // Byte by byte: GCC 12 at -O3 misreads a range insert of this small array as out of bounds.
    for (const std::uint8_t byte : bytes) {
        out.push_back(byte);
    }
}

// True when sizeof(T) bytes at `offset` lie inside a record of `size` bytes (no overflow).
template <LeField T>
constexpr bool FitsLe(std::size_t size, std::size_t offset) {
    return offset <= size && size - offset >= sizeof(T);
}

template <LeField T>
constexpr std::optional<T> ReadLe(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (!FitsLe<T>(bytes.size(), offset)) {
        return std::nullopt;
    }
    return LoadLe<T>(bytes.data() + offset);
}

template <LeField T>
constexpr bool WriteLe(std::span<std::uint8_t> bytes, std::size_t offset, T value) {
    if (!FitsLe<T>(bytes.size(), offset)) {
        return false;
    }
    StoreLe(bytes.data() + offset, value);
    return true;
}

} // namespace lumisett::formats
