// Smart-preview runs: "library.smartPreviews", its per-photo work, the status of one photo,
// and the look refresh after a library opens.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/base/shutdown_gate.h"
#include "zorva/base/thread_name.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/library/previews.h"
#include "flag.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/smart.h"

namespace zorva::engine::cmd::previews {

namespace {

constexpr std::string_view SMART = "library.smartPreviews";
constexpr std::string_view STATUS = "photo.smartPreview";
constexpr std::string_view LOG = "zorva_engine::cmd::previews";

// What a refresh may build from: the photo's own file (never its smart preview), or a
// cached source that did not come from a smart preview (those carry no facts).
std::optional<SourceRef> refresh_source(const std::optional<SourceRef>& source) {
    if (!source) return std::nullopt;
    if (std::holds_alternative<SourceRef::File>(source->value)) {
        // The smart path is cleared on a copy, so the caller's item keeps its own.
        SourceRef own = *source;
        std::get<SourceRef::File>(own.value).smart_path.reset();
        return own;
    }
    if (const auto* cached = std::get_if<SourceRef::Cached>(&source->value); cached && cached->source.info)
        return source;
    // With no source write_smart() fails, and smart_run() counts that as an older look kept, not
    // as a failed photo.
    return std::nullopt;
}

// Loads the source, encodes it and writes the file atomically.
std::expected<void, std::string> write_smart(const std::filesystem::path& path, const std::optional<SourceRef>& source) {
    if (!source) return std::unexpected(std::string("nothing to build from"));
    auto loaded = source->load_source();
    if (!loaded) return std::unexpected(std::move(loaded.error().message));
    if (!loaded->picture) return std::unexpected(std::string("nothing to build from"));
    const auto tone = loaded->info_or(pipeline::SourceInfo{}).camera_tone;
    auto bytes = smart::encode(*loaded->picture, tone);
    if (!bytes) return std::unexpected(std::move(bytes.error().message));
    const auto parent = path.parent_path();
    if (parent.empty()) return std::unexpected(fmt::format("{}: no parent folder", path.string()));
    std::error_code ec;
    // create_directory makes a single level, so the folder above must exist by now. A directory
    // that something else made in between sets no error.
    if (!std::filesystem::is_directory(parent, ec)) {
        if (std::filesystem::create_directory(parent, ec); ec)
            return std::unexpected(fmt::format("{}: {}", parent.string(), ec.message()));
    }
    const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (auto written = fsx::replace(path, view); !written) {
        const auto& error = written.error();
        return std::unexpected(fmt::format("{}: {}", path.string(),
                                           error.code() != 0 ? std::error_code(error.code(), std::generic_category()).message()
                                                             : error.message()));
    }
    return {};
}

// Each failure becomes a pair of photo id and text, such as [12, "nothing to build from"]. The
// built count already includes repaired, refreshed and staleKept items, so these must not be added
// to it.
nlohmann::json counts_json(const SmartCounts& counts) {
    auto failed = nlohmann::json::array();
    for (const auto& [photo, text] : counts.failed) failed.push_back(nlohmann::json::array({photo.value, text}));
    return nlohmann::json{{"built", counts.built},         {"failed", std::move(failed)},
                          {"refreshed", counts.refreshed}, {"removed", counts.removed},
                          {"repaired", counts.repaired},   {"staleKept", counts.stale_kept}};
}

}  // namespace

// One mutex for the whole process, created on first use. Foreground runs, background runs and the
// look refresh take it through smart_run(), so two of them do not write a preview at the same
// time.
std::mutex& smart_write() {
    static std::mutex SMART_WRITE;
    return SMART_WRITE;
}


// Handles one item at a time and keeps going past a failing one; an error return means the folder
// could not be prepared and no item was touched. A missing file that gets written counts as built,
// a damaged one as built and repaired, a stale one as built and refreshed, or as built and
// stale_kept when its rewrite fails.
std::expected<SmartCounts, base::ErrorCause> smart_run(const std::filesystem::path& folder, bool test_writable,
                                                       bool discard, std::vector<SmartItem> items,
                                                       const std::shared_ptr<PreviewBuild>& build,
                                                       const std::optional<TaskHandle>& activity) {
    if (!discard) {
        if (test_writable) {
            if (auto writable = smart::check_writable(folder); !writable)
                return std::unexpected(std::move(writable.error()));
        } else {
            std::error_code ec;
            if (std::filesystem::create_directories(folder, ec); ec)
                return std::unexpected(
                    base::ErrorCause::of_errno(ec.value(), fmt::format("{}: {}", folder.string(), ec.message())));
        }
    }
    std::optional<TaskHandle> row = activity;
    SmartCounts counts;
    for (SmartItem& item : items) {
        // Checked between items, so a preview being written is completed first, and done stays
        // below total after an early stop.
        if (build && build->cancelled()) break;
        // Taken per item rather than per run, so other runs can slip in between. The checks below
        // are made under it too, so another run cannot change the file between check and write.
        std::lock_guard lock(smart_write());
        const auto path = smart::existing_file_path(folder, item.path);
        std::error_code ec;
        if (discard) {
            // remove() returns false for a file that was not there, so a missing preview counts
            // neither as removed nor as failed.
            if (std::filesystem::remove(path, ec) && !ec) ++counts.removed;
        } else {
            const bool exists = std::filesystem::exists(path, ec);
            // Staleness is asked only of an existing file whose item wants it. An existing file
            // that is not being refreshed and is not valid is what counts as a repair; a valid one
            // is counted without being rewritten.
            const bool refresh = exists && item.refresh && smart::is_stale(path);
            if (!refresh && exists && smart::is_valid(path)) {
                ++counts.built;
            } else {
                const bool repair = !refresh && exists;
                auto written = write_smart(path, refresh ? refresh_source(item.source) : item.source);
                if (written) {
                    ++counts.built;
                    if (refresh) ++counts.refreshed;
                    if (repair) {
                        ++counts.repaired;
                        if (build) build->repaired.fetch_add(1);
                    }
                } else if (refresh) {
                    base::log::info(LOG, fmt::format("smart preview {} keeps its older look: {}", path.string(),
                                                     written.error()));
                    ++counts.built;
                    ++counts.stale_kept;
                } else {
                    counts.failed.emplace_back(item.photo, written.error());
                    if (build) build->failed.fetch_add(1);
                }
            }
        }
        // An item reached advances done whatever its outcome, so a run that is not cancelled ends
        // at total.
        if (build) {
            const auto done = build->done.fetch_add(1) + 1;
            if (row) report_progress(*row, done, build->total);
        }
    }
    return counts;
}

// A foreground run returns its counts; a background one publishes a record and returns it at once.
// The running check applies to background runs because they replace the session's record, which
// progress and cancel rely on.
Outcome smart(Session& session, const nlohmann::json& params) {
    const auto folder = session.library.sources.smart_previews_dir;
    if (!folder) return std::unexpected(bad(SMART, std::string(NEEDS_DISK)));
    const bool discard = flag(params, "discard");
    const bool background = flag(params, "background");
    if (background && session.preview_build && session.preview_build->running())
        return std::unexpected(bad(SMART, "a preview build is already running"));

    std::vector<PhotoId> photos;
    if (param(params, "ids") || !session.library.view.selection.empty()) {
        auto targets = session.targets(params);
        if (!targets) return std::unexpected(std::move(targets.error()));
        photos = std::move(*targets);
    } else {
        photos = session.visible_cloned();
    }
    std::vector<SmartItem> items;
    // Unknown photos and those without a file source are passed over, so they appear in no count
    // and not in the total.
    for (const PhotoId id : photos) {
        const auto* photo = session.library.catalog.find_photo(id);
        if (!photo || !photo->source.as_file()) continue;
        SmartItem item{id, smart::sharded_file_path(*folder, *photo), std::nullopt, photo->fitted_look()};
        if (!discard)
            item.source = session.media.source_ref_with(session.library.sources, *photo, Level::Preview, true);
        items.push_back(std::move(item));
    }
    // True for a custom folder, which smart_run() then tests for writing; the default folder is
    // just created along with its parents.
    const bool test_writable = session.library.prefs.smart_previews_dir.has_value();

    if (!background) {
        auto counts = smart_run(*folder, test_writable, discard, std::move(items), nullptr, std::nullopt);
        if (!counts) return std::unexpected(bad(SMART, std::move(counts.error())));
        return counts_json(*counts);
    }

    auto record = std::make_shared<PreviewBuild>();
    record->what = discard ? "discarding smart previews" : "smart previews";
    record->total = items.size();
    session.preview_build = record;
    TaskGuard task = session.activity.start("smartPreviews", discard ? "Discarding smart previews" : "Building smart previews",
                                            Cancel::shared(record->cancel));
    task.progress(0, record->total);
    try {
        const bool started = base::start_detached(
            session.long_threads, "zorva-smart-previews",
            [folder = *folder, test_writable, discard, items = std::move(items), record, task = std::move(task)]() mutable {
                const memory::BackgroundScope background_work;
                auto counts = smart_run(folder, test_writable, discard, std::move(items), record, task.handle());
                // The command has already returned by now, so a folder error goes into the record,
                // where the progress command shows it. The log line comes first because the text
                // is moved out afterwards.
                if (!counts) {
                    base::log::warn(LOG, fmt::format("{}: {}", SMART, counts.error().message));
                    record->set_error(std::move(counts.error().message));
                }
                record->finished.store(true);
            });
        if (!started) {
            record->finished.store(true);
            return std::unexpected(bad(SMART, fmt::format("could not start: {}", CLOSING)));
        }
    } catch (const std::system_error& e) {
        record->finished.store(true);
        return std::unexpected(bad(SMART, fmt::format("could not start: {}", e.code().message())));
    }
    return record->json();
}

// Tests the file's validity, not just its presence, so a damaged preview reads as none.
bool has_smart_preview(const Session& session, PhotoId photo) {
    const auto* record = session.library.catalog.find_photo(photo);
    const auto& folder = session.library.sources.smart_previews_dir;
    if (!record || !folder) return false;
    return smart::is_valid(smart::existing_file_path(*folder, smart::sharded_file_path(*folder, *record)));
}

// Looks at the first target only, even when several photos are named or selected.
Outcome status(Session& session, const nlohmann::json& params) {
    auto targets = session.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    if (targets->empty()) return std::unexpected(bad(STATUS, "no photo"));
    const PhotoId photo = targets->front();
    // Stays true for a photo without a file source. For one with a file, std::filesystem::status
    // sets ec when the path cannot be reached, for example when its drive is gone.
    bool online = true;
    if (const auto* record = session.library.catalog.find_photo(photo))
        if (const auto* file = record->source.as_file()) {
            std::error_code ec;
            (void)std::filesystem::status(file->path, ec);
            online = !ec;
        }
    return nlohmann::json{{"originalOnline", online}, {"smartPreview", has_smart_preview(session, photo)}};
}

// The caller owns the returned thread: destroying a joinable std::jthread requests a stop and
// joins, so dropping the result waits for the refresh. Nothing is returned when there is no
// folder, the look was already checked, the gate gives no token or the thread cannot start.
std::optional<std::jthread> refresh_stale_smart_previews(Session& session) {
    const auto& folder = session.library.sources.smart_previews_dir;
    std::error_code ec;
    if (!folder || !std::filesystem::is_directory(*folder, ec) || smart::look_checked(*folder)) return std::nullopt;
    std::vector<SmartItem> items;
    for (const auto& [id, photo] : session.library.catalog.photos()) {
        if (!photo->source.as_file() || !photo->fitted_look()) continue;
        items.push_back({id, smart::sharded_file_path(*folder, *photo),
                         session.media.origin_ref(photo->source, MediaCache::PREVIEW_SIDE), true});
    }
    const bool test_writable = session.library.prefs.smart_previews_dir.has_value();
    // Taken before the thread exists and then moved into what it runs; without a token no thread
    // is started.
    auto token = session.long_threads.enter();
    if (!token) return std::nullopt;
    try {
        return base::spawn_named("bn-smart-look", base::holding(std::move(*token), [folder = *folder, items = std::move(items), test_writable]() mutable {
            const memory::BackgroundScope background;
            // These file checks run on the worker, not on the calling thread, and cut the list
            // down to stale previews before anything is rebuilt.
            std::erase_if(items, [&](SmartItem& item) {
                item.path = smart::existing_file_path(folder, item.path);
                return !smart::is_stale(item.path);
            });
            if (!items.empty()) {
                auto counts = smart_run(folder, test_writable, false, std::move(items), nullptr, std::nullopt);
                if (!counts) {
                    base::log::warn(LOG, fmt::format("smart previews: look refresh: {}", counts.error().message));
                    // Leaves the folder unmarked, so the next call examines it again.
                    return;
                }
                base::log::info(LOG, fmt::format("smart previews: {} refreshed to the current camera look, {} kept "
                                                 "(original offline)",
                                                 counts->refreshed, counts->stale_kept));
            }
            // Reached when nothing was stale, and also when some previews kept their older look;
            // those do not hold back the mark.
            if (auto marked = smart::mark_look_checked(folder); !marked)
                base::log::warn(LOG, fmt::format("smart previews: {}", marked.error().message));
        }));
    } catch (const std::system_error& e) {
        base::log::warn(LOG, fmt::format("smart previews: could not start the look refresh: {}", e.code().message()));
        return std::nullopt;
    }
}

}  // namespace zorva::engine::cmd::previews
