#include "zorva/catalog/query/words.h"

#include <algorithm>
#include <cmath>

#include "decimal.h"
#include "model/ascii.h"
#include "query/folded_search.h"
#include "utf8_scan.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/text.h"

namespace zorva::catalog::query {
namespace {

using model::detail::equal_ignoring_ascii_case;

// "<3", "=3", ">3" or "3": the comparison and the number.
struct Comparison {
    char op = '=';
    double n = 0;
};

std::optional<Comparison> comparison(std::string_view value) {
    Comparison c;
    if (!value.empty() && (value.front() == '<' || value.front() == '=' || value.front() == '>')) {
        c.op = value.front();
        value.remove_prefix(1);
    }
    const auto n = catalog::detail::parse_decimal(value);
    if (!n) return std::nullopt;
    c.n = *n;
    return c;
}

bool compare_f64(double x, const Comparison& c) {
    if (c.op == '<') return x < c.n;
    if (c.op == '>') return x > c.n;
    return std::abs(x - c.n) < 1e-9;
}

bool compare_f32(float x, const Comparison& c) {
    const auto n = static_cast<float>(c.n);
    if (c.op == '<') return x < n;
    if (c.op == '>') return x > n;
    return x == n;
}

bool yes(std::string_view v) { return v == "yes" || v == "true"; }

std::string_view label_name(model::ColorLabel l) {
    static constexpr std::array<std::string_view, 5> NAMES{"red", "yellow", "green", "blue", "purple"};
    return NAMES[static_cast<std::size_t>(l)];
}

std::string_view kind_name(model::MediaKind k) {
    static constexpr std::array<std::string_view, 3> NAMES{"image", "raw", "video"};
    return NAMES[static_cast<std::size_t>(k)];
}

}  // namespace

bool keyword_is_under(std::string_view keyword, std::string_view parent) {
    const auto under = [](std::string_view k, std::string_view p) {
        return k == p || (k.size() > p.size() && k.starts_with(p) && k[p.size()] == '|');
    };
    if (detail::is_ascii(keyword) && detail::is_ascii(parent)) {
        // Folding ASCII text only lower-cases its letters.
        if (keyword.size() < parent.size()) return false;
        if (!equal_ignoring_ascii_case(keyword.substr(0, parent.size()), parent)) return false;
        return keyword.size() == parent.size() || keyword[parent.size()] == '|';
    }
    return under(fold_text(keyword), fold_text(parent));
}

bool has_person(const model::Photo& photo, std::string_view name) {
    const std::string wanted = base::to_lower(catalog::detail::trim_white(name));
    for (const auto person : photo.people())
        if (base::to_lower(person) == wanted) return true;
    return false;
}

bool token_matches(const model::Photo& photo, std::string_view word, std::string_view folded) {
    const auto& m = photo.meta;
    const auto colon = folded.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view key = folded.substr(0, colon);
        const std::string_view value = folded.substr(colon + 1);
        if (key == "rating" || key == "stars") {
            const auto c = comparison(value);
            return c && compare_f64(photo.rating, *c);
        }
        if (key == "iso") {
            const auto c = comparison(value);
            return m.iso && c && compare_f64(*m.iso, *c);
        }
        if (key == "f" || key == "aperture") {
            const auto c = comparison(value);
            return m.aperture && c && compare_f32(*m.aperture, *c);
        }
        if (key == "focal") {
            const auto c = comparison(value);
            return m.focal_mm && c && compare_f32(*m.focal_mm, *c);
        }
        if (key == "kw" || key == "keyword")
            return std::any_of(m.keywords.begin(), m.keywords.end(),
                               [&](const std::string& k) { return keyword_is_under(k, value); });
        if (key == "who" || key == "person") return has_person(photo, value);
        if (key == "flag") {
            const auto flag = model::parse_flag(value);
            return flag && *flag == photo.flag;
        }
        if (key == "label" || key == "color")
            return photo.label && equal_ignoring_ascii_case(label_name(*photo.label), value);
        if (key == "type" || key == "kind") return equal_ignoring_ascii_case(kind_name(photo.kind), value);
        if (key == "date") {
            // The date is compared as typed: stored times carry an upper-case "T", which
            // folding would have turned into "t".
            const auto raw_colon = word.find(':');
            const std::string_view raw = raw_colon == std::string_view::npos ? value : word.substr(raw_colon + 1);
            return photo.captured && std::string_view(*photo.captured).starts_with(raw);
        }
        if (key == "name" || key == "file") return detail::contains_folded(photo.file_name, value);
        if (key == "lens") return detail::contains_folded(m.lens, value);
        if (key == "camera") return detail::contains_folded(m.camera, value);
        if (key == "edited") return yes(value) == photo.is_edited();
        if (key == "copy" || key == "virtual") return yes(value) == photo.copy_of.has_value();
    }
    const PhotoText text{.file_name = photo.file_name,
                         .title = m.title,
                         .caption = m.caption,
                         .camera = m.camera,
                         .lens = m.lens,
                         .location = m.location,
                         .format = photo.format,
                         .keywords = m.keywords};
    return text_matches(text, folded);
}

}  // namespace zorva::catalog::query
