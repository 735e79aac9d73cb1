#pragma once
// Model files fetched in the background, one record per model id: each transfer runs on a
// detached thread of its own into the staging folder ".downloads" of the models folder, shows
// in the activity list with a byte counter and a cancel button, and publishes its state for
// the UI thread to poll. A manager never installs anything: a finished file stays Done until
// its owner records what became of it.
//
// One design serves the face and the denoise models (face_download.h, model_download.h);
// `Traits` names the download record, the states and what differs.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/engine/session/activity.h"
#include "zorva/fetch/download.h"

namespace zorva::engine::downloads {

struct Running {
    std::uint64_t bytes = 0;  // never above total
    std::uint64_t total = 0;
    friend bool operator==(const Running&, const Running&) = default;
};
struct Done {
    std::filesystem::path path;  // the staged, verified file
    std::string sha256;
    friend bool operator==(const Done&, const Done&) = default;
};
struct Installing {
    friend bool operator==(const Installing&, const Installing&) = default;
};
struct Installed {
    friend bool operator==(const Installed&, const Installed&) = default;
};
struct Failed {
    std::string message;  // for the user
    friend bool operator==(const Failed&, const Failed&) = default;
};
struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
};

// "running", "done", "installing", "installed", "failed", "cancelled".
template <class State>
std::string_view word(const State& state) {
    return std::visit(
        []<class S>(const S&) -> std::string_view {
            if constexpr (std::is_same_v<S, Running>) return "running";
            else if constexpr (std::is_same_v<S, Done>) return "done";
            else if constexpr (std::is_same_v<S, Installing>) return "installing";
            else if constexpr (std::is_same_v<S, Installed>) return "installed";
            else if constexpr (std::is_same_v<S, Failed>) return "failed";
            else return "cancelled";
        },
        state);
}

// What a download is, whichever record it came from.
struct Wanted {
    std::string id;
    std::string source;  // the mirror base or the full address, as the transfer takes it
    std::string file;
    std::string sha256;
    std::uint64_t size = 0;
};

// One file fetched into `folder` from `source`, the downloader's way.
using Transfer = std::function<std::expected<void, fetch::DownloadError>(
    const fetch::FileSpec& file, const std::string& source, const std::filesystem::path& folder,
    const fetch::Options& options, const std::atomic<bool>& cancel, const fetch::ProgressCallback& progress)>;

// The connection limits of every model transfer.
fetch::Options transfer_options();

// The text of a failed transfer for the user.
std::string failure_message(const fetch::DownloadError& error);

template <class Traits>
class Manager {
public:
    using State = typename Traits::State;
    using Record = typename Traits::Record;

    // One download's record, shared by the manager and its thread.
    class Shared {
    public:
        Shared(State state, std::optional<TaskHandle> entry)
            : cancel_(std::make_shared<std::atomic<bool>>(false)), state_(std::move(state)), entry_(std::move(entry)) {}
        Shared(CancelFlag cancel, State state, std::optional<TaskHandle> entry)
            : cancel_(std::move(cancel)), state_(std::move(state)), entry_(std::move(entry)) {}

        State get() const {
            std::lock_guard guard(lock_);
            return state_;
        }
        // A Running state also sets the activity entry's counters (done capped at total).
        void set(State state);
        const CancelFlag& cancel_flag() const { return cancel_; }
        bool has_entry() const { return entry_.has_value(); }

    private:
        CancelFlag cancel_;
        mutable std::mutex lock_;
        State state_;
        std::optional<TaskHandle> entry_;
    };

    struct Finished {
        std::string id;
        std::filesystem::path path;
        std::string sha256;
        friend bool operator==(const Finished&, const Finished&) = default;
    };

    // `transfer` runs every download; empty: the downloader's own.
    explicit Manager(Transfer transfer = {});
    Manager(Manager&& other) noexcept;
    Manager& operator=(Manager&& other) noexcept;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
    // Raises every cancel flag and waits up to about a second for the transfers to end.
    ~Manager();

    // Starts the transfer on its own thread and returns at once; `detail` is the activity
    // entry's detail line. Errors: "that model is already downloading" (invalid), "could not
    // create the download folder: {}" (the system's kind), "could not start the download: {}".
    std::expected<void, base::ErrorCause> start(const Record& download, const std::filesystem::path& models_dir,
                                                const Activity& activity, std::string_view detail);
    void set_outcome(const std::string& id, State state);
    // Cancels a running transfer, or forgets a record that is not (deleting a staged file);
    // false without a record.
    bool discard(const std::string& id);
    bool running() const;
    // The Done records, by id in byte order.
    std::vector<Finished> finished() const;
    // Every record but the cancelled ones, by id in byte order.
    std::vector<std::pair<std::string, State>> snapshot() const;
    // Forgets the Done records of a staged file that was installed, deleting nothing.
    void staged_file_used(const std::filesystem::path& path)
        requires Traits::STAGED_FILE_USED;

    // The record of an id, for tests and the finishing steps.
    std::shared_ptr<Shared> record(const std::string& id) const;

private:
    void drop();

    Transfer transfer_;
    std::unordered_map<std::string, std::shared_ptr<Shared>> records_;
};

}  // namespace zorva::engine::downloads
