// The settings column for one frame, top to bottom: the photo count, templates, layout
// style, the middle sections, page setup, page, page options, resolution and the colour rows.

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/print_view/settings_parts.h"
#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/session.h"
#include "zorva/print/template.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/print_view/settings.h"
#include "zorva/ui/state/runtime.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::print_view {

namespace {

namespace layout = print::layout;
using nlohmann::json;
using parts::set_print;

// By language, in the order of `Locale`.
constexpr std::array<i18n::Counted, i18n::Locale::COUNT> PHOTO_COUNT_WORDS = {{
    {"{} photo", "{} photos", "{} photos"},
    {"{} 张照片", "{} 张照片", "{} 张照片"},
    {"{} 張照片", "{} 張照片", "{} 張照片"},
    {"{}枚", "{}枚", "{}枚"},
    {"{} foto", "{} fotos", "{} fotos"},
    {"{} foto", "{} fotos", "{} fotos"},
    {"{} Foto", "{} Fotos", "{} Fotos"},
    {"Фото: {}", "Фото: {}", "Фото: {}"},
    {"{} photo", "{} photos", "{} photos"},
    {"Фото: {}", "Фото: {}", "Фото: {}"},
    {"Zdjęcia: {}", "Zdjęcia: {}", "Zdjęcia: {}"},
    {"fotografií: {}", "fotografií: {}", "fotografií: {}"},
    {"{} foto", "{} foto", "{} foto"},
    {"ფოტო: {}", "ფოტო: {}", "ფოტო: {}"},
}};

// translated
constexpr std::array<std::string_view, 4> STYLE_LABELS{"Single", "Contact", "Package", "Custom"};
// Indexed by the numeric value of `layout::Style` and by the picked button, so this order must
// match both the enum and the labels above.
constexpr std::array<std::string_view, 4> STYLE_NAMES{"singleImage", "contactSheet", "picturePackage", "customPackage"};
// translated
constexpr std::array<std::string_view, 2> ORIENTATION_LABELS{"Portrait", "Landscape"};
// Follows the numeric values of `layout::Orientation` in the same way.
constexpr std::array<std::string_view, 2> ORIENTATION_NAMES{"portrait", "landscape"};
// translated
constexpr std::array<std::string_view, 4> MARGIN_LABELS{"Left", "Right", "Top", "Bottom"};
// translated
constexpr std::array<std::string_view, 3> PAGE_OPTION_LABELS{"Page Numbers", "Page Info", "Crop Marks"};
// Kept in lower case because the combo compares these keys exactly with the output of
// `lowered_paper`.
constexpr std::array<std::string_view, 11> PAPER_KEYS{"a3",      "a4",  "a5",  "letter", "legal", "tabloid",
                                                      "4x6",     "5x7", "8x10", "13x19", "custom"};

constexpr float TEMPLATE_FIELD_WIDTH = 140, PAPER_COMBO_WIDTH = 150, PPI_WIDTH = 96;

// The width the shared text button takes for `label`.
float text_button_width(std::string_view label) {
    // Measures the translated label, as its width varies by language. Size, font and padding have
    // to agree with the shared button, or the template rows below would reserve too much or too
    // little room.
    const kit::Galley g = kit::Galley::layout(i18n::tr(label), {.size = 11.5f, .family = theme::SEMIBOLD_FAMILY});
    return std::max(g.size().x + 18, 37.0f);
}

// Draws the name field with its Save button, then one row per stored template. The field writes
// straight into `view.template_name`, so a half-typed name survives from frame to frame.
void templates(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::PrintView& view) {
    ui.horizontal([&](kit::Ui& line) {
        text_field::TextField field;
        field.key = "field:printTemplateName";
        field.text = &view.template_name;
        field.desired_width = TEMPLATE_FIELD_WIDTH;
        field.hint(i18n::tr("Template name"));
        field.show(line);
        // A name of nothing but white space is not saved. The trimming is for this test only; the
        // command gets the name as typed.
        if (widgets::text_button(line, "printSaveTemplate", "Save", false).clicked() &&
            !base::trim_white(view.template_name).empty())
            parts::run_or_toast(scope, "print.template.save", {{"name", view.template_name}});
    });
    // The names are copied before the rows are drawn, so the loop keeps a steady list even when a
    // click in one row applies or deletes a template.
    std::vector<std::string> names;
    for (const auto& t : scope.session.library.prefs.print_templates) names.push_back(t.name);
    const float buttons = text_button_width("Delete") + text_button_width("Apply");
    for (std::size_t i = 0; i < names.size(); ++i) {
        ui.horizontal([&](kit::Ui& line) {
            // What remains after both buttons and the two gaps between the three items. A narrow
            // column can make this negative, hence the minimum of 1 where it is used; the name is
            // fitted to a single line of that width.
            const float room = line.available_width() - buttons - 2 * line.spacing().x;
            const kit::Galley g = widgets::one_line(names[i], {.size = 13}, std::max(room, 1.0f));
            const kit::Rect at = line.allocate_space({std::max(room, 1.0f), 24});
            line.painter().galley({at.min.x, at.center().y - g.size().y / 2}, g, tokens.text_dim);
            line.ctx().register_widget({line.make_persistent_id(names[i]), kit::Role::Label, names[i], std::nullopt,
                                        false, true, std::nullopt, at});
            // "Apply" then "Delete" against the right edge, Delete the rightmost.
            const bool apply = widgets::text_button(line, fmt::format("printTemplateApply-{}", i), "Apply", false).clicked();
            const bool remove =
                widgets::text_button(line, fmt::format("printTemplateDelete-{}", i), "Delete", false).clicked();
            // Both buttons are laid out before either command runs, so a click on Apply does not
            // leave the row without its Delete button for that frame.
            if (apply) parts::run_or_toast(scope, "print.template.apply", {{"name", names[i]}});
            if (remove) parts::run_or_toast(scope, "print.template.delete", {{"name", names[i]}});
        });
    }
}

// Changes only the letters A to Z, whatever the system locale, so "A4" becomes "a4" and matches
// its entry in the paper list.
std::string lowered_paper(std::string_view key) {
    if (base::ascii_iequals(key, "custom")) return "custom";
    std::string out(key);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void paper_row(const ViewScope& scope, kit::Ui& ui, const layout::PageSetup& page) {
    const std::string current = lowered_paper(page.paper);
    row(ui, "Paper", [&](kit::Ui& line) {
        const std::string shown = paper_label(current);
        // The kit reserves the space and registers it under two descriptions, then ImGui's cursor
        // is moved back to the same spot so that the real combo covers exactly that rectangle.
        const kit::Rect rect = line.allocate_space({PAPER_COMBO_WIDTH, 22});
        widgets::register_widget(line.ctx(), "combo:printPaper", rect);
        line.ctx().register_widget({line.make_persistent_id("combo:printPaper"), kit::Role::ComboBox,
                                    "combo:printPaper", shown, false, true, std::nullopt, rect});
        ImGui::SetCursorScreenPos({rect.min.x, rect.min.y});
        ImGui::SetNextItemWidth(rect.width());
        // Every paper at once, without a scroll bar.
        if (!ImGui::BeginCombo("##printPaper", shown.c_str(), ImGuiComboFlags_HeightLarge)) return;
        // Reached only while the list is open, which is also the only case in which ImGui wants
        // the matching EndCombo. If the stored paper is not among the keys, no entry is marked.
        for (const std::string_view key : PAPER_KEYS) {
            const std::string label = paper_label(key);
            const bool clicked = ImGui::Selectable(label.c_str(), key == current);
            parts::announce_item(line.ctx(), "item:printPaper-" + std::string(key), label, key == current);
            if (clicked) set_print(scope, {{"layout", {{"page", {{"paper", key}}}}}});
        }
        ImGui::EndCombo();
    });
}

// Each control sends just the field that changed, nested by its path in the print settings, and
// does not touch `page` itself.
void page_setup(const ViewScope& scope, kit::Ui& ui, const layout::PageSetup& page, layout::Unit unit) {
    paper_row(scope, ui, page);
    // Width and height belong to custom paper alone. The comparison ignores case, as the paper row
    // does.
    if (base::ascii_iequals(page.paper, "custom")) {
        row(ui, "Size", [&](kit::Ui& line) {
            if (const auto w = length(line, "printCustomW", unit, page.custom_width, 1, 60))
                set_print(scope, {{"layout", {{"page", {{"customWidth", *w}}}}}});
            if (const auto h = length(line, "printCustomH", unit, page.custom_height, 1, 60))
                set_print(scope, {{"layout", {{"page", {{"customHeight", *h}}}}}});
        });
    }
    row(ui, "Orientation", [&](kit::Ui& line) {
        // The enum's number doubles as the index of the highlighted button.
        const auto current = static_cast<std::size_t>(page.orientation);
        if (const auto picked = parts::choices(line, "printOrientation", ORIENTATION_LABELS, current))
            set_print(scope, {{"layout", {{"page", {{"orientation", ORIENTATION_NAMES[*picked]}}}}}});
    });
    // Listed in the order of `MARGIN_LABELS`, since the loop below uses one index for both;
    // swapping entries in one of them would put a label on the wrong side's value.
    const struct {
        std::string_view name, key;
        double value;
    } margins[] = {{"printMarginLeft", "left", page.margins.left},
                   {"printMarginRight", "right", page.margins.right},
                   {"printMarginTop", "top", page.margins.top},
                   {"printMarginBottom", "bottom", page.margins.bottom}};
    for (std::size_t i = 0; i < MARGIN_LABELS.size(); ++i)
        row(ui, MARGIN_LABELS[i], [&](kit::Ui& line) {
            const auto& m = margins[i];
            // The key is made a std::string so that the JSON library reads the inner braces as an
            // object with that name. Editing the left margin to 0.5 sends {"left": 0.5} under
            // "margins".
            if (const auto v = length(line, m.name, unit, m.value, 0, 10))
                set_print(scope, {{"layout", {{"page", {{"margins", {{std::string(m.key), *v}}}}}}}});
        });
}

void page_options(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens,
                  const print::compose::PageStyle& page) {
    ui.label(i18n::tr("Page Options"), tokens.text_dim);
    // Same pairing by index as for the margins: entry i goes with label i.
    const struct {
        std::string_view name, key;
        bool value;
    } options[] = {{"printPageNumbers", "pageNumbers", page.page_numbers},
                   {"printPageInfo", "pageInfo", page.page_info},
                   {"printCropMarks", "cropMarks", page.crop_marks}};
    for (std::size_t i = 0; i < PAGE_OPTION_LABELS.size(); ++i)
        if (const auto b = check(ui, options[i].name, PAGE_OPTION_LABELS[i], options[i].value))
            set_print(scope, {{"page", {{std::string(options[i].key), *b}}}});
}

}  // namespace

std::string photo_count_line(i18n::Locale language, std::uint64_t photos) {
    // The locale is first converted to its inner enum, whose number is the row in the word table.
    // A new language therefore needs its row at the matching place.
    return i18n::counted(language, PHOTO_COUNT_WORDS[static_cast<std::size_t>(static_cast<i18n::Locale::Value>(language))],
                         photos);
}

// `settings` is read-only here: the controls show its values and send their changes as commands.
// What this column writes directly is view state, such as the template name and the page shown.
void settings(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::PrintView& view,
              const print::template_::PrintSettings& settings, std::uint64_t photos) {
    // Tightens the vertical spacing between rows and keeps the horizontal one.
    ui.set_spacing({ui.spacing().x, 5});
    const kit::Color32 strong = tokens.text;
    ui.label(photo_count_line(i18n::language(), photos), tokens.text_weak);

    heading(ui, strong, "Templates");
    templates(scope, ui, tokens, view);

    heading(ui, strong, "Layout Style");
    const auto style = static_cast<std::size_t>(settings.layout.style);
    if (const auto picked = parts::choices(ui, "printStyle", STYLE_LABELS, style)) {
        set_print(scope, {{"layout", {{"style", STYLE_NAMES[*picked]}}}});
        // A new style can spread the photos over a different number of pages, so the preview goes
        // back to the first instead of perhaps pointing past the end.
        view.page = 0;
    }

    heading(ui, strong, "Image Settings");
    parts::image_section(scope, ui, settings);
    heading(ui, strong, "Layout");
    parts::layout_section(scope, ui, tokens, view, settings);
    heading(ui, strong, "Rulers, Grid & Guides");
    parts::guides_section(scope, ui, settings);

    heading(ui, strong, "Page Setup");
    page_setup(scope, ui, settings.layout.page, settings.guides.units);

    heading(ui, strong, "Page");
    row(ui, "Background", [&](kit::Ui& line) {
        if (const auto c = colour(line, "printBackground", settings.page.background))
            set_print(scope, {{"page", {{"background", *c}}}});
    });
    // Page numbers, page info and crop marks are drawn only for these two styles in the preview;
    // package pages do not show them, so the switches are hidden there.
    if (settings.layout.style == layout::Style::SingleImage || settings.layout.style == layout::Style::ContactSheet)
        page_options(scope, ui, tokens, settings.page);

    heading(ui, strong, "Print Job");
    row(ui, "Resolution", [&](kit::Ui& line) {
        // The drag edits a local copy, which is filled from the settings again each frame. A value
        // reaches the job through the command alone, within 72 to 720.
        float ppi = settings.job.ppi;
        if (parts::drag_float(line, "drag:printPpi", ppi, 1, 72, 720, "%.0f ppi", PPI_WIDTH))
            set_print(scope, {{"job", {{"ppi", static_cast<double>(ppi)}}}});
    });
    color_section(scope, ui, tokens, settings);
}

}  // namespace zorva::ui::panels::print_view
