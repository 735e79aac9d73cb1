#pragma once
// The remote client's side of the wire, for the client and its fuzz target: one connection's
// buffered reader and writer, the reply header as judged, and the half-float payload.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorva/denoise_core/deflate.h"

namespace zorva::denoise::remote::wire {

// The longest header line read, its line feed included.
inline constexpr std::size_t MAX_LINE = 4097;

// The bytes of a connection, whichever way it is carried.
class Link {
public:
    virtual ~Link() = default;
    // Some bytes into the front of `into`; 0 at the end of the stream.
    virtual std::expected<std::size_t, std::string> read(std::span<std::uint8_t> into) = 0;
    virtual std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) = 0;
};

// One open connection: reads through an 8 KiB buffer, writes straight through.
class Connection {
public:
    explicit Connection(std::unique_ptr<Link> link) : link_(std::move(link)) {}

    // The next line with its line feed, at most MAX_LINE bytes and UTF-8; none when the stream
    // ended before its first byte.
    std::expected<std::optional<std::string>, std::string> read_line();
    std::expected<void, std::string> read_exact(std::span<std::uint8_t> into);
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) { return link_->write(bytes); }

private:
    std::unique_ptr<Link> link_;
    std::array<std::uint8_t, 8192> buffer_{};
    std::size_t begin_ = 0, end_ = 0;
};

// The next reply header when its "ok" is true, else why not: its "error" text, or the
// reader's.
std::expected<nlohmann::json, std::string> reply(Connection& connection);

// Each value as a half-float, the low bytes of all of them, then the high bytes, deflated at
// the fastest level as one raw stream.
std::expected<denoise_core::deflate::Bytes, std::string> pack(std::span<const float> values);
// `count` values out of `stream`, which must inflate to exactly 2·count bytes.
std::expected<std::vector<float>, std::string> unpack(std::span<const std::uint8_t> stream, std::size_t count);

}  // namespace zorva::denoise::remote::wire
