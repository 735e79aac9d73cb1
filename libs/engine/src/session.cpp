/*
 * Builds a Session and answers a few questions about its commands and selection. A default session
 * gets built-in presets, a fixed time and a segmentation worker, while file loaders and model
 * directories are filled in by the with_ methods. Each of those works on an rvalue and returns the
 * session moved out, so calls chain from a temporary, as in
 * Session().with_fs().with_system_clock().
 */
#include "zorva/engine/session.h"

#include "zorva/engine/config.h"
#include "zorva/engine/files/fs.h"
#include "zorva/engine/files/preview.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/segment/worker.h"

namespace zorva::engine {

std::atomic<std::uint64_t> LIBRARY_GEN{1};

Session::Session() : copy_groups(develop::presets::default_copy()), clock_([] { return std::string(FIXED_TIME); }) {
    // The library state took the list's first stamp.
    library.presets.presets = presets::builtin();
    // Quitting waits for the "sam3" thread like any other long-lived one.
    segmenter.worker = std::make_unique<segment::worker::Worker>(segment::worker::Setup{.gate = long_threads});
}

Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;
Session::~Session() = default;

Session Session::with_system_clock() && {
    clock_ = import::system_clock;
    return std::move(*this);
}

Session Session::with_clock(Clock clock) && {
    clock_ = std::move(clock);
    return std::move(*this);
}

Session Session::with_fs() && {
    auto hooks = files::fs_hooks();
    media.plain_loader = std::move(hooks.loader);
    media.prober = std::move(hooks.prober);
    media.preview_loader = files::fs_preview_loader();
    media.pair_loader = files::fs_pair_loader();
    media.file_reader = std::make_shared<const files::FileReader>(
        files::FileReader{[](const std::string& path) { return files::read_photo(path); }});
    return std::move(*this);
}

Session Session::with_default_sam3_model() && {
    segmenter.model_dir = config::default_sam3_dir();
    const auto config = config::config_dir();
    // Without a config directory there is no mirrors file at all, rather than an empty path.
    segmenter.mirrors_file = config ? std::optional(*config / "models" / "sam3-mirrors.txt") : std::nullopt;
    return std::move(*this);
}

Session Session::with_default_denoise_models() && {
    denoise.models_dir = config::default_denoise_models_dir();
    // Dropping the refresh time and marking a reindex due keeps state from an earlier directory
    // from passing as current.
    denoise.refreshed_at.reset();
    denoise.reindex_due = true;
    return std::move(*this);
}

Session Session::with_default_face_models() && {
    face_models_dir = config::default_face_models_dir();
    return std::move(*this);
}

Session Session::with_instant_clock(InstantClock clock) && {
    instant_ = std::move(clock);
    return std::move(*this);
}

std::vector<cmd::CommandInfo> Session::commands() const {
    const auto table = cmd::command_specs();
    std::vector<cmd::CommandInfo> out;
    out.reserve(table.size());
    // The session is passed in, so an info may depend on its present state.
    for (const auto& spec : table) out.push_back(spec.info(*this));
    return out;
}

std::vector<PhotoId> Session::selected() const {
    // The selection wins; the active photo stands in only when the selection is empty.
    if (!library.view.selection.empty()) return library.view.selection;
    if (library.view.active) return {*library.view.active};
    return {};
}

std::optional<PhotoId> Session::active() const {
    // An active id no longer in the catalog counts as none.
    if (library.view.active && library.catalog.find_photo(*library.view.active)) return library.view.active;
    return std::nullopt;
}

}  // namespace zorva::engine
