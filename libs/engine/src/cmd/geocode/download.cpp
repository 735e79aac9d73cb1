// The place-name download: a thread of its own fetches the cities archive, unpacks and counts
// it, then keeps the optional division and country files and, last, the cities file, each
// replaced atomically, so that a crash or a full disk leaves the earlier dataset readable.

#include <chrono>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/base/shutdown_gate.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/engine/geocode/place_names.h"
#include "zorva/engine/session.h"
#include "zorva/fetch/download.h"
#include "zorva/fsx/read.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/geocode/geonames.h"
#include "zorva/geocode/unzip.h"

namespace zorva::engine::cmd::geocode::download {
namespace {

namespace fs = std::filesystem;
namespace gc = zorva::geocode;

// Checks a request, claims the shared `running` flag and hands the work to a thread that outlives
// the call. `start` returns once that thread is launched, so its JSON says only that the download
// began. Progress travels through the task guard, and the final outcome goes into the shared
// record under its lock. The flag is claimed before the thread exists and given back by the thread
// when it stores its outcome, or by `start` when the launch fails; code added in between must keep
// that true.
constexpr std::string_view ID = "metadata.downloadPlaceNames";
constexpr std::string_view LOG_TARGET = "zorva_engine::cmd::geocode::download";
constexpr std::string_view ARCHIVE = "cities15000.zip";
// 64 MiB, or 67,108,864 bytes. It is handed to the fetch and also limits the reads back from
// staging; the unpacked cities text has a limit of its own.
constexpr std::uint64_t MAX_FILE_BYTES = std::uint64_t{64} << 20;

// A nonzero code is looked up as an errno value for the system's wording; with code 0 there is
// nothing to look up, so the error's own message is used.
std::string system_text(const fsx::IoError& error) {
    return error.code() != 0 ? std::error_code(error.code(), std::generic_category()).message() : error.message();
}

// "https://", or "http://127.0.0.1" followed by the end, "/" or ":".
bool usable_base(std::string_view base) {
    // The comparison is exact, so a scheme written in capitals is refused.
    if (base.starts_with("https://")) return true;
    constexpr std::string_view LOOPBACK = "http://127.0.0.1";
    if (!base.starts_with(LOOPBACK)) return false;
    const auto rest = base.substr(LOOPBACK.size());
    // Without this test a longer host name that merely begins with the address would match: a rest
    // of ".example" starts with a dot and is refused, while ":8080/" is accepted.
    return rest.empty() || rest.front() == '/' || rest.front() == ':';
}

// One file of the dump into the staging folder, from nothing.
std::optional<std::string> get(std::string_view name, std::string_view base, const std::atomic<bool>& cancel,
                               const fs::path& staging, TaskGuard& task) {
    std::error_code ignored;
    // A file that is not there is no error for `remove`; other failures are ignored too and left
    // for the download to run into.
    fs::remove(staging / name, ignored);
    const fetch::FileSpec spec{std::string(name), std::nullopt, MAX_FILE_BYTES, std::nullopt};
    fetch::Options options;
    options.connect_timeout = std::chrono::seconds(15);
    options.read_timeout = std::chrono::seconds(30);
    options.attempts = 3;
    // The total is raised to at least the bytes done, so progress cannot pass the end: 500 done
    // with a total of 0 is shown as 500 of 500.
    const auto progress = [&task](const fetch::Progress& p) { task.progress(p.done, std::max(p.done, p.total)); };
    // Base and name are joined as they stand, so the base has to bring its own trailing slash.
    auto got = fetch::download_url(spec, std::string(base) + std::string(name), staging, options, cancel, progress);
    if (!got) return got.error().message();
    return std::nullopt;
}

// The flag and the outcome change under one lock, so a reader that holds it cannot see a finished
// run without its result. `last` takes a copy first because `pending` takes the value by move.
void outcome_of(DownloadShared& shared, PlaceNamesOutcome outcome) {
    std::lock_guard hold(shared.lock);
    shared.running = false;
    shared.last = outcome;
    shared.pending = std::move(outcome);
}

}  // namespace

// The alternative held is the verdict: a place count for success, a text for failure. Failing to
// fetch or read one of the two optional files is only logged, but failing to write one ends the
// run before the cities file is replaced.
std::variant<std::uint64_t, std::string> run(std::string_view base, const fs::path& dataset,
                                             const std::atomic<bool>& cancel, TaskGuard& task) {
    // Staging lies inside the dataset folder, so creating it also creates a dataset folder that
    // does not exist yet.
    const fs::path staging = dataset / ".download";
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) return fmt::format("could not create {}: {}", staging.string(), ec.message());
    if (auto failed = get(ARCHIVE, base, cancel, staging, task)) return std::move(*failed);
    auto archive = fsx::read_regular(staging / ARCHIVE, MAX_FILE_BYTES);
    if (!archive) return system_text(archive.error());
    auto cities = gc::unzip::extract(*archive, gc::CITIES_FILE, gc::MAX_CITIES_BYTES);
    if (!cities) return cities.error().message();
    // Nothing below needs the packed bytes. `clear` alone would keep the capacity, so the shrink
    // asks for the memory back before the text is parsed.
    archive->clear();
    archive->shrink_to_fit();
    // Parsed only for the count; the raw text is what gets saved. A count of 0 stops here, so an
    // archive without places cannot replace a usable cities file.
    const std::uint64_t places = gc::GeoNames::parse(*cities).size();
    if (places == 0) return std::string("the downloaded place list is empty");
    fs::remove(staging / ARCHIVE, ec);

    for (const auto name : {gc::DIVISIONS_FILE, gc::COUNTRIES_FILE}) {
        if (auto failed = get(name, base, cancel, staging, task)) {
            base::log::warn(LOG_TARGET, fmt::format("place names: {}: {}", name, *failed));
        } else if (auto bytes = fsx::read_regular(staging / name, MAX_FILE_BYTES); !bytes) {
            base::log::warn(LOG_TARGET, fmt::format("place names: {}: {}", name, system_text(bytes.error())));
        } else if (auto saved = fsx::replace(dataset / name, *bytes); !saved) {
            return fmt::format("could not save {}: {}", name, system_text(saved.error()));
        }
        // Also reached after a failed fetch or read, so no partial optional file stays behind in
        // staging.
        fs::remove(staging / name, ec);
    }
    if (auto saved = fsx::replace(dataset / gc::CITIES_FILE, *cities); !saved)
        return fmt::format("could not save {}: {}", gc::CITIES_FILE, system_text(saved.error()));
    // Tidying only: if the folder cannot be examined or still holds something, it stays, and the
    // run counts as a success all the same.
    if (fs::is_empty(staging, ec) && !ec) fs::remove(staging, ec);
    return places;
}

// The checks on folder and base come before the claim, so a request they refuse leaves the shared
// state as it was.
Outcome start(Session& session, const nlohmann::json& params) {
    const auto dataset = dataset_dir(params);
    if (!dataset) return std::unexpected(bad(ID, "no settings folder: give `dataset`"));
    // The path goes into the JSON answer at the end, and the JSON library cannot write out text
    // that is not valid UTF-8.
    if (!base::is_valid_utf8(dataset->native()))
        return std::unexpected(bad(ID, "the place names folder's name is not valid UTF-8 text"));
    const auto given = str_param(params, "base");
    const std::string base_address(given ? *given : DEFAULT_BASE);
    if (!usable_base(base_address)) return std::unexpected(bad(ID, "`base` must be an https:// address"));
    // A folder named by the caller may be neither the library's nor the settings folder.
    if (str_param(params, "dataset")) {
        const WriteChecks checks(session);
        if (auto refused = checks.check_write_folder(dataset->native())) return std::unexpected(bad(ID, *refused));
        // These are the names `run` replaces inside the folder, so each is checked as a target
        // besides the folder itself.
        for (const auto name : {gc::CITIES_FILE, gc::DIVISIONS_FILE, gc::COUNTRIES_FILE})
            if (auto refused = checks.check_write_target((*dataset / name).native()))
                return std::unexpected(bad(ID, *refused));
    }
    auto shared = session.place_names.shared;
    {
        // Test and claim share one lock; with two separate locks, two calls could both find the
        // flag clear and start.
        std::lock_guard hold(shared->lock);
        if (shared->running) return std::unexpected(bad(ID, "the place names are already downloading"));
        shared->running = true;
    }
    // Shared ownership, because the task's cancel handle and the thread both use the flag and
    // either may let go first.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    TaskGuard task = session.activity.start("download", "Downloading place names", Cancel::shared(cancel));
    task.set_unit(Unit::bytes);
    task.detail("GeoNames");
    // The thread gets its own copies of the address and folder, since `run` takes them by
    // reference or view and the call's locals are gone by then. The session is not captured.
    auto body = [base_address, folder = *dataset, task = std::move(task), cancel, shared]() mutable {
        std::optional<std::variant<std::uint64_t, std::string>> result;
        // An exception leaves `result` empty, which becomes the "stopped unexpectedly" outcome
        // below, so the outcome is stored and `running` cleared in that case too.
        try {
            result = run(base_address, folder, *cancel, task);
        } catch (...) {
        }
        PlaceNamesOutcome outcome;
        // A count is tested before the cancel flag: a cancel that comes after the data was saved
        // still ends as `Done`.
        if (result && std::holds_alternative<std::uint64_t>(*result))
            outcome = Done{std::get<std::uint64_t>(*result)};
        else if (cancel->load())
            outcome = Cancelled{};
        else if (!result)
            outcome = Failed{"The place names download stopped unexpectedly. Try again."};
        else
            outcome = Failed{"Could not download the place names: " + std::get<std::string>(*result) +
                             ". Check the connection and try again."};
        // `failed` points into `outcome`, so it is logged before the next line moves the outcome
        // away.
        if (const auto* failed = std::get_if<Failed>(&outcome)) base::log::warn(LOG_TARGET, failed->message);
        outcome_of(*shared, std::move(outcome));
        // Moving the guard into a local ends it here, after the outcome is stored, and not
        // whenever the lambda object happens to be destroyed.
        TaskGuard done = std::move(task);
    };
    try {
        // A refused launch is turned into the same exception type as a failed one, so a single
        // handler covers both.
        if (!base::start_detached(session.long_threads, "place-names-download", std::move(body)))
            throw std::system_error(std::make_error_code(std::errc::operation_canceled));
    } catch (const std::system_error& e) {
        std::lock_guard hold(shared->lock);
        // The body will not run, so the claim is undone here; otherwise later requests would be
        // told that a download is in progress.
        shared->running = false;
        return std::unexpected(bad(ID, std::string("could not start the download: ") + e.code().message()));
    }
    return nlohmann::json{{"started", true}, {"path", dataset->native()}, {"attribution", ATTRIBUTION}};
}

}  // namespace zorva::engine::cmd::geocode::download
