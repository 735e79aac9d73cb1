// The notices and the quit prompts: what they say, how they are answered, and when the
// application may quit.

#include "zorva/ui/panels/notices/notices.h"

#include <array>

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include "tasks/import_common.h"
#include "zorva/base/log.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/gpu/gpu.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/texts/system_errors.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::notices {

namespace {

using i18n::tr;

// One language's prompt templates: {0} the count, {1} the task labels or the reason.
struct Prompts {
    // The singular templates have the 1 written in and use just {1}; fmt accepts the unused count,
    // so both forms can be called with the same arguments.
    std::string_view one_task, tasks, one_change, changes;
};

// Rows are found by the numeric value of the locale, so their order must match it. A row too many
// does not compile, but a row too few does and leaves empty texts for the last locale. Where the
// count stands in brackets, as in "задачи ({0})", the sentence needs no plural form that depends
// on the number.
constexpr std::array<Prompts, i18n::Locale::COUNT> PROMPTS = {{
    {"1 task is still running: {1}. Quitting stops it.", "{0} tasks are still running: {1}. Quitting stops them.",
     "1 change couldn't be written to disk: {1}\nIf you quit now, it is lost.",
     "{0} changes couldn't be written to disk: {1}\nIf you quit now, they are lost."},
    {"有 1 个任务仍在运行：{1}。退出将停止它。", "有 {0} 个任务仍在运行：{1}。退出将停止它们。",
     "有 1 项更改无法写入磁盘：{1}\n如果现在退出，它将丢失。", "有 {0} 项更改无法写入磁盘：{1}\n如果现在退出，它们将丢失。"},
    {"有 1 個工作仍在執行：{1}。結束將會停止它。", "有 {0} 個工作仍在執行：{1}。結束將會停止它們。",
     "有 1 項變更無法寫入磁碟：{1}\n如果現在結束，它將會遺失。", "有 {0} 項變更無法寫入磁碟：{1}\n如果現在結束，它們將會遺失。"},
    {"1 件のタスクが実行中です：{1}。終了すると停止します。", "{0} 件のタスクが実行中です：{1}。終了するとすべて停止します。",
     "1 件の変更をディスクに書き込めませんでした：{1}\n今終了すると失われます。",
     "{0} 件の変更をディスクに書き込めませんでした：{1}\n今終了するとすべて失われます。"},
    {"1 tarefa ainda está em execução: {1}. Sair a interrompe.",
     "{0} tarefas ainda estão em execução: {1}. Sair as interrompe.",
     "1 alteração não pôde ser gravada no disco: {1}\nSe você sair agora, ela será perdida.",
     "{0} alterações não puderam ser gravadas no disco: {1}\nSe você sair agora, elas serão perdidas."},
    {"1 tarea sigue en curso: {1}. Salir la detiene.", "{0} tareas siguen en curso: {1}. Salir las detiene.",
     "1 cambio no se pudo escribir en el disco: {1}\nSi sales ahora, se perderá.",
     "{0} cambios no se pudieron escribir en el disco: {1}\nSi sales ahora, se perderán."},
    {"1 Aufgabe läuft noch: {1}. Beenden stoppt sie.", "{0} Aufgaben laufen noch: {1}. Beenden stoppt sie.",
     "1 Änderung konnte nicht auf die Festplatte geschrieben werden: {1}\nWenn du jetzt beendest, geht sie verloren.",
     "{0} Änderungen konnten nicht auf die Festplatte geschrieben werden: {1}\nWenn du jetzt beendest, gehen sie "
     "verloren."},
    {"1 задача ещё выполняется: {1}. Выход остановит её.", "Ещё выполняются задачи ({0}): {1}. Выход остановит их.",
     "1 изменение не удалось записать на диск: {1}\nЕсли выйти сейчас, оно будет потеряно.",
     "Не удалось записать на диск изменения ({0}): {1}\nЕсли выйти сейчас, они будут потеряны."},
    {"1 tâche est encore en cours : {1}. Quitter l'arrête.", "{0} tâches sont encore en cours : {1}. Quitter les arrête.",
     "1 modification n'a pas pu être écrite sur le disque : {1}\nSi vous quittez maintenant, elle sera perdue.",
     "{0} modifications n'ont pas pu être écrites sur le disque : {1}\nSi vous quittez maintenant, elles seront "
     "perdues."},
    {"1 завдання ще виконується: {1}. Вихід зупинить його.", "Ще виконуються завдання ({0}): {1}. Вихід зупинить їх.",
     "1 зміну не вдалося записати на диск: {1}\nЯкщо вийти зараз, її буде втрачено.",
     "Не вдалося записати на диск зміни ({0}): {1}\nЯкщо вийти зараз, їх буде втрачено."},
    {"1 zadanie nadal działa: {1}. Zakończenie je zatrzyma.", "Nadal działają zadania ({0}): {1}. Zakończenie je zatrzyma.",
     "Nie udało się zapisać na dysku 1 zmiany: {1}\nJeśli zakończysz teraz, zostanie utracona.",
     "Nie udało się zapisać na dysku zmian ({0}): {1}\nJeśli zakończysz teraz, zostaną utracone."},
    {"1 úloha stále běží: {1}. Ukončení ji zastaví.", "Stále běží úlohy ({0}): {1}. Ukončení je zastaví.",
     "1 změnu se nepodařilo zapsat na disk: {1}\nPokud nyní aplikaci ukončíte, bude ztracena.",
     "Změny ({0}) se nepodařilo zapsat na disk: {1}\nPokud nyní aplikaci ukončíte, budou ztraceny."},
    {"1 attività è ancora in corso: {1}. Uscire la interrompe.",
     "{0} attività sono ancora in corso: {1}. Uscire le interrompe.",
     "1 modifica non è stata scritta sul disco: {1}\nSe esci ora, andrà persa.",
     "{0} modifiche non sono state scritte sul disco: {1}\nSe esci ora, andranno perse."},
    {"1 დავალება ჯერ კიდევ მიმდინარეობს: {1}. გასვლა მას შეაჩერებს.",
     "ჯერ კიდევ მიმდინარეობს დავალებები ({0}): {1}. გასვლა მათ შეაჩერებს.",
     "1 ცვლილების დისკზე ჩაწერა ვერ მოხერხდა: {1}\nთუ ახლა გახვალთ, ის დაიკარგება.",
     "ცვლილებების ({0}) დისკზე ჩაწერა ვერ მოხერხდა: {1}\nთუ ახლა გახვალთ, ისინი დაიკარგება."},
}};

// The inner cast turns the Locale object into its plain enum value, the outer one turns that into
// the row index. There is no range check, so the locale has to be below COUNT.
const Prompts& prompts(i18n::Locale language) {
    return PROMPTS[static_cast<std::size_t>(static_cast<i18n::Locale::Value>(language))];
}

ImU32 rgba(kit::Color32 c, std::uint8_t alpha = 255) { return IM_COL32(c.r, c.g, c.b, alpha); }

// As on the library screen, half the difference is the side padding: (440 - 420) / 2 = 10.
constexpr float WINDOW_WIDTH = 440, BODY_WIDTH = 420;
constexpr float BUTTON_PADDING_X = 10;


}  // namespace

// Covers the whole viewport with translucent black. Call it before drawing the modal window: it
// moves itself to the front, and the modal window then has to take the focus to come out above it.
void dim_layer(std::string_view id, std::uint8_t alpha) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // ImGui wants a null-terminated name, which a string_view does not promise.
    const std::string name(id);
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, alpha));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(name.c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing);
    // In front every frame without taking the focus (that would drop the press of the modal
    // window's button): a window that appeared later would otherwise lie above the layer.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

// The probe that asks the real GPU module. logic() takes the three calls as a parameter, so others
// can be put in their place.
GpuProbe GpuProbe::system() {
    return {[] { return gpu::ready(); }, [] { return gpu::available(); }, [] { return gpu::unavailable_reason(); }};
}

// Picks the singular text for exactly 1 and the plural for the rest, 0 included. In English, 2
// with "Import, Export" gives "2 tasks are still running: Import, Export. Quitting stops them."
// The template is chosen at run time, hence fmt::runtime, and a malformed one would throw here
// instead of failing to compile.
std::string tasks_text(i18n::Locale language, std::size_t count, std::string_view labels) {
    const auto& p = prompts(language);
    return fmt::format(fmt::runtime(count == 1 ? p.one_task : p.tasks), count, labels);
}

// Prompts refers to the app's panel state, so what logic() and may_close() queue through one scope
// is seen by show() through another.
NoticeScope::NoticeScope(ZorvaApp& app)
    : session(app.session()), state(app.state()), prompts(app.panel_state().prompts), kit(app.kit()) {}

// Chooses between singular and plural as tasks_text() does; the reason is put in as it comes,
// untranslated.
std::string unsaved_text(i18n::Locale language, std::size_t count, std::string_view reason) {
    const auto& p = prompts(language);
    return fmt::format(fmt::runtime(count == 1 ? p.one_change : p.changes), count, reason);
}

// Gathers new notices at the back of the queue that show() works off from the front. It draws
// nothing itself.
void logic(const NoticeScope& scope, bool& gpu_check, const GpuProbe& gpu, std::optional<bool> pushed_gpu) {
    for (auto& warning : engine::LibraryFiles{scope.session}.take_library_warnings()) scope.prompts.notices.push_back(std::move(warning));
    // exchange() empties the list of interrupted imports while reading it, so an import is
    // reported once and not again on the next call.
    if (auto& storage = scope.session.library.storage)
        for (const auto& import : std::exchange(storage->interrupted, {}))
            scope.prompts.notices.push_back(import::interrupted_notice(import));
    // The check waits until a GPU state was pushed as true and the probe is ready; an empty
    // pushed_gpu does not equal true, so it waits as well. Until then gpu_check stays set and
    // later calls try again.
    if (gpu_check && pushed_gpu == true && gpu.ready && gpu.ready()) {
        // Cleared before the result is judged, so the check is over even when it adds no notice.
        gpu_check = false;
        const auto reason = gpu.unavailable_reason ? gpu.unavailable_reason() : std::nullopt;
        // The notice needs a missing GPU, a reason that begins with the words for no adapter, and
        // the GPU setting switched on. Another reason, or none, passes without a notice.
        if (!gpu.available() && reason && reason->size() > 13 && reason->starts_with("no GPU adapter") &&
            scope.state.settings.gpu)
            scope.prompts.notices.push_back(std::string(tr(
                "No graphics processor found: Kelvara Zorva renders on the CPU, which is much slower. Details in Help → System Info.")));
    }
}

// Decides whether the application may quit and, when it may not, leaves a prompt that says why.
// This is more than a query: it can write changes to disk and close the library. Running tasks are
// looked at first, so nothing is saved or closed while one of them is still going.
bool may_close(const NoticeScope& scope) {
    // Set once the user has chosen to lose the unsaved changes; from then on neither tasks nor
    // changes hold up the quit.
    if (scope.prompts.discard) return true;
    const auto running = scope.session.activity.running_cancellable();
    if (!running.empty()) {
        std::string labels;
        for (const auto& task : running) {
            if (!labels.empty()) labels += ", ";
            labels += tr(task.label);
        }
        scope.prompts.quit = QuitPrompt{QuitPrompt::Kind::tasks, tasks_text(i18n::language(), running.size(), labels)};
        return false;
    }
    if (!engine::LibraryStatus{scope.session}.unsaved()) return true;
    (void)engine::LibraryFiles{scope.session}.persist();
    // Closing the library is the second attempt, made if changes remain after persist(). Its
    // failure is logged but does not decide the outcome.
    if (engine::LibraryStatus{scope.session}.unsaved())
        if (auto closed = engine::LibraryFiles{scope.session}.close_library(); !closed)
            base::log::error("zorva_ui", fmt::format("quit: library not saved: {}", closed.error().message()));
    // This last look decides. It yields the number of changes and the reason, which go into the
    // prompt: 3 and "disk full" give "3 changes couldn't be written to disk: disk full", followed
    // by the warning that they will be lost.
    const auto unsaved = engine::LibraryStatus{scope.session}.unsaved();
    if (!unsaved) return true;
    scope.prompts.quit =
        QuitPrompt{QuitPrompt::Kind::unsaved, unsaved_text(i18n::language(), unsaved->first, unsaved->second)};
    return false;
}

// Applies a button by its id. An open quit prompt takes the answer first, and the notices are then
// left alone. An id without a branch here, such as quitCancel, just closes the prompt.
void answer(const NoticeScope& scope, std::string_view button) {
    if (scope.prompts.quit) {
        const auto kind = scope.prompts.quit->kind;
        // The kind is copied and the prompt cleared before anything else, because may_close() may
        // set a new prompt; clearing afterwards would wipe that one out.
        scope.prompts.quit.reset();
        if (button == "quitAnyway" && kind == QuitPrompt::Kind::tasks) {
            (void)scope.session.activity.cancel_all();
            // Asking again after the cancel means that tasks still listed as running, or changes
            // that cannot be saved, bring up a fresh prompt instead of quitting.
            if (may_close(scope)) scope.state.runtime.quit = true;
        } else if (button == "quitAnyway") {
            // Here the user gives up the changes. Setting discard as well as quit makes a later
            // may_close() agree at once instead of prompting again.
            scope.prompts.discard = true;
            scope.state.runtime.quit = true;
        } else if (button == "quitRetry") {
            // may_close() does the saving itself, so trying again is simply another call; if it
            // fails, the prompt returns with the current count and reason.
            if (may_close(scope)) scope.state.runtime.quit = true;
        }
        return;
    }
    // Removes the notice that was on screen, so the next in the queue is shown from the following
    // frame on.
    if (button == "noticeOk" && !scope.prompts.notices.empty()) scope.prompts.notices.erase(scope.prompts.notices.begin());
}

// Lays out the buttons in a wrapping row and returns the index of the clicked one within the given
// span, or nothing. A caller that passes part of a larger list has to add its own offset.
std::optional<std::size_t> button_row(kit::Ui& ui, std::span<const Button> buttons, float min_height) {
    std::optional<std::size_t> clicked;
    ui.horizontal_wrapped([&](kit::Ui& row) {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const Button& b = buttons[i];
            const kit::Galley g = kit::Galley::layout(b.label);
            // The text gets 10 on the left and right and at least 8 in height: with a minimum of
            // 22, text 13 high gives 22 and text 16 high gives 24.
            const kit::Vec2 size{g.size().x + 2 * BUTTON_PADDING_X, std::max(min_height, g.size().y + 8)};
            const kit::Rect rect = row.allocate_space(size);
            const bool on = b.enabled && row.is_enabled();
            // A disabled button still senses hovering but not clicks, and the check of "on"
            // further down guards the result once more.
            const kit::Response response =
                row.ctx().interact(rect, row.painter().clip_rect(), row.id().with(b.id),
                                   on ? kit::Sense::click_only() : kit::Sense::hover(), on, row.layer_hovered());
            // The order matters: a pressed button is normally hovered too, so pressing has to be
            // tested first to show its own colour.
            const ImGuiCol fill = !on                                  ? ImGuiCol_FrameBg
                                  : response.is_pointer_button_down_on() ? ImGuiCol_ButtonActive
                                  : response.hovered()                   ? ImGuiCol_ButtonHovered
                                                                         : ImGuiCol_Button;
            row.painter().rect_filled(rect, ImGui::GetStyle().FrameRounding, kit::style_color(fill));
            row.painter().galley(rect.center() - g.size() * 0.5f, g,
                                 kit::style_color(on ? ImGuiCol_Text : ImGuiCol_TextDisabled));
            if (on && response.hovered()) row.ctx().set_cursor(kit::CursorIcon::PointingHand);
            row.ctx().register_widget(
                {response.id, kit::Role::Button, std::string(b.label), std::nullopt, false, on, std::nullopt, rect});
            // The second registration is under the button's own id, for example "button:noticeOk",
            // which does not change with the language as the label does.
            widgets::register_widget(row.ctx(), fmt::format("button:{}", b.id), rect);
            if (on && response.clicked()) clicked = i;
        }
    });
    return clicked;
}

std::optional<std::size_t> body(kit::Ui& ui, std::string_view message, kit::Color32 colour,
                                std::span<const Button> buttons) {
    ui.set_spacing({8, 8});
    // What the system said stays in the log; the notice says it in words.
    ui.label(texts::in_words(message), colour);
    ui.add_space(4);
    return button_row(ui, buttons);
}

// The shared modal window of the notices and quit prompts. It returns the index of the clicked
// button, and callers act on it after the ImGui window and the pushed styles are closed.
std::optional<std::size_t> window(kit::Context& ctx, std::string_view id, std::string_view title, std::string_view message,
                                  std::span<const Button> buttons) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The dim layer must come first, so that the window can take its place above it. Its name is
    // derived from the id, which gives prompts with different ids separate layers.
    dim_layer(fmt::format("##{}-dim", id), 140);

    const auto tokens = theme::tokens(ctx);
    // The part after ### alone identifies the window to ImGui, so a translated title does not make
    // it a new one.
    const std::string heading = fmt::format("{}###{}", title, id);
    ImGui::SetNextWindowPos({viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2},
                            ImGuiCond_Always, {0.5f, 0.5f});
    ImGui::SetNextWindowSize({WINDOW_WIDTH, 0});
    // Repeated in each frame, since the dim layer comes to the front in each frame too.
    ImGui::SetNextWindowFocus();
    ImGui::PushStyleColor(ImGuiCol_WindowBg, rgba(tokens.panel));
    ImGui::PushStyleColor(ImGuiCol_Text, rgba(tokens.text));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {(WINDOW_WIDTH - BODY_WIDTH) / 2, 14});
    ImGui::Begin(heading.c_str(), nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoMove);
    kit::note_drawn(heading);
    std::optional<std::size_t> clicked;
    in_window(ctx, kit::Id::of(id), BODY_WIDTH,
              [&](kit::Ui& ui) { clicked = body(ui, message, tokens.text_dim, buttons); });
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    return clicked;
}

// Runs kit content inside the current ImGui window. The area is 10000 high, in effect without a
// limit, because the real height is known only after the content has been added.
void in_window(kit::Context& ctx, kit::Id id, float width, const std::function<void(kit::Ui&)>& add) {
    const kit::Pos2 at = ImGui::GetCursorScreenPos();
    kit::Ui ui(ctx, kit::Painter(ImGui::GetWindowDrawList()), kit::Rect{at, {at.x + width, at.y + 1e4f}}, id);
    add(ui);
    // Back at the start, an empty item of the measured size stands in for what kit painted.
    // Without it ImGui would not learn the height, and windows that fit themselves to their
    // content would come out too small. At least 1 is reported, even for empty content.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy({width, std::max(1.0f, ui.min_rect().height())});
}

// Shows one thing at a time: a quit prompt goes before the notices, which wait in their queue
// until it is answered.
void show(const NoticeScope& scope) {
    if (scope.prompts.quit) {
        // A copy, so the text does not depend on the prompt, which answer() resets.
        const std::string message = scope.prompts.quit->message;
        if (scope.prompts.quit->kind == QuitPrompt::Kind::tasks) {
            const Button buttons[] = {{"quitAnyway", tr("Quit Anyway")}, {"quitCancel", tr("Cancel")}};
            // The index leads back to the id in the same array, so buttons can be reordered
            // without touching answer(), but the ids have to match the ones it tests.
            if (auto clicked = window(scope.kit, "quit-tasks", tr("Quit while tasks are running?"), message, buttons))
                answer(scope, buttons[*clicked].id);
        } else {
            const Button buttons[] = {
                {"quitRetry", tr("Try Saving Again")}, {"quitAnyway", tr("Quit Anyway")}, {"quitCancel", tr("Cancel")}};
            if (auto clicked = window(scope.kit, "quit-unsaved", tr("Quit with unsaved changes?"), message, buttons))
                answer(scope, buttons[*clicked].id);
        }
        return;
    }
    if (scope.prompts.notices.empty()) return;
    const std::string message = scope.prompts.notices.front();
    const Button ok[] = {{"noticeOk", tr("OK")}};
    // With a single button, a result of any value means OK, so the index is not looked at.
    if (window(scope.kit, "settings-notice", tr("Settings file problem"), message, ok)) answer(scope, "noticeOk");
}

}  // namespace zorva::ui::panels::notices
