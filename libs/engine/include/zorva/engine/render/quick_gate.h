#pragma once
// The loupe's quick first picture before its main render: the main render's decode waits at
// the gate until the quick job has its picture (or gave up on one, or was dropped unrun), so
// the one-thread preview decode does not share the processor with a decode on every core.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zorva::engine {

// A quick picture that takes longer (a slow disk, a busy machine) delays the render no more.
inline constexpr std::chrono::milliseconds QUICK_GATE_LIMIT{250};

class QuickGate {
public:
    bool is_open() const;
    void open();
    // True when the gate opened within `limit`.
    bool wait_for(std::chrono::nanoseconds limit) const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable opened_;
    bool open_ = false;
};

// Held by the quick job: opens its gate when released or destroyed, so a job dropped from the
// queue never keeps a render waiting. Move-only.
class QuickGateHold {
public:
    QuickGateHold() = default;
    explicit QuickGateHold(std::shared_ptr<QuickGate> gate) : gate_(std::move(gate)) {}
    QuickGateHold(QuickGateHold&& other) noexcept : gate_(std::move(other.gate_)) {}
    QuickGateHold& operator=(QuickGateHold&& other) noexcept;
    QuickGateHold(const QuickGateHold&) = delete;
    QuickGateHold& operator=(const QuickGateHold&) = delete;
    ~QuickGateHold() { release(); }

    void release();

private:
    std::shared_ptr<QuickGate> gate_;
};

}  // namespace zorva::engine
