/*
 * Runs the console: one loop takes messages from the inbox, turns control events into table rows
 * and carries them out over the link. The UI snapshot picks the context and the Fn and Custom Mode
 * state pick the layer, and together these decide which row a control means. After each wait the
 * loop also does its timed work, closing an idle burst and repeating a held button. All state
 * belongs to the Driver and is used without locks, so run, dispatch and the rest must stay on one
 * thread.
 */
#include "loupedeck_zorva/driver.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "loupedeck_zorva/log.h"

namespace loupedeck_zorva::driver {
namespace {

constexpr std::uint8_t COLOUR_ROW_SWITCH = 65;
constexpr std::uint8_t FN_BUTTON = 110;
constexpr std::uint8_t CUSTOM_MODE_BUTTON = 117;

std::string press_name(std::uint8_t control) {
    // Falls back on the raw number, so 43, which has no name, is logged as "note 43".
    if (auto name = actions::button_name(control)) return *name;
    return fmt::format("note {}", control);
}

// Whole milliseconds, never negative.
long long whole_ms(Duration elapsed) {
    return std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// `params` holds "key":"left" (or right, up, down) written without spaces.
bool names_an_arrow(std::string_view params) {
    constexpr std::array<std::string_view, 4> ARROWS{R"("key":"left")", R"("key":"right")", R"("key":"up")",
                                                     R"("key":"down")"};
    return std::any_of(ARROWS.begin(), ARROWS.end(),
                       [&](std::string_view arrow) { return params.find(arrow) != std::string_view::npos; });
}

}  // namespace

// Tells which actions go on firing while their button is held: moving the crop, stepping through
// photos and the arrow keys. Any other action fires once per press.
bool repeats(const actions::ConsoleAction& action) {
    if (std::holds_alternative<actions::MoveCrop>(action)) return true;
    if (const auto* command = std::get_if<actions::Command>(&action))
        return command->command == "library.next" || command->command == "library.previous";
    if (const auto* call = std::get_if<actions::UiCall>(&action))
        return call->method == "ui.key" && names_an_arrow(call->params);
    return false;
}

Driver::Driver(std::shared_ptr<LinkPort> link, std::shared_ptr<Clock> clock, std::span<const actions::Binding> bindings,
               platform::Tools tools)
    : link_(std::move(link)), clock_(std::move(clock)), tools_(std::move(tools)) {
    // The map holds pointers into the caller's table, so that table must outlive the driver.
    bindings_.reserve(bindings.size());
    for (const auto& row : bindings) bindings_.try_emplace(row.key, &row);  // the first row of a key wins
}

void Driver::run(Inbox& inbox) {
    for (;;) {
        Duration wait = LONGEST_WAIT;
        const TimePoint now = clock_->now();
        // A repeat that is already overdue gives a negative difference, which the clamp turns into
        // no wait at all. The burst deadline plays no part here, so an idle burst may be closed up
        // to LONGEST_WAIT late.
        if (held_) wait = std::clamp<Duration>(held_->next_at - now, Duration::zero(), LONGEST_WAIT);
        std::optional<TimePoint> deadline;
        // Tested by subtraction because now + wait could overflow the time point; if it would, the
        // wait has no deadline.
        if (now <= TimePoint::max() - wait) deadline = now + wait;
        auto got = inbox.wait_until(deadline);
        if (got) {
            if (const auto* event = std::get_if<Msg::Event>(&got->value))
                dispatch(event->event);
            else if (auto* ui = std::get_if<Msg::Ui>(&got->value))
                receive_ui(std::move(ui->snapshot), ui->sent);
        } else if (got.error() == WaitEnd::Closed) {
            break;
        }
        // Read again, since both the wait and the action just carried out may have taken time.
        const TimePoint after = clock_->now();
        if (burst_deadline_ && after >= *burst_deadline_) end_burst();
        repeat_held(after);
    }
    // The inbox is closed; an interaction still open in the application is ended before leaving.
    end_burst();
}

void Driver::receive_ui(UiSnapshot snapshot, TimePoint sent) {
    // An answer to a request sent before our own last change would undo it.
    if (!ui_touched_ || sent > *ui_touched_) ui_ = std::move(snapshot);
}

// Records when the driver last changed the UI by itself, and never moves backwards. receive_ui
// drops snapshots requested at or before this time.
void Driver::touch_ui() {
    const TimePoint now = clock_->now();
    if (!ui_touched_ || now > *ui_touched_) ui_touched_ = now;
}

void Driver::dispatch(const ConsoleEvent& event) {
    const std::uint8_t n = event.control;
    switch (event.kind) {
    case EventKind::Turn: {
        // Marks Fn as used for a combination, so letting it go does not also fire its own action.
        if (fn_held_) fn_used_ = true;
        if (const auto* row = lookup("r", n)) {
            execute(row->action, event.delta, actions::readable(row->name));
        } else {
            const auto name = actions::knob_name(n);
            log::line(fmt::format("Núm {}: chưa gán", name ? *name : fmt::format("CC {}", n)));
        }
        return;
    }
    case EventKind::Press: {
        if (n == COLOUR_ROW_SWITCH) {
            log::line("Col: hàng sao ↔ nhãn màu (thiết bị tự đổi)");
            return;
        }
        // Nothing is carried out yet: whether Fn was pressed alone is known only at its release.
        if (n == FN_BUTTON) {
            fn_held_ = true;
            fn_used_ = false;
            return;
        }
        // A toggle: the layer stays on after the release, until the next press.
        if (n == CUSTOM_MODE_BUTTON) {
            custom_mode_ = !custom_mode_;
            log::line(fmt::format("Custom Mode {}",
                                  custom_mode_ ? "BẬT (đường cong, split toning, sharpen, khử nhiễu)" : "TẮT"));
            return;
        }
        if (fn_held_) fn_used_ = true;
        const auto* row = lookup("p", n);
        if (!row) {
            log::line(fmt::format("Nút {}: chưa gán", press_name(n)));
            return;
        }
        const TimePoint now = clock_->now();
        if (held_ && held_->control == n)
            log::line(fmt::format("! {} nhấn lại khi chưa nhận nhả (sau {} ms) — thiết bị mất tín hiệu nhả",
                                  press_name(n), whole_ms(now - held_->pressed_at)));
        // A new bound press replaces whatever was repeating, so at most one button repeats. The
        // first repeat comes REPEAT_DELAY after the press.
        if (repeats(row->action))
            held_ = HeldButton{now, now + REPEAT_DELAY, row, 0, n};
        else
            held_.reset();
        execute(row->action, 0, actions::readable(row->name));
        return;
    }
    case EventKind::Release: {
        if (n == FN_BUTTON) {
            // Cleared before the lookup, so Fn's own row is searched without the Fn layer.
            fn_held_ = false;
            if (fn_used_) return;
            if (const auto* row = lookup("p", FN_BUTTON)) execute(row->action, 0, actions::readable(row->name));
            return;
        }
        // Letting go of another button leaves the running repeat alone.
        if (held_ && held_->control == n) {
            if (held_->repeats > 0)
                log::line(fmt::format("nhả {} sau {} ms (lặp {} lần)", press_name(n),
                                      whole_ms(clock_->now() - held_->pressed_at), held_->repeats));
            held_.reset();
        }
        return;
    }
    }
}

// The order decides when several conditions hold: a grid view wins over an open tool panel, and a
// panel over the white balance picker. Everything else is "loupe".
std::string_view Driver::context() const {
    if (ui_.view == "squareGrid" || ui_.view == "photoGrid") return "library";
    for (std::string_view tool : {"masking", "remove", "redEye", "crop"})
        if (ui_.right == tool) return tool;
    if (ui_.tool == "wbPicker") return "wb";
    return "loupe";
}

// Tries the exact layer in both contexts before falling back to layer 0. With Fn and Custom Mode
// on (1 + 2 = 3) in crop, a press of 76 tries crop/3/p/76, loupe/3/p/76, crop/0/p/76, then
// loupe/0/p/76. Layers 1 and 2 are not tried from 3, and library never borrows from loupe.
const actions::Binding* Driver::lookup(std::string_view kind, std::uint8_t control) const {
    const std::string_view here = context();
    std::vector<std::string_view> contexts{here};
    if (here != "library") contexts.push_back("loupe");
    const int layer = (fn_held_ ? 1 : 0) + (custom_mode_ ? 2 : 0);
    std::vector<int> layers{layer};
    if (layer != 0) layers.push_back(0);
    for (const int l : layers)
        for (const auto c : contexts) {
            const std::string key = fmt::format("{}/{}/{}/{}", c, l, kind, control);
            if (const auto found = bindings_.find(key); found != bindings_.end()) return found->second;
        }
    return nullptr;
}

// Groups quick changes of one control into a single interaction. The same key only pushes the
// deadline back; another key closes the open interaction before beginning its own, so two never
// overlap.
void Driver::burst(std::string_view key, std::string_view label) {
    if (!burst_ || *burst_ != key) {
        end_burst();
        link_->run("develop.beginInteraction", Json{{"label", label}});
        burst_ = std::string(key);
    }
    burst_deadline_ = clock_->now() + BURST_IDLE;
}

// May be called with no burst open, in which case nothing is sent. The cached mask values go too,
// so the next mask change reads them afresh.
void Driver::end_burst() {
    if (burst_) {
        burst_.reset();
        link_->run("develop.endInteraction", Json::object());
    }
    burst_deadline_.reset();
    mask_values_.reset();
}

// With a period of 50, a repeat planned for 100 and handled at 110 is next due at max(100, 60) +
// 50 = 150. Handled at 400 after a stall, it is next due at max(100, 350) + 50 = 400, so just one
// more follows at once.
void Driver::repeat_held(TimePoint now) {
    if (!held_ || now < held_->next_at) return;
    if (held_->repeats == 0)
        log::line(fmt::format("giữ {} {} ms chưa nhả → lặp", press_name(held_->control),
                              whole_ms(now - held_->pressed_at)));
    // From the later of the plan and a period ago: after a stall one catch-up, not a flood.
    held_->next_at = std::max(held_->next_at, now - REPEAT_PERIOD) + REPEAT_PERIOD;
    ++held_->repeats;
    const auto* row = held_->binding;
    execute(row->action, 0, actions::readable(row->name));
}

// Being noexcept, it turns any exception from the loop into false, so none escapes into the
// calling thread. True means that the inbox was closed.
bool drive(Driver driver, Inbox& inbox) noexcept {
    try {
        driver.run(inbox);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace loupedeck_zorva::driver
