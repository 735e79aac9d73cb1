// Reading ui.json at start-up.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/app/startup.h"
#include "zorva/fsx/rename.h"
#include "zorva/json/nested.h"
#include "zorva/ui/docking/docking.h"
#include "zorva/ui/docking/json.h"
#include "zorva/ui/state/nesting.h"

namespace zorva::app {

namespace fs = std::filesystem;

namespace {

// The damaged file's new name: "ui.json.corrupt-{seconds}", then "-2", "-3"… so that an
// earlier copy set aside in the same second is never replaced.
std::expected<fs::path, std::string> set_aside(const fs::path& path, std::time_t now) {
    const auto base = path.filename().string() + ".corrupt-" + std::to_string(now < 0 ? 0 : now);
    for (int n = 1;; ++n) {
        const fs::path target = path.parent_path() / (n == 1 ? base : fmt::format("{}-{}", base, n));
        auto renamed = fsx::rename_no_replace(path, target);
        if (renamed) return target;
        if (renamed.error().reason() != fsx::IoKind::AlreadyExists || n >= 10'000)
            return std::unexpected(renamed.error().message());
    }
}

// The file's bytes, or the errno of the failure.
std::expected<std::string, int> read_whole(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    std::string text;
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return std::unexpected(err);
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// Sets the damaged file aside and says where it went ("{what} was kept as …"); a file that
// cannot be set aside is never overwritten either.
std::string set_aside_noted(const fs::path& path, std::time_t now, std::string_view what, LoadedState& out) {
    auto kept = set_aside(path, now);
    if (kept) return fmt::format("{} was kept as {}", what, kept->string());
    out.no_save = true;
    return fmt::format("{} couldn't be set aside ({})", what, kept.error());
}

}  // namespace

LoadedState load_ui_state(const fs::path& path, bool memory, std::time_t now) {
    LoadedState out;
    const auto shown = path.string();
    std::string text;
    if (auto read = read_whole(path)) {
        text = std::move(*read);
    } else {
        if (read.error() == ENOENT) return out;
        out.notice = fmt::format(
            "The app settings ({}) couldn't be read: {}. Defaults are used, and the file isn't overwritten.", shown,
            std::strerror(read.error()));
        out.no_save = true;
        return out;
    }

    // The record layer's reader: a repeated key keeps its last value, and nesting beyond the
    // file's cap is an error, never a deep recursion.
    std::string error;
    nlohmann::json value;
    if (auto parsed = json::parse_value_nested(text, ui::state::UI_JSON_MAX_DEPTH)) {
        value = std::move(*parsed);
    } else {
        error = parsed.error().message();
    }
    bool dropped_layout = false;
    std::vector<ui::state::Refused> refused;
    if (error.empty() && !value.is_object()) error = "settings must be an object";
    if (error.empty()) {
        if (auto it = value.find("docking"); it != value.end() && !it->is_null()) {
            // Read from the text itself: a member given twice makes the layout unreadable,
            // where the rest of the file keeps the last value of a repeated key.
            auto layout = ui::docking::read_docking_member(text);
            if (!layout || !*layout || !(*layout)->validate()) {
                value.erase("docking");
                dropped_layout = true;
            }
        }
        auto salvaged = ui::state::UiState::salvage(value);
        out.state = salvaged.state.sanitized();
        refused = std::move(salvaged.refused);
    }
    if (error.empty() && !refused.empty()) {
        // The readable entries are kept; the file is set aside as for a damaged one.
        std::string entries;
        for (const auto& r : refused) {
            if (!entries.empty()) entries += "; ";
            entries += fmt::format("{} ({})", r.path, r.message);
        }
        if (memory) {
            out.notice = fmt::format(
                "Some app settings in {} couldn't be read and are at their defaults: {}. Nothing is saved in this "
                "session.",
                shown, entries);
            out.no_save = true;
            return out;
        }
        const auto note = set_aside_noted(path, now, "the file", out);
        out.notice = fmt::format("Some app settings in {} couldn't be read and are at their defaults: {}; {}.", shown,
                                 entries, note);
        if (dropped_layout) *out.notice += " The saved panel layout couldn't be restored either.";
        return out;
    }
    if (error.empty()) {
        if (dropped_layout) {
            out.notice = fmt::format(
                "The saved panel layout in {} couldn't be restored. Other settings were loaded; the original file is "
                "preserved and settings won't be saved this session.",
                shown);
            out.no_save = true;
        }
        return out;
    }
    if (memory) {
        out.notice = fmt::format(
            "The app settings ({}) are damaged ({}). Defaults are used; nothing is saved in this session.", shown, error);
        out.no_save = true;
        return out;
    }
    const auto note = set_aside_noted(path, now, "it", out);
    out.notice = fmt::format(
        "The app settings ({}) are damaged ({}); {}. Defaults are used — reopen your library with Settings → Open "
        "Library… if it isn't shown.",
        shown, error, note);
    return out;
}

}  // namespace zorva::app
