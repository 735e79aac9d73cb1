#pragma once
// The SAM 3 model download: one "sam3-download" thread fetching the model's files into the
// model folder, with progress in an activity row and in a record the UI reads every frame
// without waiting, and a cancel flag the fetch polls.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/engine/session/activity.h"
#include "zorva/fetch/download.h"
#include "zorva/json/describe.h"

namespace zorva::engine::segment {

// Where the download stands, as the model status shows it.
struct DownloadStatus {
    bool running = false;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::string file;
    std::optional<std::string> error;
    bool cancelled = false;
    bool finished = false;
    friend bool operator==(const DownloadStatus&, const DownloadStatus&) = default;
};

constexpr auto json_record(std::type_identity<DownloadStatus>) {
    return json::record("DownloadStatus", json::field("running", &DownloadStatus::running),
                        json::field("done", &DownloadStatus::done), json::field("total", &DownloadStatus::total),
                        json::field("file", &DownloadStatus::file), json::field("error", &DownloadStatus::error),
                        json::field("cancelled", &DownloadStatus::cancelled),
                        json::field("finished", &DownloadStatus::finished));
}

}  // namespace zorva::engine::segment

namespace zorva::engine::segment::download {

// The record's texts, changed together under its lock.
struct Text {
    std::string file;  // the file being fetched
    std::optional<std::string> error;
    bool cancelled = false;
    friend bool operator==(const Text&, const Text&) = default;
};

// One download's record, shared by the downloader and its thread.
struct Shared {
    CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    std::mutex lock;  // over `text`
    Text text;
    std::atomic<bool> running{false};   // from start until the thread has ended
    std::atomic<bool> finished{false};  // the last download completed without error
};

// The model's files as the download asks for them: each one's exact size and size limit, and
// its published digest when this build knows it.
std::vector<fetch::FileSpec> model_files();
// The connection limits and the token variable of the model download.
fetch::Options model_options();

class Downloader {
public:
    Downloader();
    Downloader(Downloader&&) noexcept;
    Downloader& operator=(Downloader&&) noexcept;
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;
    // Raises the cancel flag and waits for the thread, which looks at it every 250 ms.
    ~Downloader();

    // Starts fetching `files` from `mirrors` into `folder` on the download thread: true; false
    // when a download is running already (nothing changes). Error: "could not start the
    // download: {}".
    std::expected<bool, base::ErrorCause> start(std::vector<fetch::FileSpec> files, std::vector<std::string> mirrors,
                                                std::filesystem::path folder, fetch::Options options,
                                                const Activity& activity, std::string_view label);
    // Never waits: texts the thread is changing right now come from the last copy taken.
    DownloadStatus status() const;

    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

private:
    struct Last {
        std::mutex lock;
        Text text;
    };
    void stop();

    std::unique_ptr<Last> last_ = std::make_unique<Last>();
    std::thread thread_;
};

}  // namespace zorva::engine::segment::download
