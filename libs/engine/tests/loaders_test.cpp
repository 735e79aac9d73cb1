// The file-system loaders: the byte permits they take at the general gate (and always give
// back), background threads that wait for them, foreground ones that do not, the prober's
// file date, and files that are not regular files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "../../raw/tests/maker_fixture.h"
#include "limited_child.h"
#include "peak_memory.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "wait_until.h"
#include "zorva/base/memory_allowance.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/engine/files/fs.h"
#include "zorva/engine/files/preview.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/files/media.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/session.h"
#include "zorva/raw/allowance.h"
#include "zorva/raw/probe.h"

namespace {

namespace fs = std::filesystem;
namespace files = zorva::engine::files;
namespace memory = zorva::engine::memory;

std::string jpeg_path() { return (fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/Canon_40D.jpg").string(); }

std::uint64_t in_use() { return memory::work_gate().usage().first; }

TEST(Loaders, PermitFactorsDependOnTheWantedSize) {
    EXPECT_EQ(files::load_cost(1000, 512, false), 3000u);
    EXPECT_EQ(files::load_cost(1000, 513, false), 6000u);
    EXPECT_EQ(files::load_cost(1000, 512, true), 4000u);
    EXPECT_EQ(files::load_cost(1000, 513, true), 10000u);
    EXPECT_EQ(files::load_cost(UINT64_MAX / 2, 513, true), UINT64_MAX);
}

TEST(Loaders, GiveTheirBytesBackAfterSuccessAndFailure) {
    const auto hooks = files::fs_hooks();
    const auto pair = files::fs_pair_loader();
    ASSERT_EQ(in_use(), 0u);
    ASSERT_TRUE(hooks.loader->call(jpeg_path(), 512));
    EXPECT_EQ(in_use(), 0u);
    ASSERT_TRUE(pair->call(jpeg_path(), 2560, files::DenoiseSpec{"/nonexistent/denoised", "key", {}}));
    EXPECT_EQ(in_use(), 0u);
    ASSERT_TRUE(hooks.prober->call(jpeg_path()));
    EXPECT_EQ(in_use(), 0u);
    const zorva_test::TempDir dir;
    zorva_test::write_file(dir / "junk.jpg", std::vector<std::uint8_t>(5000, 'x'));
    EXPECT_FALSE(hooks.loader->call((dir / "junk.jpg").string(), 512));
    EXPECT_EQ(in_use(), 0u);
    const auto missing = hooks.loader->call("/nonexistent/photo.jpg", 512);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::NotFound, "/nonexistent/photo.jpg: No such file or directory"}));
    EXPECT_EQ(in_use(), 0u);
}

void throwing_release() { throw std::runtime_error("release failed"); }

// The release hook is installed once per process and kept, so the throwing one is installed in
// a fresh run of this test alone: later tests of the same program must not meet it.
TEST(Loaders, GiveTheirBytesBackWhenTheLoadThrows) {
    if (std::getenv("ZORVA_THROWING_RELEASE_CHILD") == nullptr) {
        const auto child = zorva_test::rerun_in_child("Loaders.GiveTheirBytesBackWhenTheLoadThrows",
                                                      {{"ZORVA_THROWING_RELEASE_CHILD", "1"}}, 1);
        EXPECT_TRUE(child.ok) << child.text;
        EXPECT_NE(child.text.find("[  PASSED  ] 1 test"), std::string::npos) << child.text;
        return;
    }
    memory::set_release_hook(throwing_release);
    const auto hooks = files::fs_hooks();
    EXPECT_THROW((void)hooks.loader->call(jpeg_path(), 512), std::runtime_error);
    EXPECT_EQ(in_use(), 0u);
}

TEST(Loaders, ABackgroundThreadWaitsAtTheGateAndAForegroundOneDoesNot) {
    const auto hooks = files::fs_hooks();
    const auto limit = memory::work_gate().usage().second;
    auto holder = std::make_optional(memory::work_gate().acquire(limit));
    // Foreground: added past the limit at once.
    ASSERT_TRUE(hooks.loader->call(jpeg_path(), 512));
    std::atomic<bool> done{false};
    std::thread background([&] {
        memory::BackgroundScope scope;
        EXPECT_TRUE(hooks.loader->call(jpeg_path(), 512));
        done = true;
    });
    EXPECT_TRUE(zorva_test::wait_until([] { return memory::work_gate().waiting() != 0; }, std::chrono::seconds(60),
                                       std::chrono::milliseconds(1)))
        << "the background load never reached the gate";
    EXPECT_FALSE(done);
    holder.reset();
    background.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(in_use(), 0u);
}

TEST(Loaders, TheProberSetsTheFileDateExceptBefore1970) {
    const zorva_test::TempDir dir;
    const auto path = dir / "photo.jpg";
    fs::copy_file(jpeg_path(), path);
    const auto prober = files::fs_hooks().prober;
    const auto set_time = [&](std::int64_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    set_time(1'700'000'000);
    const auto now = prober->call(path.string());
    ASSERT_TRUE(now) << now.error();
    EXPECT_EQ(now->file_date, zorva::catalog::dates::civil(1'700'000'000));
    EXPECT_EQ(now->format, "JPEG");
    set_time(-86'400 * 30);  // December 1969
    const auto old = prober->call(path.string());
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->file_date);
}

// The prober refuses a file of the kind the loader refuses it with, so a missing file stays
// told apart from a damaged or unknown one.
TEST(Loaders, TheProberRefusesOfTheLoadersKind) {
    const zorva_test::TempDir dir;
    const auto hooks = files::fs_hooks();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;  // none written: the file is missing
        zorva::base::ErrorKind kind;
    };
    const std::vector<Case> cases = {
        {"missing.jpg", {}, zorva::base::ErrorKind::NotFound},
        {"empty.jpg", {}, zorva::base::ErrorKind::Malformed},
        {"junk.jpg", std::vector<std::uint8_t>(300, 0x42), zorva::base::ErrorKind::Unsupported},
        {"broken.jpg", {0xFF, 0xD8, 0xFF, 0x00, 0x00, 0x00}, zorva::base::ErrorKind::Malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = (dir / c.name).string();
        if (std::string_view(c.name) != "missing.jpg") zorva_test::write_file(path, c.bytes);
        const auto loaded = hooks.loader->call(path, 512);
        ASSERT_FALSE(loaded);
        const auto probed = hooks.prober->call(path);
        ASSERT_FALSE(probed);
        EXPECT_EQ(probed.error().kind, c.kind) << probed.error();
        EXPECT_EQ(probed.error().kind, loaded.error().kind) << loaded.error();
    }
}

TEST(Loaders, RefuseWhatIsNotARegularFile) {
    const zorva_test::TempDir dir;
    const auto fifo = dir / "photo.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto hooks = files::fs_hooks();
    const std::string want = fifo.string() + ": not a regular file";
    const auto loaded = hooks.loader->call(fifo.string(), 512);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, want}));
    const auto probed = hooks.prober->call(fifo.string());
    ASSERT_FALSE(probed);
    EXPECT_EQ(probed.error().message, want);
    EXPECT_EQ(probed.error().kind, zorva::base::ErrorKind::Unsupported);
    EXPECT_FALSE(files::fs_preview_loader()->call(fifo.string(), 256));
    const auto folder = hooks.loader->call(dir.path().string(), 512);
    EXPECT_FALSE(folder);
    EXPECT_EQ(in_use(), 0u);
}

TEST(Loaders, AnEmptyFileIsReportedAsEmpty) {
    const zorva_test::TempDir dir;
    const auto hooks = files::fs_hooks();
    const auto pair = files::fs_pair_loader();
    const zorva::base::ErrorCause empty{zorva::base::ErrorKind::Malformed, "the file is empty"};
    for (const char* name : {"empty.jpg", "empty.cr2", "empty"}) {
        SCOPED_TRACE(name);
        const auto path = (dir / name).string();
        zorva_test::write_file(path, std::vector<std::uint8_t>{});
        const auto loaded = hooks.loader->call(path, 512);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), empty);
        const auto paired = pair->call(path, 2560, files::DenoiseSpec{"/nonexistent/denoised", "key", {}});
        ASSERT_FALSE(paired);
        EXPECT_EQ(paired.error(), empty);
        const auto probed = hooks.prober->call(path);
        ASSERT_FALSE(probed);
        EXPECT_EQ(probed.error().message, "the file is empty");
        EXPECT_EQ(probed.error().kind, empty.kind);
    }
    EXPECT_EQ(in_use(), 0u);
}

// Files of 4 GiB (sparse) that begin as photos do: refused before they are read, from their
// first bytes, by every reader of whole photo files. A JPEG's frame header bounds it by its
// pixels, a TIFF by what the decode allowance (here 256 MiB) can hold, and a camera raw by
// the samples its decode may unpack within that allowance.
TEST(Loaders, AFileLongerThanItsKindCanNeedIsRefusedBeforeItIsRead) {
    const zorva_test::TempDir dir;
    const auto jpeg = zorva_test::read_file(fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/exif-org/nikon-e950.jpg");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> head;
        std::string message;  // after "{path}: " when it starts with "the file"
        zorva::base::ErrorKind kind = zorva::base::ErrorKind::TooLarge;
    };
    const std::uint64_t allowance = std::uint64_t{256} << 20, extras = std::uint64_t{256} << 20;
    // 16 bytes a pixel and room for metadata: the JPEG's 800 x 600 pixels, else as many as
    // the allowance holds at 29 bytes each.
    const std::string jpeg_bound = std::to_string(800 * 600 * 16 + extras);
    const std::string allowance_bound = std::to_string(allowance / 29 * 16 + extras);
    // 4 bytes of file for each 16-bit sample the raw's decode may unpack, a seventh of the
    // allowance.
    const std::string raw_bound = std::to_string(allowance / 7 / 2 * 4 + extras);
    const std::vector<Case> cases = {
        {"photo.jpg", jpeg, "the file is too large: 4294967296 bytes, more than a Jpeg picture can need (" + jpeg_bound + " at most)"},
        // Its markers fail, but so does its size, what its refusal tells.
        {"broken.jpg", {0xFF, 0xD8, 0xFF, 0x00, 0x00, 0x00},
         "the file is too large: 4294967296 bytes, more than a Jpeg picture can need (" + allowance_bound + " at most)"},
        {"photo.cr2", {'I', 'I', 42, 0, 16, 0, 0, 0, 'C', 'R', 2, 0, 0, 0, 0, 0},
         "the file is too large: 4294967296 bytes, more than a camera raw can need (" + raw_bound + " at most)"},
        {"photo.tif", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0},
         "the file is too large: 4294967296 bytes, more than a Tiff picture can need (" + allowance_bound + " at most)"},
    };
    zorva::base::set_decode_allowance(allowance);
    const auto hooks = files::fs_hooks();
    const auto pair = files::fs_pair_loader();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = (dir / c.name).string();
        zorva_test::write_file(path, c.head);
        ASSERT_EQ(::truncate(path.c_str(), std::int64_t{4} << 30), 0);
        const std::string text = c.message.starts_with("the file") ? path + ": " + c.message : c.message;
        const zorva::base::ErrorCause want{c.kind, text};
        const std::uint64_t peak = zorva_test::peak_growth([&] {
            const auto loaded = hooks.loader->call(path, 512);
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.error(), want);
            const auto paired = pair->call(path, 2560, files::DenoiseSpec{"/nonexistent/denoised", "key", {}});
            ASSERT_FALSE(paired);
            EXPECT_EQ(paired.error(), want);
            const auto probed = hooks.prober->call(path);
            ASSERT_FALSE(probed);
            EXPECT_EQ(probed.error().message, text);
            EXPECT_EQ(probed.error().kind, want.kind);
            const auto read = files::read_photo(path);
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), want);
        });
        // Reading any of them whole would have taken 4 GiB.
        EXPECT_LT(peak, std::uint64_t{64} << 20) << "peak growth " << peak << " bytes";
    }
    zorva::base::set_decode_allowance(0);
    EXPECT_EQ(in_use(), 0u);
}

// A file refused from its first bytes takes no share of the memory gate: a background load or
// probe of it answers at once while other work holds the gate, where it used to wait for the
// gate to empty to charge the whole file's cost (three times 4 GiB) and so hold up every
// other background load behind it.
TEST(Loaders, AFileRefusedFromItsFirstBytesDoesNotWaitAtTheMemoryGate) {
    const zorva_test::TempDir dir;
    const auto path = (dir / "photo.jpg").string();
    zorva_test::write_file(path, zorva_test::read_file(fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/exif-org/nikon-e950.jpg"));
    ASSERT_EQ(::truncate(path.c_str(), std::int64_t{4} << 30), 0);
    const auto hooks = files::fs_hooks();
    const auto pair = files::fs_pair_loader();
    auto& gate = memory::work_gate();
    const std::uint64_t limit = gate.usage().second;
    gate.set_limit(std::uint64_t{1} << 30);
    std::optional<memory::Permit> held = gate.acquire(1);  // another job's share
    auto answers = std::async(std::launch::async, [&] {
        const memory::BackgroundScope background;
        std::vector<std::string> errors;
        if (auto l = hooks.loader->call(path, 512); !l) errors.push_back(l.error().message);
        if (auto p = pair->call(path, 2560, files::DenoiseSpec{"/nonexistent/denoised", "key", {}}); !p)
            errors.push_back(p.error().message);
        if (auto p = hooks.prober->call(path); !p) errors.push_back(p.error().message);
        return errors;
    });
    const bool at_once = answers.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    held.reset();
    const auto errors = answers.get();
    gate.set_limit(limit);
    EXPECT_TRUE(at_once) << "the refused file waited at the memory gate";
    ASSERT_EQ(errors.size(), 3u);
    for (const auto& e : errors) EXPECT_TRUE(e.starts_with(path + ": the file is too large: 4294967296 bytes")) << e;
    EXPECT_EQ(in_use(), 0u);
}

// Under the default allowance too a raw file is bounded by the samples its decode may unpack
// (the decoders' 1 GiB cap on a machine of 14 GiB or more): one byte longer is refused
// unread, where the whole file used to be read, and a raw within it is not.
TEST(Loaders, ARawLongerThanItsSamplesCanFillIsRefusedUnderTheDefaultAllowance) {
    const zorva_test::TempDir dir;
    zorva::base::set_decode_allowance(0);
    const std::uint64_t bound = zorva::raw::largest_file();
    EXPECT_EQ(bound, std::min<std::uint64_t>(std::uint64_t{1} << 30, zorva::base::decode_allowance() / 7) * 2 +
                         (std::uint64_t{256} << 20));
    const auto path = (dir / "photo.cr2").string();
    zorva_test::write_file(path, std::vector<std::uint8_t>{'I', 'I', 42, 0, 16, 0, 0, 0, 'C', 'R', 2, 0, 0, 0, 0, 0});
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bound + 1)), 0);
    const auto hooks = files::fs_hooks();
    const std::uint64_t peak = zorva_test::peak_growth([&] {
        const auto read = files::read_photo(path);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message, fmt::format("{}: the file is too large: {} bytes, more than a camera raw can need "
                                                    "({} at most)",
                                                    path, bound + 1, bound));
        EXPECT_EQ(read.error().kind, zorva::base::ErrorKind::TooLarge);
        const auto probed = hooks.prober->call(path);
        ASSERT_FALSE(probed);
        EXPECT_EQ(probed.error().message, read.error().message);
        EXPECT_EQ(probed.error().kind, read.error().kind);
    });
    EXPECT_LT(peak, std::uint64_t{64} << 20) << "peak growth " << peak << " bytes";
    // A short raw is read whole.
    ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
    const auto read = files::read_photo(path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->size(), 4096u);
}

TEST(Loaders, TheSessionInstallsThemInItsMediaCache) {
    auto session = zorva::engine::Session().with_fs();
    ASSERT_TRUE(session.media.plain_loader && session.media.prober && session.media.preview_loader &&
                session.media.pair_loader);
    const auto probed = session.media.prober->call(jpeg_path());
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->meta.camera, "Canon EOS 40D");
}

// Files of 4 GiB (sparse) under an allowance of 16 GiB, as on a large machine: a NEF written as
// cameras and converters write large files, its raw data first and its directories after, past
// the first megabyte; and a JPEG whose second marker fails. Each reader of whole photo files
// (the start's and the import's thumbnails among them) refuses them from their structure read
// where it lies, in a child whose address space is capped. Before, the NEF was taken for a
// plain TIFF from its first megabyte and read whole, and the JPEG said "missing SOI".
TEST(Loaders, HostileFilesAreToldFromTheirStructureWhereItLies) {
    const zorva_test::TempDir dir;
    std::vector<std::uint8_t> header(std::size_t{2} << 20);
    std::copy_n("II*", 4, header.begin());
    const auto nef = zorva_raw_test::tiff_after(
        header, {zorva_raw_test::preview_over(zorva_raw_test::raw_ifd(16, zorva_raw_test::samples12()),
                                              "NIKON CORPORATION", "NIKON D700")});
    ASSERT_TRUE(zorva::raw::probe(nef)) << "a NEF read whole";
    struct Case {
        const char* name;
        std::vector<std::uint8_t> head;
        std::string refused;  // after "{path}: " when it starts with "the file"
    };
    const Case cases[] = {
        {"photo.nef", nef, "the file is too large: 4294967296 bytes, more than a camera raw can need"},
        // Its start marker is there: the marker after it is what fails.
        {"broken.jpg", {0xFF, 0xD8, 0xFF, 0x00, 0x00, 0x00},
         "malformed Jpeg data: marker segment at byte 2 has a length below 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = (dir / c.name).string();
        zorva_test::write_file(path, c.head);
        ASSERT_EQ(::truncate(path.c_str(), std::int64_t{4} << 30), 0);
        const auto run = zorva_test::in_limited_child(std::uint64_t{1} << 30, [&] {
            zorva::base::set_decode_allowance(std::uint64_t{16} << 30);
            const auto hooks = files::fs_hooks();
            std::string said;
            const auto note = [&](const std::string& text) { said += text + "\n"; };
            const auto read = files::read_photo(path);
            note(read ? "read" : read.error().message);
            const auto loaded = hooks.loader->call(path, 512);
            note(loaded ? "loaded" : loaded.error().message);
            const auto paired = files::fs_pair_loader()->call(path, 2560, files::DenoiseSpec{"/nonexistent", "key", {}});
            note(paired ? "loaded" : paired.error().message);
            const auto probed = hooks.prober->call(path);
            note(probed ? "probed" : probed.error().message);
            // The thumbnails of the grid at start and of the import's scan.
            note(files::fs_preview_loader()->call(path, 256) ? "a thumbnail" : "no thumbnail");
            return said;
        });
        ASSERT_TRUE(run.ok) << run.answer;
        const std::string refused = c.refused.starts_with("the file") ? path + ": " + c.refused : c.refused;
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = run.answer.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(run.answer.substr(at, end - at));
        ASSERT_EQ(lines.size(), 5u) << run.answer;
        for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(lines[i].starts_with(refused)) << lines[i];
        EXPECT_EQ(lines[4], "no thumbnail");
        EXPECT_LT(run.peak_growth, std::uint64_t{64} << 20) << "peak growth " << run.peak_growth << " bytes";
    }
}

}  // namespace
