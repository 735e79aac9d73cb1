// The activity popup.

#include "zorva/ui/panels/activity.h"

#include <algorithm>
#include <array>

#include <imgui.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/app.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/shell.h"
#include "zorva/ui/theme.h"

namespace zorva::ui::panels::activity {

namespace {

using i18n::tr;

// Indexed by the locale's numeric value in more_text, so the order must follow that enumeration. A
// missing entry would still compile and leave an empty text at the end.
constexpr std::array<std::string_view, i18n::Locale::COUNT> MORE = {
    "+{} more", "还有 {} 个", "還有 {} 個", "ほか {} 件",  "+{} mais",   "+{} más",     "+{} weitere",
    "ещё {}",   "+{} de plus", "ще {}",     "+{} więcej", "+{} další", "+{} altre", "+{} კიდევ",
};

// A total of 0 means that the size is not known, so only the amount done is shown. Bytes are given
// in units of a million: 2500000 of 10000000 reads "2.5 / 10.0 MB". A percentage uses done as it
// is and ignores the total.
std::string progress_text(const engine::TaskInfo& task) {
    switch (task.unit) {
        case engine::Unit::percent: return fmt::format("{}%", task.done);
        case engine::Unit::bytes:
            return task.total > 0 ? fmt::format("{:.1f} / {:.1f} MB", task.done / 1e6, task.total / 1e6)
                                  : fmt::format("{:.1f} MB", task.done / 1e6);
        case engine::Unit::count: break;
    }
    return task.total > 0 ? fmt::format("{} / {}", task.done, task.total) : fmt::format("{}", task.done);
}

}  // namespace

Shown shown(std::vector<engine::TaskInfo> tasks, bool expanded) {
    // Tasks younger than half a second are left out, so quick ones do not flash up. This comes
    // before the cut to three, so hidden counts only tasks that would have had a row: five give
    // three rows and 2 hidden.
    std::erase_if(tasks, [](const engine::TaskInfo& task) { return task.age_ms < 500; });
    Shown out;
    if (!expanded && tasks.size() > 3) {
        out.hidden = tasks.size() - 3;
        tasks.resize(3);
    }
    out.rows = std::move(tasks);
    return out;
}

std::string more_text(i18n::Locale language, std::size_t hidden) {
    // The pattern is picked at run time, so fmt cannot check it while compiling.
    return fmt::format(fmt::runtime(MORE[static_cast<std::size_t>(static_cast<i18n::Locale::Value>(language))]),
                       hidden);
}

void show(ZorvaApp& app) {
    auto tasks = app.session.activity.list();
    if (tasks.empty()) {
        // Once all tasks are gone, the next ones start collapsed again.
        app.activity_expanded = false;
        return;
    }
    // Asked for before the return on empty rows: a task still too young to show needs a later
    // frame to appear in.
    shell::request_repaint_after(0.1);
    // Counted now because the list is moved away on the next step.
    const std::size_t long_running =
        std::count_if(tasks.begin(), tasks.end(), [](const auto& task) { return task.age_ms >= 500; });
    const auto view = shown(std::move(tasks), app.activity_expanded);
    if (view.rows.empty()) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float bar = theme::tokens(*app.kit).top_bar_height;
    // A viewport 720 high with a bar of 40 allows 620; a very low one still gets 80.
    const float height = std::max(viewport->Size.y - bar - 60, 80.0f);
    ImGui::SetNextWindowPos({viewport->Pos.x + 8, viewport->Pos.y + bar + 8});
    ImGui::SetNextWindowSizeConstraints({262 + 16, 0}, {262 + 16, height});
    ImGui::Begin("##activity-stack", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6, 3});
    // Clicks are only noted while drawing and carried out after the window is closed.
    std::optional<std::uint64_t> cancel;
    bool toggle = false;
    for (const auto& task : view.rows) {
        // The Cancel buttons share one label, and ImGui derives ids from labels, so each row needs
        // its own id scope.
        ImGui::PushID(static_cast<int>(task.id));
        ImGui::BeginGroup();
        const std::string label(tr(task.label));
        kit::note_drawn(label);
        ImGui::TextUnformatted(label.c_str());
        const float fraction = task.total > 0 ? static_cast<float>(task.done) / static_cast<float>(task.total) : 0.0f;
        const std::string counts = progress_text(task);
        ImGui::ProgressBar(task.unit == engine::Unit::percent ? task.done / 100.0f : fraction, {262, 0},
                           counts.c_str());
        const std::string detail = task.cancelling ? std::string(tr("Stopping…")) : task.detail;
        if (!detail.empty()) {
            kit::note_drawn(detail);
            ImGui::TextUnformatted(detail.c_str());
        }
        // Gone once cancelling has begun, so the request is not sent twice from here.
        if (task.cancellable && !task.cancelling) {
            // A full button: the small one's frame is lower than the font's line.
            if (ImGui::Button(tr("Cancel").data())) cancel = task.id;
        }
        ImGui::EndGroup();
        // After EndGroup the whole row is ImGui's last item.
        app.record_item(fmt::format("activity:row:{}", task.id));
        ImGui::PopID();
    }
    // Hidden rows occur only while collapsed. When expanded, "Show less" needs at least four
    // long-running tasks, since collapsing three would hide nothing.
    if (view.hidden > 0 || (app.activity_expanded && long_running >= 4)) {
        const std::string text =
            view.hidden > 0 ? more_text(i18n::language(), view.hidden) : std::string(tr("Show less"));
        kit::note_drawn(text);
        if (ImGui::Selectable(text.c_str())) toggle = true;
        app.record_item("activity:more");
    }
    ImGui::PopStyleVar();
    ImGui::End();
    if (cancel) (void)app.session.execute("activity.cancel", nlohmann::json{{"id", *cancel}});
    if (toggle) app.activity_expanded = !app.activity_expanded;
}

}  // namespace zorva::ui::panels::activity
