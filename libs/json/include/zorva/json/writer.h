#pragma once
// Token writer for JSON text, compact or indented, over any sink.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/json/sink.h"

namespace zorva::json {

class RepeatedTexts;

enum class Style { compact, pretty };

class Writer {
public:
    explicit Writer(Sink& sink, Style style = Style::compact) : sink_(sink), pretty_(style == Style::pretty) {}

    void begin_object();
    void end_object();
    void key(std::string_view name);
    void begin_array();
    void end_array();

    void null();
    void boolean(bool v);
    void u64(std::uint64_t v);
    void i64(std::int64_t v);
    void f64(double v);
    void f32(float v);
    void string(std::string_view v);
    // One value's compact text as it stands (text a compact writer made).
    void raw(std::string_view text);
    // Writes what goes before the next value now (a comma, or nothing), so that the value's
    // own bytes start at the sink's next byte.
    void separate();

    // The texts of shared values a compact write may copy instead of writing them again;
    // none unless the caller gives them.
    RepeatedTexts* repeats() const { return repeats_; }
    void set_repeats(RepeatedTexts* repeats) { repeats_ = repeats; }

private:
    void before_value();
    void newline_indent();

    struct Level {
        bool first = true;
    };
    Sink& sink_;
    bool pretty_;
    bool after_key_ = false;
    std::vector<Level> levels_;
    RepeatedTexts* repeats_ = nullptr;
};

// Appends `text` as a JSON string: quotes, backslash escapes for '"' and '\\', short
// escapes or \u00XX for control characters, every other byte as it is.
void append_quoted(std::string& out, std::string_view text);
std::string quoted(std::string_view text);

}  // namespace zorva::json
