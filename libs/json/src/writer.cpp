/*
 * Streams JSON to a sink as the calls arrive. Values and keys pass through before_value, which
 * places commas and, in pretty mode, line breaks from the stack of open levels. A key sets
 * after_key_, so the value behind it gets no separator. Each end call must match an open begin,
 * because it reads and pops the top level.
 */
#include "zorva/json/writer.h"

#include <charconv>

#include "zorva/json/number.h"

namespace zorva::json {

namespace {

// Emits `text` quoted and escaped through `put`, in runs so that plain text is one call.
template <class Put>
void emit_quoted(std::string_view text, Put&& put) {
    static constexpr char HEX[] = "0123456789abcdef";
    put(std::string_view("\"", 1));
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and would
        // be taken for control characters.
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Plain bytes only lengthen the current run, and UTF-8 sequences pass through unvalidated.
        // For a"b the pieces are the opening quote, a, the escaped quote, b and the closing quote.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        if (i > run) put(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case '"': put("\\\""); break;
            case '\\': put("\\\\"); break;
            case '\b': put("\\b"); break;
            case '\t': put("\\t"); break;
            case '\n': put("\\n"); break;
            case '\f': put("\\f"); break;
            case '\r': put("\\r"); break;
            default: {
                char esc[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15]};
                put(std::string_view(esc, 6));
            }
        }
    }
    if (text.size() > run) put(text.substr(run));
    put(std::string_view("\"", 1));
}

}  // namespace

void Writer::newline_indent() {
    static constexpr std::string_view SPACES = "                                                                ";
    sink_.write("\n");
    // Two spaces for each open level, written in slices when the depth needs more than SPACES
    // holds.
    std::size_t n = levels_.size() * 2;
    while (n > 0) {
        std::size_t k = std::min(n, SPACES.size());
        sink_.write(SPACES.substr(0, k));
        n -= k;
    }
}

void Writer::before_value() {
    // The flag is used up by one value, so the next one is separated normally.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // A top-level value has no enclosing level and gets neither comma nor line break.
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (!level.first) sink_.write(",");
    level.first = false;
    if (pretty_) newline_indent();
}

void Writer::begin_object() {
    before_value();
    sink_.write("{");
    levels_.push_back({});
}

void Writer::end_object() {
    bool empty = levels_.back().first;
    levels_.pop_back();
    // The level is popped first so that the closing brace lines up with the parent's depth. An
    // empty object stays on one line as {}.
    if (pretty_ && !empty) newline_indent();
    sink_.write("}");
}

void Writer::key(std::string_view name) {
    // The key takes the comma and indent on behalf of the whole member.
    before_value();
    emit_quoted(name, [&](std::string_view piece) { sink_.write(piece); });
    sink_.write(pretty_ ? ": " : ":");
    after_key_ = true;
}

void Writer::begin_array() {
    before_value();
    sink_.write("[");
    levels_.push_back({});
}

void Writer::end_array() {
    bool empty = levels_.back().first;
    levels_.pop_back();
    if (pretty_ && !empty) newline_indent();
    sink_.write("]");
}

void Writer::null() {
    before_value();
    sink_.write("null");
}

void Writer::boolean(bool v) {
    before_value();
    sink_.write(v ? "true" : "false");
}

void Writer::u64(std::uint64_t v) {
    before_value();
    // The longest 64-bit decimal has 20 characters, sign included, so to_chars cannot run out of
    // room and its error code needs no test.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    sink_.write(std::string_view(buf, r.ptr - buf));
}

void Writer::i64(std::int64_t v) {
    before_value();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    sink_.write(std::string_view(buf, r.ptr - buf));
}

void Writer::f64(double v) {
    before_value();
    char buf[NUMBER_BUFFER_SIZE];
    sink_.write(std::string_view(buf, format_f64(v, buf)));
}

void Writer::f32(float v) {
    before_value();
    char buf[NUMBER_BUFFER_SIZE];
    sink_.write(std::string_view(buf, format_f32(v, buf)));
}

void Writer::string(std::string_view v) {
    before_value();
    emit_quoted(v, [&](std::string_view piece) { sink_.write(piece); });
}

// The text goes out as given, without escaping or checking, so the caller must pass one complete
// JSON value.
void Writer::raw(std::string_view text) {
    before_value();
    sink_.write(text);
}

void Writer::separate() {
    before_value();
    // As after a key: the value that follows takes no separator of its own.
    after_key_ = true;
}


void append_quoted(std::string& out, std::string_view text) {
    emit_quoted(text, [&](std::string_view piece) { out.append(piece); });
}

std::string quoted(std::string_view text) {
    std::string out;
    append_quoted(out, text);
    return out;
}

}  // namespace zorva::json
