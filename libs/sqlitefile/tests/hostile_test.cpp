// Files made to cost far more memory or time than their size: each is read in a child
// process under an address-space cap, which must end with the expected answer within seconds
// and stay within a small multiple of the file in resident memory.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include "database_samples.h"
#include "limited_child.h"
#include "sanitizer_bounds.h"

// A named namespace: the sources of the test program are compiled in batches, and what this
// file brings into scope must not reach the next file's.
namespace sqlite_hostile_tests {

namespace sq = zorva::sqlitefile;
using namespace zorva_test;
using namespace zorva_test::sqlite_samples;

struct HostileOutcome {
    std::string answer;
    double seconds = 0;
    std::uint64_t peak_growth = 0;  // bytes above the child's resident size at its start
};

// Runs `read` in a child under an address-space cap and reports what it answered, how long it
// took and its peak memory.
template <class Read>
HostileOutcome hostile_run(Read read, std::uint64_t headroom = std::uint64_t{2} << 30) {
    const LimitedRun run = in_limited_child(headroom, [&] {
        const auto t0 = std::chrono::steady_clock::now();
        const std::string answer = read();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return answer + "\n" + std::to_string(seconds);
    });
    const auto lines = split(run.answer, '\n');
    if (!run.ok || lines.size() != 2) return {"child failed: " + run.answer};
    return {lines[0], std::stod(lines[1]), run.peak_growth};
}

// The answer of reading every table of a file: the open's error, the first read's error, or
// the tables with their row counts.
std::string hostile_read_all(const std::filesystem::path& file, const sq::Limits& limits = {}) {
    auto db = open_files(file, {}, limits);
    if (!db) return db.error().message();
    std::string out = "opened";
    sq::PayloadBudget budget{db->held_bytes()};
    for (const auto& t : db->tables()) {
        auto rows = db->read_table(t.root_page, static_cast<std::uint32_t>(t.columns.size()), &budget);
        if (!rows) return rows.error().message();
        out += " " + t.name + ":" + std::to_string(rows->size());
    }
    return out;
}

TEST(SqliteHostile, AmplifyingFilesStayWithinTimeAndMemory) {
    struct Case {
        const char* file;
        const char* answer;
    };
    const std::vector<Case> cases = {
        // A million empty records declared 16,384 columns wide: no Null padding is stored.
        {"hostile-wide-nulls", "opened t:1000000"},
        // 600 cells sharing one overflow chain declare 240 MB from under a megabyte.
        {"hostile-shared-overflow", "SQLite table payload exceeds bounded import size"},
        // A 16 MiB table definition of parentheses, scanned without a token list.
        {"hostile-long-sql", "opened"},
        // Record headers of one-byte Null serial types: each byte a value, the worst case.
        {"hostile-null-headers", "opened t:300"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = dir / (std::string(c.file) + ".db");
        std::string log;
        ASSERT_TRUE(shared_python().run(patch_script(), std::string(c.file) + " " + shell_quote(file), log)) << log;
        const std::uint64_t size = std::filesystem::file_size(file);
        const HostileOutcome o = hostile_run([&] { return hostile_read_all(file); });
        EXPECT_EQ(o.answer, c.answer);
        EXPECT_LT(o.seconds, zorva_test::time_bound(20.0));
        EXPECT_LT(o.peak_growth, zorva_test::memory_bound(48 * size + (64u << 20))) << "file " << size << " bytes";
    }
}

TEST(SqliteHostile, ALogOfTooManyFramesIsRefusedBeforeItsPagesAreCopied) {
    // With the frame limit at 4,000, a log of 4,001 frames (each a copy of page 2).
    TempDir dir;
    std::string log_text;
    ASSERT_TRUE(shared_python().run(patch_script(), "plain " + shell_quote(dir / "plain.db"), log_text)) << log_text;
    const auto image = read_file(dir / "plain.db");
    std::vector<std::uint8_t> log(32);
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) log[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(0, 0x377F0683);
    put(4, 3007000);
    put(8, 512);
    put(16, 1);
    put(20, 2);
    auto [s0, s1] = sq::wal_checksum(std::span(log).first(24), true, 0, 0);
    put(24, s0);
    put(28, s1);
    for (std::uint32_t f = 0; f < 4'001; ++f) {
        const std::size_t at = log.size();
        log.resize(at + 24 + 512);
        put(at, 2);
        put(at + 4, 2);
        put(at + 8, 1);
        put(at + 12, 2);
        std::memcpy(log.data() + at + 24, image.data() + 512, 512);
        std::tie(s0, s1) = sq::wal_checksum(std::span(log).subspan(at, 8), true, s0, s1);
        std::tie(s0, s1) = sq::wal_checksum(std::span(log).subspan(at + 24, 512), true, s0, s1);
        put(at + 16, s0);
        put(at + 20, s1);
    }
    sq::Limits limits;
    limits.max_wal_frames = 4'000;
    const HostileOutcome o = hostile_run([&] {
        auto prefix = sq::committed_wal_prefix(image, log);
        if (!prefix) return prefix.error().message();
        if (*prefix != log.size()) return std::string("not every frame committed");
        auto db = sq::Database::open_with_wal(image, std::span(log).first(*prefix), limits);
        return db ? std::string("opened") : db.error().message();
    });
    EXPECT_EQ(o.answer, "WAL has too many frames");
    EXPECT_LT(o.seconds, zorva_test::time_bound(10.0));
    EXPECT_LT(o.peak_growth, zorva_test::memory_bound(48 * (image.size() + log.size()) + (64u << 20)));
}

}  // namespace sqlite_hostile_tests
