// The ".bncurve" file: read in its three shapes, and written as Python's json module writes
// it with sorted keys and an indent of two, so that other tools' copies compare equal.

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/curves.h"
#include "zorva/json/read.h"
#include "zorva/json/record_codec.h"
#include "zorva/json/value_dump.h"

namespace zorva::engine::cmd::curves {
namespace {

constexpr std::string_view NOT_A_FILE = "not a curve preset file";
// Written into each file by to_file together with VERSION; parse_file checks neither.
constexpr std::string_view FORMAT = "brennil.curvePresets";
constexpr int VERSION = 1;

// A top level holding "presets"; its other members are not looked at.
struct PresetsMember {
    std::vector<CurvePreset> presets;
};

// The tag argument selects this description by type, without needing a value. It ties the JSON
// member "presets" to the field of the struct.
constexpr auto json_record(std::type_identity<PresetsMember>) {
    return json::record("CurvePresetFile", json::field("presets", &PresetsMember::presets));
}

// The reader's failure, of its kind, in the file's words.
base::ErrorCause not_a_file(const json::Error& error) { return prefixed(NOT_A_FILE, base::ErrorCause::of(error)); }

// Python's repr of a float: shortest digits, plain for decimal exponents -4..15 with ".0"
// on whole values, else d.ddde±XX.
void python_float(std::string& out, double v) {
    char buffer[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same double, as
    // in 0.25 to "2.5e-01". The text is then split at the 'e' and its digits are laid out again by
    // exponent. The value is expected to be finite.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific).ptr;
    const std::string_view text(buffer, end - buffer);
    const auto e_at = text.find('e');
    std::string_view mantissa = text.substr(0, e_at);
    const int exponent = std::atoi(std::string(text.substr(e_at + 1)).c_str());
    const bool negative = mantissa.starts_with('-');
    if (negative) mantissa.remove_prefix(1);
    // The digits without their point: "1.25e+01" leaves "125" with exponent 1, and the exponent
    // alone then decides where the point goes.
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }
    if (negative) out.push_back('-');
    // 0.00001 comes out as "1e-05" and 1e16 as "1e+16": the exponent has a sign and at least two
    // digits, and a single digit gets no point.
    if (exponent < -4 || exponent >= 16) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out += fmt::format("e{}{:02}", exponent < 0 ? '-' : '+', std::abs(exponent));
        return;
    }
    if (exponent < 0) {
        out += "0.";
        // The zeros between the point and the first digit: 0.05 has the digit "5" and exponent -2,
        // so one zero is added and the result is "0.05".
        out.append(std::size_t(-exponent - 1), '0');
        out += digits;
        return;
    }
    // The number of digits before the point. 12.5 has digits "125" and exponent 1, so two go
    // before it; 100 has only "1" and exponent 2, so two zeros are filled in and ".0" follows.
    const auto whole = std::size_t(exponent) + 1;
    if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, whole);
        out.push_back('.');
        out.append(digits, whole);
    }
}

// Python's string form with ensure_ascii: everything outside printable ASCII escaped.
void python_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char32_t c : base::code_points(text)) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || (c > 0x7e && c != 0x7f)) {
                    if (c > 0xffff) {
                        // Characters above U+FFFF need a surrogate pair: U+1F600 leaves 0xF600,
                        // whose upper bits give d83d and whose low ten bits give de00.
                        const char32_t v = c - 0x10000;
                        out += fmt::format("\\u{:04x}\\u{:04x}", 0xd800 + (v >> 10), 0xdc00 + (v & 0x3ff));
                    } else {
                        out += fmt::format("\\u{:04x}", std::uint32_t(c));
                    }
                } else {
                    out.push_back(char(c));
                }
        }
    }
    out.push_back('"');
}

// Starts a new line indented by two spaces for each level of depth.
void newline(std::string& out, int depth) {
    out.push_back('\n');
    out.append(std::size_t(depth) * 2, ' ');
}

// Writes a value recursively; depth is the level of the line the value starts on, so members go
// one level deeper and the closing bracket returns to it. Empty objects and arrays stay on one
// line as "{}" and "[]".
void python_value(std::string& out, const nlohmann::json& v, int depth) {
    if (v.is_object()) {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out.push_back('{');
        bool first = true;
        for (const auto& [key, member] : v.items()) {  // byte order: code-point order of UTF-8
            // The comma goes before each member except the first, directly after the previous
            // value, so no line ends in a trailing comma or space.
            if (!first) out.push_back(',');
            first = false;
            newline(out, depth + 1);
            python_string(out, key);
            out += ": ";
            python_value(out, member, depth + 1);
        }
        newline(out, depth);
        out.push_back('}');
    } else if (v.is_array()) {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& element : v) {
            if (!first) out.push_back(',');
            first = false;
            newline(out, depth + 1);
            python_value(out, element, depth + 1);
        }
        newline(out, depth);
        out.push_back(']');
    } else if (v.is_number_float()) {
        // Floats are handled apart from the other numbers so that whole ones keep their ".0": 1.0
        // is written "1.0", while the integer version is written "1".
        python_float(out, v.get<double>());
    } else if (v.is_string()) {
        python_string(out, v.get_ref<const std::string&>());
    } else {
        out += zorva::json::dump_text(v);  // integers, true, false, null
    }
}

nlohmann::json points_value(const CurvePoints& points) {
    auto out = nlohmann::json::array();
    for (const auto& p : points) out.push_back(nlohmann::json::array({p[0], p[1]}));
    return out;
}

}  // namespace

// Reads the bytes once as plain JSON to see which shape they have, then again through the codec
// for that shape. An object without "presets" is taken as a single preset. Success always means at
// least one preset with a name that isn't blank.
std::expected<std::vector<CurvePreset>, base::ErrorCause> parse_file(std::string_view bytes) {
    const auto top = json::from_text<nlohmann::json>(bytes);
    if (!top) return std::unexpected(not_a_file(top.error()));
    // Starts as a successful empty list, so the single-preset branch can append to it; an error
    // from the array branch is kept here until the common check below.
    json::Result<std::vector<CurvePreset>> presets = std::vector<CurvePreset>{};
    if (top->is_object() && top->contains("presets")) {
        auto file = json::from_text<PresetsMember>(bytes);
        if (!file) return std::unexpected(not_a_file(file.error()));
        presets = std::move(file->presets);
    } else if (top->is_array()) {
        presets = json::from_text<std::vector<CurvePreset>>(bytes);
    } else if (top->is_object()) {
        auto one = json::from_text<CurvePreset>(bytes);
        if (!one) return std::unexpected(not_a_file(one.error()));
        presets->push_back(std::move(*one));
    } else {
        return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, std::string(NOT_A_FILE)});
    }
    if (!presets) return std::unexpected(not_a_file(presets.error()));
    // Nameless presets are dropped rather than failing the file, because the commands find presets
    // by name. A file left with none is reported as NotFound, as is an empty array.
    std::erase_if(*presets, [](const CurvePreset& p) { return base::trim_white(p.name).empty(); });
    if (presets->empty()) return std::unexpected(base::ErrorCause{base::ErrorKind::NotFound, "no curve presets in the file"});
    return std::move(*presets);
}

// Builds the whole file as one JSON value and lays it out with python_value. The built-in flag
// isn't written, and the text ends at the closing brace without a line break.
std::string to_file(std::span<const CurvePreset> presets) {
    auto list = nlohmann::json::array();
    for (const auto& p : presets) {
        list.push_back({{"name", p.name},
                        {"master", points_value(p.master)},
                        {"red", points_value(p.red)},
                        {"green", points_value(p.green)},
                        {"blue", points_value(p.blue)}});
    }
    // The JSON object sorts its keys, so the order written here doesn't matter: each preset comes
    // out as blue, green, master, name, red.
    const nlohmann::json file = {{"format", FORMAT}, {"presets", std::move(list)}, {"version", VERSION}};
    std::string out;
    python_value(out, file, 0);
    return out;
}

}  // namespace zorva::engine::cmd::curves

// Stands outside the namespaces above because an explicit instantiation must be placed in a
// namespace that encloses the template's own.
template struct zorva::json::Codec<zorva::engine::cmd::curves::PresetsMember>;
