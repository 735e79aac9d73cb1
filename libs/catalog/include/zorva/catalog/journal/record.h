#pragma once
// One log line per record: {"seq":N,"crc":C,"op":<op>} with C the CRC-32 (zlib's) of the
// operation text alone, exactly as stored. The number is not covered by the checksum.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "zorva/catalog/ops/op.h"
#include "zorva/json/repeated_texts.h"

namespace zorva::catalog::journal {

// Every record line begins so; a reader resynchronises on it.
inline constexpr std::string_view RECORD_START = "{\"seq\":";

std::uint32_t crc32_of(std::string_view bytes);

// The record line for one operation, without its line feed.
std::string encode_record(std::uint64_t seq, const Op& op);

// The same line and its line feed, built in place: `bytes` holds some room and then the
// line, which starts at `start`. The documents whose texts `texts` holds are copied from
// them, and the texts of those written are kept there.
struct EncodedLine {
    std::shared_ptr<std::string> bytes;  // shared with the kept texts of the documents in it
    std::size_t start = 0;
    std::string_view line() const { return std::string_view(*bytes).substr(start); }
};
EncodedLine encode_line(std::uint64_t seq, const Op& op, json::RepeatedTexts& texts);

struct Record {
    std::uint64_t seq = 0;
    Op op;
};
// A well-formed line with a good checksum whose operation this version can't read:
// taken to come from a newer version.
struct NewerChange {
    std::uint64_t seq = 0;
};
struct Malformed {};

using Decoded = std::variant<Record, NewerChange, Malformed>;

// Reads lines with one reusable JSON parser; for replaying a whole log.
class LineDecoder {
public:
    LineDecoder();
    ~LineDecoder();
    LineDecoder(LineDecoder&&) noexcept;
    LineDecoder& operator=(LineDecoder&&) noexcept;

    // `line` has had its line feed and trailing carriage returns cut; nothing else is trimmed.
    Decoded decode(std::string_view line);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

Decoded decode_line(std::string_view line);

}  // namespace zorva::catalog::journal
