// A finished merge's DNG put beside its first source and read back for its import, on the
// merge's own thread.

#include "zorva/engine/merge/store.h"

#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "zorva/base/parallel.h"
#include "zorva/base/unicode.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/error.h"

namespace zorva::engine::merge {

std::expected<Stored, base::ErrorCause> Storing::store(const MergeJob& job, MergeOutput output) && {
    if (job.sources.empty()) return failure(base::ErrorKind::Invalid, "nothing merged");
    const auto& first = job.sources.front().second;
    auto names = output_names(first, std::string(suffix(job.options.kind)));
    const fsx::NameSource source = [&names]() -> std::optional<std::filesystem::path> {
        auto next = names();
        if (!next) return std::nullopt;
        return std::filesystem::path(*next);
    };
    const std::string_view bytes(reinterpret_cast<const char*>(output.dng.data()), output.dng.size());
    auto written = place ? fsx::write_new_unique(source, bytes, *place)
                         : fsx::write_new_unique(source, bytes);
    if (!written)
        return failure(written.error().kind(), fmt::format("could not write the merged DNG next to {}: {}", first,
                                                           written.error().message()));
    Stored out;
    out.path = base::to_valid_utf8(written->string());
    out.bytes = output.dng.size();
    output.dng = {};
    out.output = std::move(output);
    const std::string paths[] = {out.path};
    const auto expanded = import.expand(paths);
    // Once its file is written, a merge is added whatever asks to stop it.
    const base::CancelFlag keep_on{false};
    out.prepared = import.prepare_files(expanded.files, keep_on);
    out.import = std::move(import);
    return out;
}

}  // namespace zorva::engine::merge
