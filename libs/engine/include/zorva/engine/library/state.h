#pragma once
// Everything that belongs to the library being worked on, in one object: its catalog and
// storage, the view, undo and redo, the queued changes, the decoded sources, what the user
// did last with its photos, its preferences, presets and LUT tables. Photo ids start at 1 in
// every catalog, so none of this may outlive its library: opening another one replaces the
// whole object, and nothing is reset field by field. What outlasts a library (pools, the
// memory budget, the preview cache, the settings folder, fonts) stays in the session.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/tally/stats_tally.h"
#include "zorva/engine/develop/edit.h"
#include "zorva/engine/export/export.h"
#include "zorva/engine/faces/faces.h"
#include "zorva/engine/library/prefs.h"
#include "zorva/engine/library/storage.h"
#include "zorva/engine/library/prefs_records.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/print/print.h"
#include "zorva/engine/slideshow/slideshow.h"
#include "zorva/engine/render/sources.h"
#include "zorva/engine/undo.h"
#include "zorva/engine/view/browse.h"
#include "zorva/engine/view/selection.h"
#include "zorva/engine/view/source.h"
#include "zorva/engine/view/visible.h"
#include "zorva/engine/library/xmp_prefs.h"
#include "zorva/json/boxed.h"
#include "zorva/pipeline/lut.h"

namespace zorva::engine {
namespace sync {
struct FolderChanges;
}

using catalog::PhotoId;

// Process-wide, starting at 1: a new session and every successful library opening take
// its next value.
extern std::atomic<std::uint64_t> LIBRARY_GEN;

// Shared by long jobs: while theirs is the library's token, the library they started on is
// still open.
struct LibraryToken {};

// What the browser shows.
struct View {
    view::LibrarySource source;
    catalog::query::Filter filter;  // the filter bar
    std::vector<PhotoId> selection;  // in selection order
    std::optional<view::Browse> browse;
    std::optional<std::string> library_folder;
    std::optional<PhotoId> active;
    catalog::query::Sort sort;
    bool hold = false;  // photos that stop matching after an edit stay until the view changes

    // Kept between computations of the visible list.
    std::optional<VisibleCache> cached;
    std::optional<HeldSnapshot> held;
    std::optional<SourceTotal> total;
    // How often the visible list followed the catalog's changes, and how often it was worked
    // out again with a full query.
    std::uint64_t followed = 0, worked_out = 0;

    // The next visible list starts afresh (hold switched, refresh).
    void forget_lists() {
        cached.reset();
        held.reset();
    }
};

struct UndoStacks {
    std::vector<UndoEntry> undo;  // oldest first
    std::vector<UndoEntry> redo;  // the most recently undone step last
    std::uint64_t commit_count = 0;
};

// The values of "prefs.json" while the library is open (the hold switch lives in the view),
// those of other forms than the file's apart.
struct LibraryPrefs : library::SharedPrefs {
    bool auto_xmp = false;
    SidecarNaming sidecar_naming = SidecarNaming::Stem;
    std::optional<std::filesystem::path> smart_previews_dir;  // the library's own choice; none: the default
    std::uint32_t forget_local_days = 30;
    ::zorva::slideshow::playback::PlaybackSettings slideshow_playback;
};

// Hashes a text by its bytes, so that maps keyed by strings are looked up by views.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// What the automatic import knows of one file of its watched folder, as the last scan that
// listed it saw it.
struct AutoImportFile {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since 1970
    std::uint64_t scan = 0;     // the last scan that listed it
    bool handed = false;        // given to an import at this size and time
    std::uint8_t failures = 0;  // imports that failed on it at this size and time
};

// The automatic import's files by path: those of the watched folder not in the catalog.
struct AutoImportScan {
    std::unordered_map<std::string, AutoImportFile, TextHash, std::equal_to<>> files;
    std::uint64_t scans = 0;
};

struct LibraryState {
    // First, so that a new library takes its generation before anything else.
    std::uint64_t generation = LIBRARY_GEN.fetch_add(1, std::memory_order_relaxed);
    std::shared_ptr<const LibraryToken> token = std::make_shared<const LibraryToken>();
    catalog::Catalog catalog;
    View view;
    UndoStacks stacks;
    std::vector<catalog::Op> queued;  // applied, not yet in the journal file
    std::optional<Interaction> interaction;
    std::set<PhotoId> waiting_sidecars;  // automatic sidecar writes that failed, for a retry
    SourceCache sources;
    // The damage of photos whose files decoded only in part, from their latest loads.
    std::map<PhotoId, std::string> damaged;
    std::map<PhotoId, catalog::model::SharedSettings> before_map;  // the chosen before side
    std::optional<PhotoId> last_photo_left;
    std::optional<std::size_t> active_spot;
    std::optional<std::uint32_t> active_mask;  // the selected mask of the active photo
    LibraryPrefs prefs;
    // The built-in presets, which the session keeps, then the library's own from "presets.json".
    presets::PresetList presets{{}, presets::take_preset_generation()};
    std::vector<std::string> profile_favorites;
    std::vector<std::string> profile_recents;
    // The tables of the imported LUT profiles that could be read; every render job carries it.
    pipeline::lut::SharedLutSet luts = std::make_shared<const pipeline::lut::LutSet>();
    std::optional<std::filesystem::path> auto_import_folder;  // looked at by the automatic import; none: off
    AutoImportScan auto_import_scan;
    // Where "album.toggleTarget" puts photos; none: the Quick Collection. Album ids belong
    // to this library, so the choice goes with it.
    std::optional<catalog::model::AlbumId> target_album;
    // The counts "catalog.stats" answers, brought up to date from the catalog's change log.
    std::optional<catalog::tally::StatsTally> stats;
    // The last folder scan handed over, for a synchronisation right after it (sync.h).
    std::shared_ptr<sync::FolderChanges> folder_changes;
    // The folder, stores, journal and lock; none for the library a session starts with, held
    // in memory only.
    std::optional<library::Storage> storage;
    // The face embeddings and the photos searched for faces; after the storage, so that they
    // save themselves while the library's lock is still held.
    faces_index::LibraryFaces face_files;
};

}  // namespace zorva::engine
