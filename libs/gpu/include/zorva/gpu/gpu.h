#pragma once
// The process-wide GPU rendering state: the user's preference, whether the GPU has failed for
// the rest of the run, the one render device (made once, usually ahead of use by warm_up),
// the count of GPU work in flight and the shutdown gate. Every query may be called from any
// thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zorva::gpu {

namespace ctx {
class Gpu;
}

// Stores the user's GPU rendering preference (app.gpu); it neither creates nor closes a device.
void set_enabled(bool on);
// The preference is on, the GPU is not broken and the environment does not switch it off.
bool enabled();

// The environment switches GPU rendering off, or the one-time device creation has ended
// (with or without a device).
bool ready();
// enabled() and a device; may create the device, blocking until that ends.
bool available();
// The render device, or none. With GPU rendering switched off it is only the one made
// earlier; otherwise the device is made on first call (not once closing), and callers that
// come meanwhile wait for the outcome.
const ctx::Gpu* device();

// "<adapter> (<backend>)" of the device (may create it).
std::optional<std::string> adapter_name();

// Switches GPU rendering off for the rest of the run; the first reason given is kept. Called
// from the device's error and loss notifications on any thread.
void mark_broken(std::string_view reason);
bool broken();
std::optional<std::string> broken_reason();

// Why GPU rendering is switched off by a choice (the environment's, then the preference).
std::optional<std::string> switched_off();
// Why the GPU is not used: switched off, closing, broken ("stopped after a GPU failure: …",
// which the start-up code keeps for the next start) or the device creation's error.
std::optional<std::string> unavailable_reason();
// unavailable_reason's text for a broken GPU ("stopped after a GPU failure: …"), or none;
// for the exit step, which runs once shutdown has begun.
std::optional<std::string> failure_reason();
// The reason of the latest fallback to the CPU that had one.
std::optional<std::string> last_fallback();

// Starts creating the device on a thread of its own ("zorva-gpu-init") when it may and has not
// been made.
void warm_up();

// From now on no new GPU work starts; work in flight finishes.
void begin_shutdown();
bool shutting_down();
// True once no GPU work is in flight, false when the limit ran out first.
bool wait_idle(std::chrono::milliseconds limit);

namespace exit {

// The token of one piece of GPU work in flight (a render, device creation, pool trimming…).
class Work {
public:
    Work(Work&& o) noexcept : held_(std::exchange(o.held_, false)) {}
    Work& operator=(Work&&) = delete;
    ~Work();

private:
    friend std::optional<Work> enter();
    Work() = default;
    bool held_ = true;
};

// A token, or none once shutdown has begun.
std::optional<Work> enter();

}  // namespace exit

}  // namespace zorva::gpu
