#pragma once
// The sidebar's section headers: folding, the count while folded, the create buttons, the
// sections menu, and reordering by dragging a header (the chip under the pointer, the drop
// mark and the move it sends).

#include <cstdint>
#include <optional>
#include <span>

#include "zorva/ui/panels/left/sidebar_scope.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/left/sidebar.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::left {

inline constexpr float HEADER_HEIGHT = 34;

// A section as the list drew it this frame.
struct SectionRecord {
    std::uint64_t count = 0;
    float header_top = 0, bottom = 0;  // the bottom: after the body, or after the header when folded
    sidebar::SidebarSection section = sidebar::SidebarSection::Albums;
    bool expanded = true;
};

struct HeaderOutcome {
    bool expanded = true;
    bool toggled = false;
};

// `sticky` for the copy pinned under the list's top edge.
HeaderOutcome section_header(const SidebarScope& scope, kit::Ui& ui, sidebar::SidebarSection section, kit::Rect rect,
                             std::uint64_t count, bool sticky);
// The sections menu; without a section (the title strip's) only the list and the reset entry.
void sections_menu(const SidebarScope& scope, kit::Ui& menu, std::optional<sidebar::SidebarSection> section);
// Once a frame after the panels: the dragged section's chip, or the end of its drag.
void section_drag_feedback(const SidebarScope& scope, kit::Context& ctx);
// In the list after its sections: the drop mark and the move sent on release.
void section_drop(const SidebarScope& scope, kit::Ui& ui, kit::Rect clip, std::span<const SectionRecord> records);

}  // namespace zorva::ui::panels::left
