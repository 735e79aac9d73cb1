#pragma once
// What the settings column's sections share: sending a partial print setting, the rows of
// text buttons that pick one of a few choices, and the drag values of the toolkit.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/ui/kit/color.h"
#include "zorva/ui/panels/print_view/print_view.h"

namespace zorva::print::template_ {
struct PrintSettings;
}
namespace zorva::ui::kit {
class Context;
class Ui;
}  // namespace zorva::ui::kit
namespace zorva::ui::state {
struct PrintView;
}
namespace zorva::ui::theme {
struct Tokens;
}

namespace zorva::ui::panels::print_view::parts {

inline constexpr double SETTINGS_TOAST_SECONDS = 1.4;

// Runs `id`; a refusal's message shows as a toast. Whether it succeeded.
bool run_or_toast(const ViewScope& scope, std::string_view id, nlohmann::json params);
// "print.set" with a partial settings object.
inline bool set_print(const ViewScope& scope, nlohmann::json patch) { return run_or_toast(scope, "print.set", std::move(patch)); }

// Text buttons named `name` + "-" + index, 3 points apart, the current one selected; the
// index of another one clicked this frame, wrapping onto further lines when the column is
// too narrow. Greyed and inert when not `enabled`.
std::optional<std::size_t> choices(kit::Ui& ui, std::string_view name, std::span<const std::string_view> labels,
                                   std::size_t current, bool enabled = true);

// A drag value registered as `id` (the whole id), showing `format`; true in the frame the
// user changed it. The value is kept within min … max.
bool drag_float(kit::Ui& ui, const std::string& id, float& value, float speed, float min, float max,
                const char* format, float width);
bool drag_int(kit::Ui& ui, const std::string& id, int& value, int min, int max, const char* format, float width);

// The toolkit's last item, an entry of an open drop-down, registered as `id` and listed
// with its text and whether it is the current one.
void announce_item(kit::Context& ctx, const std::string& id, const std::string& text, bool selected);

// The sections of the column's middle.
void image_section(const ViewScope& scope, kit::Ui& ui, const print::template_::PrintSettings& settings);
void layout_section(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::PrintView& view,
                    const print::template_::PrintSettings& settings);
void guides_section(const ViewScope& scope, kit::Ui& ui, const print::template_::PrintSettings& settings);

}  // namespace zorva::ui::panels::print_view::parts
