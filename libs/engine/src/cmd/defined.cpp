// The entries the command table itself defines for features that are not built yet: their
// labels, menu places, help texts, record flags and enabled tests. Without a run handler the
// table reports them as not implemented yet.

#include "zorva/engine/cmd/groups.h"

namespace zorva::engine::cmd {
namespace {

constexpr std::string_view PHOTO_MENU_PATH[] = {"Photo"};
constexpr std::span<const std::string_view> PHOTO_MENU = PHOTO_MENU_PATH;

}  // namespace

namespace preset_files {

std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "preset.import", "Import Presets", {},
         "{paths: [file or folder], group?, dryRun?} \u2014 .bnpreset, XMP presets, .lrtemplate, photos carrying "
         "edits (DNG/JPEG/TIFF \"DNG presets\"), Luminar looks (.lmp, .mplumpack collections) and .zip bundles "
         "of these; folders give their name as group; crs: fields mapped per docs/xmp-interop.md; local "
         "adjustment presets (Lightroom .lrtemplate, Camera Raw local .xmp, .bneffect) become mask effects "
         "(`mask.effects`; divider presets become their groups); a profile the preset names applies when it was "
         "imported with profile.import (before or after) \u2192 {imported: "
         "[{id,name,group,file,unmapped,profile: {name, id}|null}], skipped, failed, effects: "
         "[{name,group,file,unmapped}], effectDividers: [{name,group,file}]}",
         always, nullptr, true, false},
        {std::nullopt, "preset.export", "Export Presets", {},
         "{path, ids?: [presetId], group?: name} (default: all user presets) \u2192 {path, count}; writes a "
         ".bnpreset JSON file",
         always, nullptr, true, false},
    };
}

}  // namespace preset_files

namespace recheck {

std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "library.recheckPreviewOnly", "Recheck Preview-Only Raws", {},
         "{all?: bool} \u2014 probe again the raws shown from their embedded preview whose flag another Kelvara "
         "Zorva version set (the app does this in the background when a library opens; `all` rechecks every "
         "preview-only raw, e.g. when testing a decoder build of the same version), and bring each up to date as "
         "Reload from Disk would; not an undo step, develop settings and history are kept; files that can't be "
         "read are left for next time \u2192 {checked, updated: [ids], cleared: [ids] (develop from their raw "
         "data now)}",
         always, nullptr, true, false},
    };
}

}  // namespace recheck

namespace sync {

std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "folder.scanChanges", "Scan Folder for Changes", {},
         "{path, disk?: bool (a whole disk or share, or a folder holding disks)} \u2014 compare a folder of the "
         "library (and the folders inside it) with the disk; changes nothing \u2192 {path, new: [{path, name, "
         "format, \u2026}] files the library doesn't have, duplicates: files whose content it already has, "
         "unreadable: [{path, error}], missing: [{id, path}] photos whose file is gone, moved: [{id, from, to}] "
         "photos whose file is elsewhere in the folder (same content), metadata: [{id, path}] photos whose XMP "
         "sidecar was saved after they came in or were last edited here and says something the library doesn't}",
         always, nullptr, false, false},
        {std::nullopt, "folder.synchronize", "Synchronize Folder", {},
         "{path, disk?: bool, scanned?: bool, importNew?: true, relinkMoved?: true, removeMissing?: false, "
         "readMetadata?: false} \u2014 bring a folder of the library up to date with the disk (see "
         "folder.scanChanges): import its new files in place, relink photos whose file was renamed or moved "
         "within it, move photos whose file is gone to Recently Deleted, read XMP sidecars saved by other apps "
         "(the sidecar wins); acts on the last folder.scanChanges of the folder while it is current (the "
         "folder's photos unchanged), else scans again \u2014 or, with `scanned: true`, refuses; one undo step, "
         "no file is touched \u2192 {imported, relinked, removed, read, failed: [[path, error]]}",
         always, nullptr, true, false},
    };
}

}  // namespace sync

namespace face_detect {

std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "faces.detect", "Detect Faces", PHOTO_MENU,
         "{ids?, apply?: bool (default true), score?: 0.6, nmsIou?: 0.3, maxFaces?} \u2192 {photos: [{id, faces: "
         "[{rect, score, landmarks}]}]}. Finds faces with the YuNet detector (download it first: "
         "`faces.models.download {id: \"yunet-2023mar\"}`) and, unless `apply` is false, adds them as unnamed "
         "face regions (one undo step), replacing earlier detections but never regions from XMP or ones you "
         "named; the sidecar is not touched",
         has_selection, nullptr, true, false},
        {std::nullopt, "faces.gpu", "Face Models on the GPU", {},
         "{cpuOnly?: bool} \u2192 {cpuOnly, detection, recognition}: where the face models run, each as "
         "{checking, device, why} (null until it is loaded). The GPU is used only after a background check shows "
         "it gives the CPU's results faster; `cpuOnly: true` keeps every face model on the CPU (Settings \u25b8 "
         "Faces), `false` checks the GPU again",
         always, nullptr, false, false},
    };
}

}  // namespace face_detect

namespace focus {

std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "photo.readFocusPoints", "Read Focus Points", PHOTO_MENU,
         "{ids?, wait?: false} \u2192 {queued, running, last?: {total, done, found, none, unavailable, "
         "bytesRead, seconds, cancelled}} \u2014 read the camera's focus point for photos imported before it was "
         "read (Sony \u03b11 and A7S III raws and JPEGs), from the few KB of each file that hold it, on a "
         "background job with a row in the activity stack. Without `ids`, every photo in the library not looked "
         "at yet; with `ids`, those photos, looked at again. Photos that have a point keep it. No undo step and "
         "no sidecar write. `wait: true` returns when all are read (scripts)",
         always, nullptr, true, false},
        {std::nullopt, "focus.pump", "Read Focus Points in the Background", {},
         "{pace?: pause | light | normal} \u2192 {active, running?: {done, total, found}, last?, lookedAt} "
         "\u2014 cheap to call every frame (the app does): takes in what the background focus-point reader has "
         "read and commits it in batches; reads nothing new while paused and rests between files when light. "
         "Starts the reader by itself once per library opening when photos are left to look at",
         always, nullptr, false, false},
    };
}

}  // namespace focus
}  // namespace zorva::engine::cmd
