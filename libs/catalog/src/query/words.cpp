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

}  // namespace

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
                               [&](const std::string& k) { return detail::keyword_under(k, value); });
        if (key == "who" || key == "person") return has_person(photo, value);
        if (key == "flag") {
            const auto flag = model::parse_flag(value);
            return flag && *flag == photo.flag;
        }
        if (key == "label" || key == "color")
            return photo.label && equal_ignoring_ascii_case(json::Codec<model::ColorLabel>::name_of(*photo.label), value);
        if (key == "type" || key == "kind") return equal_ignoring_ascii_case(json::Codec<model::MediaKind>::name_of(photo.kind), value);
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
