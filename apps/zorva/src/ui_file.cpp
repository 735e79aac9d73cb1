// Reading ui.json at start-up.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/app/startup.h"
#include "zorva/fsx/rename.h"
#include "zorva/ui/docking.h"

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

    std::string error;
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        error = e.what();
    }
    bool dropped_layout = false;
    if (error.empty() && !value.is_object()) error = "settings must be an object";
    if (error.empty()) {
        if (auto it = value.find("docking"); it != value.end() && !it->is_null()) {
            auto layout = ui::docking::Workspace::read(*it);
            if (!layout || !layout->validate()) {
                value.erase("docking");
                dropped_layout = true;
            }
        }
        auto state = ui::state::UiState::read(value);
        if (state)
            out.state = state->sanitized();
        else
            error = state.error();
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
    std::string note;
    if (auto kept = set_aside(path, now)) {
        note = "it was kept as " + kept->string();
    } else {
        note = fmt::format("it couldn't be set aside ({})", kept.error());
        out.no_save = true;
    }
    out.notice = fmt::format(
        "The app settings ({}) are damaged ({}); {}. Defaults are used — reopen your library with Settings → Open "
        "Library… if it isn't shown.",
        shown, error, note);
    return out;
}

}  // namespace zorva::app
