#pragma once
// A protocol-buffer wire reader that walks the fields of one message at a time and steps
// over whatever its caller does not ask for, without reading it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zorva/faces/onnx/error.h"

namespace zorva::faces::onnx {

class ByteSource;

struct Field {
    enum class Wire : std::uint8_t { Varint = 0, Fixed64 = 1, Bytes = 2, Fixed32 = 5 };
    std::uint32_t number = 0;
    Wire wire = Wire::Varint;
    // Varint, Fixed64 and Fixed32: the value (a float is the four bytes' bits).
    std::uint64_t value = 0;
    // Bytes: the payload's first position and the one after its last; the source is left at
    // `start`, the payload unread.
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

class Walker {
public:
    // Every message and field header the walk meets counts towards this bound.
    static constexpr std::uint32_t MAX_FIELDS = 5'000'000;
    static constexpr std::uint64_t MAX_STRING = 4096;

    Walker(ByteSource& source, std::uint64_t limit) noexcept : source_(source), limit_(limit) {}

    // The next field header of the message ending at `end`; nothing at or past `end`.
    std::expected<std::optional<Field>, ProbeError> next(std::uint64_t end);
    std::expected<std::uint64_t, ProbeError> varint();
    // The payload between `start` (the current position) and `end` as UTF-8 text.
    std::expected<std::string, ProbeError> string(std::uint64_t start, std::uint64_t end);
    // Steps over the rest of a field or message.
    std::expected<void, ProbeError> skip_to(std::uint64_t end);

    std::uint64_t position() const noexcept;
    std::uint64_t limit() const noexcept { return limit_; }
    std::uint32_t fields() const noexcept { return fields_; }
    ByteSource& source() noexcept { return source_; }

private:
    std::expected<std::uint64_t, ProbeError> fixed(unsigned bytes, std::uint64_t end);

    ByteSource& source_;
    std::uint64_t limit_ = 0;
    std::uint32_t fields_ = 0;
};

}  // namespace zorva::faces::onnx
