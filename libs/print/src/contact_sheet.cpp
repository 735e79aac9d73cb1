// The options of a contact sheet, its geometry and its captions.

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/json/read.h"
#include "zorva/json/record_codec.h"
#include "zorva/print/contact_sheet.h"

// An explicit instantiation has to stand in a namespace that encloses its template, so it can't
// move into zorva::print below.
template struct zorva::json::Codec<zorva::print::contact_sheet::Options>;

namespace zorva::print::contact_sheet {

namespace {

constexpr std::array<std::string_view, 5> OPTION_KEYS{"paper", "landscape", "columns", "rows", "captions"};

std::string unknown_option(std::string_view key) {
    std::string all;
    for (const auto known : OPTION_KEYS) all += fmt::format("{}`{}`", all.empty() ? "" : ", ", known);
    return fmt::format("unknown field `{}`, expected one of {}", key, all);
}

// Page pixels of a length in points, halves away from zero.
std::uint64_t page_pixels(double points) {
    return static_cast<std::uint64_t>(std::round(points * PIXELS_PER_INCH / 72.0));
}

}  // namespace

// Room for at least three clusters lets shorten_caption keep one at each end around the ellipsis.
std::size_t Geometry::caption_limit() const noexcept {
    return std::max<std::size_t>(3, static_cast<std::size_t>(render_width() / 14));
}

// Refuses unknown keys itself, so the message can list the known ones, then decodes what is left.
PrintResult<Options> Options::parse(const nlohmann::json& params) {
    if (!params.is_object()) return invalid("params must be an object");
    nlohmann::json own = nlohmann::json::object();
    for (const auto& [key, value] : params.items()) {
        // These keys are accepted but not copied, so the Options codec doesn't see them.
        if (key == "path" || key == "ids" || key == "id") continue;
        if (std::ranges::find(OPTION_KEYS, key) == OPTION_KEYS.end()) return invalid(unknown_option(key));
        own[key] = value;
    }
    auto options = json::from_value<Options>(own);
    if (!options) return invalid(std::string(options.error().message()));
    // Called for its range and paper checks; the geometry itself is dropped, and callers get it
    // from layout() again.
    if (auto geometry = options->layout(); !geometry) return std::unexpected(std::move(geometry.error()));
    return std::move(*options);
}

PrintResult<Geometry> Options::layout() const {
    // Also keeps the divisions below from dividing by zero.
    if (columns < 1 || columns > 8 || rows < 1 || rows > 10)
        return invalid("columns must be 1\u20138 and rows 1\u201310");
    double shorter = 0, longer = 0;
    if (paper == "a4") {
        shorter = 595.28, longer = 841.89;
    } else if (paper == "letter") {
        shorter = 612, longer = 792;
    } else {
        return invalid("paper must be a4 or letter");
    }
    Geometry g;
    g.page_width = landscape ? longer : shorter;
    g.page_height = landscape ? shorter : longer;
    g.width = page_pixels(g.page_width);
    g.height = page_pixels(g.page_height);
    // Whole-pixel division: a remainder of up to columns - 1 pixels stays unused, and likewise for
    // the rows.
    g.cell_width = (g.width - 120) / columns;
    g.cell_height = (g.height - 120) / rows;
    return g;
}

// Makes the name valid UTF-8 and turns each control character into one space, so "a", tab, "b"
// becomes "a b".
std::string caption_text(std::string_view file_name) {
    const std::string valid = base::to_valid_utf8(file_name);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could compare as less
        // than 0x20 and be blanked.
        const auto c = static_cast<unsigned char>(valid[i]);
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(valid[i + 1]) <= 0x9F) {
            out += ' ';  // a C1 control, U+0080 to U+009F
            // Skips the second byte of the pair, which would otherwise stay behind as a stray
            // continuation byte.
            ++i;
        } else {
            out += valid[i];
        }
    }
    return out;
}

// Cuts out the middle, keeping the start and the end of the name. The limit counts grapheme
// clusters, not bytes, and includes the ellipsis.
std::string shorten_caption(std::string_view caption, std::size_t limit) {
    const auto clusters = base::grapheme_clusters(caption);
    if (clusters.size() <= limit) return std::string(caption);
    if (limit == 0) return {};
    const std::size_t head = limit / 2;
    // One cluster is set aside for the ellipsis: a limit of 8 keeps 4 and 3, a limit of 1 keeps
    // only the ellipsis.
    const std::size_t tail = limit - head - 1;
    // Byte offset of a cluster, found by pointer distance, so the clusters must be views into
    // caption. The index one past the last is valid and arises when tail is 0.
    const auto offset = [&](std::size_t cluster) {
        return cluster == clusters.size() ? caption.size()
                                          : static_cast<std::size_t>(clusters[cluster].data() - caption.data());
    };
    const std::string_view start = caption.substr(0, offset(head));
    const std::string_view end = caption.substr(offset(clusters.size() - tail));
    return fmt::format("{}\u2026{}", start, end);
}

}  // namespace zorva::print::contact_sheet
