#pragma once
// Reading records from the three inputs: JSON text, a JSON value, buffered content.

#include <cstddef>
#include <memory>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/codec.h"
#include "zorva/json/content.h"
#include "zorva/json/error.h"
#include "zorva/json/function_ref.h"
#include "zorva/json/source.h"

namespace zorva::json {

// Text larger than this is refused before it is parsed; outside input passes its own cap.
inline constexpr std::size_t DEFAULT_MAX_TEXT_BYTES = std::size_t{1} << 30;

using RootReader = FunctionRef<Result<void>(Source& root)>;

// Readable bytes a parser may need after the end of the text it parses in place.
inline constexpr std::size_t TEXT_PADDING = 64;

// Reads JSON text with a reusable parser: a caller that reads many texts (log lines,
// messages) keeps one. Not for use by two threads at once.
class TextReader {
public:
    explicit TextReader(std::size_t max_bytes = DEFAULT_MAX_TEXT_BYTES);
    ~TextReader();
    TextReader(TextReader&&) noexcept;
    TextReader& operator=(TextReader&&) noexcept;

    // Runs `reader` on the one value of `text`; refuses invalid UTF-8, malformed JSON,
    // nesting deeper than MAX_DEPTH and anything after the value. Errors end with
    // " at line L column C".
    Result<void> read(std::string_view text, RootReader reader);
    // As read, with `context` handed to the readers. With `padded`, TEXT_PADDING bytes
    // after the text are readable (not written) and the text is parsed where it stands
    // instead of being copied first: a large text is read without a second copy.
    Result<void> read(std::string_view text, RootReader reader, ReadContext* context, bool padded = false);
    // A value taken from a text read with padding (or from a span of it): parsed where it
    // stands, at its own depth. Positions in errors count from the span's start.
    Result<void> read(TextSpan span, RootReader reader, ReadContext* context = nullptr);

    template <Encodable T>
    Result<T> parse(std::string_view text) {
        T out{};
        auto r = read(text, [&](Source& s) { return Codec<T>::read(s, out); });
        if (!r) return fail(std::move(r.error()));
        return out;
    }

private:
    Result<void> parse(std::string_view text, int depth, RootReader reader, ReadContext* context);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

Result<void> read_value(const nlohmann::json& value, RootReader reader);
Result<void> read_content(const Content& content, RootReader reader);

template <Encodable T>
Result<T> from_text(std::string_view text, std::size_t max_bytes = DEFAULT_MAX_TEXT_BYTES) {
    TextReader reader(max_bytes);
    return reader.parse<T>(text);
}

template <Encodable T>
Result<T> from_value(const nlohmann::json& value) {
    T out{};
    auto r = read_value(value, [&](Source& s) { return Codec<T>::read(s, out); });
    if (!r) return fail(std::move(r.error()));
    return out;
}

template <Encodable T>
Result<T> from_content(const Content& content) {
    T out{};
    auto r = read_content(content, [&](Source& s) { return Codec<T>::read(s, out); });
    if (!r) return fail(std::move(r.error()));
    return out;
}

// JSON text to a JSON value (a repeated key keeps its last value) or to buffered content.
Result<nlohmann::json> parse_value(std::string_view text, std::size_t max_bytes = DEFAULT_MAX_TEXT_BYTES);
Result<Content> parse_content(std::string_view text, std::size_t max_bytes = DEFAULT_MAX_TEXT_BYTES);
// Fails only when the value nests deeper than MAX_DEPTH.
Result<Content> content_from_value(const nlohmann::json& value);

}  // namespace zorva::json
