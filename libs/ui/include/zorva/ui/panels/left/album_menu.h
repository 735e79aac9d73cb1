#pragma once
// The context menu of an album row (folders, albums, the quick collection, smart albums) as
// data: the entries for an album as the session stands, what each runs, and how its answer is
// shown; then drawn into the open menu every frame.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/json/boxed.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::model {
struct Album;
}
namespace zorva::engine::export_ {
struct ListedPreset;
}
namespace zorva::engine::devices {
struct Device;
}
namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::left {

namespace album_menu {

struct Step {
    std::string id;
    zorva::json::Boxed params = zorva::json::Boxed::object();
    bool operator==(const Step&) const = default;
};

// What an entry does: its commands in order, up to the first that fails (its failure shows as
// the error toast), or the rename dialog.
struct Choice {
    std::vector<Step> steps;
    bool skipped = false;  // its answer tells of skipped Local photos
    bool rename = false;
    bool operator==(const Choice&) const = default;
};

struct Entry {
    enum class Kind : std::uint8_t { Button, Separator, Submenu };
    Kind kind = Kind::Button;
    std::string label;  // translated, or the user's own name
    std::string name;   // registered on the entry, when not empty
    bool enabled = true;
    std::string hover;  // shown enabled or not, when not empty
    std::optional<Choice> choice;
    std::vector<Entry> children;
    bool operator==(const Entry&) const = default;
};

// The entries for `album` with the export presets and mounted cards given.
std::vector<Entry> entries(const SidebarScope& scope, const catalog::model::Album& album,
                           std::span<const engine::export_::ListedPreset> presets,
                           std::span<const engine::devices::Device> devices);

// The folders `moved` may go into: every album folder that is neither `moved` nor inside it,
// by lower-cased name, ties in id order.
std::vector<std::pair<catalog::model::AlbumId, std::string>> move_targets(const catalog::Catalog& catalog,
                                                                          catalog::model::AlbumId moved);

// Carries out a chosen entry, with the toast of the photos it skipped.
void perform(const SidebarScope& scope, const catalog::model::Album& album, const Choice& choice);

}  // namespace album_menu

// The menu of `album`'s row, drawn into the open menu.
void folder_menu(const SidebarScope& scope, kit::Ui& menu, const catalog::model::Album& album);

}  // namespace zorva::ui::panels::left
