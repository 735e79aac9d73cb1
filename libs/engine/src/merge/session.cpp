// The merge job meets the library: its sources gathered from the catalog, and a stored merge
// imported in place, stacked and developed.

#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/import/commit.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/merge/job.h"
#include "zorva/engine/merge/merges.h"
#include "zorva/engine/merge/store.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/value_dump.h"

namespace zorva::engine {
namespace {

constexpr std::string_view MERGE_STACK_LABEL = "Stack with Sources";
constexpr std::string_view MERGE_CROP_LABEL = "Auto Crop";

EngineError merge_plain(std::string text) { return EngineError(EngineError::Message{std::move(text)}); }

// A photo as the user finds it: its file's path, else its name.
std::string where_photo(const catalog::Catalog& catalog, std::optional<PhotoId> id) {
    // An id that is not given or not found gives an empty string, which not_imported_pairs takes
    // to mean that it has no photo to name. A file's path goes through to_valid_utf8 because the
    // result ends up in message text.
    const auto* photo = id ? catalog.find_photo(*id) : nullptr;
    if (!photo) return {};
    if (const auto* file = photo->source.as_file()) return base::to_valid_utf8(file->path);
    return photo->file_name;
}

// Why the import added no photo, as (path, message) pairs written as a debug list:
// [("a.dng", "why")]. The import lists skipped duplicates and restored photos apart from its
// failures; they are named too, so the list never comes out empty.
std::string not_imported_pairs(const import::ImportReport& report, const catalog::Catalog& catalog,
                               const std::string& path) {
    std::vector<std::string> items;
    // Both parts are dumped as JSON text, so they come out quoted and escaped: the file a.dng with
    // the reason why becomes ("a.dng", "why").
    const auto item = [&items](const nlohmann::json& file, std::string_view why) {
        items.push_back(fmt::format("({}, {})", zorva::json::dump_text(file), zorva::json::dump_text(nlohmann::json(why))));
    };
    // Failures already hold a path and a reason, so they are copied as they are. An entry that is
    // not an array of two is passed over.
    const nlohmann::json& failed = report.failed.get();
    if (failed.is_array())
        for (const auto& pair : failed)
            if (pair.is_array() && pair.size() == 2) items.push_back(fmt::format("({}, {})", zorva::json::dump_text(pair[0]), zorva::json::dump_text(pair[1])));
    const nlohmann::json& duplicates = report.duplicates.get();
    if (duplicates.is_array())
        for (const auto& d : duplicates) {
            // The id is used only when it is an unsigned number. A missing key gives null and
            // leaves `other` empty, which picks the wording without a name further down. value()
            // throws on anything but an object, so each entry has to be one.
            const auto existing = d.value("existing", nlohmann::json());
            const auto other = where_photo(catalog, existing.is_number_unsigned()
                                                        ? std::optional(PhotoId{existing.get<std::uint64_t>()})
                                                        : std::nullopt);
            const auto file = d.value("path", nlohmann::json(path));
            // The reason "path" means the very same file; any other reason is told as the same
            // picture. A duplicate of photo 7, stored at /p/a.dng, reads "the library already has
            // this picture as /p/a.dng".
            if (d.value("reason", "") == "path")
                item(file, "the library already has this file");
            else if (other.empty())
                item(file, "the library already has this picture");
            else
                item(file, fmt::format("the library already has this picture as {}", other));
        }
    // A restored entry is only a photo id, so the merged file's own path stands in as the file.
    for (const auto id : report.restored)
        item(nlohmann::json(path),
             fmt::format("the library already had this picture as {}, in Recently Deleted; it is restored",
                         where_photo(catalog, id)));
    if (items.empty()) item(nlohmann::json(path), "the import added no photo");
    return fmt::format("[{}]", fmt::join(items, ", "));
}

}  // namespace

// Builds a self-contained job from the selection without changing the session. The first id that
// is not in the catalog, or has no file behind it, ends the planning with an error. run_now goes
// on from here through MergeJob::run and finish.
std::expected<merge::MergeJob, EngineError> Merges::plan(const merge::MergeOptions& options,
                                                               const merge::MergeFlags& flags,
                                                               std::span<const PhotoId> ids, bool preview) const {
    merge::MergeJob job;
    for (const auto id : ids) {
        const auto* photo = session_.library.catalog.find_photo(id);
        if (!photo) return std::unexpected(EngineError(catalog::CatalogError::no_such_photo(id)));
        const auto* file = photo->source.as_file();
        if (!file)
            return std::unexpected(
                merge_plain(fmt::format("{} is a demo photo; Photo Merge needs photo files", photo->file_name)));
        // The order of the ids is kept and matters: Storing::store names the DNG after the first
        // source and writes it beside that file.
        job.sources.emplace_back(id, file->path);
    }
    // Counted after the loop, so a missing or demo photo is reported before a selection that is
    // too small. If needed() gives 2 and one photo came in, the text is "select at least 2 photos
    // to merge".
    const auto need = merge::needed(options.kind);
    if (job.sources.size() < need) return std::unexpected(merge_plain(fmt::format("select at least {} photos to merge", need)));
    if (preview) job.preview = merge::PREVIEW_SIZE;
    job.options = options;
    // The session's reader, when set, replaces plain file reading. The lambda captures its own
    // copy of file_reader, so calling it does not go through session_.
    if (session_.media.file_reader) {
        job.read = std::make_shared<const merge::Reader>(
            [reader = session_.media.file_reader](const std::string& path) -> std::expected<std::vector<std::uint8_t>, base::ErrorCause> {
                return reader->call(path);
            });
    } else {
        job.read = std::make_shared<const merge::Reader>(merge::read_whole_file);
    }
    job.auto_settings = flags.auto_settings;
    job.stack = flags.stack;
    job.show_overlay = flags.show_overlay;
    job.calls = session_.merge_calls;
    return job;
}

// Does the whole merge within this call, always at full size since preview is false. The progress
// callback ignores what it is told and answers true each time.
std::expected<nlohmann::json, EngineError> Merges::run_now(const merge::MergeOptions& options,
                                                             const merge::MergeFlags& flags,
                                                             std::span<const PhotoId> ids) {
    auto job = plan(options, flags, ids, false);
    if (!job) return std::unexpected(std::move(job.error()));
    auto output = job->run([](float, std::string_view) { return true; });
    if (!output) return std::unexpected(EngineError::from(std::move(output.error())));
    return finish(*job, std::move(*output));
}

// Makes what is needed to write and import a merged file. Restore means that a match in Recently
// Deleted comes back as a restored photo; if nothing is imported beside it, add() returns an error
// that names it.
std::expected<merge::Storing, EngineError> Merges::storing() {
    import::ImportOptions options;
    options.mode = import::ImportMode::Add;
    options.on_deleted = import::OnDeleted::Restore;
    auto job = import::ImportJob::create(session_, std::move(options));
    if (!job) return std::unexpected(std::move(job.error()));
    // The merged file is new: no probe of the session's is of use to it.
    for (auto& [path, cached] : job->probe_cache) session_.probe_cache.insert_or_assign(path, std::move(cached));
    // The loop moved the values out but left their keys here, so the emptied entries are dropped
    // before the job is used for the merged file.
    job->probe_cache.clear();
    return merge::Storing{std::move(*job), session_.merge_place};
}

// Runs the three storing steps in order. Only storing() and add() touch session_ directly; store()
// works on the job, the output and what storing() gave it, and uses that up, hence the move.
std::expected<nlohmann::json, EngineError> Merges::finish(const merge::MergeJob& job, merge::MergeOutput output) {
    auto made = storing();
    if (!made) return std::unexpected(std::move(made.error()));
    auto stored = std::move(*made).store(job, std::move(output));
    if (!stored) return std::unexpected(EngineError::from(std::move(stored.error())));
    return add(job, std::move(*stored));
}

// Commits the prepared file, then stacks, selects, auto-develops and crops the new photo as the
// job asks. Once the import is committed, an error from a later step is returned without undoing
// the import.
std::expected<nlohmann::json, EngineError> Merges::add(const merge::MergeJob& job, merge::Stored stored) {
    // This refers into `stored`, which lives to the end of the function; only other members are
    // moved out of it.
    const std::string& path = stored.path;
    import::Prepared prepared = std::move(stored.prepared);
    // The file was prepared earlier, in store(), and the catalog may have changed since. It is
    // checked against the present catalog before the commit.
    prepared.revalidate_add(session_.library.catalog, stored.import.calls);
    auto report = import::commit_prepared(session_, stored.import, stored.import.import_time, std::move(prepared));
    if (!report) return std::unexpected(std::move(report.error()));
    // A commit can succeed and still add nothing, for example when the picture is a duplicate.
    // front() below needs at least one imported photo.
    if (report->imported.empty())
        return std::unexpected(merge_plain(fmt::format("the merged file {} could not be imported: {}", path,
                                                       not_imported_pairs(*report, session_.library.catalog, path))));
    const PhotoId made = report->imported.front();

    if (job.stack) {
        std::vector<PhotoId> sources;
        for (const auto& [id, p] : job.sources) sources.push_back(id);
        // When the catalog offers no stacking operation the step is skipped without an error; only
        // a failed commit ends the call.
        if (auto op = session_.library.catalog.stack_with_ops(made, sources))
            if (auto done = session_.commit(MERGE_STACK_LABEL, std::move(*op)); !done) return std::unexpected(std::move(done.error()));
    }
    // develop.auto is given no photo id, so the view must point at the merged photo before it
    // runs.
    session_.library.view.active = made;
    session_.library.view.selection = {made};
    if (job.auto_settings)
        if (auto done = session_.execute("develop.auto", nlohmann::json::object()); !done)
            return std::unexpected(std::move(done.error()));
    merge::MergeOutput& output = stored.output;
    if (output.crop) {
        // The settings are read after the auto step, so the crop is laid over its values instead
        // of replacing them.
        if (const auto settings = DevelopReads{session_}.develop_of(made)) {
            auto changed = **settings;
            // The output gives a corner and a size while Rect takes two corners: x 10, y 5, w 80,
            // h 90 becomes 10, 5, 90, 95.
            const auto [x, y, w, h] = *output.crop;
            changed.crop.geometry.rect = geom::Rect{x, y, x + w, y + h};
            if (auto done = DevelopEdits{session_}.set_develop(made, std::move(changed), MERGE_CROP_LABEL); !done)
                return std::unexpected(std::move(done.error()));
        }
    }
    // The merge's own report becomes the answer, and these three keys are set over any of the same
    // name. The size comes from stored.bytes because store() has already emptied the DNG buffer.
    auto answer = std::move(output.report);
    answer["id"] = made.value;
    answer["path"] = path;
    answer["bytes"] = stored.bytes;
    return answer;
}

}  // namespace zorva::engine
