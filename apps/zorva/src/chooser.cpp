/*
 * Shows file and folder dialogs inside the application's own window. The callbacks set by fill
 * turn UI requests into queue entries and wake the UI; draw, called on each frame, takes one
 * request at a time and keeps its popup up until it is answered. The text of the path field drives
 * everything: it decides which folder is listed and, unless several entries are selected, what is
 * accepted. Accepting runs check, which either refuses with a message and leaves the dialog open
 * or yields the paths sent back; cancelling sends an empty list.
 */
#include "zorva/app/chooser.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdlib>

#include "zorva/base/unicode.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/fonts.h"

namespace zorva::app::chooser {

namespace fs = std::filesystem;
using file_dialogs::Panel;
using ui::i18n::tr;

namespace {

bool several(Panel panel) { return panel == Panel::files || panel == Panel::folders; }
bool folders_only(Panel panel) { return panel == Panel::folder || panel == Panel::folders; }

// "~" and "~/…" start in the home folder; a relative path in the working folder.
fs::path resolved(std::string_view text) {
    std::string expanded(text);
    // Only a lone "~" or a "~/" prefix is expanded: with HOME=/home/u, "~/a" becomes "/home/u/a",
    // while "~bob/a" stays relative. Without a usable HOME the tilde is taken literally.
    if (const char* home = std::getenv("HOME"); home && *home && (text == "~" || text.starts_with("~/")))
        expanded = std::string(home) + expanded.substr(1);
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(expanded), ec).lexically_normal();
    // A trailing slash leaves an empty file name, so "/home/u/" is cut to "/home/u"; otherwise
    // parent_path would give the same folder again. The root has no relative part and stays "/".
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

// The folder a field's text shows: itself when it names a folder, else the one holding it.
fs::path folder_of(std::string_view text) {
    const fs::path path = resolved(text);
    std::error_code ec;
    if (fs::is_directory(path, ec)) return path;
    return path.parent_path();
}

std::string with_slash(const fs::path& folder) {
    std::string text = base::to_valid_utf8(folder.string());
    if (!text.ends_with('/')) text += '/';
    return text;
}

bool matches(std::string_view name, const std::vector<file_dialogs::Filter>& filters) {
    if (filters.empty()) return true;
    const auto dot = name.rfind('.');
    // A name without a dot, or whose only dot leads it, has no extension and fails every filter.
    // Only the last part counts: "a.tar.gz" is compared as "gz", ignoring case.
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string extension = base::to_lower(name.substr(dot + 1));
    return std::ranges::any_of(filters, [&](const auto& filter) {
        return std::ranges::any_of(filter.extensions,
                                   [&](const std::string& wanted) { return base::to_lower(wanted) == extension; });
    });
}

std::string first_start(const Request& request) {
    fs::path folder;
    if (request.dialog.folder) {
        folder = *request.dialog.folder;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folder = home;
    } else {
        std::error_code ec;
        folder = fs::current_path(ec);
    }
    // The slash must come before the suggested name is added: "/home/u/" plus "out.png" gives a
    // complete path to save to.
    std::string text = with_slash(folder);
    if (request.dialog.file_name) text += *request.dialog.file_name;
    return text;
}

}  // namespace

void Queue::push(Request request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
}

std::optional<Request> Queue::pop() {
    std::lock_guard lock(mutex_);
    if (requests_.empty()) return std::nullopt;
    Request out = std::move(requests_.front());
    requests_.pop_front();
    return out;
}

// Both callbacks return at once, and the answer arrives through the channel later. Waking the UI
// after the push matters because the request is only noticed when draw runs.
void fill(ui::Services& services, std::shared_ptr<Queue> queue, std::function<void()> repaint) {
    services.pick = [queue, repaint](ui::PickRequest request) -> std::expected<ui::PathReceiver, std::string> {
        auto [sender, receiver] = ui::path_channel();
        auto [dialog, panel] = file_dialogs::request_dialog(request);
        // The repaint is also stored in the request, so it runs again once the answer has been
        // sent.
        queue->push({std::move(dialog), panel, std::move(sender), repaint});
        if (repaint) repaint();
        return std::move(receiver);
    };
    services.show_file_dialog = [queue, repaint](ui::FileDialogKind kind, ui::PathSender answer) {
        auto [dialog, panel] = file_dialogs::kind_dialog(kind);
        queue->push({std::move(dialog), panel, std::move(answer), nullptr});
        if (repaint) repaint();
    };
}

std::vector<Entry> list_folder(const fs::path& folder, const std::vector<file_dialogs::Filter>& filters, Panel panel) {
    std::vector<Entry> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = base::to_valid_utf8(it->path().filename().string());
        if (name.starts_with('.')) continue;
        // A separate error code keeps one unreadable entry from ending the loop, which stops on
        // ec. Such an entry counts as a file.
        std::error_code kind_ec;
        const bool is_folder = it->is_directory(kind_ec);
        if (is_folder) {
            out.push_back({name, true});
        } else if (!folders_only(panel) && matches(name, filters)) {
            out.push_back({name, false});
        }
    }
    // Folders come first, then names in byte order, so "Zoo" sorts before "apple".
    std::ranges::sort(out, [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder) return a.folder;
        return a.name < b.name;
    });
    return out;
}

Checked check(const std::vector<std::string>& chosen, Panel panel, bool replace_ok) {
    Checked out;
    const bool want_folder = folders_only(panel);
    // Refusal is all or nothing: paths already accepted are dropped, so a problem never comes with
    // a partial list.
    const auto refuse = [&](std::string_view problem) {
        out.paths.clear();
        out.problem = std::string(problem);
        return out;
    };
    if (chosen.empty() || std::ranges::all_of(chosen, [](const auto& text) { return text.empty(); }))
        return refuse(want_folder ? tr("Choose a folder.") : tr("Choose a file."));
    for (const auto& text : chosen) {
        const fs::path path = resolved(text);
        std::error_code ec;
        if (panel == Panel::save) {
            if (!fs::is_directory(path.parent_path(), ec)) return refuse(tr("The folder for this file does not exist."));
            if (fs::is_directory(path, ec)) return refuse(tr("Choose a name for the file."));
            // An existing file is refused the first time with would_replace set; the caller passes
            // that back as replace_ok, and the second attempt goes through.
            if (fs::exists(path, ec) && !replace_ok) {
                out.would_replace = true;
                return refuse(tr("A file with this name exists. Save again to replace it."));
            }
        } else if (want_folder ? !fs::is_directory(path, ec) : !fs::is_regular_file(path, ec)) {
            return refuse(want_folder ? tr("There is no folder at this path.") : tr("There is no file at this path."));
        }
        out.paths.push_back(base::to_valid_utf8(path.string()));
    }
    // The empty check above guarantees at least one path here, so this can only shorten the list.
    if (!several(panel)) out.paths.resize(1);
    return out;
}

// Needs an open request and must run inside the popup, since CloseCurrentPopup acts on the popup
// being drawn. The answer is sent before the wake-up callback so that the woken side finds it, and
// open_ is reset last because both live in it.
void Chooser::answer(std::vector<std::string> paths) {
    open_->request.answer.send(std::move(paths));
    if (open_->request.after) open_->request.after();
    open_.reset();
    ImGui::CloseCurrentPopup();
}

void Chooser::accept() {
    auto& o = *open_;
    std::vector<std::string> chosen;
    // Selected names belong to the listed folder: "a.png" and "b.png" in "/home/u/pics" become two
    // full paths, and the path field is ignored.
    if (several(o.request.panel) && !o.selected.empty()) {
        for (const auto& name : o.selected) chosen.push_back(with_slash(o.listed) + name);
    } else {
        chosen.push_back(o.path);
    }
    auto checked = check(chosen, o.request.panel, o.confirm_replace);
    if (checked.problem) {
        o.problem = checked.problem;
        // Remembers that the user was warned, so the next attempt may replace the file. Any other
        // refusal clears it, as do typing in the path field and clicking an entry.
        o.confirm_replace = checked.would_replace;
        return;
    }
    answer(std::move(checked.paths));
}

void Chooser::draw(ui::ZorvaApp& app) {
    if (!open_) {
        auto next = queue_->pop();
        if (!next) return;
        open_.emplace(Open{std::move(*next)});
        open_->path = first_start(open_->request);
    }
    constexpr const char* POPUP = "##fileChooser";
    // Reopened whenever ImGui has closed it, so the popup lasts as long as the request is
    // unanswered.
    if (!ImGui::IsPopupOpen(POPUP)) ImGui::OpenPopup(POPUP);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // Leaves a margin in small windows: a 500 by 400 viewport gives 460 by 360.
    ImGui::SetNextWindowSize(ImVec2(std::min(640.0f, viewport->Size.x - 40), std::min(480.0f, viewport->Size.y - 40)));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (!ImGui::BeginPopupModal(POPUP, nullptr, flags)) return;
    // Reads the last item submitted, so it must directly follow the widget it names. Items
    // scrolled out of view are not registered.
    const auto record = [&app](std::string name) {
        if (!ImGui::IsItemVisible()) return;
        const ImVec2 min = ImGui::GetItemRectMin(), size = ImGui::GetItemRectSize();
        app.control_state().widget_registry.push_back({std::move(name), min.x, min.y, size.x, size.y});
    };
    auto& o = *open_;
    const Panel panel = o.request.panel;
    const bool save = panel == Panel::save;

    std::string title = o.request.dialog.title.value_or(
        std::string(save ? tr("Save") : folders_only(panel) ? tr("Choose Folder") : tr("Open")));
    ui::kit::note_drawn(title);
    ImGui::TextUnformatted(title.c_str());

    if (ImGui::Button(tr("Up").data())) {
        // From "/home/u/pics/a.png" the shown folder is "/home/u/pics", so this moves to
        // "/home/u/" and drops the file name. At the root it stays put.
        o.path = with_slash(folder_of(o.path).parent_path());
        o.selected.clear();
    }
    record("fileChooser:up");
    ImGui::SameLine();
    // Clearing the flag asks for focus once; asking on every frame would keep pulling the keyboard
    // back to the path field.
    if (std::exchange(o.focus, false)) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-1);
    bool enter = ImGui::InputText("##fileChooserPath", &o.path, ImGuiInputTextFlags_EnterReturnsTrue);
    record("fileChooser:path");
    if (ImGui::IsItemEdited()) {
        o.problem.reset();
        o.confirm_replace = false;
    }

    // The disk is read only when the shown folder changes, not on each frame or keystroke.
    // Selected names are dropped because they would be joined to the wrong folder.
    if (const fs::path folder = folder_of(o.path); folder != o.listed) {
        o.listed = folder;
        o.entries = list_folder(folder, o.request.dialog.filters, panel);
        o.selected.clear();
    }
    // Reserves two rows below the list, for the message and the buttons.
    const float footer = ImGui::GetFrameHeightWithSpacing() * 2;
    ImGui::BeginChild("##fileChooserEntries", ImVec2(0, -footer), true);
    // The click is kept and handled after the loop, so path and selection do not change while
    // entries are being drawn.
    std::optional<Entry> clicked;
    bool twice = false;
    for (const auto& entry : o.entries) {
        const std::string shown = entry.folder ? entry.name + "/" : entry.name;
        ui::kit::note_drawn(shown);
        const bool selected = o.selected.contains(entry.name);
        if (ImGui::Selectable(shown.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) {
            clicked = entry;
            twice = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
        }
        record("fileChooser:entry:" + entry.name);
    }
    ImGui::EndChild();
    if (clicked) {
        o.problem.reset();
        o.confirm_replace = false;
        // Ctrl toggles only the kind of entry the panel returns; in a files panel, Ctrl-clicking a
        // folder still enters it.
        const bool add = ImGui::GetIO().KeyCtrl && several(panel) && clicked->folder == folders_only(panel);
        if (add) {
            if (!o.selected.erase(clicked->name)) o.selected.insert(clicked->name);
        } else if (clicked->folder) {
            o.path = with_slash(o.listed / clicked->name);
            o.selected.clear();
        } else {
            o.path = with_slash(o.listed) + clicked->name;
            o.selected.clear();
            // A double click on a file accepts it as Enter would, after the path has been filled
            // in.
            enter = enter || twice;
        }
    }

    if (o.problem) {
        ui::kit::note_drawn(*o.problem);
        ImGui::TextWrapped("%s", o.problem->c_str());
    } else {
        // An empty row stands in for the message, so the buttons do not jump when a one-line
        // problem appears.
        ImGui::NewLine();
    }
    if (ImGui::Button(save ? tr("Save").data() : tr("Open").data())) enter = true;
    record(save ? "fileChooser:save" : "fileChooser:open");
    ImGui::SameLine();
    bool cancel = ImGui::Button(tr("Cancel").data());
    record("fileChooser:cancel");
    cancel = cancel || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);

    // Cancel wins over Enter in the same frame. Either branch may reset open_, which o refers
    // into, so o must not be used afterwards.
    if (cancel) {
        answer({});
    } else if (enter) {
        accept();
    }
    ImGui::EndPopup();
}

}  // namespace zorva::app::chooser
