#pragma once
// A compact chooser of one album: a button showing the chosen album's path, and a popup with
// a search field and the library's album tree (folders of albums included). The pure half
// works on a flat list of entries in tree order; the widget keeps its state in the toolkit's
// temporary memory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::model {
struct Album;
}

namespace zorva::ui::album_picker {

using catalog::model::AlbumId;

struct AlbumEntry {
    std::optional<AlbumId> parent;
    std::string name;
    std::optional<std::string> disabled;  // why the album can't be chosen; never for folders
    AlbumId id;
    std::size_t depth = 0;
    bool folder = false;
    bool smart = false;
    bool operator==(const AlbumEntry&) const = default;
};

// Position of each id in a list.
struct AlbumIdHash {
    std::size_t operator()(AlbumId id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
using Index = std::unordered_map<AlbumId, std::size_t, AlbumIdHash>;
Index index_of(std::span<const AlbumEntry> entries);

using Reason = std::function<std::optional<std::string>(const catalog::model::Album&)>;

// The catalog's albums in tree order (every folder followed by its subtree), each listed once,
// no deeper than 64. `reason` is asked for every album that is not a folder.
std::vector<AlbumEntry> entries_from(const catalog::Catalog& catalog, const Reason& reason);

// The folders above `id`, nearest first (at most 65; a loop ends the chain).
std::vector<AlbumId> ancestors_in(std::span<const AlbumEntry> entries, const Index& index, AlbumId id);
// "Trips / 2024 / Rome"; empty for an album not in the list.
std::string path_in(std::span<const AlbumEntry> entries, const Index& index, AlbumId id);
// Positions shown with the folders in `open` expanded, in list order.
std::vector<std::size_t> visible_tree(std::span<const AlbumEntry> entries, std::span<const AlbumId> open);
// Positions of the albums (not folders) whose lower-cased path holds every word of the query,
// those whose name begins with the whole query first.
std::vector<std::size_t> search(std::span<const AlbumEntry> entries, std::string_view query);

// The picker's state in the toolkit's memory under ("albumPicker", id).
struct State {
    std::string query;
    std::vector<AlbumId> open;
    std::size_t cursor = 0;
    bool focus = false;
};
kit::Id state_id(std::string_view id);

struct AlbumPicker {
    std::string id;
    std::optional<AlbumId>* value = nullptr;
    std::span<const AlbumEntry> entries;
    float width = 200;

    // The button's response, marked changed in the frame an album is picked.
    kit::Response show(kit::Ui& ui) const;
};

}  // namespace zorva::ui::album_picker
