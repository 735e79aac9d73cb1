/*
 * Finds a place on disk for each finished export and keeps the batch's report. Placer::place
 * settles the folder and the name, then write_all puts the file and its sidecars there as one unit
 * through the caller's writer. Written paths stay in claimed_, so a later photo of the batch picks
 * another name instead of replacing an earlier result. A failure either becomes a report entry or,
 * with stop_on_first_failure_, is returned to the caller as the reason to stop.
 */
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/files/originals.h"

namespace zorva::engine::export_ {

namespace {
// The last number tried before place gives up on finding a free name.
constexpr std::uint64_t LAST_NUMBER = 999'999;

// "{stem}-{n}.{ext}", or "{name}-{n}" for a name without a '.'.
std::string numbered(std::string_view name, std::uint64_t n) {
    // The last dot splits the name: "a.b.jpg" with 2 gives "a.b-2.jpg".
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return fmt::format("{}-{}", name, n);
    return fmt::format("{}-{}.{}", name.substr(0, dot), n, name.substr(dot + 1));
}
}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
    // An empty folder must return before the slashes are stripped: "/" also becomes empty there,
    // yet has to give "/name", while no folder at all gives a relative name.
    if (folder.empty()) return std::string(name);
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    return fmt::format("{}/{}", folder, name);
}

std::string sidecar_path(std::string_view path, std::string_view extension) {
    const auto slash = path.rfind('/');
    // A dot counts only after the last slash. "/a.b/photo" with "xmp" gives "/a.b/photo.xmp";
    // without the test the cut would fall inside the folder's name.
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const auto dot = path.rfind('.');
    const std::string_view base = dot != std::string_view::npos && dot >= start ? path.substr(0, dot) : path;
    return base::to_valid_utf8(fmt::format("{}.{}", base, extension));
}

// Tests the destination once, before any photo is prepared. Exports beside the originals have no
// common folder, so they pass here and write_all checks each path.
std::optional<std::string> destination_refusal(const originals::OriginalGuard& guard, const ExportOptions& options,
                                               const Destination& destination, bool single_photo) {
    // The same condition as `exact` in Placer::place: a file destination counts for a single photo
    // only.
    if (destination.file && single_photo) return guard.check(*destination.file);
    if (options.destination_mode != DestinationMode::SpecificFolder) return std::nullopt;
    const std::string folder = options.subfolder.empty() ? destination.folder
                                                         : join_path(destination.folder, options.subfolder);
    return guard.check_folder(folder);
}

Placer::Placer(const ExportOptions& options, Destination destination, OutputWriter writer, Exists exists,
               bool single_photo, bool stop_on_first_failure)
    : options_(options),
      destination_(std::move(destination)),
      writer_(std::move(writer)),
      exists_(std::move(exists)),
      single_photo_(single_photo),
      stop_on_first_failure_(stop_on_first_failure),
      entries_(nlohmann::json::array()) {}

// Lower case on both sides, since "A.jpg" and "a.jpg" are one file on a file system that ignores
// case.
bool Placer::claimed(const std::string& path) const { return claimed_.contains(base::to_lower(path)); }

// A name is free only if its sidecar names are free as well, so that a file and its sidecars share
// one number. An existing "a.xmp" moves an export with an xmp sidecar from "a.jpg" to "a-2.jpg".
bool Placer::taken(const std::string& path, const Exported& out) const {
    if (claimed(path) || exists_(path)) return true;
    for (const auto& [ext, bytes] : out.sidecars) {
        const std::string side = sidecar_path(path, ext);
        if (claimed(side) || exists_(side)) return true;
    }
    return false;
}

// Returns the error when the batch is to stop at it. Otherwise it records an entry and returns
// nothing, which tells the caller to go on with the next photo.
std::optional<base::ErrorCause> Placer::fail(PhotoId id, Failure failure) {
    if (stop_on_first_failure_) return std::move(failure.error);
    nlohmann::json entry{{"photo", id.value}, {"file", failure.file}, {"error", failure.error.message}};
    if (is_disk_full(failure.error.message)) {
        entry["diskFull"] = true;
        // Remembered for stopped_full, which is asked separately whether the rest of the batch
        // should be given up.
        disk_full_ = true;
    }
    entries_->push_back(std::move(entry));
    return std::nullopt;
}

// Checks every path with the guard, then writes the file and its sidecars. A path found
// taken while writing (something appeared there since the test) or a failed write removes
// what this call placed under free names; files it was allowed to replace stay.
std::expected<Placer::Outcome, Placer::Failure> Placer::write_all(const std::string& target, const Exported& out,
                                                                  bool may_replace,
                                                                  const originals::OriginalGuard& guard) {
    // A view of out's bytes, not a copy; out has to outlive the writes.
    const std::string_view file(reinterpret_cast<const char*>(out.bytes.data()), out.bytes.size());
    std::vector<std::pair<std::string, std::string_view>> files{{target, file}};
    for (const auto& [ext, bytes] : out.sidecars) files.emplace_back(sidecar_path(target, ext), bytes);
    // All paths pass the guard before the first write, so a refused sidecar leaves no main file
    // behind.
    for (const auto& [path, bytes] : files)
        if (auto refused = guard.check(path))
            return std::unexpected(Failure{target, {base::ErrorKind::Invalid, std::move(*refused)}});

    std::vector<std::string> placed_new;
    auto undo = [&] {
        for (const std::string& path : placed_new) (void)::unlink(path.c_str());
    };
    for (const auto& [path, bytes] : files) {
        auto written = writer_(path, bytes, may_replace);
        if (!written) {
            undo();
            return std::unexpected(Failure{target, std::move(written.error())});
        }
        if (*written == Written::Taken) {
            undo();
            return Outcome::Taken;
        }
        // With may_replace a path may have held a file before, and deleting it would not bring
        // that file back, so only writes to free names are listed for undo.
        if (!may_replace) placed_new.push_back(path);
    }
    // Claimed only once every file is written; names given up by undo stay open to other photos.
    for (const auto& [path, bytes] : files) claimed_.insert(base::to_lower(path));
    nlohmann::json sidecars = nlohmann::json::array();
    // Starts at 1 because files[0] is the export itself.
    for (std::size_t i = 1; i < files.size(); ++i) sidecars.push_back(files[i].first);
    nlohmann::json entry{{"path", target},
                         {"width", out.width},
                         {"height", out.height},
                         {"bytes", out.bytes.size()},
                         {"sidecars", std::move(sidecars)}};
    if (out.gpu_fallback) entry["gpuFallback"] = *out.gpu_fallback;
    if (out.without_denoise) entry["withoutDenoise"] = true;
    entries_->push_back(std::move(entry));
    return Outcome::Written;
}

// Returns an error only when the batch should stop; written, skipped and recorded failures all
// return nothing. Folder problems are reported ahead of a failed render.
std::optional<base::ErrorCause> Placer::place(PhotoId id, std::string_view name,
                                              const std::optional<std::string>& original_folder,
                                              const originals::OriginalGuard& guard,
                                              std::expected<Exported, base::ErrorCause> result) {
    const bool exact = destination_.file && single_photo_;
    std::string folder;
    if (!exact) {
        if (options_.destination_mode == DestinationMode::SpecificFolder) {
            folder = destination_.folder;
        } else if (original_folder) {
            if (!exists_(*original_folder))
                return fail(id, {std::string(name),
                                 {base::ErrorKind::NotFound,
                                  fmt::format("{}: the original's folder is missing ({}); reconnect it or choose a "
                                              "specific folder",
                                              name, *original_folder)}});
            folder = *original_folder;
        } else {
            return fail(id, {std::string(name),
                             {base::ErrorKind::Invalid,
                              fmt::format("{}: the photo has no folder on disk (a demo photo or one in the browser's "
                                          "storage), so it can't be exported to the same folder as its original; "
                                          "choose a specific folder",
                                          name)}});
        }
        // The subfolder applies in both modes, below a chosen folder and below the original's.
        if (!options_.subfolder.empty()) folder = join_path(folder, options_.subfolder);
    }
    if (!result) return fail(id, {std::string(name), std::move(result.error())});
    const Exported& out = *result;

    // Folds the failure of a write into the two answers the name search understands: an error to
    // stop with, or Written, which ends the search for this photo. Only Taken lets the search go
    // on.
    auto written = [&](const std::string& target, bool may_replace) -> std::expected<Outcome, base::ErrorCause> {
        auto w = write_all(target, out, may_replace, guard);
        if (!w) {
            if (auto stop = fail(id, std::move(w.error()))) return std::unexpected(std::move(*stop));
            return Outcome::Written;  // recorded as failed: this photo is done
        }
        return *w;
    };
    auto finish = [](std::expected<Outcome, base::ErrorCause> r) -> std::optional<base::ErrorCause> {
        if (!r) return std::move(r.error());
        return std::nullopt;
    };

    // A file chosen by the user is replaced without asking the conflict rule or looking at claimed
    // names.
    if (exact) return finish(written(*destination_.file, true));

    const std::string first = join_path(folder, out.name);
    if (!taken(first, out)) {
        auto r = written(first, false);
        if (!r || *r == Outcome::Written) return finish(std::move(r));
        // Something appeared at the name since the test: the rule decides, as if it had been there.
    }
    if (options_.conflict == Conflict::Skip) {
        entries_->push_back(nlohmann::json{{"skipped", first}});
        return std::nullopt;
    }
    if (options_.conflict == Conflict::Overwrite) {
        // Overwrite may replace files from before the batch but not the batch's own. When two
        // photos both yield "a.jpg", the second falls through to the numbering and becomes
        // "a-2.jpg".
        bool ours = claimed(first);
        for (const auto& [ext, bytes] : out.sidecars) ours = ours || claimed(sidecar_path(first, ext));
        if (!ours) return finish(written(first, true));
    }
    // The first name counts as number one, so numbering starts at 2. A candidate that turns up
    // taken during the write simply leads to the next number.
    for (std::uint64_t n = 2; n <= LAST_NUMBER; ++n) {
        const std::string candidate = join_path(folder, numbered(out.name, n));
        if (taken(candidate, out)) continue;
        auto r = written(candidate, false);
        if (!r || *r == Outcome::Written) return finish(std::move(r));
    }
    return fail(id, {std::string(name), {base::ErrorKind::Io, fmt::format("{}: no free file name", first)}});
}

// Asked between photos: once a disk-full failure has been recorded, it adds a closing entry with
// the number of photos left and answers true. Each further call would add another entry.
bool Placer::stopped_full(std::uint64_t remaining) {
    if (!disk_full_) return false;
    entries_->push_back(nlohmann::json{{"stopped", "diskFull"}, {"remaining", remaining}});
    return true;
}

}  // namespace zorva::engine::export_
