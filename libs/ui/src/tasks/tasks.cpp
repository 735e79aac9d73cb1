// The background-task registry: threads, the one-shot channels, polling and waiting.

#include "zorva/ui/tasks/tasks.h"

#include <array>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/base/thread_name.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui {

// Gathers the app's view scope, task registry, kit context and input time, so task code can work
// from the scope alone.
TaskScope::TaskScope(ZorvaApp& app)
    : TaskScope(ViewScope(app), app.app_tasks(), app.kit(), app.input_time()) {}

}  // namespace zorva::ui

namespace zorva::ui::tasks {

// The state shared by one sender and one receiver. The lock guards every field, and the two flags
// tell each end whether the other still exists.
struct Channel {
    std::mutex lock;
    std::optional<Completion> value;
    bool sender_alive = true;
    bool receiver_alive = true;
};

// A receiver that was moved from has no channel and leaves the flag alone, so moving a task within
// the list does not look like giving it up.
Receiver::~Receiver() {
    if (!channel_) return;
    // Declared before the guard and therefore destroyed after it: an unread completion is torn
    // down once the lock is released, not while it is held.
    std::optional<Completion> dropped;
    std::lock_guard guard(channel_->lock);
    channel_->receiver_alive = false;
    dropped = std::move(channel_->value);
}

// The value is checked before the sender's flag, because a sender normally sends and is then
// destroyed. The result must still count as arrived, not as gone.
Receiver::State Receiver::try_receive(std::optional<Completion>& out) {
    std::lock_guard guard(channel_->lock);
    if (channel_->value) {
        out = std::move(channel_->value);
        // A moved-from optional still counts as holding a value. Without the reset the next call
        // would report a second, hollow arrival.
        channel_->value.reset();
        return State::arrived;
    }
    return channel_->sender_alive ? State::empty : State::gone;
}

// The end of the sender is the failure signal: if no value was sent, the receiver reports gone
// from now on.
Sender::~Sender() {
    if (!channel_) return;
    std::lock_guard guard(channel_->lock);
    channel_->sender_alive = false;
}

// Returns false when the receiver no longer exists. The slot holds one value, so a second send
// before a read would replace the first.
bool Sender::send(Completion completion) {
    {
        std::lock_guard guard(channel_->lock);
        if (channel_->receiver_alive) {
            channel_->value = std::move(completion);
            return true;
        }
    }
    return false;  // the completion ends here, outside the lock
}

std::pair<Sender, Receiver> channel() {
    auto shared = std::make_shared<Channel>();
    return {Sender(shared), Receiver(shared)};
}

// Turns a refused start into an exception, the form in which a failing std::thread also reports,
// so the caller handles both in one place.
void run_detached(const base::ShutdownGate& gate, std::optional<std::string> name,
                  std::move_only_function<void()> body) {
    if (!base::start_detached(gate, std::move(name), std::move(body)))
        throw std::system_error(std::make_error_code(std::errc::operation_canceled), "quitting");
}

// The gate is copied into the closure, which therefore does not hold on to this object. The member
// has to be initialised before start_thread for the copy to be valid.
Tasks::Tasks()
    : wake([] { shell::request_repaint(); }),
      start_thread([gate = gate](std::string name, std::move_only_function<void()> body) {
          run_detached(gate, std::move(name), std::move(body));
      }) {}

// Names need not be unique; this holds as long as at least one task with the name is in the list.
// A finished task counts until a poll removes it.
bool Tasks::is_running(std::string_view name) const {
    for (const auto& task : tasks)
        if (task.name == name) return true;
    return false;
}

std::vector<std::string> Tasks::labels() const {
    std::vector<std::string> out;
    out.reserve(tasks.size());
    for (const auto& task : tasks) out.push_back(task.name);
    return out;
}

// Runs the body on its own thread and returns the receiving end of its result. Nothing is
// registered here; the caller must keep the receiver, or the result is dropped.
std::expected<Receiver, base::ErrorCause> start_detached(const TaskScope& scope, const std::string& name, Body body) {
    auto [sender, receiver] = channel();
    // The wake handle only when the UI's context is known: before the first poll a thread
    // cannot wake the UI by itself.
    std::function<void()> wake = scope.tasks.tasks.context_known ? scope.tasks.tasks.wake : std::function<void()>{};
    auto thread_body = [name, body = std::move(body), sender = std::move(sender), wake = std::move(wake)]() mutable {
        try {
            // Sent only when the work completes: an exception leaves the channel empty and
            // its sender gone, which the poll reports as a failure.
            sender.send(body());
        } catch (const std::exception& e) {
            base::log::error("zorva_ui", fmt::format("task {}: {}", name, e.what()));
        } catch (...) {
            base::log::error("zorva_ui", fmt::format("task {}: ended abnormally", name));
        }
        {
            // The sender is destroyed before the wake. Otherwise the poll triggered by the wake
            // could still find a failed task merely empty and leave it for a later frame.
            Sender ended = std::move(sender);
        }
        if (wake) wake();
    };
    // A failed start destroys the closure and with it the sender; the receiver is dropped on
    // return, so no half-started task remains.
    try {
        scope.tasks.tasks.start_thread("zorva-task-" + name, std::move(thread_body));
    } catch (const std::system_error& e) {
        return std::unexpected(base::ErrorCause::of_errno(e.code().value(), e.code().message()));
    }
    // A structured binding is not moved implicitly on return, so the move has to be written out.
    return std::move(receiver);
}

// Registers a task only once its thread runs, so a failed start leaves no entry in the list or
// among the activities. Without a kind the task runs but has no activity entry.
std::expected<void, base::ErrorCause> spawn_body(const TaskScope& scope, std::string name, std::optional<std::string> kind,
                                                 Body body) {
    auto receiver = start_detached(scope, name, std::move(body));
    if (!receiver) {
        auto cause = std::move(receiver.error());
        cause.message = fmt::format("{}: could not start: {}", name, cause.message);
        return std::unexpected(std::move(cause));
    }
    std::optional<engine::TaskGuard> activity;
    if (kind) activity.emplace(scope.session.activity.start(*kind, name));
    // The thread may have finished by now. Its result waits in the channel until the next poll, so
    // registering after the start loses nothing.
    scope.tasks.tasks.tasks.push_back(Task{std::move(name), std::move(*receiver), std::move(activity)});
    return {};
}

// Collects finished tasks and runs their completions on the calling thread, with the app at their
// disposal.
void poll(ZorvaApp& app, kit::Context& ctx) {
    // Tasks started from here on get the wake handle; those started earlier are noticed through
    // polling.
    app.app_tasks().tasks.context_known = true;
    auto& list = app.app_tasks().tasks.tasks;
    std::size_t i = 0;
    // Uses an index and rereads the size each time, because a completion may start further tasks
    // and grow the list, which would invalidate iterators.
    while (i < list.size()) {
        std::optional<Completion> completion;
        const auto state = list[i].receiver.try_receive(completion);
        if (state == Receiver::State::empty) {
            ++i;
            continue;
        }
        // Saved before the erase for the failure toast. The index then stays put: with the task at
        // 1 of three removed, the one from 2 is now at 1 and is looked at next.
        std::string name = std::move(list[i].name);
        // The task, with its activity entry, leaves before its completion runs.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        if (state == Receiver::State::arrived)
            (*completion)->run(app, ctx);
        else
            app.toast_for(failed_text(i18n::language(), name), panels::toast::SHORT_SECONDS);
    }
    // Keeps frames coming for tasks that have no wake handle.
    if (!app.app_tasks().tasks.tasks.empty()) shell::request_repaint_after(0.1);
}

// Blocks the caller while it keeps polling, so completions of other tasks run too. Returns true
// once no task has the name, which includes a name that was never started.
bool wait_for(ZorvaApp& app, kit::Context& ctx, std::string_view name, std::chrono::milliseconds timeout) {
    const auto started = std::chrono::steady_clock::now();
    poll(app, ctx);
    while (true) {
        if (!app.app_tasks().tasks.is_running(name)) return true;
        // Tested after the running check, so a task collected by the last poll counts as finished
        // even when the time is up.
        if (std::chrono::steady_clock::now() - started > timeout) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        poll(app, ctx);
    }
}

namespace {

// The templates by language, in the order of Locale's values.
using Table = std::array<std::string_view, i18n::Locale::COUNT>;

// One entry per language, the name filling the placeholder. Trailing entries left out would be
// empty views, for which the English text is used.
constexpr Table FAILED = {
    "{} failed",      "{}失败",          "{}失敗",           "{}に失敗しました", "Falha: {}",
    "Con errores: {}", "{} fehlgeschlagen", "Ошибка: {}",      "{} échec(s)",      "Помилок: {}",
    "{} nieudanych",  "{} neúspěšných",  "Con errores: {}", "ვერ მოხერხდა: {}",
};

// The arguments are the found count, the plural ending, the missing count and the look-alike note.
// Each template needs a placeholder for the ending even if its language leaves it empty, or the
// later arguments would shift by one.
constexpr Table FOUND = {
    "Found {} missing photo{}; {} still missing{}",
    "已找到 {} 张缺失的照片{}；仍有 {} 张缺失{}",
    "已找到 {} 張遺失的照片{}；仍有 {} 張遺失{}",
    "見つからない写真を{}枚見つけました{}。{}枚はまだ見つかりません{}",
    "{} foto{} ausente{1} encontrada{1}; {} ainda ausente(s){}",
    "Fotos que faltaban encontradas: {}{}; siguen faltando: {}{}",
    "Gefundene fehlende Fotos: {}{}; weiterhin fehlend: {}{}",
    "Найдено отсутствующих фото: {}{}; всё ещё отсутствует: {}{}",
    "{} photo{} manquante(s) retrouvée(s) ; {} toujours manquante(s){}",
    "Знайдено відсутніх фото: {}{}; усе ще відсутні: {}{}",
    "Odnalezione brakujące zdjęcia: {}{}; nadal brakuje: {}{}",
    "Nalezené chybějící fotografie: {}{}; stále chybí: {}{}",
    "Foto mancanti ritrovate: {}{}; ancora mancanti: {}{}",
    "ნაპოვნია დაკარგული ფოტო: {}{}; კვლავ აკლია: {}{}",
};

// Appended directly to the text above, so each entry brings its own leading space or full-width
// bracket.
constexpr Table LOOKALIKE = {
    " ({} with several look-alike files: use Locate)",
    "（其中 {} 张有多个相似文件：请使用“定位”）",
    "（其中 {} 張有多個相似檔案：請使用「尋找」）",
    "（うち{}枚は似たファイルが複数あります。「場所を指定」を使ってください）",
    " ({} com vários arquivos parecidos: use Localizar)",
    " ({} con varios archivos parecidos: usar Localizar)",
    " ({} mit mehreren ähnlichen Dateien: „Fehlende Datei suchen“ verwenden)",
    " (из них с несколькими похожими файлами: {} — используйте «Найти фото»)",
    " ({} avec plusieurs fichiers similaires : utilisez Localiser)",
    " ({} із кількома схожими файлами: використайте «Знайти»)",
    " ({} wśród kilku podobnych plików: użyj polecenia Zlokalizuj)",
    " ({} s několika podobnými soubory: použijte Najít umístění)",
    " ({} con diversi file simili: usa Trova)",
    " ({} რამდენიმე მსგავსი ფაილით: გამოიყენეთ „მოძებნა“)",
};

// Empty: the English template.
constexpr Table RECHECKED = {
    "{} raws can now be developed from their raw data",
    "{} 个 RAW 现在可以从 RAW 数据冲印",
    "{} 個 RAW 現在可以從 RAW 資料沖印",
    "{}枚のRAWをRAWデータから現像できるようになりました",
    "{} RAW agora podem ser revelados a partir dos dados RAW",
    "{} RAW ya se pueden revelar a partir de sus datos RAW",
    "{} RAW-Dateien können jetzt aus ihren Rohdaten entwickelt werden",
    "RAW-файлов, которые теперь можно проявлять из RAW-данных: {}",
    "{} fichiers RAW peuvent désormais être développés à partir de leurs données RAW",
    "RAW-файлів, які тепер можна проявляти з RAW-даних: {}",
    "",
    "",
    "",
    "",
};

// The language's value is the index, so a table must follow the enumeration exactly. An empty
// entry yields the first one, English.
std::string_view pick(const Table& table, i18n::Locale language) {
    const auto text = table[static_cast<std::size_t>(static_cast<i18n::Locale::Value>(language))];
    return text.empty() ? table[0] : text;
}

// "{}" takes the next argument, "{N}" argument N.
std::string fill(std::string_view pattern, std::span<const std::string> args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{') {
            const auto close = pattern.find('}', i);
            // A brace that is never closed falls through and is copied as ordinary text.
            if (close != std::string_view::npos) {
                const auto inside = pattern.substr(i + 1, close - i - 1);
                std::size_t index = next;
                // A numbered placeholder does not advance the running position. In "{} foto{}
                // ausente{1} encontrada{1}; {}" the last one therefore still takes argument 2, the
                // missing count.
                if (inside.empty())
                    ++next;
                else
                    index = static_cast<std::size_t>(inside[0] - '0');
                // Only the first character in the braces is read, so numbers run from 0 to 9. A
                // placeholder with no matching argument prints nothing.
                if (index < args.size()) out += args[index];
                // Continues at the closing brace; the loop's increment then steps past it.
                i = close;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace

std::string failed_text(i18n::Locale language, std::string_view name) {
    const std::string args[] = {std::string(name)};
    return fill(pick(FAILED, language), args);
}

// In English, 3 found, 2 missing and 1 look-alike give "Found 3 missing photos; 2 still missing (1
// with several look-alike files: use Locate)". With 1 found the "s" is dropped, with 0 it stays.
std::string find_missing_text(i18n::Locale language, std::size_t found, std::size_t missing, std::size_t lookalikes) {
    const auto value = static_cast<i18n::Locale::Value>(language);
    // Only English, Portuguese and French print the plural ending.
    const bool prints_plural =
        value == i18n::Locale::English || value == i18n::Locale::Portuguese || value == i18n::Locale::French;
    const std::string suffix = lookalikes > 0 ? fill(pick(LOOKALIKE, language), std::array{std::to_string(lookalikes)})
                                              : std::string();
    const std::string args[] = {std::to_string(found), prints_plural && found != 1 ? "s" : "", std::to_string(missing),
                                suffix};
    return fill(pick(FOUND, language), args);
}

// Nothing cleared means no message. A single raw has its own translated sentence because the
// templates are worded for several.
std::optional<std::string> recheck_text(i18n::Locale language, std::size_t cleared) {
    if (cleared == 0) return std::nullopt;
    if (cleared == 1) return std::string(language.tr("1 raw can now be developed from its raw data"));
    return fill(pick(RECHECKED, language), std::array{std::to_string(cleared)});
}

}  // namespace zorva::ui::tasks
