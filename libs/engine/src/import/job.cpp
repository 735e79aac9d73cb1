/*
 * Settles what one import does before a file is touched, then feeds it source files.
 * ImportJob::create fixes the mode, destination and record from the options and the session, and
 * refuses combinations that can't work. The paths then go through ImportJob::expand in one go, or
 * through FileBatches a batch at a time; both note the sources in the record, if there is one, and
 * add to the job's shared found counter. Organize::folders works apart from them, turning a
 * photo's date or a template into subfolder names.
 */
#include "zorva/engine/import/job.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/import/scan.h"
#include "zorva/naming/tokens.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"

namespace zorva::engine::import {

namespace fs = std::filesystem;

namespace {

// The first `count` characters of a text whose first byte after them starts a character.
std::string first_chars(std::string_view text, std::size_t count) {
    // Continuation bytes (10xxxxxx) aren't counted, so `at` stops on the first byte of a
    // character: 7 characters of "2024-05-17" end at byte 7 and give "2024-05". A text with fewer
    // characters comes back whole.
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (seen++ == count) break;
    }
    return std::string(text.substr(0, at));
}

// Keeps first_chars' precondition for a cut at 10: "2024-05-17" and "2024-05-17T08:30" pass, while
// "2024-05" is too short, and a text whose byte 10 continues a character is turned away.
bool usable_date(std::string_view date) {
    return date.size() == 10 || (date.size() > 10 && (static_cast<unsigned char>(date[10]) & 0xC0) != 0x80);
}

}  // namespace

std::expected<ImportJob, EngineError> ImportJob::create(Session& s, ImportOptions options) {
    ImportJob job;
    const auto& storage = s.library.storage;
    const bool on_disk = storage && storage->persistent;
    const bool has_path = storage && !storage->folder.empty();
    if (on_disk) job.library_folder = storage->folder;
    job.mode = options.mode;
    // Storage that has a folder but isn't persistent turns a copy or move into Add. The checks
    // below read job.mode, not options.mode, so they judge the mode after this change.
    if (job.mode != ImportMode::Add && has_path && !on_disk) job.mode = ImportMode::Add;

    if (job.mode == ImportMode::Move && options.local)
        return std::unexpected(EngineError::failed("browsing a folder never moves its files", base::ErrorKind::Invalid));
    // A blank destination counts as none and falls back to the library's folder; any other is used
    // as given, untrimmed.
    if (options.destination && !base::trim_white(*options.destination).empty())
        job.destination = fs::path(*options.destination);
    else if (job.library_folder)
        job.destination = *job.library_folder / "Originals";
    if (job.mode != ImportMode::Add && !job.destination)
        return std::unexpected(EngineError::failed("copying or moving needs a destination folder or an open library",
                                                   base::ErrorKind::Invalid));
    // Originals go where every writer may put files: the library's "Originals", not its cache.
    if (job.mode != ImportMode::Add)
        if (auto refused = WriteChecks{s}.check_write_folder(job.destination->string()))
            return std::unexpected(EngineError::failed(std::move(*refused), base::ErrorKind::Invalid));

    job.snapshot.emplace(s.library.catalog);
    job.ignore_deleted = options.on_deleted == OnDeleted::Fresh;
    // The job takes the session's probe cache and leaves an empty one in its place.
    job.probe_cache = std::exchange(s.probe_cache, {});
    job.prober = s.media.prober;
    job.source_hook = s.media.file_reader;
    job.import_time = s.now();
    // A start of 0 becomes 1.
    job.rename_counter = std::clamp<std::uint64_t>(options.rename_start, 1, MOST_RENAME_START);
    job.sidecar_naming = s.library.prefs.sidecar_naming;
    job.calls = s.file_calls;
    job.write_dng = [](const fs::path& placed) -> std::expected<std::string, base::ErrorCause> {
        auto written = cmd::convert::write_dng_with(placed, std::string());
        if (!written) return std::unexpected(std::move(written.error()));
        return std::move(*written);
    };
    // `options` is moved from here on, so whatever needs it must come before this line.
    job.options = std::move(options);
    // A set library_folder implies that storage exists, so next_import can be read. The process id
    // and the counter keep the record names of two jobs apart.
    if (job.library_folder && job.mode != ImportMode::Add)
        job.record = std::make_shared<ImportRecord>(
            *job.library_folder / fmt::format("{}{}-{}{}", RECORD_PREFIX, ::getpid(), s.library.storage->next_import++, RECORD_SUFFIX),
            job.import_time, job.mode == ImportMode::Move);
    return job;
}

Expanded ImportJob::expand(std::span<const std::string> paths) {
    if (record) record->note_sources(paths);
    const std::vector<fs::path> sources(paths.begin(), paths.end());
    Expanded out = import::expand(sources, library_folder);
    counters.found->fetch_add(out.files.size());
    return out;
}

// A batch size of 0 is raised to 1; with 0, next() would hand out nothing while paths remain.
FileBatches::FileBatches(const ImportJob& job, std::vector<std::string> paths, std::size_t batch_files)
    : paths_(std::move(paths)), batch_files_(std::max<std::size_t>(batch_files, 1)),
      expander_(job.library_folder, EXPAND_DEPTH, EXPAND_ENTRIES, {}, paths_.size() > 1),
      found_(job.counters.found) {
    if (job.record) job.record->note_sources(paths_);
}

std::vector<std::string> FileBatches::next(const base::CancelFlag& cancel) {
    if (pending_.size() - given_ < batch_files_ && next_path_ < paths_.size()) {
        // Less than a batch is left, so this costs a batch at most.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(given_));
        // The names handed out earlier were just erased, so the count starts over with them.
        given_ = 0;
        while (pending_.size() < batch_files_ && next_path_ < paths_.size() && !cancel.load())
            found_->fetch_add(expander_.next(fs::path(paths_[next_path_++]), pending_));
    }
    // The strings are moved out, but their emptied slots stay in pending_ until the next refill;
    // given_ marks where the unread ones begin. With a batch of 100 and 250 pending, three calls
    // give 100, 100 and 50 if no path is left.
    const auto from = pending_.begin() + static_cast<std::ptrdiff_t>(given_);
    const std::size_t taken = std::min(batch_files_, pending_.size() - given_);
    given_ += taken;
    return {std::make_move_iterator(from), std::make_move_iterator(from + static_cast<std::ptrdiff_t>(taken))};
}

// A photo without a capture date goes by its import date. For 2024-05-17, ByDay gives "2024" and
// "2024-05-17", the remaining kind "2024" and "2024-05". An unusable date still gives two levels.
std::vector<std::string> Organize::folders(const catalog::model::Photo& photo) const {
    if (kind == Kind::Flat) return {};
    if (kind == Kind::Template) return naming::expand_folder(folder_template, photo, 1);
    const std::string_view date = photo.captured ? std::string_view(*photo.captured) : std::string_view(photo.imported);
    if (!usable_date(date)) return {"undated", "undated"};
    return {first_chars(date, 4), first_chars(date, kind == Kind::ByDay ? 10 : 7)};
}

}  // namespace zorva::engine::import
