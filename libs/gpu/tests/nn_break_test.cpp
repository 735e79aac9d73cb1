// The denoise runner's refusals and failures that last the whole process (a broken module,
// shutdown, the adapter choice, armed hooks), each in a forked child of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "in_child.h"
#include "nn_fixture.h"
#include "zorva/gpu/gpu.h"
#include "zorva/gpu/nn/runner.h"
#include "zorva/gpu/testing.h"

namespace zorva::gpu::test {
namespace {

// A tile side of 8 makes a tile of 4 · 8 · 8 = 256 floats, one 8 × 8 plane for each of the four
// input channels.
constexpr std::size_t T = 8;

// A level-0 network small enough that a tile costs next to nothing.
dn::Net small_net() {
    // The calls read from the inside out: input tensor 0, a leaky 3 × 3 to 12 channels, a plain 1
    // × 1 to 12, then the shuffle. The runner refuses a network without that last pair. The fixed
    // seed gives each call the same weights.
    NetBuilder b{{7}};
    b.shuffle(b.conv(b.conv(0, 12, 3, true), 12, 1, false));
    return b.net();
}

const auto in_child = in_env_child;

// The bodies make no expectations of their own: they write what they saw into `out`, and the
// parent compares the returned text. A body that stops early leaves the error's text there, so the
// comparison shows why.
std::string software(const std::function<void(std::string&)>& body) {
    return in_child({{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}, {"ZORVA_GPU_VALIDATION", "1"}}, body);
}

// Serves two error shapes, one with a `message()` method and one with a `message` field. The
// `requires` test chooses at compile time, and the branch not taken is never instantiated, so
// either type compiles. A success becomes "ok" and its value is dropped.
template <class R>
std::string text_of(const R& r) {
    if (r) return "ok";
    if constexpr (requires { r.error().message(); })
        return r.error().message();
    else
        return r.error().message;
}

// A hook on each tile's GPU work that holds the first `holds` tiles until released, counting
// the tiles inside.
struct Gate {
    // Guards the counters and `open`. `changed` serves both the held tiles and `wait_inside`,
    // which is why each change wakes all waiters and each waiter tests its own condition.
    std::mutex lock;
    std::condition_variable changed;
    int holds = 0;
    int inside = 0;
    int most = 0;
    bool open = false;

    // The hook captures `this`, so the Gate must stay where it is and outlive every tile that runs
    // while the hook is set. The tests join their callers before the Gate goes out of scope.
    explicit Gate(int held) : holds(held) {
        testing::on_stage([this](std::string_view label) {
            if (label != "denoise tile") return;
            std::unique_lock g(lock);
            // `inside` counts tiles within this hook, not whole runs, and `most` keeps its highest
            // value.
            most = std::max(most, ++inside);
            changed.notify_all();
            // The hold is used up before waiting, so with `holds` = 1 the first tile stops here
            // and a second one passes straight through.
            if (holds > 0) {
                --holds;
                // Waiting gives up the lock, which lets other tiles enter and be counted. It is
                // held again on return, so the decrement below is guarded.
                changed.wait(g, [&] { return open; });
            }
            --inside;
        });
    }
    // Waits until `n` tiles are inside, or `limit` passed.
    bool wait_inside(int n, std::chrono::milliseconds limit) {
        std::unique_lock g(lock);
        // False means the limit passed with fewer than `n` inside; a tile that already left the
        // hook no longer counts.
        return changed.wait_for(g, limit, [&] { return inside >= n; });
    }
    void release() {
        std::lock_guard g(lock);
        // Stays open for good: a tile that arrives later with holds left takes one and goes on
        // without stopping.
        open = true;
        changed.notify_all();
    }
};

TEST(GpuDenoiseBreak, ThreeCallersShareTwoWorkspaces) {
    const auto out = software([](std::string& out) {
        const auto r = nn::runner(small_net(), T);
        if (!r) return void(out = text_of(r));
        // Three holds for three callers, so a third tile that got past the cap would be stopped
        // and counted too, and could not slip through unseen.
        Gate gate(3);
        std::vector<std::string> results(3);
        std::vector<std::thread> callers;
        for (int i = 0; i < 3; ++i)
            callers.emplace_back([&, i] { results[i] = text_of(r->run(noise_tile(T, i))); });
        // The 20 seconds are only an upper bound; the wait ends as soon as the second tile is in.
        const bool two = gate.wait_inside(2, std::chrono::seconds(20));
        // With both workspaces taken, a tile of the wrong length is still refused at once.
        const auto wrong = text_of(r->run(noise_tile(T + 2, 1)));
        // The window the third caller has to get in: with the cap it never does.
        const bool three = gate.wait_inside(3, std::chrono::milliseconds(300));
        // Must come before the joins, since the held callers cannot finish until the gate opens.
        // The third caller then takes a workspace one of them gave back.
        gate.release();
        for (auto& t : callers) t.join();
        // With the callers joined, `gate.most` and the results can be read without the lock.
        out = fmt::format("{} {} most {} {} {} {} | {}", two, three, gate.most, results[0], results[1], results[2], wrong);
    });
    EXPECT_EQ(out, "true false most 2 ok ok ok | the tile is not the size the model wants");
}

TEST(GpuDenoiseBreak, OutOfMemoryForASecondWorkspaceKeepsTheModule) {
    const auto out = software([](std::string& out) {
        const auto r = nn::runner(small_net(), T);
        if (!r) return void(out = text_of(r));
        // Holds the first tile only, so the two later runs on this thread go through while the
        // first workspace stays taken.
        Gate gate(1);
        std::string first;
        std::thread holder([&] { first = text_of(r->run(noise_tile(T, 1))); });
        // The holder must own its workspace before the failure is planted, or the failure could
        // land on the holder's run instead of the second caller's.
        gate.wait_inside(1, std::chrono::seconds(20));
        testing::inject_out_of_memory();
        // The planted failure is spent on this run, as the next one succeeds without a reset.
        const auto refused = text_of(r->run(noise_tile(T, 2)));
        // The count went back down: the next caller makes the second workspace (while the first
        // is still held, it could not get one otherwise).
        const auto again = text_of(r->run(noise_tile(T, 3)));
        gate.release();
        holder.join();
        out = refused + " | " + again + " | " + first + " | " + nn::broken_reason().value_or("not broken");
    });
    EXPECT_EQ(out,
              "the model could not run: the GPU could not make room for another tile: vkAllocateMemory: "
              "VK_ERROR_OUT_OF_DEVICE_MEMORY | ok | ok | not broken");
}

// Which error a tile or a build reports when the scopes catch several.
TEST(GpuDenoiseBreak, ScopePriorities) {
    struct Case {
        const char* name;
        bool oom;
        bool validation;
        const char* tile;
        const char* broken;
    };
    // Running out of memory wins over a validation error in a tile and leaves the module usable.
    // The validation error alone breaks it, and its text becomes the stored reason.
    const std::vector<Case> cases = {
        {"out of memory and validation", true, true,
         "the model could not run: the GPU ran out of memory: vkAllocateMemory: VK_ERROR_OUT_OF_DEVICE_MEMORY",
         "not broken"},
        {"validation alone", false, true, "the model could not run: the GPU reported an error: planted",
         "device error: planted"},
    };
    for (const auto& c : cases) {
        const auto out = software([&](std::string& out) {
            // Unmapped buffers: the tile's input goes through a staging buffer made during the tile.
            testing::force_staging(true);
            const auto r = nn::runner(small_net(), T);
            if (!r) return void(out = text_of(r));
            // Planted after the runner is built, so the errors meet the tile and not the build.
            if (c.oom) testing::inject_out_of_memory();
            if (c.validation) testing::inject_validation_error("planted");
            out = text_of(r->run(noise_tile(T, 1)));
            out += " | " + nn::broken_reason().value_or("not broken");
        });
        EXPECT_EQ(out, std::string(c.tile) + " | " + c.broken) << c.name;
    }
    // A build ranks the two the other way round from a tile: the validation error is reported
    // although memory ran out too, and the module is not broken by it.
    const auto build = software([](std::string& out) {
        // One build succeeds before anything is planted, so both errors meet the second build.
        if (const auto first = nn::runner(small_net(), T); !first) return void(out = text_of(first));
        testing::inject_out_of_memory();
        testing::inject_validation_error("planted");
        out = text_of(nn::runner(small_net(), T));
        out += " | " + nn::broken_reason().value_or("not broken");
    });
    // Matched as a substring because the text before the colon is left open; the whole text is
    // printed if the match fails.
    EXPECT_NE(build.find(": the denoise kernels could not be set up (planted) | not broken"), std::string::npos) << build;
}

TEST(GpuDenoiseBreak, FailuresBreakTheModuleNotTheRender) {
    struct Case {
        const char* name;
        std::function<void()> arm;
        const char* tile;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"lost device", [] { testing::lose_device(); }, "the model could not run: the GPU did not finish: no command buffer",
         "device lost (Unknown): vkCreateCommandPool: VK_ERROR_DEVICE_LOST"},
        {"panic",
         [] {
             // Throws from within the tile's own stage; other stages pass, so the failure is tied
             // to a tile.
             testing::on_stage([](std::string_view label) {
                 if (label == "denoise tile") throw std::runtime_error("planted");
             });
         },
         "the model could not run: the GPU runner gave up", "a denoise tile panicked"},
    };
    for (const auto& c : cases) {
        const auto out = software([&](std::string& out) {
            // Asks for the render device before the failure, so the last field compares a device
            // that was there with its state afterwards.
            const bool render = gpu::device() != nullptr;
            const auto r = nn::runner(small_net(), T);
            if (!r) return void(out = text_of(r));
            c.arm();
            const auto failed = text_of(r->run(noise_tile(T, 1)));
            // Disarms the failure first. The two calls below are then refused because of the
            // stored reason, not because the hook struck again.
            testing::reset();
            const auto reason = nn::broken_reason().value_or("not broken");
            const auto later = text_of(r->run(noise_tile(T, 1)));
            const auto rebuilt = text_of(nn::runner(small_net(), T));
            out = fmt::format("{} | {} | {} | {} | render {} {}", failed, reason, later, rebuilt, render,
                              gpu::broken() ? "broken" : "usable");
        });
        const std::string reason = c.reason;
        // The reason appears three times: as stored, in the refusal of the existing runner's next
        // tile, and in the refusal of a new build. The last two put different words in front of
        // it.
        EXPECT_EQ(out, std::string(c.tile) + " | " + reason + " | the model could not run: the GPU is not used any more: " +
                           reason + " | stopped after a GPU failure: " + reason + " | render true usable")
            << c.name;
    }
}

// A tile past its time limit may still run on the device: its workspace waits for it rather
// than being freed under it, which the validation layer would report.
TEST(GpuDenoiseBreak, ATilePastItsTimeLimitKeepsItsWorkspace) {
    const auto out = software([](std::string& out) {
        // An optional, so the runner can be destroyed in the middle of the body, before the
        // messages are counted again.
        std::optional<nn::NetRunner> r;
        if (auto made = nn::runner(seeded_unet(1), 64)) r.emplace(std::move(*made));
        else return void(out = text_of(made));
        // The count so far is the baseline; only messages raised from here on show up in the
        // difference.
        const auto messages = testing::validation_messages();
        // The tile's limit becomes zero, as the "within 0 ms" in its error shows. The U-Net at 64
        // is far more work than `small_net` at 8.
        testing::set_waits(std::chrono::milliseconds(0), std::chrono::seconds(10));
        out = text_of(r->run(noise_tile(64, 1)));
        out += " | " + nn::broken_reason().value_or("not broken");
        // Destroying the runner is the step under test, so it has to come before the second count.
        r.reset();
        out += fmt::format(" | {} validation messages", testing::validation_messages() - messages);
    });
    EXPECT_EQ(out,
              "the model could not run: the GPU did not finish: the device did not finish its work within 0 ms | the GPU "
              "did not finish a tile: the device did not finish its work within 0 ms | 0 validation messages");
}

TEST(GpuDenoiseBreak, ABrokenRenderDeviceLeavesTheModule) {
    const auto out = software([](std::string& out) {
        // Marks the render side before the runner is built, so both the build and the tile must
        // ignore it. `nn::broken_reason` reads a separate state.
        gpu::mark_broken("device lost (Unknown): planted");
        const auto r = nn::runner(small_net(), T);
        out = r ? text_of(r->run(noise_tile(T, 1))) : text_of(r);
        out += " | " + nn::broken_reason().value_or("not broken");
    });
    EXPECT_EQ(out, "ok | not broken");
}

TEST(GpuDenoiseBreak, ShutdownAndTheFirstBrokenReason) {
    const auto out = software([](std::string& out) {
        const auto none = nn::broken_reason().value_or("none");
        const auto r = nn::runner(small_net(), T);
        if (!r) return void(out = text_of(r));
        // Begins once a runner exists, which lets the test see both refusals: a tile on the old
        // runner and a new build.
        gpu::begin_shutdown();
        const auto tile = text_of(r->run(noise_tile(T, 1)));
        out = fmt::format("{} | {} | {} | ", none, tile, text_of(nn::runner(small_net(), T)));
        // Marked after both shutdown texts were taken, so neither can come from here. The second
        // reason does not replace the first.
        nn::mark_broken("first");
        nn::mark_broken("second");
        out += nn::broken_reason().value_or("none");
    });
    EXPECT_EQ(out, "none | the model could not run: Kelvara Zorva is closing | Kelvara Zorva is closing | first");
}

TEST(GpuDenoiseBreak, DeviceChoice) {
    struct Case {
        const char* name;
        const char* variable;
        const char* value;
        bool allow;
        const char* want;  // the start of the runner's adapter or error
    };
    // The wanted name is trimmed and lowercased, so "  LlvmPIPE " finds llvmpipe and errors quote
    // the lowercase form. Without the switch, a named software adapter gets the "named like"
    // refusal, and an empty name gets the "software adapter" one.
    const std::vector<Case> cases = {
        {"blanks are no choice", "ZORVA_GPU_ADAPTER", "   ", true, "llvmpipe"},
        {"any letter case, spaces around", "ZORVA_GPU_ADAPTER", "  LlvmPIPE ", true, "llvmpipe"},
        {"a software adapter only", "ZORVA_GPU_ADAPTER", " LLVMpipe", false,
         "no GPU adapter named like `llvmpipe` (found: llvmpipe"},
        {"no match", "ZORVA_GPU_ADAPTER", "m2", true, "no GPU adapter named like `m2` (found: llvmpipe"},
        {"software without the switch", "ZORVA_GPU_ADAPTER", "", false, "software adapter (llvmpipe"},
        {"GPU use switched off", "ZORVA_GPU", "0", true, "disabled by ZORVA_GPU=0"},
        {"no compute backend", "ZORVA_GPU_BACKEND", "off", true, "disabled by ZORVA_GPU_BACKEND=off"},
    };
    for (const auto& c : cases) {
        // Calls `in_child` directly because `software` sets the allowing variable for every body,
        // and some cases need it cleared.
        const auto out = in_child({{c.variable, c.value}}, [&](std::string& out) {
            // Set or cleared either way: an earlier test in the same process may have left it set.
            if (c.allow)
                ::setenv("ZORVA_GPU_ALLOW_SOFTWARE", "1", 1);
            else
                ::unsetenv("ZORVA_GPU_ALLOW_SOFTWARE");
            const auto r = nn::runner(small_net(), T);
            out = r ? r->adapter() : text_of(r);
        });
        // `rfind` from position 0 tests for a prefix; what follows the wanted start, such as the
        // rest of the adapter's name, is left open.
        EXPECT_EQ(out.rfind(c.want, 0), 0u) << c.name << ": " << out;
    }
}

}  // namespace
}  // namespace zorva::gpu::test
