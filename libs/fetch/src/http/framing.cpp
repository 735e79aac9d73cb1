/*
 * Turns a byte source into an HTTP/1.x response. Conn buffers the source and hands out text lines
 * or raw bytes, read_head takes the status line and fields from it, and Body works out where the
 * content ends and delivers it. The head must be read up to its blank line before the body, since
 * both advance the same position in one Conn. Body bytes that arrived together with the head stay
 * in that buffer and are served first.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/fetch/http/framing.h"

namespace zorva::fetch::http {
namespace {

constexpr std::size_t LINE_READ = 16 * 1024;
constexpr std::size_t BODY_READ = 64 * 1024;
constexpr std::size_t HEAD_LINE_LIMIT = 65'536;
constexpr std::uint64_t HEAD_BYTES_LIMIT = 65'536;
// The count is tested before a field is appended, so 201 fields can be stored and the next line
// after them fails.
constexpr std::size_t MAX_FIELDS_BEFORE_ONE_MORE = 200;
constexpr std::size_t CHUNK_LINE_LIMIT = 1'024;
constexpr std::size_t CHUNK_END_LIMIT = 16;
constexpr int MAX_TRAILERS = 100;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Unsigned 64-bit in `base` (10 or 16), with an optional leading "+"; nothing else allowed.
std::optional<std::uint64_t> read_unsigned(std::string_view text, unsigned base) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        // value * base + digit fits exactly when value is at most (max - digit) / base, so the
        // test comes before the multiplication. Sixteen hex digits "f" pass, a seventeenth is
        // refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// Stops at the maximum instead of wrapping, so a huge sum cannot drop back below a limit it is
// compared with.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The first `count` code points of well-formed UTF-8.
std::string_view first_characters(std::string_view text, std::size_t count) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls before
    // the start of a character and not inside one. With count 1, the bytes C3 A9 21 are cut after
    // A9. A shorter text comes back whole.
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (seen++ == count) break;
    }
    return text.substr(0, at);
}

}  // namespace

// Hands out at most step_ bytes a call, so a small step replays a response in fragments. Once the
// bytes are used up it returns 0, which Conn takes for a closed connection.
std::expected<std::size_t, HttpError> MemorySource::read(std::span<std::uint8_t> into, const RequestControl&) {
    const std::size_t n = std::min({into.size(), step_, bytes_.size()});
    std::memcpy(into.data(), bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
}

// Returns the next line without its LF and without a CR directly before it, reading more until a
// newline is in the buffer. The bytes after the newline stay buffered for the next line or for
// read.
std::expected<std::string, HttpError> Conn::line(std::size_t limit, const RequestControl& control) {
    for (;;) {
        const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(position_);
        const auto feed = std::find(begin, buffer_.end(), std::uint8_t{'\n'});
        if (feed != buffer_.end()) {
            auto end = feed;
            if (end != begin && *(end - 1) == '\r') --end;
            std::string text = base::to_valid_utf8(
                std::string_view(reinterpret_cast<const char*>(&*begin), static_cast<std::size_t>(end - begin)));
            position_ = static_cast<std::size_t>(feed - buffer_.begin()) + 1;
            return text;
        }
        // The limit is tested only while no newline is in sight, so a longer line that is already
        // complete in the buffer is still returned. What it bounds is the unfinished text carried
        // into a further read.
        if (buffer_.size() - position_ > limit) return std::unexpected(HttpError::protocol("header line too long"));
        // Consumed bytes are dropped before the buffer grows, leaving only the unfinished line.
        // Erasing and resizing invalidate the iterators, which is why the loop finds them anew.
        buffer_.erase(buffer_.begin(), begin);
        position_ = 0;
        const std::size_t had = buffer_.size();
        buffer_.resize(had + LINE_READ);
        const auto got = source_->read(std::span(buffer_).subspan(had), control);
        // Cut back on failure too, so the zero bytes added by the resize are not taken for
        // received data.
        buffer_.resize(had + (got ? *got : 0));
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return std::unexpected(HttpError::protocol("connection closed in the middle of the response"));
    }
}

// Bytes left over from line are served before the source is asked again. The result may be shorter
// than `into`, and 0 means the end of the source, or that `into` was empty.
std::expected<std::size_t, HttpError> Conn::read(std::span<std::uint8_t> into, const RequestControl& control) {
    // Nothing buffered and room for a whole read: straight into the caller's buffer.
    if (position_ == buffer_.size() && into.size() >= BODY_READ) {
        buffer_.clear();
        position_ = 0;
        return source_->read(into.first(BODY_READ), control);
    }
    if (position_ == buffer_.size()) {
        buffer_.resize(BODY_READ);
        position_ = 0;
        const auto got = source_->read(buffer_, control);
        buffer_.resize(got ? *got : 0);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return 0;
    }
    const std::size_t n = std::min(into.size(), buffer_.size() - position_);
    std::memcpy(into.data(), buffer_.data() + position_, n);
    position_ += n;
    return n;
}

// Names are compared without regard to ASCII case and the first match wins. The view points into
// `headers`, so it must not outlive them.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
    for (const auto& [field, value] : headers)
        if (base::ascii_iequals(field, name)) return value;
    return std::nullopt;
}

std::expected<Head, HttpError> read_head(Conn& conn, const RequestControl& control) {
    auto status_line = conn.line(HEAD_LINE_LIMIT, control);
    if (!status_line) return std::unexpected(status_line.error());
    std::vector<std::string_view> pieces;
    // Splits at runs of whitespace: "HTTP/1.1 200 OK" gives three pieces. Only the first two are
    // used, so a missing reason phrase does no harm.
    for (std::size_t at = 0; at < status_line->size();) {
        while (at < status_line->size() && is_space((*status_line)[at])) ++at;
        const std::size_t start = at;
        while (at < status_line->size() && !is_space((*status_line)[at])) ++at;
        if (at > start) pieces.push_back(std::string_view(*status_line).substr(start, at - start));
    }
    if (pieces.empty() || pieces[0].size() < 7 || !pieces[0].starts_with("HTTP/1."))
        return std::unexpected(
            HttpError::protocol("not an HTTP/1.x response: " + std::string(first_characters(*status_line, 60))));
    const auto status = pieces.size() > 1 ? read_unsigned(pieces[1], 10) : std::nullopt;
    // The bound protects the cast below: 70000 would otherwise become 4464. It does not limit the
    // status to three digits.
    if (!status || *status > 0xFFFF) return std::unexpected(HttpError::protocol("bad status line"));

    Head head;
    head.status = static_cast<std::uint16_t>(*status);
    std::uint64_t total = status_line->size();
    for (;;) {
        auto line = conn.line(HEAD_LINE_LIMIT, control);
        if (!line) return std::unexpected(line.error());
        if (line->empty()) break;
        // The status line and the lines skipped below count as well, each without its line ending.
        total = saturating_add(total, line->size());
        if (total > HEAD_BYTES_LIMIT || head.headers.size() > MAX_FIELDS_BEFORE_ONE_MORE)
            return std::unexpected(HttpError::protocol("response headers too large"));
        const std::size_t colon = line->find(':');
        if (colon == std::string::npos) continue;
        const std::string_view text = *line;
        head.headers.emplace_back(std::string(base::trim_white(text.substr(0, colon))),
                                  std::string(base::trim_white(text.substr(colon + 1))));
    }
    return head;
}

// The order of the tests decides. A status without a body wins over the headers, chunked wins over
// a Content-Length sent with it, and with neither the body runs until the connection closes.
std::expected<Body, HttpError> Body::of(const Head& head) {
    Body body;
    if (head.status == 204 || head.status == 304 || (head.status >= 100 && head.status <= 199)) return body;
    if (const auto coding = find_header(head.headers, "transfer-encoding");
        coding && base::ascii_lower(*coding).find("chunked") != std::string::npos) {
        body.framing_ = Framing::Chunked;
        return body;
    }
    if (const auto length = find_header(head.headers, "content-length")) {
        const auto value = read_unsigned(*length, 10);
        if (!value) return std::unexpected(HttpError::protocol(fmt::format("bad Content-Length `{}`", *length)));
        body.framing_ = Framing::Length;
        body.length_ = *value;
        body.left_ = *value;
        return body;
    }
    body.framing_ = Framing::UntilClose;
    return body;
}

// `into` must have room: with a length or a chunk still open, a count of 0 from the connection is
// reported as an early close.
std::expected<std::size_t, HttpError> Body::read(Conn& conn, std::span<std::uint8_t> into,
                                                 const RequestControl& control) {
    switch (framing_) {
        case Framing::Done: return 0;
        case Framing::UntilClose: {
            const auto got = conn.read(into, control);
            if (got && *got == 0) {
                // A secure stream cut without its closing alert may have lost the file's end.
                if (conn.source().cut_short())
                    return std::unexpected(HttpError::protocol("the connection closed before the end of the file"));
                framing_ = Framing::Done;
            }
            return got;
        }
        case Framing::Length: {
            // Ends without touching the connection, which also covers a Content-Length of 0.
            if (left_ == 0) {
                framing_ = Framing::Done;
                return 0;
            }
            // Asking for no more than left_ keeps bytes beyond the declared length out of the
            // result. The minimum is taken in 64 bits, before the cast.
            const auto got = conn.read(into.first(static_cast<std::size_t>(std::min<std::uint64_t>(left_, into.size()))), control);
            if (!got) return got;
            if (*got == 0) return std::unexpected(HttpError::protocol("the connection closed before the end of the file"));
            left_ -= *got;
            return got;
        }
        case Framing::Chunked: return read_chunked(conn, into, control);
    }
    return 0;
}

// left_ holds what remains of the current chunk, and 0 means a size line comes next. For "5",
// "hello", an empty line, "0" and an empty line, the first call sets left_ to 5, delivers hello
// and takes the empty line; the second reads the 0 and finishes. One call delivers bytes from one
// chunk at most.
std::expected<std::size_t, HttpError> Body::read_chunked(Conn& conn, std::span<std::uint8_t> into,
                                                         const RequestControl& control) {
    if (finished_) return 0;
    if (left_ == 0) {
        const auto line = conn.line(CHUNK_LINE_LIMIT, control);
        if (!line) return std::unexpected(line.error());
        const std::string_view size_text = base::trim_white(std::string_view(*line).substr(0, line->find(';')));
        const auto size = read_unsigned(size_text, 16);
        if (!size) return std::unexpected(HttpError::protocol(fmt::format("bad chunk size `{}`", size_text)));
        if (*size == 0) {
            // Trailers are read and dropped up to the blank line; a hundred pass and the next one
            // fails.
            for (int trailers = 0;;) {
                const auto trailer = conn.line(HEAD_LINE_LIMIT, control);
                if (!trailer) return std::unexpected(trailer.error());
                if (trailer->empty()) break;
                if (++trailers > MAX_TRAILERS) return std::unexpected(HttpError::protocol("too many trailers"));
            }
            finished_ = true;
            return 0;
        }
        left_ = *size;
    }
    const auto got = conn.read(into.first(static_cast<std::size_t>(std::min<std::uint64_t>(left_, into.size()))), control);
    if (!got) return got;
    if (*got == 0) return std::unexpected(HttpError::protocol("the connection closed in the middle of a chunk"));
    left_ -= *got;
    // The line ending after the data is taken at once, because the next call would otherwise read
    // it as an empty chunk size and fail.
    if (left_ == 0) {
        const auto end = conn.line(CHUNK_END_LIMIT, control);
        if (!end) return std::unexpected(end.error());
        if (!end->empty()) return std::unexpected(HttpError::protocol("missing CRLF after a chunk"));
    }
    return got;
}

}  // namespace zorva::fetch::http
