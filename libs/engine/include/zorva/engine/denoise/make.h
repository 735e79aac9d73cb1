#pragma once
// Making one photo's denoised picture on a worker thread (the queue's job or an export):
// read and decode the raw file within the memory gate, load the model once into the active
// model's slot, run the tiled denoise on threads of its own and store the picture under the
// job's product path. One maker per product path in the whole process.

#include <expected>
#include <filesystem>
#include <memory>

#include "zorva/engine/denoise/make_error.h"
#include "zorva/engine/denoise/state.h"

namespace zorva::engine::denoise {

// True when a new picture was written, false when the stored one is already current for the
// job's key (then nothing is read). Blocks for the whole job; a cancel raised on `progress`
// gives Cancelled and leaves no picture. What a model throws passes through, with the memory,
// the threads and the product path given back.
std::expected<bool, MakeError> make_product(const JobSpec& job, JobProgress* progress = nullptr);

// The state's model loader: the model as a Network, with the remote server the environment
// names, if any; the load error's text otherwise. Callable from any thread.
std::expected<std::shared_ptr<Model>, base::ErrorCause> default_loader(const std::filesystem::path& model,
                                                                       const DenoiserManifest& manifest);

}  // namespace zorva::engine::denoise
