// Where a loaded network runs each photo's tiles: the processor always, the card once set up
// and fast enough, the remote server when it is faster still.

#include "zorva/engine/denoise/network.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/base/processors.h"
#include "denoise/reasons.h"

namespace zorva::engine::denoise {

namespace {

// Decides where tiles run and falls back to the processor when the card or server lets a tile
// down. runner() settles the choice for a photo and stores it in card_chosen_ and the remote
// side's in_use_; run() reads both for each tile, trying server, card and processor in that order.
// Wrong card answers are counted in fell_back_, and enough of them retire the card. device()
// reports the choice without waiting for any set-up, and loaded() supplies a job's model, from its
// shared slot when that is filled.
constexpr std::string_view DENOISE_LOG = "zorva_engine::denoise";
constexpr std::uint64_t WRONG_TILES_LIMIT = 3;
constexpr std::uint32_t CARD_LANES = 4;

// The reasons a later load may well get past: a set-up that never ended or took too long.
bool worth_retrying(const std::string& reason) {
    // The match is on the message text, so rewording one of these reasons where it is produced
    // would silently turn its retry off.
    return reason == "Kelvara Zorva closed while it was setting up the graphics card for AI Denoise last time" ||
           reason == "the graphics card is still setting up from before (it took too long)" ||
           reason.starts_with("setting up the graphics card took longer than");
}

// Four fifths of the processor's threads, 1 to 16.
std::uint32_t default_threads() {
    // Integer arithmetic: 10 processors give 8 threads, 1 gives 0 and is raised to 1, and 32 give
    // 25 and are cut to 16.
    const unsigned parallelism = base::usable_processors();
    return std::clamp<std::uint32_t>(parallelism * 4 / 5, 1, 16);
}

// The processor's time per tile with n threads sharing it.
double cpu_share_ms(double cpu_ms, std::uint32_t n) {
    // Each thread after the first counts as half a processor: 900 ms with 5 threads is 900 / 3 =
    // 300 ms. The test on n keeps 0 from wrapping around in the unsigned subtraction.
    return cpu_ms / (1.0 + static_cast<double>(n > 0 ? n - 1 : 0) / 2.0);
}

}  // namespace

// tile_ reads the manifest through cpu_ because the parameter has been moved from by then, so cpu_
// has to be declared before tile_ in the class.
Network::Network(::zorva::denoise::cpu::CpuRunner cpu, std::filesystem::path model, std::unique_ptr<RemoteSide> remote,
                 CardSetUp set_up)
    : cpu_(std::move(cpu)),
      model_(std::move(model)),
      remote_(std::move(remote)),
      tile_(cpu_.manifest().tile),
      set_up_(std::move(set_up)) {}

// The processor's runner is the one part that must load. The network has to be owned by a
// shared_ptr, since runner() calls shared_from_this().
std::expected<std::shared_ptr<Network>, base::ErrorCause> network(const std::filesystem::path& model,
                                                                   const DenoiserManifest& manifest,
                                                                   std::unique_ptr<RemoteSide> remote, CardSetUp set_up) {
    auto cpu = ::zorva::denoise::cpu::CpuRunner::load(model, manifest);
    if (!cpu) return std::unexpected(base::ErrorCause::of(cpu.error()));
    return std::shared_ptr<Network>(new Network(std::move(*cpu), model, std::move(remote), std::move(set_up)));
}

std::expected<const GpuSide*, base::ErrorCause> Network::card(bool wait) const {
    const auto* cell = gpu_.get(wait, [this] {
        auto made = make_gpu();
        if (!made) base::log::info(DENOISE_LOG, "denoise: running on the CPU (" + made.error().message + ")");
        return made;
    });
    if (!cell) return std::unexpected(not_used("the graphics card is not set up yet"));
    if (!*cell) return std::unexpected(cell->error());
    const GpuSide& side = **cell;
    // Asked on each call and not only at set-up, so a card that breaks in the middle of a photo is
    // dropped from the next tile on.
    if (set_up_.card.broken)
        if (const auto why = set_up_.card.broken())
            return std::unexpected(not_used("the graphics card stopped working (" + *why + ")"));
    if (fell_back_.load() >= WRONG_TILES_LIMIT)
        return std::unexpected(not_used(fmt::format("{} got {} tiles wrong", side.adapter, WRONG_TILES_LIMIT)));
    return &side;
}

std::expected<const GpuSide*, base::ErrorCause> pick_card(RunOn run_on, const GpuSide& side, std::uint32_t threads) {
    if (run_on == RunOn::Cpu) return std::unexpected(not_used("the processor is chosen in Settings"));
    // Only Auto compares speeds. A card at 200 ms beats a 900 ms processor with 5 threads (300 ms)
    // but loses to 9 threads (180 ms). A tie keeps the card, and a card time that is not finite
    // loses.
    if (run_on == RunOn::Auto && (!std::isfinite(side.card_ms) || side.card_ms > cpu_share_ms(side.cpu_ms, threads)))
        return std::unexpected(not_used("it is faster than " + side.adapter + " on this computer"));
    return &side;
}

std::expected<const GpuSide*, base::ErrorCause> Network::choose(RunOn run_on, std::uint32_t threads, bool wait) const {
    // Returns before card() is reached, so choosing the processor never starts the card's set-up.
    if (run_on == RunOn::Cpu) return std::unexpected(not_used("the processor is chosen in Settings"));
    auto side = card(wait);
    if (!side) return side;
    return pick_card(run_on, **side, threads);
}

std::pair<std::shared_ptr<const TileRunner>, std::uint32_t> Network::runner(RunOn run_on, std::uint32_t threads) const {
    const std::uint32_t n = std::max<std::uint32_t>(threads, 1);
    threads_.store(n);
    const bool ok = choose(run_on, n, true).has_value();
    const std::uint32_t parallel = ok ? std::min(n, CARD_LANES) : n;
    card_chosen_.store(ok);

    if (remote_) {
        // Infinity stands for an unknown local time: when the card's set-up left no measurements,
        // any finite server time wins.
        double local_ms = std::numeric_limits<double>::infinity();
        if (const auto* cell = gpu_.peek(); cell && *cell) local_ms = ok ? (*cell)->card_ms : cpu_share_ms((*cell)->cpu_ms, n);
        const bool client_usable = remote_->usable(true).has_value();
        bool use = false;
        if (const auto* server = remote_->server_.peek(); server && *server && client_usable) {
            // The lock guards slower_, the pair of times that device() reads to report why the
            // server is idle.
            std::lock_guard held(remote_->slower_lock_);
            if ((*server)->remote_ms < local_ms) {
                remote_->slower_.reset();
                use = true;
            } else {
                remote_->slower_.emplace((*server)->remote_ms, local_ms);
            }
        }
        remote_->in_use_.store(use);
        // The server's tiles come on top of the local ones, so requests in flight do not take
        // lanes from the card or processor.
        if (use && remote_->usable(false))
            return {shared_from_this(),
                    parallel + static_cast<std::uint32_t>(::zorva::denoise::remote::IN_FLIGHT_LIMIT)};
    }
    if (ok) return {shared_from_this(), parallel};
    // An aliasing pointer: it hands out cpu_ itself, so tiles skip run() and its checks, yet it
    // shares ownership of the whole Network and keeps it alive.
    return {std::shared_ptr<const TileRunner>(shared_from_this(), &cpu_), parallel};
}

std::expected<std::vector<float>, denoise_core::run::Error> Network::run(std::span<const float> tile) const {
    if (remote_ && remote_->in_use_.load()) {
        if (auto client = remote_->usable(false)) {
            // No usable answer from the server is not an error for the caller; the tile just goes
            // on to the local choice below.
            if (auto answer = (*client)->try_run(tile); answer && *answer) return std::move(**answer);
        }
    }
    if (!card_chosen_.load()) return cpu_.run(tile);
    // Asked again for each tile without waiting, so once the card is broken or has reached the
    // limit of wrong tiles, the rest of the photo goes to the processor.
    const auto side = card(false);
    if (!side) return cpu_.run(tile);

    auto answer = (*side)->runner->run(tile);
    std::string wrong;
    if (!answer)
        wrong = answer.error().message();
    else if (!std::ranges::all_of(*answer, [](float v) { return std::isfinite(v); }))
        wrong = "numbers that are not finite";
    else
        return answer;
    // fetch_add returns the count before this tile, so among parallel tiles exactly one sees 0 and
    // one sees 2, and each warning is logged once.
    const std::uint64_t before = fell_back_.fetch_add(1);
    if (before == 0) base::log::warn(DENOISE_LOG, "denoise: a tile came back wrong from the GPU (" + wrong + "); the CPU runs it");
    if (before + 1 == WRONG_TILES_LIMIT)
        base::log::warn(DENOISE_LOG, fmt::format("denoise: the GPU got {} tiles wrong; the CPU does the rest", before + 1));
    // The same tile is run again here, so a bad card answer never reaches the picture.
    return cpu_.run(tile);
}

nlohmann::json Network::device(RunOn run_on) const {
    using nlohmann::json;
    const auto* cell = gpu_.peek();
    if (run_on != RunOn::Cpu && !cell) return json{{"kind", "pending"}};
    json out = json::object();
    // Zero means that runner() has not been called yet, so the speed comparison uses the default
    // thread count.
    const std::uint32_t stored = threads_.load();
    const auto chosen = choose(run_on, stored != 0 ? stored : default_threads(), false);
    if (chosen) {
        out["kind"] = "gpu";
        out["adapter"] = (*chosen)->adapter;
    } else {
        out["kind"] = "cpu";
        out["reason"] = chosen.error().message;
        out["retry"] = worth_retrying(chosen.error().message);
    }
    if (cell && *cell) {
        out["cardMs"] = (*cell)->card_ms;
        out["cpuMs"] = (*cell)->cpu_ms;
        out["fellBack"] = fell_back_.load();
    }
    if (remote_) {
        auto& client = remote_->client();
        json remote = {{"address", client.address()}};
        const auto* server = remote_->server_.peek();
        if (!server) {
            remote["state"] = "pending";
        } else if (!*server) {
            remote["state"] = "unavailable";
            remote["reason"] = server->error().message;
        } else {
            // Copied under the lock, so the rest of the report is built without holding it.
            std::optional<std::pair<double, double>> slower;
            {
                std::lock_guard held(remote_->slower_lock_);
                slower = remote_->slower_;
            }
            remote["device"] = (*server)->info.device;
            // The order sets the priority: an unhealthy client is reported as given up even when a
            // slower time is also on record.
            remote["state"] = !client.healthy() ? "given up"
                              : slower          ? "slower"
                              : remote_->in_use_.load() ? "used"
                                                        : "idle";
            remote["remoteMs"] = (*server)->remote_ms;
            remote["failures"] = client.failures();
            if (slower) remote["localMs"] = slower->second;
            if (auto last = client.last_error()) remote["lastError"] = *last;
        }
        out["remote"] = std::move(remote);
    }
    return out;
}

std::expected<nlohmann::json, base::ErrorCause> Network::self_test(RunOn run_on) const {
    const auto test = cpu_.self_test();
    if (!test.ok) {
        std::string failed;
        for (const auto& [what, passed] : test.checks) {
            if (passed) continue;
            // Joins the failures into one sentence, as in "it does not A, and does not B".
            failed += failed.empty() ? what : ", and does not " + what;
        }
        return std::unexpected(
            base::ErrorCause{base::ErrorKind::Invalid, "the model failed its self-test: it does not " + failed});
    }
    nlohmann::json value;
    try {
        value = ::zorva::denoise::cpu::to_value(test);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(base::ErrorCause{base::ErrorKind::Internal, e.what()});
    }
    // Waits for the card's set-up so that device() below does not answer "pending". The result is
    // dropped because device() gives the reason itself.
    if (run_on != RunOn::Cpu) (void)card(true);
    value["device"] = device(run_on);
    return value;
}

std::expected<std::shared_ptr<Model>, MakeError> loaded(const JobSpec& job) {
    if (job.slot) {
        // The lock is held for the look-up and again for the store, but not during the load, so
        // DenoiseFacts::device, which takes the same lock, does not have to wait for a model to
        // load.
        std::lock_guard held(job.slot->lock);
        if (job.slot->model) return job.slot->model;
    }
    constexpr std::string_view LEAD = "the denoise model could not be loaded: ";
    if (!job.loader || !*job.loader) return std::unexpected(MakeError::failed(std::string(LEAD) + "there is no model loader"));
    auto model = (*job.loader)(job.model, job.manifest);
    if (!model) return std::unexpected(MakeError::failed(std::string(LEAD) + model.error().message, model.error().kind));
    if (job.slot) {
        std::lock_guard held(job.slot->lock);
        job.slot->model = *model;
    }
    return *model;
}

}  // namespace zorva::engine::denoise
