// "library.smartPreviewsLocation": where the open library keeps its smart previews, and
// moving them to another folder.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/trim.h"
#include "zorva/base/unicode.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/library/previews.h"
#include "flag.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/library/smart.h"

namespace zorva::engine::cmd::previews {

namespace {

constexpr std::string_view LOCATION = "library.smartPreviewsLocation";

// A native path can hold bytes that are not UTF-8, and nlohmann::json by default throws when it
// dumps such a string, so the text is made valid first.
nlohmann::json text_or_null(const std::optional<std::filesystem::path>& path) {
    if (!path) return nullptr;
    return base::to_valid_utf8(path->native());
}

// "Smart Previews" in the library folder; none without a library on disk.
std::optional<std::filesystem::path> default_folder(const Session& session) {
    if (!session.library.storage || !session.library.storage->persistent) return std::nullopt;
    return session.library.storage->folder / "Smart Previews";
}

}  // namespace

// The default folder counts as available even before it exists, while a custom one has to be a
// directory right now. Without a current folder, count and bytes are 0 and path is null.
nlohmann::json location_json(const Session& session) {
    const auto& current = session.library.sources.smart_previews_dir;
    const bool custom = session.library.prefs.smart_previews_dir.has_value();
    std::error_code ec;
    const bool there = current && std::filesystem::is_directory(*current, ec);
    const auto [count, bytes] = current ? smart::stats(*current) : std::pair<std::uint64_t, std::uint64_t>{0, 0};
    return nlohmann::json{{"available", !custom || there}, {"bytes", bytes},
                          {"count", count},                {"custom", custom},
                          {"default", text_or_null(default_folder(session))},
                          {"path", text_or_null(current)}};
}

// Without path or reset it only reports. A change is checked first, then saved, and the files are
// migrated last, so a refusal leaves the preference and the existing previews as they were.
Outcome smart_location(Session& session, const nlohmann::json& params) {
    if (!session.library.sources.smart_previews_dir) return std::unexpected(bad(LOCATION, std::string(NEEDS_DISK)));
    const bool reset = flag(params, "reset");
    // A blank path is treated as absent and so asks for the report. When reset is set, a path
    // given with it is ignored.
    std::optional<std::string> path;
    if (const auto text = str_param(params, "path"); text && !base::trim(*text).empty())
        path = std::string(base::trim(*text));
    if (!reset && !path) return location_json(session);

    const auto default_dir = default_folder(session);
    if (!default_dir) return std::unexpected(bad(LOCATION, std::string(NEEDS_DISK)));
    std::filesystem::path target = *default_dir;
    std::optional<std::filesystem::path> custom;
    if (!reset && path) {
        target = *path;
        if (!target.is_absolute()) return std::unexpected(bad(LOCATION, "path must be an absolute folder path"));
        // Naming the default folder outright stores no custom preference, just as reset does.
        if (target != *default_dir) custom = target;
    }

    const std::filesystem::path current = *session.library.sources.smart_previews_dir;
    if (target == current) return location_json(session);
    // Checked before the folder is made: previews never go among originals or settings.
    if (auto refused = WriteChecks{session}.check_previews_folder(target.string()))
        return std::unexpected(bad(LOCATION, std::move(*refused)));
    if (auto writable = smart::check_writable(target); !writable)
        return std::unexpected(bad(LOCATION, std::move(writable.error())));
    // Catches another spelling of the current folder, such as one through a symbolic link, which
    // the plain comparison above misses; a folder is thereby not migrated onto itself.
    if (fsx::same_file(target, current)) return location_json(session);

    // A choice is demanded only when the old folder holds previews; with none, Leave stands. A
    // value that is not a string counts as not given.
    const auto held = smart::stats(current).first;
    smart::Existing existing = smart::Existing::Leave;
    if (const auto* given = param(params, "existing"); given && given->is_string()) {
        const auto parsed = smart::parse_existing(given->get<std::string>());
        if (!parsed) return std::unexpected(bad(LOCATION, "existing must be move, leave or discard"));
        existing = *parsed;
    } else if (held > 0) {
        return std::unexpected(bad(LOCATION, fmt::format("{} smart preview(s) are in {}: pass existing = move, leave or "
                                                         "discard",
                                                         held, base::to_valid_utf8(current.native()))));
    }

    // The preference and the folder in use are switched together before saving, and the old values
    // are kept so that a failed save can put both back.
    auto old_custom = std::exchange(session.library.prefs.smart_previews_dir, custom);
    auto old_folder = std::exchange(session.library.sources.smart_previews_dir, target);
    if (auto saved = LibraryFiles{session}.save_prefs(); !saved) {
        session.library.prefs.smart_previews_dir = std::move(old_custom);
        session.library.sources.smart_previews_dir = std::move(old_folder);
        return std::unexpected(std::move(saved.error()));
    }
    // Runs after the save, so files that fail to migrate are listed in failed while the new folder
    // stays in force. The report is taken afterwards, so its count reflects the migration.
    const auto moved = smart::migrate(current, target, existing);
    auto out = location_json(session);
    out["handled"] = moved.handled;
    out["failed"] = moved.errors;
    return out;
}

}  // namespace zorva::engine::cmd::previews
