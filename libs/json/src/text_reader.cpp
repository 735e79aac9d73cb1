// Reading JSON text with simdjson's on-demand parser: values are decoded as the record
// readers ask for them, in order, without building a tree first.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <simdjson.h>
#include <nlohmann/json.hpp>

#include "memory_sources.h"
#include "source_walk.h"
#include "zorva/json/nested.h"
#include "zorva/json/read.h"

namespace zorva::json {

namespace od = simdjson::ondemand;

// simdjson loads whole blocks and may read past the end of the text. The parser is told that
// TEXT_PADDING bytes follow it, so that number must cover what the library needs.
static_assert(TEXT_PADDING >= simdjson::SIMDJSON_PADDING);

namespace {

Error parse_error(simdjson::error_code code) {
    switch (code) {
        case simdjson::UTF8_ERROR: return {"invalid UTF-8 in JSON text"};
        // The parser's own depth limit gives the same message as the sources' limit.
        case simdjson::DEPTH_ERROR: return detail::too_deep();
        case simdjson::EMPTY: return {"EOF while parsing a value"};
        case simdjson::NUMBER_ERROR: return {"invalid number"};
        case simdjson::STRING_ERROR:
        case simdjson::UNCLOSED_STRING: return {"invalid string"};
        case simdjson::T_ATOM_ERROR:
        case simdjson::F_ATOM_ERROR:
        case simdjson::N_ATOM_ERROR: return {"expected ident"};
        default: return {fmt::format("malformed JSON ({})", simdjson::error_message(code))};
    }
}

// The decimal exponent of a number's first significant digit, saturated far beyond the
// doubles' range.
std::int64_t decimal_exponent(std::string_view t) {
    std::size_t i = t.starts_with('-') ? 1 : 0;
    // Starts at -1 and gains one for each integer digit from the first non-zero one on, so "1234"
    // gives 3. Without such a digit, each zero after the point takes one off: "0.0012" gives -3.
    std::int64_t e = -1;
    bool significant = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        if (significant || t[i] != '0') significant = true, ++e;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
            // Once a significant digit has been met, further decimals do not change the exponent.
            if (significant) continue;
            if (t[i] != '0') significant = true;
            else --e;
        }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        const bool down = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        std::int64_t x = 0;
        // Capped at a billion so that a very long exponent cannot overflow; the comparison with
        // zero in nearest_double comes out the same.
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) x = std::min<std::int64_t>(x * 10 + (t[i] - '0'), 1'000'000'000);
        e += down ? -x : x;
    }
    return e;
}

// The nearest double to the text of a JSON number that simdjson has checked; none beyond the
// largest double. simdjson 3.0.1 reads some decimals of 19 or more significant digits as 0,
// so the value comes from the text itself.
std::optional<double> nearest_double(std::string_view token) {
    double d = 0;
    // from_chars stops at the first character that is no part of the number, so white space left
    // at the end of the token does no harm.
    const auto r = std::from_chars(token.data(), token.data() + token.size(), d);
    if (r.ec == std::errc{}) return d;
    // Out of range covers both ends. The exponent tells them apart: "1e-400" becomes 0.0 and
    // "-1e-400" becomes -0.0, while "1e400" gives nothing and is reported as an invalid number.
    if (r.ec != std::errc::result_out_of_range) return std::nullopt;
    // Below the smallest denormal the nearest double is a zero of the number's sign.
    if (decimal_exponent(token) < 0) return token.starts_with('-') ? -0.0 : 0.0;
    return std::nullopt;
}

// A value's token (the document's comes as a result); the white space after it is no part of it.
std::string_view token_of(std::string_view token) { return token; }
std::string_view token_of(simdjson::simdjson_result<std::string_view> result) {
    std::string_view token;
    // A failed token becomes an empty view, which nearest_double turns into "invalid number".
    return std::move(result).get(token) == simdjson::SUCCESS ? token : std::string_view{};
}

// A number already decoded, with `kind` saying which field to read. An integer that the parser
// reports as signed and that is not negative has both `u` and `i` set.
struct Number {
    Kind kind;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};

// A source over one value of the text: V is the document for the root and an on-demand value for
// everything below it. The parser moves forward only and a value can be taken once, so the source
// notes whether that has happened; the parent uses this to pass over values its visitor left
// alone.
template <class V>
class TextSource final : public Source {
public:
    TextSource(V& v, int depth, ReadContext* context) : v_(v), depth_(depth), context_(context) {}

    bool consumed() const { return consumed_; }

    Result<Kind> kind() override {
        // Must come from the cache on a second call, because finding the kind of a number already
        // takes it from the parser. For the other kinds the parser only looks at the first
        // character, and the value is still to be read.
        if (kind_) return *kind_;
        od::json_type type;
        if (auto e = v_.type().get(type)) return fail(parse_error(e));
        switch (type) {
            case od::json_type::array: kind_ = Kind::Array; break;
            case od::json_type::object: kind_ = Kind::Object; break;
            case od::json_type::string: kind_ = Kind::String; break;
            case od::json_type::boolean: kind_ = Kind::Bool; break;
            case od::json_type::null: kind_ = Kind::Null; break;
            case od::json_type::number: {
                // Taken before the number is read, as reading moves the parser past the token.
                const std::string_view token = token_of(v_.raw_json_token());
                od::number n;
                if (auto e = v_.get_number().get(n)) {
                    // Integers beyond 64 bits read as the nearest double, like any number.
                    double d = 0;
                    // Only checks that the token is a number at all; the value itself comes from
                    // the text. If this fails too, the first error is the one reported.
                    if (v_.get_double().get(d) != simdjson::SUCCESS) return fail(parse_error(e));
                    const auto nearest = nearest_double(token);
                    if (!nearest) return fail(parse_error(simdjson::NUMBER_ERROR));
                    consumed_ = true;
                    number_ = Number{Kind::Float, 0, 0, *nearest};
                    kind_ = Kind::Float;
                    break;
                }
                consumed_ = true;
                number_ = Number{};
                switch (n.get_number_type()) {
                    case od::number_type::unsigned_integer:
                        number_->kind = Kind::Unsigned;
                        number_->u = n.get_uint64();
                        break;
                    case od::number_type::signed_integer:
                        number_->i = n.get_int64();
                        // simdjson reports integers below 2^63 as signed, positive ones too. So 5
                        // becomes Unsigned with both fields at 5, and -5 becomes Signed.
                        number_->kind = number_->i >= 0 ? Kind::Unsigned : Kind::Signed;
                        number_->u = static_cast<std::uint64_t>(number_->i);
                        break;
                    default: {
                        // Fractions and numbers with an exponent: the parser has checked the form,
                        // and the text gives the value.
                        const auto nearest = nearest_double(token);
                        if (!nearest) return fail(parse_error(simdjson::NUMBER_ERROR));
                        number_->kind = Kind::Float;
                        number_->f = *nearest;
                    }
                }
                kind_ = number_->kind;
                break;
            }
        }
        return *kind_;
    }

    Result<void> get_null() override {
        consumed_ = true;
        bool is_null = false;
        if (auto e = v_.is_null().get(is_null)) return fail(parse_error(e));
        // A token that starts like null but is something else is reported like any other misspelt
        // literal.
        if (!is_null) return fail(parse_error(simdjson::N_ATOM_ERROR));
        return {};
    }

    Result<bool> get_bool() override {
        consumed_ = true;
        bool b = false;
        if (auto e = v_.get_bool().get(b)) return fail(parse_error(e));
        return b;
    }

    // The number getters do not touch the parser. They return what kind() decoded, so kind() must
    // have been called and have reported a number.
    Result<std::uint64_t> get_u64() override { return number_->u; }
    Result<std::int64_t> get_i64() override { return number_->i; }
    Result<double> get_f64() override {
        switch (number_->kind) {
            case Kind::Unsigned: return static_cast<double>(number_->u);
            case Kind::Signed: return static_cast<double>(number_->i);
            default: return number_->f;
        }
    }

    Result<std::string_view> get_string() override {
        consumed_ = true;
        std::string_view s;
        if (auto e = v_.get_string().get(s)) return fail(parse_error(e));
        // The view lies in the parser's storage for unescaped strings and ends with the next
        // parse; a reader that keeps the string must copy it.
        return s;
    }

    Result<void> for_each_field(FieldVisitor visit) override {
        consumed_ = true;
        // Checked before the object is opened. Children get depth_ + 1, so the limit holds along
        // each path.
        if (depth_ > MAX_DEPTH) return fail(detail::too_deep());
        od::object object;
        if (auto e = v_.get_object().get(object)) return fail(parse_error(e));
        for (auto item : object) {
            od::field field;
            if (auto e = std::move(item).get(field)) return fail(parse_error(e));
            std::string_view key;
            if (auto e = field.unescaped_key().get(key)) return fail(parse_error(e));
            TextSource<od::value> child(field.value(), depth_ + 1, context_);
            if (auto r = visit(key, child); !r) return r;
            // The parser could step over an untouched value by itself, but without checking what
            // is in it. Reading it here makes a malformed value fail even if no reader wanted it.
            if (!child.consumed())
                if (auto r = skip(child); !r) return r;
        }
        return {};
    }

    Result<void> for_each_element(ElementVisitor visit) override {
        consumed_ = true;
        if (depth_ > MAX_DEPTH) return fail(detail::too_deep());
        od::array array;
        if (auto e = v_.get_array().get(array)) return fail(parse_error(e));
        std::size_t i = 0;
        for (auto item : array) {
            od::value value;
            if (auto e = std::move(item).get(value)) return fail(parse_error(e));
            TextSource<od::value> child(value, depth_ + 1, context_);
            if (auto r = visit(i++, child); !r) return r;
            // An element the visitor ignored is still read through, as for fields.
            if (!child.consumed())
                if (auto r = skip(child); !r) return r;
        }
        return {};
    }

    Result<std::optional<TextSpan>> take_span() override {
        auto k = kind();
        if (!k) return fail(k.error());
        // Scalars have no span. A number has been decoded by now, but its getters still work, so
        // the caller can go on reading it the ordinary way.
        if (*k != Kind::Object && *k != Kind::Array) return std::optional<TextSpan>{};
        consumed_ = true;
        std::string_view text;
        if (*k == Kind::Object) {
            od::object object;
            if (auto e = v_.get_object().get(object)) return fail(parse_error(e));
            // This finds the end of the container without decoding its members; they are checked
            // when the span is read.
            if (auto e = object.raw_json().get(text)) return fail(parse_error(e));
        } else {
            od::array array;
            if (auto e = v_.get_array().get(array)) return fail(parse_error(e));
            if (auto e = array.raw_json().get(text)) return fail(parse_error(e));
        }
        // The parser's span runs on to the next token; the white space before it is no part of the value.
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
            text.remove_suffix(1);
        // The span carries this value's own depth, so a later read starts counting there: a span
        // taken at depth 3 has its children at depth 4, just as in place.
        return std::optional<TextSpan>{TextSpan{text, depth_}};
    }
    ReadContext* context() override { return context_; }

    Result<Content> take_content() override { return detail::walk_content(*this); }
    Result<nlohmann::json> take_value() override { return detail::walk_value(*this); }

    std::string found() override {
        auto k = kind();
        if (!k) return "value";
        switch (*k) {
            case Kind::Null: return "null";
            case Kind::Bool: {
                // Reading a bool or string for the message also moves the parser past it, so the
                // position added later is the end of the offending value. If the read fails, the
                // bare name of the kind is used.
                auto b = get_bool();
                return b ? describe_bool(*b) : "boolean";
            }
            case Kind::Unsigned: return describe_unsigned(number_->u);
            case Kind::Signed: return describe_signed(number_->i);
            case Kind::Float: return describe_float(number_->f);
            case Kind::String: {
                auto s = get_string();
                return s ? describe_string(*s) : "string";
            }
            case Kind::Array: return "sequence";
            case Kind::Object: return "map";
        }
        return "value";
    }

    // These three wordings are shorter than those of the sources in memory, and the text reader
    // adds the line and column.
    Error array_too_long(std::size_t) override { return {"trailing characters"}; }
    Error enum_map_not_single_key() override { return {"expected value"}; }
    Error enum_wrong_type() override { return {"expected value"}; }

    // Takes a value nobody asked for, checking that it is well-formed.
    static Result<void> skip(Source& s) {
        auto k = s.kind();
        if (!k) return fail(k.error());
        switch (*k) {
            case Kind::Null: return s.get_null();
            case Kind::Bool: {
                auto b = s.get_bool();
                if (!b) return fail(b.error());
                return {};
            }
            case Kind::String: {
                auto str = s.get_string();
                if (!str) return fail(str.error());
                return {};
            }
            // The visitor does nothing, which leaves each child unconsumed, so the loop skips it
            // in turn. The whole subtree is read this way, under the usual depth limit.
            case Kind::Array: return s.for_each_element([](std::size_t, Source&) -> Result<void> { return {}; });
            case Kind::Object: return s.for_each_field([](std::string_view, Source&) -> Result<void> { return {}; });
            // Numbers need nothing more, since kind() has decoded and checked them.
            default: return {};
        }
    }

private:
    V& v_;
    int depth_;
    // Passed unchanged to every child; null when the read was started without one.
    ReadContext* context_;
    bool consumed_ = false;
    std::optional<Kind> kind_;
    // Set only when kind() has met a number.
    std::optional<Number> number_;
};

// " at line L column C" for the byte offset reached.
std::string position_suffix(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return fmt::format(" at line {} column {}", line, column);
}

}  // namespace

// Kept between reads so that the parser's memory and the copy buffer are used again. Each read
// overwrites both, so a reader must not be used again from inside its own callback, and views from
// an earlier read are no longer good.
struct TextReader::Impl {
    std::size_t max_bytes;
    od::parser parser;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
};

TextReader::TextReader(std::size_t max_bytes) : impl_(std::make_unique<Impl>()) { impl_->max_bytes = max_bytes; }
// The destructor and the moves are defined after Impl, where its type is complete. A reader that
// has been moved from has no Impl and cannot read.
TextReader::~TextReader() = default;
TextReader::TextReader(TextReader&&) noexcept = default;
TextReader& TextReader::operator=(TextReader&&) noexcept = default;

Result<void> TextReader::read(std::string_view text, RootReader reader) { return read(text, reader, nullptr, false); }

Result<void> TextReader::read(std::string_view text, RootReader reader, ReadContext* context, bool padded) {
    Impl& im = *impl_;
    if (text.size() > im.max_bytes)
        return fail(fmt::format("JSON text of {} bytes is larger than the {} bytes allowed", text.size(), im.max_bytes));
    // Here the caller vouches for TEXT_PADDING readable bytes after the text, and it is parsed in
    // place without a copy.
    if (padded) return parse(text, 1, reader, context);
    const std::size_t needed = text.size() + TEXT_PADDING;
    // The buffer only grows. The old contents need no copying, as the new text replaces them.
    if (needed > im.capacity) {
        im.buffer = std::make_unique_for_overwrite<char[]>(needed);
        im.capacity = needed;
    }
    // An empty view may have no storage at all, which memcpy may not be given.
    if (!text.empty()) std::memcpy(im.buffer.get(), text.data(), text.size());
    // The buffer is not cleared when it is made and may hold an earlier, longer text, so the
    // padding is zeroed each time.
    std::memset(im.buffer.get() + text.size(), 0, TEXT_PADDING);
    return parse(std::string_view(im.buffer.get(), text.size()), 1, reader, context);
}

Result<void> TextReader::read(TextSpan span, RootReader reader, ReadContext* context) {
    if (span.text.size() > impl_->max_bytes)
        return fail(fmt::format("JSON text of {} bytes is larger than the {} bytes allowed", span.text.size(),
                                impl_->max_bytes));
    // The span is parsed where it stands, so the bytes after it must be readable, which they are
    // inside a padded text. Positions in errors count from the start of the span, not of the text
    // around it.
    return parse(span.text, span.depth, reader, context);
}

// `text` is followed by TEXT_PADDING readable bytes.
Result<void> TextReader::parse(std::string_view text, int depth, RootReader reader, ReadContext* context) {
    Impl& im = *impl_;
    const char* base = text.data();
    od::document doc;
    // Indexes the whole text at once. Empty input, invalid UTF-8 or an unclosed string fail here,
    // before any value is read, and the end of the text stands as the position.
    if (auto e = im.parser.iterate(base, text.size(), text.size() + TEXT_PADDING).get(doc)) {
        Error err = parse_error(e);
        err.append(position_suffix(text, text.size()));
        return fail(std::move(err));
    }
    // The end of the last token taken: the iterator already points at the next one.
    auto where = [&]() -> std::size_t {
        const char* at = nullptr;
        // Used when the parser has no current token, as after the last one.
        std::size_t offset = text.size();
        if (doc.current_location().get(at) == simdjson::SUCCESS && at != nullptr)
            offset = static_cast<std::size_t>(at - base);
        while (offset > 0 && (text[offset - 1] == ' ' || text[offset - 1] == '\n' || text[offset - 1] == '\r' ||
                              text[offset - 1] == '\t'))
            --offset;
        // In {"a": 1 } the parser stands at the brace, offset 8, after taking the 1; stepping back
        // over the space gives 7, the end of the number.
        return offset;
    };

    TextSource<od::document> root(doc, depth, context);
    Result<void> r = reader(root);
    // A reader may succeed without looking at the root; the text is still read through, so
    // malformed JSON is not accepted unseen.
    if (r && !root.consumed()) r = TextSource<od::document>::skip(root);
    if (r) {
        const char* at = nullptr;
        if (doc.current_location().get(at) == simdjson::SUCCESS && at != nullptr) {
            // A location after the root has been taken means another token follows. The added one
            // makes the column that of the token itself: "[] x" reports column 4.
            std::size_t offset = static_cast<std::size_t>(at - base) + 1;
            return fail(Error{"trailing characters" + position_suffix(text, offset)});
        }
    }
    if (!r) {
        r.error().append(position_suffix(text, where()));
        return r;
    }
    return {};
}

namespace {

// Reads the text's one value into `out`.
template <class Read>
Result<nlohmann::json> value_by(Read&& read) {
    // Filled only when the read gets as far as the value. An error later on, such as trailing
    // characters, still discards it.
    nlohmann::json out;
    auto r = read([&](Source& s) -> Result<void> {
        auto v = s.take_value();
        if (!v) return fail(v.error());
        out = std::move(*v);
        return {};
    });
    if (!r) return fail(std::move(r.error()));
    return out;
}

// The sources refuse depths above MAX_DEPTH; a root that starts this much lower may nest that
// much deeper.
int root_depth(int max_depth) { return 1 - (std::max(max_depth, MAX_DEPTH) - MAX_DEPTH); }

}  // namespace

Result<nlohmann::json> parse_value(std::string_view text, std::size_t max_bytes) {
    TextReader reader(max_bytes);
    return value_by([&](RootReader root) { return reader.read(text, root); });
}

Result<nlohmann::json> parse_value_nested(std::string_view text, int max_depth, std::size_t max_bytes) {
    // A span is parsed where it stands, which wants readable bytes after it (zeros, as the
    // reader's own copy has).
    std::string padded(text);
    padded.append(TEXT_PADDING, '\0');
    TextReader reader(max_bytes);
    // The view leaves out the padding. With a max_depth of MAX_DEPTH + 10 the root starts at -9,
    // so the levels from -9 to MAX_DEPTH allow ten more than usual. A max_depth below MAX_DEPTH
    // changes nothing.
    const TextSpan span{std::string_view(padded.data(), text.size()), root_depth(max_depth)};
    return value_by([&](RootReader root) { return reader.read(span, root); });
}

Result<void> read_value_nested(const nlohmann::json& value, int max_depth, RootReader reader) {
    // The same shift of the starting depth serves a value in memory, which is referred to and not
    // copied, so it must live until the reader returns.
    detail::ValueSource root(value, root_depth(max_depth));
    return reader(root);
}

// Unlike parse_value, the result keeps the fields in the order of the text, repeated keys
// included. It owns its strings, so the local reader may go away with its buffers.
Result<Content> parse_content(std::string_view text, std::size_t max_bytes) {
    Content out;
    TextReader reader(max_bytes);
    auto r = reader.read(text, [&](Source& s) -> Result<void> {
        auto c = s.take_content();
        if (!c) return fail(c.error());
        out = std::move(*c);
        return {};
    });
    if (!r) return fail(std::move(r.error()));
    return out;
}

}  // namespace zorva::json
