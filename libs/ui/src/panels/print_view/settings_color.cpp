// The print job's colour rows: printer profile (a managed space or an ICC file chosen with
// the platform's dialog), intent, black point compensation, brightness, contrast, output
// sharpening with its media, sample depth, and the one-line summary.

#include <imgui.h>

#include <array>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "panels/print_view/settings_parts.h"
#include "zorva/base/unicode.h"
#include "zorva/print/template.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/app/services.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/print_view/settings.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::print_view {

namespace {

namespace pc = print::print_color;
using nlohmann::json;

// Both widths are in interface points, and the second serves the brightness field and the contrast
// field alike.
constexpr float PROFILE_COMBO_WIDTH = 190, ADJUST_WIDTH = 96;

// translated
constexpr std::array<std::string_view, 2> INTENT_LABELS{"Perceptual", "Relative"};
// These are the values sent in the patch, at the same index as the labels above and as the
// `PrintIntent` values: clicking button 1, "Relative", sends "relative". Reordering one of the
// three alone would store a choice other than the one clicked.
constexpr std::array<std::string_view, 2> INTENT_NAMES{"perceptual", "relative"};
// translated
constexpr std::array<std::string_view, 4> SHARPEN_LABELS{"Off", "Low", "Standard", "High"};
// Paired by index with the labels and with `PrintSharpen`: button 2, "Standard", sends "standard".
constexpr std::array<std::string_view, 4> SHARPEN_NAMES{"off", "low", "standard", "high"};
// translated
constexpr std::array<std::string_view, 2> MEDIA_LABELS{"Matte", "Glossy"};
// Index 0 must stay matte in the labels, in these names and in the media enum, since the row casts
// the enum straight to a button index.
constexpr std::array<std::string_view, 2> MEDIA_NAMES{"matte", "glossy"};

// In the order of `ManagedSpace`, with their names as stored.
constexpr std::array<std::string_view, 2> MANAGED_NAMES{"srgb", "adobeRgb"};
// translated
constexpr std::array<std::string_view, 2> MANAGED_LABELS{"Managed by Printer (sRGB)", "Managed by Printer (Adobe RGB)"};
// translated
constexpr std::array<std::string_view, 2> ADJUSTMENT_LABELS{"Brightness", "Contrast"};
// Keys of the colour patch, by the same index as the labels. The untranslated labels also go into
// the widget ids, so the first field is "drag:printBrightness" and sends "brightness".
constexpr std::array<std::string_view, 2> ADJUSTMENT_KEYS{"brightness", "contrast"};

// An entry of the open profile list, registered as "item:printProfile-" + name.
bool profile_item(kit::Context& ctx, std::string_view name, const std::string& label, bool selected) {
    // Drawing comes before announcing, because `announce_item` reads the rectangle of the
    // toolkit's last item; another item drawn between the two would be registered in this one's
    // place.
    const bool clicked = ImGui::Selectable(label.c_str(), selected);
    parts::announce_item(ctx, "item:printProfile-" + std::string(name), label, selected);
    return clicked;
}

// Whether "Other…" was chosen this frame.
bool profile_row(const ViewScope& scope, kit::Ui& ui, const pc::PrintProfile& profile, bool chooser) {
    // Set inside the row's callback and returned after it, so that the caller opens the file
    // dialog only once the combo and the row are finished.
    bool other = false;
    row(ui, "Profile", [&](kit::Ui& line) {
        const std::string shown = profile_text(profile);
        // The layout reserves the space first, then ImGui's cursor is moved onto it, so the combo
        // lands in the row and not where ImGui would put its next item.
        const kit::Rect rect = line.allocate_space({PROFILE_COMBO_WIDTH, 22});
        widgets::register_widget(line.ctx(), "combo:printProfile", rect);
        line.ctx().register_widget({line.make_persistent_id("combo:printProfile"), kit::Role::ComboBox,
                                    "combo:printProfile", shown, false, true, std::nullopt, rect});
        ImGui::SetCursorScreenPos({rect.min.x, rect.min.y});
        ImGui::SetNextItemWidth(rect.width());
        // Closed, the combo would cut "Managed by Printer (Adobe RGB)" inside a letter: the
        // text ends in "…" before the arrow instead, as late as it fits, so that the two
        // managed spaces still differ (the summary line holds it whole).
        const float room = rect.width() - ImGui::GetFrameHeight() - ImGui::GetStyle().FramePadding.x;
        // The measuring callback passes both ends of the view to ImGui, so the pieces tried need
        // no terminating zero. With a frame height of 22 and a padding of 4, the text would have
        // 190 - 22 - 4 = 164 points.
        const std::string closed = widgets::elide_head(
            shown, [](std::string_view t) { return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x; }, room);
        // A closed combo ends the callback here with `other` still false. `EndCombo` may be called
        // only after `BeginCombo` returned true, so this return has to skip it.
        if (!ImGui::BeginCombo("##print-profile", closed.c_str())) return;
        // Null while an ICC file is the profile; then neither managed entry is marked as current.
        const auto* managed = std::get_if<pc::ManagedProfile>(&profile.value);
        for (std::size_t i = 0; i < MANAGED_NAMES.size(); ++i) {
            // The loop index becomes the enum value, which is why the managed names and labels
            // must follow the order of `ManagedSpace`.
            const auto space = static_cast<pc::ManagedSpace>(i);
            const bool current = managed && managed->space == space;
            // The item is drawn first and `current` tested afterwards; the other way round, the
            // current entry would vanish from the list. Clicking the current entry sends nothing.
            if (profile_item(line.ctx(), MANAGED_NAMES[i], std::string(i18n::tr(MANAGED_LABELS[i])), current) && !current)
                patch_color(scope, "profile", to_value(pc::PrintProfile::managed(space)));
        }
        // The ICC file in use gets an entry of its own, so that the open list shows a current one.
        // Its click is ignored, as there is nothing to change.
        if (profile.as_icc()) profile_item(line.ctx(), "icc", shown, true);
        if (chooser && profile_item(line.ctx(), "other", std::string(i18n::tr("Other…")), false)) other = true;
        ImGui::EndCombo();
    });
    return other;
}

}  // namespace

// An ICC profile shows as its file name without the extension: "profiles/Paper.icc" gives "Paper".
// A path with no file name, such as one ending in a slash, shows whole. Paths may hold arbitrary
// bytes, hence the conversion to valid UTF-8 before the text is drawn.
std::string profile_text(const pc::PrintProfile& profile) {
    if (const auto* icc = profile.as_icc()) {
        const std::string name = std::filesystem::path(icc->path).stem().string();
        return base::to_valid_utf8(name.empty() ? icc->path : name);
    }
    // `std::get` throws if the variant holds another alternative, so this relies on a profile
    // being either ICC or managed. A third kind would need its own branch above.
    const auto& managed = std::get<pc::ManagedProfile>(profile.value);
    return std::string(i18n::tr(MANAGED_LABELS[managed.space == pc::ManagedSpace::Srgb ? 0 : 1]));
}

// With the sRGB space and 8-bit output, untranslated, this gives "PDF · Managed by Printer (sRGB)
// · 8-bit · current edits". The profile's name is not shortened here.
std::string color_summary(const pc::PrintColorSettings& color) {
    return "PDF \u00b7 " + profile_text(color.profile) + " \u00b7 " + (color.sixteen_bit ? "16-bit" : "8-bit") +
           " \u00b7 " + std::string(i18n::tr("current edits"));
}

void color_section(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens,
                   const print::template_::PrintSettings& settings) {
    const pc::PrintColorSettings& color = settings.job.color;
    // Without a file picker in the services, "Other…" is not offered and the picker is not called.
    const bool chooser = static_cast<bool>(scope.services.pick_monitor_profile);
    if (profile_row(scope, ui, color.profile, chooser) && chooser) {
        // Modal: the frame waits for the dialog.
        const PathList chosen = scope.services.pick_monitor_profile();
        // An empty list leaves the profile as it was; of several files only the first is used.
        if (!chosen.empty()) patch_color(scope, "profile", to_value(pc::PrintProfile::icc(chosen.front())));
    }
    // Decides whether black point compensation can be changed. With the perceptual intent its box
    // is disabled but still shows the stored value.
    const bool relative = color.intent == pc::PrintIntent::Relative;
    row(ui, "Intent", [&](kit::Ui& line) {
        if (const auto i = parts::choices(line, "printIntent", INTENT_LABELS, static_cast<std::size_t>(color.intent)))
            patch_color(scope, "intent", INTENT_NAMES[*i]);
    });
    ui.scope([&](kit::Ui& line) {
        line.set_enabled(relative);
        if (const auto b = check(line, "printBpc", "Black Point Compensation", color.black_point_compensation))
            patch_color(scope, "blackPointCompensation", *b);
    });
    const std::array<float, 2> adjustments{color.brightness, color.contrast};
    for (std::size_t i = 0; i < adjustments.size(); ++i)
        row(ui, ADJUSTMENT_LABELS[i], [&](kit::Ui& line) {
            // A copy for the widget to edit; the settings change only through the patch. Each
            // point dragged adds 0.5, so 20 points add 10, and ImGui rounds a dragged value to the
            // "%.0f" format, which keeps it whole.
            float value = adjustments[i];
            if (parts::drag_float(line, "drag:print" + std::string(ADJUSTMENT_LABELS[i]), value, 0.5f, -100, 100,
                                  "%.0f", ADJUST_WIDTH))
                patch_color(scope, ADJUSTMENT_KEYS[i], static_cast<double>(value));
        });
    row(ui, "Sharpening", [&](kit::Ui& line) {
        if (const auto s = parts::choices(line, "printSharpen", SHARPEN_LABELS, static_cast<std::size_t>(color.sharpen)))
            patch_color(scope, "sharpen", SHARPEN_NAMES[*s]);
    });
    row(ui, "Media", [&](kit::Ui& line) {
        // With sharpening off the media buttons are greyed and return no choice, yet the stored
        // medium stays marked.
        const bool sharpening = color.sharpen != pc::PrintSharpen::Off;
        if (const auto m =
                parts::choices(line, "printMedia", MEDIA_LABELS, static_cast<std::size_t>(color.media), sharpening))
            patch_color(scope, "media", MEDIA_NAMES[*m]);
    });
    if (const auto b = check(ui, "print16bit", "16 bits per channel", color.sixteen_bit))
        patch_color(scope, "sixteenBit", *b);
    ui.label(color_summary(color), tokens.text_weak);
    // Room below the last line when the column is scrolled to its end.
    ui.add_space(6);
}

}  // namespace zorva::ui::panels::print_view
