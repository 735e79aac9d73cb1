#pragma once
// Running a prepared export batch: each photo under the export memory gate and the panic
// guard, on the calling thread alone or with up to three worker threads ("export-1" ..
// "export-3"), every result handed to the placer strictly in batch order. Workers run at
// most as many photos ahead of the placer as there are workers.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/engine/export/place.h"

namespace zorva::engine::export_ {

// One photo of a batch, self-contained: nothing in it reaches the Session.
struct PreparedExport {
    PhotoId id;
    std::string name;  // the output file name
    std::optional<std::string> original_folder;
    std::shared_ptr<const originals::OriginalGuard> guard;
    std::uint64_t gate_bytes = 0;  // held from the export gate while it runs
    // Renders and encodes the photo, or reads and converts its file (prepare.h makes both
    // kinds); called once. A failure keeps its kind (the source's, the render's).
    std::move_only_function<std::expected<Exported, base::ErrorCause>()> work;

    // Consumes the work: a second call answers "export: photo missing from the batch".
    std::expected<Exported, base::ErrorCause> run();
};

// (batch index, name) → false to stop the batch.
using Progress = std::function<bool(std::uint64_t index, const std::string& name)>;

// 1 below four processors, else the least of processors / 4, the photos (at least 1) and 4.
unsigned export_workers(unsigned processors, std::size_t photos);

// One photo under the export gate and the panic guard ("exporting {name}").
std::expected<Exported, base::ErrorCause> run_gated(PreparedExport& prepared);

// The result entries in the order they were made, or the failure that ended a batch run
// with `stop_on_first_failure`.
std::expected<nlohmann::json, base::ErrorCause> run_batch(std::vector<PreparedExport> batch, const ExportOptions& options,
                                                     const Destination& destination, const OutputWriter& writer,
                                                     const Placer::Exists& exists, bool stop_on_first_failure,
                                                     const Progress& progress);
// The same with a chosen number of workers (the calling thread counts as one).
std::expected<nlohmann::json, base::ErrorCause> run_batch_with(unsigned workers, std::vector<PreparedExport> batch,
                                                          const ExportOptions& options, const Destination& destination,
                                                          const OutputWriter& writer, const Placer::Exists& exists,
                                                          bool stop_on_first_failure, const Progress& progress);

}  // namespace zorva::engine::export_
