// The helper process behind the makers' decoders: a crash, a hang or a runaway allocation in
// LibRaw costs an error on that one file, and this test process goes on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "maker_fixture.h"
#include "same_raw.h"
#include "sanitizer_bounds.h"
#include "zorva/raw/libraw_adapter.h"
#include "zorva/raw/probe.h"
#include "zorva/raw/rawd.h"

using namespace zorva::raw;
using namespace zorva_raw_test;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t ALLOWANCE = std::uint64_t{256} << 20;

rawd::PoolOptions options() {
    rawd::PoolOptions o;
    o.program = rawd::locate().value_or(std::filesystem::path{});
    o.keep_warm = 1;
    return o;
}

// Files that crash LibRaw 0.20.2 in process, each one byte away from a small test file (found by
// fuzzing LibRaw through the helper).
struct Crashing {
    const char* name;
    zorva_raw_test::Bytes file;
    RawFormat format;
    bool on_open;  // a metadata-only read crashes too
};

std::vector<Crashing> crashing_files() {
    // The CR3's CMP1 tile width, far larger than the image: the CRX decoder writes past its rows.
    zorva_raw_test::Bytes cr3 = cr3_file();
    cr3.at(cmp1_body(cr3) + 16) = 0xF5;
    // The ARW's CFAPattern entry counting 36 colours for its 2 x 2 repeat: LibRaw's TIFF parser.
    zorva_raw_test::Bytes arw = maker_files().at(2).file;
    const std::uint8_t entry[] = {0x8E, 0x82, 1, 0, 4, 0, 0, 0};
    const auto at = std::search(arw.begin(), arw.end(), std::begin(entry), std::end(entry));
    EXPECT_NE(at, arw.end());
    if (at != arw.end()) at[4] = 36;
    return {{"a CR3 whose tile is wider than its image", cr3, RawFormat::Cr3, false},
            {"an ARW whose CFA pattern counts 36 colours", arw, RawFormat::Arw, true}};
}

// The CR3 whose hdlr box has size 1 (a 64-bit size follows, here the box's own type): LibRaw
// 0.20.2 opens it without end.
zorva_raw_test::Bytes looping_cr3() {
    zorva_raw_test::Bytes f = cr3_file();
    const std::string_view tag("hdlr");
    const auto at = std::search(f.begin(), f.end(), tag.begin(), tag.end());
    EXPECT_NE(at, f.end());
    if (at != f.end()) std::copy_n("\0\0\0\1", 4, at - 4);
    return f;
}

bool ended(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

const Maker& nef() {
    static const std::vector<Maker> files = maker_files();
    return files.front();
}

}  // namespace

TEST(RawHelper, IsFoundInTheBuildTree) {
    const auto program = rawd::locate();
    ASSERT_TRUE(program);
    EXPECT_EQ(program->filename(), "zorva-rawd");
}

TEST(RawHelper, CrashCostsAnErrorOnThatFileOnly) {
    int crashed = 0;
    for (const Crashing& c : crashing_files())
        for (const bool metadata_only : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (metadata_only ? ", metadata only" : ""));
            rawd::Pool pool(options());
            ASSERT_TRUE(pool.decode(nef().file, false, RawFormat::Nef, ALLOWANCE));
            const auto before = pool.idle_helpers();
            ASSERT_EQ(before.size(), 1u);

            const auto r = pool.decode(c.file, metadata_only, c.format, ALLOWANCE);
            if (metadata_only && !c.on_open) {
                EXPECT_EQ(pool.idle_helpers(), before) << "the headers alone are read safely";
                continue;
            }
            ASSERT_FALSE(r);
            // Which signal ends the helper depends on its memory's layout: a wild write may fault
            // at once, or be caught by the C library's allocator, which aborts. Now and then it
            // lands where nothing faults and LibRaw itself then finds the data damaged: the
            // helper lives on, and the file is as corrupt.
            if (const std::string message = r.error().message(); message.starts_with("corrupt raw data: LibRaw: ")) {
                EXPECT_EQ(r.error().reason(), RawError::Kind::Corrupt);
                EXPECT_EQ(pool.idle_helpers(), before) << message;
                EXPECT_TRUE(pool.decode(nef().file, false, RawFormat::Nef, ALLOWANCE)) << "the helper reads on";
                continue;
            }
            ++crashed;
            EXPECT_THAT(r.error().message(),
                        testing::MatchesRegex("corrupt raw data: the raw decoder stopped on this file "
                                              "\\((segmentation fault|abort|bus error)\\)"));
            // The helper that took the file died and was reaped; this process reads on.
            EXPECT_TRUE(pool.idle_helpers().empty());
            EXPECT_TRUE(ended(before.front()));

            // The next file goes to a new helper and decodes as before.
            const auto again = pool.decode(nef().file, false, RawFormat::Nef, ALLOWANCE);
            ASSERT_TRUE(again) << again.error().message();
            const auto after = pool.idle_helpers();
            ASSERT_EQ(after.size(), 1u);
            EXPECT_NE(after.front(), before.front());
            expect_same_result(again, libraw::decode_in_process(nef().file, false, RawFormat::Nef, ALLOWANCE));

            // Through the program's own path the file is Corrupt too. (Whether LibRaw crashes on
            // it or first notices the damage may depend on what its helper decoded before.)
            const auto dispatched = decode_with(c.file, metadata_only);
            ASSERT_FALSE(dispatched);
            EXPECT_EQ(dispatched.error().reason(), RawError::Kind::Corrupt);
        }
    EXPECT_GT(crashed, 0) << "no file ended its helper";
}

TEST(RawHelper, LimitsEndRunawayHelpers) {
    struct Case {
        const char* name;
        std::chrono::milliseconds timeout;
        std::uint32_t cpu_seconds;
        std::uint64_t address_space;
        std::optional<zorva_raw_test::Bytes> file;  // else the test request
        std::string message;
    };
    // The limits hold for the next file too, which a sanitizer build decodes several times
    // slower: there they are that much longer (the looping file reaches any).
    const auto patience = zorva_test::time_bound(1000ms);
    const auto processor = zorva_test::time_bound(std::uint32_t{1});
    const Case cases[] = {
        {"a file LibRaw opens without end, past the caller's patience", patience, 60, 2ull << 30, looping_cr3(),
         "limit exceeded: the raw decoder took longer than " + std::to_string(patience.count()) + " ms on this file"},
        {"a file LibRaw opens without end, past the processor time", 60'000ms, processor, 2ull << 30, looping_cr3(),
         "limit exceeded: the raw decoder used more than " + std::to_string(processor) + " s of processor time on this file"},
#if !defined(ZORVA_SANITIZED) && !defined(__SANITIZE_THREAD__)
        // No file found makes LibRaw allocate without bound: a test request does. (A sanitizer
        // build's helper has no address-space limit.)
        {"allocations past the address space", 60'000ms, 60, 512ull << 20, std::nullopt,
         "limit exceeded: out of memory"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rawd::PoolOptions o = options();
        o.test_requests = true;
        o.limits = {c.timeout, c.cpu_seconds, c.address_space};
        rawd::Pool pool(o);
        const auto r = [&]() -> std::expected<void, RawError> {
            if (!c.file) return pool.test_request(rawd::TestRequest::Allocate, 64ull << 30);
            const auto d = pool.decode(*c.file, true, RawFormat::Cr3, ALLOWANCE);
            if (!d) return std::unexpected(d.error());
            return {};
        }();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().reason(), RawError::Kind::Limit);
        EXPECT_EQ(r.error().message(), c.message);
        // A helper stopped on a file was killed (one refused memory answered and lives on).
        if (c.file) EXPECT_TRUE(pool.idle_helpers().empty());
        // A helper serves the next file.
        EXPECT_TRUE(pool.decode(nef().file, true, RawFormat::Nef, ALLOWANCE));
    }

    // The program's helpers serve no test request.
    rawd::Pool plain(options());
    const auto refused = plain.test_request(rawd::TestRequest::Sleep, 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().reason(), RawError::Kind::Unsupported);
}

TEST(RawHelper, HelpersHoldOnlyTheirOwnDescriptorsAndAreConfined) {
    // A descriptor this process opened without close-on-exec must not reach the helper.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    rawd::Pool pool(options());
    ASSERT_TRUE(pool.decode(nef().file, false, RawFormat::Nef, ALLOWANCE));
    const auto idle = pool.idle_helpers();
    ASSERT_EQ(idle.size(), 1u);
    const std::filesystem::path proc = "/proc/" + std::to_string(idle.front());

    std::set<int> fds;
    for (const auto& e : std::filesystem::directory_iterator(proc / "fd")) fds.insert(std::stoi(e.path().filename()));
    EXPECT_EQ(fds, (std::set<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(std::filesystem::read_symlink(proc / "fd" / "0"), "/dev/null");
    EXPECT_EQ(std::filesystem::read_symlink(proc / "fd" / "1"), "/dev/null");
    EXPECT_EQ(std::filesystem::read_symlink(proc / "fd" / "4").filename().string().rfind("memfd:", 0), 0u);

    std::ifstream status(proc / "status");
    std::string line, seccomp, no_new_privs;
    while (std::getline(status, line)) {
        if (line.rfind("Seccomp:", 0) == 0) seccomp = line;
        if (line.rfind("NoNewPrivs:", 0) == 0) no_new_privs = line;
    }
    EXPECT_EQ(seccomp, "Seccomp:\t2") << "a system-call filter";
    EXPECT_EQ(no_new_privs, "NoNewPrivs:\t1");
    ::close(stray);
}

// The makers' layouts decode in full through a helper under the program's own limits as
// LibRaw decodes them in this process, in every build: also in a sanitizer build, whose
// runtime reserves more address space than any limit allows and whose checks need calls the
// helper's filter refuses elsewhere.
TEST(RawHelper, MakerFilesDecodeInFullUnderTheProgramsLimits) {
    rawd::Pool pool(options());
    int decoded = 0;
    for (const Maker& m : maker_files()) {
        SCOPED_TRACE(m.name);
        const auto format = *probe(m.file);
        const auto d = pool.decode(m.file, false, format, ALLOWANCE);
        auto here = libraw::decode_in_process(m.file, false, format);
        // LibRaw reads memory it never wrote for the files whose samples do not feed its
        // decoder: only their description is compared.
        if (!m.exact && d && here) here->data = d->data;
        expect_same_result(d, here);
        if (d && m.exact) ++decoded;
    }
    EXPECT_GE(decoded, 1);
}

TEST(RawHelper, CallersDecodeAtOnce) {
    const auto files = maker_files();
    std::vector<std::expected<RawImage, RawError>> expected;
    rawd::Pool one(options());
    for (const Maker& m : files) expected.push_back(one.decode(m.file, false, *probe(m.file), ALLOWANCE));

    rawd::PoolOptions o = options();
    o.keep_warm = 2;
    rawd::Pool pool(o);
    std::vector<std::thread> callers;
    for (std::size_t t = 0; t < 6; ++t)
        callers.emplace_back([&, t] {
            for (std::size_t i = 0; i < files.size(); ++i) {
                const std::size_t k = (i + t) % files.size();
                expect_same_result(pool.decode(files[k].file, false, *probe(files[k].file), ALLOWANCE), expected[k]);
            }
        });
    for (auto& c : callers) c.join();
    EXPECT_LE(pool.idle_helpers().size(), 2u);
}

// A damaged CR2 on which LibRaw leaves pixels unwritten without a word: through the helper they
// are zeros, the same in a fresh helper as in one that decoded other files before.
TEST(RawHelper, PixelsLibRawLeavesUnwrittenAreZeros) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's allocator serves LibRaw's allocations and fills none of them: the zeros "
                    "come from the C library's malloc, which the helper sets to fill what it hands out";
#endif
    zorva_raw_test::Bytes f = cr2_file(samples14());
    for (const auto& [at, value] : {std::pair{163, 51}, {201, 78}, {423, 58}, {461, 207}})
        f[at] = static_cast<std::uint8_t>(value);
    rawd::Pool warm(options());
    for (const Maker& m : maker_files()) (void)warm.decode(m.file, false, *probe(m.file), ALLOWANCE);
    const auto a = warm.decode(f, false, RawFormat::Cr2, ALLOWANCE);
    rawd::Pool fresh(options());
    const auto b = fresh.decode(f, false, RawFormat::Cr2, ALLOWANCE);
    ASSERT_TRUE(a && b);
    expect_same_result(a, b);
    EXPECT_EQ(std::get<std::vector<std::uint16_t>>(a->data).front(), 0);
}
