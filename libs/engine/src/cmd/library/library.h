#pragma once
// The library group's handlers and the steps they share: the view (source, filter, sort,
// hold, groups), the selection and the steps through the visible list, the culling marks,
// turning and mirroring, deleting and restoring, library folders, photo info and its
// copying, face boxes, albums, importing and the watched folder.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/model/meta.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/catalog/rules/problem.h"
#include "zorva/engine/cmd/import/import.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/view/selection.h"

namespace zorva::catalog {
class Catalog;
}

namespace zorva::engine::cmd::library {

using catalog::model::AlbumId;
using catalog::model::PhotoId;

inline constexpr std::string_view SOURCE = "library.source";
inline constexpr std::string_view FILTER = "library.filter";
inline constexpr std::string_view SORT = "library.sort";
inline constexpr std::string_view SHUFFLE = "library.shuffle";
inline constexpr std::string_view HOLD_VIEW = "library.holdView";
inline constexpr std::string_view GROUPS = "library.groups";
inline constexpr std::string_view SELECT = "library.select";
inline constexpr std::string_view SELECT_BY = "library.selectBy";

// ---- view (library_view.cpp, library_source.cpp) ----

// The base filter with the partial one deep-merged into it, read back, its rules upgraded.
std::expected<catalog::query::Filter, EngineError> merge_filter(const catalog::query::Filter& base,
                                                                const nlohmann::json& partial,
                                                                std::string_view command);
// merge_filter, then the problems of the merged rule set (for the album being edited) when
// the partial gives one, and of an album term when it gives one, joined with "; ".
std::expected<catalog::query::Filter, EngineError> merge_rules(const catalog::query::Filter& base,
                                                               const nlohmann::json& partial,
                                                               std::string_view command,
                                                               const catalog::Catalog& catalog,
                                                               std::optional<AlbumId> editing);
// The problems' display texts joined with "; ".
std::string problems_text(std::span<const catalog::rules::Problem> problems);
// The view as smart-album rules.
catalog::query::Filter view_rules(const Session& s);
// Some photo of `ids` lies on a mounted disk (not the startup disk) whose root the folder
// neither is nor lies in: the folder is above that disk's mount point.
bool covers_other_disks(const Session& s, std::string_view path, std::span<const PhotoId> ids);
// The seed of a new shuffle drawn at the clock text `now` from the old seed.
std::uint64_t next_seed(std::string_view now, std::uint64_t old_seed);

Outcome source(Session& s, const nlohmann::json& params);
Outcome filter(Session& s, const nlohmann::json& params);
Outcome clear_filter(Session& s, const nlohmann::json& params);
Outcome sort(Session& s, const nlohmann::json& params);
Outcome shuffle(Session& s, const nlohmann::json& params);
Outcome refresh(Session& s, const nlohmann::json& params);
Outcome hold_view(Session& s, const nlohmann::json& params);
Outcome groups(Session& s, const nlohmann::json& params);

// ---- selection and navigation (library_select.cpp) ----

Outcome select(Session& s, const nlohmann::json& params);
Outcome select_all(Session& s, const nlohmann::json& params);
// "library.devices": the cameras and cards mounted now.
Outcome list_devices(Session& s, const nlohmann::json& params);
Outcome select_none(Session& s, const nlohmann::json& params);
Outcome select_by(Session& s, const nlohmann::json& params);
// The one navigation step: the photo `delta` places on from the active one, clamped to the
// list, alone selected and active; the first photo when the active one is not shown.
Outcome step(Session& s, std::int64_t delta);
// "rows" of "library.down" and "library.up": 0 counts as 1, at most 2^20, else 1.
std::int64_t rows_of(const nlohmann::json& params);

// ---- rating, flag and label (library_marks.cpp) ----

// One operation per target setting the same value: `op_of(id)` for each id in order.
template <class OpOf>
std::vector<catalog::Op> for_targets(std::span<const PhotoId> targets, OpOf op_of) {
    std::vector<catalog::Op> ops;
    ops.reserve(targets.size());
    for (const PhotoId id : targets) ops.push_back(op_of(id));
    return ops;
}

Outcome rate(Session& s, const nlohmann::json& params);
Outcome decrease_rating(Session& s, const nlohmann::json& params);
Outcome increase_rating(Session& s, const nlohmann::json& params);
Outcome set_flag(Session& s, const nlohmann::json& params);
Outcome cycle_flag(Session& s, const nlohmann::json& params);
Outcome increase_flag(Session& s, const nlohmann::json& params);
Outcome decrease_flag(Session& s, const nlohmann::json& params);
Outcome pick(Session& s, const nlohmann::json& params);
Outcome reject(Session& s, const nlohmann::json& params);
Outcome unflag(Session& s, const nlohmann::json& params);
Outcome set_label(Session& s, const nlohmann::json& params);

// ---- turning and mirroring (library_turn.cpp) ----

enum class Turn { Left, Right };
enum class Axis { Horizontal, Vertical };

Outcome rotate(Session& s, const nlohmann::json& params, Turn direction);
Outcome flip(Session& s, const nlohmann::json& params, Axis axis);

// ---- deleting and restoring (library_delete.cpp) ----

// The photos marked deleted and taken out of their stacks, one undo step; how many ids.
std::expected<std::size_t, EngineError> mark_deleted(Session& s, std::span<const PhotoId> ids,
                                                     std::string_view label);
// After photos left the view: the selection keeps what is still shown; when the active photo
// went, the next shown photo after it in `before` (else the one before it) takes its place.
void select_after_deletion(Session& s, std::span<const PhotoId> before);

Outcome delete_photos(Session& s, const nlohmann::json& params);
Outcome restore(Session& s, const nlohmann::json& params);
Outcome delete_permanently(Session& s, const nlohmann::json& params);

// ---- library folders (library_folders.cpp) ----

Outcome folders(Session& s, const nlohmann::json& params);
Outcome remove_folder(Session& s, const nlohmann::json& params);
Outcome folder_label(Session& s, const nlohmann::json& params);

// ---- photo info (library_meta.cpp, library_gps.cpp, library_clipboard.cpp) ----

// The numbers of one coordinate text, read as decimal runs of digits and "."; every other
// character separates them. None when a run is no number ("1.2.3", ".").
std::optional<std::vector<double>> coordinate_numbers(std::string_view text);
// One coordinate in signed degrees: negative with the hemisphere `negative` (S or W, as its
// letter or its name, any case) or a leading "-"; one to three numbers as degrees, minutes,
// seconds. None when it is marked with a hemisphere of the other axis.
std::optional<double> parse_gps(std::string_view text, char negative);
// What "gps" asks of a position: none to leave it, an empty optional to clear it, else the
// new latitude and longitude; the invalid-parameters error of `command` otherwise.
struct GpsChange {
    std::optional<std::array<double, 2>> position;  // none: clear
};
std::expected<std::optional<GpsChange>, EngineError> read_gps(const nlohmann::json& params, std::string_view command);

// The twelve text fields of photo info with their parameter names, in the order
// "photo.setMeta" applies them.
using MetaText = std::pair<std::string_view, catalog::model::CompactText catalog::model::Meta::*>;
std::span<const MetaText> meta_text_fields();

Outcome set_meta(Session& s, const nlohmann::json& params);
Outcome copy_metadata(Session& s, const nlohmann::json& params);
Outcome paste_metadata(Session& s, const nlohmann::json& params);

// ---- face boxes (library_regions.cpp) ----

// A box with its corners in either order, clamped to the photo; none when thinner than
// half a percent either way.
std::optional<std::array<double, 4>> normalized_box(double x0, double y0, double x1, double y1);

Outcome remove_region(Session& s, const nlohmann::json& params);
Outcome set_region(Session& s, const nlohmann::json& params);

// ---- albums (library_albums.cpp, library_album_order.cpp, library_album_photos.cpp) ----

// The ids that albums may hold, in order, and how many Local photos were dropped. An id the
// catalog does not hold is dropped too, uncounted: it is no photo of the library.
struct AlbumTargets {
    std::vector<PhotoId> kept;
    std::size_t skipped = 0;
};
AlbumTargets album_targets(const Session& s, std::span<const PhotoId> ids);
// As album_targets; when the list names photos but none an album may hold: "only Local
// photos: ..." when some were Local, else "no such photo".
std::expected<AlbumTargets, EngineError> album_targets_or_err(const Session& s, std::string_view command,
                                                              std::span<const PhotoId> ids);
// An album id: a whole number from 0 at the key; none otherwise.
std::optional<AlbumId> album_id_param(const nlohmann::json& params, std::string_view key);
// The description of every rule field, in menu order.
nlohmann::json rule_fields_json();

Outcome album_create(Session& s, const nlohmann::json& params);
Outcome album_create_smart(Session& s, const nlohmann::json& params);
Outcome album_rule_fields(Session& s, const nlohmann::json& params);
Outcome album_set_rules(Session& s, const nlohmann::json& params);
Outcome album_rename(Session& s, const nlohmann::json& params);
Outcome album_delete(Session& s, const nlohmann::json& params);
Outcome album_move(Session& s, const nlohmann::json& params);
Outcome album_reorder(Session& s, const nlohmann::json& params);
Outcome album_sort(Session& s, const nlohmann::json& params);
Outcome album_add_photos(Session& s, const nlohmann::json& params);
Outcome album_toggle_target(Session& s, const nlohmann::json& params);
Outcome album_set_target(Session& s, const nlohmann::json& params);
Outcome album_clear_quick(Session& s, const nlohmann::json& params);
Outcome album_remove_photos(Session& s, const nlohmann::json& params);
Outcome album_set_cover(Session& s, const nlohmann::json& params);

// ---- importing (library_import.cpp, library_auto_import.cpp) ----

// ImportRequest, import_params, import_batch_done and import_undo_label: zorva/engine/cmd/import.h.

Outcome import_preview(Session& s, const nlohmann::json& params);
Outcome import_photos(Session& s, const nlohmann::json& params);
Outcome auto_import(Session& s, const nlohmann::json& params);
Outcome auto_import_scan(Session& s, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::library
