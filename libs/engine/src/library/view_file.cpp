#include "zorva/engine/library/view_file.h"

#include "zorva/base/log.h"
#include "zorva/base/trim.h"
#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::engine {

namespace library {

json::Result<ViewFile> view_from_text(std::string_view bytes) { return json::from_text<ViewFile>(bytes); }

void restore_view(Session& s, std::optional<ViewFile> file) {
    using Kind = view::LibrarySource::Kind;
    auto& v = s.view;
    if (file) {
        v.source = file->source;
        v.browse = std::move(file->browse);
        v.library_folder.reset();
        if (file->library_folder && !base::trim(*file->library_folder).empty())
            v.library_folder = std::move(file->library_folder);
        if (v.source.kind == Kind::LibraryFolder) {
            catalog::query::Filter holding;
            holding.library_folder = v.library_folder;
            if (!v.library_folder || s.catalog.query(holding, catalog::query::Sort{}).empty()) {
                v.source = view::LibrarySource::of(Kind::All);
                v.library_folder.reset();
            }
        }
        v.sort = file->sort;
        v.selection.clear();
        for (const auto id : file->selection.ids)
            if (s.catalog.photo(id)) v.selection.push_back(id);
        v.active.reset();
        if (const auto active = file->selection.active; active && s.catalog.photo(*active)) v.active = active;
    }
    if (!v.active) {
        v.forget_lists();
        if (const auto& visible = s.visible(); !visible.empty()) {
            const auto first = visible.front();
            v.selection = {first};
            v.active = first;
        }
    }
}

}  // namespace library

std::string Session::view_json() const {
    library::ViewFile file;
    file.source = view.source;
    file.browse = view.browse;
    if (view.source.kind == view::LibrarySource::Kind::LibraryFolder) file.library_folder = view.library_folder;
    file.sort = view.sort;
    file.selection = {view.selection, view.active};
    return json::to_pretty_text(file);
}

void Session::save_view() {
    if (!library) return;
    std::string bytes = view_json();
    if (bytes == library->saved_view || library->protects(library::VIEW_FILE)) return;
    if (auto written = library->settings_store->write_atomic(library::VIEW_FILE, bytes); !written) {
        constexpr std::string_view TARGET = "zorva_engine::library";
        if (base::log::enabled(base::log::Level::error, TARGET))
            base::log::error(TARGET, "library: view: " + written.error().message());
        return;
    }
    library->saved_view = std::move(bytes);
}

}  // namespace zorva::engine
