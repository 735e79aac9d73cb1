#pragma once
// The file, folder and save dialogs the program offers the UI: modal on the calling thread,
// on a thread of its own for a described request ("file-dialog"), and by dialog kind
// ("zorva-file-dialog"). On this platform the dialogs are zenity's, started with an argument
// vector; the chosen paths come back on its standard output, one a line.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/engine/import/import.h"
#include "zorva/ui/pick/request.h"
#include "zorva/ui/app/services.h"

namespace zorva::app {

namespace dialog_filter {
// Each extension without its leading dots, lower-cased (full Unicode mapping); empty ones and
// repeats dropped, first appearances kept in order.
std::vector<std::string> dialog_extensions(const std::vector<std::string>& extensions);
}  // namespace dialog_filter

namespace file_dialogs {

enum class Panel : std::uint8_t { files, file, folder, folders, save };

struct Filter {
    std::string name;
    std::vector<std::string> extensions;
    bool operator==(const Filter&) const = default;
};

// One dialog's settings, fresh for every dialog; texts as shown.
struct DialogSettings {
    std::optional<std::string> title;
    std::vector<Filter> filters;
    std::optional<std::filesystem::path> folder;  // where it starts
    std::optional<std::string> file_name;
    bool operator==(const DialogSettings&) const = default;
};

// Appends a filter whose extensions went through `dialog_extensions`.
DialogSettings& add_filter_nocase(DialogSettings& dialog, std::string name, const std::vector<std::string>& extensions);

using engine::import::PHOTO_EXTENSIONS;
inline constexpr std::array<std::string_view, 8> PRESET_EXTENSIONS{"bnpreset", "xmp",  "lrtemplate", "zip",
                                                                    "dng",      "lmp",  "mplumpack",  "cube"};

// The dialog of a kind (titles and filter names translated).
std::pair<DialogSettings, Panel> kind_dialog(const ui::FileDialogKind& kind);
// The dialog of a background request (its title came translated).
std::pair<DialogSettings, Panel> request_dialog(const ui::PickRequest& request);
// Where the monitor-profile dialog starts: "~/.local/share/icc", else "/usr/share/color/icc",
// the first that is a folder.
std::optional<std::filesystem::path> monitor_profile_folder();

// zenity's arguments for a dialog.
std::vector<std::string> zenity_arguments(const DialogSettings& dialog, Panel panel);
// "jpg" → "*.[jJ][pP][gG]": zenity's patterns match letter case exactly.
std::string zenity_pattern(std::string_view extension);
// zenity's answer: one path a line, each made valid UTF-8.
ui::PathList answer_paths(std::string_view bytes);

struct Zenity {
    std::filesystem::path program;
    std::function<void()> repaint;  // wakes the UI; any thread
};

// Modal on the calling thread; the chosen paths (at most one but for the several-files and
// several-folders panels), empty when cancelled or when zenity could not run.
ui::PathList show(const Zenity& zenity, const DialogSettings& dialog, Panel panel);
// The request's dialog on a new thread "file-dialog", which sends the answer and then asks
// for a repaint; "could not start the file dialog: {error}" when no thread starts.
std::expected<ui::PathReceiver, std::string> pick(const Zenity& zenity, ui::PickRequest request);
// The kind's dialog, started here and waited for on a new thread "zorva-file-dialog", which
// sends the answer; without a thread both are dropped (the receiver sees the sender gone).
void show_kind(const Zenity& zenity, const ui::FileDialogKind& kind, ui::PathSender answer);

// Every dialog entry of the services record, through `zenity`.
void fill(ui::Services& services, const Zenity& zenity);

}  // namespace file_dialogs
}  // namespace zorva::app
