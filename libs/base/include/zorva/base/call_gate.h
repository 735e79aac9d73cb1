#pragma once
// Calls from any thread into something one owner starts and ends (a window system that other
// threads wake): a call runs only while the gate is open, and closing waits for the calls
// already running, so the owner ends the thing with none inside it. It may open again.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace zorva::base {

class CallGate {
public:
    // Runs `call` while the gate is open; false when it is not (nothing runs).
    template <class F>
    bool call(F&& call) {
        {
            std::lock_guard hold(lock_);
            if (!open_) return false;
            ++running_;
        }
        const Leave leave{*this};
        call();
        return true;
    }
    void open();
    // Refuses new calls at once and returns once none runs. Never from within a call.
    void close();
    bool is_open() const;

private:
    struct Leave {
        CallGate& gate;
        ~Leave() { gate.leave(); }
    };
    void leave();

    mutable std::mutex lock_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
    bool open_ = false;
};

}  // namespace zorva::base
