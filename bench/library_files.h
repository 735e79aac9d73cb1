// Library folders on this machine's disk, shared by the benchmarks that open a library or
// append to its journal: the photos they hold, the log of ratings after the snapshot, and
// the latency percentiles they report.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/journal/journal.h"
#include "zorva/catalog/journal/record.h"
#include "zorva/catalog/store/fs_store.h"

namespace bench::library {

namespace fs = std::filesystem;
namespace zc = zorva::catalog;
namespace zjn = zorva::catalog::journal;
namespace zmo = zorva::catalog::model;
namespace zop = zorva::catalog::ops;

// `root`/`name`, emptied.
inline fs::path fresh_folder(const fs::path& root, const std::string& name) {
    const fs::path p = root / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// An imported raw photo, with the given keywords.
inline zop::Op add_photo(std::uint64_t id, std::vector<std::string> keywords = {}) {
    zmo::Photo p = zmo::Photo::create(zmo::PhotoId{id}, zmo::Source::file("/Volumes/Photos/2026/IMG_" + std::to_string(id) + ".CR3"),
                                      "IMG_" + std::to_string(id) + ".CR3", "CR3", 6000, 4000, "2026-09-28T09:30:00");
    p.captured = "2026-09-28T09:30:00";
    p.file_size = 25000000 + id;
    p.meta.keywords = std::move(keywords);
    return zop::AddPhoto{std::move(p)};
}

inline zop::Op rate(std::uint64_t id, std::uint8_t stars) { return zop::SetRating{zmo::PhotoId{id}, stars}; }

// The catalog written as `dir`'s snapshot.
inline bool write_snapshot(const fs::path& dir, const zc::Catalog& catalog) {
    auto opened = zjn::Journal::open(std::make_unique<zc::store::FsStore>(dir));
    return opened && opened->journal.snapshot(catalog);
}

// A log of `records` ratings spread over photos 1 to `photos`, written after the snapshot.
inline bool write_ratings_log(const fs::path& dir, std::uint64_t records, std::uint64_t photos) {
    std::string log;
    for (std::uint64_t i = 0; i < records; ++i)
        log += zjn::encode_record(i + 1, rate(i * 37 % photos + 1, static_cast<std::uint8_t>(i % 6))) + "\n";
    return static_cast<bool>(zc::store::FsStore(dir).write_atomic("catalog.log", log));
}

// `dir` as a library of photos 1 to `photos` (imported, with `keywords`) in its snapshot,
// and `log_records` ratings in its log when there are any.
inline bool write_library(const fs::path& dir, std::uint64_t photos, const std::vector<std::string>& keywords,
                          std::uint64_t log_records) {
    zc::Catalog catalog;
    for (std::uint64_t id = 1; id <= photos; ++id)
        if (!catalog.apply(add_photo(id, keywords))) return false;
    if (!write_snapshot(dir, catalog)) return false;
    return log_records == 0 || write_ratings_log(dir, log_records, photos);
}

// The 50th and 99th percentiles of the latencies, in milliseconds, as counters
// "{prefix}p50_ms" and "{prefix}p99_ms"; `ms` ends sorted.
inline void percentiles(benchmark::State& state, const std::string& prefix, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    state.counters[prefix + "p50_ms"] = at(0.50);
    state.counters[prefix + "p99_ms"] = at(0.99);
}

}  // namespace bench::library
