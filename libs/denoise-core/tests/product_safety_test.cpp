// A writer killed at random moments never leaves a half file under the final name, and hostile
// headers that claim the largest picture fail with their texts under a capped address space.

#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "product_files.h"
#include "rerun_child.h"
#include "zorva/base/parallel.h"
#include "zorva/base/sanitizer_build.h"

namespace {

using namespace denoise_core_test;
namespace fs = std::filesystem;

// Values binary16 holds exactly, different for every version n.
RgbImage version(std::size_t n, std::size_t side) {
    return RgbImage::from_fn(side, side, [n](std::size_t x, std::size_t y) {
        const float v = static_cast<float>((x + 3 * y + n) % 1024) / 1024.0f;
        return Rgb{v, v / 2, v / 4};
    });
}

std::size_t version_of(const std::string& key) { return key == "old" ? 0 : std::stoul(key.substr(4)); }

// A quarter of a megapixel instead of 16: twenty rounds of a 16 MP writer take many seconds of
// one core's time; the moments killed still fall across the conversion, the compression, the
// writing, the sync and the rename.
constexpr std::size_t PICTURE_SIDE = 512;
constexpr int ROUNDS = 20;

TEST(ProductWrite, AWriterKilledAtRandomLeavesTheOldFileOrAWholeNewOne) {
    if (const char* at = std::getenv("ZORVA_DENOISE_WRITER_CHILD")) {
        for (std::size_t n = 1;; ++n) {
            const RgbImage picture = version(n, PICTURE_SIDE);
            std::fputs("@w@", stdout);
            std::fflush(stdout);
            if (!product::write(at, "new-" + std::to_string(n), picture)) std::_Exit(3);
        }
    }
    const zorva_test::TempDir dir;
    const fs::path target = dir / "photo.bndn";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(product::write(target, "old", version(0, PICTURE_SIDE)));
    const auto one_write = std::chrono::steady_clock::now() - start;
    std::mt19937 rng(17);
    for (int round = 0; round < ROUNDS; ++round) {
        const auto child = zorva_test::start_test_in_child(
            "ProductWrite.AWriterKilledAtRandomLeavesTheOldFileOrAWholeNewOne",
            {{"ZORVA_DENOISE_WRITER_CHILD", target.string()}}, 1);
        ASSERT_GT(child.pid, 0);
        // Its output up to the mark of its first write.
        std::string seen;
        char buffer[256];
        for (ssize_t n; seen.find("@w@") == std::string::npos && (n = ::read(child.out, buffer, sizeof buffer)) > 0;)
            seen.append(buffer, static_cast<std::size_t>(n));
        ASSERT_NE(seen.find("@w@"), std::string::npos) << seen;
        std::this_thread::sleep_for(one_write * (rng() % 150) / 100);
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        ::close(child.out);
        EXPECT_TRUE(WIFSIGNALED(status)) << round;
        const auto header = product::read_header_at(target);
        ASSERT_TRUE(header) << round << ": " << header.error().message();
        const auto back = product::read(target, header->key, 1);
        ASSERT_TRUE(back) << round << ": " << back.error().message();
        EXPECT_EQ(back->vec(), version(version_of(header->key), PICTURE_SIDE).vec()) << round << ": " << header->key;
    }
    // The next write takes the place of a temporary file a killed one left.
    ASSERT_TRUE(product::write(target, "last", version(5, PICTURE_SIDE)));
    EXPECT_FALSE(fs::exists(dir / "photo.tmp"));
    EXPECT_TRUE(product::is_current(target, "last"));
}

// ---- bounded reads ----

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

// A file that claims 131,072 × 839 pixels with every strip at the largest length allowed, made
// that long as a sparse file (no disk is used), the strips' CRCs all 0.
fs::path largest_claim(const fs::path& dir) {
    const std::string header = R"({"width":131072,"height":839,"strip":128,"key":"k"})";
    std::string front = "BNDN";
    put_u32(front, 1);
    put_u32(front, static_cast<std::uint32_t>(header.size()));
    front += header;
    const std::uint64_t bound = product::strip_bound(131'072);
    for (int s = 0; s < 7; ++s) {
        put_u32(front, static_cast<std::uint32_t>(bound));
        put_u32(front, 0);
    }
    const fs::path path = dir / "largest.bndn";
    std::ofstream(path, std::ios::binary) << front;
    fs::resize_file(path, front.size() + 7 * bound);
    return path;
}

// In a child run of this program whose address space is capped 512 MiB above what it uses
// once its worker pool has started (not in a sanitizer build, whose allocator ends the process
// when the system refuses it memory).
TEST(ProductRead, HostileSizesFailWithTheirTextsInACappedAddressSpace) {
    if (std::getenv("ZORVA_DENOISE_CAPPED_CHILD") == nullptr) {
        const auto child = zorva_test::rerun_in_child("ProductRead.HostileSizesFailWithTheirTextsInACappedAddressSpace",
                                                      {{"ZORVA_DENOISE_CAPPED_CHILD", "1"}}, 1);
        EXPECT_TRUE(child.ok) << child.text;
        EXPECT_NE(child.text.find("[  PASSED  ] 1 test"), std::string::npos) << child.text;
        return;
    }
    // One allocator arena per thread would reserve 64 MiB of address space each.
    ::mallopt(M_ARENA_MAX, 1);
    const zorva_test::TempDir dir;
    const fs::path path = largest_claim(dir.path());
    (void)zorva::base::par_for(64, [](std::size_t) {});
    if (!zorva::base::sanitized_build) {
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        const rlimit cap{pages * 4096 + (std::size_t{512} << 20), RLIM_INFINITY};
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &cap), 0);
    }
    const std::string memory = "not a usable denoised picture: not enough memory for the denoised picture";
    EXPECT_TRUE(product::is_current(path, "k"));
    EXPECT_EQ(message_of(product::read(path, "k", 1)), memory);     // 1.3 GB of output
    EXPECT_EQ(message_of(product::read(path, "k", 4096)), memory);  // seven strips of 192 MiB at once
    EXPECT_EQ(message_of(product::read_window(path, "k", product::Window{0, 0, 131'072, 128}, 128)),
              "not a usable denoised picture: strip 0 is damaged");
}

}  // namespace
