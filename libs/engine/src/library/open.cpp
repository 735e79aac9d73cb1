// Checking a folder before the user switches to it, opening it as the library, and switching
// from one library to another.

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/base/shutdown_gate.h"
#include "library/log_target.h"
#include "zorva/catalog/lock/library_lock.h"
#include "zorva/catalog/store/fs_store.h"
#include "zorva/engine/config.h"
#include "zorva/engine/file_calls.h"
#include "zorva/engine/library/folder.h"
#include "zorva/engine/library/storage.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/library/stores.h"
#include "zorva/engine/migrate/lightroom_folder.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/files/sweep.h"
#include "zorva/engine/files/walk.h"
#include "zorva/engine/files/write_places.h"

namespace zorva::engine {
namespace fs = std::filesystem;

namespace {

std::expected<void, EngineError> refuse_lightroom(const fs::path& path) {
    const auto at = lightroom_folder::lightroom_catalog_at(path);
    if (!at.is_catalog) return {};
    return std::unexpected(EngineError::LightroomCatalog{
        path.string(), at.file ? std::optional(at.file->string()) : std::nullopt});
}

// The system's refusal of the library folder, of its kind.
EngineError cannot_open(const fs::path& folder, const std::error_code& ec) {
    std::string text = fmt::format("can't open library {}: {}", folder.string(), ec.message());
    return EngineError(EngineError::Failed{text}).because(base::ErrorCause::of_errno(ec.value(), text));
}

std::expected<std::unique_ptr<catalog::store::Store>, EngineError> store_on(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(cannot_open(folder, ec));
    return std::make_unique<catalog::store::FsStore>(folder);
}

// The first library found below `folder` (the folder itself left aside), in walk order. The
// walk keeps to the folder and its limits, and leaves out the library's own cache.
std::optional<fs::path> library_below(const fs::path& folder) {
    std::optional<fs::path> found;
    (void)walk::walk(folder, folder / "thumbs", walk::MAX_DEPTH, walk::MAX_ENTRIES, {}, [&](const fs::path& file) {
        const auto name = file.filename();
        if (!found && (name == "catalog.snap" || name == "catalog.log") && file.parent_path() != folder &&
            library::is_library(file.parent_path()))
            found = file.parent_path();
        return false;
    });
    return found;
}

// A library is never kept in the settings folder, nor inside another library (its thumbnails,
// its originals), nor around either: the two would write over each other's files, and every
// writer under the inner one would be refused. As root the system's own folders are refused.
std::expected<void, EngineError> refuse_place(const fs::path& folder) {
    const fs::path resolved = originals::resolve_target(folder.string());
    if (originals::running_as_root())
        if (const auto system = originals::system_folder_holding(resolved, true))
            return std::unexpected(EngineError::Message{
                originals::system_folder_refusal(folder.string(), *system) + "; a library can't be kept there"});
    if (const auto settings = config::config_dir()) {
        const fs::path settings_at = originals::resolve_target(settings->string());
        if (originals::within(resolved, settings_at))
            return std::unexpected(EngineError::Message{
                fmt::format("{} is inside the settings folder {}; a library can't be kept there (choose another "
                            "folder)",
                            folder.string(), settings_at.string())});
        if (originals::within(settings_at, resolved))
            return std::unexpected(EngineError::Message{
                fmt::format("{} holds the settings folder {}; a library can't be kept around it (choose another "
                            "folder)",
                            folder.string(), settings_at.string())});
    }
    if (const auto inner = library_below(resolved))
        return std::unexpected(EngineError::Message{
            fmt::format("{} holds the library {}; a library can't be kept around another one (choose another folder)",
                        folder.string(), inner->string())});
    for (fs::path above = resolved.parent_path(); !above.empty(); above = above.parent_path()) {
        if (library::is_library(above))
            return std::unexpected(EngineError::Message{
                fmt::format("{} is inside the library {}; a library can't be kept inside another one (choose another "
                            "folder)",
                            folder.string(), above.string())});
        if (above == above.root_path()) break;
    }
    return {};
}

}  // namespace

std::expected<fs::path, EngineError> LibraryStatus::check_library(const fs::path& path) const {
    if (auto refused = refuse_lightroom(path); !refused) return std::unexpected(std::move(refused.error()));
    auto folder = library::resolve_dir(path);
    if (!folder) return folder;
    if (auto refused = refuse_place(*folder); !refused) return std::unexpected(std::move(refused.error()));

    std::error_code ec;
    const auto status = fs::status(*folder, ec);
    if (ec || status.type() == fs::file_type::not_found) return folder;  // opening will make it
    if (status.type() != fs::file_type::directory)
        return std::unexpected(EngineError::Failed{fmt::format("{} is not a folder", folder->string())});
    fs::directory_iterator listing(*folder, ec);
    if (ec) return std::unexpected(cannot_open(*folder, ec));

    const bool open_here =
        session_.library.storage && session_.library.storage->persistent && library::same_dir(session_.library.storage->folder, *folder);
    if (open_here || !library::is_library(*folder)) return folder;
    // Taken and let go at once: only to learn whether another program holds it.
    if (auto lock = catalog::lock::LibraryLock::acquire(*folder, library::program_name()); !lock)
        return std::unexpected(EngineError(EngineError::Message{lock.error().message()}).because(base::ErrorCause::of(lock.error())));
    return folder;
}

namespace {

// The folders of the library's photos that lie outside the library folder, each once: the
// temporary files of sidecar writes and moves killed midway lie beside the photos.
std::vector<fs::path> photo_folders(const catalog::Catalog& catalog, const fs::path& library_folder) {
    const std::string inside = library_folder.string() + "/";
    std::set<std::string_view> seen;
    for (const auto& [id, photo] : catalog.photos())
        if (const auto* file = photo->source.as_file()) {
            const std::string_view path = file->path;
            const auto slash = path.rfind('/');
            if (slash != std::string_view::npos && slash > 0 && !path.starts_with(inside)) seen.insert(path.substr(0, slash));
        }
    return {seen.begin(), seen.end()};
}

// One build of the catalog's query index, on the shared pool while the library is already in
// use: until it is ready the catalog answers by walking its photos. False without a thread
// (quitting, or none to spare): the catalog keeps walking.
bool run_index_build(std::move_only_function<catalog::Catalog::IndexBuilt()> job, const base::ShutdownGate& gate,
                     library::Indexing::Builds& builds) {
    auto ended = std::make_shared<std::promise<void>>();
    {
        const std::lock_guard lock(builds.mutex);
        builds.done.push_back(ended->get_future().share());
    }
    try {
        const bool started = base::start_detached(gate, "zorva-index", [job = std::move(job), ended]() mutable {
            try {
                const memory::BackgroundScope background;
                const auto began = std::chrono::steady_clock::now();
                const auto built = job();
                job = nullptr;  // the records it held go before the end is told
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
                base::log::info(LIBRARY_LOG,
                                fmt::format("library: query index of {} photos ready in {:.2f} s, {:.1f} MB", built.photos,
                                            took.count(), static_cast<double>(built.bytes) / 1e6));
            } catch (const std::exception& e) {
                // The catalog keeps walking its photos.
                base::log::warn(LIBRARY_LOG, fmt::format("library: the query index was not built: {}", e.what()));
            }
            ended->set_value();
        });
        if (!started) ended->set_value();
        return started;
    } catch (const std::system_error& e) {
        base::log::warn(LIBRARY_LOG, fmt::format("library: the query index was not built: {}", e.what()));
        ended->set_value();
        return false;
    }
}

void start_query_index(catalog::Catalog& catalog, const base::ShutdownGate& gate, library::Indexing& indexing) {
    // The gate is held by copy: a copy shares its state, and the session (so its gate) may be
    // moved after the library opens while the catalog keeps this runner for later rebuilds.
    catalog.start_query_index([gate, builds = indexing.builds](std::move_only_function<catalog::Catalog::IndexBuilt()> job) {
        return run_index_build(std::move(job), gate, *builds);
    });
}

}  // namespace

std::expected<catalog::journal::LoadReport, EngineError> LibraryFiles::open_library(const fs::path& path, bool seed_demo) {
    if (auto refused = refuse_lightroom(path); !refused) return std::unexpected(std::move(refused.error()));
    auto folder = library::resolve_dir(path);
    if (!folder) return std::unexpected(std::move(folder.error()));
    // Checked before the folder is made: a library started in the wrong place is refused too.
    if (auto refused = refuse_place(*folder); !refused) return std::unexpected(std::move(refused.error()));

    auto journal_store = store_on(*folder);
    if (!journal_store) return std::unexpected(std::move(journal_store.error()));
    auto settings_store = store_on(*folder);
    if (!settings_store) return std::unexpected(std::move(settings_store.error()));
    library::LibraryStores stores{*folder, std::move(*journal_store), std::move(*settings_store), true};

    // Reopening the open library's folder reuses its lock: acquiring it again would find
    // this very process holding it.
    std::optional<catalog::lock::LibraryLock> lock;
    bool lent = false;
    if (session_.library.storage && session_.library.storage->lock && library::same_dir(session_.library.storage->folder, *folder)) {
        lock = std::move(session_.library.storage->lock);
        session_.library.storage->lock.reset();
        lent = true;
    } else {
        auto acquired = catalog::lock::LibraryLock::acquire(*folder, library::program_name());
        if (!acquired)
            return std::unexpected(
                EngineError(EngineError::Message{acquired.error().message()}).because(base::ErrorCause::of(acquired.error())));
        lock = std::move(*acquired);
    }

    if (auto opened = open_stores(std::move(stores), seed_demo, std::move(lock)); !opened) {
        if (lent && session_.library.storage && lock) session_.library.storage->lock = std::move(lock);
        return std::unexpected(std::move(opened.error()));
    }
    // What killed processes left goes, off this thread: the walk may take a while in a large
    // library, and nothing waits for it.
    auto& sweeping = session_.library.storage->sweeping;
    sweeping.done = sweep::start(*folder, photo_folders(session_.library.catalog, *folder), sweeping.stop.get_token());
    start_query_index(session_.library.catalog, session_.long_threads, session_.library.storage->indexing);
    return LibraryStatus{session_}.loaded_report();
}

std::expected<catalog::journal::LoadReport, EngineError> LibraryFiles::switch_library(const fs::path& path) {
    // Checked first, so a folder that cannot be opened leaves the open library untouched.
    auto folder = LibraryStatus{session_}.check_library(path);
    if (!folder) return std::unexpected(std::move(folder.error()));
    std::optional<fs::path> previous;
    if (session_.library.storage && session_.library.storage->persistent) previous = session_.library.storage->folder;
    if (auto closed = close_library(); !closed) return std::unexpected(std::move(closed.error()));
    auto opened = open_library(*folder, false);
    if (opened || !previous) return opened;
    // Closed for the switch, the library the user had is opened again as it was left.
    // The failure told is the new library's, of its kind (missing, damaged, locked...).
    const std::string why = opened.error().message();
    const base::ErrorKind kind = opened.error().kind();
    auto again = open_library(*previous, false);
    std::string text = again ? fmt::format("can't open the library {}: {}; reopened the library you had, {}",
                                           folder->string(), why, previous->string())
                             : fmt::format("can't open the library {}: {}; opening {} again failed too: {}",
                                           folder->string(), why, previous->string(), again.error().message());
    base::ErrorCause cause{kind, text};
    return std::unexpected(EngineError(EngineError::Message{std::move(text)}).because(std::move(cause)));
}

}  // namespace zorva::engine
