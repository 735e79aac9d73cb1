// What each row of the control table does when carried out.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "loupedeck_zorva/driver.h"
#include "loupedeck_zorva/log.h"
#include "json_members.h"

namespace loupedeck_zorva::driver {
namespace {

// A row's JSON text; anything but an object (also empty or invalid text) is no parameters.
Json params_object(std::string_view text) {
    // With exceptions switched off, invalid text parses to a discarded value, which is not an
    // object.
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    return parsed.is_object() ? parsed : Json::object();
}

using json_members::member;

bool is_true(const Json& object, const char* key) {
    // A missing member, or a value such as 1 or "true", counts as false.
    const auto* value = member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// Picks out commands that change what the application shows. execute calls touch_ui after them, so
// that an older snapshot can't overwrite the driver's view.
bool touches_ui(std::string_view command) {
    return command.starts_with("panel.") || command.starts_with("tool.") || command.starts_with("view.");
}

// Joins the lambdas below into one callable for std::visit. A new action type without a matching
// lambda fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

// `turn` is the signed knob movement, and 0 for presses and repeats. Adjustments of the same
// control share a burst, while most other actions end it first so that they fall outside the
// interaction.
void Driver::execute(const actions::ConsoleAction& action, std::int32_t turn, const std::string& label) {
    const double d = turn;
    std::visit(
        Overloaded{
            [&](const actions::Adjust& a) {
                burst(a.control, label);
                link_->run("develop.adjust", Json{{"control", a.control}, {"delta", d * a.scale}});
            },
            [&](const actions::QuickAdjust& a) {
                end_burst();
                link_->run("develop.quickAdjust", Json{{"control", a.control}, {"delta", d * a.scale}});
            },
            [&](const actions::MaskAdjust& a) { mask_adjust(a, turn, label); },
            [&](const actions::RotateCrop& a) {
                // Opens the crop panel before turning the angle. The local ui_.right is set at
                // once, so the next turn does not open the panel again while the application's own
                // snapshot is still on its way.
                if (ui_.right != "crop") {
                    end_burst();
                    link_->run("panel.crop", Json::object());
                    ui_.right = "crop";
                    touch_ui();
                }
                burst("crop.angle", label);
                link_->run("develop.adjust", Json{{"control", "crop.angle"}, {"delta", d * a.scale}});
            },
            [&](const actions::MoveCrop& a) { move_crop(a); },
            [&](const actions::ScaleCrop& a) { scale_crop(a, turn); },
            [&](const actions::Step& a) {
                end_burst();
                if (turn == 0) return;
                // Left turns use the minus action and right turns the plus action; either may be
                // absent.
                const auto* step = turn < 0 ? a.minus : a.plus;
                if (!step) return;
                // A turn of -3 runs the action three times, up to MAX_STEPS. Widening to 64 bits
                // first matters because the absolute value of the smallest 32-bit number does not
                // fit in 32 bits.
                const auto times = std::min<std::int64_t>(std::abs(static_cast<std::int64_t>(turn)), MAX_STEPS);
                for (std::int64_t i = 0; i < times; ++i) execute(*step, 0, label);
            },
            [&](const actions::ThumbSize&) {
                // Ten units per step: 470 turned by 2 gives 490, held at 480. Keeping the result
                // locally lets quick turns add up without waiting for a snapshot.
                ui_.thumb_size = std::clamp(ui_.thumb_size + 10 * d, 90.0, 480.0);
                touch_ui();
                link_->write("ui.set", Json{{"thumbSize", ui_.thumb_size}});
            },
            [&](const actions::Command& a) {
                end_burst();
                // Parameters that are no JSON object are sent as none.
                link_->run(a.command, params_object(a.params));
                if (touches_ui(a.command)) touch_ui();
            },
            [&](const actions::UiCall& a) {
                end_burst();
                link_->write(a.method, params_object(a.params));
                if (a.method == "ui.set") touch_ui();
            },
            [&](const actions::ResetControls& a) {
                end_burst();
                for (const auto key : a.controls()) link_->run("develop.resetControl", Json{{"control", key}});
            },
            [&](const actions::ResetMaskControl& a) {
                end_burst();
                mask_values_.reset();
                link_->run("mask.adjust", Json{{"values", Json{{a.control, 0}}}});
            },
            [&](const actions::ToggleFlag& a) {
                end_burst();
                // Waits for the answer, since the choice depends on the photo's present flag.
                // Without an answer the flag is set, not removed.
                const auto photo = link_->execute("photo.inspect", Json::object());
                const auto* flag = photo ? member(*photo, "flag") : nullptr;
                if (flag && flag->is_string() && flag->get<std::string>() == a.flag)
                    link_->run("photo.unflag", Json::object());
                else
                    link_->run(a.flag == "pick" ? "photo.pick" : "photo.reject", Json::object());
            },
            [&](const actions::ToggleFilter& a) { toggle_filter(a); },
            [&](const actions::PresetSlot& a) { apply_preset(a.slot); },
            [&](const actions::BringToFront&) { platform::bring_zorva_to_front(tools_); },
            [&](const actions::SelectActiveOnly&) {
                end_burst();
                // With no active photo nothing is sent, and the selection stays as it was.
                if (ui_.active) link_->run("library.select", Json{{"ids", Json::array({*ui_.active})}});
            },
            [&](const actions::Unsupported& a) { log::line(fmt::format("{}: Zorva chưa hỗ trợ — {}", label, a.note)); },
        },
        static_cast<const actions::ActionVariant&>(action));
}

// Sends absolute values, unlike develop.adjust, which takes a delta. The present value therefore
// has to be known, and is read once per burst and then tracked locally.
void Driver::mask_adjust(const actions::MaskAdjust& adjust, std::int32_t turn, const std::string& label) {
    if (!ui_.active_mask) {
        log::line(fmt::format("{}: chưa chọn mask nào", label));
        return;
    }
    const std::uint64_t id = *ui_.active_mask;
    // Must come before the cache is looked at: a change of control goes through end_burst, which
    // clears mask_values_.
    burst(fmt::format("mask.{}", adjust.control), label);
    // The id is compared too, as another mask may be chosen while the same control's burst is
    // still open.
    if (!mask_values_ || mask_values_->first != id) {
        Json values = Json::object();
        const auto settings = link_->execute("develop.get", Json::object());
        const auto* masks = settings ? member(*settings, "masks") : nullptr;
        if (masks && masks->is_array())
            for (const auto& mask : *masks) {
                // An entry without a usable id yields nullopt, which never equals the wanted id,
                // so it is passed over.
                if (json_members::non_negative_integer(member(mask, "id")) != id) continue;
                if (const auto* found = member(mask, "adjust"); found && found->is_object()) values = *found;
                break;
            }
        mask_values_.emplace(id, std::move(values));
    }
    const std::string control(adjust.control);
    // Exposure runs from -4 to 4, the other controls from -100 to 100.
    const double limit = control == "exposure" ? 4 : 100;
    Json& values = mask_values_->second;
    const auto* current = member(values, control.c_str());
    const double now = current && current->is_number() ? current->get<double>() : 0.0;
    // Exposure at 3.9 turned by 2 with a scale of 0.1 would be 4.1 and is held at 4. A control
    // with no stored number starts from 0.
    const double next = std::clamp(now + static_cast<double>(turn) * adjust.scale, -limit, limit);
    // Kept for the next turn, which starts from here without asking the application again.
    values[control] = next;
    link_->run("mask.adjust", Json{{"id", id}, {"values", Json{{control, next}}}});
}

// Reads the current crop as x0, y0, x1, y1. One missing level or corner that is no number gives
// nullopt, and the callers then send nothing.
std::optional<std::array<double, 4>> Driver::crop_rect() {
    const auto settings = link_->execute("develop.get", Json::object());
    if (!settings) return std::nullopt;
    // Points into `settings`, so the numbers are copied out before that goes out of scope.
    const Json* at = &*settings;
    for (const char* key : {"crop", "geometry", "rect"}) {
        at = member(*at, key);
        if (!at) return std::nullopt;
    }
    std::array<double, 4> rect{};
    const char* corners[] = {"x0", "y0", "x1", "y1"};
    for (std::size_t i = 0; i < rect.size(); ++i) {
        const auto* value = member(*at, corners[i]);
        if (!value || !value->is_number()) return std::nullopt;
        rect[i] = value->get<double>();
    }
    return rect;
}

void Driver::move_crop(const actions::MoveCrop& move) {
    end_burst();
    const auto rect = crop_rect();
    if (!rect) return;
    const auto [x0, y0, x1, y1] = *rect;
    // Keeps the size and stays inside the unit square.
    const double ddx = std::min(std::max(move.dx, -x0), 1 - x1);
    // With y0 = 0.1, y1 = 0.6 and dy = -0.2, the move is cut to -0.1 and the crop ends at 0 to
    // 0.5, still 0.5 high.
    const double ddy = std::min(std::max(move.dy, -y0), 1 - y1);
    link_->run("crop.set", Json{{"rect", Json::array({x0 + ddx, y0 + ddy, x1 + ddx, y1 + ddy})}});
}

// Scales about the centre with one factor for both sides, which keeps the proportions.
void Driver::scale_crop(const actions::ScaleCrop& scale, std::int32_t turn) {
    end_burst();
    const auto rect = crop_rect();
    if (!rect) return;
    auto out = *rect;
    const auto [x0, y0, x1, y1] = *rect;
    const double hw = (x1 - x0) / 2;
    const double hh = (y1 - y0) / 2;
    // A rectangle without width or height would mean dividing by zero below, so it is sent back
    // unchanged.
    if (hw > 0 && hh > 0) {
        const double cx = (x0 + x1) / 2;
        const double cy = (y0 + y1) / 2;
        // A turn of 2 with a scale of 0.05 gives 1.1. A long left turn can make this negative,
        // which the lower limit catches.
        double f = 1 + scale.scale * turn;
        // The factor at which the first edge meets the border. From x 0.2 to 0.6, cx / hw = 0.4 /
        // 0.2 = 2 and (1 - cx) / hw = 3, so the left edge sets the limit at 2.
        const double upper = std::min({cx / hw, (1 - cx) / hw, cy / hh, (1 - cy) / hh});
        // No side shorter than a tenth of the photo.
        const double lower = 0.05 / std::min(hw, hh);
        // The upper limit is applied last, so when the two conflict, staying inside the photo wins
        // over the smallest size.
        f = std::min(std::max(f, lower), upper);
        out = {cx - hw * f, cy - hh * f, cx + hw * f, cy + hh * f};
    }
    link_->run("crop.set", Json{{"rect", Json::array({out[0], out[1], out[2], out[3]})}});
}

// Compares the filter text with the one this driver set last, so a filter chosen in the
// application itself is not noticed. A different filter replaces the old one without clearing
// first.
void Driver::toggle_filter(const actions::ToggleFilter& toggle) {
    end_burst();
    if (active_filter_ && *active_filter_ == toggle.filter) {
        link_->run("library.clearFilter", Json::object());
        active_filter_.reset();
        return;
    }
    link_->run("library.filter", params_object(toggle.filter));
    active_filter_ = std::string(toggle.filter);
}

void Driver::apply_preset(std::uint8_t slot) {
    end_burst();
    const TimePoint now = clock_->now();
    // A failed fetch changes neither the list nor its time: the old list stays in use and the next
    // press asks again.
    if (!presets_fetched_ || now - *presets_fetched_ > PRESETS_FRESH) {
        const auto list = link_->execute("presets.list", Json::object());
        if (list && list->is_array()) {
            // Favourites, then the user's own, then the built-in ones, each in the list's order.
            std::vector<std::string> ids;
            // The three conditions exclude each other, so no preset is listed twice; a built-in
            // favourite appears only among the favourites. A built-in, B own and C favourite give
            // C, B, A, and slot 2 applies B.
            const auto pass = [&](auto keep) {
                for (const auto& preset : *list) {
                    const auto* id = member(preset, "id");
                    if (id && id->is_string() && keep(preset)) ids.push_back(id->get<std::string>());
                }
            };
            pass([](const Json& p) { return is_true(p, "favorite"); });
            pass([](const Json& p) { return !is_true(p, "favorite") && !is_true(p, "builtin"); });
            pass([](const Json& p) { return !is_true(p, "favorite") && is_true(p, "builtin"); });
            presets_ = std::move(ids);
            presets_fetched_ = now;
        }
    }
    // Slots count from 1. Slot 0 must be refused here, as slot - 1 would index far outside the
    // list.
    if (slot == 0 || slot > presets_.size()) {
        log::line(fmt::format("Preset ô {}: Zorva chưa có đủ preset", slot));
        return;
    }
    link_->run("preset.apply", Json{{"id", presets_[slot - 1]}});
}

}  // namespace loupedeck_zorva::driver
