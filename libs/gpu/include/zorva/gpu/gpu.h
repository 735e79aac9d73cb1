#pragma once
// The process-wide GPU rendering state the application asks about. No render device exists
// yet: the preference is kept, the GPU never reports itself ready or usable, there is no
// adapter or fallback to tell, and the reason says why the processor renders.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zorva::gpu {

// Stores the user's GPU rendering preference; it neither creates nor closes a device.
void set_enabled(bool on);
// The preference as last stored (on at start).
bool enabled();

// Whether the one-time GPU set-up has finished.
bool ready();
// Whether a GPU is usable for rendering.
bool available();
// Whether the GPU path can render a request: not deep or HDR output, not the spots overlay
// (overlay kind 2).
bool handles(bool deep_output, bool soft_proof, std::uint8_t overlay_kind);

std::optional<std::string> adapter_name();

// Switches GPU rendering off for the rest of the run; the first reason given is kept. Called
// from the device's error and loss notifications on any thread.
void mark_broken(std::string_view reason);
bool broken();
std::optional<std::string> broken_reason();
// "GPU rendering is turned off" after the preference, else that this build has no device.
std::optional<std::string> unavailable_reason();
std::optional<std::string> last_fallback();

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
