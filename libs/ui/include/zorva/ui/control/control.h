#pragma once
// Requests of the local control channel as the UI thread sees them: the unit handed over by
// a connection thread, the queue that carries it, and the handler that runs it in a frame.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/paint/softpaint.h"

namespace zorva::ui {
class ZorvaApp;
struct NamedRect;
}

namespace zorva::ui::control {

class Inbox;

enum class RequestState : std::uint8_t { queued = 0, taken = 1, abandoned = 2 };
using SharedState = std::shared_ptr<std::atomic<std::uint8_t>>;

// The one reply of a request. The sending side closing without a reply is seen as such.
struct ReplyCell {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<nlohmann::json> value;
    bool closed = false;
};

class ReplySender {
public:
    explicit ReplySender(std::shared_ptr<ReplyCell> cell) : cell_(std::move(cell)) {}
    ReplySender(ReplySender&&) noexcept = default;
    ReplySender& operator=(ReplySender&&) noexcept;
    ReplySender(const ReplySender&) = delete;
    ~ReplySender();
    // False when the reply was already sent.
    bool send(nlohmann::json reply);

private:
    void close();
    std::shared_ptr<ReplyCell> cell_;
};

struct Replied {
    nlohmann::json value;
};
struct ReplyClosed {};
struct StillWaiting {};
using WaitResult = std::variant<Replied, ReplyClosed, StillWaiting>;

class ReplyReceiver {
public:
    explicit ReplyReceiver(std::shared_ptr<ReplyCell> cell) : cell_(std::move(cell)) {}
    WaitResult wait_for(std::chrono::milliseconds limit);

private:
    std::shared_ptr<ReplyCell> cell_;
};

struct ControlRequest {
    std::string method;
    nlohmann::json params;
    ReplySender reply;
    SharedState state;

    static std::pair<ControlRequest, ReplyReceiver> make(std::string method, nlohmann::json params);
    // Queued → abandoned; true when it was queued or is abandoned already, false when taken.
    static bool abandon(std::atomic<std::uint8_t>& state);
    // Queued → taken; false when the connection gave it up.
    bool take();
};

// The control queue: many senders, one receiver; unbounded. Sending fails once the
// receiver is gone.
struct QueueShared;
class QueueSender {
public:
    explicit QueueSender(std::shared_ptr<QueueShared> shared) : shared_(std::move(shared)) {}
    bool send(ControlRequest request) const;

private:
    std::shared_ptr<QueueShared> shared_;
};
class QueueReceiver {
public:
    QueueReceiver() = default;  // yields nothing, ever
    explicit QueueReceiver(std::shared_ptr<QueueShared> shared) : shared_(std::move(shared)) {}
    QueueReceiver(QueueReceiver&&) noexcept = default;
    QueueReceiver& operator=(QueueReceiver&&) noexcept;
    QueueReceiver(const QueueReceiver&) = delete;
    ~QueueReceiver();
    std::vector<ControlRequest> take_all();

private:
    void close();
    std::shared_ptr<QueueShared> shared_;
};
std::pair<QueueSender, QueueReceiver> make_queue();

// What a request gives: a reply now, a screenshot to take on a later frame, or nothing yet:
// the handler took the request's reply and sends it when its work is done.
struct Reply {
    nlohmann::json value;
};
struct Screenshot {
    std::optional<std::string> path;
    bool headless = false;
};
struct Deferred {};
using ControlOutcome = std::variant<Reply, Screenshot, Deferred>;

nlohmann::json ok(nlohmann::json value);
nlohmann::json err(std::string_view message);
template <class E>
nlohmann::json wrap(const std::expected<nlohmann::json, E>& result) {
    if (result) return ok(*result);
    if constexpr (std::is_convertible_v<E, std::string_view>)
        return err(result.error());
    else
        return err(result.error().message());
}
// A whole-number parameter: absent or null gives `fallback`; an unsigned integer up to `max`.
std::expected<std::uint64_t, std::string> bounded(const nlohmann::json& params, std::string_view key,
                                                  std::uint64_t fallback, std::uint64_t max);

// The refusal when a picture of "ui.screenshot" or "ui.render" may not be written at
// `path`, by the rule of every writer (WriteChecks::check_write_target), named by `method`.
std::optional<std::string> picture_target_refusal(const ViewScope& view, std::string_view method, std::string_view path);
// PNG of the picture written at `path` (nothing written without one); the reply.
nlohmann::json save_screenshot(const ViewScope& view, const softpaint::ImageRgba& picture, const std::optional<std::string>& path);

// Modifier flags "alt", "ctrl", "shift" and "cmd", each held when it is the boolean true.
shell::Modifiers modifiers(const nlohmann::json& params);
// [left, top, width, height] in points; what is not finite is null.
nlohmann::json rect_json(const NamedRect& rect);
// A primary-button drag queued as synthetic input: move, press, `steps` moves, release.
void push_drag(Inbox& inbox, std::uint64_t steps, shell::Modifiers modifiers, float x0, float y0, float x1, float y1);

// "ui.inspect": what the running UI shows, selects, runs and how fast it draws; 29 keys.
nlohmann::json inspect(ZorvaApp& app);
// The engine's memory report with the render bridge's keys over it.
nlohmann::json memory(const ViewScope& view);

// "engine.commands": every command the app knows.
nlohmann::json all_commands(ZorvaApp& app);

// Runs one request on the UI thread.
ControlOutcome handle(ZorvaApp& app, ControlRequest& request);
// "ui.render": checked and its job built here, rendered on a task's thread; the reply follows
// from the task's completion (Deferred), or at once when it is refused.
ControlOutcome render(ZorvaApp& app, ControlRequest& request);

// Once per frame on the UI thread: runs every request waiting, in order; a request that
// throws gets its error reply. A screenshot joins the application's pending shots, due 120 ms
// after `now_ms` (wall-clock milliseconds).
using Runner = ControlOutcome (*)(ZorvaApp&, ControlRequest&);
void drain(ZorvaApp& app, QueueReceiver& receiver, double now_ms, Runner run = &handle);

}  // namespace zorva::ui::control
