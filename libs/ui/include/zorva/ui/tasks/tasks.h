#pragma once
// Named background tasks: work that runs on a thread of its own ("zorva-task-{name}") and
// whose result comes back as a one-shot completion that the UI thread runs when it polls.
// A task with a kind shows in the engine's activity list while it runs. Tasks cannot be
// cancelled here; threads are detached and never joined.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <expected>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/tasks/task_scope.h"
#include "zorva/base/error.h"
#include "zorva/base/shutdown_gate.h"
#include "zorva/engine/session/activity.h"
#include "zorva/engine/files/missing.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/tasks/waker.h"

namespace zorva::ui {
class ZorvaApp;
namespace kit {
class Context;
}
}  // namespace zorva::ui

namespace zorva::ui::tasks {

// What a finished task hands to the UI thread: run once with the application and the
// toolkit's context.
struct CompletionBase {
    virtual ~CompletionBase() = default;
    virtual void run(ZorvaApp& app, kit::Context& ctx) = 0;
};
using Completion = std::unique_ptr<CompletionBase>;

template <class F>
struct CompletionOf final : CompletionBase {
    explicit CompletionOf(F f) : f(std::move(f)) {}
    void run(ZorvaApp& app, kit::Context& ctx) override { f(app, ctx); }
    F f;
};
template <class F>
Completion completion(F f) {
    return std::make_unique<CompletionOf<F>>(std::move(f));
}

// The one-shot channel of one task: at most one completion, from the task's thread.
struct Channel;

// The receiving end, held by the registry.
class Receiver {
public:
    explicit Receiver(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    ~Receiver();

    enum class State { empty, arrived, gone };
    // Without blocking: the completion when it arrived; `gone` when the sender ended
    // without one.
    State try_receive(std::optional<Completion>& out);

private:
    std::shared_ptr<Channel> channel_;
};

// The sending end, moved into the task's thread; dropping it unsent reads as a failure.
class Sender {
public:
    explicit Sender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = default;
    ~Sender();
    // False when the receiver is gone: the completion is dropped unrun.
    bool send(Completion completion);

private:
    std::shared_ptr<Channel> channel_;
};

std::pair<Sender, Receiver> channel();

struct Task {
    std::string name;
    Receiver receiver;
    std::optional<engine::TaskGuard> activity;
};

class Tasks {
public:
    // A task whose name equals `name` byte for byte is registered.
    bool is_running(std::string_view name) const;
    // Every registered name, in start order (a name may repeat).
    std::vector<std::string> labels() const;
    std::size_t size() const { return tasks.size(); }

    std::vector<Task> tasks;
    // Known from the first poll on: new threads can then wake the UI thread.
    bool context_known = false;
    // How a task's thread asks the UI for a frame; a thread-safe repaint request.
    std::function<void()> wake;
    // The detached threads started here or by `run_detached` with it hold its tokens until
    // they end. Quitting closes it and waits for them: a thread still probing files while the
    // process tears down the libraries it uses would crash it.
    base::ShutdownGate gate;
    // Starts a detached thread running the body; throws std::system_error when it cannot.
    // Tests replace it.
    std::function<void(std::string name, std::move_only_function<void()> body)> start_thread;

    // The shared repaint request of the previews' threads, made from `wake` the first time;
    // none before the context is known. It wakes nothing once the registry has ended.
    std::shared_ptr<Waker> shared_waker() { return context_known ? waker_.get(wake) : nullptr; }

    Tasks();

private:
    WakerOwner waker_;
};

// Starts `body` on a detached thread (named when a name is given) that holds a token of
// `gate` until the body and everything it holds are gone; throws std::system_error when it
// cannot start, also once the gate is closing.
void run_detached(const base::ShutdownGate& gate, std::optional<std::string> name,
                  std::move_only_function<void()> body);

// The body of a task: runs on its thread and gives the completion.
using Body = std::move_only_function<Completion()>;

// Starts the body on a detached thread "zorva-task-{name}" under the registry's catch-all (an
// exception sends nothing, so the receiver reads `gone`), without registering it: the caller
// keeps the receiving end. The system's reason, of its kind, when the thread cannot start.
std::expected<Receiver, base::ErrorCause> start_detached(const TaskScope& scope, const std::string& name, Body body);

// Starts a task; "{name}: could not start: {reason}" when its thread cannot be started, of
// the system's kind (i/o; too large when memory is short); nothing is registered then. With
// a kind, an activity entry labelled with the name.
std::expected<void, base::ErrorCause> spawn_body(const TaskScope& scope, std::string name, std::optional<std::string> kind,
                                                 Body body);

// `work` runs on the task's thread; `then(app, ctx, result)` later on the UI thread.
template <class Work, class Then>
std::expected<void, base::ErrorCause> spawn(const TaskScope& scope, std::string name, std::optional<std::string> kind,
                                            Work work, Then then) {
    return spawn_body(scope, std::move(name), std::move(kind),
                      [work = std::move(work), then = std::move(then)]() mutable -> Completion {
                          auto result = work();
                          return completion([then = std::move(then), result = std::move(result)](
                                                auto& a, auto& c) mutable { then(a, c, std::move(result)); });
                      });
}

// Runs the completions of finished tasks and reports failed ones ("{} failed"); never blocks.
void poll(ZorvaApp& app, kit::Context& ctx);

// Blocks until no task of that name is left (true) or the time-out has passed (false).
bool wait_for(ZorvaApp& app, kit::Context& ctx, std::string_view name, std::chrono::milliseconds timeout);

// "{} failed" in the language.
std::string failed_text(i18n::Locale language, std::string_view name);

// The name of the find-missing task; its activity kind is "findMissing".
inline constexpr std::string_view FIND_MISSING = "Find Missing Photos";
// Starts the search for the missing photos' files in `folder`; its follow-up is
// find_missing_done. "{name}: could not start: {reason}" when its thread cannot start.
std::expected<void, base::ErrorCause> start_find_missing(const TaskScope& scope, std::string folder);
// The same over the given candidates only.
std::expected<void, base::ErrorCause> start_find_missing(const TaskScope& scope,
                                                         std::vector<engine::missing::Candidate> candidates,
                                                         std::string folder);
// The find-missing task's follow-up on the UI thread: the plan's JSON form (the parameters of
// "library.findMissing"), or why it could not be made. Toasts the outcome and records it.
void find_missing_done(const TaskScope& scope, std::expected<nlohmann::json, std::string> plan);

// The find-missing search: the message of a relinking answer, in the language.
std::string find_missing_text(i18n::Locale language, std::size_t found, std::size_t missing, std::size_t lookalikes);
// The recheck of preview-only raws: the toast for `cleared` photos; none for 0.
std::optional<std::string> recheck_text(i18n::Locale language, std::size_t cleared);

}  // namespace zorva::ui::tasks
