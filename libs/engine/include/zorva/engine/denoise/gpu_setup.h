#pragma once
// The guarded start of a graphics-card set-up and the check of the card's answer against the
// processor's. The markers being set up now are process-wide: a set-up thread that outlives
// its 30 seconds keeps its entry until it ends.

#include <expected>
#include <filesystem>
#include <span>

#include "zorva/base/error.h"

namespace zorva::engine::denoise {

// Owns one marker while its set-up runs: dropping it deletes the file and the entry.
class SetUpEnded {
public:
    SetUpEnded(SetUpEnded&& other) noexcept : marker_(std::move(other.marker_)), held_(other.held_) {
        other.held_ = false;
    }
    SetUpEnded& operator=(SetUpEnded&&) = delete;
    SetUpEnded(const SetUpEnded&) = delete;
    ~SetUpEnded();

private:
    friend std::expected<SetUpEnded, base::ErrorCause> begin_gpu_set_up(const std::filesystem::path&, long long);
    explicit SetUpEnded(std::filesystem::path marker) : marker_(std::move(marker)) {}
    std::filesystem::path marker_;
    bool held_ = true;
};

// Refuses a set-up still running in this process, or one a program that ended during it left
// its marker for; otherwise writes the marker (stamped with `unix_seconds`) and holds it.
std::expected<SetUpEnded, base::ErrorCause> begin_gpu_set_up(const std::filesystem::path& marker,
                                                             long long unix_seconds);

// The card's answer on the check tile is accepted when it has as many values as the
// processor's, all finite, and is off by at most 0.001 of the processor's largest value.
std::expected<void, base::ErrorCause> check_card_answer(std::span<const float> cpu, std::span<const float> card);

}  // namespace zorva::engine::denoise
