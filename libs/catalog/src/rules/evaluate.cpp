#include "zorva/catalog/rules/evaluate.h"

#include <algorithm>
#include <cmath>

#include "rules/borrowed_now.h"
#include "rules/field_ids.h"
#include "rules/needle.h"
#include "utf8_scan.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/catalog_context.h"
#include "zorva/catalog/rules/fields.h"
#include "zorva/catalog/rules/rule_set.h"

namespace zorva::catalog::rules {
namespace {

using model::Photo;
using query::CatalogContext;

std::string lower_trimmed(std::string_view s) { return base::to_lower(catalog::detail::trim_white(s)); }

bool is_blank(std::string_view s) { return catalog::detail::trim_white(s).empty(); }

// One evaluation of a rule set for one photo. The present is looked up only when a
// relative date needs it.
struct Eval {
    const Photo& photo;
    const CatalogContext& catalog;
    std::optional<std::string_view> fixed_now;
    std::optional<std::string> looked_up;

    std::string_view present() {
        if (fixed_now) return *fixed_now;
        if (!looked_up) looked_up = now();
        return *looked_up;
    }
};

bool rule_matches(const Rule& rule, Eval& e);

bool combine(const RuleSet& set, Eval& e) {
    switch (set.mode) {
        case Match::All:
            for (const auto& r : set.rules)
                if (!rule_matches(r, e)) return false;
            return true;
        case Match::Any:
            for (const auto& r : set.rules)
                if (rule_matches(r, e)) return true;
            return false;
        case Match::None:
            for (const auto& r : set.rules)
                if (rule_matches(r, e)) return false;
            return true;
    }
    return false;
}

bool choice_is(std::string_view op, bool equal) { return op == "is" ? equal : !equal; }

bool bool_is(const nlohmann::json& value, bool photo) {
    const auto b = bool_value(value);
    if (b == BoolValue::NotABoolean) return false;
    return (b == BoolValue::Yes) == photo;
}

// A photo's choice keys are the JSON names of its values; no label reads "none".
template <class E>
std::string_view choice_key(E value) {
    return json::Codec<E>::name_of(value);
}

std::string_view label_key(std::optional<model::ColorLabel> l) { return l ? choice_key(*l) : "none"; }

// Texts joined with single blanks, empty ones included (so the blanks stay).
template <class Range>
std::string join_blank(const Range& pieces) {
    std::string out;
    bool first = true;
    for (const auto& p : pieces) {
        if (!first) out += ' ';
        out += p;
        first = false;
    }
    return out;
}

std::string searchable_text(const Photo& p) {
    const auto& m = p.meta;
    const std::string keywords = join_blank(m.keywords);
    const std::string people = join_blank(p.people());
    const std::array<std::string_view, 14> pieces{p.file_name, m.title,    m.caption, m.camera,  m.lens,
                                                  m.location,  m.city,     m.state,   m.country, m.alt_text,
                                                  p.format,    keywords,   people,    p.copy_name ? std::string_view(*p.copy_name) : std::string_view()};
    return join_blank(pieces);
}

std::string with_slashes(std::string_view s) {
    std::string out(s);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool path_op(std::string_view op, std::string_view path, std::string_view needle) {
    const std::string p = with_slashes(path);
    const std::string n = with_slashes(needle);
    const std::string_view whole = catalog::detail::trim_white(n);
    if (op == "contains") return !whole.empty() && base::to_lower(p).find(whole) != std::string::npos;
    if (op == "notContains") return whole.empty() || base::to_lower(p).find(whole) == std::string::npos;
    return text_op(op, p, n);
}

std::optional<double> shown_number(const Photo& p, FieldId id) {
    const auto size = p.shown_size();
    const double w = size.width, h = size.height;
    switch (id) {
        case FieldId::LongEdge: return std::round(std::max(w, h));
        case FieldId::ShortEdge: return std::round(std::min(w, h));
        default: return w * h / 1'000'000;
    }
}

std::string_view aspect_key(const Photo& p) {
    const auto size = p.shown_size();
    const double w = size.width, h = size.height;
    if (!(w > 0) || !(h > 0)) return {};
    if (std::abs(w - h) <= 0.01 * std::max(w, h)) return "square";
    return w > h ? "landscape" : "portrait";
}

bool number_field(const Rule::Field& r, Eval& e, std::optional<double> x) {
    return num_op(r.op, x.has_value(), r.value, x.value_or(0));
}

bool date_field(const Rule::Field& r, Eval& e, const std::optional<std::string>& d) {
    std::optional<std::string_view> date;
    if (d && !d->empty()) date = *d;
    const bool relative = r.op == "inLast" || r.op == "notInLast";
    return date_op(r.op, r.value, date, relative ? e.present() : std::string_view());
}

bool field_matches(const Rule::Field& r, Eval& e) {
    const auto id = field_id(r.field);
    if (!id) return false;
    const Photo& p = e.photo;
    const auto& m = p.meta;
    switch (*id) {
        case FieldId::Rating: return number_field(r, e, static_cast<double>(p.rating));
        case FieldId::Flag: {
            const std::string n = needle(r.value);
            const auto key = choice_key(p.flag);
            const bool eq = key == n || (key == "pick" && n == "picked") || (key == "reject" && n == "rejected");
            return choice_is(r.op, eq);
        }
        case FieldId::Label: {
            const std::string n = needle(r.value);
            bool eq = label_key(p.label) == n;
            if (!eq && p.label) {
                const auto custom = e.catalog.label_name(*p.label);
                eq = custom && base::to_lower(*custom) == n;
            }
            return choice_is(r.op, eq);
        }
        case FieldId::Text: return text_op(r.op, searchable_text(p), needle(r.value));
        case FieldId::Album: {
            const auto album = album_rule_id(r.value);
            const bool holds = album && e.catalog.album_contains(*album, p);
            return choice_is(r.op, holds);
        }
        case FieldId::VirtualCopy: return bool_is(r.value, p.copy_of.has_value());
        case FieldId::CopyName: return text_op(r.op, p.copy_name.value_or(""), needle(r.value));
        case FieldId::Stacked: return bool_is(r.value, e.catalog.in_stack(p.id));
        case FieldId::FileName: return text_op(r.op, p.file_name, needle(r.value));
        case FieldId::Extension: {
            const std::string n = needle(r.value);
            const auto dots = n.find_first_not_of('.');
            return text_op(r.op, p.extension(), dots == std::string::npos ? std::string_view() : std::string_view(n).substr(dots));
        }
        case FieldId::FilePath: {
            const auto* file = p.source.as_file();
            return path_op(r.op, file ? std::string_view(file->path) : std::string_view(), needle(r.value));
        }
        case FieldId::Kind: return choice_is(r.op, choice_key(p.kind) == needle(r.value));
        case FieldId::Format: return text_op(r.op, p.format, needle(r.value));
        case FieldId::Duration: {
            std::optional<double> d;
            if (p.duration && std::isfinite(p.duration->get())) d = p.duration->get();
            return number_field(r, e, d);
        }
        case FieldId::CaptureDate: return date_field(r, e, p.captured);
        case FieldId::ImportDate: return date_field(r, e, p.imported);
        case FieldId::EditDate: return date_field(r, e, p.edited);
        case FieldId::Keywords: return names_op(r.op, m.keywords, needle(r.value));
        case FieldId::KeywordCount: return number_field(r, e, static_cast<double>(p.keyword_count()));
        case FieldId::Person: {
            const auto people = p.people();
            return names_op(r.op, std::span<const std::string_view>(people), needle(r.value));
        }
        case FieldId::PersonCount: return number_field(r, e, static_cast<double>(p.people().size()));
        case FieldId::Title: return text_op(r.op, m.title, needle(r.value));
        case FieldId::Caption: return text_op(r.op, m.caption, needle(r.value));
        case FieldId::AltText: return text_op(r.op, m.alt_text, needle(r.value));
        case FieldId::Creator: return text_op(r.op, m.creator, needle(r.value));
        case FieldId::Copyright: return text_op(r.op, m.copyright, needle(r.value));
        case FieldId::CopyrightStatus: {
            const auto status = model::parse_copyright_status(needle(r.value));
            return choice_is(r.op, status && *status == m.copyright_status);
        }
        case FieldId::Camera: return text_op(r.op, m.camera, needle(r.value));
        case FieldId::Lens: return text_op(r.op, m.lens, needle(r.value));
        case FieldId::FocalLength:
            return number_field(r, e, m.focal_mm ? std::optional<double>(*m.focal_mm) : std::nullopt);
        case FieldId::Aperture:
            return number_field(r, e, m.aperture ? std::optional<double>(*m.aperture) : std::nullopt);
        case FieldId::ShutterSpeed: {
            const auto secs = model::parse_shutter_seconds(m.shutter);
            return num_op(r.op, secs.has_value(), shutter_value(r.value), secs.value_or(0));
        }
        case FieldId::Iso: return number_field(r, e, m.iso ? std::optional<double>(*m.iso) : std::nullopt);
        case FieldId::Location: {
            const std::array<std::string_view, 4> parts{m.location, m.city, m.state, m.country};
            return text_op(r.op, join_blank(parts), needle(r.value));
        }
        case FieldId::City: return text_op(r.op, m.city, needle(r.value));
        case FieldId::State: return text_op(r.op, m.state, needle(r.value));
        case FieldId::Country: return text_op(r.op, m.country, needle(r.value));
        case FieldId::HasGps: return bool_is(r.value, m.gps.has_value());
        case FieldId::LongEdge:
        case FieldId::ShortEdge:
        case FieldId::Megapixels: return number_field(r, e, shown_number(p, *id));
        case FieldId::Aspect: {
            const auto key = aspect_key(p);
            return choice_is(r.op, !key.empty() && key == needle(r.value));
        }
        case FieldId::Edited: return bool_is(r.value, p.is_edited());
        case FieldId::Cropped: {
            const auto& g = p.develop->crop.geometry;
            return bool_is(r.value, g.rect != geom::Rect{0, 0, 1, 1} || g.angle != 0);
        }
        case FieldId::Treatment: {
            const bool mono = p.develop->treatment == develop::settings::Treatment::Bw;
            return choice_is(r.op, (mono ? "monochrome" : "color") == needle(r.value));
        }
        case FieldId::Sharpness: {
            std::optional<double> s;
            if (p.analysis) s = p.analysis->sharpness.get();
            return number_field(r, e, s);
        }
        case FieldId::BestOfGroup:
            return bool_is(r.value, p.analysis && (!p.analysis->group || p.analysis->best));
    }
    return false;
}

bool rule_matches(const Rule& rule, Eval& e) {
    if (const auto* g = rule.as_group()) return combine(g->group, e);
    return field_matches(*rule.as_field(), e);
}

bool any_relative(const RuleSet& set) {
    for (const auto& r : set.rules) {
        if (const auto* g = r.as_group()) {
            if (any_relative(g->group)) return true;
        } else if (const auto* f = r.as_field(); f->op == "inLast" || f->op == "notInLast") {
            return true;
        }
    }
    return false;
}

void collect_albums(const RuleSet& set, std::vector<model::AlbumId>& out) {
    for (const auto& r : set.rules) {
        if (const auto* g = r.as_group()) {
            collect_albums(g->group, out);
        } else if (const auto* f = r.as_field(); f->field == "album") {
            if (auto id = album_rule_id(f->value)) out.push_back(*id);
        }
    }
}

template <class Name>
bool names_test(std::string_view op, std::span<const Name> names, std::string_view needle) {
    if (op == "isNotEmpty") return std::any_of(names.begin(), names.end(), [](const auto& n) { return !is_blank(n); });
    if (op == "isEmpty") return std::all_of(names.begin(), names.end(), [](const auto& n) { return is_blank(n); });
    if (op == "notContains")
        return std::none_of(names.begin(), names.end(),
                            [&](const auto& n) { return text_op("contains", n, needle); });
    if (names.empty()) return false;
    if (op == "is") {
        for (const auto& n : names) {
            const std::string lower = base::to_lower(n);
            if (catalog::detail::trim_white(lower) == needle) return true;
            std::size_t start = 0;
            while (true) {
                const auto bar = lower.find('|', start);
                const std::string_view piece =
                    std::string_view(lower).substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                if (catalog::detail::trim_white(piece) == needle) return true;
                if (bar == std::string::npos) break;
                start = bar + 1;
            }
        }
        return false;
    }
    if (op.size() == 2) return false;
    return std::any_of(names.begin(), names.end(), [&](const auto& n) { return text_op(op, n, needle); });
}

}  // namespace

bool text_op(std::string_view op, std::string_view haystack, std::string_view needle) {
    const std::string h = lower_trimmed(haystack);
    if (op == "is") return h == needle;
    if (op == "isNot") return h != needle;
    if (op == "isEmpty") return h.empty();
    if (op == "isNotEmpty") return !h.empty();
    if (op == "contains" || op == "notContains") {
        const bool contains = op == "contains";
        for (const auto word : catalog::detail::split_white(needle)) {
            const bool found = h.find(word) != std::string::npos;
            if (contains ? !found : found) return false;
        }
        return true;
    }
    if (op == "startsWith") return std::string_view(h).starts_with(needle);
    if (op == "endsWith") return std::string_view(h).ends_with(needle);
    return false;
}

bool names_op(std::string_view op, std::span<const std::string> names, std::string_view needle) {
    return names_test(op, names, needle);
}

bool names_op(std::string_view op, std::span<const std::string_view> names, std::string_view needle) {
    return names_test(op, names, needle);
}

bool num_op(std::string_view op, bool has, const nlohmann::json& value, double x) {
    if (op == "between") {
        if (!value.is_array() || value.size() != 2 || !has) return false;
        const auto a = number(value[0]), b = number(value[1]);
        if (!a || !b) return false;
        return std::min(*a, *b) <= x && x <= std::max(*a, *b);
    }
    const auto n = number(value);
    if (!has || !n) return op == "isNot" && !has;
    if (op == "is") return std::abs(x - *n) < 1e-6;
    if (op == "isNot") return std::abs(x - *n) >= 1e-6;
    if (op == "gte") return x >= *n - 1e-9;
    if (op == "lte") return x <= *n + 1e-9;
    if (op == "gt") return x > *n;
    if (op == "lt") return x < *n;
    return false;
}

namespace {

// A rule's date bound: the rule date, or the trimmed text when it is none.
std::string date_bound(const nlohmann::json& v) {
    if (!v.is_string()) return {};
    const auto& s = v.get_ref<const std::string&>();
    if (auto d = rule_date(s)) return *d;
    return std::string(catalog::detail::trim_white(s));
}

}  // namespace

bool date_op(std::string_view op, const nlohmann::json& value, std::optional<std::string_view> date,
             std::string_view now) {
    if (op == "isEmpty") return !date;
    if (!date) return op == "notInLast";
    const std::string_view d = *date;
    if (op == "is" || op == "after" || op == "before") {
        if (!value.is_string()) return false;
        const std::string r = date_bound(value);
        if (r.empty()) return false;
        if (op == "is") return d.starts_with(r);
        if (op == "after") return d > r && !d.starts_with(r);
        return d < r;
    }
    if (op == "between") {
        if (!value.is_array() || value.size() != 2) return false;
        const std::string lo = date_bound(value[0]), hi = date_bound(value[1]);
        return std::string_view(lo) <= d && (d <= hi || d.starts_with(hi));
    }
    if (op == "inLast" || op == "notInLast") {
        std::optional<double> amount;
        nlohmann::json unit = nullptr;
        if (value.is_object()) {
            const auto n = value.find("n");
            if (n == value.end()) return false;
            amount = number(*n);
            if (const auto u = value.find("unit"); u != value.end()) unit = *u;
        } else {
            amount = number(value);
        }
        const auto secs = unit_secs(unit);
        if (!amount || !secs) return false;
        const double span = *amount * static_cast<double>(*secs);
        if (!(span > 0)) return false;
        // Ten thousand years of 365.25 days reach past every date a text can hold.
        const auto shift = static_cast<std::int64_t>(std::min(span, 315'576'000'000.0));
        const auto cutoff = dates::shift_iso(now, -shift);
        if (!cutoff) return op == "inLast";
        return op == "inLast" ? d >= *cutoff : d < *cutoff;
    }
    return false;
}

bool RuleSet::matches(const Photo& photo, const CatalogContext& catalog) const {
    Eval e{photo, catalog, std::nullopt, std::nullopt};
    return combine(*this, e);
}

bool RuleSet::matches(const Photo& photo, const CatalogContext& catalog, std::string_view now) const {
    const detail::BorrowedNow fixed(now);
    Eval e{photo, catalog, now, std::nullopt};
    return combine(*this, e);
}

bool Rule::matches(const Photo& photo, const CatalogContext& catalog) const {
    Eval e{photo, catalog, std::nullopt, std::nullopt};
    return rule_matches(*this, e);
}

bool RuleSet::depends_on_now() const { return any_relative(*this); }

std::vector<model::AlbumId> RuleSet::albums_tested() const {
    std::vector<model::AlbumId> out;
    collect_albums(*this, out);
    return out;
}

}  // namespace zorva::catalog::rules
