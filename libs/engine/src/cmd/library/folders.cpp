// The folders the library's photos were imported from: the tree with counts, taking a
// folder's photos out of the library, and folder colour labels.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/folders/paths.h"
#include "zorva/catalog/folders/tree.h"
#include "zorva/catalog/model/labels.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;
using catalog::query::Filter;
using Kind = view::LibrarySource::Kind;

// Answers with the tree of import folders, takes a folder's photos out of the library, and sets or
// clears a folder's colour label. Removing and labelling share the path check and the query for
// photos imported from a path. Removal only marks the photos deleted, through mark_deleted, and
// then moves the view off the folder. Each change is one commit, made after its input has been
// checked.
constexpr std::string_view REMOVE_FOLDER = "library.removeFolder";
constexpr std::string_view FOLDER_LABEL = "folder.label";

// Trimming serves only the emptiness test; the path comes back as typed. The result is a view, so
// params must outlive it.
std::expected<std::string_view, EngineError> folder_path_param(const Json& params, std::string_view command) {
    const auto path = str_param(params, "path");
    if (!path || base::trim_white(*path).empty()) return std::unexpected(bad(command, "missing `path`"));
    return *path;
}

// The query uses a fresh filter with just the folder set, so whatever the browser is filtered to
// does not narrow the result.
std::vector<PhotoId> photos_imported_from(const Session& s, std::string_view path) {
    Filter only_folder;
    only_folder.library_folder = std::string(path);
    return s.library.catalog.query(only_folder, catalog::query::Sort{});
}

std::string nothing_from(std::string_view path) {
    return fmt::format("{}: no photo in the library was imported from it", path);
}

// An unset folder is never inside, so the caller leaves it alone.
bool at_or_inside(const std::optional<std::string>& folder, std::string_view path) {
    return folder && catalog::query::folder_within(*folder, path);
}

}  // namespace

Outcome folders(Session& s, const Json&) {
    return zorva::json::to_value(catalog::folders::folder_tree(s.library.catalog));
}

Outcome remove_folder(Session& s, const Json& params) {
    auto path = folder_path_param(params, REMOVE_FOLDER);
    if (!path) return std::unexpected(std::move(path.error()));
    const Json* disk_value = param(params, "disk");
    const bool disk = disk_value && disk_value->is_boolean() && disk_value->get<bool>();
    if (catalog::query::folder_key(*path).empty())
        return std::unexpected(bad(REMOVE_FOLDER, fmt::format("{}: not a folder", *path)));
    // Stands before the disk root check and ignores `disk`, so even `disk: true` does not let the
    // startup disk through.
    if (catalog::folders::is_startup_disk(*path))
        return std::unexpected(bad(REMOVE_FOLDER, "choose a folder, not the whole startup disk"));
    if (catalog::folders::is_disk_root(*path) && !disk)
        return std::unexpected(bad(
            REMOVE_FOLDER, fmt::format("{} is a whole disk or share: pass `disk: true` to remove everything on it", *path)));
    const auto photos = photos_imported_from(s, *path);
    if (photos.empty()) return std::unexpected(bad(REMOVE_FOLDER, nothing_from(*path)));
    // Catches a folder that is no disk root itself but has whole disks beneath it. It needs the
    // photos found, so it comes after the query.
    if (!disk && covers_other_disks(s, *path, photos))
        return std::unexpected(bad(
            REMOVE_FOLDER, fmt::format("{} holds whole disks: pass `disk: true` to remove everything on them", *path)));
    // The view is changed only once this has succeeded; a failed commit leaves filter, source and
    // selection as they were.
    auto removed = mark_deleted(s, photos, "Remove Folder from Library");
    if (!removed) return std::unexpected(std::move(removed.error()));

    auto& view = s.library.view;
    // A filter on the removed folder or one inside it would leave the view with nothing to show.
    // Removing /Photos/2023 also resets a filter on /Photos/2023/May, but not one on /Photos.
    if (at_or_inside(view.filter.library_folder, *path)) view.filter.library_folder.reset();
    if (at_or_inside(view.library_folder, *path)) {
        view.library_folder.reset();
        // Only a view whose source is the folder itself falls back to all photos; another kind of
        // source stays.
        if (view.source.kind == Kind::LibraryFolder) view.source = view::LibrarySource::of(Kind::All);
    }
    // Asked for after the filter and source are reset, so the first photo is taken from the view
    // as it now stands.
    const auto& shown = s.visible();
    view.selection.clear();
    view.active.reset();
    if (!shown.empty()) {
        view.selection = {shown.front()};
        view.active = shown.front();
    }
    return Json{{"removed", *removed}};
}

Outcome folder_label(Session& s, const Json& params) {
    auto path = folder_path_param(params, FOLDER_LABEL);
    if (!path) return std::unexpected(std::move(path.error()));
    const auto text = str_param(params, "label");
    if (!text) return std::unexpected(bad(FOLDER_LABEL, "missing `label` (red|yellow|green|blue|purple|none)"));
    std::optional<catalog::model::ColorLabel> label;
    // "none" leaves the label empty, which from here on means removal; other words must parse as a
    // colour.
    if (*text != "none") {
        label = catalog::model::parse_color_label(*text);
        if (!label) return std::unexpected(bad(FOLDER_LABEL, "unknown label " + zorva::json::dump_text(Json(std::string(*text)))));
    }
    // Built before the commit because the early return and the normal one give the same answer.
    const Json answer{{"label", label ? zorva::json::to_value(*label) : Json(nullptr)}, {"path", *path}};
    if (label) {
        // Setting a label needs at least one photo imported from the folder. Clearing does not, so
        // a label can still be removed after the folder's photos have gone.
        if (photos_imported_from(s, *path).empty()) return std::unexpected(bad(FOLDER_LABEL, nothing_from(*path)));
    } else if (!catalog::folders::folder_record(s.library.catalog, *path)) {
        // The folder has no record, so there is no label to clear, and returning here avoids an
        // undo step that changes nothing.
        return answer;
    }
    if (auto done = s.commit(label ? "Set Folder Color Label" : "Remove Folder Color Label",
                             catalog::folders::folder_label_op(*path, label));
        !done)
        return std::unexpected(std::move(done.error()));
    return answer;
}

}  // namespace zorva::engine::cmd::library
