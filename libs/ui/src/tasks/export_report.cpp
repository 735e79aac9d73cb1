// The UI thread's side of the background jobs that write files: progress each frame, the end
// in words (a toast or the report window).

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "tasks/export_finish.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/notices/notices.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/texts/system_errors.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::export_task {

namespace {

using nlohmann::json;

// Seconds, against the SHORT_SECONDS of the other toasts.
constexpr double KEPT_SECONDS = 15;  // a summary that warns of a photo exported otherwise
constexpr float REPORT_WIDTH = 420;

std::string plural_s(std::uint64_t n) { return n == 1 ? "" : "s"; }

// A count the batch gave: a whole number of zero or more.
std::optional<std::uint64_t> count_of(const json& value) {
    // nlohmann marks a parsed non-negative number as unsigned, but one built from a signed C++
    // integer as signed, so both kinds are accepted: 5 passes either way, -1 and 2.0 do not.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
    return std::nullopt;
}

// Gives a pointer into `object`, valid as long as that object is unchanged, or null when the key
// is absent or the value is no object. A key that holds a JSON null still gives a pointer, so
// callers test for presence, not content.
const json* field(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const std::string* text_field(const json& object, std::string_view key) {
    const json* value = field(object, key);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Absent, or anything but a boolean true, counts as false.
bool flag(const json& object, std::string_view key) {
    const json* value = field(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// The form is a translation picked at run time, so fmt cannot check it while compiling; a
// translated text must keep placeholders that fit the values passed.
std::string filled(std::string_view form, auto&&... values) {
    return fmt::format(fmt::runtime(form), std::forward<decltype(values)>(values)...);
}

std::string json_text(const json* value) { return value ? zorva::json::dump_text(*value) : std::string("null"); }

}  // namespace

// Builds the sentence for the toast or the report: a head that depends on the job's kind, then a
// part for each count above zero, then a paragraph if a full drive stopped the batch.
std::string summary(i18n::Locale language, const Outcome& result, std::uint64_t total) {
    // Static so that the reference below can bind to it without copying the items; items that are
    // no array are treated as an empty list.
    static const json NONE = json::array();
    const json& items = result.items.is_array() ? result.items : NONE;
    std::uint64_t written = 0, failed = 0, skipped = 0, undenoised = 0;
    const json* first_failed = nullptr;
    for (const json& item : items) {
        // The counts are independent and go by which keys an item has, so one photo can count both
        // as written and as undenoised.
        if (field(item, "path")) ++written;
        if (field(item, "skipped")) ++skipped;
        if (flag(item, "withoutDenoise")) ++undenoised;
        if (const json* error = field(item, "error")) {
            // The report quotes one reason, that of the earliest failed item.
            if (!first_failed) first_failed = error;
            ++failed;
        }
    }
    // The first item decides the head. The PDF jobs give a single item that carries its own photo
    // and page counts; a photo batch has neither flag and reads, for 3 written of 5, "Exported 3
    // of 5 photos".
    const json first = items.empty() ? json() : items.front();
    std::string out;
    if (flag(first, "contactSheet"))
        out = filled(i18n::tr_in(language, "Exported contact sheet: {} photos, {} pages"),
                     json_text(field(first, "photos")), json_text(field(first, "pages")));
    else if (flag(first, "print"))
        out = filled(i18n::tr_in(language, "Printed to PDF: {} photos, {} pages"), json_text(field(first, "photos")),
                     json_text(field(first, "pages")));
    else
        out = filled(i18n::tr_in(language, "Exported {} of {} photo{}"), written, total, plural_s(total));
    if (skipped > 0) out += filled(i18n::tr_in(language, " · {} skipped (file exists)"), skipped);
    if (undenoised > 0)
        out += filled(i18n::tr_in(language, " · {} without AI Denoise (not possible for their raw files)"), undenoised);
    if (failed > 0) {
        // `first_failed` is set whenever `failed` is above zero, so it can be followed here. A
        // reason that is no string is shown as "error".
        const std::string reason = first_failed->is_string() ? first_failed->get<std::string>() : std::string("error");
        out += filled(i18n::tr_in(language, " · {} failed: {}"), failed, reason);
    }
    if (result.cancelled) out += " · cancelled";
    // Looks for the first item stopped by a full drive and ends there, so the paragraph appears at
    // most once. If its "remaining" is absent or no whole count, the paragraph is left out.
    for (const json& item : items) {
        const auto* stopped = text_field(item, "stopped");
        if (!stopped || *stopped != "diskFull") continue;
        const json* remaining = field(item, "remaining");
        if (const auto left = remaining ? count_of(*remaining) : std::nullopt) {
            // An English and a Japanese form only.
            constexpr std::string_view FULL =
                "The destination drive is full, so the export stopped: {} more photo{} were not tried. Free up space "
                "or choose a folder on another drive, then export again.";
            const std::string_view form = language == i18n::Locale::Japanese ? i18n::tr_in(language, FULL) : FULL;
            out += "\n\n" + filled(form, *left, plural_s(*left));
        }
        break;
    }
    return out;
}

// Chooses where the end of a job is shown. A job that failed as a whole has no items to sum up, so
// it returns early and leaves the last result as it was.
void finish(const TaskScope& scope, kit::Context&, Outcome outcome, bool cancel_raised, std::uint64_t total) {
    if (outcome.error) {
        // An error after a cancel is what the user asked for, so a short toast is enough; another
        // error stays in the report window until acknowledged.
        if (cancel_raised)
            scope.commands.toast_for(std::move(*outcome.error), panels::toast::SHORT_SECONDS);
        else
            scope.tasks.exports.set_report(std::move(*outcome.error));
        return;
    }
    const std::string words = summary(i18n::language(), outcome, total);
    // The pointer from field() serves as the bool: one item with an "error" key is enough to turn
    // the toast into a report.
    const bool some_failed = outcome.items.is_array() && std::any_of(outcome.items.begin(), outcome.items.end(),
                                                                     [](const json& item) { return field(item, "error"); });
    // Long enough to be read: a photo came out other than its settings say.
    const bool undenoised = outcome.items.is_array() && std::any_of(outcome.items.begin(), outcome.items.end(),
                                                                    [](const json& item) { return flag(item, "withoutDenoise"); });
    // Stored for failed and cancelled batches too, before either way of showing the words.
    scope.tasks.exports.set_last(json{{"files", outcome.items}, {"cancelled", outcome.cancelled}});
    if (some_failed)
        scope.tasks.exports.set_report(words);
    else
        scope.commands.toast_for(words, undenoised ? KEPT_SECONDS : panels::toast::SHORT_SECONDS);
}

// Draws the report window while there is a report; poll() calls it every time it finds one.
void show_report(const TaskScope& scope, kit::Context& ctx) {
    if (!scope.tasks.exports.report()) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const auto tokens = theme::tokens(ctx);
    // ImGui takes a window's identity from the part after "###", so the title can change with the
    // language and the window stays the same.
    const std::string heading = fmt::format("{}###export-report", i18n::tr("Export finished with errors"));
    // The pivot of one half puts the window's middle, not its corner, at the centre of the
    // viewport.
    ImGui::SetNextWindowPos({viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2},
                            ImGuiCond_Always, {0.5f, 0.5f});
    // A height of 0 lets ImGui fit the window to its text; the width is fixed.
    ImGui::SetNextWindowSize({REPORT_WIDTH, 0}, ImGuiCond_Always);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(tokens.panel.r, tokens.panel.g, tokens.panel.b, 255));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(tokens.text.r, tokens.text.g, tokens.text.b, 255));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {14, 12});
    ImGui::Begin(heading.c_str(), nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
    kit::note_drawn(heading);
    // The press is only noted while drawing and acted on at the end, because the label reads the
    // report inside the callback.
    bool acknowledged = false;
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    panels::notices::in_window(ctx, kit::Id::of("export-report"), width, [&](kit::Ui& ui) {
        ui.label(texts::in_words(*scope.tasks.exports.report()), tokens.text);
        ui.add_space(8);
        const panels::notices::Button ok[] = {{"exportReportOk", i18n::tr("OK")}};
        acknowledged = panels::notices::button_row(ui, ok).has_value();
    });
    // ImGui needs End() whatever Begin() returned, and the pops must match the one style variable
    // and two colours pushed above.
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    if (acknowledged) scope.tasks.exports.acknowledge_report();
}

// Shows a waiting report, then looks at the running job without blocking. The slot is emptied in
// two cases: the outcome arrived, or the worker went away without sending one.
void poll(ZorvaApp& app, kit::Context& ctx) {
    // Comes before the check for a running job, since the report outlives the job that caused it.
    if (app.app_tasks().exports.report()) show_report(app, ctx);
    ExportTask* running = app.app_tasks().exports.running();
    if (!running) return;
    ExportTask& task = *running;
    // Held outside the task, so the completion survives the emptying of the slot and can still run
    // after it.
    std::optional<tasks::Completion> completion;
    switch (task.receiver.try_receive(completion)) {
        case tasks::Receiver::State::empty: {
            std::uint64_t done = 0;
            std::string current;
            {
                // The lock covers only the copying, so the worker is not held up while the
                // activity entry is updated.
                std::lock_guard lock(task.progress->lock);
                done = task.progress->done;
                current = task.progress->current;
            }
            task.activity.progress(done, task.total).detail(current);
            // The worker writes its progress without waking the window.
            shell::request_repaint_after(0.1);
            return;
        }
        case tasks::Receiver::State::gone:
            // From here on `task` must not be used: the slot it refers to has been emptied.
            app.app_tasks().exports.finish();
            app.toast_for(std::string(i18n::tr("Export stopped unexpectedly")), panels::toast::SHORT_SECONDS);
            return;
        case tasks::Receiver::State::arrived:
            // The slot (and the activity entry with it) goes before the outcome is shown.
            app.app_tasks().exports.finish();
            (*completion)->run(app, ctx);
            return;
    }
}

}  // namespace zorva::ui::export_task
