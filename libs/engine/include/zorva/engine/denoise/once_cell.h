#pragma once
// A value made at most once, by the first caller willing to wait for it; callers that don't
// wait never block on it.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace zorva::engine::denoise {

template <class T>
class OnceCell {
public:
    // The value; when it is not there yet, made by `make` when `wait` (a concurrent caller
    // waits for the same making), else none. The value lives as long as the cell.
    template <class Make>
    const T* get(bool wait, Make&& make) {
        std::unique_lock held(lock_);
        if (state_ == Filled) return &*value_;
        if (!wait) return nullptr;
        if (state_ == Making) {
            done_.wait(held, [&] { return state_ != Making; });
            if (state_ == Filled) return &*value_;
        }
        state_ = Making;
        held.unlock();
        try {
            T made = std::forward<Make>(make)();
            held.lock();
            value_.emplace(std::move(made));
            state_ = Filled;
        } catch (...) {
            held.lock();
            state_ = Empty;
            done_.notify_all();
            throw;
        }
        done_.notify_all();
        return &*value_;
    }

    // The value when it has been made; never waits.
    const T* peek() const {
        std::lock_guard held(lock_);
        return state_ == Filled ? &*value_ : nullptr;
    }

private:
    enum State { Empty, Making, Filled };
    mutable std::mutex lock_;
    std::condition_variable done_;
    State state_ = Empty;
    std::optional<T> value_;
};

}  // namespace zorva::engine::denoise
