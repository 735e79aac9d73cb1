#pragma once
// The engine's central object: the one place that holds the library being worked on and
// everything a command may read or change. There is one per process; it lives on the UI
// thread and no other thread touches it. Workers get self-contained jobs built from its
// shared parts (the activity list, caches, cancel flags), never the session itself.
//
// What belongs to the open library is one object, `library` (library/state.h), which
// opening another library replaces whole; the rest outlasts any library.
//
// Every command reaches it through `execute`, which runs the command under the panic
// guard and, once per user action, does what must follow a change of the library.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/shutdown_gate.h"
#include "zorva/catalog/catalog.h"
#include "zorva/json/boxed.h"
#include "zorva/json/repeated_texts.h"
#include "zorva/develop/presets.h"
#include "zorva/engine/session/activity.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/cmd/table.h"
#include "zorva/engine/error.h"
#include "zorva/engine/export/export.h"
#include "zorva/engine/downloads/face_download.h"
#include "zorva/engine/faces/faces.h"
#include "zorva/engine/geocode/place_names.h"
#include "zorva/engine/library/focus_scan.h"
#include "zorva/engine/library/state.h"
#include "zorva/engine/files/media.h"
#include "zorva/engine/session/memory_report.h"
#include "zorva/engine/models.h"
#include "zorva/engine/denoise/queue.h"
#include "zorva/engine/import/cache.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/print/print.h"
#include "zorva/engine/files/rename.h"
#include "zorva/engine/slideshow/slideshow.h"
#include "zorva/engine/undo.h"
#include "zorva/engine/view/browse.h"
#include "zorva/engine/view/selection.h"
#include "zorva/engine/view/source.h"
#include "zorva/engine/view/visible.h"
#include "zorva/pipeline/cull.h"
#include "zorva/preview/hash.h"

namespace zorva::fsx {
struct FileCalls;
}

namespace zorva::engine {

namespace cmd::previews {
struct PreviewBuild;
}
namespace sidecar {
class Writer;
}
namespace slide {
struct BackdropSlot;
}
namespace import {
struct ImportEngine;
}
namespace lightroom_catalog {
class CatalogAccess;
}
namespace merge {
struct Calls;
}

using catalog::AlbumId;
using catalog::PhotoId;

// One recorded command: its id and the parameters it ran with.
struct JournalEntry {
    std::string command;
    json::Boxed params;
};

class Session {
public:
    using Clock = std::function<std::string()>;
    using Work = std::move_only_function<cmd::Outcome(Session&)>;
    using InstantClock = std::function<std::chrono::steady_clock::time_point()>;

    // What the session stamps until a real clock is installed.
    static constexpr std::string_view FIXED_TIME = "2026-09-30T12:00:00";
    // Entries the command journal keeps at most; when full, the oldest 1,000 go.
    static constexpr std::size_t JOURNAL_LIMIT = 10'000;
    static constexpr std::size_t JOURNAL_TRIM = 1'000;
    // Automatic versions a photo keeps at most.
    static constexpr std::size_t AUTO_VERSION_LIMIT = 20;
    // Undo steps kept at most; the oldest goes when one more is made.
    static constexpr std::size_t UNDO_LIMIT = 1'000;

    // No library open, everything empty. Advances LIBRARY_GEN, then PRESET_GENERATION,
    // keeping the values they had before.
    Session();
    Session(Session&&) noexcept;
    Session& operator=(Session&&) noexcept;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // ---- set-up, chained by the start-up code ----
    Session with_system_clock() &&;
    // The clock that stamps changes with the time as ISO text (tests set the hour by hand).
    Session with_clock(Clock clock) &&;
    // The segmentation model folder and "models/sam3-mirrors.txt" in the settings folder.
    Session with_default_sam3_model() &&;
    // The denoise models folder; the next refresh and pump look at it at once.
    Session with_default_denoise_models() &&;
    // The face-models folder of the settings folder (or ZORVA_FACE_MODELS).
    Session with_default_face_models() &&;
    // The clock that times the retry of a failed write (tests move one by hand).
    Session with_instant_clock(InstantClock clock) &&;
    // The real file-system loaders, prober and preview loader in the media cache (those
    // installed before are released). No script runner is installed on this platform.
    Session with_fs() &&;

    // ---- commands ----
    // The engine's commands by id, and those a front end registers beside them.
    cmd::Table command_table{cmd::command_specs()};
    // Every command of the engine's table, with whether it can run now.
    std::vector<cmd::CommandInfo> commands() const;
    // The engine's command of that id; a front end's own command is unknown here.
    cmd::Outcome execute(std::string_view id, nlohmann::json params);
    // The engine's command of that record, found in the table by the caller.
    cmd::Outcome execute(const cmd::CommandSpec& spec, nlohmann::json params);
    // `execute` against another table (tools, tests).
    cmd::Outcome execute_from(std::span<const cmd::CommandSpec> table, std::string_view id, nlohmann::json params);
    // The wrapping of `execute` for work that changes the library outside the table;
    // recorded in the command journal under `name` when journal parameters are given.
    cmd::Outcome run_command(std::string_view name, std::optional<nlohmann::json> journal_params, Work work);

    // ---- view ----
    // The browser's list, computed once per change of view or catalog.
    const std::vector<PhotoId>& visible();
    std::vector<PhotoId> visible_cloned();
    // How many photos the list stands for: its own, and the members of its collapsed stacks
    // that the view holds.
    std::size_t visible_photos();
    // The list's generation (another one whenever the list was computed anew) and a share.
    std::pair<std::uint64_t, std::shared_ptr<const std::vector<PhotoId>>> visible_shared();
    // The visible list, after making its first photo the selection when the active photo
    // is not in it.
    const std::vector<PhotoId>& keep_active_in_view();
    // The filter of a source with the filter bar, the browsed folder and the library folder.
    catalog::query::Filter view_filter(const view::LibrarySource& source, const catalog::query::Filter& bar) const;
    // Photos of the source whatever the filter bar; none for Missing.
    std::optional<std::size_t> source_total();
    // The photos a command works on: its "ids" or "id", else the selection or active photo.
    std::expected<std::vector<PhotoId>, EngineError> targets(const nlohmann::json& params) const;
    // The selection, or the active photo alone, or nothing.
    std::vector<PhotoId> selected() const;
    // The active photo when the catalog still holds it.
    std::optional<PhotoId> active() const;
    // The rules of a smart album that shows what the view shows.
    catalog::query::Filter view_rules() const;
    // The view rectangle kept with a face, else the face box itself.
    std::array<double, 4> face_view(PhotoId photo, std::array<double, 4> box) const;

    // ---- changes and undo ----
    // Applies the operation, dropping what is cached of the photos whose file or content
    // it changes; gives the inverse.
    std::expected<catalog::Op, EngineError> apply_catalog(catalog::Op op);
    // One undoable step: applied, queued for the journal, its inverse on the undo stack.
    std::expected<void, EngineError> commit(std::string_view label, catalog::Op op);
    // The same, the step also changing a folder on disk when it is undone.
    std::expected<void, EngineError> commit_with_folder(std::string_view label, catalog::Op op, FolderMove folder);
    // A background finding: applied and queued, no undo step.
    std::expected<void, EngineError> apply_system(catalog::Op op);
    // Asked before a background finding is applied; an error it answers refuses the finding
    // as the catalog would. Empty in the program (tests make the catalog refuse with it).
    std::function<std::optional<EngineError>(const catalog::Op&)> system_refusal;
    // Undoing and redoing the steps: UndoSteps (undo.h).

    // ---- photo files ----
    // Called at the points where a crash must leave the library recoverable ("intent",
    // "commit", "append"); empty in the program.
    std::function<void(std::string_view)> file_stage_hook;
    void file_stage(std::string_view stage) const {
        if (file_stage_hook) file_stage_hook(stage);
    }

    // ---- reading ----
    std::string now() const { return clock_(); }
    // The steady time the retry and recheck rules read (tests move it by hand).
    std::chrono::steady_clock::time_point instant() const { return instant_(); }
    std::uint64_t library_generation() const { return library.generation; }
    // What the caches and the open library hold, for the memory query.
    memory::MemoryReport memory_report() const;
    std::uint32_t nesting_depth() const { return depth_; }
    const std::deque<JournalEntry>& command_journal() const { return journal_; }

    // ---- the open library ----
    // Everything that belongs to the library being worked on; opening another library
    // replaces it whole.
    LibraryState library;

    // ---- the process's parts, which outlast any library ----
    denoise::State denoise;
    // Its work and what it reads of it: DenoiseWork, DenoiseFacts (denoise/work.h).
    faces_index::FacesState faces;
    // Where face models are installed; none: this build has nowhere to keep them. The folder
    // need not exist: readers take it for empty, writers create it.
    std::optional<std::filesystem::path> face_models_dir;
    // Face-model files fetched in the background; a download outlives a library switch.
    face_download::Downloads face_downloads;
    // The place-name download and the loaded place index.
    cmd::geocode::PlaceNames place_names;
    focus_scan::FocusScan focus_scan;
    // The merge library's steps; none: its own (tests install a fake).
    std::shared_ptr<const merge::Calls> merge_calls;
    // How a merged DNG is placed without replacing a file; none: the system's calls.
    std::shared_ptr<const fsx::FileCalls> merge_place;
    std::optional<json::Boxed> develop_clipboard;
    // The current print settings: the default when the session starts, kept in memory only.
    PrintSettings print_settings;
    // The descriptive metadata last copied ("photo.copyMetadata"); never saved.
    std::optional<json::Boxed> metadata_clipboard;
    // Signatures of decoded sources by their key (cmd::cull::signature_key), which names no
    // library's ids, so they outlast a library.
    std::unordered_map<std::string, pipeline::cull::Signature, TextHash, std::equal_to<>> similarity;
    // Scans and imports files; none until the import is built.
    std::shared_ptr<const import::ImportEngine> import_engine;
    // The probes of the last scan, and those an import did not use, by file path; a scan or
    // an import takes it out and hands back what it learnt.
    import::ProbeCache probe_cache;
    std::vector<develop::presets::SettingsGroup> copy_groups;
    std::vector<rename::SidecarMove> pending_sidecars;  // of discarded undo and redo steps
    // Shared: the rename preview's threads plan against it after the dialog is gone.
    std::shared_ptr<rename::MoveFs> files = std::make_shared<rename::RealFs>();
    // The calls through which sidecars are written and originals deleted; tests swap entries.
    FileCalls file_calls = FileCalls::system();
    MediaCache media;
    segment::Segmenter segmenter;
    Activity activity;
    // The threads that outlive the command that started them (preview builds, the slideshow
    // export, the focus reader, the sidecar writes) hold its tokens; quitting closes it and
    // waits for them.
    base::ShutdownGate long_threads;
    // How another program's catalog files are read and imported; none: the real migration
    // (tests put a stand-in here).
    std::shared_ptr<const lightroom_catalog::CatalogAccess> lightroom;
    std::shared_ptr<slideshow_export::ExportRun> slideshow_export;  // the latest, running or finished
    // The last background preview or smart-preview build; one runs at a time.
    std::shared_ptr<cmd::previews::PreviewBuild> preview_build;
    // How many processors the preview builds plan their workers for; unset: the system's.
    std::function<std::uint64_t()> processors;
    std::optional<std::filesystem::path> slideshow_templates_dir;
    // The look the last settings-changing template apply replaced; never stored.
    std::optional<::zorva::slideshow::templates::SlideLook> slide_look;
    bool auto_sync = false;
    bool desktop = false;  // set by the desktop program's start-up, which answers on its UI thread
    bool skip_sidecar = false;  // set by a command whose changes must stay out of sidecars

private:
    friend class SlideTemplates;
    friend class Sidecars;
    friend class SlideJobs;
    friend class PhotoSources;
    friend class DevelopEdits;
    friend class LibraryFiles;
    friend class LibraryStatus;

    // The last background photo of a slide; made by the first composer that has one.
    std::shared_ptr<slide::BackdropSlot> backdrop_slot_;
    // The last template list and the folder stamp it was built from; none: build anew.
    std::shared_ptr<const ::zorva::slideshow::templates::Listing> templates_;
    ::zorva::slideshow::templates::Stamp templates_stamp_;

    Clock clock_;
    InstantClock instant_ = [] { return std::chrono::steady_clock::now(); };
    std::deque<JournalEntry> journal_;
    std::uint32_t depth_ = 0;
    // The automatic sidecar writes of the desktop; made with the first.
    std::shared_ptr<sidecar::Writer> sidecar_writer_;
    // Where the outermost command's operations begin in the queue; the photos whose sidecars
    // its operations made stale, noted when it saved the library itself, and whether it did.
    std::size_t command_from_ = 0;
    std::vector<PhotoId> stale_in_command_;
    bool saved_in_command_ = false;
    // The texts of the documents a commit's storability check wrote, for the append of the
    // same operations at the end of the command; emptied once the command is over.
    json::RepeatedTexts written_texts_;
};

}  // namespace zorva::engine
