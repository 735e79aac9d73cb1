#pragma once
// "view.json": what the browser showed when the library was last closed (source, browsed
// folder, sort, selection), so that reopening it comes back to the same place. Restored
// when the library opens, once its catalog is in memory; written only when it closes, and
// only when its bytes differ from those restored or last written.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "zorva/catalog/query/sort.h"
#include "zorva/engine/view/browse.h"
#include "zorva/engine/view/selection.h"
#include "zorva/engine/view/source.h"
#include "zorva/json/describe.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::library {

inline constexpr std::string_view VIEW_FILE = "view.json";

struct ViewFile {
    view::LibrarySource source;
    std::optional<view::Browse> browse;
    std::optional<std::string> library_folder;  // only with the library-folder source
    catalog::query::Sort sort;
    view::Selection selection;

    friend bool operator==(const ViewFile&, const ViewFile&) = default;
};

constexpr auto json_record(std::type_identity<ViewFile>) {
    using json::field;
    return json::record("ViewFile", field("source", &ViewFile::source), field("browse", &ViewFile::browse),
                        field("library_folder", &ViewFile::library_folder), field("sort", &ViewFile::sort),
                        field("selection", &ViewFile::selection));
}

json::Result<ViewFile> view_from_text(std::string_view bytes);

// Puts a loaded file's view into the session (a library folder of blanks is none; one
// without photos, or photos no longer held, fall away), then, without an active photo,
// picks the first visible photo. Without a file the view the opening set is kept.
void restore_view(Session& s, std::optional<ViewFile> file);

}  // namespace zorva::engine::library
