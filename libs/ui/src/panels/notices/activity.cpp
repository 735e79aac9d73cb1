// The activity popup and its rows.

#include "zorva/ui/panels/notices/activity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <imgui.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::activity {

namespace {

using i18n::Locale;
using i18n::tr;
using kit::Color32;
using kit::Rect;

constexpr float BODY_WIDTH = 262;
constexpr float CANCEL_SIDE = 16;
constexpr float BAR_HEIGHT = 5;
// A task younger than this many milliseconds is left out, so work that ends quickly never flashes
// up in the popup.
constexpr std::uint64_t LISTED_AFTER_MS = 500;
constexpr std::size_t COLLAPSED_ROWS = 3;

// Indexed by the Locale value, so the entries must stand in the order of that enumeration. A new
// language needs an entry here and in COUNTS: a shorter list still compiles and leaves the last
// ones empty.
constexpr std::array<std::string_view, Locale::COUNT> MORE = {
    "+{} more", "还有 {} 个", "還有 {} 個", "ほか {} 件",  "+{} mais",   "+{} más",     "+{} weitere",
    "ещё {}",   "+{} de plus", "ще {}",     "+{} więcej", "+{} další", "+{} altre", "+{} კიდევ",
};

// One language's progress forms: {0} done, {1} total.
struct Counts {
    // The numbered placeholders let a language put the total first, as the Japanese forms do,
    // while the arguments keep one order.
    std::string_view count, bytes;
    bool percent_space;
};
// Same order as MORE, since both are read through index_of.
constexpr std::array<Counts, Locale::COUNT> COUNTS = {{
    {"{0} of {1}", "{0} of {1} MB", true},
    {"{0} / {1}", "{0} / {1} MB", false},
    {"{0} / {1}", "{0} / {1} MB", false},
    {"{1} 件中 {0} 件", "{1} MB 中 {0} MB", false},
    {"{0} de {1}", "{0} de {1} MB", false},
    {"{0} de {1}", "{0} de {1} MB", true},
    {"{0} von {1}", "{0} von {1} MB", true},
    {"{0} из {1}", "{0} из {1} МБ", true},
    {"{0} sur {1}", "{0} sur {1} Mo", true},
    {"{0} з {1}", "{0} з {1} МБ", true},
    {"{0} z {1}", "{0} z {1} MB", true},
    {"{0} z {1}", "{0} z {1} MB", true},
    {"{0} di {1}", "{0} di {1} MB", false},
    {"{0} / {1}", "{0} / {1} MB", true},
}};

std::size_t index_of(Locale language) { return static_cast<std::size_t>(static_cast<Locale::Value>(language)); }

// The whole percentage, rounded down, so 199 of 200 gives 99. The total must not be 0; count_text
// returns before calling this in that case.
std::uint64_t percent_of(std::uint64_t done, std::uint64_t total) {
    constexpr auto MOST = std::numeric_limits<std::uint64_t>::max();
    // done * 100 would wrap round for very large counts, so it is held at the largest value
    // instead.
    const std::uint64_t scaled = done > MOST / 100 ? MOST : done * 100;
    return scaled / total;
}

// What the popup's buttons listen to: they lie over the panels drawn before them (the
// sidebar's pinned headers, the loupe's marks), which would otherwise take the press.
constexpr kit::Sense POPUP_CLICK = kit::Sense::click_only().above();

// The cancel icon: 16 points square, the icon inset by 2. Keyed by its task: a task above that
// ends between a press and its release leaves the press with this task's button, not with
// the next task's button moving into its place.
bool cancel_button(kit::Ui& ui, const theme::Tokens& tokens, const engine::TaskInfo& task) {
    const Rect rect = ui.allocate_space({CANCEL_SIDE, CANCEL_SIDE});
    const kit::Response response = ui.interact(rect, kit::Id::of("activity-cancel").with(task.id), POPUP_CLICK);
    const std::string_view text = tr("Cancel");
    icons::paint_with(ui.painter(), rect.shrink(2), icons::Icon::Close, response.hovered() ? tokens.text : tokens.icon);
    widgets::announce(ui.ctx(), response, text);
    widgets::register_widget(ui.ctx(), fmt::format("activity:cancel:{}", task.id), rect);
    ui.on_hover_text(response, text);
    return response.clicked();
}

// Text on one line cut to `width`, in an area `height` tall (its own height when 0).
void one_line(kit::Ui& ui, std::string_view text, float size, Color32 colour, float width, float height = 0) {
    // The text is cut to the width, but the area taken is the full width even for a short text.
    // What follows on the same line, such as the cancel button, therefore stays in one place.
    const kit::Galley g = widgets::one_line(text, {.size = size, .family = theme::PROPORTIONAL}, width);
    const Rect area = ui.allocate_space({width, height > 0 ? height : g.size().y});
    ui.painter().galley({area.min.x, area.center().y - g.size().y / 2}, g, colour);
}

}  // namespace

// Chooses the rows to draw. Tasks that are too young go first, then the rest are counted, and only
// then is the list cut. Of five tasks, one of them 200 ms old, the collapsed popup has 4 listed, 3
// rows and 1 hidden.
Shown shown(std::vector<engine::TaskInfo> tasks, bool expanded) {
    std::erase_if(tasks, [](const engine::TaskInfo& task) { return task.age_ms < LISTED_AFTER_MS; });
    Shown out;
    // Counted before the cut, because body needs the full number to know whether an expanded list
    // is long enough to offer "Show less".
    out.listed = tasks.size();
    if (!expanded && tasks.size() > COLLAPSED_ROWS) {
        out.hidden = tasks.size() - COLLAPSED_ROWS;
        tasks.resize(COLLAPSED_ROWS);
    }
    out.rows = std::move(tasks);
    return out;
}

std::string more_text(Locale language, std::size_t hidden) {
    return fmt::format(fmt::runtime(MORE[index_of(language)]), hidden);
}

// Units of 1,048,576 bytes. From 10 up the number is cut and not rounded, so 15.9 reads as 15;
// below that it has one decimal, so 2.25 units and the like stay short.
std::string megabytes(std::uint64_t bytes) {
    const double m = static_cast<double>(bytes) / 1048576.0;
    if (m >= 10) return fmt::format("{:.0f}", std::floor(m));
    return fmt::format("{:.1f}", m);
}

std::string count_text(Locale language, const engine::TaskInfo& task) {
    // A total of 0 means the amount of work is not known. The empty text tells detail_line to show
    // the detail alone, and it keeps percent_of from dividing by zero.
    if (task.total == 0) return {};
    const Counts& forms = COUNTS[index_of(language)];
    switch (task.unit) {
        case engine::Unit::count: return fmt::format(fmt::runtime(forms.count), task.done, task.total);
        case engine::Unit::bytes:
            return fmt::format(fmt::runtime(forms.bytes), megabytes(task.done), megabytes(task.total));
        case engine::Unit::percent:
            return fmt::format("{}{}%", percent_of(task.done, task.total), forms.percent_space ? " " : "");
    }
    return {};
}

std::string count_text(const engine::TaskInfo& task) { return count_text(i18n::language(), task); }

// Stopping outranks everything else. Otherwise the counts and the task's detail are joined by a
// dot, or whichever of them exists stands alone, and the result may be empty.
std::string detail_line(const engine::TaskInfo& task) {
    if (task.cancelling) return std::string(tr("Stopping…"));
    std::string counts = count_text(task);
    if (counts.empty()) return task.detail;
    if (task.detail.empty()) return counts;
    return counts + " · " + task.detail;
}

// Finds the visible part of a segment that runs across a bar again and again. It is 0.3 of the
// width long and starts each pass fully off the left side, ending it fully off the right. With
// left 0, width 100 and 1 second, f is 0.7 and the segment runs from 61 to 91.
std::optional<std::pair<float, float>> sweep(float left, float width, double seconds) {
    const double segment = 0.3 * width;
    const double turns = 0.7 * seconds;
    // Keeping just the fraction makes the movement repeat, one pass taking about 1.4 seconds.
    const double f = turns - std::floor(turns);
    const double start = left + (width + segment) * f - segment;
    const double x0 = std::max<double>(start, left), x1 = std::min<double>(start + segment, left + width);
    // At the very start of a pass the segment lies wholly outside the bar, so there is nothing to
    // draw.
    if (x1 <= x0) return std::nullopt;
    return std::pair{static_cast<float>(x0), static_cast<float>(x1)};
}

// A known total gives a bar filled from the left, and an unknown one gives the moving segment. A
// task being stopped keeps its bar but in the weak colour.
void bar(kit::Ui& ui, const theme::Tokens& tokens, const engine::TaskInfo& task, float width) {
    const Rect strip = ui.allocate_space({width, BAR_HEIGHT});
    ui.painter().rect_filled(strip, 3, tokens.field);
    const Color32 fill = task.cancelling ? tokens.text_weak : tokens.accent;
    if (task.total > 0) {
        // Held at 1 so that a done count above the total does not paint past the strip.
        const double part = std::min(static_cast<double>(task.done) / static_cast<double>(task.total), 1.0);
        const float right = strip.min.x + static_cast<float>(width * part);
        if (right > strip.min.x) ui.painter().rect_filled({strip.min, {right, strip.max.y}}, 3, fill);
        return;
    }
    if (const auto segment = sweep(strip.min.x, width, ui.ctx().input().time()))
        ui.painter().rect_filled({{segment->first, strip.min.y}, {segment->second, strip.max.y}}, 3, fill);
}

// Draws one task as label, bar and detail, and returns whether its cancel button was clicked. The
// caller does the cancelling, so drawing changes no task.
bool row(kit::Ui& ui, const theme::Tokens& tokens, const engine::TaskInfo& task, float width) {
    bool cancel = false;
    Rect covered;
    ui.vertical([&](kit::Ui& column) {
        // Once stopping has begun the button goes away, which prevents a second request, and the
        // label gets the 22 points back.
        const bool offers_cancel = task.cancellable && !task.cancelling;
        column.horizontal([&](kit::Ui& line) {
            line.set_spacing({6, line.spacing().y});  // the label's 22 points spare hold the gap and the button
            one_line(line, tr(task.label), 12.5f, tokens.text, offers_cancel ? width - 22 : width, 18);
            if (offers_cancel) cancel = cancel_button(line, tokens, task);
        });
        bar(column, tokens, task, width);
        if (const std::string detail = detail_line(task); !detail.empty())
            one_line(column, detail, 11, tokens.text_weak, width);
        // Taken inside the column because its Ui exists only during this call, while the
        // registration below needs the rectangle.
        covered = column.min_rect();
    });
    // Registered at the full width, whatever the column's contents covered, but at their real
    // height.
    widgets::register_widget(ui.ctx(), fmt::format("activity:row:{}", task.id),
                             {covered.min, {covered.min.x + width, covered.max.y}});
    return cancel;
}

// Draws the rows in a scrolling area with the link under it, and reports clicks instead of acting
// on them. That lets show_tasks finish the window before anything changes.
BodyOutcome body(kit::Ui& ui, const theme::Tokens& tokens, std::span<const engine::TaskInfo> rows, std::size_t hidden,
                 bool expanded, std::size_t listed, float max_height) {
    BodyOutcome out;
    ui.set_spacing({ui.spacing().x, 3});
    // Takes no height but claims the full width, so the popup does not shrink when its texts are
    // short.
    ui.allocate_space({BODY_WIDTH, 0});
    ui.scroll_area("activity-rows", max_height, [&](kit::Ui& list) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The gap goes before each row but the first, so there is none left over at the
            // bottom.
            if (i > 0) list.add_space(6);
            if (row(list, tokens, rows[i], BODY_WIDTH)) out.cancel = rows[i].id;
        }
    });
    std::string link;
    // Hidden rows exist only while collapsed, so this offers to expand. "Show less" needs more
    // than three listed tasks, so the link disappears once an expanded list has shrunk to what the
    // collapsed one would show anyway.
    if (hidden > 0)
        link = more_text(i18n::language(), hidden);
    else if (expanded && listed > COLLAPSED_ROWS)
        link = tr("Show less");
    if (!link.empty()) {
        ui.add_space(4);
        const kit::Galley g = kit::Galley::layout(link, {.size = 11, .family = theme::PROPORTIONAL});
        auto [rect, response] = ui.allocate_exact_size(g.size(), POPUP_CLICK);
        ui.painter().galley(rect.min, g, tokens.accent);
        ui.ctx().register_widget({response.id, kit::Role::Link, link, std::nullopt, false, true, std::nullopt, rect});
        widgets::register_widget(ui.ctx(), "activity:more", rect);
        if (response.hovered()) ui.ctx().set_cursor(kit::CursorIcon::PointingHand);
        out.toggle = response.clicked();
    }
    return out;
}

void show(engine::Session& session, kit::Context& ctx, bool& expanded) {
    show_tasks(session, ctx, expanded, session.activity.list());
}

// Runs the popup for one frame: choose the rows, open a borderless ImGui window under the top bar,
// draw the body into it, tell ImGui its size, then act on the clicks. The expanded flag belongs to
// the caller and carries over between frames.
void show_tasks(engine::Session& session, kit::Context& ctx, bool& expanded, std::vector<engine::TaskInfo> tasks) {
    if (tasks.empty()) {
        // With no tasks left the popup is set back to collapsed, so the next batch of work starts
        // with the short list.
        expanded = false;
        return;
    }
    // Asked for before the check for empty rows. Tasks that are still too young draw nothing, yet
    // a later frame is needed to notice when they reach the listing age. It also keeps the bars
    // and counts moving without any input.
    shell::request_repaint_after(0.1);
    const auto view = shown(std::move(tasks), expanded);
    if (view.rows.empty()) return;
    const theme::Tokens tokens = theme::tokens(ctx);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float top_bar = tokens.top_bar_height;
    // Leaves room for the top bar and 60 more. A window 600 high with a top bar of 40 allows 500
    // for the rows, and a very low window still allows 80.
    const float max_height = std::max(viewport->Size.y - top_bar - 60, 80.0f);
    // Applies to the next Begin, so it has to come before it. Being set each frame, it keeps the
    // popup in its corner when the main window moves.
    ImGui::SetNextWindowPos({viewport->Pos.x + 8, viewport->Pos.y + top_bar + 8});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##activity-stack", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav);
    const kit::Pos2 at = ImGui::GetCursorScreenPos();
    // The frame's inner margin and outline around the body's fixed width.
    kit::Ui area(ctx, kit::Painter(ImGui::GetWindowDrawList()), Rect{at, {at.x + BODY_WIDTH + 12, at.y + 1e4f}},
                 kit::Id::of("activity-stack"));
    BodyOutcome outcome;
    area.frame({.inner_margin = 6, .rounding = 8, .fill = tokens.panel, .stroke = {1, tokens.control_border}},
               [&](kit::Ui& inner) {
                   outcome = body(inner, tokens, view.rows, view.hidden, expanded, view.listed, max_height);
               });
    ImGui::SetCursorScreenPos(at);
    // The body was drawn through the kit's own Ui, so this item passes its size to ImGui, which
    // the auto-resizing window fits itself to. The cursor is put back first so that the item
    // covers the same place.
    ImGui::Dummy({std::max(1.0f, area.min_rect().width()), std::max(1.0f, area.min_rect().height())});
    ImGui::End();
    // Must match the two pushes above, or the changed style would leak into later windows.
    ImGui::PopStyleVar(2);
    if (outcome.cancel) (void)session.execute("activity.cancel", nlohmann::json{{"id", *outcome.cancel}});
    // Changed only after drawing, so the rows and the link of this frame agree; the new state
    // shows from the next one.
    if (outcome.toggle) expanded = !expanded;
}

}  // namespace zorva::ui::panels::activity
