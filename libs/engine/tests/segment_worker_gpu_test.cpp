// The AI-mask worker with the model on the GPU device (lavapipe, allowed by the switch): a
// device lost or out of memory in the middle of a job fails that job with the tensor error's
// text, and the next job loads the model again, on the GPU again, and succeeds. Each fault in a
// fresh run of this program: the switch is read once per process, and a broken device and an
// armed hook last the whole process.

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

// Run only as the child of the next test, with the fault it names.
TEST_F(WorkerTest, GpuFaultChild) {
    const char* fault = std::getenv(FAULT);
    if (!fault) return;
    gt::keep_kernels_in(tensor_gpu::kernels_folder());
    auto on_gpu = std::make_shared<std::atomic<int>>(0);
    zw::Setup s = setup();
    s.load = [loads = loads, on_gpu](const fs::path& folder) -> zw::Loaded {
        ++*loads;
        auto m = zs::Sam3::load(folder, scaled_model());
        if (m && m->device().is_gpu()) ++*on_gpu;
        return m;
    };
    start(std::move(s));
    submit(job(clicks({{0.5f, 0.5f, true}}), {Tag::Reply{}}, 1));
    const zw::Outcome first = next();
    ASSERT_TRUE(first.result) << first.result.error().message();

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

    submit(job(clicks({{0.5f, 0.5f, true}}), {Tag::Reply{}}, 2));
    const zw::Outcome again = next();
    ASSERT_TRUE(again.result) << again.result.error().message();
    EXPECT_TRUE(*again.result);
    EXPECT_EQ(*loads, 2);
    EXPECT_EQ(*on_gpu, 2) << "the model is loaded on the GPU again";
}

TEST(SegmentWorkerGpu, AFailedDeviceFailsTheJobAndTheModelIsLoadedAgain) {
    for (const char* fault : {"lost", "out of memory"}) {
        SCOPED_TRACE(fault);
        const auto child = zorva_test::rerun_in_child("WorkerTest.GpuFaultChild",
                                                      // The photo renders on the CPU, so the fault
                                                      // meets the model's device. Without the
                                                      // validation layer: Debian 12's lavapipe under
                                                      // it crashes freeing a lost device's command
                                                      // pools as the worker thread ends.
                                                      {{FAULT, fault}, {"ZORVA_GPU_ALLOW_SOFTWARE", "1"},
                                                       {"ZORVA_GPU_VALIDATION", std::nullopt}, {"ZORVA_GPU", "0"}},
                                                      1);
        EXPECT_TRUE(child.ok) << child.text;
        EXPECT_NE(child.text.find("[  PASSED  ] 1 test"), std::string::npos) << child.text;
    }
}

}  // namespace
}  // namespace segment_worker_tests
