// The C library's write and close as this program's own, which the window system library finds
// first: each passes straight to the system unless a post is held.
#include "wake_posts_held.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace zorva_test::wake_posts_held {
namespace {

struct Held {
    std::atomic<bool> active{false};  // armed or inside: the calls look
    std::mutex lock;
    std::condition_variable changed;
    std::optional<std::thread::id> armed;
    std::chrono::milliseconds hold{0};
    int fd = -1;  // of the post inside
    bool closing = false, closed_inside = false;
};

Held& held() {
    static Held state;
    return state;
}

}  // namespace

void reset() {
    auto& h = held();
    std::lock_guard lock(h.lock);
    h.armed.reset();
    h.closed_inside = false;
    h.active = h.fd >= 0;
}

void hold_next_post_of_this_thread(std::chrono::milliseconds hold) {
    auto& h = held();
    std::lock_guard lock(h.lock);
    h.armed = std::this_thread::get_id();
    h.hold = hold;
    h.active = true;
}

bool wait_post_inside(std::chrono::milliseconds limit) {
    auto& h = held();
    std::unique_lock lock(h.lock);
    return h.changed.wait_for(lock, limit, [&] { return h.fd >= 0; });
}

bool closed_with_post_inside() {
    auto& h = held();
    std::lock_guard lock(h.lock);
    return h.closed_inside;
}

// A write the test holds: false when it is to be let go unwritten.
bool held_write(int fd) {
    auto& h = held();
    std::unique_lock lock(h.lock);
    if (h.armed != std::this_thread::get_id()) return true;
    h.armed.reset();
    h.fd = fd;
    h.changed.notify_all();
    const bool closing = h.changed.wait_for(lock, h.hold, [&] { return h.closing; });
    if (closing) {
        h.fd = -1;
        h.active = false;
        h.changed.notify_all();
    }
    return !closing;
}

void written() {
    auto& h = held();
    std::lock_guard lock(h.lock);
    h.fd = -1;
    h.active = false;
    h.changed.notify_all();
}

void before_close(int fd) {
    auto& h = held();
    std::unique_lock lock(h.lock);
    if (h.fd != fd) return;
    h.closed_inside = true;
    h.closing = true;
    h.changed.notify_all();
    h.changed.wait(lock, [&] { return h.fd < 0; });
    h.closing = false;
}

}  // namespace zorva_test::wake_posts_held

namespace held = zorva_test::wake_posts_held;

extern "C" __attribute__((visibility("default"))) ssize_t write(int fd, const void* bytes, size_t size) {
    if (size != 1 || !held::held().active.load(std::memory_order_acquire)) return ::syscall(SYS_write, fd, bytes, size);
    if (!held::held_write(fd)) return 1;
    const ssize_t n = ::syscall(SYS_write, fd, bytes, size);
    held::written();
    return n;
}

extern "C" __attribute__((visibility("default"))) int close(int fd) {
    if (held::held().active.load(std::memory_order_acquire)) held::before_close(fd);
    return static_cast<int>(::syscall(SYS_close, fd));
}
