/*
 * Decides whether a photo's text, names, number or date passes a rule's operator. The constructors
 * read the operator and rule value once, and holds() then tests one photo at a time without
 * changing the object. Rule values that can't be read are remembered as such and make the number
 * and date tests fail rather than throw. The free functions at the end build a test for a single
 * use. Needles must arrive lower-cased, as only the photo's side is lowered here.
 */
#include "rules/operator_tests.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ranges>
#include <utility>
#include <nlohmann/json.hpp>

#include "query/folded_search.h"
#include "utf8_scan.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/catalog/model/compact_text.h"
#include "zorva/catalog/rules/evaluate.h"
#include "zorva/catalog/rules/fields.h"

namespace zorva::catalog::rules {
namespace detail {
namespace {

using query::detail::ends_ascii_lower;
using query::detail::find_ascii_lower;
using query::detail::is_ascii;
using query::detail::starts_ascii_lower;

bool is_blank(std::string_view s) { return catalog::detail::trim_white(s).empty(); }

bool equal_ascii_lower(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && starts_ascii_lower(text, lower);
}

// A rule's date bound: the rule date, or the trimmed text when it is none.
std::string date_bound(const nlohmann::json& v) {
    // A bound that isn't a text becomes empty. That leaves "is", "after" and "before" unreadable
    // but makes "between" open at that end.
    if (!v.is_string()) return {};
    const auto& s = v.get_ref<const std::string&>();
    if (auto d = rule_date(s)) return *d;
    return std::string(catalog::detail::trim_white(s));
}

}  // namespace

Op op_of(std::string_view op) {
    static constexpr std::array<std::pair<std::string_view, Op>, 17> OPS{{
        {"is", Op::Is},
        {"isNot", Op::IsNot},
        {"isEmpty", Op::IsEmpty},
        {"isNotEmpty", Op::IsNotEmpty},
        {"contains", Op::Contains},
        {"notContains", Op::NotContains},
        {"startsWith", Op::StartsWith},
        {"endsWith", Op::EndsWith},
        {"gte", Op::Gte},
        {"lte", Op::Lte},
        {"gt", Op::Gt},
        {"lt", Op::Lt},
        {"between", Op::Between},
        {"after", Op::After},
        {"before", Op::Before},
        {"inLast", Op::InLast},
        {"notInLast", Op::NotInLast},
    }};
    for (const auto& [text, value] : OPS)
        if (text == op) return value;
    // Other is accepted by none of the tests, so a rule with an unknown operator holds for no
    // photo.
    return Op::Other;
}

// ---- text ----

TextTest::TextTest(Op op, std::string needle) : op_(op), needle_(std::move(needle)) {
    // Only the two "contains" operators search word by word; the others use the needle as one
    // piece, spaces included.
    if (op_ == Op::Contains || op_ == Op::NotContains)
        for (const auto word : catalog::detail::split_white(needle_)) words_.emplace_back(word);
}

bool TextTest::holds(std::string_view haystack) const {
    const std::string_view t = catalog::detail::trim_white(haystack);
    const bool ascii = is_ascii(t);
    // The lower-cased haystack, made only for a text that is not ASCII.
    std::string lowered;
    if (!ascii) lowered = base::to_lower(t);
    // Empty for an ASCII text; the two lambdas below read it only on the other path.
    const std::string_view h = lowered;
    const auto equal = [&] { return ascii ? equal_ascii_lower(t, needle_) : h == needle_; };
    const auto found = [&](std::string_view word) {
        return ascii ? find_ascii_lower(t, word) != std::string_view::npos : h.find(word) != std::string_view::npos;
    };
    switch (op_) {
        case Op::Is: return equal();
        case Op::IsNot: return !equal();
        case Op::IsEmpty: return t.empty();
        case Op::IsNotEmpty: return !t.empty();
        case Op::Contains:
        case Op::NotContains: {
            const bool contains = op_ == Op::Contains;
            // Every word must be found for "contains" and every word must be absent for
            // "notContains", in any order. With the needle "red car", the text "red bike" passes
            // neither. A needle without words passes both.
            for (const auto& word : words_)
                if (found(word) != contains) return false;
            return true;
        }
        case Op::StartsWith: return ascii ? starts_ascii_lower(t, needle_) : h.starts_with(needle_);
        case Op::EndsWith: return ascii ? ends_ascii_lower(t, needle_) : h.ends_with(needle_);
        default: return false;
    }
}

// ---- names ----

NamesTest::NamesTest(std::string_view op, std::string needle)
    : op_(op_of(op)),
      two_letters_(op.size() == 2),
      needle_(needle),
      needle_bar_(needle_.find('|') != std::string::npos),
      contains_(Op::Contains, needle),
      text_(op_, std::move(needle)) {}

// Whether the name, lower-cased, or one of its "|" levels equals the needle (each trimmed).
bool NamesTest::piece_is(std::string_view name) const {
    // Lower-casing outside ASCII can change a text's length, so such a name is lowered into a copy
    // before it is split.
    if (!is_ascii(name)) {
        const std::string lowered = base::to_lower(name);
        const auto same = [&](std::string_view piece) { return catalog::detail::trim_white(piece) == needle_; };
        return same(lowered) || std::ranges::any_of(std::views::split(std::string_view(lowered), '|'), [&](auto piece) {
                   return same(std::string_view(piece.begin(), piece.end()));
               });
    }
    const auto same = [&](std::string_view piece) {
        return equal_ascii_lower(catalog::detail::trim_white(piece), needle_);
    };
    // A level holds no "|": a needle with one can only be the whole name, and a needle
    // without one is the whole name only when that is a single level.
    if (needle_bar_) return same(name);
    // Walks the levels in place: for "Places|Paris" and the needle "paris", "Places" fails first
    // and the level after the bar matches.
    std::size_t start = 0;
    while (true) {
        const auto bar = name.find('|', start);
        if (same(name.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start))) return true;
        if (bar == std::string_view::npos) return false;
        start = bar + 1;
    }
}

// Tests all names of a photo together. The emptiness operators and "notContains" are settled
// before the check for an empty list, because a photo without names must pass "isEmpty" and
// "notContains"; the operators after it need at least one name to match.
template <class Name>
bool NamesTest::holds(std::span<const Name> names) const {
    // Blank names count as absent, so a list of only blank names is empty.
    if (op_ == Op::IsNotEmpty) return std::any_of(names.begin(), names.end(), [](const auto& n) { return !is_blank(n); });
    if (op_ == Op::IsEmpty) return std::all_of(names.begin(), names.end(), [](const auto& n) { return is_blank(n); });
    // A name is ruled out only if it contains all words of the needle. This differs from
    // "notContains" on a text, where a single word found is enough to fail.
    if (op_ == Op::NotContains)
        return std::none_of(names.begin(), names.end(), [&](const auto& n) { return contains_.holds(n); });
    if (names.empty()) return false;
    if (op_ == Op::Is) return std::any_of(names.begin(), names.end(), [&](const auto& n) { return piece_is(n); });
    // Two-letter operators other than "is", such as "gt", hold for no name.
    if (two_letters_) return false;
    // One name must pass by itself: "new york" is not contained in the two names "new" and "york".
    return std::any_of(names.begin(), names.end(), [&](const auto& n) { return text_.holds(n); });
}

// The template's body is visible only here, so a further name type needs its own line in this
// list.
template bool NamesTest::holds(std::span<const std::string>) const;
template bool NamesTest::holds(std::span<const std::string_view>) const;
template bool NamesTest::holds(std::span<const model::CompactText>) const;

// ---- numbers ----

NumberTest::NumberTest(Op op, const nlohmann::json& value) : op_(op) {
    if (op_ == Op::Between) {
        // Anything but a pair leaves range_ unset, and "between" then holds for no photo.
        if (!value.is_array() || value.size() != 2) return;
        const auto a = number(value[0]), b = number(value[1]);
        // Sorted, so the bounds 5 and 3 mean the same as 3 and 5.
        if (a && b) range_.emplace(std::min(*a, *b), std::max(*a, *b));
        return;
    }
    n_ = number(value);
}

bool NumberTest::holds(bool has, double x) const {
    if (op_ == Op::Between) return range_ && has && range_->first <= x && x <= range_->second;
    // A photo without a value passes only "isNot", even if the rule's number is unreadable. A
    // photo with a value passes nothing when the rule's number is unreadable.
    if (!has || !n_) return op_ == Op::IsNot && !has;
    const double n = *n_;
    switch (op_) {
        // The tolerance absorbs rounding in stored fractions: 2.7999999 still is 2.8. "isNot" uses
        // the same limit, so for ordinary numbers exactly one of the two holds.
        case Op::Is: return std::abs(x - n) < 1e-6;
        case Op::IsNot: return std::abs(x - n) >= 1e-6;
        // "gte" and "lte" allow a tiny slack at the bound, while "gt", "lt" and "between" compare
        // exactly.
        case Op::Gte: return x >= n - 1e-9;
        case Op::Lte: return x <= n + 1e-9;
        case Op::Gt: return x > n;
        case Op::Lt: return x < n;
        default: return false;
    }
}

// ---- dates ----

DateTest::DateTest(Op op, const nlohmann::json& value, std::string_view now) : op_(op) {
    switch (op_) {
        case Op::Is:
        case Op::After:
        case Op::Before:
            if (!value.is_string()) return;
            low_ = date_bound(value);
            readable_ = !low_.empty();
            return;
        case Op::Between:
            if (!value.is_array() || value.size() != 2) return;
            low_ = date_bound(value[0]);
            high_ = date_bound(value[1]);
            // Set even if both bounds are empty, since an empty bound just leaves its end open.
            // Unlike number bounds, these keep the order in which they were given.
            readable_ = true;
            return;
        case Op::InLast:
        case Op::NotInLast: {
            std::optional<double> amount;
            // Stays null for a bare amount or an object without a unit, which unit_secs reads as
            // days: 30 means the last 30 days, and n 2 with unit "weeks" gives 1,209,600 seconds.
            nlohmann::json unit = nullptr;
            if (value.is_object()) {
                const auto n = value.find("n");
                if (n == value.end()) return;
                amount = number(*n);
                if (const auto u = value.find("unit"); u != value.end()) unit = *u;
            } else {
                amount = number(value);
            }
            const auto secs = unit_secs(unit);
            if (!amount || !secs) return;
            const double span = *amount * static_cast<double>(*secs);
            // Written as a negation so that a NaN span is refused along with zero and negative
            // ones.
            if (!(span > 0)) return;
            // Ten thousand years of 365.25 days reach past every date a text can hold.
            const auto shift = static_cast<std::int64_t>(std::min(span, 315'576'000'000.0));
            cutoff_ = dates::shift_iso(now, -shift);
            readable_ = true;
            return;
        }
        default: return;
    }
}

// Compares dates as ISO texts, whose alphabetical order is their order in time. A missing date
// passes "isEmpty" and "notInLast" only, whether or not the rule's value is readable.
bool DateTest::holds(std::optional<std::string_view> date) const {
    if (op_ == Op::IsEmpty) return !date;
    if (!date) return op_ == Op::NotInLast;
    if (!readable_) return false;
    const std::string_view d = *date;
    switch (op_) {
        // A shorter bound covers its whole period: "2024-05" holds for "2024-05-17T09:30:00".
        case Op::Is: return d.starts_with(low_);
        // The longer text sorts after its own prefix, so without the second condition "2024-05-17"
        // would count as after "2024-05".
        case Op::After: return d > low_ && !d.starts_with(low_);
        case Op::Before: return d < low_;
        // The prefix test takes in the whole last period: up to "2024-05" includes "2024-05-31",
        // although that text sorts after the bound.
        case Op::Between: return std::string_view(low_) <= d && (d <= high_ || d.starts_with(high_));
        case Op::InLast:
        case Op::NotInLast:
            // No cutoff here means the shift went back past the calendar, so every known date lies
            // within the period.
            if (!cutoff_) return op_ == Op::InLast;
            return op_ == Op::InLast ? d >= *cutoff_ : d < *cutoff_;
        default: return false;
    }
}

}  // namespace detail

// Expects the needle already lower-cased, as needle() returns it. For many photos with one rule,
// keeping a TextTest avoids splitting the needle each time.
bool text_op(std::string_view op, std::string_view haystack, std::string_view needle) {
    return detail::TextTest(detail::op_of(op), std::string(needle)).holds(haystack);
}

bool names_op(std::string_view op, std::span<const std::string> names, std::string_view needle) {
    return detail::NamesTest(op, std::string(needle)).holds(names);
}

bool names_op(std::string_view op, std::span<const std::string_view> names, std::string_view needle) {
    return detail::NamesTest(op, std::string(needle)).holds(names);
}

bool num_op(std::string_view op, bool has, const nlohmann::json& value, double x) {
    return detail::NumberTest(detail::op_of(op), value).holds(has, x);
}

// `now` matters only to "inLast" and "notInLast", where the cutoff is computed from it.
bool date_op(std::string_view op, const nlohmann::json& value, std::optional<std::string_view> date,
             std::string_view now) {
    return detail::DateTest(detail::op_of(op), value, now).holds(date);
}

}  // namespace zorva::catalog::rules
