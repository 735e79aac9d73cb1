// Starting a graphics-card set-up under its marker, and checking the card's answer.

#include "zorva/engine/denoise/gpu_setup.h"
#include "denoise/reasons.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace zorva::engine::denoise {

namespace {

struct SettingUp {
    std::mutex lock;
    std::vector<std::filesystem::path> markers;
};

// Never destroyed: a set-up thread past its time limit may still end after exit starts.
SettingUp& setting_up() {
    static SettingUp* const shared = new SettingUp();
    return *shared;
}

// 2.5e-3: one decimal, the exponent without a plus sign or leading zeros.
std::string exponent_form(double value) {
    const std::string text = fmt::format("{:.1e}", value);
    const auto e = text.find('e');
    if (e == std::string::npos) return text;
    const int exponent = std::stoi(text.substr(e + 1));
    return fmt::format("{}e{}", text.substr(0, e), exponent);
}

}  // namespace

SetUpEnded::~SetUpEnded() {
    if (!held_) return;
    std::error_code ignored;
    std::filesystem::remove(marker_, ignored);
    SettingUp& shared = setting_up();
    std::lock_guard held(shared.lock);
    std::erase(shared.markers, marker_);
}

std::expected<SetUpEnded, base::ErrorCause> begin_gpu_set_up(const std::filesystem::path& marker,
                                                             long long unix_seconds) {
    SettingUp& shared = setting_up();
    std::lock_guard held(shared.lock);
    if (std::ranges::find(shared.markers, marker) != shared.markers.end())
        return std::unexpected(not_used("the graphics card is still setting up from before (it took too long)"));
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(marker, ec)))
        return std::unexpected(
            not_used("Kelvara Zorva closed while it was setting up the graphics card for AI Denoise last time"));
    // Only the marker's existence is ever read; a failed write is no reason to refuse the card.
    std::ofstream(marker, std::ios::binary | std::ios::trunc)
        << fmt::format("setting up the graphics card for AI Denoise (unix time {})\n", std::max(unix_seconds, 0LL));
    shared.markers.push_back(marker);
    return SetUpEnded(marker);
}

std::expected<void, base::ErrorCause> check_card_answer(std::span<const float> cpu, std::span<const float> card) {
    float scale = 1e-12F, diff = 0;
    for (float v : cpu)
        if (!std::isnan(v)) scale = std::max(scale, std::fabs(v));
    for (std::size_t i = 0; i < std::min(cpu.size(), card.size()); ++i) {
        const float d = std::fabs(cpu[i] - card[i]);
        if (!std::isnan(d)) diff = std::max(diff, d);
    }
    const float ratio = diff / scale;
    const bool finite = std::ranges::all_of(card, [](float v) { return std::isfinite(v); });
    if (card.size() == cpu.size() && finite && ratio <= 0.001F) return {};
    return std::unexpected(not_used(fmt::format(
        "its answer on the check tile is not the CPU's (off by {} of the largest value): not used", exponent_form(ratio))));
}

}  // namespace zorva::engine::denoise
