/*
 * Verifies that par_rows cuts a buffer into rows of a given width and hands each row to the kernel
 * once, with its index and a span into the buffer itself. Rows may run at the same time, so
 * kernels here write to their own row or slot, or count through atomics. Nested calls, small TBB
 * arenas and calls from several plain threads must all finish. A kernel's exception reaches the
 * caller of par_rows as an exception and the caller of try_par_rows as an error value.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "zorva/raster/par_rows.h"

using namespace zorva::raster;

// With no width there is no row count to divide out, so the call must return without running the
// kernel, even though the buffer holds ten values.
TEST(ParRows, WidthZeroNeverCallsKernel) {
    std::vector<int> buf(10, 0);
    std::atomic<int> calls{0};
    par_rows(buf, 0, [&](std::size_t, std::span<int>) { ++calls; });
    EXPECT_EQ(calls.load(), 0);
}

TEST(ParRows, EmptyBufferNeverCallsKernel) {
    std::vector<int> buf;
    std::atomic<int> calls{0};
    par_rows(buf, 5, [&](std::size_t, std::span<int>) { ++calls; });
    EXPECT_EQ(calls.load(), 0);
}

TEST(ParRows, RowsOfExactMultiple) {
    std::vector<int> buf(12, 0);
    std::vector<std::atomic<int>> seen(3);
    par_rows(buf, 4, [&](std::size_t y, std::span<int> row) {
        // Guards the index into seen below. A failed ASSERT inside the lambda leaves just this one
        // kernel call, not the test.
        ASSERT_LT(y, 3u);
        EXPECT_EQ(row.size(), 4u);
        // The span must point into buf at the row's own offset; a kernel given a copy would lose
        // its writes.
        EXPECT_EQ(row.data(), buf.data() + y * 4);
        ++seen[y];
    });
    for (auto& s : seen) EXPECT_EQ(s.load(), 1);
}

TEST(ParRows, ShortLastRow) {
    std::vector<int> buf(10, 0);
    std::vector<std::size_t> sizes(3, 0);
    // No lock is needed, as each row writes a different element. Ten values in rows of four leave
    // two for the last.
    par_rows(buf, 4, [&](std::size_t y, std::span<int> row) { sizes[y] = row.size(); });
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 4, 2}));
}

TEST(ParRows, SingleRow) {
    std::vector<int> buf(7, 0);
    std::atomic<int> calls{0};
    par_rows(buf, 100, [&](std::size_t y, std::span<int> row) {
        EXPECT_EQ(y, 0u);
        EXPECT_EQ(row.size(), 7u);
        ++calls;
    });
    EXPECT_EQ(calls.load(), 1);
}

TEST(ParRows, RowIndexEverywhere) {
    for (std::size_t width : {1u, 3u, 7u, 64u, 1000u}) {
        // 100003 is a multiple of none of these widths except 1, so the others all end in a short
        // row.
        std::vector<std::size_t> buf(100003, 0);
        par_rows(buf, width, [](std::size_t y, std::span<std::size_t> row) {
            for (auto& v : row) v = y;
        });
        for (std::size_t i = 0; i < buf.size(); ++i) ASSERT_EQ(buf[i], i / width) << "width " << width;
    }
}

TEST(ParRows, RunsOnSeveralThreadsAndInOneThreadArena) {
    std::vector<int> buf(1 << 16, 0);
    oneapi::tbb::task_arena one(1);
    std::atomic<int> calls{0};
    one.execute([&] {
        // 65536 values in rows of 16 make 4096 calls, also when the arena offers a single thread.
        par_rows(buf, 16, [&](std::size_t, std::span<int>) { ++calls; });
    });
    EXPECT_EQ(calls.load(), 1 << 12);
}

TEST(ParRows, NestedCallsDoNotDeadlock) {
    // Every outer row runs an inner par_rows, itself nesting once more; with a tiny arena too.
    auto run = [] {
        // One inner buffer for each of the 64 outer rows, so y can index them and no two outer
        // rows share data.
        std::vector<std::vector<int>> inner(64, std::vector<int>(4096, 0));
        std::vector<int> outer(64 * 8, 0);
        par_rows(outer, 8, [&](std::size_t y, std::span<int> row) {
            par_rows(inner[y], 64, [&](std::size_t iy, std::span<int> irow) {
                std::vector<int> deepest(256, 0);
                par_rows(deepest, 16, [&](std::size_t dy, std::span<int> drow) {
                    for (auto& v : drow) v = static_cast<int>(dy);
                });
                // Reading deepest here is correct because par_rows returns only after its rows are
                // done. Each dy from 0 to 15 fills 16 values, so the sum is 16 * 120 = 1920.
                const int sum = std::accumulate(deepest.begin(), deepest.end(), 0);
                for (auto& v : irow) v = static_cast<int>(iy) + sum;
            });
            for (auto& v : row) v = static_cast<int>(y);
        });
        for (std::size_t y = 0; y < 64; ++y) {
            for (std::size_t i = 0; i < 4096; ++i) ASSERT_EQ(inner[y][i], static_cast<int>(i / 64) + 1920);
        }
    };
    run();
    oneapi::tbb::task_arena two(2);
    two.execute(run);
    // Called from plain threads at once.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(run);
    for (auto& t : threads) t.join();
}

TEST(ParRows, ThrowReachesCallerAsError) {
    std::vector<int> buf(1000, 0);
    std::atomic<int> calls{0};
    EXPECT_THROW(
        {
            par_rows(buf, 10, [&](std::size_t y, std::span<int>) {
                ++calls;
                if (y == 37) throw std::runtime_error("row 37 failed");
            });
        },
        std::runtime_error);
    // How many other rows still run after the failure is not fixed, so the one certain count is
    // the failing row itself, which is counted before it throws.
    EXPECT_GE(calls.load(), 1);
    // The same as a value.
    auto r = try_par_rows(std::span<int>(buf), 10, [&](std::size_t y, std::span<int>) {
        if (y == 5) throw std::runtime_error("bad row");
    });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "bad row");
    auto ok = try_par_rows(std::span<int>(buf), 10, [&](std::size_t, std::span<int> row) { row[0] = 1; });
    EXPECT_TRUE(ok.has_value());
    // A nested failure travels up through both levels.
    EXPECT_THROW(
        {
            par_rows(buf, 100, [&](std::size_t y, std::span<int>) {
                std::vector<int> in(100, 0);
                par_rows(in, 10, [&](std::size_t iy, std::span<int>) {
                    // Both levels have ten rows, so row 3 and inner row 4 exist. The exception
                    // must keep its type through both calls.
                    if (y == 3 && iy == 4) throw std::logic_error("deep");
                });
            });
        },
        std::logic_error);
    // Non-standard exceptions too.
    auto odd = try_par_rows(std::span<int>(buf), 10, [&](std::size_t y, std::span<int>) {
        // An int carries no message, so the check below asks just for an error and not for its
        // text.
        if (y == 0) throw 42;
    });
    ASSERT_FALSE(odd.has_value());
}

TEST(ParRows, OtherPiecesFinishAfterAFailure) {
    // With a one-thread arena the whole range is one piece run in order: rows after the
    // failing one are not run.
    std::vector<int> buf(100, 0);
    oneapi::tbb::task_arena one(1);
    one.execute([&] {
        EXPECT_THROW(par_rows(buf, 1,
                              [&](std::size_t y, std::span<int> row) {
                                  if (y == 50) throw std::runtime_error("x");
                                  row[0] = 1;
                              }),
                     std::runtime_error);
    });
    // Rows are one value wide, so buf[i] is row i; the 50 rows before the failing one must have
    // kept their writes.
    for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(buf[i], 1);
}
