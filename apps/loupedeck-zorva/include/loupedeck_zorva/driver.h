#pragma once
// The console driver: turns console events into work for the application. It looks each
// control up in the control table for the application's current context and layer (Fn held,
// Custom Mode on) and carries out the row's action; around that it groups dial nudges into
// interaction bursts (one undo step per run of turns), repeats held arrow and next/previous
// buttons, lets Fn act as a shift key and as a button of its own, and keeps its own UI
// changes from being undone by snapshots that were already on their way.
//
// Everything here runs on the driver's thread and nothing is locked; the application is
// reached through a `LinkPort`, time through a `Clock`.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "loupedeck_zorva/actions.h"
#include "loupedeck_zorva/driver_channel.h"
#include "loupedeck_zorva/platform.h"
#include "loupedeck_zorva/ui_snapshot.h"

namespace loupedeck_zorva::link {
class Link;
}

namespace loupedeck_zorva::driver {

using Json = nlohmann::json;

inline constexpr std::chrono::milliseconds BURST_IDLE{600};
inline constexpr std::chrono::milliseconds LONGEST_WAIT{100};
inline constexpr std::chrono::milliseconds REPEAT_DELAY{400};
inline constexpr std::chrono::milliseconds REPEAT_PERIOD{100};
inline constexpr std::chrono::seconds PRESETS_FRESH{30};
inline constexpr std::chrono::milliseconds POLL_PERIOD{500};
inline constexpr std::chrono::seconds POLL_LIMIT{2};
inline constexpr int MAX_STEPS = 5;

// The four ways the driver reaches the application (see `link::Link`).
class LinkPort {
public:
    virtual ~LinkPort() = default;
    // A command without waiting for its reply.
    virtual bool run(std::string_view command, const Json& params) = 0;
    // A command whose result is awaited up to a second.
    virtual std::optional<Json> execute(std::string_view command, const Json& params) = 0;
    virtual std::optional<Json> request(std::string_view method, const Json& params,
                                        std::chrono::milliseconds limit) = 0;
    // A method without a reply.
    virtual bool write(std::string_view method, const Json& params) = 0;
};

std::shared_ptr<LinkPort> port_of(std::shared_ptr<link::Link> link);

struct HeldButton {
    TimePoint pressed_at;
    TimePoint next_at;
    const actions::Binding* binding;
    std::uint32_t repeats = 0;
    std::uint8_t control;
};

// Whether holding the button of `action` repeats it: crop moves, next/previous photo and
// the arrow keys.
bool repeats(const actions::ConsoleAction& action);

class Driver {
public:
    Driver(std::shared_ptr<LinkPort> link, std::shared_ptr<Clock> clock,
           std::span<const actions::Binding> bindings = actions::BINDINGS, platform::Tools tools = {});

    // Handles messages until every sender is gone, then ends the open burst.
    void run(Inbox& inbox);

    void dispatch(const ConsoleEvent& event);
    // `kind` is "r" for a turn, "p" for a press.
    const actions::Binding* lookup(std::string_view kind, std::uint8_t control) const;
    // `turn` is 0 for presses and repeats; `label` the row's readable name.
    void execute(const actions::ConsoleAction& action, std::int32_t turn, const std::string& label);
    void apply_preset(std::uint8_t slot);
    void burst(std::string_view key, std::string_view label);
    void end_burst();
    void repeat_held(TimePoint now);

    const UiSnapshot& ui() const { return ui_; }

private:
    std::string_view context() const;
    void touch_ui();
    void receive_ui(UiSnapshot snapshot, TimePoint sent);
    void mask_adjust(const actions::MaskAdjust& adjust, std::int32_t turn, const std::string& label);
    void move_crop(const actions::MoveCrop& move);
    void scale_crop(const actions::ScaleCrop& scale, std::int32_t turn);
    void toggle_filter(const actions::ToggleFilter& toggle);
    std::optional<std::array<double, 4>> crop_rect();

    std::shared_ptr<LinkPort> link_;
    std::shared_ptr<Clock> clock_;
    platform::Tools tools_;
    UiSnapshot ui_;
    std::optional<std::pair<std::uint64_t, Json>> mask_values_;
    std::vector<std::string> presets_;
    std::optional<TimePoint> presets_fetched_;
    std::optional<std::string> burst_;
    std::optional<TimePoint> burst_deadline_;
    std::optional<TimePoint> ui_touched_;
    std::optional<HeldButton> held_;
    std::unordered_map<std::string_view, const actions::Binding*> bindings_;
    std::optional<std::string> active_filter_;
    bool fn_held_ = false;
    bool fn_used_ = false;
    bool custom_mode_ = false;
};

// The driver thread's body: runs the driver, and takes an exception that would end it as
// its end (false), so the supervision loop sees a finished thread rather than a dead process.
bool drive(Driver driver, Inbox& inbox) noexcept;

// The UI poller's thread body: asks for "ui.inspect" every half second and sends each
// snapshot with the time its request went out; returns when the driver's channel is gone
// (or, caught, on an exception).
void poll_ui(std::shared_ptr<LinkPort> link, Sender to_driver, Clock& clock) noexcept;

}  // namespace loupedeck_zorva::driver
