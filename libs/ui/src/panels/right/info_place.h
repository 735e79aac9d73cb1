#pragma once
// The Info tab's rows about where the photo was taken and where its file is: the GPS field,
// the map row with "Fill Location", and the availability line.

#include "zorva/ui/kit/ui.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::catalog::model {
struct Meta;
struct Photo;
}  // namespace zorva::catalog::model
namespace zorva::ui::theme {
struct Tokens;
}

namespace zorva::ui::panels::right::info_place {

// "GPS" over a one-line edit of "lat, lon"; the trimmed text goes to "photo.setMeta" when
// the edit loses focus with a changed text, a failure shown in a short toast.
void gps_field(const ViewScope& scope, kit::Ui& ui, const catalog::model::Meta& meta);
// The position with "Show on Map", then "Fill Location".
void map_rows(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, double lat, double lon);
// Whether the original is offline and a smart preview stands in, for a photo with a file.
void availability(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const catalog::model::Photo& photo);

}  // namespace zorva::ui::panels::right::info_place
