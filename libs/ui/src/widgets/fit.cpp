/*
 * Shortens text to a width in two ways: one leaves the cut to the text layout, the other drops
 * leading folders of a path and then trailing characters, testing each candidate with the caller's
 * measure.
 */
#include <algorithm>

#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::widgets {
namespace {

constexpr std::string_view ELLIPSIS = "…";

// Where each character of UTF-8 `text` starts.
std::vector<std::size_t> char_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "éa" gives 0 and 2.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

}  // namespace

kit::Galley one_line(std::string_view text, const kit::TextLayout& font, float max_width) {
    kit::TextLayout layout = font;
    layout.wrap_width = std::max(max_width, 1.0f);
    layout.max_rows = 1;
    layout.overflow = ELLIPSIS;
    return kit::Galley::layout(text, layout);
}

std::string elide_head(std::string_view text, const Measure& measure, float max_width) {
    if (measure(text) <= max_width) return std::string(text);
    std::string_view rest = text;
    for (std::size_t slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
        // For "a/b/c.jpg" the candidates are "…/b/c.jpg" and then "…/c.jpg".
        rest.remove_prefix(slash + 1);
        std::string candidate = "…/";
        candidate += rest;
        if (measure(candidate) <= max_width) return candidate;
    }
    const std::vector<std::size_t> starts = char_starts(rest);
    // Cuts at character starts, longest first: "abcd" tries "abc…", "ab…" and "a…". The bare
    // ellipsis below is returned unmeasured.
    for (std::size_t n = starts.size(); n-- > 1;) {
        std::string candidate(rest.substr(0, starts[n]));
        candidate += ELLIPSIS;
        if (measure(candidate) <= max_width) return candidate;
    }
    return std::string(ELLIPSIS);
}

}  // namespace zorva::ui::widgets
