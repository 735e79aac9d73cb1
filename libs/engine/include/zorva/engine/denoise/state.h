#pragma once
// What the session keeps of AI denoise between frames, and the records a denoise job and the
// background model install share with it. The state is the UI thread's; a JobSpec moves to a
// worker, sharing only its slot, loader, reader and progress record, which are made for that.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/denoise_core/manifest/known.h"
#include "zorva/denoise_core/manifest/manifest.h"
#include "zorva/engine/denoise/settings.h"
#include "zorva/engine/downloads/model_download.h"
#include "zorva/engine/session/activity.h"
#include "zorva/preview/channel.h"

namespace zorva::denoise_core::run {
class TileRunner;
}

namespace zorva::engine::denoise {

using catalog::model::PhotoId;
using denoise_core::manifest::DenoiserManifest;

// A denoise model loaded by the engine, shared between the state, the jobs and the commands.
class Model {
public:
    virtual ~Model() = default;
    // A tile runner for the choice and the number of tiles to run at once.
    virtual std::pair<std::shared_ptr<const denoise_core::run::TileRunner>, std::uint32_t> runner(
        RunOn run_on, std::uint32_t threads) const = 0;
    virtual std::expected<nlohmann::json, base::ErrorCause> self_test(RunOn run_on) const = 0;
    // The working memory of one tile.
    virtual std::uint64_t bytes_per_tile() const = 0;
    // Where tiles run, as a JSON object.
    virtual nlohmann::json device(RunOn run_on) const = 0;
};

// Loads a model file with its description.
using Loader = std::function<std::expected<std::shared_ptr<Model>, base::ErrorCause>(const std::filesystem::path& model,
                                                                                       const DenoiserManifest& manifest)>;
// The media cache's whole-file reader.
using Reader = std::function<std::expected<std::string, base::ErrorCause>(const std::string& path)>;

// The loaded model of one choice; empty until first loaded.
struct ModelSlot {
    std::mutex lock;
    std::shared_ptr<Model> model;
};

// The chosen installed model. Choosing another gives a new, empty slot, so a model loaded for
// the old choice is never used for the new one.
struct Active {
    DenoiserManifest manifest;
    std::string id;
    std::filesystem::path model;
    std::string fingerprint;
    std::shared_ptr<ModelSlot> slot = std::make_shared<ModelSlot>();
};

// Written by the worker, read by the session; no lock.
struct JobProgress {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};  // 0 until known
    std::atomic<bool> cancel{false};
};

struct Outcome {
    struct Done {};
    struct Failed {
        std::string why;
        bool unsupported = false;
    };
    struct Cancelled {};
    std::variant<Done, Failed, Cancelled> how;
};

struct Running {
    std::string key;
    std::filesystem::path product;
    std::chrono::steady_clock::time_point started;
    std::shared_ptr<JobProgress> progress = std::make_shared<JobProgress>();
    struct OutcomeSlot {
        std::mutex lock;
        std::optional<Outcome> outcome;
    };
    std::shared_ptr<OutcomeSlot> outcome = std::make_shared<OutcomeSlot>();
    PhotoId photo;
};

// A photo's last failure; it counts only while the photo's product key is still `key`.
struct Failure {
    std::string key;
    std::string why;
    bool unsupported = false;  // the photo can never be denoised
};

// The one background model install: its thread sends exactly one result.
struct InstallJob {
    using Result = std::expected<std::pair<nlohmann::json, std::shared_ptr<Model>>, base::ErrorCause>;
    preview::channel::Receiver<Result> receiver;
    std::string id;  // "local-install" for a picked file, else the download's id
    bool activate = false;
    std::weak_ptr<const void> worker;  // expires when the install thread has ended
};

// The known-model table as the model commands see it: the program's own unless entries are given.
struct KnownTable {
    std::optional<std::vector<denoise_core::known::Known>> entries;

    std::optional<denoise_core::known::Known> find(std::string_view id) const;
    // An entry whose description names this digest.
    std::optional<denoise_core::known::Known> by_sha256(std::string_view sha256) const;
    // An entry whose download is the file of this digest.
    std::optional<denoise_core::known::Known> by_download_sha256(std::string_view sha256) const;
};

// What the model install consults that a test replaces.
struct InstallSeams {
    KnownTable known;
    // Renames the checked part file to the model file; none: a rename that never replaces a
    // model put there meanwhile.
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error)>
        rename;
};

// Everything one worker needs to make one photo's denoised picture.
struct JobSpec {
    DenoiserManifest manifest;
    std::string source;
    std::filesystem::path product;
    std::string key;
    std::filesystem::path model;
    std::shared_ptr<ModelSlot> slot;
    std::shared_ptr<const Loader> loader;
    std::shared_ptr<const Reader> reader;  // none: the file system is read directly
    std::uint32_t threads = 1;             // 0 counts as 1
    RunOn run_on = RunOn::Auto;
};

struct State {
    // Loads models with default_loader.
    State();
    State(State&&) noexcept = default;
    State& operator=(State&& other) noexcept;
    // Asks a running job to stop: its result is never taken in.
    ~State();

    std::optional<Active> active;
    std::optional<InstallJob> install;
    std::deque<PhotoId> queue;  // front first
    std::optional<std::filesystem::path> models_dir;
    Settings settings;
    std::optional<Running> running;
    // None forces the next re-read of the settings and installed models.
    std::optional<std::chrono::steady_clock::time_point> refreshed_at;
    std::optional<std::pair<std::uint64_t, std::chrono::steady_clock::time_point>> reindexed_at;
    bool reindex_due = true;
    model_download::Downloads downloads;
    std::shared_ptr<const Loader> loader;
    std::shared_ptr<const InstallSeams> seams = std::make_shared<const InstallSeams>();
    std::map<PhotoId, Failure> failures;
    std::uint64_t generation = 0;
    std::uint64_t made = 0;
    std::optional<TaskGuard> task;
    // Starts a job's body on its own thread, or gives the system's text; none: the detached
    // thread "denoise" with its 16 MiB stack (tests make it fail).
    std::function<std::expected<void, base::ErrorCause>(std::function<void()> body)> start_thread;

    // Another library was opened: its running job, queue and failures are dropped.
    void library_changed();
    // Stops the running job, if any, and forgets it.
    void drop_running();
};

}  // namespace zorva::engine::denoise
