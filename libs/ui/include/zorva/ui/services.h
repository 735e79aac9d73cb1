#pragma once
// What the UI asks of the platform: one record of callbacks that the program fills once at
// start-up and hands to the application object. An empty entry means the platform does not
// offer the service. Paths travel as text.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/raster/image.h"

namespace zorva::ui {

using WriteFile = std::function<std::expected<void, std::string>(std::string_view path, std::span<const std::uint8_t> bytes)>;

struct Services {
    // The ICC profile of the window's screen; the UI thread only.
    std::function<std::optional<std::vector<std::uint8_t>>()> screen_icc;
    // A whole file, parents made, replaced atomically.
    WriteFile write_file;
    // The same for worker threads.
    std::shared_ptr<const WriteFile> write_file_shared;
    // PNG bytes of an RGBA8 picture; empty on failure.
    std::function<std::vector<std::uint8_t>(const raster::Rgba8Image&)> png_encoder;
    // Shows the file or folder in the file manager.
    std::function<std::expected<void, std::string>(std::string_view path)> reveal;
    // This run's log file, when it keeps one.
    std::optional<std::string> log_path;
    // Opens an https link in the browser.
    std::function<std::expected<void, std::string>(std::string_view url)> open_link;
};

}  // namespace zorva::ui
