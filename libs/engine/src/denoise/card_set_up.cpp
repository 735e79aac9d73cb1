// Setting the graphics card up for one loaded network: under its marker, on a thread of its
// own, within a time limit, accepted only when it answers the check tile as the processor does.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "denoise/reasons.h"
#include "denoise/named_thread.h"
#include "zorva/engine/denoise/gpu_setup.h"
#include "zorva/engine/denoise/network.h"
#include "zorva/gpu/nn/runner.h"

namespace zorva::engine::denoise {

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The best of up to three timed runs after one untimed, within about 2 seconds; +∞ when the
// first runs fail.
double card_tile_ms(const TileRunner& runner, std::span<const float> tile) {
    // Infinity stands for "no time measured" and is also the start value for the minimum, so that
    // the first timed run replaces it.
    constexpr double INF = std::numeric_limits<double>::infinity();
    // The untimed run keeps one-off start-up costs out of the measurement.
    if (!runner.run(tile)) return INF;
    const auto start = Clock::now();
    double best = INF;
    for (int k = 0; k < 3; ++k) {
        // The limit is tested between runs and never before the first, so one timing is always
        // attempted. With runs of 1100 ms the third is skipped, as 2200 ms have gone by; with runs
        // of 900 ms it still starts at 1800 ms.
        if (k > 0 && ms_since(start) > 2000) break;
        const auto at = Clock::now();
        if (!runner.run(tile)) return k == 0 ? INF : best;
        best = std::min(best, ms_since(at));
    }
    return best;
}

// What the set-up thread hands back on success: the runner itself, its output for the check tile,
// still to be compared with the processor's, and its best time.
struct CardAnswer {
    CardRunner card;
    std::vector<float> answer;
    double card_ms = 0;
};

// The set-up thread's one message to the photo that waits for it.
struct Channel {
    // Guards both message and closed, which the two threads share.
    std::mutex lock;
    std::condition_variable sent;
    std::optional<std::expected<CardAnswer, base::ErrorCause>> message;
    // Also becomes true after a normal answer, once the sender goes. The waiting side must
    // therefore look at message first and read closed only when there is none.
    bool closed = false;
};

// Closes the channel when dropped, so a thread that ended without an answer is told apart.
class Sender {
public:
    explicit Sender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    // A moved-from sender holds a null channel, which the destructor tests for. Without that,
    // moving the sender into the thread's closure would close the channel at once.
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) = delete;
    ~Sender() {
        if (!channel_) return;
        {
            std::lock_guard held(channel_->lock);
            channel_->closed = true;
        }
        channel_->sent.notify_all();
    }
    void send(std::expected<CardAnswer, base::ErrorCause> message) {
        {
            std::lock_guard held(channel_->lock);
            channel_->message.emplace(std::move(message));
        }
        channel_->sent.notify_all();
    }

private:
    std::shared_ptr<Channel> channel_;
};

// Whole seconds are printed without a fraction: 30000 ms gives "30", 2500 ms gives "2.5".
std::string seconds_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return fmt::format("{}", limit.count() / 1000);
    return fmt::format("{}", static_cast<double>(limit.count()) / 1000.0);
}

long long unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

Card gpu_card() {
    Card card;
    card.build = [](const ::zorva::denoise::net::Net& net,
                    std::uint64_t tile) -> std::expected<CardRunner, base::ErrorCause> {
        auto built = gpu::nn::runner(net, tile);
        if (!built) return std::unexpected(built.error());
        // The name is copied out first, because the next line moves the runner away.
        std::string adapter = built->adapter();
        return CardRunner{std::make_unique<gpu::nn::NetRunner>(std::move(*built)), std::move(adapter)};
    };
    card.broken = [] { return gpu::nn::broken_reason(); };
    return card;
}

// The card is built and run on a detached thread while this thread runs the same tile on the
// processor. The card is accepted only if it answers in time and check_card_answer agrees; any
// other outcome is returned as a reason.
std::expected<GpuSide, base::ErrorCause> Network::make_gpu() const {
    // Shared, because the set-up thread may go on reading the tile after this function has
    // returned at the time limit.
    auto tile = std::make_shared<const std::vector<float>>(::zorva::denoise::cpu::check_tile(tile_));
    ::zorva::denoise::net::Net net = cpu_.runner().plan().net;
    // The marker lies beside the model file, so it belongs to that model's folder.
    std::filesystem::path marker = model_;
    marker.replace_filename(GPU_SETUP_MARKER);

    // Refuses when this marker is in use by an earlier set-up, or was left on disk by one that
    // never finished.
    auto guard = begin_gpu_set_up(marker, unix_now());
    if (!guard) return std::unexpected(guard.error());

    const auto start = Clock::now();
    auto channel = std::make_shared<Channel>();
    // The closure owns or shares all it uses and captures nothing of this object, since the thread
    // can outlive the call.
    auto started = start_detached(
        "denoise-gpu-setup", THREAD_STACK,
        [sender = Sender(channel), net = std::move(net), tile, side = tile_, guard = std::move(*guard),
         build = set_up_.card.build]() mutable {
            // Wrapped in a lambda called on the spot, so that each early return still passes
            // through the release of the guard and the send below.
            auto result = [&]() -> std::expected<CardAnswer, base::ErrorCause> {
                if (!build) return std::unexpected(not_used("there is no graphics-card runner"));
                auto built = build(net, side);
                if (!built) return std::unexpected(built.error());
                auto answer = built->runner->run(*tile);
                if (!answer)
                    return std::unexpected(not_used("the GPU could not run the check tile: " + answer.error().message()));
                // A card whose timed runs fail after a good check answer is still passed on, with
                // an infinite time.
                const double ms = card_tile_ms(*built->runner, *tile);
                return CardAnswer{std::move(*built), std::move(*answer), ms};
            }();
            { [[maybe_unused]] const SetUpEnded ended = std::move(guard); }
            sender.send(std::move(result));
        });
    if (!started) return std::unexpected(not_used("could not start setting up the graphics card: " + started.error()));

    const auto cpu_start = Clock::now();
    const auto cpu_answer = cpu_.run(*tile);
    const double cpu_ms = ms_since(cpu_start);

    std::unique_lock held(channel->lock);
    // The limit counts from before the thread was started, so the processor's own run uses part of
    // it. The condition is tested before waiting and again at the deadline, so an answer sent
    // during a slow processor run is still taken.
    channel->sent.wait_until(held, start + set_up_.limit, [&] { return channel->message || channel->closed; });
    if (!channel->message) {
        if (!channel->closed)
            return std::unexpected(not_used(fmt::format("setting up the graphics card took longer than {} s, so it is not used",
                                                        seconds_text(set_up_.limit))));
        return std::unexpected(not_used("the GPU runner gave up"));
    }
    auto message = std::move(*channel->message);
    channel->message.reset();
    held.unlock();
    // The card's own error is reported ahead of a failure on the processor's side.
    if (!message) return std::unexpected(message.error());
    if (!cpu_answer) return std::unexpected(not_used("the CPU could not check the GPU: " + cpu_answer.error().message()));
    if (auto checked = check_card_answer(*cpu_answer, message->answer); !checked) return std::unexpected(checked.error());
    return GpuSide{std::move(message->card.adapter), std::move(message->card.runner), message->card_ms, cpu_ms};
}

}  // namespace zorva::engine::denoise
