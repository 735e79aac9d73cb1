#pragma once
// What the UI asks of the platform: one record of callbacks that the program fills once at
// start-up and hands to the application object. An empty entry means the platform does not
// offer the service. Paths travel as text; paths coming back from the system have invalid
// UTF-8 replaced by U+FFFD. A cancelled dialog answers an empty list or nothing.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/raster/image.h"
#include "zorva/ui/pick/request.h"

namespace zorva::engine {
class Session;
}

namespace zorva::ui {

using WriteFile = std::function<std::expected<void, std::string>(std::string_view path, std::span<const std::uint8_t> bytes)>;
// A modal dialog on the calling thread.
using ChoosePaths = std::function<PathList()>;
using ChoosePath = std::function<std::optional<std::string>()>;
using ChooseSavePath = std::function<std::optional<std::string>(std::string_view default_name)>;
using Outcome = std::expected<void, std::string>;

// Failures told after a service's call returned, such as a file manager that gave up once it
// was started: any thread adds one, the UI takes them every frame and shows them.
class LateFailures {
public:
    // `wake` (any thread) lets the UI know there is something to take; may be empty.
    explicit LateFailures(std::function<void()> wake = {});
    void add(std::string text);
    std::vector<std::string> take();

private:
    std::function<void()> wake_;
    std::mutex lock_;
    std::vector<std::string> texts_;
};

struct Services {
    // The dialog shown on a thread of its own; the chosen paths arrive on the receiver.
    std::function<std::expected<PathReceiver, std::string>(PickRequest)> pick;
    ChoosePaths pick_photos;
    ChoosePaths pick_onnx_model;  // at most one path, as are the tracklog, face model,
    ChoosePaths pick_face_model;  // monitor profile and keyword list
    ChoosePaths pick_preset_files;
    ChoosePaths pick_tracklog;
    ChoosePaths pick_monitor_profile;
    // One ICC profile for soft proofing and printing, starting where the monitor profile's does.
    ChoosePaths pick_icc_profile;
    // The ICC profile of the window's screen; the UI thread only.
    std::function<std::optional<std::vector<std::uint8_t>>()> screen_icc;
    ChooseSavePath save_preset_file;
    ChoosePaths pick_keyword_list;
    ChooseSavePath save_keyword_list;
    ChoosePaths pick_curve_presets;
    ChooseSavePath save_curve_presets;
    ChoosePaths pick_slideshow_templates;
    ChooseSavePath save_slideshow_template;
    // A whole file, parents made, replaced atomically.
    WriteFile write_file;
    // The same for worker threads.
    std::shared_ptr<const WriteFile> write_file_shared;
    // PNG bytes of an RGBA8 picture; empty on failure.
    std::function<std::vector<std::uint8_t>(const raster::Rgba8Image&)> png_encoder;
    // Shows the file or folder in the file manager, never waiting for it: a failure to start
    // it is the answer, a failure it tells later comes in `late_failures`.
    std::function<Outcome(std::string_view path)> reveal;
    std::shared_ptr<LateFailures> late_failures;
    // The folder of this run's log file, when it keeps one.
    std::optional<std::string> log_path;
    ChoosePath pick_library_folder;
    // The dialog of a kind, answered on `answer` from a thread of its own.
    std::function<void(FileDialogKind kind, PathSender answer)> show_file_dialog;
    ChoosePath pick_lightroom_catalog;
    // Opens an https link in the browser.
    std::function<Outcome(std::string_view url)> open_link;
    // Hands files to another application: the named editor, or each file's own with none.
    std::function<Outcome(std::string_view path, std::string_view editor)> open_with;
    std::function<Outcome(const std::vector<std::string>& paths, std::string_view editor)> open_all_with;
    // Asked before opening files with an editor; its error is shown instead.
    std::function<Outcome(std::string_view editor)> check_editor;
    // The system appearance: true dark, false light, none when it does not say.
    std::function<std::optional<bool>()> dark_appearance;
    // Backing up and restoring the library through the session; the desktop program offers
    // neither.
    std::function<std::expected<nlohmann::json, std::string>(engine::Session&)> backup_library, restore_library;
};

}  // namespace zorva::ui
