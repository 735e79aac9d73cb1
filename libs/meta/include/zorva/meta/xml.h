#pragma once
// A small XML event reader for metadata text (XMP packets, sidecars, track logs). It reports
// tags with the byte offsets of their markup and their raw attribute text, character data
// with references as separate events, and skips comments, processing instructions and
// document type declarations without reading them. Entities are never expanded and no DTD is
// ever read: a reference is handed to the caller by name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "zorva/base/error.h"

#include "zorva/base/unicode.h"

namespace zorva::meta::xml {

struct Options {
    // An end tag must name the element it closes. Off, it closes whatever is innermost.
    bool check_end_names = true;
};

enum class Kind : std::uint8_t {
    Start,        // <name ...>
    Empty,        // <name .../>
    End,          // </name>
    Text,         // character data up to the next markup or reference, never empty
    CData,        // <![CDATA[...]]>
    Reference,    // &name; in character data
    Comment,      // <!--...-->
    Pi,           // <?target ...?>
    Declaration,  // <?xml ...?>
    Doctype,      // <!DOCTYPE ...>
    Eof,
};

struct Event {
    Kind kind = Kind::Eof;
    // The tag name as written; a reference's name; a processing instruction's target.
    std::string_view name;
    // Start and Empty: the raw attribute text after the name. Text: the raw bytes (valid
    // UTF-8). CData, Comment, Pi: what lies inside the markup.
    std::string_view content;
    std::size_t start = 0;  // offset of the event's first byte
    std::size_t end = 0;    // offset just after its last byte
};

class Error {
public:
    Error() = default;
    Error(std::string message, std::size_t offset) : message_(std::move(message)), offset_(offset) {}

    base::ErrorKind kind() const noexcept { return base::ErrorKind::Malformed; }
    const std::string& message() const noexcept { return message_; }  // "unclosed tag at byte 12"
    std::size_t offset() const noexcept { return offset_; }

private:
    std::string message_;
    std::size_t offset_ = 0;
};

static_assert(base::LibraryError<Error>);

struct Attribute {
    std::string_view name;
    std::string_view value;  // raw, between the quotes, references unresolved
};

// The attributes of one tag, one at a time in order. A malformed attribute (no value, an
// unquoted or unclosed value, "<" in a value, a name repeated on the tag) is reported as a
// message and reading goes on after it.
class Attributes {
public:
    explicit Attributes(std::string_view raw) : raw_(raw) {}
    // None once the tag has no more attributes.
    std::optional<std::expected<Attribute, std::string>> next();

private:
    bool repeated(std::string_view name);

    std::string_view raw_;
    std::size_t pos_ = 0;
    // A tag rarely has many attributes (no allocation for those); a hostile one may have
    // thousands, which go into the set.
    std::array<std::string_view, 16> seen_{};
    std::size_t seen_count_ = 0;
    std::unordered_set<std::string_view> seen_many_;
};

class Reader {
public:
    explicit Reader(std::string_view text, Options options = {}) : text_(text), options_(options) {}

    // The next event; after the end of input, Eof again; after an error, the same error.
    // Elements still open at the end of input are the caller's concern.
    std::expected<Event, Error> next();
    // Elements open after the last event.
    std::size_t depth() const { return open_.size(); }

private:
    std::expected<Event, Error> markup();
    std::expected<Event, Error> tag(std::size_t close);
    std::expected<Event, Error> end_tag();
    std::expected<Event, Error> character_data();
    std::expected<Event, Error> fail(std::string what, std::size_t at);

    std::string_view text_;
    Options options_;
    std::size_t pos_ = 0;
    std::vector<std::string_view> open_;
    std::optional<Error> error_;
};

// The character of "lt", "gt", "amp", "quot", "apos", "#65", "#x41" (a plus sign allowed
// after "#" or "#x"); none for any other name and for code points XML does not allow.
std::optional<char32_t> resolve_entity(std::string_view name);

// Attribute text with its references resolved; an unresolved or unterminated reference
// leaves its ampersand as it is and the rest is read as ordinary text.
std::string unescape(std::string_view raw);

// UTF-8 of a code point (valid scalar values only).
using base::append_utf8;

}  // namespace zorva::meta::xml
