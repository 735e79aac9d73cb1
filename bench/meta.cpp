// Metadata reading on the focus-scan path: the budgeted header read of a 1 GiB TIFF-based
// file whose directories lie at its end. Its file image is address space, not memory; the
// counter shows how much the process's peak resident size grew (expect a few MiB, never
// the file's size).

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "zorva/meta/focus_read.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fr = zorva::meta::focus_read;

void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v), b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) { put16(b, at, v & 0xFFFF), put16(b, at + 2, v >> 16); }

// IFD0 in the head (Make, Model, EXIF pointer); the EXIF IFD and a Sony maker note with a
// focus location 8 KiB before the end.
std::map<std::uint64_t, Bytes> sparse_file(std::uint64_t length) {
    const auto exif = static_cast<std::uint32_t>(length - 8192);
    Bytes head(140, 0);
    std::memcpy(head.data(), "II*\0\x08\0\0\0", 8);
    put16(head, 8, 3);
    const std::uint32_t entries[3][4] = {{271, 2, 5, 100}, {272, 2, 7, 120}, {34665, 4, 1, exif}};
    for (int i = 0; i < 3; ++i) {
        put16(head, 10 + 12 * i, entries[i][0]), put16(head, 12 + 12 * i, entries[i][1]);
        put32(head, 14 + 12 * i, entries[i][2]), put32(head, 18 + 12 * i, entries[i][3]);
    }
    std::memcpy(head.data() + 100, "SONY", 5);
    std::memcpy(head.data() + 120, "ILCE-1", 7);

    const std::uint32_t note = exif + 18;
    Bytes tail(18 + 12 + 2 + 3 * 12 + 4 + 8, 0);
    put16(tail, 0, 1), put16(tail, 2, 37500), put16(tail, 4, 7), put32(tail, 6, 12 + 2 + 36 + 4 + 8), put32(tail, 10, note);
    std::memcpy(tail.data() + 18, "SONY DSC \0\0\0", 12);
    const std::size_t d = 30;
    put16(tail, d, 3);
    const std::uint32_t tags[3][4] = {{0x201B, 1, 1, 3}, {0x201C, 1, 1, 3}, {0x2027, 3, 4, note + 12 + 2 + 36 + 4}};
    for (int i = 0; i < 3; ++i) {
        put16(tail, d + 2 + 12 * i, tags[i][0]), put16(tail, d + 4 + 12 * i, tags[i][1]);
        put32(tail, d + 6 + 12 * i, tags[i][2]), put32(tail, d + 10 + 12 * i, tags[i][3]);
    }
    const std::size_t values = d + 2 + 36 + 4;
    put16(tail, values, 6000), put16(tail, values + 2, 4000), put16(tail, values + 4, 1500), put16(tail, values + 6, 1000);
    return {{0, head}, {exif, tail}};
}

long peak_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_FocusReadOneGibibyteTiff(benchmark::State& state) {
    const std::uint64_t length = fr::MAX_TIFF_FILE;
    const auto pieces = sparse_file(length);
    const fr::ReadAt read = [&](std::uint64_t offset, std::span<std::uint8_t> out) -> std::expected<void, fr::IoError> {
        std::fill(out.begin(), out.end(), 0);
        for (const auto& [at, b] : pieces) {
            const std::uint64_t s = std::max(at, offset), e = std::min<std::uint64_t>(at + b.size(), offset + out.size());
            for (std::uint64_t i = s; i < e; ++i) out[i - offset] = b[i - at];
        }
        return {};
    };
    const long before = peak_rss_kib();
    bool found = true;
    for (auto _ : state) {
        auto r = fr::read_header(length, read);
        found = found && r && r->focus;
        benchmark::DoNotOptimize(r);
    }
    if (!found) state.SkipWithError("no focus point found");
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(peak_rss_kib() - before) / 1024.0;
}
BENCHMARK(BM_FocusReadOneGibibyteTiff)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
