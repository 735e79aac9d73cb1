// The export settings' JSON form and the export command's parameters checked, in the order
// the messages depend on.

#include <algorithm>
#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/slideshow/export/request.h"
#include "zorva/json/value_dump.h"

namespace zorva::engine::slideshow_export {

namespace {

using Json = nlohmann::json;

// Text for the refusal message only. The check itself uses the array in Request::parse(), so a new
// key has to go into both.
constexpr std::string_view KNOWN_KEYS = "format, path, size, quality, fps, container, fullScreen, speed, name, ids, wait";

// Compact JSON text of a value; bytes that are not UTF-8 are shown replaced, never thrown on.
std::string request_shown(const Json& value) { return zorva::json::dump_text_replacing(value); }

// Every refusal of the request is of a value the caller gave.
std::unexpected<base::ErrorCause> refused(std::string text) {
    return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, std::move(text)});
}

// A JSON null counts as not given, so `"size": null` keeps the format's default.
bool request_absent(const Json* value) { return !value || value->is_null(); }

const Json* request_member(const Json& params, std::string_view key) {
    const auto it = params.find(key);
    return it == params.end() ? nullptr : &*it;
}

// Accepts non-negative integers only; 720.0 is a floating-point value in JSON and is refused, as
// is the text "720".
std::optional<std::uint64_t> request_whole(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

// Text that is a number of pixels: trailing "p"s dropped, one leading "+" allowed.
std::optional<std::uint64_t> request_pixels(std::string_view text) {
    text = base::trim_white(text);
    while (!text.empty() && (text.back() == 'p' || text.back() == 'P')) text.remove_suffix(1);
    // std::from_chars takes no plus sign, so one is removed by hand: "+1080p" gives 1080, while
    // "++720" fails.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // std::from_chars stops quietly at the first non-digit, so the end is compared too; otherwise
    // "720x480" would pass as 720. A number too large for 64 bits is reported through `ec`.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// Covers control characters, including 0x7f to 0x9f, and the punctuation that file systems
// commonly reserve. Other non-ASCII characters are allowed.
bool request_reserved(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == U'"' || c == U'*' || c == U'/' || c == U':' || c == U'<' ||
           c == U'>' || c == U'?' || c == U'\\' || c == U'|';
}

// Changes only A to Z, whatever the locale, and leaves the bytes of multi-byte UTF-8 characters
// alone.
std::string request_ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

}  // namespace

// The names are ones that Request::parse() accepts, so written settings can be read back. Pdf
// shares the final return, which also gives the function a result for a value outside the enum.
std::string_view format_name(Format format) {
    switch (format) {
        case Format::Jpeg: return "jpeg";
        case Format::Video: return "video";
        case Format::Pdf: break;
    }
    return "pdf";
}

// Video starts from its own size and quality; the other formats keep the member defaults.
// Request::parse() then overwrites only what the caller gave.
ExportSettings ExportSettings::for_format(Format format) {
    ExportSettings settings;
    settings.format = format;
    if (format == Format::Video) {
        settings.size = 720;
        settings.quality = 75;
    }
    return settings;
}

nlohmann::json ExportSettings::to_json() const {
    return Json{{"container", container}, {"format", format_name(format)}, {"fps", fps},     {"fullScreen", full_screen},
                {"quality", quality},     {"size", size},                  {"speed", speed}};
}

// Both bounds are allowed values. A wrong type and a number out of range get the same message,
// which names the key and shows the value.
std::expected<std::uint64_t, base::ErrorCause> uint_param(std::string_view key, const nlohmann::json& value,
                                                         std::uint64_t low, std::uint64_t high) {
    const auto n = request_whole(value);
    if (!n || *n < low || *n > high)
        return refused(
            fmt::format("`{}` must be a whole number from {} to {}, not {}", key, low, high, request_shown(value)));
    return *n;
}

// Stops at the first fault, so the order of the checks decides which message a caller with several
// mistakes sees. `format` has to be read before the settings because it picks their defaults, the
// upper limit of `size` and whether `name` is allowed.
std::expected<Request, base::ErrorCause> Request::parse(const nlohmann::json& params) {
    if (!params.is_object()) return refused("params must be an object");
    // Unknown keys are refused before any value is read, so a misspelt option is reported instead
    // of being silently ignored.
    for (const auto& [key, value] : params.items()) {
        constexpr std::string_view known[] = {"format",     "path",  "size", "quality", "fps", "container",
                                              "fullScreen", "speed", "name", "ids",     "wait"};
        if (std::find(std::begin(known), std::end(known), key) == std::end(known))
            return refused(fmt::format("unknown key `{}` (known: {})", key, KNOWN_KEYS));
    }

    Request r;
    const Json* format = request_member(params, "format");
    // Stays empty when `format` is missing, isn't text or isn't a known name, and all three cases
    // end in the same refusal.
    std::optional<Format> chosen;
    if (format && format->is_string()) {
        // Spaces around the name are dropped but case counts: " pdf " is accepted and "PDF" is
        // not, unlike `container`, which is lowered first.
        const std::string_view f = base::trim_white(format->get_ref<const std::string&>());
        if (f == "pdf") chosen = Format::Pdf;
        else if (f == "jpeg" || f == "jpg") chosen = Format::Jpeg;
        else if (f == "video") chosen = Format::Video;
    }
    if (!chosen)
        return refused(fmt::format("`format` must be \"pdf\", \"jpeg\" or \"video\", not {}",
                                      format ? request_shown(*format) : "null"));
    r.settings = ExportSettings::for_format(*chosen);
    const bool video = *chosen == Format::Video;

    const Json* path = request_member(params, "path");
    const std::string_view trimmed =
        path && path->is_string() ? base::trim_white(path->get_ref<const std::string&>()) : std::string_view();
    // A path that is missing, isn't text or holds only white space ends up here as an empty view.
    if (trimmed.empty()) return refused("missing `path`");
    // Copied, because `trimmed` only points into `params`.
    r.path = std::string(trimmed);

    if (const Json* size = request_member(params, "size"); !request_absent(size)) {
        // A copy is taken so that text can be swapped for its number and both forms pass the same
        // range check: "1080p" becomes 1080 and is then tested like a plain 1080.
        Json number = *size;
        if (size->is_string()) {
            const auto n = request_pixels(size->get_ref<const std::string&>());
            if (!n) return refused(fmt::format("`size` must be a number of pixels, not {}", request_shown(*size)));
            number = *n;
        }
        // The limit applies to the height for video and to the width otherwise, so 4320 is refused
        // for video but accepted for a PDF.
        auto n = uint_param("size", number, 64, video ? 2160 : 8192);
        if (!n) return std::unexpected(std::move(n.error()));
        r.settings.size = *n;
    }
    if (const Json* quality = request_member(params, "quality"); !request_absent(quality)) {
        auto n = uint_param("quality", *quality, 1, 100);
        if (!n) return std::unexpected(std::move(n.error()));
        // The range check above makes the narrowing lossless.
        r.settings.quality = static_cast<std::uint8_t>(*n);
    }
    if (const Json* fps = request_member(params, "fps"); !request_absent(fps)) {
        // Only four rates are allowed, so this is a list and not a range. It is checked for each
        // format, even where no frames are made.
        const auto n = request_whole(*fps);
        if (!n || (*n != 24 && *n != 25 && *n != 30 && *n != 60))
            return refused(fmt::format("`fps` must be 24, 25, 30 or 60, not {}", request_shown(*fps)));
        r.settings.fps = static_cast<std::uint32_t>(*n);
    }
    if (const Json* container = request_member(params, "container"); !request_absent(container)) {
        // A value that isn't text is turned into one that matches neither name, so it gets the
        // same refusal; "MP4" is lowered and accepted.
        const std::string lower = container->is_string()
                                      ? request_ascii_lower(base::trim_white(container->get_ref<const std::string&>()))
                                      : std::string();
        if (lower != "mp4" && lower != "webm")
            return refused(
                fmt::format("`container` must be \"mp4\" or \"webm\", not {}", request_shown(*container)));
        r.settings.container = lower;
    }
    if (const Json* full = request_member(params, "fullScreen"); !request_absent(full)) {
        if (!full->is_boolean())
            return refused(fmt::format("`fullScreen` must be true or false, not {}", request_shown(*full)));
        r.settings.full_screen = full->get<bool>();
    }
    if (const Json* speed = request_member(params, "speed"); !request_absent(speed)) {
        auto n = uint_param("speed", *speed, 1, 10);
        if (!n) return std::unexpected(std::move(n.error()));
        r.settings.speed = static_cast<std::uint8_t>(*n);
    }
    // Only the type is checked here; the value isn't kept in the Request.
    if (const Json* wait = request_member(params, "wait"); !request_absent(wait) && !wait->is_boolean())
        return refused(fmt::format("`wait` must be true or false, not {}", request_shown(*wait)));
    if (const Json* name = request_member(params, "name"); !request_absent(name)) {
        if (!name->is_string()) return refused(fmt::format("`name` must be text, not {}", request_shown(*name)));
        const std::string_view text = base::trim_white(name->get_ref<const std::string&>());
        // The length is counted in code points, not bytes: 120 letters "é" take 240 bytes and
        // still pass.
        const std::u32string scalars = base::code_points(text);
        if (scalars.empty() || scalars.size() > 120 || std::any_of(scalars.begin(), scalars.end(), request_reserved))
            return refused(fmt::format(
                "`name` must be 1–120 characters without path separators or reserved characters, not {}",
                request_shown(Json(std::string(text)))));
        // Comes after the checks on the text, so a malformed name for a PDF is reported as
        // malformed first.
        if (*chosen != Format::Jpeg) return refused("`name` is for the JPEG sequence only");
        r.name = std::string(text);
    }
    if (const Json* ids = request_member(params, "ids"); !request_absent(ids)) {
        if (!ids->is_array())
            return refused(fmt::format("`ids` must be an array of photo ids, not {}", request_shown(*ids)));
        std::vector<catalog::model::PhotoId> out;
        out.reserve(ids->size());
        // One bad entry refuses the whole list. Whether an id exists isn't tested here; prepare()
        // skips unknown ones with a warning.
        for (const Json& id : *ids) {
            const auto n = request_whole(id);
            if (!n) return refused("`ids` must be an array of photo ids");
            out.push_back(catalog::model::PhotoId{*n});
        }
        r.ids = std::move(out);
    }
    return r;
}

}  // namespace zorva::engine::slideshow_export
