/*
 * Gives the UI its ways out to the desktop: opening links, showing folders, writing files,
 * encoding PNGs, file dialogs and editors, gathered as callables in one ui::Services. Links and
 * folders go to the OPENER program, started detached, so their failures come by two routes. If it
 * can't start, the error is returned at once; if it starts and ends badly, the text goes to the
 * later callback. services ties that callback to a shared LateFailures, where the UI can pick the
 * message up.
 */
#include "zorva/app/services.h"

#include <sys/wait.h>

#include <memory>

#include <fmt/format.h>

#include "zorva/app/chooser.h"
#include "zorva/app/editors.h"
#include "zorva/app/file_dialogs.h"
#include "zorva/app/spawn.h"
#include "zorva/base/log.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/safe_file/safe_file.h"
#include "zorva/codecs/encode_png.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TARGET = "zorva::services";
using ui::i18n::tr;

// How the opener ended: xdg-open exits with 2 when what it was given is not there, 3 when no
// program for it is found, anything else when that program failed.
enum class Opener { NotThere, NoProgram, Failed };
// Takes the raw wait status, not an exit code: on Linux an exit with 3 arrives as 0x300. An opener
// killed by a signal has no exit code and counts as Failed.
Opener opener_end(int wait_status) {
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 2) return Opener::NotThere;
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 3) return Opener::NoProgram;
    return Opener::Failed;
}

}  // namespace

std::expected<void, std::string> open_link(std::string_view url, std::function<void(std::string)> later) {
    if (!url.starts_with("https://")) return std::unexpected(std::string("only https links are opened"));
    // An owned copy, because the callback can run long after the caller's view has gone.
    const std::string link(url);
    // The opener may stay until the browser it started is closed: it is never waited for
    // here, only reaped on a thread of its own, which tells a failure when it ends. The
    // system's and the opener's own words go to the log; the user reads what to do.
    auto started = spawn::start_detached(
        std::string(OPENER), {link}, {.search_path = true}, [link, later = std::move(later)](int status) {
            if (status == 0) return;
            base::log::warn(TARGET, fmt::format("open {}: {} ended with {}", link, OPENER, spawn::status_text(status)));
            // A desktop with no browser makes the opener give up with a status; nothing opened then.
            const std::string_view text =
                opener_end(status) == Opener::NoProgram
                    ? tr("Couldn't open {}: no web browser was found. Install one, or copy the link into a browser yourself.")
                    : tr("Couldn't open {}: the web browser didn't open it. Copy the link into a browser yourself.");
            // The text is a translation picked at run time, so its placeholders can't be checked
            // at compile time: a translation must keep the {}.
            if (later) later(fmt::format(fmt::runtime(text), link));
        });
    if (!started) {
        base::log::warn(TARGET, fmt::format("open {}: {} could not start: {}", url, OPENER, started.error()));
        return std::unexpected(fmt::format(fmt::runtime(tr("Couldn't open {}: the desktop's opener (xdg-open) isn't installed. Install xdg-utils and a web browser, or copy the link into a browser yourself.")),
                                           url));
    }
    return {};
}

// Opens the folder that holds the path, not the path itself: "/a/b/c.txt" opens "/a/b".
std::expected<void, std::string> reveal(std::string_view path, std::function<void(std::string)> later) {
    fs::path folder = fs::path(std::string(path)).lexically_normal();
    // A trailing slash leaves an empty file name, so it is stripped first: "/a/b/" becomes "/a/b"
    // and then "/a", the same as without the slash.
    if (!folder.has_filename()) folder = folder.parent_path();
    folder = folder.parent_path();
    // A bare name such as "c.txt" has no parent; its folder is the current one.
    if (folder.empty()) folder = ".";
    // Messages and the log need valid UTF-8, while the opener is given the path's native bytes so
    // that odd names still resolve. The root folder has no file name, so it is shown by its full
    // path.
    const std::string shown = base::to_valid_utf8(folder.native());
    const std::string name = folder.has_filename() ? base::to_valid_utf8(folder.filename().native()) : shown;
    // As for a link: the file manager may keep the opener until its window closes.
    auto started = spawn::start_detached(
        std::string(OPENER), {folder.native()}, {.search_path = true},
        [shown, name, later = std::move(later)](int status) {
            if (status == 0) return;
            base::log::warn(TARGET, fmt::format("reveal {}: {} ended with {}", shown, OPENER, spawn::status_text(status)));
            std::string text;
            // Unlike a link, a folder can have vanished, so that case gets its own advice. The
            // full path is added where the user is asked to open the folder by hand.
            switch (opener_end(status)) {
                case Opener::NotThere:
                    text = fmt::format(
                        fmt::runtime(tr("Couldn't show “{}” in the file manager: the folder isn't there any more. Check that it wasn't moved or deleted, and that its disk is connected.")),
                        name);
                    break;
                case Opener::NoProgram:
                    text = fmt::format(
                        fmt::runtime(tr("Couldn't show “{}” in the file manager: no file manager was found. Install one, or open the folder yourself: {}")),
                        name, shown);
                    break;
                case Opener::Failed:
                    text = fmt::format(
                        fmt::runtime(tr("Couldn't show “{}” in the file manager: the file manager didn't open it. Open the folder yourself: {}")),
                        name, shown);
                    break;
            }
            if (later) later(std::move(text));
        });
    if (!started) {
        base::log::warn(TARGET, fmt::format("reveal {}: {} could not start: {}", shown, OPENER, started.error()));
        return std::unexpected(fmt::format(fmt::runtime(tr("Couldn't show “{}” in the file manager: the desktop's opener (xdg-open) isn't installed. Install xdg-utils and a file manager, or open the folder yourself: {}")),
                                           name, shown));
    }
    return {};
}

std::expected<void, std::string> write_file(std::string_view path, std::span<const std::uint8_t> bytes) {
    const fs::path target{std::string(path)};
    std::error_code ec;
    // A bare file name has no folder to create. Folders that already exist aren't an error, and ec
    // is set only when one can't be made.
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(fmt::format("{}: {}", target.parent_path().string(), ec.message()));
    }
    // The length travels with the view, so zero bytes in the data don't cut it short.
    auto written = catalog::safe_file::write_atomic(
        target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!written) return std::unexpected(fmt::format("{}: {}", target.string(), written.error().message()));
    return {};
}

// An encoding failure comes back as an empty vector, which no real PNG can be, so callers test for
// empty.
std::vector<std::uint8_t> png_bytes(const raster::Rgba8Image& image) {
    auto encoded = codecs::encode::encode_png(codecs::encode::EncodeImage::rgba8(image), {});
    return encoded ? std::move(*encoded) : std::vector<std::uint8_t>{};
}

ui::Services services(const std::optional<fs::path>& log_path, const DialogProgram& dialogs) {
    ui::Services s;
    // zenity wins when both are present. With neither, the dialog members keep the defaults of
    // ui::Services.
    if (dialogs.zenity) {
        file_dialogs::fill(s, {*dialogs.zenity, dialogs.repaint});
    } else if (dialogs.chooser) {
        chooser::fill(s, dialogs.chooser, dialogs.repaint);
    }
    s.screen_icc = [] { return screen_profile::icc(); };
    s.write_file = write_file;
    s.write_file_shared = std::make_shared<const ui::WriteFile>(write_file);
    s.png_encoder = png_bytes;
    // Has to be set before reveal and open_link below, which copy the pointer when they are
    // created. Each callback shares ownership, so the list outlives an opener that ends late.
    s.late_failures = std::make_shared<ui::LateFailures>(dialogs.repaint);
    s.reveal = [late = s.late_failures](std::string_view path) {
        return reveal(path, [late](std::string text) { late->add(std::move(text)); });
    };
    // The UI reveals it, which opens the folder holding it: the "logs" folder.
    if (log_path) s.log_path = log_path->string();
    s.open_link = [late = s.late_failures](std::string_view url) {
        return open_link(url, [late](std::string text) { late->add(std::move(text)); });
    };
    s.open_with = editors::open_with;
    s.open_all_with = editors::open_all_with;
    s.check_editor = editors::check;
    return s;
}

}  // namespace zorva::app
