/*
 * Turns a numbered operation into one line of the log and back, with a checksum that tells a whole
 * record from a torn one. Encoding writes the operation's text first, takes its checksum, then
 * fills in the number and checksum in front. Decoding goes the other way: it splits the line at
 * fixed separators, compares the checksum and only then parses the operation. That order is what
 * lets it tell damage from an intact record whose operation it can't read.
 */
#include "zorva/catalog/journal/record.h"

#include <charconv>
#include <limits>
#include <optional>

#include <zlib.h>

#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::catalog::journal {
namespace {

// Written and searched for byte for byte, so the decoder takes only this order of keys and no
// spaces around them.
constexpr std::string_view CRC_SEP = ",\"crc\":";
constexpr std::string_view OP_SEP = ",\"op\":";

// Decimal digits with one optional leading plus; anything else, or an overflow, is none.
template <class T>
std::optional<T> read_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so nothing wraps. For 32 bits, 429496729 followed by 5 passes
        // and gives 4294967295, the maximum; followed by 6 the bound drops to 429496728 and the
        // text is refused.
        if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return static_cast<T>(value);
}

void append_decimal(std::string& out, std::uint64_t v) {
    // The largest 64-bit number has 20 digits, so the conversion can't run out of room.
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
    (void)ec;
    out.append(digits, end);
}

}  // namespace

std::uint32_t crc32_of(std::string_view bytes) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt; feed very long texts in pieces.
    while (!bytes.empty()) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), n);
        bytes.remove_prefix(n);
    }
    return static_cast<std::uint32_t>(crc);
}

EncodedLine encode_line(std::uint64_t seq, const Op& op, json::RepeatedTexts& texts) {
    // The operation's text goes after room for the widest start, number and checksum, which
    // are written right before it once its checksum is known: the text is never moved.
    constexpr std::size_t ROOM = RECORD_START.size() + 20 + CRC_SEP.size() + 10 + OP_SEP.size();
    // 20 digits fit any 64-bit number and 10 any 32-bit checksum. With number 7 and a ten-digit
    // checksum, 19 of the spaces stay unused, and `start` is 19.
    EncodedLine out{std::make_shared<std::string>(ROOM, ' ')};
    json::append_text(out.bytes, op, texts);
    // Covers the operation's text alone, so it is taken before the closing brace is added. The
    // decoder cuts that brace off before it compares.
    const std::uint32_t crc = crc32_of(std::string_view(*out.bytes).substr(ROOM));
    out.bytes->append("}\n");

    std::string head;
    head.append(RECORD_START);
    append_decimal(head, seq);
    head.append(CRC_SEP);
    append_decimal(head, crc);
    head.append(OP_SEP);
    out.start = ROOM - head.size();
    // The same number of bytes: nothing after them moves.
    out.bytes->replace(out.start, head.size(), head);
    return out;
}

std::string encode_record(std::uint64_t seq, const Op& op) {
    json::RepeatedTexts texts;
    const auto encoded = encode_line(seq, op, texts);
    const auto line = encoded.line();
    // Leaves out the line feed, which `decode` doesn't take either.
    return std::string(line.substr(0, line.size() - 1));
}

struct LineDecoder::Impl {
    json::TextReader reader;
};

LineDecoder::LineDecoder() : impl_(std::make_unique<Impl>()) {}
LineDecoder::~LineDecoder() = default;
LineDecoder::LineDecoder(LineDecoder&&) noexcept = default;
LineDecoder& LineDecoder::operator=(LineDecoder&&) noexcept = default;

// Gives `Malformed` for a line that is broken or fails its checksum, `NewerChange` for an intact
// one whose operation can't be parsed, and `Record` otherwise. The line must come without its line
// feed or carriage return.
Decoded LineDecoder::decode(std::string_view line) {
    if (line.size() < RECORD_START.size() || !line.starts_with(RECORD_START)) return Malformed{};
    const std::string_view rest = line.substr(RECORD_START.size());
    // The first match is the record's own separator, since only the number stands before it; the
    // same characters inside the operation's text come later and do no harm.
    const auto crc_at = rest.find(CRC_SEP);
    if (crc_at == std::string_view::npos) return Malformed{};
    const std::string_view seq_text = rest.substr(0, crc_at);
    const std::string_view after_crc = rest.substr(crc_at + CRC_SEP.size());
    const auto op_at = after_crc.find(OP_SEP);
    if (op_at == std::string_view::npos) return Malformed{};
    const std::string_view crc_text = after_crc.substr(0, op_at);
    const std::string_view op_and_brace = after_crc.substr(op_at + OP_SEP.size());
    if (op_and_brace.empty() || line.back() != '}') return Malformed{};
    const auto seq = read_decimal<std::uint64_t>(seq_text);
    if (!seq) return Malformed{};
    const auto crc = read_decimal<std::uint32_t>(crc_text);
    if (!crc) return Malformed{};
    const std::string_view op_text = op_and_brace.substr(0, op_and_brace.size() - 1);
    if (crc32_of(op_text) != *crc) return Malformed{};
    Op op;
    auto read = impl_->reader.read(op_text, [&](json::Source& s) { return json::Codec<Op>::read(s, op); });
    // The checksum has matched, so the text is as it was written and a parse failure isn't damage.
    // The number goes along for the caller's message.
    if (!read) return NewerChange{*seq};
    return Record{*seq, std::move(op)};
}

// Makes a new parser for each call; a loop over many lines is better served by one `LineDecoder`.
Decoded decode_line(std::string_view line) { return LineDecoder().decode(line); }

}  // namespace zorva::catalog::journal
