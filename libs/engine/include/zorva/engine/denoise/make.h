#pragma once
// Making one photo's denoised picture on a worker thread (the queue's job or an export):
// read and decode the raw file within the memory gate, load the model once into the active
// model's slot, run the tiled denoise on threads of its own and store the picture under the
// job's product path. One maker per product path in the whole process.

#include <expected>
#include <memory>

#include "zorva/engine/denoise/make_error.h"
#include "zorva/engine/denoise/state.h"

namespace zorva::engine::denoise {

// The model in the job's slot, loaded through its loader when the slot is empty. Two callers
// that miss together may both load; the later store wins. The lock is never held while loading.
std::expected<std::shared_ptr<Model>, MakeError> loaded(const JobSpec& job);

// True when a new picture was written, false when the stored one is already current for the
// job's key (then nothing is read). Blocks for the whole job; a cancel raised on `progress`
// gives Cancelled and leaves no picture. What a model throws passes through, with the memory,
// the threads and the product path given back.
std::expected<bool, MakeError> make_product(const JobSpec& job, JobProgress* progress = nullptr);

}  // namespace zorva::engine::denoise
