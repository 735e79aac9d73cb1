#pragma once
// Reading a response from any byte source: the lines of its head and of its chunked framing,
// the status line and header block with their limits, and the body by its framing (length,
// chunked, until close). The client runs it over its sockets; the fuzz target over memory.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/fetch/http/control.h"
#include "zorva/fetch/http/url.h"

namespace zorva::fetch::http {

class Source {
public:
    virtual ~Source() = default;
    // Fills the front of `into`; 0 at the end of the stream.
    virtual std::expected<std::size_t, HttpError> read(std::span<std::uint8_t> into, const RequestControl& control) = 0;
    // True once the stream ended without the secure closing alert, so that a body read to
    // the close may have been cut short by anyone on the way.
    virtual bool cut_short() const { return false; }
};

// A response held in memory, handed out at most `step` bytes a read; `cut` makes its end
// count as a secure stream's end without the closing alert.
class MemorySource final : public Source {
public:
    explicit MemorySource(std::string_view bytes, std::size_t step = 64 * 1024, bool cut = false)
        : bytes_(bytes), step_(step == 0 ? 1 : step), cut_(cut) {}
    std::expected<std::size_t, HttpError> read(std::span<std::uint8_t> into, const RequestControl& control) override;
    bool cut_short() const override { return cut_ && bytes_.empty(); }

private:
    std::string_view bytes_;
    std::size_t step_;
    bool cut_;
};

// A buffered connection over its source; bytes before the position are consumed.
class Conn {
public:
    explicit Conn(std::unique_ptr<Source> source) : source_(std::move(source)) {}

    // The next line without its line feed (and one carriage return before it), as UTF-8 with
    // ill-formed bytes replaced; Protocol "header line too long" past `limit` buffered bytes.
    std::expected<std::string, HttpError> line(std::size_t limit, const RequestControl& control);
    // Buffered bytes first, else one read of up to 64 KiB; 0 at the end of the stream.
    std::expected<std::size_t, HttpError> read(std::span<std::uint8_t> into, const RequestControl& control);

    Source& source() { return *source_; }

private:
    std::unique_ptr<Source> source_;
    std::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// The value of the first field named `name` under ASCII case folding.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

struct Head {
    std::uint16_t status = 0;
    Headers headers;  // in arrival order, names and values trimmed, repeated names kept
};

// The status line and the header block up to the empty line.
std::expected<Head, HttpError> read_head(Conn& conn, const RequestControl& control);

class Body {
public:
    enum class Framing : std::uint8_t { Length, Chunked, UntilClose, Done };

    // How the body after `head` is framed; Protocol "bad Content-Length `{}`".
    static std::expected<Body, HttpError> of(const Head& head);

    Framing framing() const noexcept { return framing_; }
    // The announced length of a Length body.
    std::optional<std::uint64_t> length() const noexcept { return length_; }

    // The next body bytes, at most 64 KiB and at most `into`'s size; 0 once the body ended
    // (and at every later call).
    std::expected<std::size_t, HttpError> read(Conn& conn, std::span<std::uint8_t> into, const RequestControl& control);

private:
    std::expected<std::size_t, HttpError> read_chunked(Conn& conn, std::span<std::uint8_t> into,
                                                       const RequestControl& control);

    Framing framing_ = Framing::Done;
    std::optional<std::uint64_t> length_;
    std::uint64_t left_ = 0;  // of the Length body, or of the current chunk
    bool finished_ = false;   // a chunked body's last chunk and trailers were read
};

}  // namespace zorva::fetch::http
