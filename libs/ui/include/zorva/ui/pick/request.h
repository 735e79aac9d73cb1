#pragma once
// What the UI asks of a file dialog shown away from its thread: a described request
// (`PickRequest`), one of the fixed dialog kinds (`FileDialogKind`), and the one-shot
// channel on which the chosen paths come back. An empty list is a cancelled dialog.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zorva::ui {

using PathList = std::vector<std::string>;

struct PickRequest {
    enum class Kind : std::uint8_t { files = 0, file = 1, folder = 2, save = 3 };

    std::optional<std::string> title;  // translated by the caller
    std::optional<std::string> filter_name;
    std::vector<std::string> extensions;  // the filter's, without dots; unused without a name
    std::optional<std::string> file_name;  // save requests
    Kind kind = Kind::file;

    static PickRequest file(std::string title, std::string filter_name, std::vector<std::string> extensions);
    static PickRequest files(std::optional<std::string> title, std::string filter_name,
                             std::vector<std::string> extensions);
    static PickRequest save(std::string title, std::string file_name, std::string filter_name,
                            std::vector<std::string> extensions);
    static PickRequest folder(std::string title);
};

// The dialogs whose titles and filters the platform layer owns, in this order.
struct FileDialogKind {
    enum class Kind : std::uint8_t {
        photos,
        photo,
        folder,
        folders,
        import_presets,
        track_log,
        import_curve_presets,
        export_presets,        // carries the suggested file name
        export_curve_presets,  // carries the suggested file name
    };
    Kind kind = Kind::photos;
    std::string file_name;

    bool operator==(const FileDialogKind&) const = default;
};

namespace detail {
struct PathCell {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<PathList> paths;
    bool sent = false;
    bool sender_gone = false;
    bool receiver_gone = false;
};
}  // namespace detail

// The sending end: one list, once. Dropping it unsent tells the receiver no answer comes.
class PathSender {
public:
    explicit PathSender(std::shared_ptr<detail::PathCell> cell) : cell_(std::move(cell)) {}
    PathSender(PathSender&&) noexcept = default;
    PathSender& operator=(PathSender&&) noexcept;
    PathSender(const PathSender&) = delete;
    ~PathSender();
    // False when the receiving end is gone (the list is dropped) or a list was sent already.
    bool send(PathList paths);

private:
    void close();
    std::shared_ptr<detail::PathCell> cell_;
};

class PathReceiver {
public:
    struct Waiting {};
    struct Gone {};  // the sender ended without an answer
    using Polled = std::variant<Waiting, Gone, PathList>;

    explicit PathReceiver(std::shared_ptr<detail::PathCell> cell) : cell_(std::move(cell)) {}
    PathReceiver(PathReceiver&&) noexcept = default;
    PathReceiver& operator=(PathReceiver&&) noexcept;
    PathReceiver(const PathReceiver&) = delete;
    ~PathReceiver();

    // Never waits.
    Polled poll();
    // Waits until the answer arrives, the sender is gone, or `limit` passed.
    Polled wait_for(std::chrono::milliseconds limit);

private:
    Polled take(std::unique_lock<std::mutex>& lock);
    void close();
    std::shared_ptr<detail::PathCell> cell_;
};

std::pair<PathSender, PathReceiver> path_channel();

}  // namespace zorva::ui
