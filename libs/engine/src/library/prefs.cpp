/*
 * Carries the library's preferences between the session and the JSON text of their file, and
 * writes that file. On opening, the parsed text is spread over the session; on saving, a fresh
 * snapshot of the session is written whole, so a caller changes the session first and then saves.
 * The two directions mirror each other, and a field added to one needs its counterpart in the
 * other.
 */
#include "zorva/engine/library/prefs.h"
#include "zorva/engine/import/auto_import.h"

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/library/storage.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::engine {

namespace library {

json::Result<PrefsFile> prefs_from_text(std::string_view bytes) {
    auto prefs = json::from_text<PrefsFile>(bytes);
    if (!prefs) return prefs;
    // The older field is emptied in both cases, and its value is used where last_export is absent;
    // when both are present, last_export wins.
    if (auto older = std::exchange(prefs->last_export_older, std::nullopt); older && !prefs->last_export)
        prefs->last_export = std::move(older);
    return prefs;
}

std::string prefs_text(const PrefsFile& prefs) { return json::to_pretty_text(prefs); }

PrefsFile prefs_of(const Session& s) {
    const LibraryPrefs& prefs = s.library.prefs;
    PrefsFile p{prefs};
    p.xmp = {prefs.auto_xmp, prefs.sidecar_naming};
    // JSON text has to be UTF-8 while a path can hold other bytes, so a folder name that is not
    // valid UTF-8 is saved in altered form.
    if (prefs.smart_previews_dir) p.smart_previews_dir = base::to_valid_utf8(prefs.smart_previews_dir->native());
    p.forget_local_days = prefs.forget_local_days;
    p.slideshow = prefs.slideshow_playback;
    p.hold_view = s.library.view.hold;
    return p;
}

void apply_prefs(Session& s, PrefsFile p, bool persistent) {
    LibraryPrefs& prefs = s.library.prefs;
    // Moves just the shared part out of p; the file's own fields, such as xmp and slideshow, are
    // still intact for the reads below.
    static_cast<SharedPrefs&>(prefs) = std::move(p);
    // Only the three presets the program makes are built in.
    for (auto& preset : prefs.curve_presets) preset.builtin = false;
    prefs.slide_layout = prefs.slide_layout.sanitized();
    prefs.slide_overlays = prefs.slide_overlays.sanitized();
    prefs.slide_titles = prefs.slide_titles.sanitized();
    prefs.auto_xmp = p.xmp.auto_write;
    prefs.sidecar_naming = p.xmp.naming;
    prefs.slideshow_playback = p.slideshow.sanitized();
    prefs.forget_local_days = p.forget_local_days.value_or(DEFAULT_FORGET_LOCAL_DAYS);
    s.library.view.hold = p.hold_view;
    // Derived from the import defaults, so it has to follow their replacement above.
    s.library.auto_import_folder = watched_folder(prefs.import_defaults);
    cmd::lut_profiles::register_all(s);

    // Cleared first, so a session that is not persistent ends up without the setting even if the
    // file holds one.
    prefs.smart_previews_dir.reset();
    if (persistent && p.smart_previews_dir) {
        std::filesystem::path dir(*p.smart_previews_dir);
        // The setting is kept as written; only a full path is used, since a relative one
        // would name a folder that depends on where the program was started.
        if (dir.is_absolute()) s.library.sources.smart_previews_dir = dir;
        prefs.smart_previews_dir = std::move(dir);
    }
}

}  // namespace library

std::expected<void, EngineError> LibraryFiles::save_prefs() {
    const std::string bytes = library::prefs_text(library::prefs_of(session_));
    // Without storage the preferences live in memory alone, and that counts as success.
    if (!session_.library.storage) return {};
    if (session_.library.storage->protects(library::PREFS_FILE))
        return std::unexpected(EngineError::Failed{
            "prefs: prefs.json couldn't be read when the library opened, so it isn't overwritten; reopen the "
            "library to save preferences"});
    if (auto written = session_.library.storage->settings_store->write_atomic(library::PREFS_FILE, bytes); !written)
        return std::unexpected(EngineError(EngineError::Failed{"prefs: " + written.error().message()})
                                   .because(base::ErrorCause::of(written.error())));
    return {};
}

std::expected<void, EngineError> LibraryFiles::set_cache_mb(std::uint32_t mb) {
    // The new limit takes effect before the save, so it stays in force for the session when
    // save_prefs returns an error.
    session_.library.prefs.cache_mb = mb;
    if (session_.library.storage && session_.library.storage->persistent)
        session_.media.set_disk_cache_bytes(session_.library.storage->folder / "thumbs", library::thumb_cache_bytes(mb));
    return save_prefs();
}

}  // namespace zorva::engine
