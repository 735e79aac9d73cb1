// The four panels: ids, labels, permissions, size limits and the default arrangement.

#include "zorva/ui/docking/docking.h"

namespace zorva::ui::docking {

namespace {

// Both arrays are indexed by the numeric value of Panel, so their entries must keep the order of
// its enumerators.
constexpr std::array<std::string_view, 4> PANEL_IDS{"canvas", "library", "tools", "presets"};
constexpr std::array<std::string_view, 4> PANEL_LABELS{"Photos", "Library", "Tools", "Presets"};

Node single_tab(Panel panel) { return model::tabs<Panel>({panel}, 0); }

}  // namespace

std::string_view panel_id(Panel panel) { return PANEL_IDS[static_cast<std::size_t>(panel)]; }

std::string_view panel_label(Panel panel) { return PANEL_LABELS[static_cast<std::size_t>(panel)]; }

// The inverse of panel_id. The match is exact, so "Canvas" with a capital letter is refused.
std::expected<Panel, std::string> parse_panel(std::string_view text) {
    for (const Panel p : PANELS)
        if (panel_id(p) == text) return p;
    return std::unexpected("Unknown panel: " + std::string(text));
}

model::Permissions permissions(Panel panel) {
    if (panel == Panel::Canvas) return {false, false, false, false};
    return {};
}

// The first number is the least width and the third the greatest. set_widths repeats the Library
// and Tools ranges as its own literals, so a change here has to be made there too.
SizeLimits panel_limits(Panel panel) {
    constexpr float NONE = quarn::ui::layout::geometry::MAX_EXTENT;
    switch (panel) {
        case Panel::Canvas: return {360, 160, NONE, NONE};
        case Panel::Library: return {200, 120, 480, NONE};
        case Panel::Tools:
        case Panel::Presets: return {250, 120, 520, NONE};
    }
    return {};
}

Node split(SizeKind kind, float value, Node first, Node second) {
    return model::split<Panel>(SplitAxis::Horizontal, SplitSize{kind, value}, std::move(first), std::move(second));
}

Workspace Workspace::standard() {
    // The three side panels have fixed widths and the canvas takes what is left. In an area 1200
    // wide, separators aside, that is 1200 - 268 - 270 - 300 = 362, just above its least width of
    // 360.
    Workspace w;
    w.layout.root = split(SizeKind::FixedFirst, 268, single_tab(Panel::Library),
                          split(SizeKind::FixedSecond, 270,
                                split(SizeKind::FixedSecond, 300, single_tab(Panel::Canvas), single_tab(Panel::Presets)),
                                single_tab(Panel::Tools)));
    return w;
}

}  // namespace zorva::ui::docking
