#pragma once
// The engine's central object: the one place that holds the library being worked on and
// everything a command may read or change. There is one per process; it lives on the UI
// thread and no other thread touches it. Workers get self-contained jobs built from its
// shared parts (the activity list, caches, cancel flags), never the session itself.
//
// Every command reaches it through `execute`, which runs the command under the panic
// guard and, once per user action, does what must follow a change of the library.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/develop/presets.h"
#include "zorva/engine/activity.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/error.h"
#include "zorva/engine/export.h"
#include "zorva/engine/faces.h"
#include "zorva/engine/focus_scan.h"
#include "zorva/engine/geocode.h"
#include "zorva/engine/media.h"
#include "zorva/engine/models.h"
#include "zorva/engine/presets.h"
#include "zorva/engine/print.h"
#include "zorva/engine/slideshow.h"
#include "zorva/engine/undo.h"
#include "zorva/engine/view/browse.h"
#include "zorva/engine/view/selection.h"
#include "zorva/engine/view/source.h"

namespace zorva::engine {

using catalog::AlbumId;
using catalog::PhotoId;

// Process-wide, starting at 1: a new session and every successful library opening take
// its next value.
extern std::atomic<std::uint64_t> LIBRARY_GEN;

// Shared by long jobs: while theirs is the session's token, the library they started on
// is still open.
struct LibraryToken {};

// One recorded command: its id and the parameters it ran with.
struct JournalEntry {
    std::string command;
    nlohmann::json params;
};

// What the browser shows.
struct View {
    view::LibrarySource source;
    catalog::query::Filter filter;  // the filter bar
    std::vector<PhotoId> selection;  // in selection order
    std::shared_ptr<const std::vector<PhotoId>> visible = std::make_shared<const std::vector<PhotoId>>();
    std::optional<view::Browse> browse;
    std::optional<std::string> library_folder;
    std::optional<PhotoId> active;
    catalog::query::Sort sort;
    bool hold = false;
};

struct UndoStacks {
    std::vector<UndoEntry> undo;  // oldest first
    std::vector<UndoEntry> redo;  // the most recently undone step last
    std::uint64_t commit_count = 0;
};

class Session {
    // First, so that a new session takes its library generation before anything else.
    std::uint64_t library_generation_ = LIBRARY_GEN.fetch_add(1, std::memory_order_relaxed);

public:
    using Clock = std::function<std::string()>;
    using Work = std::move_only_function<cmd::Outcome(Session&)>;

    // What the session stamps until a real clock is installed.
    static constexpr std::string_view FIXED_TIME = "2026-09-30T12:00:00";
    // Entries the command journal keeps at most; when full, the oldest 1,000 go.
    static constexpr std::size_t JOURNAL_LIMIT = 10'000;
    static constexpr std::size_t JOURNAL_TRIM = 1'000;
    // Automatic versions a photo keeps at most.
    static constexpr std::size_t AUTO_VERSION_LIMIT = 20;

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
    // The segmentation model folder and "models/sam3-mirrors.txt" in the settings folder.
    Session with_default_sam3_model() &&;
    // The denoise models folder; the next refresh and pump look at it at once.
    Session with_default_denoise_models() &&;

    // ---- commands ----
    // Every command of the table, with whether it can run now.
    std::vector<cmd::CommandInfo> commands() const;
    cmd::Outcome execute(std::string_view id, nlohmann::json params);
    // `execute` against another table (tools, tests).
    cmd::Outcome execute_from(std::span<const cmd::CommandSpec> table, std::string_view id, nlohmann::json params);
    // The wrapping of `execute` for work that changes the library outside the table;
    // recorded in the command journal under `name` when journal parameters are given.
    cmd::Outcome run_command(std::string_view name, std::optional<nlohmann::json> journal_params, Work work);

    // ---- view ----
    // The selection, or the active photo alone, or nothing.
    std::vector<PhotoId> selected() const;
    // The active photo when the catalog still holds it.
    std::optional<PhotoId> active() const;

    // ---- undo ----
    // The label of the step applied, or "nothing to undo" / "nothing to redo".
    std::expected<std::string, EngineError> undo_step();
    std::expected<std::string, EngineError> redo_step();
    // Keeps an automatic version of an edited photo the user has left.
    void auto_version(PhotoId photo);

    // ---- reading ----
    std::string now() const { return clock_(); }
    std::uint64_t library_generation() const { return library_generation_; }
    std::uint32_t nesting_depth() const { return depth_; }
    const std::deque<JournalEntry>& command_journal() const { return journal_; }

    // ---- the session's parts ----
    catalog::Catalog catalog;
    View view;
    UndoStacks stacks;
    std::set<PhotoId> waiting_sidecars;  // automatic sidecar writes that failed, for a retry
    denoise::State denoise;
    std::optional<std::filesystem::path> face_models_dir;
    face_download::Downloads face_model_downloads;
    cmd::geocode::PlaceNames place_names;
    faces_index::FacesState faces;
    focus_scan::FocusScan focus_scan;
    std::optional<nlohmann::json> develop_clipboard;
    std::optional<nlohmann::json> metadata_clipboard;
    std::vector<develop::presets::SettingsGroup> copy_groups;
    presets::PresetList presets{{}, presets::take_preset_generation()};
    std::vector<std::string> profile_favorites;
    std::vector<std::string> profile_recents;
    std::vector<catalog::Op> queued;  // applied, not yet in the journal file
    MediaCache media;
    segment::Segmenter segmenter;
    std::shared_ptr<const LibraryToken> library_token = std::make_shared<const LibraryToken>();
    std::optional<nlohmann::json> last_export;
    std::map<std::string, nlohmann::json> last_merge;
    std::vector<ExportPreset> export_presets;
    PrintSettings print_settings;
    std::vector<PrintTemplate> print_templates;
    std::map<std::string, std::array<float, 64>> similarity;
    std::map<std::string, std::uint64_t> auto_import_scan;  // file → size seen, all ones once taken
    std::optional<std::string> keyword_set;
    std::vector<std::string> recent_keywords;
    std::map<PhotoId, catalog::model::SharedSettings> before_settings;
    Activity activity;
    std::shared_ptr<slideshow_export::ExportRun> slideshow_export;  // while one runs
    slide_overlay::OverlaySettings slide_overlays;
    slide_title::TitleSettings slide_titles;
    std::optional<std::filesystem::path> slideshow_templates_dir;
    std::optional<slide_template::SlideLook> slide_look;

    std::optional<PhotoId> last_photo_left;
    std::optional<std::size_t> active_spot;
    std::optional<AlbumId> target_album;
    std::uint32_t active_mask = 0;
    SlideSettings slide_layout;
    PlaybackSettings slideshow_playback;
    std::uint32_t cache_mb = 0;  // thumbnail cache size; 0 is the default
    std::uint32_t forget_local_days = 30;
    bool auto_xmp = false;
    bool auto_sync = false;
    bool skip_sidecar = false;  // set by a command whose changes must stay out of sidecars

private:
    Clock clock_;
    std::deque<JournalEntry> journal_;
    std::uint32_t depth_ = 0;
};

}  // namespace zorva::engine
