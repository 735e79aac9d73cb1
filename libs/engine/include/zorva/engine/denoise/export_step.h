#pragma once
// The denoise step of an export: made on the UI thread, run once by the export's worker
// before it renders, it makes the photo's denoised picture or finds it current.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "zorva/base/error.h"
#include "zorva/engine/denoise/make_error.h"
#include "zorva/engine/denoise/state.h"

namespace zorva::engine::denoise {

// True: the picture is on disk and current; false: the photo cannot be denoised and is
// exported without; an error fails the photo's export, its text naming the file.
using ExportCheck = std::function<std::expected<bool, base::ErrorCause>()>;

std::expected<bool, base::ErrorCause> export_answer(const std::expected<bool, MakeError>& made, std::string_view name);

// Runs `make_product` without a progress record, so nothing on the denoise side cancels it.
ExportCheck export_step(JobSpec job, std::string name);

}  // namespace zorva::engine::denoise
