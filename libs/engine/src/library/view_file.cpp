/*
 * Turns the library view (source, browse state, sort and selection) into JSON and back. view_json
 * builds the text from the session, and save_view hands it to the settings store when it differs
 * from the last saved text. On the way back, view_from_text parses it and restore_view checks it
 * against the catalog, which must therefore be in place first.
 */
#include "zorva/engine/library/view_file.h"

#include "zorva/base/log.h"
#include "zorva/base/trim.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::engine {

namespace library {

json::Result<ViewFile> view_from_text(std::string_view bytes) { return json::from_text<ViewFile>(bytes); }

void restore_view(Session& s, std::optional<ViewFile> file) {
    using Kind = view::LibrarySource::Kind;
    auto& v = s.library.view;
    if (file) {
        v.source = file->source;
        v.browse = std::move(file->browse);
        v.library_folder.reset();
        if (file->library_folder && !base::trim(*file->library_folder).empty())
            v.library_folder = std::move(file->library_folder);
        if (v.source.kind == Kind::LibraryFolder) {
            // A folder source needs a name and at least one photo in that folder; otherwise the
            // view falls back to all photos.
            catalog::query::Filter holding;
            holding.library_folder = v.library_folder;
            if (!v.library_folder || s.library.catalog.query(holding, catalog::query::Sort{}).empty()) {
                v.source = view::LibrarySource::of(Kind::All);
                v.library_folder.reset();
            }
        }
        v.sort = file->sort;
        // Ids the catalog doesn't hold are dropped and the order is kept: 4, 7, 9 without photo 7
        // becomes 4, 9.
        v.selection.clear();
        for (const auto id : file->selection.ids)
            if (s.library.catalog.photo(id)) v.selection.push_back(id);
        v.active.reset();
        if (const auto active = file->selection.active; active && s.library.catalog.photo(*active)) v.active = active;
    }
    // Also reached without a file. The cached lists are dropped so that visible() follows the
    // restored source and sort, and its first photo then replaces the whole selection.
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

std::string LibraryStatus::view_json() const {
    library::ViewFile file;
    file.source = session_.library.view.source;
    file.browse = session_.library.view.browse;
    if (session_.library.view.source.kind == view::LibrarySource::Kind::LibraryFolder)
        file.library_folder = session_.library.view.library_folder;
    file.sort = session_.library.view.sort;
    file.selection = {session_.library.view.selection, session_.library.view.active};
    return json::to_pretty_text(file);
}

void LibraryFiles::save_view() {
    if (!session_.library.storage) return;
    std::string bytes = LibraryStatus{session_}.view_json();
    if (bytes == session_.library.storage->saved_view || session_.library.storage->protects(library::VIEW_FILE)) return;
    if (auto written = session_.library.storage->settings_store->write_atomic(library::VIEW_FILE, bytes); !written) {
        constexpr std::string_view TARGET = "zorva_engine::library";
        if (base::log::enabled(base::log::Level::error, TARGET))
            base::log::error(TARGET, "library: view: " + written.error().message());
        return;
    }
    // Set after a successful write, so a failed one is tried again at the next call.
    session_.library.storage->saved_view = std::move(bytes);
}

}  // namespace zorva::engine
