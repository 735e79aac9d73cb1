// The session's template library: the list kept up to date with the folder, lookups by id
// and name, applying a look with the replaced one kept, and the user templates' files.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/file_calls.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/slideshow/templates.h"
#include "zorva/slideshow/template.h"

namespace zorva::engine {

namespace {

namespace st = ::zorva::slideshow::templates;
namespace fs = std::filesystem;
using ::zorva::slideshow::playback::PlaybackSettings;

constexpr std::string_view NO_FOLDER =
    "user templates need a settings folder, and this Kelvara Zorva has none (the web build, or ZORVA_CONFIG_DIR is "
    "set empty)";

using K = base::ErrorKind;

std::unexpected<EngineError> refused(K kind, std::string text) {
    return std::unexpected(EngineError::failed(std::move(text), kind));
}
std::unexpected<EngineError> refused(base::ErrorCause cause) { return std::unexpected(EngineError::from(std::move(cause))); }

std::string lower(std::string_view text) { return base::to_lower(text); }

std::string shown(const fs::path& path) { return base::to_valid_utf8(path.native()); }

fs::path stem_file(const fs::path& folder, std::string_view stem) { return folder / (std::string(stem) + ".json"); }

// The name, the folder and the stem a saved or renamed template gets, or the refusal.
struct Target {
    std::string name;
    fs::path folder;
    std::string stem;
};

// Checks the name before the folder, so a bad name is reported as such even where there is no
// settings folder. Nothing is read or written in the folder; whether the stem is free is for the
// caller to ask of stem_taken.
std::expected<Target, EngineError> target_for(std::string_view text, const std::optional<fs::path>& folder) {
    auto name = st::valid_name(text);
    if (!name) return refused(std::move(name.error()));
    if (SlideTemplates::builtin_name(*name))
        return refused(K::Invalid, fmt::format("\"{}\" is the name of a built-in template; pick another name", *name));
    auto stem = st::file_stem(*name);
    if (!stem) return refused(K::Invalid, fmt::format("\"{}\" has no letters or digits to make a file name from", *name));
    if (!folder) return refused(K::Unsupported, std::string(NO_FOLDER));
    return Target{std::move(*name), *folder, std::move(*stem)};
}

// The candidate names of an import: the name, then "{name} (n)" cut to fit.
std::string candidate(std::string_view name, int n) {
    if (n == 1) return std::string(name);
    const std::string suffix = fmt::format(" ({})", n);
    // Cut by code points, not bytes, so a character of several bytes is never split.
    auto chars = base::code_points(name);
    // The suffix is plain ASCII, so its byte count is also its character count: " (2)" takes 4
    // characters and leaves MAX_NAME - 4 for the name.
    const std::size_t room = st::MAX_NAME - suffix.size();
    if (chars.size() > room) chars.resize(room);
    std::string cut;
    for (const char32_t c : chars) base::append_utf8(cut, c);
    // The name has no white space at its start, so only the end is trimmed here.
    return std::string(base::trim_white(cut)) + suffix;
}

}  // namespace

// Returns the cached list while the folder's stamp is unchanged, else builds a new one. A caller
// that still holds the old list keeps it intact, since a new object replaces it.
std::shared_ptr<const st::Listing> SlideTemplates::list() {
    // The stamp is taken before the folder is read. A file changed during the read then leaves an
    // older stamp behind, and the next call reads again; a stamp taken afterwards could hide that
    // change.
    auto now = st::stamp(session_.slideshow_templates_dir, session_.file_calls);
    if (session_.templates_ && now == session_.templates_stamp_) return session_.templates_;
    auto listing = std::make_shared<st::Listing>();
    listing->templates = st::builtins();
    // Without a settings folder the list is just the built-in templates, and that is no error.
    if (session_.slideshow_templates_dir) st::read_dir(*session_.slideshow_templates_dir, *listing, session_.file_calls);
    session_.templates_ = std::move(listing);
    session_.templates_stamp_ = std::move(now);
    return session_.templates_;
}

// Finds a template by its exact id. "previous" is not in the list: it is made on the spot from the
// look that apply last replaced, and it has no path.
std::expected<st::Shared, EngineError> SlideTemplates::get(std::string_view id) {
    if (id == "previous") {
        if (!session_.slide_look)
            return refused(K::NotFound, "no previous settings (no template has been applied this session)");
        return std::make_shared<const st::Template>(
            st::Template{.look = *session_.slide_look, .id = "previous", .name = "Previous settings"});
    }
    // The part after the five characters of "user:" must come through file_stem unchanged. An id
    // that could not have come from a template's file name is refused before the list is searched.
    if (id.starts_with("user:") && st::file_stem(id.substr(5)) != id.substr(5))
        return refused(K::Invalid, fmt::format(
                                       "`{}` isn't a template id (user templates are `user:` and a file name Kelvara "
                                       "Zorva made)",
                                       id));
    const auto listing = list();
    for (const auto& t : listing->templates)
        if (t->id == id) return t;
    return refused(K::NotFound, fmt::format("no slideshow template `{}`", id));
}

// The id wins over the name, and text of only white space counts as not given. An id that is given
// but unknown is an error; the name is not tried in its place.
std::expected<st::Shared, EngineError> SlideTemplates::named(std::optional<std::string_view> id,
                                                                   std::optional<std::string_view> name) {
    if (id) {
        if (const auto trimmed = base::trim_white(*id); !trimmed.empty()) return get(trimmed);
    }
    if (name) {
        if (const auto trimmed = base::trim_white(*name); !trimmed.empty()) {
            if (auto found = list()->by_name(trimmed)) return found;
            return refused(K::NotFound, fmt::format("no slideshow template named \"{}\"", trimmed));
        }
    }
    return refused(K::Invalid, "name a template: `id` or `name`");
}

// The gate for update, rename and remove: only a template with a file of its own gets through. The
// pair shares ownership of the template, so it stays usable after the cached list is dropped.
std::expected<std::pair<st::Shared, fs::path>, EngineError> SlideTemplates::with_file(std::string_view id) {
    if (id.starts_with("builtin:"))
        return refused(K::Invalid, fmt::format("`{}` is a built-in template and can't be changed (save the settings as a "
                                               "template of your own)",
                                               id));
    if (id == "previous") return refused(K::Invalid, "the previous settings aren't a saved template");
    auto t = get(id);
    if (!t) return std::unexpected(std::move(t.error()));
    if (!(*t)->path) return refused(K::Invalid, fmt::format("`{}` isn't a user template", id));
    return std::pair{*t, *(*t)->path};
}

// Compares in lower case, so a user template can't differ from a built-in one by capitals alone.
bool SlideTemplates::builtin_name(std::string_view name) {
    const std::string key = lower(name);
    for (const auto& b : st::builtins())
        if (lower(b->name) == key) return true;
    return false;
}

// Tells whether a new file would collide with one already there, ignoring case. Rename passes its
// own old stem as the one to ignore; save and import ignore none.
bool SlideTemplates::stem_taken(const fs::path& folder, std::string_view stem, std::optional<std::string_view> ignore) {
    const std::string key = lower(stem);
    // Has to come before the stat: a change from "sunset" to "Sunset" would otherwise find the
    // template's own file on a file system that ignores case, and be refused.
    if (ignore && lower(*ignore) == key) return false;
    struct stat info {};
    // The stat finds a file even when the list has no template for it. The loop below adds the
    // stems that differ only by case, which a stat misses on a file system that tells them apart.
    if (session_.file_calls.stat(stem_file(folder, stem), info, true) == 0) return true;
    for (const auto& t : list()->templates)
        if (t->path && t->id.starts_with("user:") && lower(std::string_view(t->id).substr(5)) == key) return true;
    return false;
}

// Puts a look into the preferences, saves them, and keeps the replaced look for "previous". The
// warnings are returned with success and stop nothing.
std::expected<std::vector<std::string>, EngineError> SlideTemplates::apply(const st::SlideLook& look) {
    const st::SlideLook before = slide_look(session_);
    st::SlideLook next = look;
    // Preparing previews stays as the user has it now; a template does not change it.
    next.playback.prepare_previews = before.playback.prepare_previews;
    next.playback = next.playback.sanitized();
    next.layout = next.layout.sanitized();
    next.overlays = next.overlays.sanitized();
    next.titles = next.titles.sanitized();
    auto warnings = slide_look_warnings(next, session_);
    // The comparison comes after sanitizing, so a look that differs only in values that get
    // corrected counts as no change. Returning here skips the save and leaves "previous" alone;
    // applying one template twice would otherwise replace the look to go back to with the template
    // itself.
    if (next == before) return warnings;
    auto& prefs = session_.library.prefs;
    const auto put = [&prefs](const st::SlideLook& l) {
        prefs.slideshow_playback = l.playback;
        prefs.slide_layout = l.layout;
        prefs.slide_overlays = l.overlays;
        prefs.slide_titles = l.titles;
    };
    put(next);
    // The preferences have to hold the new look before they can be saved, so a failed save puts
    // the old one back and memory does not run ahead of the file.
    if (auto saved = LibraryFiles{session_}.save_prefs(); !saved) {
        put(before);
        return std::unexpected(std::move(saved.error()));
    }
    // Set only once the save has succeeded. Applying "previous" therefore swaps the two looks, and
    // applying it again swaps them back.
    session_.slide_look = before;
    return warnings;
}

// Stores the session's current look under a name. With replace set, a file already at that stem is
// overwritten, and its description becomes empty.
std::expected<st::Shared, EngineError> SlideTemplates::save(std::string_view name, bool replace) {
    auto target = target_for(name, session_.slideshow_templates_dir);
    if (!target) return std::unexpected(std::move(target.error()));
    if (!replace && stem_taken(target->folder, target->stem, std::nullopt))
        return refused(K::Invalid, fmt::format("a template named \"{}\" (file {}.json) already exists: update it, or "
                                               "save under another name",
                                               target->name, target->stem));
    const auto doc = st::doc(target->name, "", slide_look(session_));
    if (auto written = st::write_json(stem_file(target->folder, target->stem), doc); !written)
        return refused(std::move(written.error()));
    // Dropping the cache makes the get below read the folder again, whatever the stamp says, so
    // the caller receives the template as it was read back from its file.
    session_.templates_.reset();
    return get("user:" + target->stem);
}

// Writes the session's current look over the template's own; its name, description and file stay.
std::expected<st::Shared, EngineError> SlideTemplates::update(std::string_view id) {
    auto user = with_file(id);
    if (!user) return std::unexpected(std::move(user.error()));
    const auto& [t, path] = *user;
    if (auto written = st::write_json(path, st::doc(t->name, t->description, slide_look(session_))); !written)
        return refused(std::move(written.error()));
    session_.templates_.reset();
    return get(id);
}

// Changes the name inside the file first and then moves the file if the stem differs. The look is
// the template's own, not the session's. A changed stem also changes the id, so the caller must go
// on with the returned template.
std::expected<st::Shared, EngineError> SlideTemplates::rename(std::string_view id, std::string_view name) {
    auto user = with_file(id);
    if (!user) return std::unexpected(std::move(user.error()));
    const auto& [t, old_path] = *user;
    auto target = target_for(name, session_.slideshow_templates_dir);
    if (!target) return std::unexpected(std::move(target.error()));
    const std::string_view old_stem = id.substr(5);
    if (stem_taken(target->folder, target->stem, old_stem))
        return refused(K::Invalid,
                       fmt::format("a template named \"{}\" (file {}.json) already exists", target->name, target->stem));
    if (auto written = st::write_json(old_path, st::doc(target->name, t->description, t->look)); !written)
        return refused(std::move(written.error()));
    const fs::path new_path = stem_file(target->folder, target->stem);
    // Two names can share one stem, and then the write above was the whole job.
    if (new_path != old_path) {
        std::error_code ec;
        fs::rename(old_path, new_path, ec);
        if (ec) {
            // The old file already holds the new name: the list must show it.
            session_.templates_.reset();
            return refused(base::kind_of_errno(ec.value()), fmt::format("{}: {}", shown(new_path), ec.message()));
        }
    }
    session_.templates_.reset();
    return get("user:" + target->stem);
}

// Deletes the file and returns the template it held, which lives on through the shared pointer.
std::expected<st::Shared, EngineError> SlideTemplates::remove(std::string_view id) {
    auto user = with_file(id);
    if (!user) return std::unexpected(std::move(user.error()));
    const auto& [t, path] = *user;
    if (::unlink(path.c_str()) != 0) {
        // Copied at once, because the calls that build the message may change errno.
        const int err = errno;
        return refused(base::kind_of_errno(err), fmt::format("{}: {}", shown(path), fsx::IoError::from_errno(err).message()));
    }
    session_.templates_.reset();
    return t;
}

// Copies a template file into the user's folder under a free name. The source file is read first,
// so a bad file is reported before a missing folder.
std::expected<ImportedTemplate, EngineError> SlideTemplates::import_from(const fs::path& path) {
    auto parsed = st::read_file(path);
    if (!parsed) return refused(std::move(parsed.error()));
    if (!session_.slideshow_templates_dir) return refused(K::Unsupported, std::string(NO_FOLDER));
    if (!parsed->name)
        return refused(K::Malformed, fmt::format("{}: the template has no name, nor a file name to take one from", shown(path)));
    const std::string& name = *parsed->name;
    // Takes the first name that is not built in, gives a stem and has no file yet: if "Sunset" and
    // "Sunset (2)" are taken, the import becomes "Sunset (3)". The search ends after 999 tries.
    for (int n = 1; n <= 999; ++n) {
        const std::string tried = candidate(name, n);
        if (builtin_name(tried)) continue;
        const auto stem = st::file_stem(tried);
        if (!stem || stem_taken(*session_.slideshow_templates_dir, *stem, std::nullopt)) continue;
        // The document gets the name that was tried, not the one in the source, so that the name
        // shown and the file name agree.
        const auto doc = st::doc(tried, parsed->description, parsed->look);
        if (auto written = st::write_json(stem_file(*session_.slideshow_templates_dir, *stem), doc); !written)
            return refused(std::move(written.error()));
        session_.templates_.reset();
        auto saved = get("user:" + *stem);
        if (!saved) return std::unexpected(std::move(saved.error()));
        // The flag tells the caller that the template had to be renamed.
        return ImportedTemplate{std::move(*saved), tried != name};
    }
    return refused(K::Invalid, fmt::format("too many templates named \"{}\"", name));
}

}  // namespace zorva::engine
