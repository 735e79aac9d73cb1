#pragma once
// The session's hand-overs to Apple Photos: one runs at a time, each has a number and a JSON
// status, runs in the foreground or on an "apple-photos" thread with an activity row, and a
// background one is announced to the UI once. An export reserves its hand-over before it
// writes anything and hands its written files over at the end; a reservation dropped unused
// ends its hand-over as skipped.
//
// Lock order: the registry's lock, then a hand-over's own lock.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/engine/activity.h"
#include "zorva/engine/apple_photos/runner.h"
#include "zorva/json/boxed.h"

namespace zorva::engine::apple_photos {

inline constexpr std::string_view NOT_CONNECTED =
    "Apple Photos isn't connected in this session (it is in the desktop app and zorva-cli)";
inline constexpr std::string_view STOPPED_UNEXPECTEDLY = "Adding to Apple Photos stopped unexpectedly.";

struct Done {
    Imported imported;
};
struct Failed {
    std::string message;
};
struct Skipped {
    std::string reason;
    bool cancelled = false;
};
using Outcome = std::variant<Done, Failed, Skipped>;

class ImportJob {
public:
    ImportJob(std::optional<std::string> album, std::uint64_t job, std::uint64_t requested, bool exporting);

    const std::optional<std::string>& album() const { return album_; }
    std::uint64_t job() const { return job_; }
    std::uint64_t requested() const { return requested_.load(); }
    bool exporting() const { return exporting_.load(); }
    bool quiet() const { return quiet_.load(); }

    // The first outcome wins; either way the hand-over is no longer reserved by an export.
    void finish(Outcome outcome);
    std::optional<Outcome> outcome() const;
    bool finished() const;
    // True once, for a hand-over that is not quiet and has ended.
    bool take_announcement();
    // Keys in byte order.
    nlohmann::json json() const;

    void set_requested(std::uint64_t n) { requested_.store(n); }
    void set_exporting(bool on) { exporting_.store(on); }
    void set_quiet(bool on) { quiet_.store(on); }

private:
    std::optional<std::string> album_;
    std::uint64_t job_;
    std::atomic<std::uint64_t> requested_;
    mutable std::mutex lock_;  // the outcome
    std::optional<Outcome> outcome_;
    std::atomic<bool> exporting_;
    std::atomic<bool> quiet_{true};
    std::atomic<bool> announced_{false};
};

class Reservation;

// A shared handle: copies see the same hand-overs.
class Imports {
public:
    static constexpr std::size_t KEPT = 32;

    Imports();

    std::vector<std::shared_ptr<ImportJob>> all() const;
    std::shared_ptr<ImportJob> get(std::uint64_t job) const;
    // Refused while any hand-over has no outcome yet; a refusal uses no number.
    std::expected<std::shared_ptr<ImportJob>, base::ErrorCause> begin(std::uint64_t requested, std::string_view album,
                                                                 bool exporting);
    std::expected<Reservation, base::ErrorCause> reserve(std::shared_ptr<const PhotosRunner> runner,
                                                    std::string_view album);

private:
    struct State;
    std::shared_ptr<State> state_;
};

class Reservation {
public:
    struct Ready {
        std::shared_ptr<ImportJob> job;
        std::vector<std::string> paths;
    };
    struct Closed {
        json::Boxed answer;
    };

    Reservation(std::string album, std::shared_ptr<const PhotosRunner> runner, std::shared_ptr<ImportJob> job);
    Reservation(Reservation&&) noexcept = default;
    Reservation& operator=(Reservation&&) noexcept;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    // A hand-over never taken ends skipped.
    ~Reservation();

    const std::string& album() const { return album_; }
    const std::shared_ptr<ImportJob>& job() const { return job_; }
    void set_activity(Activity activity) { activity_ = std::move(activity); }

    // `files`: the export's result entries; those with a text "path" are handed over.
    std::variant<Ready, Closed> take(const nlohmann::json& files, bool cancelled);
    // In the calling thread, quietly; the answer holds the outcome.
    nlohmann::json run(const nlohmann::json& files, bool cancelled);
    // On an "apple-photos" thread with an activity row; answers at once.
    nlohmann::json start(const nlohmann::json& files);

private:
    void end_unused();

    std::string album_;
    std::shared_ptr<const PhotosRunner> runner_;
    std::shared_ptr<ImportJob> job_;
    std::optional<Activity> activity_;
};

// A hand-over by command: checked, registered, then launched.
std::expected<std::shared_ptr<ImportJob>, base::ErrorCause> import_job(const std::shared_ptr<const PhotosRunner>& runner,
                                                                  Imports& imports, std::vector<std::string> paths,
                                                                  std::string_view album, bool background,
                                                                  const Activity* activity);
void launch(const std::shared_ptr<const PhotosRunner>& runner, const std::shared_ptr<ImportJob>& job,
            std::vector<std::string> paths, std::string album, bool background, std::optional<TaskGuard> task);
// Runs the hand-over to its end under the panic guard and stores its outcome.
void run_to_completion(const PhotosRunner& runner, ImportJob& job, const std::vector<std::string>& paths,
                       const std::string& album);

}  // namespace zorva::engine::apple_photos
