/*
 * Shows file dialogs by running zenity as a child process and reading the chosen paths from its
 * output. A request, a dialog kind or a fixed services entry is first turned into DialogSettings
 * and a Panel, then into command-line arguments, and the answer comes back as a list of paths. An
 * empty list stands for a cancel and for a failure alike. The modal entries block their caller
 * until the dialog ends, while pick and show_kind wait on a thread of their own and answer through
 * a path channel.
 */
#include "zorva/app/file_dialogs.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "zorva/app/spawn.h"
#include "zorva/base/log.h"
#include "zorva/base/thread_name.h"
#include "zorva/base/unicode.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::app {

namespace fs = std::filesystem;
using ui::i18n::tr;

namespace dialog_filter {

// Brings extensions to one form: no leading dots, lower case, no blanks entries or repeats, first
// occurrence kept in place. For example {".JPG", "jpg", ".", "png"} gives {"jpg", "png"}.
std::vector<std::string> dialog_extensions(const std::vector<std::string>& extensions) {
    std::vector<std::string> out;
    for (std::string_view extension : extensions) {
        while (extension.starts_with('.')) extension.remove_prefix(1);
        std::string lower = base::to_lower(extension);
        if (lower.empty() || std::ranges::find(out, lower) != out.end()) continue;
        out.push_back(std::move(lower));
    }
    return out;
}

}  // namespace dialog_filter

namespace file_dialogs {

namespace {

constexpr std::string_view TARGET = "zorva::file_dialogs";

// Copies the views of a fixed list into strings of their own, as the dialog settings need.
template <std::size_t N>
std::vector<std::string> texts(const std::array<std::string_view, N>& list) {
    return {list.begin(), list.end()};
}

bool several(Panel panel) { return panel == Panel::files || panel == Panel::folders; }

// A panel for a single choice never hands on more than one path, whatever the output held, so
// callers of those panels can rely on zero or one.
void keep_what_the_panel_answers(ui::PathList& paths, Panel panel) {
    if (!several(panel) && paths.size() > 1) paths.resize(1);
}

// Only a normal exit with status 0 counts as an answer; output from a dialog that ended in any
// other way is ignored.
ui::PathList answer_of(const spawn::Finished& finished, Panel panel) {
    if (WIFEXITED(finished.status) && WEXITSTATUS(finished.status) == 0) {
        auto paths = answer_paths(finished.output);
        keep_what_the_panel_answers(paths, panel);
        return paths;
    }
    // 1 is a cancel; anything else ended the dialog without an answer all the same.
    if (!WIFEXITED(finished.status) || WEXITSTATUS(finished.status) != 1)
        base::log::warn(TARGET, fmt::format("the file dialog ended with {}", spawn::status_text(finished.status)));
    return {};
}

// Logs the failure here, so callers can simply answer with an empty list.
std::expected<spawn::Piped, std::string> start(const Zenity& zenity, const DialogSettings& dialog, Panel panel) {
    auto started = spawn::start_piped(zenity.program, zenity_arguments(dialog, panel));
    if (!started) base::log::warn(TARGET, fmt::format("can't start {}: {}", zenity.program.string(), started.error()));
    return started;
}

// The entries of the services record shown modally, as the UI sees them: titles and filter
// names in English (translated when shown), the extensions normalised.
struct Modal {
    std::string_view title;  // empty: none
    std::string_view filter;
    std::vector<std::string> extensions;
    Panel panel;
};

// Runs each time an entry is called, not when it is made, so titles and filter names follow the
// language in use at that moment.
DialogSettings settings_of(const Modal& modal) {
    DialogSettings dialog;
    if (!modal.title.empty()) dialog.title = std::string(tr(modal.title));
    if (!modal.filter.empty()) add_filter_nocase(dialog, std::string(tr(modal.filter)), modal.extensions);
    return dialog;
}

// The closure holds its own copies of zenity and the row, because it lives on in the services
// record after fill has returned.
ui::ChoosePaths paths_entry(const Zenity& zenity, Modal modal) {
    return [zenity, modal = std::move(modal)] { return show(zenity, settings_of(modal), modal.panel); };
}

// Turns the list answer into the single-path one: empty, whether by cancel or failure, becomes
// nullopt.
std::optional<std::string> first(ui::PathList paths) {
    if (paths.empty()) return std::nullopt;
    return std::move(paths.front());
}

ui::ChoosePath path_entry(const Zenity& zenity, Modal modal) {
    return [zenity, modal = std::move(modal)] { return first(show(zenity, settings_of(modal), modal.panel)); };
}

// The suggested name comes with each call, so the settings are built inside the closure. The panel
// is save whatever the row says.
ui::ChooseSavePath save_entry(const Zenity& zenity, Modal modal) {
    return [zenity, modal = std::move(modal)](std::string_view default_name) {
        auto dialog = settings_of(modal);
        dialog.file_name = std::string(default_name);
        return first(show(zenity, dialog, Panel::save));
    };
}

}  // namespace

DialogSettings& add_filter_nocase(DialogSettings& dialog, std::string name, const std::vector<std::string>& extensions) {
    dialog.filters.push_back({std::move(name), dialog_filter::dialog_extensions(extensions)});
    return dialog;
}

// Looks up title, filter and panel in the table and adds the extensions in the switch. A new kind
// needs a place in both.
std::pair<DialogSettings, Panel> kind_dialog(const ui::FileDialogKind& kind) {
    using K = ui::FileDialogKind::Kind;
    struct Row {
        K kind;
        std::string_view title;
        std::string_view filter;
        Panel panel;
    };
    // translated
    static constexpr Row ROWS[] = {
        {K::photos, {}, "Photos", Panel::files},
        {K::photo, {}, "Photos", Panel::file},
        {K::folder, {}, {}, Panel::folder},
        {K::folders, "Choose Folders", {}, Panel::folders},
        {K::import_presets, "Import Presets", "Presets & Profiles", Panel::files},
        {K::track_log, "Auto-Tag from Tracklog", "GPS Track Log", Panel::file},
        {K::import_curve_presets, "Import Point Curve Presets", "Point Curve Presets", Panel::files},
        {K::export_presets, "Export Presets", "Kelvara Zorva Preset", Panel::save},
        {K::export_curve_presets, "Export Point Curve Presets", "Point Curve Presets", Panel::save},
    };
    // The enum value is the index, so the rows must stand in the same order as the enumerators and
    // none may be left out; otherwise a kind shows another kind's dialog.
    const Row& row = ROWS[static_cast<std::size_t>(kind.kind)];
    std::vector<std::string> extensions;
    switch (kind.kind) {
        case K::photos:
        case K::photo: extensions = texts(PHOTO_EXTENSIONS); break;
        case K::import_presets: extensions = texts(PRESET_EXTENSIONS); break;
        case K::track_log: extensions = {"gpx"}; break;
        case K::import_curve_presets: extensions = {"bncurve", "json"}; break;
        case K::export_presets: extensions = {"bnpreset"}; break;
        case K::export_curve_presets: extensions = {"bncurve"}; break;
        case K::folder:
        case K::folders: break;
    }
    DialogSettings dialog;
    if (!row.title.empty()) dialog.title = std::string(tr(row.title));
    // The kinds' lists go as they stand.
    if (!row.filter.empty()) dialog.filters.push_back({std::string(tr(row.filter)), std::move(extensions)});
    // The other panels drop the suggested name, so it can't preselect a file when something is
    // being opened.
    if (row.panel == Panel::save) dialog.file_name = kind.file_name;
    return {std::move(dialog), row.panel};
}

// Unlike the kinds, a request brings its own title and filter name, which are shown as given,
// without translation. Its extensions are normalised through add_filter_nocase.
std::pair<DialogSettings, Panel> request_dialog(const ui::PickRequest& request) {
    DialogSettings dialog;
    dialog.title = request.title;
    // Extensions without a filter name are not a filter: every file shows.
    if (request.filter_name) add_filter_nocase(dialog, *request.filter_name, request.extensions);
    dialog.file_name = request.file_name;
    using K = ui::PickRequest::Kind;
    switch (request.kind) {
        case K::files: return {std::move(dialog), Panel::files};
        case K::file: return {std::move(dialog), Panel::file};
        case K::folder: return {std::move(dialog), Panel::folder};
        case K::save: return {std::move(dialog), Panel::save};
    }
    // Reached only by a value outside the enumerators; it is treated as a request for one file.
    return {std::move(dialog), Panel::file};
}

// The user's own profile folder goes before the system one, and the first that exists is taken.
// The error_code overload makes an unreadable candidate count as missing instead of throwing.
std::optional<fs::path> monitor_profile_folder() {
    std::vector<fs::path> candidates;
    if (const char* home = std::getenv("HOME"); home && *home) candidates.push_back(fs::path(home) / ".local/share/icc");
    candidates.emplace_back("/usr/share/color/icc");
    for (auto& candidate : candidates) {
        std::error_code ec;
        if (fs::is_directory(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

// Builds a glob that matches in any case by giving each ASCII letter both forms: "jp2" becomes
// "*.[jJ][pP]2".
std::string zenity_pattern(std::string_view extension) {
    std::string out = "*.";
    for (const char c : extension) {
        if (c >= 'a' && c <= 'z') {
            out += {'[', c, static_cast<char>(c - 'a' + 'A'), ']'};
        } else if (c >= 'A' && c <= 'Z') {
            out += {'[', static_cast<char>(c - 'A' + 'a'), c, ']'};
        } else if (c == '*' || c == '?' || c == '[') {
            // In brackets a wildcard stands for itself, so an extension with a star in it matches
            // only a real star.
            out += {'[', c, ']'};
        } else if (c == ' ') {
            out += '?';  // zenity splits its patterns at blanks
        } else {
            out += c;
        }
    }
    return out;
}

// Turns the settings into zenity's arguments. A filter named "GPS Track Log" with the extension
// "gpx" becomes "--file-filter=GPS Track Log | *.[gG][pP][xX]".
std::vector<std::string> zenity_arguments(const DialogSettings& dialog, Panel panel) {
    std::vector<std::string> args{"--file-selection"};
    switch (panel) {
        case Panel::files: args.emplace_back("--multiple"); break;
        case Panel::file: break;
        case Panel::folder: args.emplace_back("--directory"); break;
        case Panel::folders: args.insert(args.end(), {"--directory", "--multiple"}); break;
        case Panel::save: args.insert(args.end(), {"--save", "--confirm-overwrite"}); break;
    }
    // Has to stay the character that answer_paths splits at; zenity's own default separator is
    // "|", which would leave several choices as one line.
    args.emplace_back("--separator=\n");
    if (dialog.title) args.push_back("--title=" + *dialog.title);
    // A trailing "/" makes zenity open the folder rather than select it.
    if (dialog.folder && dialog.file_name) {
        // An absolute file name replaces the folder here, as the path operator keeps only the
        // right side in that case.
        args.push_back("--filename=" + (*dialog.folder / *dialog.file_name).string());
    } else if (dialog.folder) {
        args.push_back("--filename=" + (*dialog.folder / "").string());
    } else if (dialog.file_name) {
        args.push_back("--filename=" + *dialog.file_name);
    }
    for (const auto& filter : dialog.filters) {
        std::string arg = "--file-filter=" + filter.name + " |";
        // A filter with no extensions ends at the bar, with no pattern after it.
        for (const auto& extension : filter.extensions) arg += " " + zenity_pattern(extension);
        args.push_back(std::move(arg));
    }
    return args;
}

// Splits zenity's output into paths. Empty lines are skipped and the last line may lack its
// newline, so "/a\n\n/b" and "/a\n/b\n" both give {"/a", "/b"}.
ui::PathList answer_paths(std::string_view bytes) {
    ui::PathList out;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        const auto line = bytes.substr(0, end);
        // What isn't valid UTF-8 is made so, since the UI handles these paths as text.
        if (!line.empty()) out.push_back(base::to_valid_utf8(line));
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return out;
}

// Blocks the calling thread until the user has closed the dialog.
ui::PathList show(const Zenity& zenity, const DialogSettings& dialog, Panel panel) {
    auto started = start(zenity, dialog, panel);
    if (!started) return {};
    return answer_of(spawn::finish(*started), panel);
}

// Returns at once; the receiver gets the answer later. Even starting zenity happens on the thread,
// so a missing zenity comes back as an empty answer, and the error here means only that no thread
// could be made.
std::expected<ui::PathReceiver, std::string> pick(const Zenity& zenity, ui::PickRequest request) {
    auto [sender, receiver] = ui::path_channel();
    try {
        std::thread([zenity, request = std::move(request), sender = std::move(sender)]() mutable {
            base::set_current_thread_name("file-dialog");
            const auto [dialog, panel] = request_dialog(request);
            sender.send(show(zenity, dialog, panel));
            // Comes after the send, so the frame it asks for finds the answer waiting. The
            // function may be unset.
            if (zenity.repaint) zenity.repaint();
        }).detach();
    } catch (const std::system_error& e) {
        return std::unexpected(fmt::format("could not start the file dialog: {}", e.code().message()));
    }
    return std::move(receiver);
}

// Starts the dialog on the caller's thread and leaves only the waiting to the new one. A failed
// start is therefore answered before this returns.
void show_kind(const Zenity& zenity, const ui::FileDialogKind& kind, ui::PathSender answer) {
    const auto [dialog, panel] = kind_dialog(kind);
    auto started = start(zenity, dialog, panel);
    if (!started) {
        answer.send({});
        return;
    }
    // A copy for both the thread and the handler below, which needs the process id if the thread
    // can't be made.
    const spawn::Piped running = *started;
    try {
        std::thread([running, panel, answer = std::move(answer)]() mutable {
            base::set_current_thread_name("zorva-file-dialog");
            answer.send(answer_of(spawn::finish(running), panel));
        }).detach();
    } catch (const std::system_error&) {
        // The dropped sender tells the UI; the dialog goes with it.
        ::kill(running.pid, SIGTERM);
        (void)spawn::finish(running);
    }
}

// Puts an entry for every dialog here into the services record. Each closure copies zenity, so the
// argument needn't outlive the call.
void fill(ui::Services& services, const Zenity& zenity) {
    // translated
    static constexpr struct {
        std::string_view title, filter;
    } PHOTOS{{}, "Photos"}, ONNX{{}, "ONNX model"}, FACE{"Add a Face Recognition Model", "Face models (ONNX)"},
        PRESETS{"Import Presets", "Presets & Profiles"}, TRACKLOG{"Auto-Tag from Tracklog", "GPS Track Log"},
        MONITOR{"Choose Monitor Profile", "ICC Profiles"}, ICC{"Choose ICC Profile", "ICC Profiles"}, EXPORT_PRESET{"Export Presets", "Kelvara Zorva Preset"},
        IMPORT_KEYWORDS{"Import Keywords", "Keyword Lists"}, EXPORT_KEYWORDS{"Export Keywords", "Keyword Lists"},
        IMPORT_CURVES{"Import Point Curve Presets", "Point Curve Presets"},
        EXPORT_CURVES{"Export Point Curve Presets", "Point Curve Presets"},
        IMPORT_SLIDESHOW{"Import Slideshow Templates", "Slideshow Templates"},
        EXPORT_SLIDESHOW{"Export Slideshow Template", "Slideshow Templates"}, LIBRARY{"Open Library", {}},
        LIGHTROOM{"Import Lightroom Catalog", "Lightroom Classic Catalog"};
    // The Modal keeps views of title and filter, which is sound only because the rows are static
    // and point at string literals; a row built from temporary strings would dangle once fill
    // returns.
    const auto modal = [](const auto& row, std::vector<std::string> extensions, Panel panel) {
        return Modal{row.title, row.filter, std::move(extensions), panel};
    };
    services.pick = [zenity](ui::PickRequest request) { return pick(zenity, std::move(request)); };
    services.pick_photos = paths_entry(zenity, modal(PHOTOS, texts(PHOTO_EXTENSIONS), Panel::files));
    services.pick_onnx_model = paths_entry(zenity, modal(ONNX, {"onnx"}, Panel::file));
    services.pick_face_model = paths_entry(zenity, modal(FACE, {"onnx"}, Panel::file));
    services.pick_preset_files = paths_entry(zenity, modal(PRESETS, texts(PRESET_EXTENSIONS), Panel::files));
    services.pick_tracklog = paths_entry(zenity, modal(TRACKLOG, {"gpx"}, Panel::file));
    // The folder is looked up at each call, so a profile folder made while the app runs is found.
    // Without one the folder stays unset and zenity picks where to begin.
    services.pick_monitor_profile = [zenity, row = modal(MONITOR, {"icc", "icm"}, Panel::file)] {
        auto dialog = settings_of(row);
        dialog.folder = monitor_profile_folder();
        return show(zenity, dialog, row.panel);
    };
    services.pick_icc_profile = [zenity, row = modal(ICC, {"icc", "icm"}, Panel::file)] {
        auto dialog = settings_of(row);
        dialog.folder = monitor_profile_folder();
        return show(zenity, dialog, row.panel);
    };
    services.save_preset_file = save_entry(zenity, modal(EXPORT_PRESET, {"bnpreset"}, Panel::save));
    services.pick_keyword_list = paths_entry(zenity, modal(IMPORT_KEYWORDS, {"txt", "utf8"}, Panel::file));
    services.save_keyword_list = save_entry(zenity, modal(EXPORT_KEYWORDS, {"txt"}, Panel::save));
    services.pick_curve_presets = paths_entry(zenity, modal(IMPORT_CURVES, {"bncurve", "json"}, Panel::files));
    services.save_curve_presets = save_entry(zenity, modal(EXPORT_CURVES, {"bncurve"}, Panel::save));
    services.pick_slideshow_templates = paths_entry(zenity, modal(IMPORT_SLIDESHOW, {"json"}, Panel::files));
    services.save_slideshow_template = save_entry(zenity, modal(EXPORT_SLIDESHOW, {"json"}, Panel::save));
    services.pick_library_folder = path_entry(zenity, modal(LIBRARY, {}, Panel::folder));
    // The one entry here that answers through a sender, so the UI goes on drawing while the dialog
    // is open.
    services.show_file_dialog = [zenity](ui::FileDialogKind kind, ui::PathSender answer) {
        show_kind(zenity, kind, std::move(answer));
    };
    services.pick_lightroom_catalog = path_entry(zenity, modal(LIGHTROOM, {"lrcat"}, Panel::file));
}

}  // namespace file_dialogs
}  // namespace zorva::app
