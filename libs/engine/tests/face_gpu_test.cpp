// Where the face networks run: the process-wide record and its JSON form, the GPU offer with
// a fake accelerator and networks that take it or not, a thread that cannot start, and the
// real face accelerator on the software Vulkan device.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <string>

#include "engine_samples.h"
#include "thread_names.h"
#include "shared_tools.h"
#include "tiny_face_nets.h"
#include "wait_until.h"
#include "zorva/base/thread_name.h"
#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/cmd/faces/face_gpu.h"
#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/engine/session.h"
#include "zorva/engine/session/activity.h"
#include "zorva/faces/net/accelerator.h"

namespace face_gpu_test {
namespace {

namespace ze = zorva::engine;
namespace fd = zorva::engine::cmd::face_detect;
namespace fnet = zorva::faces::net;
using nlohmann::json;

// Stands in for a GPU without computing anything: both kinds of work are declined, and the fake
// networks below read only its name. That name is what a taken offer must leave in the recorded
// state.
class FakeGpu final : public fnet::Accelerator {
public:
    std::string device() const override { return "Fake GPU (test)"; }
    fnet::ConvAnswer conv(const fnet::ConvJob&) override { return fnet::Declined{}; }
    fnet::ProgramAnswer run_program(const fnet::program::Program&, std::span<const std::span<const float>>) override {
        return fnet::Declined{};
    }
};

// Takes the device or refuses it once the test lets it answer; notes where it was asked.
class FakeNetwork final : public fd::GpuNetwork {
public:
    // Set before the network is offered, because the check thread reads it. Empty means the device
    // is taken; a text becomes the reason the network stays on the CPU.
    std::optional<std::string> refusal;
    // Mutable because accelerate() and detach() are const in the interface, yet have to note what
    // was asked of them.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    mutable bool asked = false, answer = false, detached = false;
    mutable std::string thread, os_thread, device;

    // Runs on the check thread. The names and the device are written under the same lock as
    // `asked`, and the lock is released only by the wait, so a test that sees was_asked() return
    // true can read them without locking again.
    std::expected<void, zorva::base::ErrorCause> accelerate(std::shared_ptr<fnet::Accelerator> d) const override {
        std::unique_lock held(lock);
        asked = true;
        thread = std::string(zorva::base::current_thread_name());
        os_thread = os_name();
        device = d->device();
        changed.notify_all();
        // Waiting releases the lock, which lets was_asked() and let_answer() in. An answer given
        // beforehand ends the wait at once. The result is ignored: after 20 seconds the network
        // answers anyway, so a test that failed before let_answer() does not hang the thread.
        changed.wait_for(held, std::chrono::seconds(20), [&] { return answer; });
        if (refusal) return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, *refusal});
        return {};
    }
    void detach() const override { detached = true; }

    // The flag is never cleared, so one call answers the present request and those that follow.
    void let_answer() const {
        const std::lock_guard held(lock);
        answer = true;
        changed.notify_all();
    }
    bool was_asked() const {
        const std::lock_guard held(lock);
        return asked;
    }

private:
    static std::string os_name() {
        // Linux thread names hold at most 15 bytes and a terminating zero, so 16 bytes take any
        // name the system can give back.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        return name;
    }
};

TEST(FaceGpuStates, KeysAreReplacedInPlaceAndShowAsJson) {
    EXPECT_FALSE(fd::gpu_state("never-loaded"));
    // A key that was never set has no state, and that absence is written as JSON null rather than
    // as an object with empty fields.
    EXPECT_EQ(fd::gpu_state_json(fd::gpu_state("never-loaded")), json(nullptr));
    fd::set_gpu_state("a-network", fd::GpuState::being_checked());
    EXPECT_EQ(fd::gpu_state_json(fd::gpu_state("a-network")), (json{{"checking", true}, {"device", nullptr}, {"why", nullptr}}));
    fd::set_gpu_state("another", fd::GpuState::on_cpu("no device"));
    // Sets the first key again after another was added: the new state must replace the old one
    // whole, so `checking` goes back to false, and the other key must keep its reason.
    fd::set_gpu_state("a-network", fd::GpuState::on("Fake GPU"));
    EXPECT_EQ(fd::gpu_state_json(fd::gpu_state("a-network")),
              (json{{"checking", false}, {"device", "Fake GPU"}, {"why", nullptr}}));
    EXPECT_EQ(fd::gpu_state_json(fd::gpu_state("another")),
              (json{{"checking", false}, {"device", nullptr}, {"why", "no device"}}));
}

// Follows one offer from start to end for each outcome. The fake network holds the check thread
// inside accelerate(), which makes the passing state of being checked long enough to look at.
TEST(FaceGpuOffers, TheCheckThreadStoresWhereTheNetworkRuns) {
    struct Case {
        const char* key;
        std::optional<std::string> no_accelerator;  // the GPU layer's reason
        std::optional<std::string> refusal;         // the network's
        // The state after the thread has ended: the device's name when the offer is taken,
        // otherwise the reason from whichever side refused.
        fd::GpuState ends;
    };
    const Case cases[] = {
        {"offer-taken", std::nullopt, std::nullopt, fd::GpuState::on("Fake GPU (test)")},
        {"offer-refused", std::nullopt, "the device is not faster for this model (0.8×)",
         fd::GpuState::on_cpu("the device is not faster for this model (0.8×)")},
        {"offer-without-gpu", "no GPU adapter was found", std::nullopt, fd::GpuState::on_cpu("no GPU adapter was found")},
    };
    for (const Case& c : cases) {
        ze::Activity activity;
        zorva::base::ShutdownGate gate;
        auto network = std::make_shared<FakeNetwork>();
        network->refusal = c.refusal;
        fd::GpuOffer offer;
        offer.gate = gate;
        // The failure is given here, before there is any device to offer, so its text and not the
        // network's must end up in the state.
        offer.accelerator = [&c]() -> std::expected<std::shared_ptr<fnet::Accelerator>, zorva::base::ErrorCause> {
            if (c.no_accelerator)
                return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, *c.no_accelerator});
            return std::make_shared<FakeGpu>();
        };
        // With no device there is no request to wait for, and the state may change at any moment,
        // so the checks made in the middle are left out for this case.
        if (c.no_accelerator) network->let_answer();
        fd::offer_gpu(offer, activity, c.key, network);
        // Until the thread ends the key reads checking, and the task shows.
        if (!c.no_accelerator) {
            ASSERT_TRUE(zorva_test::wait_until([&] { return network->was_asked(); })) << c.key;
            // The network has been asked but not answered, so the thread cannot finish yet and the
            // state and the task list hold still.
            EXPECT_EQ(fd::gpu_state(c.key), fd::GpuState::being_checked()) << c.key;
            const auto tasks = activity.list();
            ASSERT_EQ(tasks.size(), 1u) << c.key;
            EXPECT_EQ(tasks[0].kind, "facesGpu");
            EXPECT_EQ(tasks[0].label, "Checking the GPU for faces");
            EXPECT_EQ(tasks[0].detail, c.key);
            EXPECT_FALSE(tasks[0].cancellable);
            EXPECT_EQ(network->thread, std::string("faces-gpu-") + c.key);
            // "faces-gpu-offer-taken" has 21 characters, more than the system keeps. The full name
            // is therefore checked through the program's own record, and the system's name against
            // the form os_thread_name() makes of it.
            EXPECT_EQ(network->os_thread, zorva::base::os_thread_name(network->thread));
            EXPECT_EQ(network->device, "Fake GPU (test)");
            network->let_answer();
        }
        // The final state, the empty task list and the use count are settled only when the thread
        // is done, so all three are read after this wait.
        ASSERT_TRUE(gate.wait_idle(std::chrono::seconds(20))) << c.key;
        EXPECT_EQ(fd::gpu_state(c.key), c.ends) << c.key;
        EXPECT_TRUE(activity.list().empty()) << c.key;
        // The thread let go of the network.
        EXPECT_EQ(network.use_count(), 1) << c.key;
    }
}

TEST(FaceGpuOffers, CpuOnlyOrAThreadThatCannotStartLeaveTheNetworkOnTheCpu) {
    ze::Activity activity;
    auto network = std::make_shared<FakeNetwork>();
    fd::GpuOffer offer;
    offer.accelerator = []() -> std::expected<std::shared_ptr<fnet::Accelerator>, zorva::base::ErrorCause> {
        return std::make_shared<FakeGpu>();
    };
    int starts = 0;
    // Refuses to start and drops the body it was given. The network's use count must fall back to
    // 1 afterwards, which shows that nothing of the failed start still holds it.
    offer.start_thread = [&](std::string name,
                             std::move_only_function<void()>) -> std::expected<void, zorva::base::ErrorCause> {
        ++starts;
        EXPECT_EQ(name, "faces-gpu-cannot-start");
        // Meanwhile the key reads checking and the task shows.
        EXPECT_EQ(fd::gpu_state("cannot-start"), fd::GpuState::being_checked());
        EXPECT_EQ(activity.list().size(), 1u);
        return std::unexpected(zorva::base::ErrorCause::of_errno(EAGAIN, "Resource temporarily unavailable"));
    };
    // Has to exist before the offer is made, so that the warning logged during the call is among
    // its lines.
    zorva::base::log::Capture log;
    fd::offer_gpu(offer, activity, "cannot-start", network);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(fd::gpu_state("cannot-start"), fd::GpuState::on_cpu("could not check the GPU: Resource temporarily unavailable"));
    EXPECT_TRUE(activity.list().empty());
    EXPECT_EQ(network.use_count(), 1);
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("WARN") != std::string::npos &&
               line.ends_with("faces: could not check the GPU for cannot-start: Resource temporarily unavailable");
    })) << testing::PrintToString(lines);

    // The same offer with only this flag changed: the count of starts stays at 1, so the choice is
    // applied before any thread is tried.
    offer.cpu_only = true;
    fd::offer_gpu(offer, activity, "chosen-cpu", network);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(fd::gpu_state("chosen-cpu"), fd::GpuState::on_cpu("the CPU is chosen in Settings"));
    // The flag is never reset, so this covers both offers: the network was not asked in the first
    // one either.
    EXPECT_FALSE(network->was_asked());
}

// ---- "faces.gpu" through the session ----

struct FaceGpuSession {
    // Declared before the session and so destroyed after it: the folder is still there while the
    // session shuts down.
    zorva_test::TempDir dir;
    ze::Session session;
    std::shared_ptr<int> accelerators = std::make_shared<int>(0);

    FaceGpuSession() {
        session.face_models_dir = dir.path() / "models";
        // The function gets its own share of the counter, because `accelerators` is destroyed
        // before the session that keeps the function. The counter is a plain int, so tests read it
        // when no check is running.
        auto count = accelerators;
        session.faces.gpu_accelerator = [count]() -> std::expected<std::shared_ptr<fnet::Accelerator>, zorva::base::ErrorCause> {
            ++*count;
            return std::make_shared<FakeGpu>();
        };
    }
    json run(json params) {
        auto r = session.execute("faces.gpu", std::move(params));
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
        return r ? *r : json();
    }
    // The opposite of run(): here success fails the test, and the text of the error is returned
    // for comparison.
    std::string refusal(json params) {
        auto r = session.execute("faces.gpu", std::move(params));
        EXPECT_FALSE(r.has_value());
        return r ? "" : r.error().message();
    }
    // Reads the choice back from the folder, which shows what was really written and not just what
    // the command answered. The session must have a folder set.
    bool setting() const { return zorva::engine::cmd::face_models::read_settings(*session.face_models_dir).cpu_only; }
    // A failed ASSERT leaves only this helper, not the test that called it, so the test's later
    // checks still run.
    void settled() { ASSERT_TRUE(session.long_threads.wait_idle(std::chrono::seconds(20))); }
};

const json CPU_CHOSEN_STATE = {{"checking", false}, {"device", nullptr}, {"why", "the CPU is chosen in Settings"}};

// One process's story, in order: the states are the process's own (ctest runs each suite in a
// process of its own).
TEST(FaceGpuCommand, ReportsSwitchesAndOffersTheLoadedNetworksAgain) {
    FaceGpuSession g;
    // Nothing loaded yet.
    EXPECT_EQ(g.run(json::object()), (json{{"cpuOnly", false}, {"detection", nullptr}, {"recognition", nullptr}}));
    // An explicit null is refused like any other wrong type; only leaving the key out asks for a
    // plain report.
    for (const json& wrong : {json("yes"), json(nullptr), json(1)})
        EXPECT_EQ(g.refusal({{"cpuOnly", wrong}}), "invalid parameters for `faces.gpu`: `cpuOnly` is true or false")
            << wrong;
    // False with nothing loaded: the setting is written, the states stay as they were.
    EXPECT_EQ(g.run({{"cpuOnly", false}}), (json{{"cpuOnly", false}, {"detection", nullptr}, {"recognition", nullptr}}));
    EXPECT_TRUE(std::filesystem::exists(*g.session.face_models_dir / "settings.json"));
    EXPECT_FALSE(g.setting());
    // True with nothing loaded: both networks read the CPU at once.
    EXPECT_EQ(g.run({{"cpuOnly", true}}),
              (json{{"cpuOnly", true}, {"detection", CPU_CHOSEN_STATE}, {"recognition", CPU_CHOSEN_STATE}}));
    EXPECT_TRUE(g.setting());
    // A network loaded while the setting says the CPU: no check starts.
    auto recogniser = std::make_shared<FakeNetwork>();
    // Answered in advance, so the check started further down does not sit out its 20 seconds.
    recogniser->let_answer();
    fd::offer_gpu(g.session, fd::RECOGNITION, recogniser);
    EXPECT_EQ(*g.accelerators, 0);
    EXPECT_TRUE(g.session.activity.list().empty());
    EXPECT_EQ(fd::gpu_state(fd::RECOGNITION), fd::GpuState::on_cpu("the CPU is chosen in Settings"));
    // False again with the recogniser loaded: it is checked again and takes the GPU; the
    // detector, not loaded, keeps its state.
    g.session.faces.recogniser_gpu = recogniser;
    const json answer = g.run({{"cpuOnly", false}});
    EXPECT_EQ(answer["cpuOnly"], false);
    // The recogniser's state in this answer is not compared, since its check may or may not have
    // ended by then; it is read after the wait below.
    EXPECT_EQ(answer["detection"], CPU_CHOSEN_STATE);
    g.settled();
    EXPECT_EQ(*g.accelerators, 1);
    EXPECT_EQ(g.run(json::object())["recognition"], (json{{"checking", false}, {"device", "Fake GPU (test)"}, {"why", nullptr}}));
    // True: the recogniser is detached at once.
    EXPECT_FALSE(recogniser->detached);
    EXPECT_EQ(g.run({{"cpuOnly", true}})["recognition"], CPU_CHOSEN_STATE);
    EXPECT_TRUE(recogniser->detached);
}

TEST(FaceGpuCommand, WithoutAFolderOrAWritableOneTheChoiceIsRefused) {
    FaceGpuSession g;
    // Without a folder the report still works and reads false, but a choice has nowhere to be
    // written and is refused.
    g.session.face_models_dir.reset();
    EXPECT_EQ(g.run(json::object())["cpuOnly"], false);
    EXPECT_EQ(g.refusal({{"cpuOnly", true}}),
              "invalid parameters for `faces.gpu`: this build has nowhere to keep face models (the desktop app does)");
    // A folder below a regular file cannot be made.
    zorva_test::write_text(g.dir.path() / "file", "x");
    g.session.face_models_dir = g.dir.path() / "file" / "models";
    EXPECT_TRUE(g.refusal({{"cpuOnly", true}}).starts_with("could not create the face models folder: "));
}

TEST(FaceGpuCommand, LoadingTheInstalledDetectorOffersItTheGpu) {
    ASSERT_FALSE(tiny_detector_bytes().empty());
    FaceGpuSession g;
    const auto folder = *g.session.face_models_dir / "yunet-2023mar";
    std::filesystem::create_directories(folder);
    zorva_test::write_text(folder / "model.onnx", tiny_detector_bytes());
    zorva_test::write_text(folder / "face-model.json", "{}");
    // Replaces the fixture's accelerator before the load, because the load itself makes the offer.
    // The reason given here must come back as the detector's state.
    g.session.faces.gpu_accelerator = []() -> std::expected<std::shared_ptr<fnet::Accelerator>, zorva::base::ErrorCause> {
        return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, "no GPU in this test"});
    };
    ASSERT_TRUE(fd::detector(g.session));
    g.settled();
    EXPECT_EQ(fd::gpu_state(fd::DETECTION), fd::GpuState::on_cpu("no GPU in this test"));
    // The detector is kept, so a second look-up offers nothing.
    fd::set_gpu_state(fd::DETECTION, fd::GpuState::on("kept"));
    ASSERT_TRUE(fd::detector(g.session));
    // A fresh offer would overwrite the "kept" marker, perhaps only from its thread, so the state
    // is read after waiting. The marker stays in the process-wide record, so a test expecting no
    // detection state has to run before this one.
    g.settled();
    EXPECT_EQ(fd::gpu_state(fd::DETECTION), fd::GpuState::on("kept"));
}

// The face device on the software Vulkan device (lavapipe), allowed here and not switched off.
TEST(FaceGpuDevice, TheRealOfferEndsWithADeviceOrAReason) {
    ASSERT_TRUE(tiny_recogniser());
    samples::EnvVar software("ZORVA_GPU_ALLOW_SOFTWARE", "1");
    samples::EnvVar gpu("ZORVA_GPU", std::nullopt);
    ze::Activity activity;
    zorva::base::ShutdownGate gate;
    fd::GpuOffer offer;
    offer.gate = gate;
    // No accelerator is set on this offer, unlike the ones above, so the real one is used.
    fd::offer_gpu(offer, activity, "recognition", fd::gpu_network(tiny_recogniser()));
    ASSERT_TRUE(gate.wait_idle(std::chrono::seconds(120)));
    const auto state = fd::gpu_state("recognition");
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->checking);
    // Exactly one of the two must be present: a device with no reason, or a reason with no device.
    EXPECT_NE(state->device.has_value(), state->why.has_value());
    if (state->device) EXPECT_FALSE(state->device->empty());
    if (state->why) EXPECT_FALSE(state->why->empty());
    std::cout << "faces.gpu on this machine: " << fd::gpu_state_json(state).dump() << "\n";
    // The recogniser still embeds wherever it runs.
    const std::vector<std::uint8_t> face(112 * 112 * 3, 128);
    // The picture is 112 × 112 pixels of three bytes, 37,632 in all, in one even grey; only
    // success is checked, not the values.
    EXPECT_TRUE(tiny_recogniser()->embed(face));
}

}  // namespace
}  // namespace face_gpu_test
