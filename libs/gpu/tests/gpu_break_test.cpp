// Tests that break a device, or the process's GPU state with it, run in a forked child.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <numeric>

#include <fmt/format.h>

#include "gpu_fixture.h"
#include "in_child.h"
#include "zorva/base/log_capture.h"
#include "zorva/gpu/gpu.h"
#include "zorva/gpu/testing.h"

namespace zorva::gpu::ctx {
namespace {

// Counts lines, not occurrences: a line that holds `part` twice still adds one, because each
// comparison adds a bool.
int count_lines(const base::log::Capture& capture, std::string_view part) {
    int n = 0;
    for (const auto& l : capture.lines()) n += l.find(part) != std::string::npos;
    return n;
}

// Runs `body` in a child with a device of its own and the log captured; its text.
template <class Body>
std::string in_child_gpu(Body body) {
    // The capture is opened ahead of the device, so lines logged while the device is being made
    // are counted too. `out` is the way back to the parent, where the text is compared: a failed
    // EXPECT in a forked child would be recorded in the child's own memory alone.
    return zorva_test::in_child([&](std::string& out) {
        base::log::Capture capture;
        auto gpu = test::open_gpu();
        // The reason becomes the whole text, so the parent's comparison fails and prints it.
        if (!gpu) {
            out = "no device: " + gpu.error().message;
            return;
        }
        body(*gpu, capture, out);
    });
}

TEST(GpuBreakTest, LostDeviceIsReportedOnceAndMarksTheGpuBroken) {
    const auto out = in_child_gpu([](const Gpu& g, const base::log::Capture& capture, std::string& out) {
        const auto* gpu = &g;
        const std::vector<float> values(16, 1.0f);
        const Buf b = gpu->upload(values);
        // Comes after the upload, so that `b` is a real buffer and the read-backs are what meet
        // the loss.
        testing::lose_device();
        const auto first = gpu->finish_and_read<float>(gpu->encoder(), b, 16);
        const auto f = take_failure();
        // The first failure has been taken, so no record from the first read is left to account
        // for these zeros.
        const auto second = gpu->finish_and_read<float>(gpu->encoder(), b, 16);
        out += fmt::format("zeros {} {}\n", first == std::vector<float>(16), second == std::vector<float>(16));
        out += fmt::format("failure {} {}\n", f ? static_cast<int>(f->kind) : -1, f ? f->message : "");
        // Whichever device call comes first finds the loss.
        const auto reason = gpu::broken_reason().value_or("");
        // Just the two ends of the reason are compared, since the Vulkan call named between them
        // can differ.
        out += fmt::format("broken {} {} {}\n", gpu::broken(), reason.rfind("device lost (Unknown): vk", 0) == 0,
                           reason.ends_with(": VK_ERROR_DEVICE_LOST"));
        // Two reads met the same loss, yet one line is expected.
        out += fmt::format("lines {}\n", count_lines(capture, "gpu: device lost (Unknown): "));
    });
    EXPECT_EQ(out,
              "zeros true true\n"
              "failure 3 readback failed: the device is lost\n"
              "broken true true true\n"
              "lines 1\n");
}

TEST(GpuBreakTest, ErrorOutsideScopesMarksTheGpuBroken) {
    const auto out = in_child_gpu([](const Gpu& g, const base::log::Capture& capture, std::string& out) {
        const auto* gpu = &g;
        testing::inject_internal_error("the queue choked");
        // The injected error surfaces at a device call, and this upload provides one. No error
        // scopes are open here, so the error goes to the process's broken state; inside scopes,
        // `pop` would hand it back.
        const Buf b = gpu->upload(std::vector<float>{1.0f});
        out += fmt::format("broken {} {}\n", gpu::broken(), gpu::broken_reason().value_or(""));
        out += fmt::format("lines {}\n", count_lines(capture, "gpu: the queue choked"));
        // The first reason stays.
        gpu::mark_broken("later");
        out += gpu::broken_reason().value_or("");
    });
    EXPECT_EQ(out, "broken true device error: the queue choked\nlines 1\ndevice error: the queue choked");
}

TEST(GpuBreakTest, KernelsThatDoNotBuildRefuseTheDevice) {
    const kernels::Module bad{"bad", {{"dst", kernels::Element::f32, false}}, {{"broken_entry", 256, 1}},
                              "void broken_entry() { dst[0] = nothing_here; }\n"};
    // Calls `create` directly because `open_gpu` always passes the probe module. The span covers
    // the single `bad` module.
    auto gpu = Gpu::create(backend::BUILD_BACKENDS, std::span<const kernels::Module>(&bad, 1), test::test_options());
    ASSERT_FALSE(gpu);
    EXPECT_NE(gpu.error().message.find(": kernels failed to build (broken_entry: broken_entry:"), std::string::npos) << gpu.error();
    EXPECT_NE(gpu.error().message.find("nothing_here"), std::string::npos) << gpu.error();
    // Our own kernels not building is this program's fault, not the machine's.
    EXPECT_EQ(base::kind_name(gpu.error().kind), base::kind_name(base::ErrorKind::Internal));
    // A refused build is an error of this one `create` call and leaves the process's GPU state
    // usable, so the test needs no child.
    EXPECT_FALSE(gpu::broken());
}

TEST(GpuBreakTest, SoftwareAdapterRefusedWithoutTheSwitch) {
    auto options = test::test_options();
    options.allow_software = false;
    base::log::Capture capture;
    const auto gpu = test::open_gpu(options);
    ASSERT_FALSE(gpu);
    // `rfind(text, 0)` can match at position 0 alone, which makes it a prefix test; what follows
    // "llvmpipe " is left open.
    EXPECT_EQ(gpu.error().message.rfind("software adapter (llvmpipe ", 0), 0u) << gpu.error();
    EXPECT_NE(gpu.error().message.find(") skipped: the CPU pipeline is faster"), std::string::npos) << gpu.error();
    EXPECT_EQ(base::kind_name(gpu.error().kind), base::kind_name(base::ErrorKind::Unsupported));
    EXPECT_EQ(count_lines(capture, "gpu: only a software adapter (llvmpipe "), 1);
}

TEST(GpuBreakTest, LimitsOverrideLowersTheStorageLimit) {
    auto options = test::test_options();
    options.limits_text = "1";
    base::log::Capture capture;
    const auto gpu = test::open_gpu(options);
    ASSERT_TRUE(gpu) << gpu.error();
    EXPECT_EQ(gpu->storage_limit(), 1u << 20);
    EXPECT_EQ(count_lines(capture, "gpu: ZORVA_GPU_LIMITS: storage bindings ≤ 1 MiB, buffers ≤ 2 MiB"), 1);
    clear_failure();
    // 1 << 18 words of four bytes are 1,048,576 bytes, exactly the limit, so this one fits.
    const Buf fits = gpu->buffer(1 << 18);
    EXPECT_FALSE(failed());
    // One word more makes 1,048,580 bytes. The message rounds the size up to whole MiB, hence "2
    // MiB" against a limit of 1.
    const Buf big = gpu->buffer((1 << 18) + 1);
    EXPECT_EQ(take_failure(), (Failure{"a 2 MiB buffer exceeds the device's 1 MiB storage-buffer limit", FailureKind::TooLarge}));
}

// A process killed inside a marked section leaves the marker for the next start.
TEST(GpuMarkerTest, KilledInsideASectionLeavesTheMarker) {
    // The process id keeps test programs running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("zorva-marker-{}", ::getpid());
    const auto path = dir / "gpu-init.marker";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Set after the fork, so the parent's own marker path stays as it was.
        backend::set_init_marker(path);
        // SIGKILL cannot be caught, so no code that would clear the marker runs after it. Should
        // the body return after all, `_exit` ends the child normally and the signal check in the
        // parent fails.
        backend::with_init_marker(backend::BUILD_BACKENDS, [] { ::raise(SIGKILL); });
        ::_exit(0);
    }
    // Zero reads as a normal exit, so a `waitpid` that fails and writes nothing cannot pass the
    // signal check.
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const auto text = backend::read_init_marker(path);
    ASSERT_TRUE(text);
    // Compared as a prefix, because the time that follows changes with each run.
    EXPECT_EQ(text->rfind("GPU device and kernel creation (backends {vulkan}) started (unix time ", 0), 0u) << *text;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zorva::gpu::ctx
