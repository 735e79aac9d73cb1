#pragma once
// The platform services the program gives the UI: file dialogs, the screen's colour
// profile, links, showing a file's folder, file writing, the PNG encoder and external editors.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/ui/app/services.h"

namespace zorva::app {

namespace chooser {
class Queue;
}

// How this run shows file dialogs: zenity when it was found on PATH at start-up; else the
// modal entries stay empty (the UI disables or falls back) and the background ones go to the
// in-window chooser.
struct DialogProgram {
    std::optional<std::filesystem::path> zenity;
    std::function<void()> repaint;  // wakes the UI; any thread
    std::shared_ptr<chooser::Queue> chooser;
};

// The record for this run; `log_path` is this run's log file, if any.
ui::Services services(const std::optional<std::filesystem::path>& log_path, const DialogProgram& dialogs = {});

namespace screen_profile {
// The ICC profile the X server holds for monitor `monitor` ("_ICC_PROFILE" on the root
// window, "_ICC_PROFILE_{n}" for monitor n > 0); nothing off the main thread, without a
// display, or when none is set.
std::optional<std::vector<std::uint8_t>> icc(int monitor = 0);
}  // namespace screen_profile

// The external tools, by name (found on PATH); tests put stubs first on PATH.
inline constexpr std::string_view OPENER = "xdg-open";

// Opens an https link in the browser, without waiting for the opener. An opener that can't
// start is told now, one that gives up later through `later` (on another thread), in the
// user's words (what to install, or to open it by hand); its own words go to the log.
std::expected<void, std::string> open_link(std::string_view url, std::function<void(std::string)> later);
// Opens the folder holding `path` (never the file itself, which the opener would open or
// run), without waiting for the opener: a failure to start it is told now, a failure it ends
// with goes to `later`, on another thread; both in the user's words, naming the folder.
std::expected<void, std::string> reveal(std::string_view path, std::function<void(std::string)> later);
// PNG bytes of an RGBA8 picture, no metadata; empty when it cannot be encoded (a zero side).
std::vector<std::uint8_t> png_bytes(const raster::Rgba8Image& image);
// The parent folders, then the bytes replaced atomically; "{path}: {error}" on failure.
std::expected<void, std::string> write_file(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace zorva::app
