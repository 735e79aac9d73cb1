// The strict checker of export parameters: keys visited in byte order, the first unknown
// key or bad value refused with a message naming it.
#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "zorva/base/ascii.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/export/json_codecs.h"
#include "zorva/engine/export/options.h"
#include "zorva/json/read.h"
#include "zorva/json/whole_number.h"
#include "zorva/json/unknown_key.h"

namespace zorva::engine::export_ {
namespace {

using json::number;
using json::unknown_key;
using json::whole_number;
using Problem = std::optional<std::string>;

// Used just to word the unknown-key message; what is accepted is decided by the branches of
// `key_problem`. A new key therefore needs both a branch and an entry. The size 39 has to match
// the two lists together: a longer pair stops the constant evaluation, a shorter one leaves empty
// names at the end.
constexpr std::array<std::string_view, 39> KNOWN_KEYS = [] {
    std::array<std::string_view, 39> all{};
    std::ranges::copy(OPTION_KEYS, all.begin());
    std::ranges::copy(REQUEST_KEYS, all.begin() + OPTION_KEYS.size());
    return all;
}();

constexpr std::array<std::string_view, 4> RESIZE_KEYS{"mode", "value", "height", "dontEnlarge"};

Problem must_be_string(std::string_view key) { return fmt::format("`{}` must be a string", key); }

// Both ends are allowed. A value `whole_number` can't read gets the same message as one out of
// range: for `quality`, 0 and 101 are refused, 1 and 100 pass.
Problem integer_within(std::string_view key, const nlohmann::json& v, std::uint64_t low, std::uint64_t high) {
    const auto n = whole_number(v);
    if (n && *n >= low && *n <= high) return std::nullopt;
    return fmt::format("`{}` must be an integer {}..{}", key, low, high);
}

// A string that `parse` accepts; `names` lists the accepted names for the message.
template <class Parse>
Problem one_of(std::string_view key, const nlohmann::json& v, Parse parse, std::string_view names) {
    if (!v.is_string()) return must_be_string(key);
    // Just the success of the parse counts; its result is dropped. `get_ref` needs a string, so
    // the type test comes first.
    if (parse(v.get_ref<const std::string&>())) return std::nullopt;
    return fmt::format("`{}` must be one of {}", key, names);
}

// A string equal to one of `names` without regard to ASCII case, nothing trimmed.
Problem one_of_list(std::string_view key, const nlohmann::json& v, std::initializer_list<std::string_view> names) {
    const auto accept = [&](std::string_view text) {
        return std::ranges::any_of(names, [&](std::string_view n) { return base::ascii_iequals(text, n); });
    };
    // The joined text is a temporary that lives until `one_of` returns, long enough for the view
    // passed to it.
    return one_of(key, v, accept, fmt::format("{}", fmt::join(names, "|")));
}

// Takes the names from the JSON codec of the enum, so the message follows that table and not the
// parser that judges the value. They are joined as `a|b|c`.
template <class E>
auto written_names() {
    std::string out;
    for (const auto& n : json::Codec<E>::names) out += (out.empty() ? "" : "|") + std::string(n.name);
    return out;
}

Problem resize_problem(const nlohmann::json& v) {
    if (!v.is_object()) return std::string("`resize` must be an object {mode, value, height?, dontEnlarge?}");
    // Unknown keys are looked for before decoding, so a misspelled key is named even when another
    // value is bad as well. A null isn't skipped here as it is in `validate`: it goes on to the
    // codec.
    for (const auto& [key, _] : v.items())
        if (std::ranges::find(RESIZE_KEYS, key) == RESIZE_KEYS.end())
            return unknown_key("resize key", key, RESIZE_KEYS);
    if (auto read = json::from_value<Resize>(v); !read) return "`resize`: " + read.error().message();
    return std::nullopt;
}

// Returns nothing for a good value and the message otherwise. The branches test one key after
// another, and the end is reached just by a key none of them names. `watermark` has no branch,
// which is why `validate` must take it out first.
Problem key_problem(std::string_view key, const nlohmann::json& v) {
    if (key == "ids") {
        // An empty array passes, since `all_of` holds for no elements.
        if (v.is_array() && std::ranges::all_of(v, [](const nlohmann::json& e) { return whole_number(e).has_value(); }))
            return std::nullopt;
        return std::string("`ids` must be an array of photo ids");
    }
    if (key == "path" || key == "dir" || key == "preset" || key == "naming" || key == "subfolder")
        return v.is_string() ? std::nullopt : must_be_string(key);
    // The message is wrapped in `Problem` because a plain string and `nullopt` have no common type
    // for `?:`.
    if (key == "background" || key == "hdr" || key == "dontEnlarge" || key == "removeLocation" ||
        key == "jxlLossless" || key == "jxlProgressive" || key == "addToPhotos")
        return v.is_boolean() ? std::nullopt : Problem(fmt::format("`{}` must be true or false", key));
    if (key == "id") return integer_within(key, v, 0, std::numeric_limits<std::int64_t>::max());
    if (key == "quality") return integer_within(key, v, 1, 100);
    if (key == "ppi") return integer_within(key, v, 1, 65535);
    if (key == "limitKb") return integer_within(key, v, 0, 4294967295u);
    if (key == "startNumber") return integer_within(key, v, 0, 999999);
    if (key == "width" || key == "height" || key == "longEdge" || key == "shortEdge" || key == "megapixels" ||
        key == "percent") {
        const auto n = number(v);
        // Zero and 1000000000 both pass; a NaN would fail the comparisons and be refused.
        if (n && *n >= 0 && *n <= 1e9) return std::nullopt;
        return fmt::format("`{}` must be a number 0..1000000000", key);
    }
    if (key == "bitDepth") {
        const auto n = whole_number(v);
        if (n && (*n == 8 || *n == 10 || *n == 16 || *n == 32)) return std::nullopt;
        return fmt::format("`{}` must be 8, 10, 16 or 32", key);
    }
    // The parser takes more than the message lists: `JPG` folds to an alias of jpeg and passes.
    if (key == "format") return one_of(key, v, parse_format, "jpeg|png|tiff|webp|avif|jxl|dng|original");
    if (key == "colorSpace")
        return one_of(key, v, pipeline::output::parse_space, "srgb|displayP3|adobeRgb|proPhoto|rec2020");
    if (key == "sharpen") return one_of(key, v, parse_sharpen_for, written_names<SharpenFor>());
    if (key == "sharpenAmount") return one_of(key, v, parse_sharpen_amount, written_names<SharpenAmount>());
    if (key == "conflict") return one_of(key, v, parse_conflict, written_names<Conflict>());
    if (key == "metadata") return one_of(key, v, parse_metadata_policy, written_names<MetadataPolicy>());
    if (key == "destinationMode") return one_of_list(key, v, {"specificFolder", "sameAsOriginal"});
    if (key == "tiffCompression") return one_of_list(key, v, {"none", "lzw", "zip", "deflate"});
    if (key == "hdrTransfer") return one_of_list(key, v, {"pq", "hlg"});
    if (key == "jxlEffort") return one_of_list(key, v, {"fast", "normal"});
    if (key == "dngCompression") {
        if (json::from_value<DngCompression>(v)) return std::nullopt;
        return fmt::format("`{}` must be one of {}", key, written_names<DngCompression>());
    }
    if (key == "photosAlbum") {
        if (!v.is_string()) return must_be_string(key);
        // An empty name passes; a NUL anywhere in the text is refused.
        if (v.get_ref<const std::string&>().find('\0') == std::string::npos) return std::nullopt;
        return fmt::format("`{}` can't contain a NUL character", key);
    }
    if (key == "resize") return resize_problem(v);
    return unknown_key("parameter", key, KNOWN_KEYS);
}

}  // namespace

std::expected<void, EngineError> ExportOptions::validate(std::string_view cmd, const nlohmann::json& params) {
    // `cmd::bad` finds the namespace although a parameter has the same name: lookup before `::`
    // ignores variables.
    if (!params.is_object()) return std::unexpected(cmd::bad(cmd, "params must be an object"));
    for (const auto& [key, v] : params.items()) {
        // A null counts as not given, whatever its key, so it is never checked further.
        if (v.is_null()) continue;
        if (key == "watermark") {
            if (auto r = validate_watermark(cmd, v); !r) return r;
            continue;
        }
        if (auto problem = key_problem(key, v)) return std::unexpected(cmd::bad(cmd, std::move(*problem)));
    }
    return {};
}

std::expected<void, EngineError> ExportOptions::validate_watermark(std::string_view cmd, const nlohmann::json& value) {
    if (auto checked = watermark::check_watermark(value); !checked)
        return std::unexpected(cmd::bad(cmd, std::move(checked.error())));
    return {};
}

}  // namespace zorva::engine::export_
