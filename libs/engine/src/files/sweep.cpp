/*
 * Removes temporary files that ended processes left behind; fsx::sweep_stale decides which ones
 * go. A listing already in hand leads to a sweep of just its folder, while the background run
 * walks a whole tree first and then takes a list of further folders. In both, a listing without a
 * temporary name spares its folder the sweep. The background run shares only a promise with its
 * starter, through which its end is told.
 */
#include "zorva/engine/files/sweep.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/base/thread_name.h"
#include "zorva/fsx/sweep.h"

namespace zorva::engine::sweep {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LOG_TARGET = "zorva_engine::library";

// A directory with a temporary file's name does not count, only a file.
bool holds_one(const std::vector<walk::Listed>& listing) {
    return std::any_of(listing.begin(), listing.end(), [](const walk::Listed& e) {
        return e.kind == walk::EntryKind::File && fsx::temp_owner(e.name).has_value();
    });
}

}  // namespace

void listed(const fs::path& folder, const std::vector<walk::Listed>& listing, const FileCalls& calls) {
    if (!holds_one(listing)) return;
    std::vector<std::string> names;
    for (const auto& e : listing)
        if (e.kind == walk::EntryKind::File) names.push_back(e.name);
    (void)fsx::sweep_stale(folder, names, calls);
}

std::vector<std::string> tree_and_folders(const fs::path& root, std::span<const fs::path> folders,
                                          const std::stop_token& stop) {
    std::vector<std::string> removed;
    const auto note = [&](const fs::path& folder, const std::vector<std::string>& names) {
        for (const auto& name : names) removed.push_back((folder / name).string());
    };
    // Folders are only noted during the walk and swept after it, so nothing is removed while the
    // tree is still being listed.
    std::vector<fs::path> holding;
    const walk::Listener listener = [&](const fs::path& folder, std::vector<walk::Listed> listing, bool) {
        if (holds_one(listing)) holding.push_back(folder);
    };
    (void)walk::walk(root, std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, listener, [](const fs::path&) { return false; });
    for (const auto& folder : holding) note(folder, fsx::sweep_stale(folder));
    for (const auto& folder : folders) {
        // Asked between folders: a sweep already begun in one runs to its end.
        if (stop.stop_requested()) break;
        note(folder, fsx::sweep_stale(folder));
    }
    return removed;
}

std::shared_future<void> start(fs::path root, std::vector<fs::path> folders, std::stop_token stop) {
    // Held by pointer because both the thread and the catch below may have to fulfil it, and the
    // detached thread can outlive this call.
    auto ended = std::make_shared<std::promise<void>>();
    std::shared_future<void> done = ended->get_future().share();
    try {
        base::spawn_named("zorva-sweep", [root = std::move(root), folders = std::move(folders), stop = std::move(stop),
                                          ended] {
            try {
                const auto removed = tree_and_folders(root, folders, stop);
                if (!removed.empty())
                    base::log::info(LOG_TARGET, fmt::format("library: removed {} temporary file{} that ended processes left, "
                                                            "the first {}",
                                                            removed.size(), removed.size() == 1 ? "" : "s", removed.front()));
            } catch (const std::exception& e) {
                base::log::warn(LOG_TARGET, fmt::format("library: temporary files left by ended processes: {}", e.what()));
            }
            // Reached after a logged exception too, so the future tells that the run ended, not
            // that it succeeded.
            ended->set_value();
        }).detach();
    } catch (const std::system_error&) {
        // No thread started, so nobody else would fulfil the promise and a waiter would hang.
        ended->set_value();
    }
    return done;
}

}  // namespace zorva::engine::sweep
