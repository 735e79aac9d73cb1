/*
 * Moves presets, their favorites and the profile lists between the session and the presets file,
 * and skips writes that would change nothing. Loading resets the session's lists and refills them
 * from the file. Saving compares the session with a snapshot of the last saved state, then the
 * hash of the new text with the last recorded one. The snapshot knows the preset list just by its
 * generation number, so a change to that list has to take a new one.
 */
#include "zorva/engine/library/presets_file.h"

#include <algorithm>
#include <span>

#include "library/log_target.h"
#include "zorva/base/log.h"
#include "zorva/base/siphash.h"
#include "zorva/engine/library/storage.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::engine::library {

namespace {


bool contains(std::span<const std::string> list, std::string_view id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// Ids that name a built-in look or one of the library's imported LUT profiles, in order.
std::vector<std::string> known_profiles(const Session& s, std::vector<std::string> ids) {
    std::erase_if(ids, [&](const std::string& id) { return !is_known_profile(s, id); });
    return ids;
}

}  // namespace

bool is_known_profile(const Session& s, std::string_view id) {
    // Imported LUT profiles are looked up in the session's preferences, so these have to be
    // applied before load_presets runs, or their ids would be dropped as unknown.
    if (presets::profile(id)) return true;
    return std::any_of(s.library.prefs.lut_profiles.begin(), s.library.prefs.lut_profiles.end(),
                       [&](const LutProfile& lut) { return lut.id == id; });
}

json::Result<PresetsFile> presets_from_text(std::string_view bytes) { return json::from_text<PresetsFile>(bytes); }

std::string presets_json(const Session& s) {
    PresetsFile file;
    for (const auto& p : s.library.presets.presets) {
        if (!p.builtin) {
            // The user's presets are stored whole, built-in ones just by id and just when they are
            // favorites.
            file.user.push_back(p);
        } else if (p.favorite) {
            file.favorites.push_back(p.id);
        }
    }
    file.profile_favorites = s.library.profile_favorites;
    file.profile_recent = s.library.profile_recents;
    return json::to_pretty_text(file);
}

std::uint64_t bytes_hash(std::string_view bytes) {
    base::SipHasher<1, 3, 64> h(base::SipKey{});
    h.write_u64(bytes.size());
    h.write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return h.finish()[0];
}

void load_presets(Session& s, std::optional<PresetsFile> file) {
    auto& list = s.library.presets.presets;
    std::erase_if(list, [](const develop::presets::Preset& p) { return !p.builtin; });
    for (auto& p : list) p.favorite = false;
    s.library.presets.generation = presets::take_preset_generation();
    s.library.profile_favorites.clear();
    s.library.profile_recents.clear();
    if (!file) return;

    for (auto& p : list) p.favorite = contains(file->favorites, p.id);
    s.library.presets.generation = presets::take_preset_generation();
    for (auto& p : file->user) {
        // The list grows during the loop, so this also catches an id that occurs twice in the
        // file: the first entry stays.
        const bool taken = std::any_of(list.begin(), list.end(), [&](const auto& q) { return q.id == p.id; });
        if (taken) continue;
        // A preset of the user's own file is never built in, whatever its flag says: one
        // taken for built-in would be left out of the next write and lost.
        p.builtin = false;
        list.push_back(std::move(p));
        s.library.presets.generation = presets::take_preset_generation();
    }
    s.library.profile_favorites = known_profiles(s, std::move(file->profile_favorites));
    s.library.profile_recents = known_profiles(s, std::move(file->profile_recent));
    // Trimmed after the filter, so that unknown ids don't use up places; the entries at the front
    // stay.
    if (s.library.profile_recents.size() > PROFILE_RECENT_LIMIT) s.library.profile_recents.resize(PROFILE_RECENT_LIMIT);
}

void save_presets(Session& s) {
    if (!s.library.storage || !s.library.storage->presets_saved.differs(s)) return;
    Storage& library = *s.library.storage;
    if (library.protects(PRESETS_FILE)) return;
    const std::string bytes = presets_json(s);
    const std::uint64_t hash = bytes_hash(bytes);
    if (hash != library.presets_saved.hash) {
        if (auto written = library.settings_store->write_atomic(PRESETS_FILE, bytes); !written) {
            if (base::log::enabled(base::log::Level::error, LIBRARY_LOG))
                base::log::error(LIBRARY_LOG, "library: presets: " + written.error().message());
            // The snapshot stays as it was, so the next call tries the write again.
            return;
        }
    }
    // Also reached without a write: if a preset was changed and changed back, the generation
    // differs but the text does not, and recording the new generation lets the next call stop at
    // its first test.
    library.presets_saved = PresetsSaved::of(s, hash);
}

PresetsSaved PresetsSaved::of(const Session& s, std::uint64_t hash) {
    return {s.library.profile_favorites, s.library.profile_recents, s.library.presets.generation, hash};
}

bool PresetsSaved::differs(const Session& s) const {
    return generation != s.library.presets.generation || profile_favorites != s.library.profile_favorites ||
           profile_recents != s.library.profile_recents;
}

}  // namespace zorva::engine::library
