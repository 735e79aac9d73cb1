/*
 * Reads the three settings files when a library opens and applies them to the session. Preferences
 * come first, because the ids in the presets file are checked against the LUT profiles they hold.
 */
#include "zorva/engine/library/settings.h"

#include "zorva/engine/library/prefs.h"
#include "zorva/engine/library/presets_file.h"
#include "zorva/engine/library/view_file.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace zorva::engine::library {

SettingsRead read_settings(Session& s, catalog::store::Store& store, bool persistent, SettingsLoad::Clock clock) {
    SettingsLoad load(std::move(clock));
    auto prefs = load.read<PrefsFile>(store, PREFS_FILE, prefs_from_text);
    apply_prefs(s, prefs ? std::move(*prefs) : PrefsFile{}, persistent);
    load_presets(s, load.read<PresetsFile>(store, PRESETS_FILE, presets_from_text));
    restore_view(s, load.read<ViewFile>(store, VIEW_FILE, view_from_text));

    SettingsRead read;
    // Taken after the load, so that loading itself does not count as a change; the hash is 0
    // because no text has been hashed yet.
    read.presets_saved = PresetsSaved::of(s, 0);
    read.saved_view = LibraryStatus{s}.view_json();
    read.warnings = std::move(load.warnings);
    read.keep_unwritten = std::move(load.keep_unwritten);
    return read;
}

}  // namespace zorva::engine::library
