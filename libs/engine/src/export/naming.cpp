/*
 * Turns a naming pattern and a photo into the file name of an export. file_name_for expands the
 * pattern, replaces characters that file names can't hold everywhere, drops trailing dots and
 * spaces, steps around device names, falls back to the photo's own stem and adds the extension.
 * Whether the name is still free on disk is not looked at here; the placer settles that later.
 */
#include <array>

#include <fmt/format.h>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/export/place.h"
#include "zorva/naming/tokens.h"

namespace zorva::engine::export_ {

namespace {

bool replaced(char32_t c) {
    switch (c) {
        case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return true;
        // Control characters are replaced too: 0x00 to 0x1F, and 0x7F to 0x9F.
        default: return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    }
}

// "CON", "PRN", "AUX", "NUL", "COM0".."COM9", "LPT0".."LPT9".
bool reserved_device(std::string_view part) {
    // Only ASCII letters are folded, so "com1" matches while "COM10" fails the length test.
    const std::string upper = [&] {
        std::string u(part);
        for (char& c : u)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return u;
    }();
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0' &&
           upper[3] <= '9';
}

// The white space at the end of `text` dropped (Unicode White_Space).
std::string_view trim_end_white(std::string_view text) {
    // trim_white cuts both ends, so the distance between the two views puts the leading white
    // space back. For "  CON " the trimmed view starts at 2 and is 3 long, which keeps the first 5
    // bytes.
    const std::string_view trimmed = base::trim_white(text);
    if (trimmed.empty()) return {};
    return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

}  // namespace

// Each replaced code point becomes one '_', so "a/b:c" gives "a_b_c" and no pattern can add a
// folder.
std::string portable_stem(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : base::code_points(text)) {
        if (replaced(c))
            out += '_';
        else
            base::append_utf8(out, c);
    }
    return out;
}

std::string_view format_extension(ExportFormat format) {
    switch (format) {
        case ExportFormat::Jpeg: return "jpg";
        case ExportFormat::Png: return "png";
        case ExportFormat::Tiff: return "tif";
        case ExportFormat::Psd: return "psd";
        case ExportFormat::Webp: return "webp";
        case ExportFormat::Avif: return "avif";
        case ExportFormat::Jxl: return "jxl";
        // An original keeps the photo's own extension, which file_name_for appends itself.
        case ExportFormat::Original: return "";
        case ExportFormat::Dng:
        case ExportFormat::RenderedDng: return "dng";
    }
    return "";
}

std::string file_name_for(const ExportOptions& options, const catalog::model::Photo& photo, std::uint64_t position) {
    const std::string_view naming = options.naming;
    const std::string_view pattern = base::trim_white(naming).empty() ? std::string_view("{name}") : naming;
    const std::uint64_t first = options.start_number == 0 ? 1 : options.start_number;
    // position counts from 1: with a start number of 5, position 1 gives 5 and position 3 gives 7.
    const std::uint64_t sequence = position - 1 + first;
    std::string name = portable_stem(naming::expand_tokens(pattern, photo, sequence, 3));
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();

    // Only the part before the first dot can name a device. "con.final" becomes "con_.final";
    // without a dot, npos makes the whole name the tested part.
    const auto dot = name.find('.');
    const std::string_view before = std::string_view(name).substr(0, dot);
    if (reserved_device(trim_end_white(before))) {
        const std::size_t at = before.size();
        name = fmt::format("{}_{}", std::string_view(name).substr(0, at), std::string_view(name).substr(at));
    }

    std::string stem = name;
    // A pattern that expands to nothing visible falls back to the photo's file name up to its last
    // dot.
    if (base::trim_white(stem).empty()) {
        const auto last = photo.file_name.rfind('.');
        stem = photo.file_name.substr(0, last);
    }
    if (options.format == ExportFormat::Original) {
        while (!stem.empty() && stem.back() == '.') stem.pop_back();
        const std::string_view ext = photo.extension();
        return ext.empty() ? stem : fmt::format("{}.{}", stem, ext);
    }
    return fmt::format("{}.{}", stem, format_extension(options.format));
}

}  // namespace zorva::engine::export_
