/*
 * Scans a template from left to right, copies plain text and replaces brace tokens with values
 * from the photo. For each closed token the caller's resolver is asked first, then `builtin`; if
 * neither answers, the token is copied as typed. Inserted values are not scanned again, so braces
 * in a title can't start a token. Empty text and no answer are different results: the first
 * removes the token, the second keeps it. folder_template_error works on the typed template alone,
 * before any expansion.
 */
#include "zorva/naming/tokens.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include <fmt/format.h>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "name_parts.h"

namespace zorva::naming {
namespace {

using catalog::model::Photo;

constexpr unsigned MAX_SEQ_WIDTH = 9;

// A missing or unreadable width falls back to the default, a readable one is capped: "{seq:12}"
// pads to 9 digits, while "{seq:x}" and "{seq:-2}" use the default. The default is capped as well.
unsigned seq_width(std::optional<std::string_view> arg, unsigned fallback) {
    if (!arg || arg->empty() || *arg == "+" || *arg == "-") return std::min(fallback, MAX_SEQ_WIDTH);
    std::string_view digits = *arg;
    // from_chars accepts no plus sign, so it is removed here: "+4" means 4.
    if (digits.front() == '+') digits.remove_prefix(1);
    std::uint64_t width = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
    // Requires the whole argument to be digits. A number too big for 64 bits sets ec and so gives
    // the default, not the cap.
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size())
        return std::min(fallback, MAX_SEQ_WIDTH);
    return static_cast<unsigned>(std::min<std::uint64_t>(width, MAX_SEQ_WIDTH));
}

// Two characters of the date-time text at a fixed place, "00" when it is too short there.
std::string_view date_part(std::string_view text, std::size_t at, std::size_t length) {
    auto boundary = [&](std::size_t i) {
        // A position is a boundary unless its byte continues a UTF-8 character, so odd date text
        // is never cut in the middle of one.
        return i == text.size() || (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80);
    };
    if (at + length > text.size() || !boundary(at) || !boundary(at + length)) return "00";
    return text.substr(at, length);
}

// Reads fixed positions of text shaped like "2026-01-14T05:58:48" and checks no calendar: %d takes
// the two characters at 8, "14". An unknown directive stays, so "%q" gives "%q".
std::string format_date(std::string_view date_time, std::string_view format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        // A lone '%' at the end has no directive after it and is kept; reading on would pass the
        // end of the format.
        if (i + 1 == format.size()) {
            out += '%';
            break;
        }
        const char d = format[++i];
        switch (d) {
            case 'Y': out += date_part(date_time, 0, 4); break;
            case 'y': out += date_part(date_time, 2, 2); break;
            case 'm': out += date_part(date_time, 5, 2); break;
            case 'd': out += date_part(date_time, 8, 2); break;
            case 'H': out += date_part(date_time, 11, 2); break;
            case 'M': out += date_part(date_time, 14, 2); break;
            case 'S': out += date_part(date_time, 17, 2); break;
            case '%': out += '%'; break;
            default:
                out += '%';
                out += d;
        }
    }
    return out;
}

std::string folder_name(const Photo& photo) {
    const auto* file = photo.source.as_file();
    // A photo that doesn't come from a file, such as a demo one, has no folder and gives empty
    // text.
    if (!file) return {};
    const std::filesystem::path parent = std::filesystem::path(file->path).parent_path();
    if (parent.empty()) return {};
    // For a file directly under the root the parent is "/", whose filename is empty, so the token
    // is empty too.
    const std::string name = parent.filename().string();
    return base::to_valid_utf8(name);
}

std::optional<std::string> builtin(std::string_view name, std::optional<std::string_view> arg, const Photo& photo,
                                   std::uint64_t sequence, unsigned default_width) {
    const NameParts parts = split_file_name(photo.file_name);
    if (name == "name" || name == "filename") return std::string(parts.stem);
    if (name == "ext") return std::string(parts.ext);
    if (name == "num") {
        std::size_t start = parts.stem.size();
        while (start > 0 && parts.stem[start - 1] >= '0' && parts.stem[start - 1] <= '9') --start;
        // The trailing digits stay text, which keeps leading zeros: "IMG_0042" gives "0042". A
        // stem without digits at its end gives an empty string.
        return std::string(parts.stem.substr(start));
    }
    if (name == "seq" || name == "n") return fmt::format("{:0{}}", sequence, seq_width(arg, default_width));
    if (name == "date") {
        const std::string_view when = photo.captured ? std::string_view(*photo.captured) : photo.imported;
        // "{date:}" has an argument, though an empty one, and gives empty text; only "{date}"
        // without a colon uses the default format.
        return format_date(when, arg ? *arg : std::string_view("%Y%m%d"));
    }
    if (name == "folder") return folder_name(photo);
    if (name == "camera") return photo.meta.camera;
    if (name == "lens") return photo.meta.lens;
    if (name == "title") return photo.meta.title;
    if (name == "creator") return photo.meta.creator;
    if (name == "iso") return photo.meta.iso ? std::to_string(*photo.meta.iso) : std::string();
    if (name == "rating") return std::to_string(photo.rating);
    // No value means the name is unknown, which makes the caller keep the token as typed; known
    // tokens return a string even when it is empty.
    return std::nullopt;
}

}  // namespace

std::string expand_tokens_with(std::string_view text, const Photo& photo, std::uint64_t sequence,
                               unsigned default_width, const TokenResolver& extra) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find('{', at);
        if (open == std::string_view::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        const auto close = text.find('}', open + 1);
        if (close == std::string_view::npos) {
            out += text.substr(open);
            break;
        }
        const std::string_view raw = text.substr(open + 1, close - open - 1);
        // Only the first colon separates, so "{date:%H:%M}" passes "%H:%M" on whole. The name is
        // trimmed and lower-cased, the argument is left as typed.
        const auto colon = raw.find(':');
        const std::string name = base::ascii_lower(base::trim_white(raw.substr(0, colon)));
        std::optional<std::string_view> arg;
        if (colon != std::string_view::npos) arg = raw.substr(colon + 1);
        std::optional<std::string> value;
        if (extra) value = extra(name, arg, raw);
        if (!value) value = builtin(name, arg, photo, sequence, default_width);
        if (value)
            out += *value;
        else
            out.append(text.substr(open, close - open + 1));
        at = close + 1;
    }
    return out;
}

std::string expand_tokens(std::string_view text, const Photo& photo, std::uint64_t sequence, unsigned default_width) {
    return expand_tokens_with(text, photo, sequence, default_width, TokenResolver{});
}

std::optional<std::string> folder_template_error(std::string_view template_text) {
    const auto text = base::trim_white(template_text);
    if (text.empty()) return "the folder template is empty";
    // A letter followed by ':' counts as a drive even without a slash, so "C:photos" is refused
    // while "1:2" passes.
    const bool drive = text.size() >= 2 && base::ascii_lower(text[0]) >= 'a' && base::ascii_lower(text[0]) <= 'z' &&
                       text[1] == ':';
    if (text[0] == '/' || text[0] == '\\' || text[0] == '~' || drive)
        return "the folder template must be relative to the destination (no leading /, \\, ~ or drive)";
    std::size_t start = 0;
    while (start <= text.size()) {
        // The last part has no separator after it; npos is turned into the text's length, and
        // start then passes the end and stops the loop.
        const auto end = std::min(text.find_first_of("/\\", start), text.size());
        const auto part = base::trim_white(text.substr(start, end - start));
        if (part == "." || part == "..") return "the folder template may not contain . or .. folders";
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace zorva::naming
