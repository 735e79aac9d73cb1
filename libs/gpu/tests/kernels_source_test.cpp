/*
 * Pins the GLSL text built for the compute kernels and checks the SPIR-V compiled from it. The
 * text tests give small made-up fields and modules to generated_constants and module_source, then
 * search for exact lines and compare their offsets, so wording and order both count. The compile
 * tests take real modules through module_source, entry_source and compile, in that order, and
 * spirv-val judges the words. Choices that depend on a device, such as uniform or storage
 * parameters, are passed as arguments, so one machine covers both.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>
#include <sys/wait.h>

#include <fmt/format.h>

#include "gpu_fixture.h"
#include "zorva/color/perceptual.h"
#include "zorva/gpu/kernels.h"

namespace zorva::gpu::kernels {
namespace {

// Formats the bits and not a decimal, so that a text match is also a bit match with no rounding on
// the way. Zero padding keeps eight digits: 1.0f gives 0x3f800000 and 0.0f gives 0x00000000.
std::string hex_literal(float v) { return fmt::format("uintBitsToFloat(0x{:08x}u)", std::bit_cast<std::uint32_t>(v)); }

// Each matrix line carries the colour library's 32-bit values bit for bit, rows in order.
TEST(KernelSourceTest, OkLabMatricesCarryTheirExactBits) {
    const auto text = generated_constants({});
    const auto ok = color::oklab_matrices();
    const char* names[] = {"OK_TO_LMS", "OK_FROM_LMS", "OK_TO_LAB", "OK_FROM_LAB"};
    // find returns the first match in the whole text, so comparing each offset with the one before
    // checks the order. Starting at 0 with GE lets the first matrix open the text.
    std::size_t last = 0;
    for (int m = 0; m < 4; ++m) {
        std::string line = fmt::format("vec3 {}[3] = vec3[3](", names[m]);
        for (int r = 0; r < 3; ++r) {
            if (r) line += ", ";
            // The matrices lie end to end, nine floats each with rows together: matrix 2, row 1
            // starts at float 18 + 3 = 21.
            const float* row = ok.data() + 9 * m + 3 * r;
            line += fmt::format("vec3({}, {}, {})", hex_literal(row[0]), hex_literal(row[1]), hex_literal(row[2]));
        }
        line += ");\n";
        const auto at = text.find(line);
        ASSERT_NE(at, std::string::npos) << names[m] << " in\n" << text;
        EXPECT_GE(at, last) << names[m] << " out of order";
        last = at;
    }
}

TEST(KernelSourceTest, ConstantsInTheirOrderWithExactValues) {
    // Widths in words. A field's F_ constant is the sum of the widths before it, so matrix starts
    // at 1 and tone at 1 + 9 = 10.
    const Field fields[] = {{"exposure", 1}, {"matrix", 9}, {"tone", 1}};
    const auto text = generated_constants(fields);
    // The hex words pin the floats exactly: 0xc1600000 is -14, 0x41200000 is 10 and 0x38800000 is
    // 2 to the power -14, the gain that matches the lowest EV.
    const char* lines[] = {
        "float TONE_MIN_EV = uintBitsToFloat(0xc1600000u);\n",
        "float TONE_MAX_EV = uintBitsToFloat(0x41200000u);\n",
        "const uint TONE_N = 4096u;\n",
        "const uint CHROMA_N = 8u;\n",
        "float TONE_MIN_GAIN = uintBitsToFloat(0x38800000u);\n",
        "float BLANK_R = uintBitsToFloat(0x3f0ccccdu);\n",
        "float BLANK_B = uintBitsToFloat(0x3f0ccccdu);\n",
        "const uint SRGB_N = 4096u;\n",
        "const uint MASK_SUMS = 17u;\n",
        "const uint POINT_WORDS = 10u;\n",
        "const uint EYE_WORDS = 9u;\n",
        "float AUTO_TOL_CHROMA = uintBitsToFloat(0x3e800000u);\n",
        "float SHADOW_TINT_K = uintBitsToFloat(0x3f4ccccdu);\n",
        "float SHADOW_TINT_LO = uintBitsToFloat(0xc0800000u);\n",
        "const uint GRAIN_H0 = 2376512323u;\n",
        "const uint GRAIN_H3 = 1540483477u;\n",
        "const uint F_exposure = 0u;\n",
        "const uint F_matrix = 1u;\n",
        "const uint F_tone = 10u;\n",
    };
    std::size_t last = 0;
    for (const char* line : lines) {
        const auto at = text.find(line);
        ASSERT_NE(at, std::string::npos) << line << "in\n" << text;
        EXPECT_GT(at, last) << line;
        last = at;
    }
}

TEST(KernelSourceTest, ModuleTextInItsOrder) {
    static constexpr std::string_view features[] = {"FIRST", "SECOND"};
    // The third member marks an input, which is declared readonly; dst has false and is declared
    // writable. Bindings follow this list from 1, because the parameter block takes 0.
    const Module m{"pair", {{"src", Element::f32, true}, {"table", Element::u32, true}, {"dst", Element::f32, false}},
                   {{"go", 16, 16}}, "void go() {}\n", features};
    const std::pair<ParamBlock, const char*> blocks[] = {
        {ParamBlock::uniform, "layout(std140, set = 0, binding = 0) uniform P_block { uint P[256]; };\n"},
        {ParamBlock::storage, "layout(std430, set = 0, binding = 0) readonly buffer P_block { uint P[]; };\n"},
    };
    for (const auto& [block, params_line] : blocks) {
        const auto text = module_source(m, "float helper() { return 1.0; }\n", {}, block);
        // rfind with position 0 can match only at the very start, which makes it a prefix test:
        // GLSL wants #version ahead of any other code.
        ASSERT_EQ(text.rfind("#version 450\n", 0), 0u);
        const std::string parts[] = {
            "vec3 OK_TO_LMS",
            params_line,
            "layout(std430, set = 0, binding = 1) readonly buffer src_block { float src[]; };\n",
            "layout(std430, set = 0, binding = 2) readonly buffer table_block { uint table[]; };\n",
            "layout(std430, set = 0, binding = 3) buffer dst_block { float dst[]; };\n",
            "layout(constant_id = 0) const bool USE_FIRST = true;\n",
            "layout(constant_id = 1) const bool USE_SECOND = true;\n",
            "float helper()",
            "void go() {}",
        };
        std::size_t last = 0;
        for (const auto& p : parts) {
            const auto at = text.find(p);
            ASSERT_NE(at, std::string::npos) << p;
            EXPECT_GT(at, last) << p;
            last = at;
        }
        const auto entry = entry_source(text, m.entries[0]);
        EXPECT_NE(entry.find("layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;\nvoid main() { go(); }\n"),
                  std::string::npos);
    }
}

// A fetched input is a uniform texel buffer where the device reads through them, a storage
// buffer elsewhere, and `<name>_at(i)` reads it either way; an input not marked fetched and
// every output keep their storage buffers.
TEST(KernelSourceTest, FetchedInputsAreTexelBuffersOnlyWhereReadsAre) {
    // The fourth member marks a buffer as fetched. dst has it set although it is an output, to
    // show that the mark does not turn an output into a texel buffer.
    const Module m{"reads",
                   {{"src", Element::f32, true, true},
                    {"table", Element::u32, true, true},
                    {"plain", Element::f32, true},
                    {"dst", Element::f32, false, true}},
                   {{"go", 16, 16}},
                   "void go() {}\n"};
    const std::string plain = "layout(std430, set = 0, binding = 3) readonly buffer plain_block { float plain[]; };\n";
    const std::string dst = "layout(std430, set = 0, binding = 4) buffer dst_block { float dst[]; };\n#define dst_at(i) dst[i]\n";
    const std::pair<Reads, std::vector<std::string>> cases[] = {
        {Reads::storage,
         {"layout(std430, set = 0, binding = 1) readonly buffer src_block { float src[]; };\n#define src_at(i) src[i]\n",
          "layout(std430, set = 0, binding = 2) readonly buffer table_block { uint table[]; };\n#define table_at(i) table[i]\n",
          plain, dst}},
        {Reads::texel,
         {"layout(set = 0, binding = 1) uniform samplerBuffer src;\n#define src_at(i) texelFetch(src, int(i)).r\n",
          "layout(set = 0, binding = 2) uniform usamplerBuffer table;\n#define table_at(i) texelFetch(table, int(i)).r\n",
          plain, dst}},
    };
    for (const auto& [reads, lines] : cases) {
        const auto text = module_source(m, "", {}, ParamBlock::uniform, reads);
        for (const auto& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line;
        // samplerBuffer is also the tail of usamplerBuffer, so one search covers float and uint
        // inputs, and in the storage text it proves that neither kind appears.
        EXPECT_EQ(text.find("samplerBuffer") != std::string::npos, reads == Reads::texel);
    }
}

// The uniform block takes 16 bytes a word; a device that cannot bind that many keeps storage.
TEST(KernelSourceTest, ParametersAreUniformWhereTheDeviceBindsTheirBlock) {
    // The block holds 256 words, so it needs 256 * 16 = 4096 bytes: 4095 is one byte short and
    // 4096 just fits.
    const std::pair<std::uint64_t, ParamBlock> cases[] = {
        {0, ParamBlock::storage},     {4095, ParamBlock::storage},  {4096, ParamBlock::uniform},
        {16384, ParamBlock::uniform}, {65536, ParamBlock::uniform},
    };
    for (const auto& [range, want] : cases) EXPECT_EQ(param_block(range), want) << range;
}

// Runs spirv-val over one entry point's SPIR-V; its output when it refuses.
std::string spirv_val(const std::vector<std::uint32_t>& words, const std::string& name) {
    // The process id keeps test processes that run at the same time from writing to one another's
    // file.
    const auto path = std::filesystem::temp_directory_path() / fmt::format("zorva-kernel-{}-{}.spv", ::getpid(), name);
    {
        // The inner scope closes the stream, and so flushes it, before spirv-val opens the file;
        // without it the tool could read a truncated module.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    }
    // popen captures standard output alone, so standard error is joined to it to get the tool's
    // messages into the test's failure text.
    const std::string command = fmt::format("spirv-val --target-env vulkan1.1 '{}' 2>&1", path.string());
    std::string output;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return "popen failed";
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) output += buf;
    // pclose returns a wait status, not an exit code. A tool killed by a signal fails WIFEXITED
    // and counts as a refusal, and the prefix below keeps that result non-empty even when nothing
    // was printed.
    const int status = ::pclose(p);
    std::filesystem::remove(path);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "spirv-val: " + output;
}

TEST(KernelSourceTest, EveryModuleCompilesAndValidates) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/spirv-val")) << "spirv-val is missing: run scripts/install-deps";
    std::vector<const Module*> modules;
    for (const auto& m : render_modules()) modules.push_back(&m);
    modules.push_back(&test::probe_module());
    // Words in module order, then entry order. The shared compiler's loop below walks the modules
    // the same way and pairs its results by a running index.
    std::vector<std::vector<std::uint32_t>> alone;
    for (const Module* m : modules) {
        const auto text = module_source(*m, shared_helpers(), finish_fields());
        for (const auto& e : m->entries) {
            EXPECT_EQ(e.x * e.y, WORKGROUP_INVOCATIONS) << e.name;
            const auto spirv = compile(entry_source(text, e), e.name);
            ASSERT_TRUE(spirv) << m->name << "." << e.name << ": " << spirv.error();
            EXPECT_EQ(spirv_val(*spirv, std::string(e.name)), "") << m->name << "." << e.name;
            alone.push_back(*spirv);
        }
    }
    // One compiler for all of them, as a device's creation has: each entry gets the words of a
    // compiler of its own, made while no other was alive.
    const Compiler shared;
    std::size_t i = 0;
    for (const Module* m : modules) {
        const auto text = module_source(*m, shared_helpers(), finish_fields());
        for (const auto& e : m->entries) {
            const auto in_turn = shared.compile(entry_source(text, e), e.name);
            ASSERT_TRUE(in_turn) << m->name << "." << e.name << ": " << in_turn.error();
            EXPECT_EQ(*in_turn, alone[i++]) << m->name << "." << e.name;
        }
    }
    // The parameters in a storage buffer, for a device whose uniform bindings are too small.
    for (const Module* m : modules) {
        // This source differs from the uniform one, so its words are validated but not compared
        // with those in alone.
        const auto text = module_source(*m, shared_helpers(), finish_fields(), ParamBlock::storage);
        for (const auto& e : m->entries) {
            const auto spirv = shared.compile(entry_source(text, e), e.name);
            ASSERT_TRUE(spirv) << m->name << "." << e.name << " (storage): " << spirv.error();
            EXPECT_EQ(spirv_val(*spirv, std::string(e.name)), "") << m->name << "." << e.name << " (storage)";
        }
    }
}

TEST(KernelSourceTest, CompileErrorsNameTheEntryAndLine) {
    // The unknown call stands on the third line of the source, and the name given to compile takes
    // the place of a file name, hence the expected broken:3: in the message.
    const std::string broken = "#version 450\nlayout(local_size_x = 256) in;\nvoid main() { nothing(); }\n";
    const auto got = compile(broken, "broken");
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message.find("broken:3:"), std::string::npos) << got.error();
    EXPECT_NE(got.error().message.find("nothing"), std::string::npos) << got.error();

    // A failed entry leaves nothing behind in a compiler that goes on with the next.
    const Compiler compiler;
    const auto again = compiler.compile(broken, "broken");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), got.error());
    const Module& probe = test::probe_module();
    const auto source = entry_source(module_source(probe, shared_helpers(), finish_fields()), probe.entries.front());
    // The same compiler object that has just failed now compiles a good entry, and the words must
    // equal those of a separate compile call given the same source and name.
    const auto after = compiler.compile(source, "scale");
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(*after, compile(source, "scale").value());
}

}  // namespace
}  // namespace zorva::gpu::kernels
