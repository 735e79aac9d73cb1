// The folder synchronisation commands. Both run to the end inside the command: the scan's
// photo checks use threads of their own, and every change is one "Synchronize Folder" step.

#include "zorva/engine/cmd/files/sync.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/trim.h"
#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sync.h"
#include "zorva/engine/files/sync_job.h"

namespace zorva::engine::cmd::sync {
namespace {

using nlohmann::json;
namespace zs = engine::sync;

// Compares a library folder with the disk and brings the library up to date with it. Scanning
// returns the differences and keeps them in the session; synchronising takes that kept scan if it
// can still be used, and otherwise scans again or refuses. The two commands are thus linked
// through the kept scan, but synchronising also works without an earlier scan.
constexpr std::string_view SYNC_SCAN_ID = "folder.scanChanges";
constexpr std::string_view SYNC_RUN_ID = "folder.synchronize";

// Only a JSON bool counts; anything else is the default.
bool sync_flag(const json& params, std::string_view key, bool fallback) {
    // The string "true" or the number 1 therefore gives the fallback, not true.
    const json* value = param(params, key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

}  // namespace

// A path of blanks alone is refused, but an accepted one is returned untrimmed. Callers that need
// the trimmed form, as sync does for the kept scan, must trim it themselves.
std::expected<std::string, EngineError> path(const json& params, std::string_view command) {
    const auto text = str_param(params, "path");
    if (!text || base::trim(*text).empty()) return std::unexpected(bad(command, "missing `path`"));
    return std::string(*text);
}

Outcome scan_changes(Session& s, const json& params) {
    const auto folder = path(params, SYNC_SCAN_ID);
    if (!folder) return std::unexpected(folder.error());
    auto changes = zs::scan(s, *folder, sync_flag(params, "disk", false));
    if (!changes) return std::unexpected(bad(SYNC_SCAN_ID, changes.error().message()));
    // The reply is built before the scan is moved into the session, since `changes` can't be
    // relied on afterwards.
    json reply = changes->to_json();
    KeptScan{s}.keep(std::move(*changes));
    return reply;
}

Outcome sync(Session& s, const json& params) {
    const auto folder = path(params, SYNC_RUN_ID);
    if (!folder) return std::unexpected(folder.error());
    // The values are positional and must follow the field order of SyncOptions. Importing and
    // relinking are on by default; removing photos and reading sidecars must be asked for, since
    // they take photos out of the library or replace what it holds.
    const zs::SyncOptions options{sync_flag(params, "importNew", true), sync_flag(params, "relinkMoved", true),
                                  sync_flag(params, "removeMissing", false), sync_flag(params, "readMetadata", false)};
    // Gives nothing when no usable scan is kept for this folder, which leads to the fallback
    // below.
    auto changes = KeptScan{s}.take(base::trim(*folder));
    if (!changes) {
        // With `scanned` set, the caller wants exactly the changes already shown, so a new scan
        // with possibly different results is refused. Without it, a new scan is made and acted on
        // at once.
        if (sync_flag(params, "scanned", false))
            return std::unexpected(bad(SYNC_RUN_ID, fmt::format("{} changed since it was scanned: scan again",
                                                         base::trim(*folder))));
        // `disk` matters only for a new scan; a kept one was made with the flag given to
        // folder.scanChanges.
        auto fresh = zs::scan(s, *folder, sync_flag(params, "disk", false));
        if (!fresh) return std::unexpected(bad(SYNC_RUN_ID, fresh.error().message()));
        changes = std::move(*fresh);
    }
    // Nothing a synchronisation does may write a file, sidecars included.
    s.skip_sidecar = true;
    auto report = zs::synchronize(s, std::move(*changes), options);
    // This error is passed on as it is, whereas scan errors are wrapped with the command's name.
    if (!report) return std::unexpected(std::move(report.error()));
    return report->to_json();
}

// Scanning has false where synchronising has true, as only the latter changes the library. A new
// option needs its name in the key string as well as a sync_flag call in the handler, and the
// defaults in the help text must match the fallbacks given there.
std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "folder.scanChanges", "Scan Folder for Changes", {},
         "{path, disk?: bool (a whole disk or share, or a folder holding disks)} \u2014 compare a folder of the "
         "library (and the folders inside it) with the disk; changes nothing \u2192 {path, new: [{path, name, "
         "format, \u2026}] files the library doesn't have, duplicates: files whose content it already has, "
         "unreadable: [{path, error}], missing: [{id, path}] photos whose file is gone, moved: [{id, from, to}] "
         "photos whose file is elsewhere in the folder (same content), metadata: [{id, path}] photos whose XMP "
         "sidecar was saved after they came in or were last edited here and says something the library doesn't}",
         always, scan_changes, false, false, "disk path"},
        {std::nullopt, "folder.synchronize", "Synchronize Folder", {},
         "{path, disk?: bool, scanned?: bool, importNew?: true, relinkMoved?: true, removeMissing?: false, "
         "readMetadata?: false} \u2014 bring a folder of the library up to date with the disk (see "
         "folder.scanChanges): import its new files in place, relink photos whose file was renamed or moved "
         "within it, move photos whose file is gone to Recently Deleted, read XMP sidecars saved by other apps "
         "(the sidecar wins); acts on the last folder.scanChanges of the folder while it is current (the "
         "folder's photos unchanged), else scans again \u2014 or, with `scanned: true`, refuses; one undo step, "
         "no file is touched \u2192 {imported, relinked, removed, read, failed: [[path, error]]}",
         always, sync, true, false, "disk importNew path readMetadata relinkMoved removeMissing scanned"},
    };
}

}  // namespace zorva::engine::cmd::sync
