// The library-problem screen, its banner and retrying.

#include "zorva/ui/library_problem.h"

#include <algorithm>

#include <imgui.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/ui/app.h"
#include "zorva/ui/import.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/panels/notices.h"
#include "zorva/ui/theme.h"

namespace zorva::ui::panels::library_problem {

namespace {

using i18n::tr;

constexpr float BANNER_HEIGHT = 30;

// Does nothing for an empty list. A failed start is only logged: callers have already taken the
// paths out of the problem, so they aren't kept for another attempt.
void import_pending(ZorvaApp& app, std::vector<std::string> paths) {
    if (paths.empty()) return;
    if (auto started = import::start_paths(app, paths); !started)
        base::log::warn("zorva_ui", fmt::format("import: {}", started.error()));
}

// Passing the end pointer means the view needn't be null-terminated, and TextUnformatted leaves a
// % in a path or error message as it is.
void text(std::string_view shown) {
    kit::note_drawn(shown);
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
}

}  // namespace

// "pendingImport" is the number of waiting paths, not the paths themselves.
nlohmann::json LibraryProblem::to_json() const {
    return {{"path", path}, {"error", error}, {"temporarySession", temporary_session}, {"pendingImport", pending_paths.size()}};
}

// There are three outcomes. A null result leaves the problem and its waiting paths untouched, any
// other success clears the problem and starts the import, and an error is written into the problem
// for show() to draw. Without a path, the command gets an empty object.
void open(ZorvaApp& app, std::optional<std::string> path) {
    auto params = path ? nlohmann::json{{"path", *path}} : nlohmann::json::object();
    auto result = app.run_typed("app.openLibrary", std::move(params));
    if (result) {
        if (result->is_null()) return;  // a picker asks the user first
        if (!app.library_problem) return;
        // The paths are moved out before reset() destroys the problem that holds them, and the
        // import starts once the problem is gone.
        auto pending = std::move(app.library_problem->pending_paths);
        app.library_problem.reset();
        import_pending(app, std::move(pending));
        return;
    }
    if (!app.library_problem) return;
    if (path) app.library_problem->path = *path;
    app.library_problem->error = result.error().message;
    // show() returns early while this flag is set, so clearing it brings the dialog back with the
    // new error.
    app.library_problem->temporary_session = false;
}

void act(ZorvaApp& app, Action action) {
    if (!app.library_problem) return;
    switch (action) {
        // open() takes its path by value, so the copy outlives the reset() of the problem it came
        // from.
        case Action::retry: open(app, app.library_problem->path); break;
        case Action::choose:
            // The chosen folder comes back as the command's "path".
            open(app, std::nullopt);
            break;
        case Action::temporary: {
            app.library_problem->temporary_session = true;
            // The exchange leaves an empty list behind, so opening a library later from the
            // temporary session doesn't import the same paths again.
            import_pending(app, std::exchange(app.library_problem->pending_paths, {}));
            break;
        }
        case Action::quit: app.state.runtime.quit = true; break;
    }
}

// Draws the dialog for one frame. banner() tests the same flag the other way round, so a problem
// shows either as this dialog or as the banner.
void show(ZorvaApp& app) {
    if (!app.library_problem || app.library_problem->temporary_session) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    notices::dim_layer("##library-problem-dim", 160);

    const auto& problem = *app.library_problem;
    // ImGui takes the window's identity from the part after ###, so a translated title still
    // belongs to the same window.
    const std::string title = fmt::format("{}###library-problem", tr("Your library couldn't be opened"));
    ImGui::SetNextWindowPos({viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2},
                            ImGuiCond_Always, {0.5f, 0.5f});
    // A height of 0 fits the window to its content; the 0.5 pivot above keeps it centred whatever
    // height results.
    ImGui::SetNextWindowSize({460, 0});
    ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {18, 14});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 8});
    ImGui::Begin(title.c_str(), nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoMove);
    kit::note_drawn(tr("Your library couldn't be opened"));
    // The width of 460 less 18 of padding on both sides leaves 424 for text: from a cursor at 18,
    // lines wrap at 442.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 424);
    if (problem.location_missing) {
        text(tr("Kelvara Zorva couldn't find where to keep your library."));
    } else {
        text(tr("Kelvara Zorva couldn't open the library at"));
        text(problem.path);
    }
    text(tr(
        "Your photos and edits in it are untouched. You can try again (e.g. after closing another program that has it open or reconnecting its drive), open a different library or create a new one, or continue without a library — then nothing you do is saved."));
    text(problem.error);
    ImGui::PopTextWrapPos();
    // The index is cast straight to Action below, so this order has to match the order of the
    // enumerators. Moving a button without its enumerator would make it run another action.
    const std::pair<const char*, std::string_view> buttons[] = {
        {"libraryRetry", tr("Try Again")},
        {"libraryChoose", tr("Choose Another Library…")},
        {"libraryTemporary", tr("Continue Without Saving")},
        {"libraryQuit", tr("Quit")},
    };
    std::optional<Action> chosen;
    // Two buttons a row.
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        if (i % 2 == 1) ImGui::SameLine();
        kit::note_drawn(buttons[i].second);
        const std::string label = fmt::format("{}##{}", buttons[i].second, buttons[i].first);
        if (ImGui::Button(label.c_str(), {0, 26})) chosen = static_cast<Action>(i);
        app.record_item(fmt::format("button:{}", buttons[i].first));
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
    // Acting waits until the window is ended and its styles are popped. A successful open resets
    // app.library_problem, and `problem` above refers into it, so nothing may read it after this
    // call.
    if (chosen) act(app, *chosen);
}

// Returns the height it takes up: 30 during a temporary session, 0 when nothing is drawn.
float banner(ZorvaApp& app) {
    if (!app.library_problem || !app.library_problem->temporary_session) return 0;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const auto warning =
        theme::kind(*app.kit) ? theme::tokens(*app.kit).warning : kit::Color32{227, 168, 60, 255};
    const float bar = std::max(theme::tokens(*app.kit).top_bar_height, 1.0f);
    ImGui::SetNextWindowPos({viewport->Pos.x, viewport->Pos.y + bar});
    ImGui::SetNextWindowSize({viewport->Size.x, BANNER_HEIGHT});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(warning.r, warning.g, warning.b, 255));
    // Dark text; the button a lighter patch of the warning colour, so that its text reads too.
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(20, 20, 20, 255));
    // White at alpha 90 over the fallback colour 227, 168, 60 comes out near 237, 199, 129;
    // hovering and pressing raise the alpha and lighten it further.
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(255, 255, 255, 90));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(255, 255, 255, 140));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(255, 255, 255, 190));
    // The button 22 points high and the text on its line, both centred in the banner.
    constexpr float BUTTON_HEIGHT = 22;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {12, (BANNER_HEIGHT - BUTTON_HEIGHT) / 2});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // With a 13-point font this gives (22 - 13) / 2 = 4.5 above and below the text; a font taller
    // than 22 gets 0 instead of a negative padding.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        {8, std::max((BUTTON_HEIGHT - ImGui::GetFontSize()) / 2, 0.0f)});
    ImGui::Begin("##library-problem-banner", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::AlignTextToFramePadding();
    text(tr("Temporary session — your library isn't open, and nothing you do here is saved."));
    app.record_item("indicator:temporarySession");
    ImGui::SameLine();
    const std::string_view reopen = tr("Open Library…");
    kit::note_drawn(reopen);
    // A string_view may lack the terminating null that Button needs; the temporary string supplies
    // it and lives until the call returns.
    const bool clicked = ImGui::Button(std::string(reopen).c_str(), {0, BUTTON_HEIGHT});
    app.record_item("button:libraryReopen");
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(5);
    // No library is opened here: clearing the flag lets show() draw the dialog again, with its
    // choices. The height is still returned, as the banner has already been drawn this frame.
    if (clicked) app.library_problem->temporary_session = false;
    return BANNER_HEIGHT;
}

}  // namespace zorva::ui::panels::library_problem
