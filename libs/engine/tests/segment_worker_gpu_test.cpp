// The AI-mask worker with the model on the GPU device (lavapipe, allowed by the switch): a
// device lost or out of memory in the middle of a job fails that job with the tensor error's
// text, and the next job loads the model again: on the GPU again after a lost device, on the
// CPU after running out of memory, and there it stays for the thread's later loads. Each fault
// in a fresh run of this program: the switch is read once per process, and a broken device and
// an armed hook last the whole process.

#include "segment_worker_fixture.h"

#include <cstdlib>
#include <string>

#include "rerun_child.h"
#include "tensor_gpu.h"
#include "zorva/gpu/testing.h"

namespace segment_worker_tests {
namespace {

namespace gt = zorva::gpu::testing;
constexpr const char* FAULT = "ZORVA_SAM3_GPU_FAULT";
// "gpu" or "cpu": where the loads after the fault are to put the model.
constexpr const char* THEN = "ZORVA_SAM3_GPU_THEN";

// Run only as the child of the next test, with the fault it names.
TEST_F(WorkerTest, GpuFaultChild) {
    const char* fault = std::getenv(FAULT);
    const char* then = std::getenv(THEN);
    if (!fault || !then) return;
    const bool back_on_gpu = std::string(then) == "gpu";
    gt::keep_kernels_in(tensor_gpu::kernels_folder());
    const zorva::base::log::Capture log;
    auto on_gpu = std::make_shared<std::atomic<int>>(0);
    zw::Setup s = setup();
    s.load = [loads = loads, on_gpu](const fs::path& folder, zw::Place place) -> zw::Loaded {
        ++*loads;
        auto m = load_scaled(folder, place);
        if (m && m->device().is_gpu()) ++*on_gpu;
        return m;
    };
    // The wait after the third job runs out, so that the fourth loads the model once more.
    auto waits = std::make_shared<std::atomic<int>>(0);
    s.wait = [waits](channel::Receiver<zw::Job>& jobs, std::chrono::seconds) -> zw::Waited {
        if (++*waits == 4) return {std::nullopt, false};
        auto j = jobs.recv();
        return {std::move(j), !j};
    };
    start(std::move(s));
    submit(job(clicks({{0.5f, 0.5f, true}}), {Tag::Reply{}}, 1));
    const zw::Outcome first = next();
    ASSERT_TRUE(first.result) << first.result.error().message();
    ASSERT_EQ(*on_gpu, 1);

    // A new photo, so that the job runs the whole network on the device.
    if (std::string(fault) == "lost")
        gt::lose_device();
    else
        gt::inject_out_of_memory();
    submit(job(clicks({{0.5f, 0.5f, true}}), {Tag::Reply{}}, 2));
    const zw::Outcome failed = next();
    ASSERT_FALSE(failed.result);
    EXPECT_THAT(failed.result.error().message(), testing::HasSubstr("the GPU device failed: "));
    EXPECT_FALSE(worker->shared()->loaded);

    // Loaded again after the failure, then again after idling.
    for (const int load : {2, 3}) {
        SCOPED_TRACE(load);
        submit(job(clicks({{0.5f, 0.5f, true}}), {Tag::Reply{}}, 2));
        const zw::Outcome again = next();
        ASSERT_TRUE(again.result) << again.result.error().message();
        EXPECT_TRUE(*again.result);
        EXPECT_EQ(*loads, load);
        EXPECT_EQ(*on_gpu, back_on_gpu ? load : 1);
    }
    const std::string moved = "SAM 3 dropped after the GPU ran out of memory; the next job loads it on the CPU";
    EXPECT_EQ(lines_with(log, "INFO  [sam3] zorva_engine::segment::worker: " + moved), back_on_gpu ? 0u : 1u);
    EXPECT_EQ(lines_with(log, "SAM 3 dropped after a GPU failure; the next job loads it again"), back_on_gpu ? 1u : 0u);
}

TEST(SegmentWorkerGpu, AFailedDeviceFailsTheJobAndTheModelIsLoadedAgain) {
    struct Fault {
        const char* name;
        const char* then;
    };
    // A lost device may come back; one that ran out of memory would only run out again.
    for (const Fault& f : {Fault{"lost", "gpu"}, Fault{"out of memory", "cpu"}}) {
        SCOPED_TRACE(f.name);
        const auto child = zorva_test::rerun_in_child("WorkerTest.GpuFaultChild",
                                                      // The photo renders on the CPU, so the fault
                                                      // meets the model's device. Without the
                                                      // validation layer: Debian 12's lavapipe under
                                                      // it crashes freeing a lost device's command
                                                      // pools as the worker thread ends.
                                                      {{FAULT, f.name}, {THEN, f.then}, {"ZORVA_GPU_ALLOW_SOFTWARE", "1"},
                                                       {"ZORVA_GPU_VALIDATION", std::nullopt}, {"ZORVA_GPU", "0"}},
                                                      1);
        EXPECT_TRUE(child.ok) << child.text;
        EXPECT_NE(child.text.find("[  PASSED  ] 1 test"), std::string::npos) << child.text;
    }
}

}  // namespace
}  // namespace segment_worker_tests
