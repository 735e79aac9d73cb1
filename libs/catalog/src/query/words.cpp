/*
 * Turns one search word into a test on a photo. The SearchWord constructor splits the folded word
 * at its first colon and, for a known key, picks a Test along with the operand it needs. After
 * that, matches() switches on the Test and uses just that operand, while reads() names parts of a
 * photo the test depends on. The two free functions at the end build such an object for a single
 * photo and drop it again.
 */
#include "zorva/catalog/query/words.h"

#include <algorithm>
#include <cmath>

#include "decimal.h"
#include "model/ascii.h"
#include "query/folded_search.h"
#include "query/search_word.h"
#include "utf8_scan.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/text.h"

namespace zorva::catalog::query {
namespace detail {
namespace {

using model::detail::equal_ignoring_ascii_case;

// One leading sign is taken as the operator: ">3" gives op '>' and n 3. Without a sign, op keeps
// the default of Comparison. A number that parse_decimal refuses gives nullopt, which the
// constructor turns into Test::Never.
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

// An op other than '<' and '>' means equality, here within 1e-9 so that rounding in the typed
// number does no harm.
bool compare_f64(double x, const Comparison& c) {
    if (c.op == '<') return x < c.n;
    if (c.op == '>') return x > c.n;
    return std::abs(x - c.n) < 1e-9;
}

// The typed number is narrowed to float first. A stored 2.8f widens to about 2.79999995, so
// compared as doubles "f:2.8" would miss it and "f:<2.8" would find it.
bool compare_f32(float x, const Comparison& c) {
    const auto n = static_cast<float>(c.n);
    if (c.op == '<') return x < n;
    if (c.op == '>') return x > n;
    return x == n;
}

// Any other value counts as no, the empty one too: "edited:maybe" finds the photos without edits.
bool yes(std::string_view v) { return v == "yes" || v == "true"; }

// Whether base::to_lower(text) equals `lower`, copying only texts that are not ASCII.
bool lowered_equals(std::string_view text, const Needle& lower) {
    // Lowering can change a non-ASCII text's length, so the size test below holds only for ASCII.
    // There, equal sizes turn the prefix test into a test of equality.
    if (!is_ascii(text)) return base::to_lower(text) == lower.text;
    return lower.ascii && text.size() == lower.text.size() && starts_ascii_lower(text, lower.text);
}

}  // namespace

// The name is trimmed and lowered once, here, so that named_in() can be called for many photos
// without repeating it.
PersonName::PersonName(std::string_view name) : wanted_(base::to_lower(catalog::detail::trim_white(name))) {}

bool PersonName::named_in(const model::Photo& photo) const {
    if (photo.meta.regions.empty()) return false;
    for (const auto person : photo.people())
        if (lowered_equals(person, wanted_)) return true;
    return false;
}

// `folded` is the folded form of `word`. The key and value below are views into folded_, not into
// the parameter, which has been moved from. Only the first colon splits: "name:a:b" looks for
// "a:b".
SearchWord::SearchWord(std::string_view word, std::string folded) : folded_(std::move(folded)) {
    const std::string_view f = folded_.text;
    const auto colon = f.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view key = f.substr(0, colon);
    const std::string_view value = f.substr(colon + 1);
    // A value that is no number makes the word match nothing, instead of turning it into a text
    // search.
    const auto compared = [&](Test test) {
        const auto c = comparison(value);
        if (!c) return Test::Never;
        comparison_ = *c;
        return test;
    };
    // Fills needle_, which matches() dereferences unchecked for the name, lens and camera tests;
    // those tests must be set through here.
    const auto looked_for = [&](Test test) {
        needle_.emplace(std::string(value));
        return test;
    };
    if (key == "rating" || key == "stars") {
        test_ = compared(Test::Rating);
    } else if (key == "iso") {
        test_ = compared(Test::Iso);
    } else if (key == "f" || key == "aperture") {
        test_ = compared(Test::Aperture);
    } else if (key == "focal") {
        test_ = compared(Test::Focal);
    } else if (key == "kw" || key == "keyword") {
        test_ = Test::Keyword;
        keyword_.emplace(value);
    } else if (key == "who" || key == "person") {
        test_ = Test::Person;
        person_.emplace(value);
    } else if (key == "flag") {
        // An unknown flag name becomes Never, so flag_ is set whenever matches() dereferences it.
        flag_ = model::parse_flag(value);
        test_ = flag_ ? Test::Flag : Test::Never;
    } else if (key == "label" || key == "color") {
        test_ = Test::Label;
        value_ = value;
    } else if (key == "type" || key == "kind") {
        test_ = Test::Kind;
        value_ = value;
    } else if (key == "date") {
        // The date is compared as typed: stored times carry an upper-case "T", which
        // folding would have turned into "t".
        test_ = Test::Date;
        // The colon is looked up again in the typed word, as folding may have moved it.
        // "date:2026-08-14T10" keeps its "T10" this way.
        const auto raw_colon = word.find(':');
        value_ = raw_colon == std::string_view::npos ? value : word.substr(raw_colon + 1);
    } else if (key == "name" || key == "file") {
        test_ = looked_for(Test::Name);
    } else if (key == "lens") {
        test_ = looked_for(Test::Lens);
    } else if (key == "camera") {
        test_ = looked_for(Test::Camera);
    } else if (key == "edited") {
        test_ = Test::Edited;
        yes_ = yes(value);
    } else if (key == "copy" || key == "virtual") {
        test_ = Test::Copy;
        yes_ = yes(value);
    }
}

// Must stay in step with matches(): a new Test that looks at one of these parts needs its own
// case, or it falls to the default and names none.
Reads SearchWord::reads() const {
    switch (test_) {
        case Test::Text: return Reads::search_texts();
        case Test::Iso:
        case Test::Aperture:
        case Test::Focal: return {Part::Numbers};
        case Test::Keyword: return {Part::Keywords};
        case Test::Person: return {Part::Regions};
        case Test::Date: return {Part::Captured};
        case Test::Name: return {Part::FileName};
        case Test::Lens: return {Part::Lens};
        case Test::Camera: return {Part::Camera};
        default: return {};
    }
}

bool SearchWord::matches(const model::Photo& photo) const {
    const auto& m = photo.meta;
    switch (test_) {
        case Test::Never: return false;
        case Test::Rating: return compare_f64(photo.rating, comparison_);
        // A photo without the value fails whatever the operator, so "iso:<400" leaves out photos
        // with no ISO. Aperture and focal length work the same way.
        case Test::Iso: return m.iso && compare_f64(*m.iso, comparison_);
        case Test::Aperture: return m.aperture && compare_f32(*m.aperture, comparison_);
        case Test::Focal: return m.focal_mm && compare_f32(*m.focal_mm, comparison_);
        case Test::Keyword:
            return std::any_of(m.keywords.begin(), m.keywords.end(),
                               [&](const std::string& k) { return keyword_->holds(k); });
        case Test::Person: return person_->named_in(photo);
        case Test::Flag: return *flag_ == photo.flag;
        case Test::Label:
            return photo.label &&
                   equal_ignoring_ascii_case(json::Codec<model::ColorLabel>::name_of(*photo.label), value_);
        case Test::Kind: return equal_ignoring_ascii_case(json::Codec<model::MediaKind>::name_of(photo.kind), value_);
        // A prefix test: "date:2026-08" finds every photo captured in that month, and an empty
        // value finds every photo that has a capture date.
        case Test::Date: return photo.captured && std::string_view(*photo.captured).starts_with(value_);
        case Test::Name: return contains_folded(photo.file_name, *needle_);
        case Test::Lens: return contains_folded(m.lens, *needle_);
        case Test::Camera: return contains_folded(m.camera, *needle_);
        case Test::Edited: return yes_ == photo.is_edited();
        case Test::Copy: return yes_ == photo.copy_of.has_value();
        case Test::Text: break;
    }
    // Only Test::Text gets here. It searches for the whole folded word, including any colon in it.
    const PhotoText text{.file_name = photo.file_name,
                         .title = m.title,
                         .caption = m.caption,
                         .camera = m.camera,
                         .lens = m.lens,
                         .location = m.location,
                         .format = photo.format,
                         .keywords = m.keywords};
    return text_matches(text, folded_);
}

}  // namespace detail

// Prepares the name on each call; to test many photos, build one detail::PersonName and reuse it.
bool has_person(const model::Photo& photo, std::string_view name) { return detail::PersonName(name).named_in(photo); }

bool token_matches(const model::Photo& photo, std::string_view word, std::string_view folded) {
    return detail::SearchWord(word, std::string(folded)).matches(photo);
}

}  // namespace zorva::catalog::query
