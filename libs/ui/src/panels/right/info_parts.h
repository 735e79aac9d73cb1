#pragma once
// What the Info tab's sources share: labels at a given size, the fields' caption style, and
// the pending text of a field being edited.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::right::info_parts {

// `text` (as given) at `size` points (0: the current font) in `colour`, listed as a label; wrapped at the available
// width, or kept to one line cut with "…" (the whole text then shows on hover).
kit::Response sized_label(kit::Ui& ui, std::string_view text, float size, kit::Color32 colour, bool one_line);
// A field's caption: 11.5 points in `text_weak`; `translated` as given.
void caption(kit::Ui& ui, std::string_view translated);
// A row at least `height` high: `text` on one line, cut where the `button` (`button_side`
// square, at the row's right, centred) begins; without a button the text takes the row.
void text_and_button(kit::Ui& ui, std::string_view text, float size, kit::Color32 colour, float height,
                     float button_side, const std::function<void(kit::Ui&)>& button);

// What a field holds while it is edited: the text typed so far, the text it started from,
// and the photos the edit was begun for. The photos are kept because the active photo or the
// selection may change before the edit ends, and what was typed belongs to the first ones.
struct Pending {
    std::string text;
    std::string began_with;
    std::vector<catalog::model::PhotoId> targets;
};
// The pending text held under `id`, copied (drawing may move the toolkit's memory).
std::optional<Pending> pending_of(const kit::Context& ctx, kit::Id id);
// While `editing`, keeps `text` under `id`: with the start text and photos of `held`, or, when
// the edit begins now, `value` and the photos a command without "ids" works on now. Otherwise
// the pending text goes.
void keep_pending(const ViewScope& scope, kit::Context& ctx, kit::Id id, const std::optional<Pending>& held,
                  const std::string& text, std::string_view value, bool editing);
// "photo.setMeta" with `key`: `text`, unless the edit leaves the text as it was. When the
// photos the edit began for (`held`) are no longer the command's targets, they are named with
// "ids", and `text` is compared with what the field started from rather than with `value`.
// None when nothing was sent, else the command's failure message or nothing.
std::optional<std::optional<std::string>> commit_meta(const ViewScope& scope, const std::optional<Pending>& held,
                                                      std::string_view key, const std::string& text,
                                                      std::string_view value);

}  // namespace zorva::ui::panels::right::info_parts
