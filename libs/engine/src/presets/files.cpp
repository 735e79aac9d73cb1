/*
 * Writes presets out as preset file text and reads file bytes back into presets. Reading drops
 * leading byte-order marks, then chooses XMP or JSON by the extension and, where that leaves it
 * open, by the first visible character. JSON may hold a list, a preset file object or a single
 * preset, and one entry that does not read fails the whole file. Blank names and groups are filled
 * in after the JSON has been read; an XMP preset gets the fallback name handed to its own reader.
 */
#include "zorva/engine/presets/files.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/foreign/crs.h"
#include "zorva/json/read.h"
#include "zorva/json/record_codec.h"
#include "zorva/json/write.h"

namespace zorva::engine::presets {
namespace {

using develop::presets::Preset;
using PresetsRead = std::expected<std::vector<Preset>, base::ErrorCause>;

std::unexpected<base::ErrorCause> malformed(std::string text) {
    return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, std::move(text)});
}

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// The name a preset takes when its own is blank: the file name without its last extension.
std::string preset_file_stem(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    // A path that ends in a slash has an empty file name, so it gets the fixed name too.
    if (name.empty() || name == "." || name == "..") return "Preset";
    const std::string stem = name.stem().native();
    if (stem.empty()) return "Preset";
    return base::to_valid_utf8(stem);
}

std::string preset_file_extension(const std::filesystem::path& path) {
    const std::string ext = path.filename().extension().native();
    // "warm." has the extension ".", which counts as none. A file called ".xmp" has none either:
    // the standard library takes a leading dot as part of the stem.
    if (ext.size() < 2) return {};
    return base::ascii_lower(base::to_valid_utf8(std::string_view(ext).substr(1)));
}

// The first character after Unicode white space (valid UTF-8 in), or U+0000 at the end.
char32_t first_after_white_space(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes the character takes, so `i` moves from one character
        // start to the next.
        const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::u32string c = base::code_points(text.substr(i, len));
        if (c.empty()) return U'\0';
        if (!base::is_white_space(c.front())) return c.front();
        i += len;
    }
    return U'\0';
}

bool is_blank_text(std::string_view text) { return base::trim_white(text).empty(); }

template <class T>
std::expected<T, base::ErrorCause> read_record(const json::Content& content) {
    auto read = json::from_content<T>(content);
    if (!read) return malformed(read.error().message());
    return std::move(*read);
}

PresetsRead read_json_presets(std::string_view text) {
    auto parsed = json::parse_content(text);
    if (!parsed) return malformed(fmt::format("not a preset file: {}", parsed.error().message()));
    const json::Content& root = *parsed;
    if (const json::ContentArray* list = root.array()) {
        std::vector<Preset> out;
        out.reserve(list->size());
        for (const json::Content& element : *list) {
            auto preset = read_record<Preset>(element);
            if (!preset) return std::unexpected(std::move(preset.error()));
            out.push_back(std::move(*preset));
        }
        return out;
    }
    // The key alone decides: an object with "presets" that fails to read as a preset file is not
    // tried again as a single preset.
    if (root.object() && root.find("presets")) {
        auto file = read_record<PresetFile>(root);
        if (!file) return std::unexpected(std::move(file.error()));
        if (file->format != PRESET_FILE_FORMAT)
            return std::unexpected(
                base::ErrorCause{base::ErrorKind::Unsupported, fmt::format("unknown preset format `{}`", file->format)});
        return std::move(file->presets);
    }
    auto one = read_record<Preset>(root);
    if (!one) return std::unexpected(std::move(one.error()));
    std::vector<Preset> out;
    out.push_back(std::move(*one));
    return out;
}

}  // namespace

std::string to_bnpreset(std::span<const Preset> presets) {
    PresetFile file{std::string(PRESET_FILE_FORMAT), PRESET_FILE_VERSION, {presets.begin(), presets.end()}};
    // `file` holds copies, so the caller's presets keep their flags.
    for (Preset& p : file.presets) p.favorite = p.builtin = false;
    return json::to_pretty_text(file);
}

PresetsRead parse_preset_file(const std::filesystem::path& path, std::string_view bytes) {
    const std::string default_name = preset_file_stem(path);
    const std::string extension = preset_file_extension(path);
    const std::string decoded = base::to_valid_utf8(bytes);
    std::string_view text = decoded;
    while (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());

    // The extension wins over the content. "warm.txt" starting with "<" is read as XMP, while a
    // file with the program's own extension goes to the JSON reader whatever it starts with.
    if (extension == "xmp" || (extension != PRESET_FILE_EXTENSION && first_after_white_space(text) == U'<')) {
        auto preset = foreign::crs::preset_from_xmp(text, default_name);
        if (!preset) return malformed("no develop settings in this XMP file");
        std::vector<Preset> out;
        out.push_back(std::move(*preset));
        return out;
    }

    auto read = read_json_presets(text);
    if (!read) return read;
    // All presets are checked before any is changed, and the message shows the name as the file
    // gave it.
    for (const Preset& p : *read)
        if (!p.settings->is_object()) return malformed(fmt::format("preset `{}` has no settings object", p.name));
    for (Preset& p : *read) {
        p.favorite = p.builtin = false;
        if (is_blank_text(p.name)) p.name = default_name;
        if (is_blank_text(p.group)) p.group = IMPORTED_GROUP;
    }
    return read;
}

}  // namespace zorva::engine::presets

// This stands at global scope because an explicit instantiation has to sit in a namespace that
// encloses its template, and zorva::engine::presets does not enclose zorva::json.
template struct zorva::json::Codec<zorva::engine::presets::PresetFile>;
