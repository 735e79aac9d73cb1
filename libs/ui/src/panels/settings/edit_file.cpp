// The copy handed to an external editor: its format, bit depth and colour space, written
// straight into the settings record and used the next time a photo goes to that editor.

#include <fmt/format.h>

#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/state/records.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::settings {

namespace {

using state::EditFormat;
using state::EditSpace;

// translated
constexpr Choice<std::uint8_t> DEPTHS[] = {{16, "16-bit"}, {8, "8-bit"}};
// translated
constexpr Choice<EditSpace> SPACES[] = {
    {EditSpace::AdobeRgb, "Adobe RGB"}, {EditSpace::ProPhoto, "ProPhoto"}, {EditSpace::DisplayP3, "P3"}, {EditSpace::Srgb, "sRGB"}};

}  // namespace

void edit_file_rows(kit::Ui& ui, const theme::Tokens& tokens, std::string_view id_base, state::EditFile& file) {
    row(ui, tokens, "", [&](kit::Ui& line) {
        line.set_spacing({4, line.spacing().y});
        const std::string format = fmt::format("{}Format", id_base);
        if (widgets::text_button(line, format + "-0", "PSD", file.format == EditFormat::Psd).clicked())
            file.format = EditFormat::Psd;
        if (widgets::text_button(line, format + "-1", "TIFF", file.format == EditFormat::Tiff).clicked())
            file.format = EditFormat::Tiff;
        line.separator({1, tokens.divider});
        choices(line, fmt::format("{}Depth", id_base), std::span(DEPTHS), file.bitDepth);
    });
    row(ui, tokens, "", [&](kit::Ui& line) {
        line.set_spacing({4, line.spacing().y});
        choices(line, fmt::format("{}Space", id_base), std::span(SPACES), file.colorSpace);
    });
}

}  // namespace zorva::ui::panels::settings
