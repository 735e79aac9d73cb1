/*
 * Keeps the order of the sidebar's sections with their hidden and collapsed flags, and moves them
 * to and from JSON. Reading is lenient: SidebarLayout::from turns any JSON value into a layout
 * that holds each section exactly once, so the codec's read fails only when no value can be taken
 * from the source. Writing emits the entries in their current order, which from restores.
 */
#include "zorva/ui/sidebar.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "zorva/json/codec.h"

namespace zorva::ui::sidebar {
namespace {

// Position matters: id_of indexes by the enum's numeric value and from_id carries the same index
// into ALL_SECTIONS, so the three orders must agree.
constexpr std::array<std::string_view, 5> IDS{"albums", "local", "byDate", "folders", "keywords"};

bool is_true(const nlohmann::json& element, const char* key) {
    const auto it = element.find(key);
    return it != element.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::string_view id_of(SidebarSection section) { return IDS[static_cast<std::size_t>(section)]; }

std::optional<SidebarSection> from_id(std::string_view id) {
    for (std::size_t i = 0; i < IDS.size(); ++i)
        if (IDS[i] == id) return ALL_SECTIONS[i];
    return std::nullopt;
}

SidebarLayout::SidebarLayout() {
    for (auto section : ALL_SECTIONS) entries.push_back({false, false, section});
}

SidebarLayout SidebarLayout::from(const nlohmann::json& value) {
    SidebarLayout layout;
    if (!value.is_array()) return layout;
    layout.entries.clear();
    const auto taken = [&](SidebarSection s) {
        return std::any_of(layout.entries.begin(), layout.entries.end(), [&](const auto& e) { return e.section == s; });
    };
    for (const auto& element : value) {
        const nlohmann::json* id = nullptr;
        if (element.is_string()) {
            id = &element;
        } else if (element.is_object()) {
            if (auto it = element.find("id"); it != element.end() && it->is_string()) id = &*it;
        }
        if (!id) continue;
        const auto section = from_id(id->get_ref<const std::string&>());
        // The first mention of a section wins. ["folders", {"id":"local","hidden":true},
        // "folders"] yields folders, then a hidden local, and the loop below appends albums,
        // byDate and keywords with both flags off.
        if (!section || taken(*section)) continue;
        const bool object = element.is_object();
        layout.entries.push_back({object && is_true(element, "hidden"), object && is_true(element, "collapsed"), *section});
    }
    for (auto section : ALL_SECTIONS)
        if (!taken(section)) layout.entries.push_back({false, false, section});
    return layout;
}

// Only switches the flag on: sections not named in ids keep the state they had, and unknown ids
// match nothing.
void SidebarLayout::adopt_collapsed(const std::vector<std::string>& ids) {
    for (auto& entry : entries)
        if (std::find(ids.begin(), ids.end(), id_of(entry.section)) != ids.end()) entry.collapsed = true;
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
    out = ui::sidebar::SidebarLayout::from(*value);
    return {};
}

}  // namespace zorva::json
