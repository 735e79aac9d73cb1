/*
 * Pins down how backend and window renderer choices are read from text, in which order renderers
 * are tried, how marker files are written, read and removed, and how frame times pick a renderer.
 * Most tests walk a table of named cases and print the case name on failure. The marker tests work
 * in temporary folders, but the path given to set_init_marker is shared state that arm and
 * with_marker use later, so a test that sets it clears it again before it ends.
 */
#include "zorva/gpu/backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <stdexcept>
#include <thread>

#include "shared_tools.h"

namespace zorva::gpu::backend {
namespace {

namespace fs = std::filesystem;
using testing::MatchesRegex;

constexpr Backends VULKAN = Backends::of(Backend::vulkan);

// Turns a choice into text so that the tables can hold plain strings. "none" is a missing choice,
// which differs from Auto.
std::string choice_text(const std::optional<BackendChoice>& c) {
    if (!c) return "none";
    if (std::holds_alternative<Auto>(*c)) return "auto";
    if (std::holds_alternative<Off>(*c)) return "off";
    return "listed " + std::get<Listed>(*c).set.text();
}

// Blanks and case do not matter, and unknown names in a list are dropped: "metal,vulkan,dx12"
// leaves {vulkan}. When no name is left the result is no choice at all, while words such as "glow"
// and "software" are known and give Auto.
TEST(BackendChoiceTest, ParsesOneText) {
    struct Case {
        const char* name;
        std::string text;
        std::string choice;
    };
    const Case cases[] = {
        {"off_in_capitals_with_blanks", "  OFF ", "off"},
        {"cpu", "cpu", "off"},
        {"vulkan_any_case", "VulKan", "listed {vulkan}"},
        {"direct_gl_word", "glow", "auto"},
        {"software_word", "software", "auto"},
        {"default", "default", "auto"},
        {"unknown_names_passed_over", "vulkan, banana", "listed {vulkan}"},
        {"nothing_known", "banana", "none"},
        {"empty", "  ", "none"},
        // Backends of other systems' GPU APIs are no backends of this build.
        {"metal", "metal", "none"},
        {"dx12", "DX12", "none"},
        {"gl", "gl", "none"},
        {"webgpu", "webgpu", "none"},
        {"others_beside_vulkan", "metal,vulkan,dx12", "listed {vulkan}"},
    };
    for (const auto& c : cases) EXPECT_EQ(choice_text(parse_backends(c.text)), c.choice) << c.name;
}

// Where parse_backends finds nothing, choose falls back to Auto and adds a warning that quotes the
// text. An unset variable gives Auto without one.
TEST(BackendChoiceTest, EnvironmentChoiceAndItsWarnings) {
    struct Case {
        const char* name;
        std::optional<std::string_view> text;
        std::string choice;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"nothing_set", {}, "auto", {}},
        {"vulkan", "vulkan", "listed {vulkan}", {}},
        {"off", "off", "off", {}},
        {"unknown", "banana", "auto", {"gpu: ZORVA_GPU_BACKEND=banana names no known backend; ignored"}},
        {"metal", "metal", "auto", {"gpu: ZORVA_GPU_BACKEND=metal names no known backend; ignored"}},
    };
    for (const auto& c : cases) {
        const auto got = choose(c.text);
        EXPECT_EQ(choice_text(got.choice), c.choice) << c.name;
        EXPECT_EQ(got.warnings, c.warnings) << c.name;
    }
}

// Stricter than the backend list: blanks are trimmed, but case counts, so "false" switches off and
// "FALSE" does not.
TEST(BackendChoiceTest, ZorvaGpuSwitchesOffExactly) {
    EXPECT_TRUE(gpu_switched_off(" 0 "));
    EXPECT_TRUE(gpu_switched_off("false"));
    EXPECT_FALSE(gpu_switched_off("FALSE"));
    EXPECT_FALSE(gpu_switched_off("OFF"));
    EXPECT_FALSE(gpu_switched_off("1"));
    EXPECT_FALSE(gpu_switched_off(std::nullopt));
}

TEST(BackendChoiceTest, ComputeKeepsToTheBuild) {
    EXPECT_EQ(compute_backends(Off{}), std::nullopt);
    EXPECT_EQ(compute_backends(Auto{}), BUILD_BACKENDS);
    EXPECT_EQ(compute_backends(Listed{VULKAN}), VULKAN);
    EXPECT_EQ(BUILD_BACKENDS.text(), "{vulkan}");
}

// "gpuapi" is the name of a GPU API renderer with an empty backend set, yet parse does not accept
// it as input. "auto" likewise forces nothing.
TEST(WindowRendererTest, ParseAndNames) {
    struct Case {
        const char* name;
        std::string text;
        std::string renderer;  // its name, or "none"
    };
    const Case cases[] = {
        {"glow", " GLOW ", "glow"},       {"software", "software", "software"}, {"vulkan_capitals", "VULKAN", "vulkan"},
        {"dx12", "DX12", "none"},         {"metal", "metal", "none"},          {"gl", "gl", "none"},
        {"webgpu", "webgpu", "none"},     {"auto", "auto", "none"},            {"gpuapi", "gpuapi", "none"},
        {"off", "off", "none"},
    };
    for (const auto& c : cases) {
        const auto r = WindowRenderer::parse(c.text);
        EXPECT_EQ(r ? r->name() : "none", c.renderer) << c.name;
    }
    EXPECT_EQ(WindowRenderer::gpu_api({}).name(), "gpuapi");
    EXPECT_EQ(forced_window_renderer(" glow"), WindowRenderer::direct_gl());
    EXPECT_EQ(forced_window_renderer("vulkan"), WindowRenderer::gpu_api(VULKAN));
    EXPECT_EQ(forced_window_renderer("auto"), std::nullopt);
    EXPECT_EQ(forced_window_renderer(std::nullopt), std::nullopt);
}

std::string names(const std::vector<WindowRenderer>& order) {
    std::string out;
    for (const auto& r : order) out += (out.empty() ? "" : " ") + r.name();
    return out;
}

TEST(WindowRendererTest, OrderToTry) {
    const auto vk = WindowRenderer::gpu_api(VULKAN);
    const auto glow = WindowRenderer::direct_gl();
    const auto soft = WindowRenderer::software();
    // The cases are filled by position, and the two flags share a type: swapping direct_gl and
    // software would still compile.
    struct Case {
        const char* name;
        std::optional<WindowRenderer> forced, failed;
        Backends available;
        bool direct_gl, software;
        std::string order;
    };
    // A forced renderer goes first and a failed one last, and none appears twice: glow both forced
    // and failed gives "glow vulkan". A forced renderer that is not available is passed over, as
    // with vulkan and an empty set. When nothing is usable, the GPU API renderer with an empty set
    // remains, which reads "gpuapi".
    const Case cases[] = {
        {"window_through_vulkan", {}, {}, VULKAN, true, false, "vulkan glow"},
        {"vulkan_failed", {}, vk, VULKAN, true, false, "glow vulkan"},
        {"forced_equal_to_failed_first_once", glow, glow, VULKAN, true, false, "glow vulkan"},
        {"no_gpu_api_window", {}, {}, {}, true, true, "glow software"},
        {"glow_failed", {}, glow, {}, true, true, "software glow"},
        {"software_failed", {}, soft, {}, true, true, "glow software"},
        {"forced_software", soft, {}, {}, true, true, "software glow"},
        {"forced_vulkan_not_drawable", vk, {}, {}, true, true, "glow software"},
        {"nothing_usable", {}, {}, {}, false, false, "gpuapi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(window_renderer_order(c.forced, c.failed, c.available, c.direct_gl, c.software)), c.order) << c.name;
}

// Binary mode keeps line ends as written. A file that cannot be opened reads as empty, so the
// tests check with fs::exists whether one is there.
std::string read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The marker exists as long as at least one section is open, and the section that opened first
// gives it its text. The inner section's end must therefore leave the file alone, and the end of
// the outer one removes it. The "settings" folder does not exist beforehand, so arming has to
// create it.
TEST(InitMarker, OverlappingSectionsShareOneFile) {
    zorva_test::TempDir dir;
    const auto path = dir / "settings" / "gpu-init.marker";
    set_init_marker(path);
    {
        const Armed first = arm("denoise kernel compilation");
        EXPECT_THAT(read(path), MatchesRegex("GPU denoise kernel compilation started \\(unix time [0-9]+\\)\n"));
        with_init_marker(VULKAN, [&] {
            // Still the first section's label.
            EXPECT_THAT(read(path), testing::StartsWith("GPU denoise kernel compilation"));
            return 0;
        });
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path));
    // A section that throws still ends.
    EXPECT_THROW(with_marker("x", []() -> int { throw std::runtime_error("driver"); }), std::runtime_error);
    EXPECT_FALSE(fs::exists(path));
    // Without a path, sections still run but write no file.
    set_init_marker(std::nullopt);
    with_marker("unmarked", [&] {
        EXPECT_FALSE(fs::exists(path));
        return 0;
    });
    EXPECT_EQ(init_label(VULKAN), "device and kernel creation (backends {vulkan})");
}

// No marker and an empty marker are different results, so callers must test the optional and not
// the text. Taking a marker deletes the file only when a text was returned: the byte 0xff cannot
// occur in UTF-8, so that file stays.
TEST(InitMarker, ReadAndTake) {
    zorva_test::TempDir dir;
    const auto path = dir / "gpu-init.marker";
    EXPECT_EQ(read_init_marker(path), std::nullopt);
    zorva_test::write_file(path, {' ', '\n', '\t'});
    EXPECT_EQ(read_init_marker(path), "");  // white space only still counts as a marker
    zorva_test::write_file(path, {0xff, 'a'});
    EXPECT_EQ(take_init_marker(path), std::nullopt);
    EXPECT_TRUE(fs::exists(path));  // not UTF-8: no marker, and not taken
    zorva_test::write_file(path, {' ', 'G', 'P', 'U', '\n'});
    EXPECT_EQ(take_init_marker(path), "GPU");
    EXPECT_FALSE(fs::exists(path));
}

TEST(InitMarker, AFileFarLargerThanAMarkerIsNotRead) {
    zorva_test::TempDir dir;
    const auto path = dir / "gpu-init.marker";
    zorva_test::write_text(path, "GPU device creation started\n");
    // Sparse: no disk space, but reading it whole would take 256 MiB.
    fs::resize_file(path, std::uint64_t{1} << 28);
    const auto big = read_init_marker(path);
    EXPECT_FALSE(big.has_value()) << "read " << (big ? big->size() : 0) << " bytes";
    EXPECT_FALSE(take_init_marker(path).has_value());
    // Just within the cap it is a marker.
    fs::resize_file(path, MARKER_CAP);
    // A file of exactly MARKER_CAP bytes is still accepted. Growing it appended zero bytes, which
    // trimming need not remove, so only the beginning is compared.
    const auto read = read_init_marker(path);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->starts_with("GPU device creation started")) << read->size();
}

// A hard link gives one file two names, so writing in place would show up under "elsewhere".
// Arming must put a new file at the marker's path, and the folder listing shows that no temporary
// file stays behind.
TEST(InitMarker, ArmingReplacesTheFileInsteadOfWritingIntoIt) {
    zorva_test::TempDir dir;
    const auto path = dir / "gpu-init.marker";
    // Another name of the same file: writing into the marker's file would change it.
    zorva_test::write_text(dir / "elsewhere", "someone's text\n");
    fs::create_hard_link(dir / "elsewhere", path);
    set_init_marker(path);
    {
        const Armed armed = arm("device creation");
        EXPECT_THAT(read(path), MatchesRegex("GPU device creation started \\(unix time [0-9]+\\)\n"));
        // Nothing but the marker itself is left in its folder.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
        EXPECT_THAT(names, testing::UnorderedElementsAre("elsewhere", "gpu-init.marker"));
    }
    set_init_marker(std::nullopt);
    EXPECT_EQ(read(dir / "elsewhere"), "someone's text\n");
    EXPECT_FALSE(fs::exists(path));
}

// Writing creates missing folders and keeps the line end, which reading trims. A folder at the
// target path forces the failure, whose message has to name the path.
TEST(Markers, WrittenWholeAndReadTrimmed) {
    zorva_test::TempDir dir;
    const auto path = dir / "folder made" / "window-init.marker";
    ASSERT_TRUE(write_marker(path, "glow\n"));
    EXPECT_EQ(read(path), "glow\n");
    EXPECT_EQ(read_marker(path), "glow");
    fs::create_directories(dir / "a folder");
    const auto refused = write_marker(dir / "a folder", "glow\n");
    // Stops the test here if the write succeeded, since error() may not be called on an expected
    // that holds a value.
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().message, testing::HasSubstr("a folder"));
}


// OpenGL keeps the window on a tie and whenever a time is NaN or negative. NaN compares false with
// everything, so comparing the times alone would not reveal it; the reason text tells the untimed
// case from a real win. Times are shown to one decimal: 7.25 is exact in binary and rounds to the
// even digit, 7.2.
TEST(SoftwareRasteriserChoiceTest, TheFasterWithDamageDrawsTheWindow) {
    struct Case {
        const char* name;
        DamagedFrameTimes times;
        WindowRenderer renderer;
        const char* reason;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"OpenGL faster", {2.5, 7.25}, WindowRenderer::direct_gl(),
         "OpenGL, faster with damage than the software painter (2.5 ms a damaged frame by OpenGL, 7.2 ms by the "
         "software painter)"},
        {"a tie keeps OpenGL", {3, 3}, WindowRenderer::direct_gl(),
         "OpenGL, faster with damage than the software painter (3.0 ms a damaged frame by OpenGL, 3.0 ms by the "
         "software painter)"},
        {"the painter faster", {9.04, 4}, WindowRenderer::software(),
         "the software painter, faster than OpenGL with damage (9.0 ms a damaged frame by OpenGL, 4.0 ms by the "
         "software painter)"},
        {"an untimed painter", {2, nan}, WindowRenderer::direct_gl(), "OpenGL: the two renderers could not be timed"},
        {"a negative time", {-1, 4}, WindowRenderer::direct_gl(), "OpenGL: the two renderers could not be timed"},
    };
    for (const auto& c : cases) {
        const auto verdict = software_rasteriser_choice(c.times);
        EXPECT_EQ(verdict.renderer, c.renderer) << c.name;
        EXPECT_EQ(verdict.reason, c.reason) << c.name;
    }
}
}  // namespace
}  // namespace zorva::gpu::backend
