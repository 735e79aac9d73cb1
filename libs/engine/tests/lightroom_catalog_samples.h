// Helpers of the catalog read's tests: the realistic catalogs' script and a read with fresh
// progress counters, beside the small catalogs and packets of catalog_samples.h.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "catalog_samples.h"
#include "shared_tools.h"
#include "zorva/engine/migrate/lightroom_catalog.h"

namespace zorva_test::catalog_samples {

namespace lc = zorva::engine::lightroom_catalog;

inline std::string realistic_script() { return std::string(ZORVA_TEST_DIR) + "/py/lightroom_catalogs.py"; }

// The read with fresh counters, and what they held at its end.
struct Read {
    std::expected<lc::CatalogImport, zorva::base::ErrorCause> result;
    std::uint64_t total = 0;
    std::uint64_t done = 0;
};

inline Read read_catalog(const std::filesystem::path& path, const lc::ReadWatch& watch = {},
                         const std::atomic<bool>* cancel_flag = nullptr) {
    static const std::atomic<bool> never{false};
    std::atomic<std::uint64_t> total{0}, done{0};
    Read out{lc::read_with_progress(path, cancel_flag ? *cancel_flag : never, total, done, watch)};
    out.total = total.load();
    out.done = done.load();
    return out;
}

}  // namespace zorva_test::catalog_samples
