#pragma once
// The order and state of the library sidebar's five sections, kept in the UI state under
// "sidebar". Every layout holds each section exactly once.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/describe.h"
#include "zorva/json/error.h"

namespace zorva::ui::sidebar {

enum class SidebarSection : std::uint8_t { Albums, Local, ByDate, Folders, Keywords };

inline constexpr std::array<SidebarSection, 5> ALL_SECTIONS{SidebarSection::Albums, SidebarSection::Local,
                                                            SidebarSection::ByDate, SidebarSection::Folders,
                                                            SidebarSection::Keywords};

// "albums", "local", "byDate", "folders", "keywords".
std::string_view id_of(SidebarSection section);
// Its English title and the hint its empty body shows (both translated where shown).
std::string_view title_of(SidebarSection section);
std::string_view empty_hint_of(SidebarSection section);
// The section whose id is exactly `id`.
std::optional<SidebarSection> from_id(std::string_view id);
// The five ids in default order joined by "|", as error messages list them.
std::string ids();

struct SectionState {
    bool hidden = false;
    bool collapsed = false;
    SidebarSection section = SidebarSection::Albums;
    friend bool operator==(const SectionState&, const SectionState&) = default;
};

struct SidebarLayout {
    std::vector<SectionState> entries;  // in drawing order

    // The five sections in their default order, shown and expanded.
    SidebarLayout();

    // The lenient reader: never fails. A non-array gives the default; an element without a
    // usable id, with an unknown id or naming a section again is skipped; a flag counts only
    // when it is true; sections not named follow in default order.
    static SidebarLayout from(const nlohmann::json& value);
    // The strict reader, for a layout a caller hands in: the same form, but anything the
    // lenient reader would skip is refused with its reason.
    static std::expected<SidebarLayout, std::string> parse(const nlohmann::json& value);

    // The older stored form, a list of collapsed section ids: each named section becomes
    // collapsed; other ids are ignored.
    void adopt_collapsed(const std::vector<std::string>& ids);

    // Whether the section has an entry.
    bool holds(SidebarSection section) const;

    // The sections not hidden, in layout order.
    std::vector<SidebarSection> shown() const;
    // Moves the section in front of `before` (to the end without one); false when nothing
    // changed, also when only its place among hidden sections would.
    bool move_before(SidebarSection section, std::optional<SidebarSection> before);
    // One place up or down among the shown sections; false at either end or when hidden.
    bool move_by(SidebarSection section, bool up);

    friend bool operator==(const SidebarLayout&, const SidebarLayout&) = default;
};

}  // namespace zorva::ui::sidebar

namespace zorva::json {

// [{"id": "albums", "hidden": false, "collapsed": false}, …]; read by SidebarLayout::from.
template <>
struct Codec<ui::sidebar::SidebarLayout> {
    static void write(Writer& w, const ui::sidebar::SidebarLayout& v);
    static Result<void> read(Source& s, ui::sidebar::SidebarLayout& out);
};

}  // namespace zorva::json
