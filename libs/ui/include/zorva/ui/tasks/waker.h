#pragma once
// A repaint request a detached thread may keep after the program's window has gone: it asks
// the UI for a frame while its owner lives and does nothing once the owner stopped it. The
// stop waits for a wake under way, so none reaches a window being closed.

#include <functional>
#include <memory>
#include <mutex>

namespace zorva::ui::tasks {

class Waker {
public:
    explicit Waker(std::function<void()> wake) : wake_(std::move(wake)) {}
    void wake() const;
    void stop();

private:
    mutable std::mutex lock_;
    std::function<void()> wake_;
};

// Owns the one waker of a task registry and stops it when it ends.
class WakerOwner {
public:
    WakerOwner() = default;
    WakerOwner(WakerOwner&&) noexcept = default;
    WakerOwner& operator=(WakerOwner&& other) noexcept;
    ~WakerOwner();

    // Made from `wake` the first time.
    std::shared_ptr<Waker> get(const std::function<void()>& wake);

private:
    std::shared_ptr<Waker> waker_;
};

}  // namespace zorva::ui::tasks
