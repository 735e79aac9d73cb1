#pragma once
// The in-window file chooser, used when the system offers no dialog program: the background
// and kind dialogs of the services record queue their requests here, and the shell draws the
// chooser after the UI, one request at a time, as a modal with a path field, the folder's
// entries (filtered by the request's extensions) and Open or Save and Cancel. Its widgets are
// named ("fileChooser:…") so that the control channel can drive it. Cancel answers an empty
// list.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "zorva/app/file_dialogs.h"
#include "zorva/ui/pick/request.h"
#include "zorva/ui/app/services.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::app::chooser {

struct Request {
    file_dialogs::DialogSettings dialog;
    file_dialogs::Panel panel = file_dialogs::Panel::file;
    ui::PathSender answer;
    std::function<void()> after;  // once answered
};

// Requests waiting for the chooser, oldest first.
class Queue {
public:
    void push(Request request);
    std::optional<Request> pop();

private:
    std::mutex mutex_;
    std::deque<Request> requests_;
};

// `pick` and `show_file_dialog` answered through the chooser; `repaint` wakes the UI.
void fill(ui::Services& services, std::shared_ptr<Queue> queue, std::function<void()> repaint);

struct Entry {
    std::string name;  // valid UTF-8
    bool folder = false;
    bool operator==(const Entry&) const = default;
};
// The folder's entries the request can use: its folders, and for the file panels its files
// whose extension one of the filters names (any letter case; every file without filters).
// Hidden entries are left out; folders first, then by name.
std::vector<Entry> list_folder(const std::filesystem::path& folder, const std::vector<file_dialogs::Filter>& filters,
                               file_dialogs::Panel panel);

// The paths the chooser answers for the chosen texts, or why it cannot: files that must
// exist for the file panels, folders for the folder panels, and a save path in an existing
// folder that is not itself a folder. `replace_ok`: an existing file may be replaced.
struct Checked {
    std::vector<std::string> paths;
    std::optional<std::string> problem;  // translated
    bool would_replace = false;          // a save over an existing file, not yet confirmed
};
Checked check(const std::vector<std::string>& chosen, file_dialogs::Panel panel, bool replace_ok);

class Chooser {
public:
    explicit Chooser(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}
    // Draws the open request, taking the next one when none is open.
    void draw(ui::ZorvaApp& app);
    bool open() const { return open_.has_value(); }

private:
    struct Open {
        Request request;
        std::string path;                    // the field
        std::set<std::string> selected;      // entries chosen with Ctrl in the several panels
        std::filesystem::path listed;        // the folder whose entries are shown
        std::vector<Entry> entries;
        std::optional<std::string> problem;  // shown under the field
        bool confirm_replace = false;
        bool focus = true;
    };
    void answer(std::vector<std::string> paths);
    void accept();
    std::shared_ptr<Queue> queue_;
    std::optional<Open> open_;
};

}  // namespace zorva::app::chooser
