// The process-wide GPU state and the render entry's fallbacks. Each case changes state that
// lasts the whole process (environment, preference, broken GPU, shutdown), so each runs in a
// forked child of its own; the parent never opens a device.
#include "zorva/gpu/gpu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "in_child.h"
#include "render_fixture.h"
#include "same_picture.h"
#include "zorva/base/log_capture.h"
#include "zorva/gpu/ctx.h"
#include "zorva/gpu/kernels.h"
#include "zorva/gpu/pool.h"
#include "zorva/gpu/render.h"
#include "zorva/gpu/testing.h"
#include "zorva/pipeline/stage_cache.h"

namespace zorva::gpu {
namespace {

using develop::settings::DevelopSettings;

// An absent text prints as "none", so the expected strings below can tell "no reason was given"
// from any reason that was.
std::string text(const std::optional<std::string>& t) { return t ? *t : "none"; }

// Flattens a result into one line, because a child hands back only text. "fallback none" is a
// render that was declined without a reason, while a failed render carries its reason after the
// word.
std::string outcome(const std::expected<pipeline::Rendered, Fallback>& r) {
    if (r) return fmt::format("rendered {}×{}", r->image.width(), r->image.height());
    return "fallback " + text(r.error().reason);
}

// Built at the first call, so inside the child that renders and not in the parent. Later calls,
// also from other threads, get the same image, and the reference stays good until the process
// ends.
const test::SharedImage& photo() {
    static const test::SharedImage p = test::shared(test::nikon(320, 213));
    return p;
}

// The request has the photo's own size, so a success reads "rendered 320×213" in each test.
// Without a cache argument the render gets a null cache; tests that look at leftover stages pass
// their own.
std::expected<pipeline::Rendered, Fallback> render_photo(pipeline::StageCache* cache = nullptr,
                                                         const DevelopSettings& d = DevelopSettings{}) {
    return try_render(photo(), {}, test::handle(d), test::display_request(320, 213), cache);
}

// The child's text, with the environment set first (without the test programs' ZORVA_GPU=0).
const auto in_child = test::in_env_child;

// Either variable must close every way in: no device, no adapter name, and a render that declines.
// The reason must name the variable that was set.
TEST(GpuStateTest, TheEnvironmentSwitchesTheGpuOff) {
    struct Case {
        const char* name;
        const char* value;
        const char* reason;
    };
    // Both children also get ZORVA_GPU_ALLOW_SOFTWARE, as the tests that do render, so the refusal
    // comes from the variable under test alone.
    for (const Case& c : {Case{"ZORVA_GPU", "0", "disabled by ZORVA_GPU=0"},
                          Case{"ZORVA_GPU_BACKEND", "off", "disabled by ZORVA_GPU_BACKEND=off"}}) {
        const auto out = in_child({{c.name, c.value}, {"ZORVA_GPU_ALLOW_SOFTWARE", "1"}}, [](std::string& out) {
            // ready() is expected to be true here although there is no device: it says that the
            // question of a device is settled, not that one exists.
            out += fmt::format("ready {} enabled {} device {}\n", ready(), enabled(), device() != nullptr);
            out += fmt::format("{} / {}\n", text(switched_off()), text(unavailable_reason()));
            out += outcome(render_photo()) + "\n";
            out += fmt::format("available {} adapter {} last {}", available(), text(adapter_name()), text(last_fallback()));
        });
        // The argument {0} appears twice because switched_off() and unavailable_reason() must give
        // the same text. The last "none" shows that a render declined by a switch is not recorded
        // as a fallback.
        EXPECT_EQ(out, fmt::format("ready true enabled false device false\n{0} / {0}\nfallback none\n"
                                   "available false adapter none last none",
                                   c.reason))
            << c.name;
    }
}

// Walks the preference through off, on and off in one process. The first part must come before
// anything that makes the device, or its "device false ready false" would prove nothing.
TEST(GpuStateTest, ThePreferenceKeepsTheDeviceUnmadeUntilItIsOn) {
    const auto out = in_child({{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}}, [](std::string& out) {
        set_enabled(false);
        out += fmt::format("off: device {} ready {} available {}\n", device() != nullptr, ready(), available());
        out += fmt::format("{} / {}\n", text(switched_off()), text(unavailable_reason()));
        out += outcome(render_photo()) + "\n";
        set_enabled(true);
        // Taken in a statement of its own: the order in which function arguments are evaluated is
        // not fixed, and ready() and the reason below are meant to be read after this call.
        const bool usable = available();
        out += fmt::format("on: available {} ready {} reason {}\n", usable, ready(), text(unavailable_reason()));
        // Only the ending is compared, since the name before it depends on the machine.
        out += fmt::format("adapter {}\n", adapter_name().value_or("none").ends_with(" (vulkan)"));
        out += outcome(render_photo()) + "\n";
        set_enabled(false);
        // The device made earlier stays; renders decline at once.
        out += fmt::format("off again: device {} ready {} enabled {} {}\n", device() != nullptr, ready(), enabled(),
                           outcome(render_photo()));
    });
    // Compare the first line with the last: before the device is made, off means no device and not
    // ready; afterwards the device stays and only enabled() and the renders change.
    EXPECT_EQ(out,
              "off: device false ready false available false\n"
              "disabled by the GPU rendering preference (app.gpu) / disabled by the GPU rendering preference (app.gpu)\n"
              "fallback none\n"
              "on: available true ready true reason none\n"
              "adapter true\n"
              "rendered 320×213\n"
              "off again: device true ready true enabled false fallback none\n");
}

// Two calls in a row must be harmless and end in one usable device.
TEST(GpuStateTest, WarmUpMakesTheDeviceOnANamedThread) {
    const auto out = in_child({{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}}, [](std::string& out) {
        warm_up();
        warm_up();  // waits for the same creation
        // Polls for at most 6000 × 10 ms, one minute. It asks ready() and not device(), because
        // asking whether the device is ready does not make it; the device must come from
        // warm_up().
        for (int i = 0; i < 6000 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        out += fmt::format("ready {} device {}", ready(), device() != nullptr);
    });
    EXPECT_EQ(out, "ready true device true");
}

// One render is held inside its first stage while shutdown begins. That gives a fixed point at
// which work is in flight, so both the refusal of new work and the waiting can be checked without
// relying on timing.
TEST(GpuStateTest, ShutdownRefusesNewWorkAndWaitsForTheRenderInFlight) {
    const auto out = in_child({{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}}, [](std::string& out) {
        // With no render started there is nothing to wait for, so even a wait of zero length
        // succeeds.
        out += fmt::format("idle at once {}\n", wait_idle(std::chrono::milliseconds(0)));
        (void)device();
        std::mutex lock;
        std::condition_variable cv;
        bool held = false, release = false;
        // The hook runs on the rendering thread and holds it at "plan"; other stages pass at once.
        // It captures these locals by reference, so the renderer has to be joined before they go
        // out of scope.
        testing::on_stage([&](std::string_view label) {
            if (label != "plan") return;
            std::unique_lock l(lock);
            held = true;
            cv.notify_all();
            // The predicate covers spurious wakeups and also a release set before the wait starts.
            cv.wait(l, [&] { return release; });
        });
        // Starts as an error without a reason, so a result that was not filled in would print
        // "fallback none" and fail the comparison.
        std::expected<pipeline::Rendered, Fallback> held_render = std::unexpected(Fallback{});
        std::thread renderer([&] { held_render = render_photo(); });
        {
            std::unique_lock l(lock);
            // Shutdown may begin only once the render is really held; otherwise it could be
            // refused as new work instead of being waited for.
            cv.wait(l, [&] { return held; });
        }
        begin_shutdown();
        out += fmt::format("closing {} reason {}\n", shutting_down(), text(unavailable_reason()));
        // Must time out, because the held render cannot go on before release is set further down.
        out += fmt::format("idle within 200 ms {}\n", wait_idle(std::chrono::milliseconds(200)));
        // This runs on the thread that later sets release. The render has to be declined before it
        // reaches the "plan" hook, or the thread would wait there for itself.
        out += "new render: " + outcome(render_photo()) + "\n";
        {
            std::lock_guard l(lock);
            release = true;
        }
        cv.notify_all();
        // Sixty seconds is only an upper bound for slow machines; the wait ends when the released
        // render is done.
        out += fmt::format("idle within 60 s {}\n", wait_idle(std::chrono::seconds(60)));
        // Idle means that the render has finished, not that its result has been assigned to
        // held_render. The join makes it sound to read the variable from this thread.
        renderer.join();
        out += "held render: " + outcome(held_render) + "\n";
        out += fmt::format("last {}", text(last_fallback()));
    });
    // The render admitted before shutdown ends with a picture, not a fallback, and the one refused
    // during shutdown leaves no reason in last_fallback().
    EXPECT_EQ(out,
              "idle at once true\n"
              "closing true reason Kelvara Zorva is closing\n"
              "idle within 200 ms false\n"
              "new render: fallback none\n"
              "idle within 60 s true\n"
              "held render: rendered 320×213\n"
              "last none");
}

// Counts lines, not occurrences: a line that holds the text twice adds one. The comparison gives a
// bool, which adds 0 or 1.
int count_lines(const base::log::Capture& capture, std::string_view part) {
    int n = 0;
    for (const auto& l : capture.lines()) n += l.find(part) != std::string::npos;
    return n;
}

// An exception of an unexpected kind during a render is treated as a failure of the GPU as a
// whole, so it ends GPU use for the process.
TEST(GpuStateTest, APanickingRenderSwitchesTheGpuOff) {
    const auto out = in_child({{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}}, [](std::string& out) {
        base::log::Capture capture;
        pipeline::StageCache cache;
        // "masks" comes after plan, sample, wb/nr and planes, so earlier stages have already run
        // when the exception is thrown. That is what makes the check for an empty cache below
        // meaningful.
        testing::on_stage([](std::string_view label) {
            if (label == "masks") throw std::runtime_error("kernel table torn");
        });
        out += outcome(render_photo(&cache)) + "\n";
        // The hook is removed so that the later render is declined because of the recorded failure
        // and not because the hook throws again.
        testing::on_stage({});
        out += fmt::format("enabled {} reason {}\n", enabled(), text(unavailable_reason()));
        // Zero bytes mean that the failed render left none of its stages in the cache. The log
        // line must have been written exactly once.
        out += fmt::format("stages {} lines {}\n", stage_bytes(cache), count_lines(capture, "gpu: render failed; using the CPU pipeline from now on"));
        out += "later: " + outcome(render_photo()) + "\n";
        out += "last " + text(last_fallback());
    });
    // The later render declines without a reason, yet last_fallback() still holds the text of the
    // first failure: a quiet decline does not overwrite it.
    EXPECT_EQ(out,
              "fallback a GPU render panicked; the GPU is not used again\n"
              "enabled false reason stopped after a GPU failure: a GPU render panicked\n"
              "stages 0 lines 1\n"
              "later: fallback none\n"
              "last a GPU render panicked; the GPU is not used again");
}

// Host memory running short is that request's failure: the GPU stays for the next one.
TEST(GpuStateTest, AHostAllocationFailureFallsBackAloneAndTheGpuStays) {
    const auto out = in_child({{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}}, [](std::string& out) {
        base::log::Capture capture;
        pipeline::StageCache cache;
        // Same stage and same hook as in the panic test; only the exception type differs, and
        // std::bad_alloc alone must lead to the milder outcome.
        testing::on_stage([](std::string_view label) {
            if (label == "masks") throw std::bad_alloc();
        });
        out += outcome(render_photo(&cache)) + "\n";
        testing::on_stage({});
        out += fmt::format("enabled {} reason {}\n", enabled(), text(unavailable_reason()));
        out += fmt::format("stages {} lines {}\n", stage_bytes(cache),
                           count_lines(capture, "gpu: rendering on the CPU instead: GPU render: out of host memory"));
        // Uses the same cache as the failed render, so this also shows that the failure left it
        // usable.
        out += "later: " + outcome(render_photo(&cache));
    });
    EXPECT_EQ(out,
              "fallback GPU render: out of host memory\n"
              "enabled true reason none\n"
              "stages 0 lines 1\n"
              "later: rendered 320×213");
}

// At three floats, 12 bytes, a pixel, 640×427 needs 3,279,360 bytes: more than 3 MiB, so the
// message rounds up to 4. The photo of 320×213 needs 817,920 bytes, which fits in 1 MiB, and so it
// still renders afterwards.
TEST(GpuStateTest, ARequestTooLargeForTheDeviceFallsBackAloneAndTheGpuStays) {
    const auto out = in_child({{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}, {"ZORVA_GPU_LIMITS", "1"}}, [](std::string& out) {
        base::log::Capture capture;
        const auto big = test::shared(test::nikon(640, 427));
        out += outcome(try_render(big, {}, test::handle(DevelopSettings{}), test::display_request(640, 427), nullptr)) + "\n";
        out += fmt::format("enabled {} reason {}\n", enabled(), text(unavailable_reason()));
        // Comparing an optional with a string is false when the optional is empty, so a fallback
        // that was not recorded shows up as "last false".
        out += fmt::format("last {}\n", last_fallback() == "GPU render: 640×427 needs 4 MiB buffers, over the device's 1 MiB storage-buffer limit");
        out += fmt::format("lines {}\n", count_lines(capture, "gpu: rendering on the CPU instead: GPU render: 640×427 needs"));
        out += outcome(render_photo());
    });
    EXPECT_EQ(out,
              "fallback GPU render: 640×427 needs 4 MiB buffers, over the device's 1 MiB storage-buffer limit\n"
              "enabled true reason none\n"
              "last true\n"
              "lines 1\n"
              "rendered 320×213");
}

// Two renders fail with Fatal failures of their own, one after the other: the first reason
// breaks the GPU, each render keeps its own text.
TEST(GpuStateTest, TwoFatalFailuresOnTwoThreadsKeepTheFirstReason) {
    const auto out = in_child({{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}}, [](std::string& out) {
        (void)device();
        std::mutex lock;
        std::condition_variable cv;
        int arrived = 0;
        // Both renders meet at "planes" before either may fail. Without the meeting the first
        // failure could break the GPU before the second render had started, and that one would
        // decline without a text of its own.
        testing::on_stage([&](std::string_view label) {
            if (label != "planes") return;
            int me = 0;
            {
                // Both renders are in flight before either fails.
                std::unique_lock l(lock);
                // Numbered under the lock: the first to arrive gets 0 and the second gets 1,
                // whichever thread that is.
                me = arrived++;
                cv.notify_all();
                cv.wait(l, [&] { return arrived == 2; });
            }
            // The second waits, for up to 60000 × 1 ms, until the first failure has broken the
            // GPU. This fixes the order, so that "first wedge" is the reason expected to stay.
            if (me == 1)
                for (int i = 0; i < 60000 && !gpu::broken(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ctx::fail(ctx::FailureKind::Fatal, me == 0 ? "first wedge" : "second wedge");
        });
        std::expected<pipeline::Rendered, Fallback> a = std::unexpected(Fallback{}), b = std::unexpected(Fallback{});
        std::thread ta([&] { a = render_photo(); });
        std::thread tb([&] { b = render_photo(); });
        ta.join();
        tb.join();
        const std::string fa = outcome(a), fb = outcome(b);
        // Either thread may have been the first to arrive, so the two texts are sorted before they
        // are compared.
        out += (fa < fb ? fa + "\n" + fb : fb + "\n" + fa) + "\n";
        out += "reason " + text(unavailable_reason());
    });
    EXPECT_EQ(out,
              "fallback GPU render: first wedge; the GPU is not used again\n"
              "fallback GPU render: second wedge; the GPU is not used again\n"
              "reason stopped after a GPU failure: first wedge");
}

// A limit of zero has to release memory already held, not merely stop later buffers from being
// kept.
TEST(GpuStateTest, APoolLimitOfZeroLetsTheSharedSourceAndThePoolGo) {
    const auto out = in_child({{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}}, [](std::string& out) {
        set_pool_limit(0);
        // Setting the limit is possible before there is a device and must not make one.
        out += fmt::format("before: limit {} ready {}\n", pool_limit(), ready());
        // 1 GiB leaves ample room for the source below, which takes 12 × 4096 × 2049 = 100,712,448
        // bytes, about 96 MiB.
        set_pool_limit(std::uint64_t{1} << 30);
        const auto big = test::shared(test::nikon(4096, 2049));
        pipeline::StageCache cache;
        // A corner of the request's size: the whole source is copied all the same, without
        // shrinking all of it to the request first.
        DevelopSettings corner;
        // The rectangle is given in fractions of the source: 512/4096 of the width and 256/2049 of
        // the height are 512×256 source pixels, exactly the size requested.
        corner.crop.geometry.rect = {0, 0, 512.0 / 4096, 256.0 / 2049};
        out += outcome(try_render(big, {}, test::handle(corner), test::display_request(512, 256), &cache)) + "\n";
        // The exact byte count shows that the whole source was uploaded and not just the corner.
        out += fmt::format("shared {} pooled {}\n", shared_source_bytes() == std::uint64_t{12} * 4096 * 2049,
                           memory().pooled > 0);
        // Both figures must drop to 0 within this call, as they are read directly after it with no
        // render in between.
        set_pool_limit(0);
        out += fmt::format("after: shared {} pooled {} limit {}", shared_source_bytes(), memory().pooled, pool_limit());
    });
    EXPECT_EQ(out,
              "before: limit 0 ready false\n"
              "rendered 512×256\n"
              "shared true pooled true\n"
              "after: shared 0 pooled 0 limit 0");
}

// The request alone decides, before a device is looked for, so ready() is still false afterwards.
TEST(GpuStateTest, ASoftProofIsDeclinedWithoutTouchingTheDevice) {
    const auto out = in_child({{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}}, [](std::string& out) {
        auto req = test::display_request(320, 213);
        // An empty Proof is enough: what counts is that the request has one, not what it holds.
        req.proof = pipeline::output::Proof{};
        out += outcome(try_render(photo(), {}, test::handle(DevelopSettings{}), req, nullptr)) + "\n";
        out += fmt::format("ready {} last {}", ready(), text(last_fallback()));
    });
    EXPECT_EQ(out, "fallback none\nready false last none");
}

// What `body` writes to standard error.
std::string stderr_of(const std::function<void()>& body) {
    // Pushes out text buffered earlier, which would otherwise land in the temporary file.
    std::fflush(stderr);
    std::FILE* file = std::tmpfile();
    // Keeps the real standard error open under another number, so it can be put back later.
    // Redirecting the descriptor rather than the stream also catches writes that bypass stdio.
    const int saved = ::dup(2);
    ::dup2(::fileno(file), 2);
    body();
    // Has to come before the descriptor is put back, or text still in the buffer would go to the
    // real standard error.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    // The duplicated descriptor shares its file position with this stream, so after the writes it
    // stands at the end and a read would find nothing.
    std::rewind(file);
    // c is an int so that EOF stays distinct from a byte of value 255.
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

// With ZORVA_PROFILE set, each render writes its seven stage lines, also when the stages come
// from the cache, and a fallback its own line.
TEST(GpuStateTest, ProfilingWritesSevenStageLinesPerRender) {
    const auto out = in_child({{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}, {"ZORVA_PROFILE", ""}}, [](std::string& out) {
        (void)device();
        pipeline::StageCache cache;
        const std::string text = stderr_of([&] {
            (void)render_photo(&cache);
            (void)render_photo(&cache);
            // A black picture gives a black result, which the render does not accept from the GPU;
            // this brings about the fallback line.
            const auto black = test::shared(raster::RgbImage::from_fn(64, 64, [](std::size_t, std::size_t) { return raster::Rgb{}; }));
            (void)try_render(black, {}, test::handle(DevelopSettings{}), test::display_request(64, 64), nullptr);
        });
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("  gpu ")) continue;
            const auto colon = line.find(": ");
            const bool timed = line.ends_with(" ms") && line.find('.') != std::string::npos;
            // Timings differ from run to run, so a stage line is cut at its colon: "  gpu plan:
            // 1.25 ms" becomes "  gpu plan ms". A line without a decimal time ends in "?" and
            // fails the comparison.
            out += line.starts_with("  gpu fallback") ? line + "\n" : line.substr(0, colon) + (timed ? " ms\n" : " ?\n");
        }
    });
    std::string stages;
    for (const char* label : {"plan", "sample", "wb/nr", "planes", "masks", "finish + readback", "histogram"})
        stages += fmt::format("  gpu {} ms\n", label);
    // Three sets of stages for three renders. The black one has a full set too, because its result
    // can be judged only after the read-back.
    EXPECT_EQ(out, stages + stages + stages +
                       "  gpu fallback to the CPU: GPU render: the GPU result is entirely black; rendering it on the "
                       "CPU to be sure\n");
}

// Under a storage limit of 1 MiB: a picture needing more declines before any dispatch; a source
// over it with a picture under it is sampled on the CPU and rendered.
TEST(GpuStateTest, TheStorageLimitDeclinesPicturesAndMovesSamplingToTheCpu) {
    // The source takes 400 × 267 × 12 = 1,281,600 bytes, over the limit of 1,048,576, while the
    // small picture of 200×133 takes 319,200.
    const auto out = in_child({{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}, {"ZORVA_GPU_LIMITS", "1"}}, [](std::string& out) {
        const auto source = test::shared(test::nikon(400, 267));
        const auto& gpu = *device();
        testing::count_dispatches(true);
        // Adds up the counts of every entry point in the render's modules, so 0 means that no
        // kernel of the render ran at all.
        const auto count = [] {
            std::uint64_t n = 0;
            for (const auto& m : kernels::render_modules())
                for (const auto& e : m.entries) n += testing::dispatches(e.name);
            return n;
        };
        const auto large = test::drive(gpu, source, DevelopSettings{}, test::display_request(400, 267), nullptr);
        out += fmt::format("{} {} dispatches {}\n", large.rendered.has_value(), large.failure ? large.failure->message : "",
                           count());
        DevelopSettings d;
        // The turn makes the sampling more than a plain reduction, so the CPU's geometry is
        // checked as well.
        d.crop.geometry.angle = 3;
        const auto small = test::drive(gpu, source, d, test::display_request(200, 133), nullptr);
        // No sampling kernel ran, yet "finish" ran once: only the sampling moved to the CPU. The
        // counters run on from the large picture, which added nothing to them.
        out += fmt::format("{} sampling dispatches {} finish {}\n", small.rendered.has_value(),
                           testing::dispatches("orient") + testing::dispatches("sample_affine") + testing::dispatches("resize_h"),
                           testing::dispatches("finish"));
        const auto cpu = pipeline::render(*source, {}, test::handle(d), test::display_request(200, 133));
        if (small.rendered) test::expect_same_picture(small.rendered->image.get(), cpu.image.get(), "sampled on the CPU");
        // The comparison above reports through the test framework inside the child; this line
        // carries its verdict to the parent as text.
        out += fmt::format("same {}", !::testing::Test::HasFailure());
    });
    EXPECT_EQ(out,
              "false 400×267 needs 2 MiB buffers, over the device's 1 MiB storage-buffer limit dispatches 0\n"
              "true sampling dispatches 0 finish 1\n"
              "same true");
}

// The device lost during a render (the hook loses it on the next device call): before the
// read-back the read-back fails; after it the loss notification alone breaks the GPU. Either
// way the render job draws the CPU's picture, and later renders decline without a reason.
TEST(GpuStateTest, ALostDeviceEndsInTheCpuPicture) {
    struct Case {
        const char* stage;
        const char* reason_start;
        const char* reason_end;
    };
    // The reasons differ because the first loss makes the read-back itself fail, while the second
    // comes when the read-back is over and shows only in the state of the GPU.
    for (const Case& c : {Case{"masks", "GPU render: readback failed: ", "; the GPU is not used again"},
                          Case{"finish + readback",
                               "device failure during the render: stopped after a GPU failure: device lost (Unknown): ", ""}}) {
        const std::string stage = c.stage;
        const auto out = in_child({{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}}, [&](std::string& out) {
            (void)device();
            testing::on_stage([&](std::string_view label) {
                if (label != stage) return;
                testing::lose_device();
                // A device call on another thread, outside the render's scopes, finds the loss.
                std::thread([] { (void)gpu::device()->upload(std::vector<float>{1.0f}); }).join();
            });
            // As the render job does: the CPU renders what the GPU gave back.
            pipeline::StageCache cache;
            // The same cache goes to the GPU render and then to the CPU render, so stages left by
            // the broken render would spoil the picture compared below.
            const auto r = render_photo(&cache);
            testing::on_stage({});
            const auto settings = test::handle(DevelopSettings{});
            const auto req = test::display_request(320, 213);
            const auto shown = r ? r->image : pipeline::render_cached(photo(), {}, settings, req, &cache).image;
            // The reference is rendered by the CPU without a cache, so it cannot share a mistake
            // that came out of the cache.
            out += fmt::format("the CPU's picture {}\n", shown.get() == pipeline::render(*photo(), {}, settings, req).image.get());
            const std::string reason = r ? "rendered" : text(r.error().reason);
            // The middle of the reason is the driver's own wording, so only its start and end are
            // checked. An empty ending matches any text.
            out += fmt::format("starts {} ends {}\n", reason.starts_with(c.reason_start), reason.ends_with(c.reason_end));
            out += fmt::format("later {}\n", outcome(render_photo()));
            out += fmt::format("broken {}", unavailable_reason().value_or("").starts_with("stopped after a GPU failure: "));
            // Added only on a mismatch, so that the failed comparison shows the reason actually
            // given.
            if (!reason.starts_with(c.reason_start)) out += "\n" + reason;
        });
        EXPECT_EQ(out, "the CPU's picture true\nstarts true ends true\nlater fallback none\nbroken true") << c.stage;
    }
}

}  // namespace
}  // namespace zorva::gpu
