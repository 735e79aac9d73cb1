/*
 * Reads protobuf wire format from source_ one field at a time, without building a tree. The caller
 * asks next() for a field inside a message ending at `end`: plain numbers come back in the field
 * itself, while length-delimited ones come back as a start and end offset with the payload still
 * unread. The caller then walks into that range, reads it with string(), or passes over it with
 * skip_to(). Each of these moves the one shared position in source_, so calls must follow the
 * order of the file.
 */
#include "zorva/faces/onnx/walker.h"

#include <vector>

#include "try.h"
#include "zorva/base/unicode.h"
#include "zorva/faces/onnx/source.h"

namespace zorva::faces::onnx {

namespace {

ProbeError walker_fault(const char* message) { return ProbeError::invalid(message); }

}  // namespace

std::uint64_t Walker::position() const noexcept { return source_.position(); }

// Seven bits per byte, lowest group first, the high bit meaning more follow: 0xAC 0x02 gives 44 +
// (2 << 7) = 300. It knows no message end, so callers must check the position afterwards.
std::expected<std::uint64_t, ProbeError> Walker::varint() {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < 10; ++i) {
        ZF_TRY(b, source_.byte());
        if (*b < 0) return std::unexpected(walker_fault("file ends inside a field"));
        const auto byte = static_cast<std::uint64_t>(*b);
        // Nine bytes fill 63 bits, so the tenth may carry one bit at most.
        if (i == 9 && byte > 1) return std::unexpected(walker_fault("number overflows 64 bits"));
        value |= (byte & 0x7f) << (7 * i);
        if ((byte & 0x80) == 0) return value;
    }
    return std::unexpected(walker_fault("number overflows 64 bits"));  // not reached: the tenth byte is 0 or 1
}

std::expected<std::uint64_t, ProbeError> Walker::fixed(unsigned bytes, std::uint64_t end) {
    const std::uint64_t at = position();
    // Ruled out first so that `at + bytes` below cannot wrap and slip under the limits.
    if (at > UINT64_MAX - bytes) return std::unexpected(walker_fault("offset overflow"));
    if (at + bytes > limit_ || at + bytes > end) return std::unexpected(walker_fault("field runs past its message"));
    std::uint8_t raw[8] = {};
    auto got = source_.read(std::span(raw, bytes));
    if (!got || *got != bytes) return std::unexpected(walker_fault("file ends inside a field"));
    std::uint64_t value = 0;
    // Little-endian whatever the host's order: bytes 01 02 00 00 give 513. `bytes` may be at most
    // 8, the size of `raw`.
    for (unsigned i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(raw[i]) << (8 * i);
    return value;
}

std::expected<std::optional<Field>, ProbeError> Walker::next(std::uint64_t end) {
    if (position() >= end) return std::optional<Field>();
    // The count lives in the walker and is not reset here, so nested messages walked by the same
    // object draw on one budget.
    if (++fields_ > MAX_FIELDS) return std::unexpected(walker_fault("too many fields"));
    ZF_TRY(key, varint());
    if (*key >= (1ULL << 35)) return std::unexpected(walker_fault("field number too large"));
    if ((*key >> 3) == 0 || *key >= (1ULL << 32)) return std::unexpected(walker_fault("invalid field number"));
    Field field;
    field.number = static_cast<std::uint32_t>(*key >> 3);
    switch (*key & 7) {
    case 0: {
        ZF_TRY(value, varint());
        // The key or the value may have been read beyond `end`; the other wire types catch this in
        // fixed() or in the check of `stop`.
        if (position() > end) return std::unexpected(walker_fault("field runs past its message"));
        field.wire = Field::Wire::Varint;
        field.value = *value;
        break;
    }
    case 1: {
        ZF_TRY(value, fixed(8, end));
        field.wire = Field::Wire::Fixed64;
        field.value = *value;
        break;
    }
    case 5: {
        ZF_TRY(value, fixed(4, end));
        field.wire = Field::Wire::Fixed32;
        field.value = *value;
        break;
    }
    case 2: {
        ZF_TRY(length, varint());
        const std::uint64_t start = position();
        if (start > UINT64_MAX - *length) return std::unexpected(walker_fault("offset overflow"));
        const std::uint64_t stop = start + *length;
        if (stop > limit_ || stop > end) return std::unexpected(walker_fault("field runs past its message"));
        field.wire = Field::Wire::Bytes;
        // The position stays at the payload's first byte, so the caller must consume it or
        // skip_to(field.end) before asking for the next sibling.
        field.start = start;
        field.end = stop;
        break;
    }
    default:
        return std::unexpected(walker_fault("unsupported field type"));
    }
    return field;
}

// Reads from the current position; `start` serves only to work out the length, so the source must
// already stand there. A reversed range counts as empty.
std::expected<std::string, ProbeError> Walker::string(std::uint64_t start, std::uint64_t end) {
    const std::uint64_t length = end > start ? end - start : 0;
    if (length > MAX_STRING) return std::unexpected(walker_fault("a string exceeds 4096 bytes"));
    std::string text(static_cast<std::size_t>(length), '\0');
    ZF_TRY(got, source_.read(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size())));
    if (*got != text.size()) return std::unexpected(walker_fault("file ends inside a field"));
    if (!base::is_valid_utf8(text)) return std::unexpected(walker_fault("a string is not UTF-8"));
    return text;
}

std::expected<void, ProbeError> Walker::skip_to(std::uint64_t end) { return source_.seek(end); }

}  // namespace zorva::faces::onnx
