#pragma once
// The settings window's content: its tab table and frame, and the rows every tab is built
// from (a 150-point label column, headings, hints, check boxes and segmented choices).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/settings/settings_scope.h"
#include "zorva/ui/tasks/task_scope.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::state {
struct EditFile;
}

namespace zorva::ui::panels::settings {

struct Tab {
    std::string_view id;
    std::string_view label;  // English
};
// In strip order; "app.settings" takes exactly these ids.
inline constexpr std::array<Tab, 8> TABS{{{"general", "General"},
                                         {"import", "Import"},
                                         {"performance", "Performance"},
                                         {"display", "Display"},
                                         {"interface", "Interface"},
                                         {"slideshow", "Slideshow"},
                                         {"faces", "Faces"},
                                         {"denoise", "AI Denoise"}}};
bool is_tab(std::string_view id);
// "general|import|…": the ids for the refusal of an unknown one.
std::string tab_ids();

inline constexpr float LABEL_WIDTH = 150;
// The Slideshow tab's two columns, the settings and the slide preview, with the gap between.
inline constexpr float SLIDESHOW_TAB_WIDTH = 480 + 12 + 300;
// The content column for an application window `window_width` points wide.
float content_width(float window_width);
// The room the body takes on `tab`: the content column, or the Slideshow tab's columns when
// wider.
float body_width(float window_width, std::string_view tab);

// One frame of the window's content on the tab `tab`, which a tab button changes.
void body(ZorvaApp& app, kit::Ui& ui, std::string& tab);

// A labelled line: the English `label` in a 150-point cell (empty: the cell stays blank),
// then `controls` in the rest of the line.
void row(kit::Ui& ui, const theme::Tokens& tokens, std::string_view label, const std::function<void(kit::Ui&)>& controls);
void heading(kit::Ui& ui, const theme::Tokens& tokens, std::string_view text);
// A text in a row's line, centred on its height and cut to the room left (as given, not
// translated); its hover response.
kit::Response row_text(kit::Ui& line, std::string_view text, kit::Color32 colour, float size = 13);
// A small line under a row or section, wrapped to the width.
void hint(kit::Ui& ui, const theme::Tokens& tokens, std::string_view text);
// The same in `colour`, its text as given (a message, a path).
void note(kit::Ui& ui, std::string_view text, kit::Color32 colour);
// A check box registered as "check:" + `id`; whether it was toggled in this frame.
bool check(kit::Ui& ui, std::string_view id, bool& value, std::string_view label);

// A line of segmented buttons "button:" + `id_base` + "-" + index, the one at `selected`
// drawn selected; the index clicked this frame when it is not the selected one.
std::optional<std::size_t> choice_line(kit::Ui& ui, std::string_view id_base, std::span<const std::string_view> labels,
                                       std::optional<std::size_t> selected);

template <class T>
struct Choice {
    T value;
    std::string_view label;  // English
};

// Segmented choices bound to `current`; whether a click changed it in this frame.
template <class T, std::size_t Extent>
bool choices(kit::Ui& ui, std::string_view id_base, std::span<const Choice<T>, Extent> options, T& current) {
    constexpr std::size_t MAX = 16;
    std::array<std::string_view, MAX> labels{};
    std::optional<std::size_t> selected;
    const std::size_t n = std::min(options.size(), MAX);
    for (std::size_t i = 0; i < n; ++i) {
        labels[i] = options[i].label;
        if (!selected && options[i].value == current) selected = i;
    }
    const auto clicked = choice_line(ui, id_base, std::span(labels.data(), n), selected);
    if (!clicked || options[*clicked].value == current) return false;
    current = options[*clicked].value;
    return true;
}

// The rendered copy's format, bit depth and colour space for one external editor, ids
// "button:" + `id_base` + "Format-0" and so on.
void edit_file_rows(kit::Ui& ui, const theme::Tokens& tokens, std::string_view id_base, state::EditFile& file);

void general_tab(const SettingsScope& scope, kit::Ui& ui, const theme::Tokens& tokens);
// The monitor profile: chosen, described, and why it could not be used.
void display_tab(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens);
// The library's import preferences, each change sent as a command.
void import_tab(const TaskScope& scope, kit::Ui& ui, const theme::Tokens& tokens);
// GPU use, render size, memory, the thumbnail cache and the smart previews' folder.
void performance_tab(const TaskScope& scope, kit::Ui& ui, const theme::Tokens& tokens);
// The appearance, then the filmstrip, grid, keyword and Detail view options.
void interface_tab(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens);
// The slideshow's slide layout, overlays and title screens in one column.
void slideshow_tab(ZorvaApp& app, kit::Ui& ui, const theme::Tokens& tokens);

}  // namespace zorva::ui::panels::settings
