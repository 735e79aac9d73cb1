// The dynamic submenus of Photo: albums to add to, the active photo's rating, flag and colour
// label, the colour-label sets and the metadata presets.

#include <algorithm>
#include <charconv>
#include <iterator>

#include <nlohmann/json.hpp>

#include "menubar_parts.h"
#include "zorva/base/ascii.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/library/label_sets.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/caches.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/left/sidebar_scope.h"

namespace zorva::ui::menubar::parts {
namespace {

using nlohmann::json;
using i18n::tr;
using catalog::model::ColorLabel;
using catalog::model::Flag;

// Builds the submenus of Photo as fresh lists of nodes from the catalog, the preferences and the
// current selection. photo_submenu picks one builder by title, and the builder appends its nodes
// in the order they are shown. The rating, flag and colour label builders share active_photo,
// whose null result means that nothing is active or that the catalog has no such photo; they then
// disable the photo's items and leave them unticked. Adding to an album looks at the whole
// selection instead.
const catalog::model::Photo* active_photo(const ViewScope& scope) {
    const auto active = scope.session.active();
    return active ? scope.session.library.catalog.find_photo(*active) : nullptr;
}

// Three cases come out of the selection. With nothing selected the album rows are disabled but
// "New Album…" is enabled; with only local photos selected a notice comes first and all rows are
// disabled; otherwise the album rows and "New Album…" are enabled.
Nodes add_to_album(const panels::SidebarScope& scope) {
    const auto& catalog = scope.session.library.catalog;
    const auto targets = scope.session.selected();
    const bool has_selection = !targets.empty();
    // all_of is true for an empty range, so without has_selection an empty selection would count
    // as blocked. One photo that is not local is enough to unblock: two local and one other give
    // false.
    const bool blocked = has_selection && std::ranges::all_of(targets, [&](auto id) {
        const auto* photo = catalog.find_photo(id);
        // An id the catalog does not find counts as not local.
        return photo && photo->local;
    });
    Nodes out;
    if (blocked) {
        out.push_back(item("photo.addToLibrary", nullptr, std::string(tr("Add to My Photos First")), std::nullopt, false,
                           std::nullopt));
        out.push_back(MenuNode::separator());
    }
    // The order is kept between frames until the catalog changes.
    const auto albums = scope.caches.plain_albums_by_name(catalog);
    // Four is the most that can join the albums: notice, separator, second separator and "New
    // Album…". The reserved size is a total, so it includes the two already appended.
    out.reserve(albums->size() + 4);
    for (const auto& album : *albums) {
        // A 64-bit integer takes at most 20 characters, so the buffer cannot run out. to_chars
        // writes no terminator, hence the append by range: id 42 becomes {"id":42}.
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), album.id.value).ptr;
        std::string params = R"({"id":)";
        params.append(digits, end);
        params += '}';
        add_text_item(out, "album.addPhotos", std::move(params), album.name, has_selection && !blocked);
    }
    // Skipped without albums, or a separator would open the list or follow the one under the
    // notice.
    if (!albums->empty()) out.push_back(MenuNode::separator());
    out.push_back(item("dialog.newAlbum", nullptr, "New Album…", std::nullopt, !blocked, std::nullopt));
    return out;
}

// The star string gains one star per round, so rating 3 reads "★★★" with the shortcut "3" and the
// params {"rating":3}.
Nodes set_rating(const ViewScope& scope) {
    const auto* photo = active_photo(scope);
    Nodes out;
    std::string stars;
    for (int r = 0; r <= 5; ++r) {
        if (r > 0) stars += "★";
        // The stars change again in the next round, so that label is not a borrowed one; in these
        // builders, borrowed labels come from literals.
        out.push_back(lasting_item("photo.rate", json_param("rating", std::to_string(r)),
                                   r == 0 ? NodeText::borrowed("None") : NodeText(stars), std::to_string(r),
                                   photo != nullptr, photo && photo->rating == r));
    }
    return out;
}

Nodes set_flag(const ViewScope& scope) {
    const auto* photo = active_photo(scope);
    // The array is local, but its string views point at literals, so the labels borrowed from it
    // outlive the function.
    constexpr std::tuple<std::string_view, std::string_view, std::string_view, Flag> FLAGS[] = {
        {"pick", "Pick", "P", Flag::Pick}, {"reject", "Reject", "X", Flag::Reject}, {"none", "Unflagged", "U", Flag::None}};
    Nodes out;
    for (const auto& [key, label, shortcut, flag] : FLAGS)
        out.push_back(lasting_item("photo.flag", string_param("flag", key), NodeText::borrowed(label),
                                   std::string(shortcut), photo != nullptr, photo && photo->flag == flag));
    return out;
}

Nodes set_color_label(const ViewScope& scope) {
    const auto* photo = active_photo(scope);
    const auto& session = scope.session;
    // set_rating shows the digits 0 to 5, which leaves 6 to 9 for four of the five colours; Purple
    // has no shortcut.
    constexpr std::tuple<std::string_view, std::optional<std::string_view>, ColorLabel> COLOURS[] = {
        {"Red", "6", ColorLabel::Red},   {"Yellow", "7", ColorLabel::Yellow}, {"Green", "8", ColorLabel::Green},
        {"Blue", "9", ColorLabel::Blue}, {"Purple", std::nullopt, ColorLabel::Purple}};
    Nodes out;
    for (const auto& [name, shortcut, colour] : COLOURS) {
        const auto custom = session.library.catalog.custom_label_name(colour);
        // A custom name "Print" for Red reads "Print (Red)", with the colour word translated. The
        // params keep the lowercase English name, "red", whatever the label says.
        NodeText label = custom ? NodeText(*custom + " (" + std::string(tr(name)) + ")") : NodeText::borrowed(name);
        out.push_back(lasting_item("photo.label", string_param("label", base::ascii_lower(name)), std::move(label),
                                   shortcut ? std::optional<std::string>(*shortcut) : std::nullopt, photo != nullptr,
                                   photo && photo->label == colour));
    }
    out.push_back(MenuNode::separator());
    // Ticked only for a photo that exists and has no label; without an active photo it is unticked
    // like the colours.
    out.push_back(lasting_item("photo.label", string_param("label", "none"), NodeText::borrowed("None"), std::nullopt,
                               photo != nullptr, photo && !photo->label));
    out.push_back(MenuNode::separator());
    const json sets = engine::cmd::manage::label_sets_json(session);
    // The const operator[] requires the key to exist, hence the contains test. The conditional
    // yields a temporary, a copy of the entry or a null, which the reference keeps alive to the
    // end of the function.
    const json& current = sets.contains("current") ? sets["current"] : json();
    if (sets.contains("sets") && sets["sets"].is_array()) {
        for (const json& set : sets["sets"]) {
            // get would throw on a value that is not a string, so a missing or different name
            // becomes empty.
            const std::string name = set.contains("name") && set["name"].is_string() ? set["name"].get<std::string>() : "";
            out.push_back(lasting_item("label.applySet", string_param("name", name),
                                       std::string(tr("Label Set")) + ": " + name, std::nullopt, true,
                                       current.is_string() && current.get<std::string>() == name));
        }
    }
    out.push_back(item("dialog.labelNames", nullptr, "Edit Label Names…", std::nullopt, true, std::nullopt));
    std::vector<std::string> saved;
    // The names to delete come from the preferences, not from the JSON list used for applying.
    for (const auto& set : session.library.prefs.label_sets) saved.push_back(set.name);
    out.push_back(delete_submenu("Delete Label Set", "labelSet", saved));
    return out;
}

// Applying a preset needs an active photo or a selection, while saving one needs an active photo.
// The names gathered in the loop also fill the delete submenu.
Nodes metadata_preset(const ViewScope& scope) {
    const bool targets = has_targets(scope);
    Nodes out;
    std::vector<std::string> names;
    for (const auto& preset : scope.session.library.prefs.metadata_presets) {
        names.push_back(preset.name);
        out.push_back(lasting_item("metadata.applyPreset", string_param("name", preset.name), preset.name,
                                   std::nullopt, targets, std::nullopt));
    }
    if (!names.empty()) out.push_back(MenuNode::separator());
    out.push_back(item("dialog.saveMetadataPreset", nullptr, "Save Metadata Preset…", std::nullopt,
                       scope.session.active().has_value(), std::nullopt));
    out.push_back(delete_submenu("Delete Preset", "metadata", names));
    return out;
}

}  // namespace

// nullopt means that the title is not answered here, as for "Stack" or "Photo Merge", and differs
// from an empty list. Only the builder that matches runs.
std::optional<Nodes> photo_submenu(const panels::SidebarScope& scope, std::string_view title) {
    if (title == "Add to Album") return add_to_album(scope);
    if (title == "Set Rating") return set_rating(scope);
    if (title == "Set Flag") return set_flag(scope);
    if (title == "Set Color Label") return set_color_label(scope);
    if (title == "Metadata Preset") return metadata_preset(scope);
    return std::nullopt;
}

}  // namespace zorva::ui::menubar::parts
