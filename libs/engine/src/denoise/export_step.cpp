// The export's denoise step and the checks the export job builder makes before it.

#include "zorva/engine/denoise/export_step.h"

#include <memory>

#include <fmt/format.h>

#include "zorva/base/processors.h"
#include "zorva/engine/denoise/make.h"
#include "zorva/engine/denoise/queue.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/session.h"

namespace zorva::engine::denoise {

// Only whether a value is present counts; the bool inside it is not looked at. An unsupported
// photo gives false rather than an error, while cancelling and failing become errors that begin
// with the photo's name.
std::expected<bool, base::ErrorCause> export_answer(const std::expected<bool, MakeError>& made, std::string_view name) {
    if (made) return true;
    const MakeError& error = made.error();
    switch (error.variant()) {
        case MakeError::Variant::Unsupported:
            return false;
        case MakeError::Variant::Cancelled:
            return std::unexpected(
                base::ErrorCause{base::ErrorKind::Cancelled, fmt::format("{}: denoise was cancelled", name)});
        case MakeError::Variant::Failed:
            break;
    }
    return std::unexpected(base::ErrorCause{error.kind(), fmt::format("{}: could not denoise: {}", name, error.message())});
}

// Nothing is denoised here: make_product runs when the returned check is called. The job sits
// behind a shared pointer, so copies of the check share one JobSpec.
ExportCheck export_step(JobSpec job, std::string name) {
    return [job = std::make_shared<const JobSpec>(std::move(job)), name = std::move(name)] {
        return export_answer(make_product(*job), name);
    };
}

}  // namespace zorva::engine::denoise

namespace zorva::engine {

// Has three outcomes: an error when no model is chosen or there is no products folder, an empty
// optional when the photo yields no job, and otherwise a spec whose check makes the picture.
std::expected<std::optional<files::DenoiseSpec>, EngineError> DenoiseWork::for_export(const catalog::model::Photo& photo) {
    // Must come first, as the test below reads the active model that this brings up to date.
    refresh_active(false);
    // Without a chosen model the export says so rather than quietly leaving the noise in.
    if (!session_.denoise.active)
        return std::unexpected(EngineError::failed(
            fmt::format("{}: Denoise is on for this photo but no denoise model is chosen; choose one in Settings, or "
                        "set Denoise to 0",
                        photo.file_name),
            base::ErrorKind::NotFound));
    if (!facts().products_dir())
        return std::unexpected(EngineError::failed(
            fmt::format("{}: Denoise needs a library on disk to keep its pictures in", photo.file_name),
            base::ErrorKind::Unsupported));
    // An indexed picture of another key leaves the index.
    check_photo(photo.id);
    auto job = facts().job_spec(photo, denoise::pace_threads(denoise::Pace::Full, base::usable_processors(), std::nullopt));
    // An empty optional is a success, not an error.
    if (!job) return std::optional<files::DenoiseSpec>{};
    // The path and key are copied out of the job before the next line moves it into the check.
    files::DenoiseSpec spec{job->product.string(), job->key, {}};
    spec.check = denoise::export_step(std::move(*job), photo.file_name);
    return std::optional{std::move(spec)};
}

}  // namespace zorva::engine
