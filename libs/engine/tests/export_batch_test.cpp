#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/base/thread_name.h"
#include "zorva/engine/export/batch.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/files/originals.h"

namespace {

using namespace zorva::engine::export_;
using zorva::catalog::model::PhotoId;
using nlohmann::json;

TEST(ExportBatch, WorkerCount) {
    struct Row {
        unsigned processors;
        std::size_t photos;
        unsigned workers;
    };
    for (const Row& r : {Row{1, 10, 1}, Row{3, 10, 1}, Row{4, 10, 1}, Row{7, 10, 1}, Row{8, 10, 2}, Row{8, 1, 1},
                         Row{12, 2, 2}, Row{16, 10, 4}, Row{64, 10, 4}, Row{16, 3, 3}, Row{16, 0, 1}})
        EXPECT_EQ(export_workers(r.processors, r.photos), r.workers) << r.processors << " " << r.photos;
}

// Files the batch writes, in the order it writes them; nothing reaches the disk.
struct RecordedWrites {
    std::mutex lock;
    std::vector<std::string> paths;
    std::size_t count() {
        std::lock_guard l(lock);
        return paths.size();
    }
};

OutputWriter recording(RecordedWrites& w) {
    return [&w](const std::string& path, std::string_view, bool) -> std::expected<zorva::engine::export_::Written, zorva::base::ErrorCause> {
        std::lock_guard l(w.lock);
        w.paths.push_back(path);
        return zorva::engine::export_::Written::Yes;
    };
}

bool nothing_exists(const std::string&) { return false; }

PreparedExport item(std::uint64_t i, std::function<std::expected<Exported, zorva::base::ErrorCause>()> run) {
    PreparedExport p;
    p.id = PhotoId{i + 1};
    p.name = "p" + std::to_string(i) + ".jpg";
    p.work = std::move(run);
    return p;
}

Exported file(std::uint64_t i) {
    Exported e;
    e.name = "p" + std::to_string(i) + ".jpg";
    e.bytes = {'x'};
    return e;
}

// Photos that finish in an order chosen by a controller thread, which also chooses when the
// placer may ask for its next photo, so that workers take photos before or after the calling
// thread does (each photo waits for its release, no sleeps). Over many such schedules: results
// are placed strictly in batch order, no photo starts more than `workers` ahead of the placer,
// and the first two photos run side by side before any is released. A crew's helper runs once
// the pool has a thread for it, which the pool does not promise at once: a schedule whose
// second photo has not started after a few seconds goes on with one, and most schedules must
// have run two side by side. The controller's waits are bounded: a batch that stops running
// photos fails the test instead of hanging it.
TEST(ExportBatch, ResultsPlacedInBatchOrderWhateverOrderTheyFinish) {
    constexpr auto BOUND = std::chrono::seconds(30);
    constexpr auto HELPER_GRACE = std::chrono::seconds(5);
    constexpr std::size_t N = 24;
    constexpr unsigned SCHEDULES = 60;
    for (const unsigned workers : {2u, 3u, 4u}) {
        unsigned alone = 0;  // schedules whose helpers the pool had no thread for in time
        for (unsigned seed = 0; seed < SCHEDULES; ++seed) {
            SCOPED_TRACE(::testing::Message() << workers << " workers, schedule " << seed);
            std::mutex m;
            std::condition_variable cv;
            std::vector<bool> started(N), released(N);
            std::size_t asking = 0;   // the placer waits to ask for photo `asking - 1`
            std::size_t allowed = 0;  // it may ask for the photos below this
            std::atomic<std::size_t> worst_lead{0};
            std::set<std::string> threads;
            RecordedWrites w;
            std::vector<PreparedExport> batch;
            for (std::size_t i = 0; i < N; ++i)
                batch.push_back(item(i, [&, i]() -> std::expected<Exported, zorva::base::ErrorCause> {
                    const std::size_t placed = w.count();
                    std::size_t lead = i >= placed ? i - placed : 0;
                    std::size_t seen = worst_lead.load();
                    while (lead > seen && !worst_lead.compare_exchange_weak(seen, lead)) {
                    }
                    std::unique_lock l(m);
                    threads.insert(std::string(zorva::base::current_thread_name()));
                    started[i] = true;
                    cv.notify_all();
                    cv.wait(l, [&] { return released[i]; });
                    return file(i);
                }));
            bool ran_alone = false;
            std::thread controller([&] {
                std::mt19937 rng(workers * 1000 + seed);
                std::unique_lock l(m);
                std::size_t releases = 0;
                while (releases < N || allowed < N) {
                    const auto waiting = [&] {
                        std::vector<std::size_t> out;
                        for (std::size_t i = 0; i < N; ++i)
                            if (started[i] && !released[i]) out.push_back(i);
                        return out;
                    };
                    const auto placer_waits = [&] { return asking > allowed; };
                    std::size_t wanted = releases == 0 && !ran_alone ? 2 : 1;
                    const auto ready = [&] { return waiting().size() >= wanted || placer_waits(); };
                    if (wanted == 2 && !cv.wait_for(l, HELPER_GRACE, ready)) {
                        ran_alone = true;
                        wanted = 1;
                    }
                    if (!cv.wait_for(l, BOUND, ready)) {
                        ADD_FAILURE() << "the batch stalled: fewer than " << wanted << " photos running after "
                                      << releases << " released, the placer past photo " << allowed;
                        // Everything goes at once, so that the batch ends.
                        released.assign(N, true);
                        allowed = N;
                        cv.notify_all();
                        return;
                    }
                    const std::vector<std::size_t> now = waiting();
                    const bool can_release = now.size() >= wanted;
                    const std::size_t choices = (can_release ? now.size() : 0) + (placer_waits() ? 1 : 0);
                    const std::size_t pick = rng() % choices;
                    if (can_release && pick < now.size()) {
                        released[now[pick]] = true;
                        ++releases;
                    } else {
                        ++allowed;
                    }
                    cv.notify_all();
                }
            });
            const auto entries = run_batch_with(
                workers, std::move(batch), ExportOptions{}, Destination{"/out", std::nullopt}, recording(w),
                nothing_exists, false, [&](std::uint64_t index, const std::string&) {
                    std::unique_lock l(m);
                    asking = index + 1;
                    cv.notify_all();
                    cv.wait(l, [&] { return allowed > index; });
                    return true;
                });
            controller.join();
            ASSERT_TRUE(entries);
            ASSERT_EQ(entries->size(), N);
            for (std::size_t i = 0; i < N; ++i) {
                EXPECT_EQ(entries->at(i).at("path"), "/out/p" + std::to_string(i) + ".jpg");
                EXPECT_EQ(w.paths[i], "/out/p" + std::to_string(i) + ".jpg");
            }
            EXPECT_LE(worst_lead.load(), workers);
            std::set<std::string> want{""};
            for (unsigned k = 1; k < workers; ++k) want.insert("export-" + std::to_string(k));
            for (const std::string& t : threads) EXPECT_TRUE(want.contains(t)) << t;
            if (ran_alone)
                ++alone;
            else
                EXPECT_GT(threads.size(), 1u);
            if (::testing::Test::HasFailure()) return;
            // A batch that never runs two photos at once fails here rather than after every schedule.
            ASSERT_LE(alone, SCHEDULES / 4) << "the second photo did not start beside the first in " << alone
                                            << " of " << seed + 1 << " schedules";
        }
    }
}

// With one worker thread, the worker takes the first photo before the placer asks for it, and
// that photo cannot finish until the second one runs: the calling thread must run the second
// one meanwhile (else the batch runs one photo at a time, and this one never ends). The waits
// are bounded so that a fault fails the test instead of hanging it.
TEST(ExportBatch, CallingThreadRunsAheadWhileAWorkerMakesTheAwaitedPhoto) {
    constexpr auto BOUND = std::chrono::seconds(30);
    std::mutex m;
    std::condition_variable cv;
    std::vector<bool> started(3);
    std::vector<std::string> ran_on(3);
    RecordedWrites w;
    std::vector<PreparedExport> batch;
    for (std::size_t i = 0; i < 3; ++i)
        batch.push_back(item(i, [&, i]() -> std::expected<Exported, zorva::base::ErrorCause> {
            std::unique_lock l(m);
            started[i] = true;
            ran_on[i] = std::string(zorva::base::current_thread_name());
            cv.notify_all();
            if (i == 0 && !cv.wait_for(l, BOUND, [&] { return started[1]; }))
                return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Internal, "photo 1 never started while photo 0 ran"});
            return file(i);
        }));
    const auto entries = run_batch_with(
        2, std::move(batch), ExportOptions{}, Destination{"/out", std::nullopt}, recording(w), nothing_exists, true,
        [&](std::uint64_t index, const std::string&) {
            // The placer asks for photo 0 only once the worker runs it.
            std::unique_lock l(m);
            if (index == 0) cv.wait_for(l, BOUND, [&] { return started[0]; });
            return true;
        });
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ(w.paths, (std::vector<std::string>{"/out/p0.jpg", "/out/p1.jpg", "/out/p2.jpg"}));
    EXPECT_EQ(ran_on[0], "export-1");
    EXPECT_EQ(ran_on[1], "");
}

TEST(ExportBatch, CancelFailuresAndPanics) {
    for (const unsigned workers : {1u, 3u}) {
        SCOPED_TRACE(workers);
        // Cancel at the fourth photo: three entries, three files, running photos end unwritten.
        {
            RecordedWrites w;
            std::atomic<int> ran{0};
            std::vector<PreparedExport> batch;
            for (std::size_t i = 0; i < 10; ++i)
                batch.push_back(item(i, [&, i]() -> std::expected<Exported, zorva::base::ErrorCause> {
                    ++ran;
                    return file(i);
                }));
            const auto entries =
                run_batch_with(workers, std::move(batch), ExportOptions{}, Destination{"/out", std::nullopt},
                               recording(w), nothing_exists, false,
                               [](std::uint64_t index, const std::string&) { return index < 3; });
            ASSERT_TRUE(entries);
            EXPECT_EQ(entries->size(), 3u);
            EXPECT_EQ(w.count(), 3u);
            EXPECT_LE(ran.load(), static_cast<int>(3 + workers));
        }
        // Cancel before the first photo: nothing at all.
        {
            RecordedWrites w;
            std::vector<PreparedExport> batch;
            for (std::size_t i = 0; i < 4; ++i) batch.push_back(item(i, [i] { return std::expected<Exported, zorva::base::ErrorCause>(file(i)); }));
            const auto entries = run_batch_with(workers, std::move(batch), ExportOptions{},
                                                Destination{"/out", std::nullopt}, recording(w), nothing_exists, false,
                                                [](std::uint64_t, const std::string&) { return false; });
            ASSERT_TRUE(entries);
            EXPECT_TRUE(entries->empty());
            EXPECT_EQ(w.count(), 0u);
        }
        // A throwing photo gets its entry; the rest export.
        {
            RecordedWrites w;
            std::vector<PreparedExport> batch;
            for (std::size_t i = 0; i < 5; ++i)
                batch.push_back(item(i, [i]() -> std::expected<Exported, zorva::base::ErrorCause> {
                    if (i == 2) throw std::runtime_error("boom");
                    if (i == 3) return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Malformed, "the render failed"});
                    return file(i);
                }));
            const auto entries =
                run_batch_with(workers, std::move(batch), ExportOptions{}, Destination{"/out", std::nullopt},
                               recording(w), nothing_exists, false, [](std::uint64_t, const std::string&) { return true; });
            ASSERT_TRUE(entries);
            ASSERT_EQ(entries->size(), 5u);
            EXPECT_EQ(entries->at(2), (json{{"photo", 3}, {"file", "p2.jpg"},
                                            {"error", "exporting p2.jpg failed unexpectedly: boom"}}));
            EXPECT_EQ(entries->at(3).at("error"), "the render failed");
            EXPECT_EQ(entries->at(4).at("path"), "/out/p4.jpg");
            EXPECT_EQ(w.count(), 3u);
        }
        // Stop on the first failure: its text; what came before stays written.
        {
            RecordedWrites w;
            std::vector<PreparedExport> batch;
            for (std::size_t i = 0; i < 6; ++i)
                batch.push_back(item(i, [i]() -> std::expected<Exported, zorva::base::ErrorCause> {
                    if (i == 2) return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Malformed, "p2.jpg: can't decode"});
                    return file(i);
                }));
            const auto entries =
                run_batch_with(workers, std::move(batch), ExportOptions{}, Destination{"/out", std::nullopt},
                               recording(w), nothing_exists, true, [](std::uint64_t, const std::string&) { return true; });
            ASSERT_FALSE(entries);
            EXPECT_EQ(entries.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Malformed, "p2.jpg: can't decode"}));
            EXPECT_EQ(w.paths, (std::vector<std::string>{"/out/p0.jpg", "/out/p1.jpg"}));
        }
    }
}

// Held bytes never pass the gate's limit, and a photo larger than the limit runs alone.
TEST(ExportBatch, ExportGateBoundsThePhotosInFlight) {
    auto& gate = zorva::engine::memory::export_gate();
    const auto [held_before, limit_before] = gate.usage();
    ASSERT_EQ(held_before, 0u);
    gate.set_limit(100);
    std::atomic<bool> over{false};
    std::atomic<bool> big_not_alone{false};
    std::vector<PreparedExport> batch;
    const std::uint64_t sizes[] = {40, 40, 40, 30, 250, 60, 20, 20, 90, 10};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        PreparedExport p = item(i, [&, i, bytes = sizes[i]]() -> std::expected<Exported, zorva::base::ErrorCause> {
            const auto [held, limit] = zorva::engine::memory::export_gate().usage();
            if (bytes > limit) {
                if (held != bytes) big_not_alone = true;
            } else if (held > limit) {
                over = true;
            }
            return file(i);
        });
        p.gate_bytes = sizes[i];
        batch.push_back(std::move(p));
    }
    RecordedWrites w;
    const auto entries = run_batch_with(4, std::move(batch), ExportOptions{}, Destination{"/out", std::nullopt},
                                        recording(w), nothing_exists, false,
                                        [](std::uint64_t, const std::string&) { return true; });
    gate.set_limit(limit_before);
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->size(), std::size(sizes));
    EXPECT_FALSE(over.load());
    EXPECT_FALSE(big_not_alone.load());
    EXPECT_EQ(gate.usage().first, 0u);
}

}  // namespace
