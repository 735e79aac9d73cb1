#include "zorva/engine/library/prefs.h"

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/library/storage.h"
#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::engine {

namespace library {

json::Result<PrefsFile> prefs_from_text(std::string_view bytes) {
    auto prefs = json::from_text<PrefsFile>(bytes);
    if (!prefs) return prefs;
    if (auto older = std::exchange(prefs->last_export_older, std::nullopt); older && !prefs->last_export)
        prefs->last_export = std::move(older);
    return prefs;
}

std::string prefs_text(const PrefsFile& prefs) { return json::to_pretty_text(prefs); }

PrefsFile prefs_of(const Session& s) {
    PrefsFile p;
    p.xmp = {s.library.prefs.auto_xmp, s.library.prefs.sidecar_naming};
    p.last_export = s.library.prefs.last_export;
    p.last_merge = s.library.prefs.last_merge;
    p.export_presets = s.library.prefs.export_presets;
    p.print_templates = s.library.prefs.print_templates;
    p.metadata_presets = s.library.prefs.metadata_presets;
    p.filter_presets = s.library.prefs.filter_presets;
    p.curve_presets = s.library.prefs.curve_presets;
    p.mask_effects = s.library.prefs.mask_effects;
    p.mask_tool_effects = s.library.prefs.mask_tool_effects;
    p.label_sets = s.library.prefs.label_sets;
    p.lut_profiles = s.library.prefs.lut_profiles;
    p.keyword_sets = s.library.prefs.keyword_sets;
    p.keyword_set = s.library.prefs.keyword_set;
    p.recent_keywords = s.library.prefs.recent_keywords;
    p.import_defaults = s.library.prefs.import_defaults;
    p.cache_mb = s.library.prefs.cache_mb;
    if (s.library.prefs.smart_previews_dir)
        p.smart_previews_dir = base::to_valid_utf8(s.library.prefs.smart_previews_dir->native());
    p.forget_local_days = s.library.prefs.forget_local_days;
    p.slideshow = s.library.prefs.slideshow_playback;
    p.slide_layout = s.library.prefs.slide_layout;
    p.slide_overlays = s.library.prefs.slide_overlays;
    p.slide_titles = s.library.prefs.slide_titles;
    p.hold_view = s.library.view.hold;
    return p;
}

void apply_prefs(Session& s, PrefsFile p, bool persistent) {
    s.library.prefs.auto_xmp = p.xmp.auto_write;
    s.library.prefs.sidecar_naming = p.xmp.naming;
    s.library.prefs.last_export = std::move(p.last_export);
    s.library.prefs.last_merge = std::move(p.last_merge);
    s.library.prefs.export_presets = std::move(p.export_presets);
    s.library.prefs.print_templates = std::move(p.print_templates);
    s.library.prefs.metadata_presets = std::move(p.metadata_presets);
    s.library.prefs.filter_presets = std::move(p.filter_presets);
    s.library.prefs.curve_presets = std::move(p.curve_presets);
    // Only the three presets the program makes are built in.
    for (auto& preset : s.library.prefs.curve_presets) preset.builtin = false;
    s.library.prefs.mask_effects = std::move(p.mask_effects);
    s.library.prefs.mask_tool_effects = std::move(p.mask_tool_effects);
    s.library.prefs.label_sets = std::move(p.label_sets);
    s.library.prefs.lut_profiles = std::move(p.lut_profiles);
    s.library.prefs.keyword_sets = std::move(p.keyword_sets);
    s.library.prefs.keyword_set = std::move(p.keyword_set);
    s.library.prefs.recent_keywords = std::move(p.recent_keywords);
    s.library.prefs.import_defaults = std::move(p.import_defaults);
    s.library.prefs.cache_mb = p.cache_mb;
    s.library.view.hold = p.hold_view;
    cmd::lut_profiles::register_all(s);

    s.library.prefs.slideshow_playback = p.slideshow.sanitized();
    s.library.prefs.slide_layout = p.slide_layout.sanitized();
    s.library.prefs.slide_overlays = p.slide_overlays.sanitized();
    s.library.prefs.slide_titles = p.slide_titles.sanitized();
    s.library.prefs.forget_local_days = p.forget_local_days.value_or(DEFAULT_FORGET_LOCAL_DAYS);

    s.library.prefs.smart_previews_dir.reset();
    if (persistent && p.smart_previews_dir) {
        std::filesystem::path dir(*p.smart_previews_dir);
        // The setting is kept as written; only a full path is used, since a relative one
        // would name a folder that depends on where the program was started.
        if (dir.is_absolute()) s.library.sources.smart_previews_dir = dir;
        s.library.prefs.smart_previews_dir = std::move(dir);
    }
}

}  // namespace library

namespace profile_refs {
void refresh(Session&) {}
}  // namespace profile_refs

std::expected<void, EngineError> Session::save_prefs() {
    const std::string bytes = library::prefs_text(library::prefs_of(*this));
    if (!library.storage) return {};
    if (library.storage->protects(library::PREFS_FILE))
        return std::unexpected(EngineError::Failed{
            "prefs: prefs.json couldn't be read when the library opened, so it isn't overwritten; reopen the "
            "library to save preferences"});
    if (auto written = library.storage->settings_store->write_atomic(library::PREFS_FILE, bytes); !written)
        return std::unexpected(EngineError(EngineError::Failed{"prefs: " + written.error().message()})
                                   .because(base::ErrorCause::of(written.error())));
    return {};
}

std::expected<void, EngineError> Session::set_cache_mb(std::uint32_t mb) {
    library.prefs.cache_mb = mb;
    if (library.storage && library.storage->persistent)
        media.set_disk_cache_bytes(library.storage->folder / "thumbs", library::thumb_cache_bytes(mb));
    return save_prefs();
}

}  // namespace zorva::engine
