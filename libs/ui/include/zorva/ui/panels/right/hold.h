#pragma once
// The right panel's scroll area and the place it holds: while the Keywords box above the
// Keyword List grows or shrinks with its top scrolled out of view, the pass is drawn again
// with the offset moved by the change, so the list stays where it was on screen.

#include <cstdint>
#include <functional>
#include <string_view>

#include "zorva/ui/kit/ui.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::right {

// Temporary-memory entries (never saved).
inline constexpr std::string_view SCROLL_ID = "right-scroll-id";          // kit::Id of the area
inline constexpr std::string_view SCROLL_OFFSET = "right-scroll-offset";  // float: the offset the frame began at
inline constexpr std::string_view SCROLL_HOLD = "right-scroll-hold";      // ScrollHold
inline constexpr std::string_view KEYWORDS_BOX_HEIGHT = "kw-box-height";  // BoxHeight
// A move of the scroll offset by `delta`, for the pass after pass `pass` only.
struct ScrollHold {
    float delta = 0;
    std::uint64_t pass = 0;
};
// The height of the Keywords box in pass `pass`.
struct BoxHeight {
    float height = 0;
    std::uint64_t pass = 0;
};
// Why a pass is thrown away to keep the list in place.
inline constexpr std::string_view HOLD_REASON = "the Keyword List holds its place";
// The key of the keyword entry field: while it has keyboard focus nothing moves.
inline constexpr std::string_view KEYWORD_FIELD = "field:keyword";

// The panel's scroll area, `height` high, never shrinking, with `content` inside: a hold
// asked for in the pass before moves its offset before anything is laid out.
void held_scroll_area(kit::Ui& ui, float height, const std::function<void(kit::Ui&)>& content);
// The folding Keywords box with `box` inside, then `list`; asks for the hold and a redraw
// when the box changed height out of the user's sight.
void hold_list_in_place(const ViewScope& scope, kit::Ui& ui, const std::function<void(kit::Ui&)>& box,
                        const std::function<void(kit::Ui&)>& list);

}  // namespace zorva::ui::panels::right
