/*
 * Owns the process's one render device and the state that decides whether it may be used. The
 * device is made at most once, on first demand or by a warm-up thread, and its result, good or
 * bad, is kept. Switches for the preference and for a broken GPU are separate from it, so turning
 * the GPU off does not destroy the device. A gate counts work in flight: after begin_shutdown no
 * new work enters, and wait_idle waits for the rest.
 */
#include "zorva/gpu/gpu.h"

#include <atomic>
#include <condition_variable>
#include <expected>
#include <mutex>
#include <variant>

#include "state.h"
#include "zorva/base/log.h"
#include "zorva/base/thread_name.h"
#include "zorva/gpu/backend.h"
#include "zorva/gpu/ctx.h"

namespace zorva::gpu {
namespace {

std::atomic<bool> ENABLED{true};
std::atomic<bool> BROKEN{false};

struct Texts {
    std::mutex lock;
    std::optional<std::string> text;
    std::optional<std::string> get() {
        std::lock_guard g(lock);
        return text;
    }
};
// A static inside the function is built on first use, so callers do not depend on the order in
// which globals are initialized.
Texts& BROKEN_REASON() {
    static Texts t;
    return t;
}
Texts& LAST_FALLBACK() {
    static Texts t;
    return t;
}

// The one render device, or why it could not be made; filled once. It is never destroyed: a
// detached warm-up thread or a render may still use it while the process exits.
struct Cell {
    std::once_flag once;
    // Lets readers look at `made` without going through call_once; `made` is not written again
    // once this is true.
    std::atomic<bool> done{false};
    std::optional<std::expected<ctx::Gpu, base::ErrorCause>> made;
};
Cell& GPU() {
    static Cell* const c = new Cell;
    return *c;
}

// The count of GPU work in flight and whether shutdown has begun.
struct Gate {
    std::mutex lock;
    std::condition_variable idle;
    std::uint64_t count = 0;
    bool closing = false;
};
Gate& GATE() {
    static Gate g;
    return g;
}

// Runs inside call_once. The error set first stays as the result when there are no backends to
// try.
void create_device(Cell& cell) {
    std::expected<ctx::Gpu, base::ErrorCause> made =
        std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, "disabled by ZORVA_GPU_BACKEND=off"});
    if (const auto backends = backend::compute_backends())
        made = backend::with_init_marker(*backends, [&] { return ctx::Gpu::create(*backends); });
    if (!made) base::log::warn(TARGET, "gpu: rendering on the CPU: " + made.error().message);
    cell.made = std::move(made);
    // Stored last with release, so a thread that sees true with acquire also sees the finished
    // `made`.
    cell.done.store(true, std::memory_order_release);
}

bool preference() { return ENABLED.load(std::memory_order_relaxed); }

}  // namespace

// Never makes the device: null means not tried yet or failed.
const ctx::Gpu* created_device() {
    auto& cell = GPU();
    if (!cell.done.load(std::memory_order_acquire) || !*cell.made) return nullptr;
    return &**cell.made;
}

// Each note replaces the one before, unlike mark_broken, which keeps the first.
void note_fallback(const std::string& reason) {
    auto& t = LAST_FALLBACK();
    std::lock_guard g(t.lock);
    t.text = reason;
}

void set_enabled(bool on) { ENABLED.store(on, std::memory_order_relaxed); }
bool enabled() { return preference() && !broken() && !backend::env_disabled(); }

// True as well when the environment disables the GPU, since no device will then be made. It says
// the attempt is over, not that it succeeded.
bool ready() { return backend::env_disabled() || GPU().done.load(std::memory_order_acquire); }
// Can make the device, and so block, on the first call.
bool available() { return enabled() && device() != nullptr; }

// With the preference off, a device made earlier is still returned, but none is created.
const ctx::Gpu* device() {
    auto& cell = GPU();
    if (backend::env_disabled() || !preference() || cell.done.load(std::memory_order_acquire)) return created_device();
    // Creation counts as work in flight, so shutdown can wait for it and none starts once closing.
    const auto token = exit::enter();
    if (!token) return nullptr;
    // Threads arriving together wait here for the one that creates, then read the same result.
    std::call_once(cell.once, [&] { create_device(cell); });
    return created_device();
}

std::optional<std::string> adapter_name() {
    const ctx::Gpu* gpu = device();
    if (!gpu) return std::nullopt;
    return gpu->adapter_name() + " (" + std::string(gpu->backend_name()) + ")";
}

void mark_broken(std::string_view reason) {
    {
        auto& t = BROKEN_REASON();
        std::lock_guard g(t.lock);
        // Later failures are often consequences of the first, so the first reason stays.
        if (!t.text) t.text = std::string(reason);
    }
    // Set after the text, so whoever sees the flag also finds a reason.
    BROKEN.store(true, std::memory_order_release);
}
bool broken() { return BROKEN.load(std::memory_order_acquire); }
std::optional<std::string> broken_reason() { return BROKEN_REASON().get(); }

// The backend choice is asked first, so it is the one named when ZORVA_GPU=0 is set too.
std::optional<std::string> switched_off() {
    if (std::holds_alternative<backend::Off>(backend::env_choice())) return std::string("disabled by ZORVA_GPU_BACKEND=off");
    if (backend::env_disabled()) return std::string("disabled by ZORVA_GPU=0");
    if (!preference()) return std::string("disabled by the GPU rendering preference (app.gpu)");
    return std::nullopt;
}

// Reports without creating anything; before the first attempt it can return nothing although no
// device exists.
std::optional<std::string> unavailable_reason() {
    if (auto off = switched_off()) return off;
    if (shutting_down()) return std::string("Kelvara Zorva is closing");
    if (auto failed = failure_reason()) return failed;
    auto& cell = GPU();
    if (cell.done.load(std::memory_order_acquire) && !*cell.made) return cell.made->error().message;
    return std::nullopt;
}

std::optional<std::string> failure_reason() {
    if (!broken()) return std::nullopt;
    return "stopped after a GPU failure: " + broken_reason().value_or("device error");
}

std::optional<std::string> last_fallback() { return LAST_FALLBACK().get(); }

void warm_up() {
    if (backend::env_disabled() || !preference() || GPU().done.load(std::memory_order_acquire)) return;
    try {
        base::spawn_named("zorva-gpu-init", [] { (void)device(); }).detach();
    } catch (const std::system_error&) {
        // Without the thread the first render makes the device.
    }
}

void begin_shutdown() {
    auto& g = GATE();
    std::lock_guard l(g.lock);
    g.closing = true;
}

bool shutting_down() {
    auto& g = GATE();
    std::lock_guard l(g.lock);
    return g.closing;
}

bool wait_idle(std::chrono::milliseconds limit) {
    // One fixed deadline, so that repeated wake-ups do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto& g = GATE();
    std::unique_lock l(g.lock);
    while (g.count > 0)
        if (g.idle.wait_until(l, deadline) == std::cv_status::timeout && g.count > 0) return false;
    return true;
}

namespace exit {

std::optional<Work> enter() {
    auto& g = GATE();
    std::lock_guard l(g.lock);
    if (g.closing) return std::nullopt;
    if (g.count != ~std::uint64_t{0}) ++g.count;
    return Work();
}

Work::~Work() {
    if (!held_) return;
    auto& g = GATE();
    // The same lock guards wait_idle's check of the count, so the notification cannot fall between
    // that check and its wait.
    std::lock_guard l(g.lock);
    if (g.count > 0) --g.count;
    if (g.count == 0) g.idle.notify_all();
}

}  // namespace exit

}  // namespace zorva::gpu
