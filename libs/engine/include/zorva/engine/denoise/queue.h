#pragma once
// The denoise queue's own words: how hard the per-frame pump may work, a photo's denoised
// picture as the media cache indexes it, and the job thread's work. The queue itself, the pump
// and the photo states are `Session` methods (session.h).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "zorva/engine/denoise/make_error.h"
#include "zorva/engine/denoise/state.h"
#include "zorva/engine/files/hooks.h"

namespace zorva::catalog::model {
struct Photo;
}

namespace zorva::engine::denoise {

// How hard one pump may work.
enum class Pace : std::uint8_t { Pause, Light, Normal, Full };

// The photos waiting at most.
inline constexpr std::size_t QUEUE_LIMIT = 5000;
// The selected photos one pump looks at, after the active photo.
inline constexpr std::size_t WANTED_SELECTED = 64;

// A photo's denoised picture: where it is and its key, as the media cache's index holds it
// (with no model), and the key again.
struct PhotoSpec {
    files::DenoiseSpec spec;
    std::string key;
};

// A raw photo read from its file, not preview-only and not deleted.
bool candidate(const catalog::model::Photo& photo);

// The job's threads for a pace on this many processors, within the "threads" setting.
std::uint32_t pace_threads(Pace pace, std::uint64_t processors, std::optional<std::uint32_t> setting);

// What a job's result means for the queue; an exception is a failure of its own.
Outcome outcome_of(const std::expected<bool, MakeError>& made);
// The body of the "denoise" thread: makes the picture and leaves the outcome in the slot,
// whatever escapes the maker.
void run_job(const JobSpec& job, JobProgress& progress, Running::OutcomeSlot& slot);

}  // namespace zorva::engine::denoise
