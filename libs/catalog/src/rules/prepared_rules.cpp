/*
 * Decides whether photos satisfy a set of rules, joining single field tests with All, Any or None
 * through nested groups. FieldTest does the rule's share of the work in its constructor and then
 * tests photos against what it stored. PreparedRules builds a tree of such tests up front and
 * walks it for each photo, while matches_once builds a test when it reaches a rule and drops it
 * straight after. Both go through the same FieldTest; they differ in when the present for relative
 * dates is found, before the tree is built or at the first rule that needs it.
 */
#include "rules/prepared_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "query/folded_search.h"
#include "rules/field_ids.h"
#include "rules/needle.h"
#include "rules/operator_tests.h"
#include "utf8_scan.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/catalog_context.h"
#include "zorva/catalog/rules/evaluate.h"
#include "zorva/catalog/rules/fields.h"

namespace zorva::catalog::rules::detail {
namespace {

using model::Photo;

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
        // The blank depends on the position, not on whether out is still empty: "", "b" gives "
        // b", and "a", "", "b" gives "a", two blanks, "b".
        if (!first) out += ' ';
        out += p;
        first = false;
    }
    return out;
}

// Keywords and people are joined into locals first because the array holds views, and those
// strings must live until the last join. A photo without a copy name still fills its slot with an
// empty piece, so its text ends in a blank.
std::string searchable_text(const Photo& p) {
    const auto& m = p.meta;
    const std::string keywords = join_blank(m.keywords);
    const std::string people = join_blank(p.people());
    const std::array<std::string_view, 14> pieces{p.file_name, m.title,    m.caption, m.camera,  m.lens,
                                                  m.location,  m.city,     m.state,   m.country, m.alt_text,
                                                  p.format,    keywords,   people,    p.copy_name ? std::string_view(*p.copy_name) : std::string_view()};
    return join_blank(pieces);
}

// Applied to the rule's text and to the photo's path alike, so that a\b and a/b compare as the
// same path.
std::string with_slashes(std::string_view s) {
    std::string out(s);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Meant for the three size fields: whatever isn't an edge is computed as megapixels. Edges are
// rounded to whole pixels, megapixels are not: 6016 by 4016 gives 6016, 4016 and 24.160256.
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
    // Written as negated comparisons so that a NaN side is turned away too. The empty key stands
    // for a photo without a usable size.
    if (!(w > 0) || !(h > 0)) return {};
    // The sides may differ by 1% of the longer one: 1000 by 995 is off by 5, within 10, and
    // square; 1000 by 980 is off by 20 and landscape.
    if (std::abs(w - h) <= 0.01 * std::max(w, h)) return "square";
    return w > h ? "landscape" : "portrait";
}

// A rule value that is no boolean matches neither the yes photos nor the no photos. The rule's
// operator plays no part here.
bool yes_no(BoolValue value, bool photo) {
    if (value == BoolValue::NotABoolean) return false;
    return (value == BoolValue::Yes) == photo;
}

// An empty date counts as missing. The view points into the photo's own string, so it must not
// outlive the photo.
std::optional<std::string_view> date_of(const std::optional<std::string>& d) {
    if (d && !d->empty()) return *d;
    return std::nullopt;
}

// The table is indexed by the enum's value, so fields() has to keep the order of FieldId.
Kind::Tag kind_of(FieldId id) { return fields()[static_cast<std::size_t>(id)].kind.tag(); }

}  // namespace

// One field rule, read once.
class FieldTest {
public:
    // Stores what matches will need for this one field. The first switch takes the fields whose
    // value is read in a special way, the second reads the rest by their kind. Both must agree
    // with the switch in matches, which dereferences the optionals without asking whether they
    // were filled.
    FieldTest(const Rule::Field& r, std::string_view now) {
        id_ = field_id(r.field);
        // With an unknown field the test matches no photo, whatever the operator, and reads()
        // reports nothing.
        if (!id_) return;
        is_ = r.op == "is";
        const Op op = op_of(r.op);
        switch (*id_) {
            case FieldId::Extension: {
                const std::string n = needle(r.value);
                // Leading dots are dropped, so ".jpg" and "jpg" give the same test; a needle that
                // is empty or all dots becomes the empty text.
                const auto dots = n.find_first_not_of('.');
                text_.emplace(op, dots == std::string::npos ? std::string() : n.substr(dots));
                return;
            }
            case FieldId::FilePath: {
                // Two forms are kept: path_whole_, trimmed, serves Contains and NotContains, and
                // text_ serves the other operators with the untrimmed path_. op_ is stored so that
                // matches can choose between them.
                path_ = with_slashes(needle(r.value));
                path_whole_.emplace(std::string(catalog::detail::trim_white(path_)));
                op_ = op;
                text_.emplace(op, path_);
                return;
            }
            case FieldId::ShutterSpeed: number_.emplace(op, shutter_value(r.value)); return;
            case FieldId::CopyrightStatus: status_ = model::parse_copyright_status(needle(r.value)); return;
            case FieldId::Album: album_ = album_rule_id(r.value); return;
            default: break;
        }
        switch (kind_of(*id_)) {
            case Kind::Text: text_.emplace(op, needle(r.value)); return;
            case Kind::Keywords: names_.emplace(r.op, needle(r.value)); return;
            case Kind::Number: number_.emplace(op, r.value); return;
            // The present is handed on for relative operators alone, which is why matches_once may
            // pass an empty one for the others.
            case Kind::Date: date_.emplace(op, r.value, DateTest::relative(op) ? now : std::string_view()); return;
            case Kind::Choice: needle_ = needle(r.value); return;
            case Kind::Bool: yes_no_ = bool_value(r.value); return;
            case Kind::Album: return;
        }
    }

    // Each case uses the member that the constructor filled for the same field, so a new field
    // needs a case here and a matching way of being read there. The catalog supplies what the
    // photo doesn't hold itself: label names, album contents and stacks.
    bool matches(const Photo& p, const query::CatalogContext& catalog) const {
        if (!id_) return false;
        const auto& m = p.meta;
        switch (*id_) {
            case FieldId::Rating: return number_->holds(true, p.rating);
            case FieldId::Flag: {
                const auto key = choice_key(p.flag);
                // The two flags also answer to a second spelling: a photo whose key is "pick"
                // equals the needles "pick" and "picked".
                const bool eq = key == needle_ || (key == "pick" && needle_ == "picked") ||
                                (key == "reject" && needle_ == "rejected");
                return choice(eq);
            }
            case FieldId::Label: {
                bool eq = label_key(p.label) == needle_;
                // A label can be found by its own key or by the name the catalog gives it. That
                // name is lower-cased here, so "To Print" equals the needle "to print". Photos
                // without a label have no second name to try.
                if (!eq && p.label) {
                    const auto custom = catalog.label_name(*p.label);
                    eq = custom && base::to_lower(*custom) == needle_;
                }
                return choice(eq);
            }
            case FieldId::Text: return text_->holds(searchable_text(p));
            // If the rule's value gave no album id, no photo is in it: "is" fails and every other
            // operator holds.
            case FieldId::Album: return choice(album_ && catalog.album_contains(*album_, p));
            case FieldId::VirtualCopy: return yes_no(yes_no_, p.copy_of.has_value());
            case FieldId::CopyName: return text_->holds(p.copy_name ? std::string_view(*p.copy_name) : "");
            case FieldId::Stacked: return yes_no(yes_no_, catalog.in_stack(p.id));
            case FieldId::FileName: return text_->holds(p.file_name);
            case FieldId::Extension: return text_->holds(p.extension());
            case FieldId::FilePath: {
                // A photo whose source isn't a file is tested with an empty path.
                const auto* file = p.source.as_file();
                const std::string path = with_slashes(file ? std::string_view(file->path) : std::string_view());
                // The whole needle, blanks included, is one piece of the path.
                if (op_ == Op::Contains)
                    return !path_whole_->text.empty() && query::detail::contains_lowered(path, *path_whole_);
                // A needle of blanks alone is empty once trimmed. It is then contained in no path
                // and not contained in every path, so the two operators remain exact opposites.
                if (op_ == Op::NotContains)
                    return path_whole_->text.empty() || !query::detail::contains_lowered(path, *path_whole_);
                return text_->holds(path);
            }
            case FieldId::Kind: return choice(choice_key(p.kind) == needle_);
            case FieldId::Format: return text_->holds(p.format);
            case FieldId::Duration: {
                // A duration that is missing or not finite is passed on as no value, with 0 merely
                // filling the argument.
                const bool has = p.duration && std::isfinite(p.duration->get());
                return number_->holds(has, has ? p.duration->get() : 0);
            }
            case FieldId::CaptureDate: return date_->holds(date_of(p.captured));
            case FieldId::ImportDate: return date_->holds(date_of(p.imported));
            case FieldId::EditDate: return date_->holds(date_of(p.edited));
            case FieldId::Keywords: return names_->holds(std::span<const model::CompactText>(m.keywords));
            case FieldId::KeywordCount: return number_->holds(true, static_cast<double>(p.keyword_count()));
            case FieldId::Person: {
                // The list is kept in a local because the span below just views it.
                const auto people = p.people();
                return names_->holds(std::span<const std::string_view>(people));
            }
            case FieldId::PersonCount: return number_->holds(true, static_cast<double>(p.people().size()));
            case FieldId::Title: return text_->holds(m.title);
            case FieldId::Caption: return text_->holds(m.caption);
            case FieldId::AltText: return text_->holds(m.alt_text);
            case FieldId::Creator: return text_->holds(m.creator);
            case FieldId::Copyright: return text_->holds(m.copyright);
            case FieldId::CopyrightStatus: return choice(status_ && *status_ == m.copyright_status);
            case FieldId::Camera: return text_->holds(m.camera);
            case FieldId::Lens: return text_->holds(m.lens);
            case FieldId::FocalLength: return number_->holds(m.focal_mm.has_value(), m.focal_mm.value_or(0));
            case FieldId::Aperture: return number_->holds(m.aperture.has_value(), m.aperture.value_or(0));
            case FieldId::ShutterSpeed: {
                // The photo stores its shutter speed as text, which is parsed at each test; text
                // that can't be parsed counts as no value.
                const auto secs = model::parse_shutter_seconds(m.shutter);
                return number_->holds(secs.has_value(), secs.value_or(0));
            }
            case FieldId::Iso: return number_->holds(m.iso.has_value(), m.iso.value_or(0));
            case FieldId::Location: {
                // The four place parts are tested as one joined text, whereas City, State and
                // Country each test a single part.
                const std::array<std::string_view, 4> parts{m.location, m.city, m.state, m.country};
                return text_->holds(join_blank(parts));
            }
            case FieldId::City: return text_->holds(m.city);
            case FieldId::State: return text_->holds(m.state);
            case FieldId::Country: return text_->holds(m.country);
            case FieldId::HasGps: return yes_no(yes_no_, m.gps.has_value());
            case FieldId::LongEdge:
            case FieldId::ShortEdge:
            case FieldId::Megapixels: {
                const auto x = shown_number(p, *id_);
                return number_->holds(x.has_value(), x.value_or(0));
            }
            case FieldId::Aspect: {
                const auto key = aspect_key(p);
                // A photo without a usable size has no aspect, so "is" fails for it and every
                // other operator holds, even if the needle is empty.
                return choice(!key.empty() && key == needle_);
            }
            case FieldId::Edited: return yes_no(yes_no_, p.is_edited());
            case FieldId::Cropped: {
                // Any rectangle other than the full frame counts, and so does a turn alone: the
                // full rectangle with an angle of 2 is cropped.
                const auto& g = p.develop->crop.geometry;
                return yes_no(yes_no_, g.rect != geom::Rect{0, 0, 1, 1} || g.angle != 0);
            }
            case FieldId::Treatment: {
                // There are two outcomes: every treatment other than Bw reads as "color".
                const bool mono = p.develop->treatment == develop::settings::Treatment::Bw;
                return choice((mono ? "monochrome" : "color") == needle_);
            }
            case FieldId::Sharpness: {
                const bool has = p.analysis.has_value();
                return number_->holds(has, has ? p.analysis->sharpness.get() : 0);
            }
            case FieldId::BestOfGroup:
                // An analysed photo that belongs to no group counts as the best one. In a group
                // its best mark decides, and a photo without analysis is a no.
                return yes_no(yes_no_, p.analysis && (!p.analysis->group || p.analysis->best));
        }
        return false;
    }

    query::detail::Reads reads() const { return id_ ? query::detail::reads_of(*id_) : query::detail::Reads{}; }

private:
    // "is" answers the equality, every other operator its negation.
    bool choice(bool equal) const { return is_ ? equal : !equal; }

    // Empty when the rule names an unknown field; matches and reads both check it first.
    std::optional<FieldId> id_;
    bool is_ = false;
    // Set for file path rules alone; elsewhere it stays Other and isn't read.
    Op op_ = Op::Other;
    std::string needle_;
    // Which of the following members hold something depends on the field; the rest keep their
    // defaults.
    std::optional<TextTest> text_;
    std::optional<NamesTest> names_;
    std::optional<NumberTest> number_;
    std::optional<DateTest> date_;
    BoolValue yes_no_ = BoolValue::NotABoolean;
    std::optional<model::AlbumId> album_;
    std::optional<model::CopyrightStatus> status_;
    std::string path_;
    std::optional<query::detail::Needle> path_whole_;
};

bool any_relative(std::span<const Rule> rules) {
    for (const auto& r : rules) {
        // A rule is either a group or a field rule, so what isn't a group is read as a field. A
        // group without relative dates must not end the loop, since a later rule may still have
        // one.
        if (const auto* g = r.as_group()) {
            if (any_relative(g->group.rules)) return true;
        } else if (const auto* f = r.as_field(); DateTest::relative(op_of(f->op))) {
            return true;
        }
    }
    return false;
}

PreparedRules::PreparedRules(const RuleSet& set, std::optional<std::string_view> now)
    : PreparedRules(set.mode, set.rules, now) {}

namespace {

// The present of relative dates: the given one, else the clock's when a rule needs it.
std::string present_for(std::span<const Rule> rules, std::optional<std::string_view> now) {
    // A given present wins and the rules aren't searched. Without one, the empty string returned
    // means that no rule will ask for it.
    if (now) return std::string(*now);
    return any_relative(rules) ? rules::now() : std::string();
}

}  // namespace

// The string from present_for is a temporary that lives until the delegated constructor returns,
// so the view in Present holds while the whole tree is built. The Present wrapper also picks the
// private constructor; a bare string would select this one again and recurse without end.
PreparedRules::PreparedRules(Match mode, std::span<const Rule> rules, std::optional<std::string_view> now)
    : PreparedRules(mode, rules, Present{present_for(rules, now)}) {}

// Subgroups get the same present, so one tree judges all its relative dates against a single
// moment.
PreparedRules::PreparedRules(Match mode, std::span<const Rule> rules, Present now) : mode_(mode) {
    nodes_.reserve(rules.size());
    for (const auto& r : rules) {
        // Exactly one of the two pointers is set; matches and reads take a node without a group to
        // have a field.
        Node node;
        if (const auto* g = r.as_group())
            node.group = std::unique_ptr<const PreparedRules>(new PreparedRules(g->group.mode, g->group.rules, now));
        else
            node.field = std::make_unique<const FieldTest>(*r.as_field(), now.text);
        nodes_.push_back(std::move(node));
    }
}

namespace {

// The present of a single evaluation: looked up only when a relative date needs it.
struct LazyPresent {
    std::optional<std::string_view> fixed;
    std::optional<std::string> looked_up;

    // The clock is asked once and its answer kept, so all rules of one evaluation share a moment,
    // nested groups included. The view returned points into this object when the clock was used,
    // so it must not outlive it.
    std::string_view get() {
        if (fixed) return *fixed;
        if (!looked_up) looked_up = rules::now();
        return *looked_up;
    }
};

bool combine_once(Match mode, std::span<const Rule> rules, const Photo& photo, const query::CatalogContext& catalog,
                  LazyPresent& now) {
    // The algorithms below stop as soon as the answer is settled, so later rules are neither read
    // nor able to cause a clock lookup.
    const auto holds = [&](const Rule& r) {
        if (const auto* g = r.as_group()) return combine_once(g->group.mode, g->group.rules, photo, catalog, now);
        const auto& f = *r.as_field();
        return FieldTest(f, DateTest::relative(op_of(f.op)) ? now.get() : std::string_view()).matches(photo, catalog);
    };
    switch (mode) {
        // Without rules, All and None hold and Any fails. PreparedRules::matches uses the same
        // algorithms and so gives the same answers.
        case Match::All: return std::all_of(rules.begin(), rules.end(), holds);
        case Match::Any: return std::any_of(rules.begin(), rules.end(), holds);
        case Match::None: return std::none_of(rules.begin(), rules.end(), holds);
    }
    // Reached just for a mode outside the named values.
    return false;
}

}  // namespace

bool matches_once(Match mode, std::span<const Rule> rules, const Photo& photo, const query::CatalogContext& catalog,
                  std::optional<std::string_view> now) {
    LazyPresent present{now, std::nullopt};
    return combine_once(mode, rules, photo, catalog, present);
}

// Defined here because deleting a FieldTest needs its full definition, which the header merely
// announces.
PreparedRules::~PreparedRules() = default;
PreparedRules::PreparedRules(PreparedRules&&) noexcept = default;

bool PreparedRules::matches(const Photo& photo, const query::CatalogContext& catalog) const {
    // The order of the rules is kept in nodes_, so a cheap rule placed first can spare the later
    // ones.
    const auto holds = [&](const Node& n) { return n.group ? n.group->matches(photo, catalog) : n.field->matches(photo, catalog); };
    switch (mode_) {
        case Match::All: return std::all_of(nodes_.begin(), nodes_.end(), holds);
        case Match::Any: return std::any_of(nodes_.begin(), nodes_.end(), holds);
        case Match::None: return std::none_of(nodes_.begin(), nodes_.end(), holds);
    }
    return false;
}

// Adds up the reads of the whole tree, though matches may stop early, because which rules are
// reached differs from photo to photo.
query::detail::Reads PreparedRules::reads() const {
    query::detail::Reads r;
    for (const auto& n : nodes_) r.add(n.group ? n.group->reads() : n.field->reads());
    return r;
}

}  // namespace zorva::catalog::rules::detail
