/*
 * Holds the table of fields that rules can test and reads the loosely typed JSON values that rules
 * carry. A field's Kind decides which operators and choices it offers, so a lookup goes from key
 * to FieldInfo and from there through its Kind to the key and label pairs. The value readers
 * accept several spellings of the same thing and report an unreadable value by an empty optional,
 * BoolValue::NotABoolean or a JSON null instead of throwing. The tables are constant and shared by
 * all callers, who get views and pointers into them.
 */
#include "zorva/catalog/rules/fields.h"

#include <array>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "decimal.h"
#include "utf8_scan.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/catalog/model/photo.h"

namespace zorva::catalog::rules {
namespace {

// In these lists the first text is the key that lookups compare and the second the label they
// return. After a key is changed, choice_label finds nothing for a rule value that still uses the
// old one.
constexpr std::array<Named, 3> FLAG_CHOICES{{{"pick", "Picked"}, {"reject", "Rejected"}, {"none", "Unflagged"}}};
constexpr std::array<Named, 6> LABEL_CHOICES{{{"red", "Red"},
                                              {"yellow", "Yellow"},
                                              {"green", "Green"},
                                              {"blue", "Blue"},
                                              {"purple", "Purple"},
                                              {"none", "No Label"}}};
constexpr std::array<Named, 3> KIND_CHOICES{{{"image", "Image"}, {"raw", "Raw"}, {"video", "Video"}}};
constexpr std::array<Named, 3> COPYRIGHT_CHOICES{
    {{"copyrighted", "Copyrighted"}, {"publicDomain", "Public Domain"}, {"unknown", "Unknown"}}};
constexpr std::array<Named, 3> ASPECT_CHOICES{
    {{"landscape", "Landscape (wide)"}, {"portrait", "Portrait (tall)"}, {"square", "Square"}}};
constexpr std::array<Named, 2> TREATMENT_CHOICES{{{"color", "In Color"}, {"monochrome", "Black & White"}}};

// The keys of the text, keywords, number and date lists must also be known to op_of; an unknown
// one becomes Op::Other, for which the operator tests are false.
constexpr std::array<Named, 8> TEXT_OPS{{{"contains", "contains"},
                                         {"notContains", "doesn't contain"},
                                         {"is", "is"},
                                         {"isNot", "isn't"},
                                         {"startsWith", "starts with"},
                                         {"endsWith", "ends with"},
                                         {"isEmpty", "is empty"},
                                         {"isNotEmpty", "isn't empty"}}};
// Shares its keys with the text operators but words two labels for a plural, which is why labels
// are looked up per kind.
constexpr std::array<Named, 6> KEYWORDS_OPS{{{"contains", "contains"},
                                             {"notContains", "doesn't contain"},
                                             {"is", "is"},
                                             {"startsWith", "starts with"},
                                             {"isEmpty", "are empty"},
                                             {"isNotEmpty", "aren't empty"}}};
constexpr std::array<Named, 7> NUMBER_OPS{{{"is", "is"},
                                           {"isNot", "isn't"},
                                           {"gte", "is \u2265"},
                                           {"lte", "is \u2264"},
                                           {"gt", "is >"},
                                           {"lt", "is <"},
                                           {"between", "is between"}}};
constexpr std::array<Named, 7> DATE_OPS{{{"is", "is"},
                                         {"after", "is after"},
                                         {"before", "is before"},
                                         {"between", "is between"},
                                         {"inLast", "is in the last"},
                                         {"notInLast", "isn't in the last"},
                                         {"isEmpty", "is unknown"}}};
constexpr std::array<Named, 2> IS_ISNOT_OPS{{{"is", "is"}, {"isNot", "isn't"}}};
constexpr std::array<Named, 1> BOOL_OPS{{{"is", "is"}}};

using K = Kind;
constexpr K TEXT{K::Text}, KEYWORDS{K::Keywords}, NUMBER{K::Number}, DATE{K::Date}, ALBUM{K::Album},
    BOOL{K::Bool};
// The tag alone doesn't tell which values a choice field allows, so the list travels with it.
constexpr K choice(ChoiceList list) { return K{K::Choice, list}; }

// The order must stay the same as in FieldId, because field_id turns an entry's position straight
// into the enum value: "album" is at index 4, which is FieldId::Album. Insert, move or remove an
// entry in both places at once.
constexpr std::array<FieldInfo, 47> FIELDS{{
    {"rating", "Rating", NUMBER, ""},
    {"flag", "Pick Flag", choice(ChoiceList::Flag), ""},
    {"label", "Color Label", choice(ChoiceList::Label), ""},
    {"text", "Any Searchable Text", TEXT, ""},
    {"album", "Album", ALBUM, "Source"},
    {"virtualCopy", "Virtual Copy", BOOL, "Source"},
    {"copyName", "Copy Name", TEXT, "Source"},
    {"stacked", "In a Stack", BOOL, "Source"},
    {"fileName", "Filename", TEXT, "File"},
    {"extension", "File Extension", TEXT, "File"},
    {"filePath", "File Path", TEXT, "File"},
    {"kind", "File Type", choice(ChoiceList::Kind), "File"},
    {"format", "File Format", TEXT, "File"},
    {"duration", "Video Duration", NUMBER, "File"},
    {"captureDate", "Capture Date", DATE, "Date"},
    {"importDate", "Import Date", DATE, "Date"},
    {"editDate", "Edit Date", DATE, "Date"},
    {"keywords", "Keywords", KEYWORDS, "Keywords & People"},
    {"keywordCount", "Keyword Count", NUMBER, "Keywords & People"},
    {"person", "People", KEYWORDS, "Keywords & People"},
    {"personCount", "People Count", NUMBER, "Keywords & People"},
    {"title", "Title", TEXT, "Description"},
    {"caption", "Caption", TEXT, "Description"},
    {"altText", "Alt Text", TEXT, "Description"},
    {"creator", "Creator", TEXT, "Description"},
    {"copyright", "Copyright", TEXT, "Description"},
    {"copyrightStatus", "Copyright Status", choice(ChoiceList::Copyright), "Description"},
    {"camera", "Camera", TEXT, "Camera Info"},
    {"lens", "Lens", TEXT, "Camera Info"},
    {"focalLength", "Focal Length", NUMBER, "Camera Info"},
    {"aperture", "Aperture", NUMBER, "Camera Info"},
    {"shutterSpeed", "Shutter Speed", NUMBER, "Camera Info"},
    {"iso", "ISO Speed", NUMBER, "Camera Info"},
    {"location", "Location", TEXT, "Location"},
    {"city", "City", TEXT, "Location"},
    {"state", "State / Province", TEXT, "Location"},
    {"country", "Country", TEXT, "Location"},
    {"hasGps", "Has GPS", BOOL, "Location"},
    {"longEdge", "Long Edge", NUMBER, "Size"},
    {"shortEdge", "Short Edge", NUMBER, "Size"},
    {"aspect", "Aspect Ratio", choice(ChoiceList::Aspect), "Size"},
    {"megapixels", "Megapixels", NUMBER, "Size"},
    {"edited", "Has Edits", BOOL, "Develop"},
    {"cropped", "Cropped", BOOL, "Develop"},
    {"treatment", "Treatment", choice(ChoiceList::Treatment), "Develop"},
    {"sharpness", "Focus (assisted culling)", NUMBER, "Assisted Culling"},
    {"bestOfGroup", "Best of Similar Shots", BOOL, "Assisted Culling"},
}};

// Lists the group texts of FIELDS in the order in which they first appear there. A new group must
// be spelled the same in both, since nothing but the text links them.
constexpr std::array<std::string_view, 10> GROUPS{"Source",      "File",        "Date",     "Keywords & People",
                                                  "Description", "Camera Info", "Location", "Size",
                                                  "Develop",     "Assisted Culling"};

std::string_view trimmed(std::string_view s) { return catalog::detail::trim_white(s); }

// True for an empty text as well, so callers fix the length first.
bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Needs digits at `at` and `at + 1`; rule_date checks the shape before it calls this.
int two_digits(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// "dddd-dd-ddTdd:dd:dd" cut after `n` characters.
bool has_date_shape(std::string_view s, std::size_t n) {
    // The caller must pass an `n` of at most 19 that is no more than the length of `s`, as neither
    // index is checked in the loop.
    static constexpr std::string_view PATTERN = "dddd-dd-ddTdd:dd:dd";
    for (std::size_t i = 0; i < n; ++i) {
        const char p = PATTERN[i];
        // A 'd' stands for one digit; other pattern characters must match exactly, including the
        // capital T.
        if (p == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != p) return false;
    }
    return true;
}

// What may follow the seconds: a fraction of 1 to 9 digits, then a zone, each optional.
bool valid_tail(std::string_view tail) {
    if (!tail.empty() && tail.front() == '.') {
        // The count starts at 1 for the dot, so 1 means a dot without digits and 10 is a full
        // nine-digit fraction. ".25" counts 3 and is removed whole before the zone is read.
        std::size_t digits = 1;
        while (digits < tail.size() && tail[digits] >= '0' && tail[digits] <= '9') ++digits;
        if (digits == 1 || digits > 10) return false;
        tail.remove_prefix(digits);
    }
    if (tail.empty()) return true;
    if (tail == "Z" || tail == "z") return true;
    // An offset has exactly the form "+02:00"; "+0200" and "+02" are refused.
    return tail.size() == 6 && (tail[0] == '+' || tail[0] == '-') && all_digits(tail.substr(1, 2)) &&
           tail[3] == ':' && all_digits(tail.substr(4, 2));
}

}  // namespace

// Gives an empty span for a kind without a choice list, so callers can loop over the result
// without asking for the tag first.
std::span<const Named> Kind::choices() const {
    switch (list_) {
        case ChoiceList::Flag: return FLAG_CHOICES;
        case ChoiceList::Label: return LABEL_CHOICES;
        case ChoiceList::Kind: return KIND_CHOICES;
        case ChoiceList::Copyright: return COPYRIGHT_CHOICES;
        case ChoiceList::Aspect: return ASPECT_CHOICES;
        case ChoiceList::Treatment: return TREATMENT_CHOICES;
        case ChoiceList::None: break;
    }
    return {};
}

std::string_view Kind::name() const {
    // Indexed by the tag, so the names must stand in the order of the tag values.
    static constexpr std::array<std::string_view, 7> NAMES{"text", "keywords", "number", "date",
                                                           "album", "choice",   "bool"};
    return NAMES[tag_];
}

std::span<const Named> Kind::ops() const {
    switch (tag_) {
        case Text: return TEXT_OPS;
        case Keywords: return KEYWORDS_OPS;
        case Number: return NUMBER_OPS;
        case Date: return DATE_OPS;
        // An album is picked from a set of values just as a choice is, so both offer only equality
        // and its opposite.
        case Album:
        case Choice: return IS_ISNOT_OPS;
        case Bool: return BOOL_OPS;
    }
    return {};
}

// The same key can read differently per kind: "isEmpty" is "is empty" for text, "are empty" for
// keywords and "is unknown" for dates.
std::optional<std::string_view> Kind::op_label(std::string_view op) const {
    for (const auto& o : ops())
        if (o.key == op) return o.label;
    return std::nullopt;
}

std::span<const FieldInfo> fields() { return FIELDS; }
std::span<const std::string_view> field_groups() { return GROUPS; }

// The pointer leads into the constant table, so it stays valid for the whole run, and its distance
// from the start of fields() is the field's index. Null means an unknown key.
const FieldInfo* field_info(std::string_view key) {
    for (const auto& f : FIELDS)
        if (f.key == key) return &f;
    return nullptr;
}

std::optional<Kind> field_kind(std::string_view key) {
    const auto* f = field_info(key);
    if (!f) return std::nullopt;
    return f->kind;
}

std::optional<std::string_view> field_label(std::string_view key) {
    const auto* f = field_info(key);
    if (!f) return std::nullopt;
    return f->label;
}

// A field with an empty group text gives the same result as an unknown key: none.
std::optional<std::string_view> field_group(std::string_view key) {
    const auto* f = field_info(key);
    if (!f || f->group.empty()) return std::nullopt;
    return f->group;
}

// None covers three cases alike: an unknown field, a field that has no choices, and a value that
// is not among them.
std::optional<std::string_view> choice_label(std::string_view key, std::string_view value) {
    const auto* f = field_info(key);
    if (!f) return std::nullopt;
    for (const auto& c : f->kind.choices())
        if (c.key == value) return c.label;
    return std::nullopt;
}

// Reads a JSON number or a text with photographic affixes: "f/2.8" gives 2.8 and "50 mm" gives 50.
// Null, booleans, arrays and objects give none.
std::optional<double> number(const nlohmann::json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    std::string_view s = trimmed(value.get_ref<const std::string&>());
    while (s.starts_with("f/")) s.remove_prefix(2);
    while (s.ends_with("mm")) s.remove_suffix(2);
    // Trimmed a second time because removing an affix can expose a space, as "50 mm" leaves "50 ".
    return catalog::detail::parse_decimal(trimmed(s));
}

// A missing value counts as yes, so a rule that names only the field and operator asks for true.
// Texts are compared trimmed and without regard to case.
BoolValue bool_value(const nlohmann::json& value) {
    if (value.is_null()) return BoolValue::Yes;
    if (value.is_boolean()) return value.get<bool>() ? BoolValue::Yes : BoolValue::No;
    if (value.is_number()) {
        const double n = value.get<double>();
        // Only exactly 1 and 0 have a meaning; 2 or 0.5 is reported as no boolean rather than
        // taken as true.
        return n == 1 ? BoolValue::Yes : n == 0 ? BoolValue::No : BoolValue::NotABoolean;
    }
    if (value.is_string()) {
        const std::string s = base::to_lower(trimmed(value.get_ref<const std::string&>()));
        if (s == "1" || s == "yes" || s == "true") return BoolValue::Yes;
        if (s == "0" || s == "no" || s == "false") return BoolValue::No;
    }
    return BoolValue::NotABoolean;
}

// A null unit means days, which lets a relative date rule give just an amount. Any other value
// that isn't a text has no unit.
std::optional<std::int64_t> unit_secs(const nlohmann::json& value) {
    if (value.is_null()) return 86'400;
    if (!value.is_string()) return std::nullopt;
    std::string s = base::to_lower(trimmed(value.get_ref<const std::string&>()));
    // Takes off one plural "s", so "Weeks" and "week" both give 604,800.
    if (s.ends_with('s')) s.pop_back();
    if (s == "hour") return 3'600;
    if (s == "day") return 86'400;
    if (s == "week") return 604'800;
    // Months and years are average lengths: a year is 365.25 days of 86,400 seconds, and a month
    // is a twelfth of that. Relative dates therefore don't follow calendar months.
    if (s == "month") return 2'629'800;
    if (s == "year") return 31'557'600;
    return std::nullopt;
}

// Accepts whatever number() reads as a whole number from zero up, so 12 and "12" name the same
// album, while 1.5, -3 and "abc" give none.
std::optional<model::AlbumId> album_rule_id(const nlohmann::json& value) {
    const auto n = number(value);
    if (!n || !std::isfinite(*n) || *n < 0 || std::trunc(*n) != *n) return std::nullopt;
    // This bound is 2^64, the first value that doesn't fit. Converting such a double to the
    // integer type is undefined behaviour, so it is clamped before the cast.
    if (*n >= 18446744073709551616.0) return model::AlbumId{std::numeric_limits<std::uint64_t>::max()};
    return model::AlbumId{static_cast<std::uint64_t>(*n)};
}

// Accepts a date cut off after the year, month, day, hour, minute or second, and returns it at the
// precision given. "2024-05" stays "2024-05", because the date tests compare by prefix and take it
// to mean the whole month.
std::optional<std::string> rule_date(std::string_view text) {
    std::string s(trimmed(text));
    // A space between day and time becomes the T that the shape check and the text comparisons
    // expect.
    if (s.size() > 10 && s[10] == ' ') s[10] = 'T';
    const std::size_t n = s.size();
    bool shaped = false;
    // These are the lengths at which the pattern can end on a whole part, from "2024" with 4 to a
    // full second with 19. A length in between, such as "2024-5", is refused.
    for (std::size_t cut : {4, 7, 10, 13, 16, 19})
        if (n == cut) shaped = has_date_shape(s, cut);
    // Past the seconds, the first 19 characters must be complete and the rest a valid fraction or
    // zone.
    if (n > 19) shaped = has_date_shape(s, 19) && valid_tail(std::string_view(s).substr(19));
    if (!shaped) return std::nullopt;

    // The shape check has only proved these to be digits, so the ranges are tested here, each once
    // the text is long enough to hold that part.
    if (n >= 13 && two_digits(s, 11) > 23) return std::nullopt;
    if (n >= 16 && two_digits(s, 14) > 59) return std::nullopt;
    if (n >= 19 && two_digits(s, 17) > 59) return std::nullopt;

    // The missing month or day is filled in only to let normalize_iso judge the date: "2024" is
    // checked as "2024-01-01". The filled-in text is then dropped.
    const std::string day = n == 4 ? s + "-01-01" : n == 7 ? s + "-01" : s.substr(0, 10);
    if (!dates::normalize_iso(day)) return std::nullopt;
    return s;
}

// Brings a shutter speed rule to seconds, so that the number tests can use it. What can't be read,
// or a number that isn't finite and above zero, becomes null, which number() later reads as no
// value.
nlohmann::json shutter_value(const nlohmann::json& value) {
    const auto one = [](const nlohmann::json& v) -> nlohmann::json {
        if (v.is_string()) {
            const auto secs = model::parse_shutter_seconds(v.get_ref<const std::string&>());
            return secs ? nlohmann::json(*secs) : nlohmann::json(nullptr);
        }
        // An array inside the array of bounds is not a speed.
        if (v.is_array()) return nullptr;
        const auto n = number(v);
        return n && std::isfinite(*n) && *n > 0 ? nlohmann::json(*n) : nlohmann::json(nullptr);
    };
    if (!value.is_array()) return one(value);
    // Converts bound by bound and keeps an unreadable one as null, so the array keeps its length.
    // A "between" rule still finds two entries and then fails on the null one instead of shifting
    // the bounds.
    nlohmann::json out = nlohmann::json::array();
    for (const auto& v : value) out.push_back(one(v));
    return out;
}

}  // namespace zorva::catalog::rules
