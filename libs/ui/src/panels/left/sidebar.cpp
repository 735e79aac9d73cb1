/*
 * Holds the order and the hidden and collapsed flags of the sidebar's sections, and turns them
 * into JSON and back. A layout built here lists each section once: duplicates are dropped or
 * refused while reading, and sections the input leaves out are appended at the end. There are two
 * ways in, a lenient one for the codec, which skips what it can't use, and a strict one that
 * answers with the first error. Moves are worked out on the visible order, while the hidden
 * sections keep their places in the same list.
 */
#include "zorva/ui/panels/left/sidebar.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "zorva/json/codec.h"
#include "zorva/json/value_dump.h"

namespace zorva::ui::sidebar {
namespace {

// The section's enum value is the index into these three tables, and from_id also pairs this one
// with ALL_SECTIONS, so all must keep the same order. The ids are written to JSON as well: after
// renaming one, a stored entry with the old id is skipped and its section comes back at the end
// with default flags.
constexpr std::array<std::string_view, 5> IDS{"albums", "local", "byDate", "folders", "keywords"};
// translated
constexpr std::array<std::string_view, 5> TITLES{"Albums", "Local", "By Date", "Folders", "Keywords"};
// translated
constexpr std::array<std::string_view, 5> EMPTY_HINTS{"No albums yet", "No folders to browse", "No photos yet",
                                                      "No imported folders yet", "No keywords yet"};

// A missing member or one of another type counts as false, which suits the lenient reader; the
// strict one checks the flags itself.
bool is_true(const nlohmann::json& element, const char* key) {
    const auto it = element.find(key);
    return it != element.end() && it->is_boolean() && it->get<bool>();
}

// An element's id: itself when a string, else its string "id" member; none otherwise.
const nlohmann::json* id_in(const nlohmann::json& element) {
    // The result points into the element and lives no longer than it does.
    if (element.is_string()) return &element;
    if (element.is_object())
        if (auto it = element.find("id"); it != element.end() && it->is_string()) return &*it;
    return nullptr;
}

// Every section without an entry goes to the end in default order, shown and expanded.
void append_missing(SidebarLayout& layout) {
    for (auto section : ALL_SECTIONS)
        if (!layout.holds(section)) layout.entries.push_back({false, false, section});
}

}  // namespace

bool SidebarLayout::holds(SidebarSection section) const {
    return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.section == section; });
}

std::string_view id_of(SidebarSection section) { return IDS[static_cast<std::size_t>(section)]; }
std::string_view title_of(SidebarSection section) { return TITLES[static_cast<std::size_t>(section)]; }
std::string_view empty_hint_of(SidebarSection section) { return EMPTY_HINTS[static_cast<std::size_t>(section)]; }

std::optional<SidebarSection> from_id(std::string_view id) {
    for (std::size_t i = 0; i < IDS.size(); ++i)
        if (IDS[i] == id) return ALL_SECTIONS[i];
    return std::nullopt;
}

std::string ids() { return fmt::format("{}", fmt::join(IDS, "|")); }

SidebarLayout::SidebarLayout() {
    for (auto section : ALL_SECTIONS) entries.push_back({false, false, section});
}

// Never fails. The list "local", 7, "local", "albums" gives Local, Albums, then By Date, Folders
// and Keywords: the number names no section, the repeated id is skipped, and the rest are
// appended.
SidebarLayout SidebarLayout::from(const nlohmann::json& value) {
    SidebarLayout layout;
    if (!value.is_array()) return layout;
    // The constructor has filled in the default order; it must go, or each section in the input
    // would look like a duplicate.
    layout.entries.clear();
    for (const auto& element : value) {
        const nlohmann::json* id = id_in(element);
        if (!id) continue;
        const auto section = from_id(id->get_ref<const std::string&>());
        if (!section || layout.holds(*section)) continue;
        const bool object = element.is_object();
        layout.entries.push_back({object && is_true(element, "hidden"), object && is_true(element, "collapsed"), *section});
    }
    append_missing(layout);
    return layout;
}

// Same result as the lenient reader for good input, but the first bad element ends it with a
// message that quotes the element or names the section. Sections left out are no error, nor are
// unknown members of an object.
std::expected<SidebarLayout, std::string> SidebarLayout::parse(const nlohmann::json& value) {
    using std::unexpected;
    if (!value.is_array())
        return unexpected(fmt::format("`sidebar` must be a list of sections ({}), not {}", ids(), zorva::json::dump_text(value)));
    SidebarLayout layout;
    layout.entries.clear();
    for (const auto& element : value) {
        const nlohmann::json* id = id_in(element);
        if (!id)
            return unexpected(fmt::format("`sidebar`: {} names no section (an id, or {{id, hidden, collapsed}})",
                                          zorva::json::dump_text(element)));
        const auto& name = id->get_ref<const std::string&>();
        const auto section = from_id(name);
        if (!section) return unexpected(fmt::format("`sidebar`: unknown section `{}` ({})", name, ids()));
        if (layout.holds(*section)) return unexpected(fmt::format("`sidebar`: `{}` is listed twice", name));
        SectionState entry{false, false, *section};
        // The pointers lead into the entry being built, so a flag that is absent or null just
        // keeps its false.
        for (auto [key, flag] : {std::pair{"hidden", &entry.hidden}, std::pair{"collapsed", &entry.collapsed}}) {
            // A plain string has no members to look up, so it takes the not-found path and leaves
            // both flags off.
            const auto it = element.is_object() ? element.find(key) : element.end();
            if (it == element.end() || it->is_null()) continue;
            if (!it->is_boolean())
                return unexpected(fmt::format("`sidebar`: `{}` of `{}` must be true or false, not {}", key, name, zorva::json::dump_text(*it)));
            *flag = it->get<bool>();
        }
        layout.entries.push_back(entry);
    }
    append_missing(layout);
    return layout;
}

// Only ever collapses: sections not named keep their state, and unknown ids have no effect.
void SidebarLayout::adopt_collapsed(const std::vector<std::string>& ids) {
    for (auto& entry : entries)
        if (std::find(ids.begin(), ids.end(), id_of(entry.section)) != ids.end()) entry.collapsed = true;
}

std::vector<SidebarSection> SidebarLayout::shown() const {
    std::vector<SidebarSection> out;
    for (const auto& entry : entries)
        if (!entry.hidden) out.push_back(entry.section);
    return out;
}

// Returns whether anything changed that the user could notice; otherwise the list is left as it
// was. No target, or one without an entry, means the end.
bool SidebarLayout::move_before(SidebarSection section, std::optional<SidebarSection> before) {
    if (before == section) return false;
    const auto copy = entries;
    const auto shown_before = shown();
    SectionState moved{false, false, section};
    // Taken out before the target is looked up, since erasing would make an iterator found earlier
    // invalid.
    if (auto it = std::ranges::find(entries, section, &SectionState::section); it != entries.end()) {
        moved = *it;
        entries.erase(it);
    }
    auto at = before ? std::ranges::find(entries, *before, &SectionState::section) : entries.end();
    entries.insert(at, moved);
    // A visible section that only jumped over hidden ones is put back. With Albums, a hidden Local
    // and By Date, moving Albums before By Date gives Local, Albums, By Date, which looks the
    // same, so the old order returns. A hidden section is judged by the full list instead.
    if ((!moved.hidden && shown() == shown_before) || entries == copy) {
        entries = copy;
        return false;
    }
    return true;
}

bool SidebarLayout::move_by(SidebarSection section, bool up) {
    const auto list = shown();
    const auto it = std::ranges::find(list, section);
    if (it == list.end()) return false;
    const auto i = static_cast<std::size_t>(it - list.begin());
    // Neighbours are taken from the visible order, so one step always passes a section the user
    // can see.
    if (up) return i > 0 && move_before(section, list[i - 1]);
    if (i + 1 >= list.size()) return false;
    // Moving down means going before the section after next. In A, B, C, moving A down puts it
    // before C, while B has nothing after C and goes to the end.
    return move_before(section, i + 2 < list.size() ? std::optional(list[i + 2]) : std::nullopt);
}

}  // namespace zorva::ui::sidebar

namespace zorva::json {

void Codec<ui::sidebar::SidebarLayout>::write(Writer& w, const ui::sidebar::SidebarLayout& v) {
    w.begin_array();
    for (const auto& e : v.entries) {
        w.begin_object();
        w.key("id");
        w.string(ui::sidebar::id_of(e.section));
        w.key("hidden");
        w.boolean(e.hidden);
        w.key("collapsed");
        w.boolean(e.collapsed);
        w.end_object();
    }
    w.end_array();
}

Result<void> Codec<ui::sidebar::SidebarLayout>::read(Source& s, ui::sidebar::SidebarLayout& out) {
    auto value = s.take_value();
    if (!value) return fail(value.error());
    // Only unreadable JSON is an error; a readable value of the wrong shape still yields a usable
    // layout.
    out = ui::sidebar::SidebarLayout::from(*value);
    return {};
}

}  // namespace zorva::json
