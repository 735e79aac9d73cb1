// The face device's failures, refusals and switches that last the whole process, each in a
// forked child of its own: which break the face device, with which texts, and that the
// render's and the denoise device stay usable after it broke.

#include <gtest/gtest.h>

#include "faces_fixture.h"
#include "in_child.h"
#include "render_fixture.h"
#include "zorva/gpu/faces/accelerator.h"
#include "zorva/gpu/gpu.h"
#include "zorva/gpu/nn/runner.h"
#include "zorva/gpu/testing.h"

namespace zorva::gpu::test {
namespace {

namespace gf = gpu::faces;

// Runs body in a child with software adapters allowed and validation on. The string that body
// fills is the way back for results: the child has its own memory, so variables captured by
// reference keep their old values in the parent.
std::string software(const std::function<void(std::string&)>& body) {
    return in_env_child({{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}, {"ZORVA_GPU_VALIDATION", "1"}}, body);
}

// Serves both kinds of answer, since the one for a convolution and the one for a program can each
// hold Declined or DeviceFailure. A failure gives its own text, which the tables below compare.
template <class A>
std::string text_of(const A& a) {
    if (std::holds_alternative<fnet::Declined>(a)) return "declined";
    if (const auto* f = std::get_if<fnet::DeviceFailure>(&a)) return f->text;
    return "values";
}

// One convolution large enough to be offered, and the every-operator program.
struct Work {
    // 64 · 64 · 16 · 16 = 1,048,576 multiply-accumulates.
    std::unique_ptr<OwnedConv> conv = seeded_conv({"1x1", 64, 16, 16, 64, 1, 1, 1, 1, 1, 0, 0, 16, 16, true}, 3, 1);
    std::unique_ptr<OwnedProgram> program = every_operator_program(4);
    // 192 values fill the program's 3 × 8 × 8 input.
    std::vector<float> input = SplitMix64{9}.draw(192, 1.0f);

    std::string run(gf::FaceGpu& g, bool whole) {
        if (!whole) return text_of(g.conv(conv->job));
        const std::vector<std::span<const float>> one = {input};
        return text_of(g.run_program(program->program, one));
    }
};

// What the other devices answer after the face device broke.
std::string others_usable() {
    const auto& render = process_gpu();
    (void)render;
    // A small network is built and one tile is run through it, so a denoise device that opens but
    // can't compute is noticed as well.
    NetBuilder b{{7}};
    b.shuffle(b.conv(b.conv(0, 12, 3, true), 12, 1, false));
    auto denoise = nn::runner(b.net(), 8);
    if (!denoise) return "denoise: " + denoise.error().message;
    const auto tile = denoise->run(noise_tile(8, 1));
    if (!tile) return "denoise tile: " + tile.error().message();
    return std::string(gpu::unavailable_reason().value_or("usable"));
}

TEST(GpuFacesBreak, FailureTable) {
    using namespace std::chrono_literals;
    // A case with an empty broken text describes a fault that costs one call: the next call on the
    // same accelerator must give values again. The other cases must stop the device for the rest
    // of the process.
    struct Case {
        std::string name;
        std::function<void()> arm;
        std::string answer;  // the start of the failed call's text
        std::string broken;  // the start of the reason, empty when not broken
    };
    const std::vector<Case> cases = {
        {"out of memory", [] { testing::inject_out_of_memory(); }, "the GPU ran out of memory: ", ""},
        {"validation", [] { testing::inject_validation_error("planted fault"); }, "the GPU reported an error: planted fault",
         "device error: planted fault"},
        {"poll",
         [] {
             // The first wait is for the work and the second for the mapping. The work gets no
             // time at all and the mapping plenty, so it is the wait for the work that runs out.
             testing::set_waits(0ms, 10'000ms);
             testing::withhold_next_work_result();
         },
         "the GPU did not finish: ", "the GPU did not finish a face model: "},
        {"read-back", [] {
             testing::withhold_map_result(true);
             // The other way round: ample time for the work and 1 ms for the mapping, the figure
             // that the expected text repeats.
             testing::set_waits(60'000ms, 1ms);
         },
         "reading the result back failed: no mapping within 1 ms", ""},
        {"lost device", [] { testing::lose_device(); }, "the GPU did not finish: the device is lost", "device lost ("},
        {"panic", [] { testing::on_stage([](std::string_view) { throw std::runtime_error("planted"); }); },
         "the GPU runner gave up", "a face model on the GPU panicked"},
    };
    for (const bool whole : {false, true})
        for (const auto& c : cases) {
            const std::string what = c.name + (whole ? " (program)" : " (conv)");
            const auto out = software([&](std::string& out) {
                Work work;
                auto g = gf::accelerator();
                if (!g) {
                    out = "no device: " + g.error().message;
                    return;
                }
                // The fault is armed after the accelerator is open, so that it strikes the call
                // and not the opening.
                c.arm();
                out = work.run(**g, whole) + "\n";
                // The planted fault is taken away before the second call, so whatever that call
                // still reports is state the device kept.
                testing::reset();
                const auto why = gf::broken_reason();
                // The child's lines are, in order, the failed call's text, the reason the device
                // is broken, the second call's answer and the result of asking for an accelerator
                // again. A broken device adds a fifth line about the other devices.
                out += why.value_or("") + "\n" + work.run(**g, whole) + "\n";
                const auto again = gf::accelerator();
                out += again ? std::string("accelerator") : again.error().message;
                if (why) out += "\n" + others_usable();
            });
            std::vector<std::string> lines;
            for (std::size_t at = 0, next; at <= out.size(); at = next + 1) {
                next = out.find('\n', at);
                if (next == std::string::npos) next = out.size();
                lines.push_back(out.substr(at, next - at));
            }
            // A child that found no device returns a single line; stopping here shows its text and
            // keeps the indices below in range.
            ASSERT_GE(lines.size(), 4u) << what << ": " << out;
            // rfind with position 0 can match at the start alone, so this is a prefix test.
            EXPECT_EQ(lines[0].rfind(c.answer, 0), 0u) << what << ": " << out;
            if (c.broken.empty()) {
                EXPECT_EQ(lines[1], "") << what;
                EXPECT_EQ(lines[2], "values") << what;
                EXPECT_EQ(lines[3], "accelerator") << what;
            } else {
                EXPECT_EQ(lines[1].rfind(c.broken, 0), 0u) << what << ": " << out;
                EXPECT_EQ(lines[2], "the GPU is not used any more: " + lines[1]) << what;
                EXPECT_EQ(lines[3], "stopped after a GPU failure: " + lines[1]) << what;
                ASSERT_EQ(lines.size(), 5u) << what << ": " << out;
                EXPECT_EQ(lines[4], "usable") << what;
            }
        }
}

TEST(GpuFacesBreak, SwitchesAndShutdown) {
    const auto out = software([](std::string& out) {
        Work work;
        auto g = gf::accelerator();
        if (!g) {
            out = "no device: " + g.error().message;
            return;
        }
        gpu::set_enabled(false);
        // Switching the GPU off makes both calls decline, and switching it on again brings the
        // same accelerator back without a new one. Shutdown is different: both calls then answer
        // with a failure text.
        out += work.run(**g, false) + "/" + work.run(**g, true) + "/";
        gpu::set_enabled(true);
        out += work.run(**g, false) + "/";
        gpu::begin_shutdown();
        out += work.run(**g, false) + "/" + work.run(**g, true);
    });
    EXPECT_EQ(out, "declined/declined/values/the app is closing/the app is closing");
}

TEST(GpuFacesBreak, DeviceChoice) {
    struct Case {
        const char* name;
        const char* variable;
        const char* value;
        bool allow;
        const char* want;  // the start of the device or the error
    };
    const std::vector<Case> cases = {
        {"any letter case", "ZORVA_GPU_ADAPTER", "  LlvmPIPE ", true, "llvmpipe"},
        {"no match names the text alone", "ZORVA_GPU_ADAPTER", "m2", true, "no GPU adapter named like `m2`"},
        {"software without the switch", "ZORVA_GPU_ADAPTER", "", false, "software adapter (llvmpipe"},
        {"GPU use switched off", "ZORVA_GPU", "0", true, "disabled by ZORVA_GPU=0"},
        {"no compute backend", "ZORVA_GPU_BACKEND", "off", true, "disabled by ZORVA_GPU_BACKEND=off"},
    };
    for (const auto& c : cases) {
        const auto out = in_env_child({{c.variable, c.value}}, [&](std::string& out) {
            // Set inside the child, so the permission doesn't reach the cases after it.
            if (c.allow) ::setenv("ZORVA_GPU_ALLOW_SOFTWARE", "1", 1);
            const auto g = gf::accelerator();
            out = g ? (*g)->device() : g.error().message;
        });
        EXPECT_EQ(out.rfind(c.want, 0), 0u) << c.name << ": " << out;
        // The prefix test would let further text pass, such as a list of adapters, so this case
        // demands the whole message.
        if (std::string_view(c.name) == "no match names the text alone") EXPECT_EQ(out, c.want);
    }
}

}  // namespace
}  // namespace zorva::gpu::test
