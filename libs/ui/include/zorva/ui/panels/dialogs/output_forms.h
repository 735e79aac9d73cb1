#pragma once
// The Contact Sheet PDF and Export Slideshow forms: their page or file options, with a
// summary line of what the confirm will make.

#include <cstddef>
#include <string>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::print::contact_sheet {
struct Options;
}
namespace zorva::engine::slideshow_export {
struct ExportSettings;
}

namespace zorva::ui::panels::dialogs {

void contact_sheet_body(const ViewScope& scope, kit::Ui& ui, print::contact_sheet::Options& options);
// "{n} selected photos · {pages} pages" (never singular).
std::string contact_sheet_summary(std::size_t photos, std::size_t columns, std::size_t rows);

void slideshow_export_body(const ViewScope& scope, kit::Ui& ui, engine::slideshow_export::ExportSettings& settings);
// "m:ss" of a show `seconds` long: the total rounded to whole seconds, then split.
std::string show_length(double seconds);
// "{n} photos in view · {slides} slides · m:ss".
std::string slideshow_summary(std::size_t photos, std::size_t slides, double seconds);

}  // namespace zorva::ui::panels::dialogs
