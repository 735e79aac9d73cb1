// The Info tab: the summary (camera card, preview-only notice, virtual-copy line, rating and
// colour label), then the descriptive fields, file rows, GPS position and the lines about
// culling and availability. It reads the catalog each frame and changes it only by commands.

#include "zorva/ui/panels/right/info.h"

#include <array>

#include <nlohmann/json.hpp>

#include "panels/right/info_parts.h"
#include "panels/right/info_place.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/context_menu/context_menu.h"
#include "zorva/ui/panels/context_menu/entries.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/right/info_texts.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::right {
namespace {

using catalog::model::ColorLabel;
using catalog::model::CompactText;
using catalog::model::Meta;
using catalog::model::Photo;
using nlohmann::json;

struct LabelDot {
    std::string_view name, json;
    ColorLabel label;
    kit::Color32 colour;
};
// translated
constexpr std::array<std::string_view, 5> LABEL_NAMES{"Red", "Yellow", "Green", "Blue", "Purple"};
constexpr std::array<LabelDot, 5> LABEL_DOTS{{
    {LABEL_NAMES[0], "red", ColorLabel::Red, {0xde, 0x48, 0x48, 255}},
    {LABEL_NAMES[1], "yellow", ColorLabel::Yellow, {0xe8, 0xc4, 0x3a, 255}},
    {LABEL_NAMES[2], "green", ColorLabel::Green, {0x58, 0xb0, 0x5c, 255}},
    {LABEL_NAMES[3], "blue", ColorLabel::Blue, {0x48, 0x82, 0xde, 255}},
    {LABEL_NAMES[4], "purple", ColorLabel::Purple, {0x9e, 0x64, 0xd2, 255}},
}};

// A text field of the table: its caption, key, the member of Meta it shows, its rows.
struct FieldRow {
    std::string_view caption, key;
    CompactText Meta::* value;
    std::size_t rows;
};
// translated
constexpr std::array<std::string_view, 12> FIELD_CAPTIONS{
    "Title", "Caption", "Alt Text", "Extended Description", "Copyright", "Rights Usage Terms",
    "Copyright Info URL", "Creator", "Location", "City", "State / Province", "Country",
};
// Before the copyright status, between it and the file rows, and after the capture time.
constexpr std::array<FieldRow, 5> FIELDS_BEFORE_STATUS{{
    {FIELD_CAPTIONS[0], "title", &Meta::title, 1},
    {FIELD_CAPTIONS[1], "caption", &Meta::caption, 2},
    {FIELD_CAPTIONS[2], "altText", &Meta::alt_text, 2},
    {FIELD_CAPTIONS[3], "extendedDescription", &Meta::extended_description, 3},
    {FIELD_CAPTIONS[4], "copyright", &Meta::copyright, 1},
}};
constexpr std::array<FieldRow, 3> FIELDS_AFTER_STATUS{{
    {FIELD_CAPTIONS[5], "usageTerms", &Meta::usage_terms, 2},
    {FIELD_CAPTIONS[6], "copyrightUrl", &Meta::copyright_url, 1},
    {FIELD_CAPTIONS[7], "creator", &Meta::creator, 1},
}};
constexpr std::array<FieldRow, 4> PLACE_FIELDS{{
    {FIELD_CAPTIONS[8], "location", &Meta::location, 1},
    {FIELD_CAPTIONS[9], "city", &Meta::city, 1},
    {FIELD_CAPTIONS[10], "state", &Meta::state, 1},
    {FIELD_CAPTIONS[11], "country", &Meta::country, 1},
}};
// translated
constexpr std::array<std::string_view, 6> ROW_TEXTS{
    "File Name", "File Path", "Captured", "Generated demo photo", "a removed photo", "All Metadata…",
};
constexpr std::string_view NO_TIME = "\u2014";

template <std::size_t N>
void fields(const ViewScope& scope, kit::Ui& ui, const Meta& meta, const std::array<FieldRow, N>& rows) {
    for (const auto& f : rows) meta_field(scope, ui, f.caption, f.key, meta.*f.value, f.rows);
}

void label_row(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const Photo& photo) {
    const auto& catalog = scope.session.library.catalog;
    ui.horizontal([&](kit::Ui& row) {
        row.set_spacing({0, 0});
        for (const auto& dot : LABEL_DOTS) {
            const bool current = photo.label == dot.label;
            auto [rect, r] = row.allocate_exact_size({22, 22}, kit::Sense::click_only());
            widgets::announce(row.ctx(), r, i18n::tr(dot.name));
            widgets::register_widget(row.ctx(), "label:", dot.json, rect);
            row.painter().circle_filled(rect.center(), current || r.hovered() ? 8.0f : 6.5f, dot.colour);
            if (current) row.painter().circle_stroke(rect.center(), 10, {1.5f, tokens.text_strong});
            row.on_hover_text(r, i18n::color_label(catalog, dot.label));
            if (r.clicked()) (void)scope.commands.run_for_user("photo.label", json{{"label", current ? "none" : dot.json}});
        }
        if (photo.label) {
            row.add_space(6);
            info_parts::sized_label(row, catalog.label_name(*photo.label), 0, tokens.text, false);
        }
    });
}

void summary(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const Photo& photo) {
    camera_card(ui, tokens, photo);
    ui.add_space(6);
    if (photo.preview_only) {
        if (widgets::preview_only_notice(ui, "info", *photo.preview_only)) edit::reload_preview_only(scope, ui.ctx(), photo.id);
        ui.add_space(6);
    }
    if (photo.copy_name) {
        const Photo* original = photo.copy_of ? scope.session.library.catalog.find_photo(*photo.copy_of) : nullptr;
        const std::string original_name = original ? original->file_name : std::string(i18n::tr(ROW_TEXTS[4]));
        info_parts::sized_label(ui, info_text::virtual_copy_line(*photo.copy_name, original_name), 0, tokens.text, false);
    }
    ui.add_space(8);
    if (const auto rated = widgets::stars(ui, "info", photo.rating, 20))
        (void)scope.commands.run_for_user("photo.rate", json{{"rating", *rated}});
    ui.add_space(6);
    label_row(scope, ui, tokens, photo);
}

void file_rows(const grid::MenuScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const Photo& photo) {
    info_parts::caption(ui, i18n::tr(ROW_TEXTS[0]));
    info_parts::text_and_button(ui, photo.file_name, 0, tokens.text_strong, 22, 20, [&](kit::Ui& b) {
        if (widgets::icon_button(b, "infoRename", icons::Icon::Pencil, false, true, "Rename…", 20, 20).clicked())
            (void)scope.commands.run_for_user("dialog.rename", json::object());
    });
    ui.add_space(4);

    info_parts::caption(ui, i18n::tr(ROW_TEXTS[1]));
    const auto* file = photo.source.as_file();
    const std::string_view path = file ? std::string_view(file->path) : i18n::tr(ROW_TEXTS[3]);
    std::function<void(kit::Ui&)> reveal;
    if (scope.runner.enabled("app.showInFinder"))
        reveal = [&](kit::Ui& b) {
            if (widgets::icon_button(b, "infoReveal", icons::Icon::Folder, false, true, "Show in Finder", 20, 20).clicked())
                (void)scope.commands.run_for_user("app.showInFinder", json::object());
        };
    info_parts::text_and_button(ui, path, 12, tokens.text, 0, 20, reveal);
    ui.add_space(4);

    info_parts::caption(ui, i18n::tr(ROW_TEXTS[2]));
    const std::string when = photo.captured ? i18n::display_time(*photo.captured) : std::string(NO_TIME);
    info_parts::text_and_button(ui, when, 12.5f, tokens.text_strong, 22, 20, [&](kit::Ui& b) {
        if (widgets::icon_button(b, "editCaptureTime", icons::Icon::Pencil, false, true, "Edit Capture Time…", 20, 20)
                .clicked())
            (void)scope.commands.run_for_user("dialog.captureTime", json::object());
    });
    ui.add_space(6);
}

void metadata(const grid::MenuScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const Photo& photo, const Meta& meta) {
    fields(scope, ui, meta, FIELDS_BEFORE_STATUS);
    copyright_status(scope, ui, meta.copyright_status);
    fields(scope, ui, meta, FIELDS_AFTER_STATUS);
    file_rows(scope, ui, tokens, photo);
    fields(scope, ui, meta, PLACE_FIELDS);
    info_place::gps_field(scope, ui, meta);
    if (meta.gps) info_place::map_rows(scope, ui, tokens, meta.gps->first.get(), meta.gps->second.get());
    if (photo.analysis) {
        ui.add_space(4);
        info_parts::sized_label(ui, info_text::culling_line(*photo.analysis), 0, tokens.text_weak, false);
    }
    info_place::availability(scope, ui, tokens, photo);
    ui.add_space(10);
    const kit::Response all = widgets::text_button(ui, "allMetadata", ROW_TEXTS[5], false);
    ui.on_hover_text(all, i18n::tr("Every EXIF, GPS and XMP field in the file"));
    if (all.clicked()) (void)scope.commands.run_for_user("dialog.allMetadata", json::object());
}

}  // namespace

void info(const grid::MenuScope& scope, kit::Ui& ui, catalog::model::PhotoId id) {
    // Held for the frame: a command run while drawing swaps the catalog's record, not this one.
    const auto photo = scope.session.library.catalog.photo(id);
    if (!photo) return;
    const theme::Tokens tokens = theme::tokens(ui.ctx());
    header(ui, "Info");
    content_frame(ui, [&](kit::Ui& f) { summary(scope, f, tokens, *photo); });
    widgets::divider(ui);
    const Meta meta = photo->meta;
    content_frame(ui, [&](kit::Ui& f) { metadata(scope, f, tokens, *photo, meta); });
}

}  // namespace zorva::ui::panels::right
