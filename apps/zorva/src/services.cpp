#include "zorva/app/services.h"


#include <memory>

#include <fmt/format.h>

#include "zorva/app/chooser.h"
#include "zorva/app/editors.h"
#include "zorva/app/file_dialogs.h"
#include "zorva/app/spawn.h"
#include "zorva/catalog/safe_file/safe_file.h"
#include "zorva/codecs/encode_png.h"

namespace zorva::app {

namespace fs = std::filesystem;

std::expected<void, std::string> open_link(std::string_view url) {
    if (!url.starts_with("https://")) return std::unexpected(std::string("only https links are opened"));
    auto ran = spawn::run(std::string(OPENER), {std::string(url)}, {.search_path = true});
    if (!ran) return std::unexpected(ran.error());
    // A desktop with no browser makes the opener give up with a status; nothing opened then.
    if (*ran != 0) return std::unexpected(fmt::format("{} couldn't open {}: {}", OPENER, url, spawn::status_text(*ran)));
    return {};
}

std::expected<void, std::string> reveal(std::string_view path, std::function<void(std::string)> later) {
    fs::path folder = fs::path(std::string(path)).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    folder = folder.parent_path();
    if (folder.empty()) folder = ".";
    // The opener may stay until the file manager it started is closed: it is never waited
    // for here, only reaped on a thread of its own, which tells a failure when it ends.
    return spawn::start_detached(std::string(OPENER), {folder.native()}, {.search_path = true},
                                 [later = std::move(later)](int status) {
                                     if (status != 0 && later) later("reveal failed: " + spawn::status_text(status));
                                 });
}

std::expected<void, std::string> write_file(std::string_view path, std::span<const std::uint8_t> bytes) {
    const fs::path target{std::string(path)};
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(fmt::format("{}: {}", target.parent_path().string(), ec.message()));
    }
    auto written = catalog::safe_file::write_atomic(
        target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!written) return std::unexpected(fmt::format("{}: {}", target.string(), written.error().message()));
    return {};
}

std::vector<std::uint8_t> png_bytes(const raster::Rgba8Image& image) {
    auto encoded = codecs::encode::encode_png(codecs::encode::EncodeImage::rgba8(image), {});
    return encoded ? std::move(*encoded) : std::vector<std::uint8_t>{};
}

ui::Services services(const std::optional<fs::path>& log_path, const DialogProgram& dialogs) {
    ui::Services s;
    if (dialogs.zenity) {
        file_dialogs::fill(s, {*dialogs.zenity, dialogs.repaint});
    } else if (dialogs.chooser) {
        chooser::fill(s, dialogs.chooser, dialogs.repaint);
    }
    s.screen_icc = [] { return screen_profile::icc(); };
    s.write_file = write_file;
    s.write_file_shared = std::make_shared<const ui::WriteFile>(write_file);
    s.png_encoder = png_bytes;
    s.late_failures = std::make_shared<ui::LateFailures>(dialogs.repaint);
    s.reveal = [late = s.late_failures](std::string_view path) {
        return reveal(path, [late](std::string text) { late->add(std::move(text)); });
    };
    // The UI reveals it, which opens the folder holding it: the "logs" folder.
    if (log_path) s.log_path = log_path->string();
    s.open_link = open_link;
    s.open_with = editors::open_with;
    s.open_all_with = editors::open_all_with;
    s.check_editor = editors::check;
    return s;
}

}  // namespace zorva::app
