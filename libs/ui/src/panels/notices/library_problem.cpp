// The library-problem screen, its banner and retrying.

#include "zorva/ui/panels/notices/library_problem.h"

#include <algorithm>

#include <imgui.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/pick/file_dialogs.h"
#include "zorva/ui/tasks/import.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/panels/notices/notices.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/texts/system_errors.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::library_problem {

namespace {

using i18n::tr;

// Both are measured in pixels: centred in the 30-high banner, the 22-high button leaves 4 above
// and 4 below it.
constexpr float BANNER_HEIGHT = 30, BUTTON_HEIGHT = 22;
// The difference of 20 becomes the side padding in show(), 10 on the left and 10 on the right, so
// the two widths have to change together.
constexpr float WINDOW_WIDTH = 460, BODY_WIDTH = 440;
// Shown as it is, in every language.
constexpr std::string_view EXPLANATION =
    "Your photos and edits in it are untouched. You can try again (e.g. after closing another program that has it "
    "open or reconnecting its drive), open a different library or create a new one, or continue without a library — "
    "then nothing you do is saved.";

// Starts the import of paths that waited for a usable session. An empty list does nothing, so
// callers need not check first. A failed start is reported but not returned. The log line comes
// before the toast because the toast moves the error text away.
void import_pending(const ProblemScope& scope, std::vector<std::string> paths) {
    if (paths.empty()) return;
    if (auto started = import::start_paths(scope, paths); !started) {
        base::log::warn("zorva_ui", fmt::format("import: {}", started.error()));
        scope.commands.toast_error(std::move(started.error()));
    }
}

}  // namespace

// The problem member refers to the app's own panel state, so resetting or editing it through a
// const scope changes what the next frame draws.
ProblemScope::ProblemScope(ZorvaApp& app) : TaskScope(app), problem(app.panel_state().library_problem) {}

// The waiting paths are given as a count, not as a list.
nlohmann::json LibraryProblem::to_json() const {
    return {{"path", path}, {"error", error}, {"temporarySession", temporary_session}, {"pendingImport", pending_paths.size()}};
}

// Runs the open command and brings the problem state in line with its result. Without a path the
// command gets an empty object, and a null result means that the user is still being asked, so the
// problem stays as it is. The path is taken by value, which lets act() pass the problem's own path
// although success destroys that problem.
void open(const ProblemScope& scope, std::optional<std::string> path) {
    auto params = path ? nlohmann::json{{"path", *path}} : nlohmann::json::object();
    auto result = scope.commands.run_typed("app.openLibrary", std::move(params));
    if (result) {
        if (result->is_null()) return;  // a picker asks the user first
        if (!scope.problem) return;
        // The paths are moved out before reset() destroys them, and the import starts once the
        // problem is gone.
        auto pending = std::move(scope.problem->pending_paths);
        scope.problem.reset();
        import_pending(scope, std::move(pending));
        return;
    }
    // On failure the problem is kept with the new error. A path that was passed in replaces the
    // old one, so the screen names the library tried last and Try Again goes to it. The waiting
    // imports stay in place for the next attempt.
    if (!scope.problem) return;
    if (path) scope.problem->path = *path;
    scope.problem->error = result.error().message;
    // Ends a temporary session, so that show() draws the full screen with the new error instead of
    // leaving the banner up.
    scope.problem->temporary_session = false;
}

// Retrying needs both a problem that permits it and a path to retry with; choosing depends solely
// on whether a folder can be picked here.
Offers offers(const LibraryProblem& problem, bool folder_picker) {
    return {problem.can_retry && !problem.path.empty(), folder_picker};
}

// Carries out one answer from the screen. It may destroy the problem through open(), so callers
// must not use references into it afterwards.
void act(const ProblemScope& scope, Action action) {
    if (!scope.problem) return;
    switch (action) {
        case Action::retry: open(scope, scope.problem->path); break;
        case Action::choose:
            file_dialogs::choose(scope, FileDialogKind{FileDialogKind::Kind::folder, {}},
                                 [](ZorvaApp& a, kit::Context&, const PathList& paths) { open(a, paths.front()); });
            break;
        case Action::temporary: {
            scope.problem->temporary_session = true;
            // exchange() leaves an empty list behind. If a library is opened later, open() then
            // finds nothing waiting and these paths are not imported a second time.
            import_pending(scope, std::exchange(scope.problem->pending_paths, {}));
            break;
        }
        case Action::quit: scope.state.runtime.quit = true; break;
    }
}

// Draws the full screen while there is a problem and no temporary session; banner() covers the
// other state, so the two do not appear together.
void show(const ProblemScope& scope) {
    if (!scope.problem || scope.problem->temporary_session) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    notices::dim_layer("##library-problem-dim", 160);

    const auto& problem = *scope.problem;
    const theme::Tokens tokens = theme::tokens(scope.kit);
    // ImGui takes the window's identity from the part after ###, so the title can change with the
    // language and the window stays the same one.
    const std::string title = fmt::format("{}###library-problem", tr("Your library couldn't be opened"));
    ImGui::SetNextWindowPos({viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2},
                            ImGuiCond_Always, {0.5f, 0.5f});
    // A height of 0 lets ImGui fit the window to its content, which in_window() reports.
    ImGui::SetNextWindowSize({WINDOW_WIDTH, 0});
    // Asked for in each frame because the dim layer moves itself to the front in each frame; the
    // focus puts this window above it again.
    ImGui::SetNextWindowFocus();
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(tokens.panel.r, tokens.panel.g, tokens.panel.b, 255));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(tokens.text.r, tokens.text.g, tokens.text.b, 255));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {(WINDOW_WIDTH - BODY_WIDTH) / 2, 14});
    ImGui::Begin(title.c_str(), nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoMove);
    kit::note_drawn(title);
    const Offers offered = offers(problem, file_dialogs::can_pick_folder(scope));
    std::optional<std::size_t> chosen;
    notices::in_window(scope.kit, kit::Id::of("library-problem"), BODY_WIDTH, [&](kit::Ui& ui) {
        ui.set_spacing({8, 8});
        if (problem.path.empty()) {
            ui.label(tr("Kelvara Zorva couldn't find where to keep your library."), tokens.text);
        } else {
            ui.label(tr("Kelvara Zorva couldn't open the library at"), tokens.text_dim);
            // The path is laid out by hand to get the semibold face and wrapping at the body
            // width. Its space is reserved from the measured size, so a long path pushes the rest
            // down.
            const kit::Galley path = kit::Galley::layout(
                problem.path, {.size = 12.5f, .family = theme::SEMIBOLD_FAMILY, .wrap_width = BODY_WIDTH});
            ui.painter().galley(ui.allocate_space(path.size()).min, path, tokens.text);
        }
        ui.label(texts::in_words(problem.error), tokens.warning);
        ui.label(EXPLANATION, tokens.text_weak);
        ui.add_space(4);
        // In their order, two a row: the four do not fit in one.
        const notices::Button buttons[] = {
            {"libraryRetry", tr("Try Again"), offered.retry},
            {"libraryChoose", tr("Choose Another Library…"), offered.choose},
            {"libraryTemporary", tr("Continue Without Saving")},
            {"libraryQuit", tr("Quit")},
        };
        const std::span<const notices::Button> all(buttons);
        if (const auto first = notices::button_row(ui, all.first(2))) chosen = *first;
        // button_row() counts from 0 within the span it gets, so the second row needs an offset of
        // 2: Quit is 1 there and becomes 3.
        if (const auto second = notices::button_row(ui, all.last(2))) chosen = 2 + *second;
    });
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    // The index is cast straight to Action, so the buttons must stay in the order of its values.
    // Acting waits until the window is ended and the styles are popped, as act() may destroy the
    // problem that the drawing above refers to.
    if (chosen) act(scope, static_cast<Action>(*chosen));
}

// Draws the strip of a temporary session and returns the height it takes, 30 when shown and 0
// otherwise.
float banner(std::optional<LibraryProblem>& problem, kit::Context& ctx) {
    if (!problem || !problem->temporary_session) return 0;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const theme::Tokens tokens = theme::tokens(ctx);
    const kit::Color32 warning = tokens.warning, dark = tokens.panel_dark;
    const float bar = std::max(tokens.top_bar_height, 1.0f);
    ImGui::SetNextWindowPos({viewport->Pos.x, viewport->Pos.y + bar});
    ImGui::SetNextWindowSize({viewport->Size.x, BANNER_HEIGHT});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(warning.r, warning.g, warning.b, 255));
    // The button a lighter patch of the warning colour, so that its dark text reads too.
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(dark.r, dark.g, dark.b, 255));
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(255, 255, 255, 90));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(255, 255, 255, 140));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(255, 255, 255, 190));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {12, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##library-problem-banner", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    const kit::Pos2 at = ImGui::GetCursorScreenPos();
    // The width loses 24 for the window padding of 12 on either side: a viewport 1200 wide leaves
    // 1176 for the row.
    kit::Ui ui(ctx, kit::Painter(ImGui::GetWindowDrawList()),
               kit::Rect{at, {at.x + viewport->Size.x - 24, at.y + BANNER_HEIGHT}}, kit::Id::of("library-problem-banner"));
    bool clicked = false;
    ui.horizontal([&](kit::Ui& row) {
        const float middle = at.y + BANNER_HEIGHT / 2;
        const kit::Galley text = kit::Galley::layout(
            tr("Temporary session — your library isn't open, and nothing you do here is saved."),
            {.size = 12.5f, .family = theme::SEMIBOLD_FAMILY});
        const kit::Rect slot = row.allocate_space({text.size().x, BANNER_HEIGHT});
        const kit::Rect label = kit::Rect::from_min_size({slot.min.x, middle - text.size().y / 2}, text.size());
        row.painter().galley(label.min, text, dark);
        widgets::register_widget(row.ctx(), "indicator:temporarySession", label);
        // The button's row centred on the banner's middle.
        row.child_at(kit::Rect{{row.cursor().x, middle - BUTTON_HEIGHT / 2}, {row.max_rect().max.x, middle + BUTTON_HEIGHT / 2}},
                     kit::Direction::LeftToRight, [&](kit::Ui& place) {
                         const notices::Button reopen[] = {{"libraryReopen", tr("Open Library…")}};
                         clicked = notices::button_row(place, reopen, BUTTON_HEIGHT).has_value();
                     });
    });
    // The row is painted through kit, so this tells ImGui how much height the content takes.
    ImGui::Dummy({1, BANNER_HEIGHT});
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
    // Does not open anything itself. Clearing the flag makes show() bring back the full screen,
    // where the user picks what to do.
    if (clicked) problem->temporary_session = false;
    return BANNER_HEIGHT;
}

}  // namespace zorva::ui::panels::library_problem
