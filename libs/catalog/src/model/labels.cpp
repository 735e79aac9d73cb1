#include "zorva/catalog/model/labels.h"

#include <string>

#include "ascii.h"
#include "utf8_scan.h"

namespace zorva::catalog::model {
namespace {

std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = detail::ascii_lower(c);
    return out;
}

}  // namespace

std::string_view display_name(ColorLabel label) {
    switch (label) {
        case ColorLabel::Red: return "Red";
        case ColorLabel::Yellow: return "Yellow";
        case ColorLabel::Green: return "Green";
        case ColorLabel::Blue: return "Blue";
        case ColorLabel::Purple: return "Purple";
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new label isn't handled above.
    return {};
}

std::string_view display_name(Flag flag) {
    switch (flag) {
        case Flag::None: return "None";
        case Flag::Pick: return "Pick";
        case Flag::Reject: return "Reject";
    }
    return {};
}

std::string_view display_name(MediaKind kind) {
    switch (kind) {
        case MediaKind::Image: return "Image";
        case MediaKind::Raw: return "Raw";
        case MediaKind::Video: return "Video";
    }
    return {};
}

// Compares against the display names, so changing one of those also changes what is accepted here.
// Nothing is trimmed: "RED" matches and " red" doesn't.
std::optional<ColorLabel> parse_color_label(std::string_view text) {
    for (auto label : {ColorLabel::Red, ColorLabel::Yellow, ColorLabel::Green, ColorLabel::Blue, ColorLabel::Purple})
        if (detail::equal_ignoring_ascii_case(text, display_name(label))) return label;
    return std::nullopt;
}

// Empty text is a valid way to say no flag; nullopt is kept for unknown words.
std::optional<Flag> parse_flag(std::string_view text) {
    const std::string t = ascii_lowered(text);
    if (t.empty() || t == "none" || t == "unflagged") return Flag::None;
    if (t == "pick" || t == "picked" || t == "flagged") return Flag::Pick;
    if (t == "reject" || t == "rejected") return Flag::Reject;
    return std::nullopt;
}

// Separators are dropped before comparing, so "Public Domain", "public-domain" and "PUBLIC_DOMAIN"
// all become "publicdomain". Text made only of separators ends up empty and counts as Unknown.
std::optional<CopyrightStatus> parse_copyright_status(std::string_view text) {
    std::string t;
    for (char c : catalog::detail::trim_white(text))
        if (c != ' ' && c != '-' && c != '_') t += detail::ascii_lower(c);
    if (t.empty() || t == "unknown") return CopyrightStatus::Unknown;
    if (t == "copyrighted") return CopyrightStatus::Copyrighted;
    if (t == "publicdomain") return CopyrightStatus::PublicDomain;
    return std::nullopt;
}

namespace detail {

std::string LabelKeys::text(ColorLabel label) { return std::string(json::Codec<ColorLabel>::name_of(label)); }

json::Result<ColorLabel> LabelKeys::parse(std::string_view key) {
    using Names = json::Codec<ColorLabel>;
    // Filled while searching: the list is complete only when no name matched, which is the one
    // case where the error needs it.
    std::array<std::string_view, Names::names.size()> all{};
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (Names::names[i].name == key) return Names::names[i].value;
        all[i] = Names::names[i].name;
    }
    return json::fail(json::unknown_variant(key, all));
}

}  // namespace detail
}  // namespace zorva::catalog::model
