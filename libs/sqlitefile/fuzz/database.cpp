// libFuzzer target over the SQLite file reader. The input is a database image and a log:
// a little-endian u32 with the image's length, the image, then the log. The log's committed
// prefix is found, the database opened with it (and with the whole log, so that uncommitted
// frames reach the log parser too) and every table read under one payload budget. Any input
// gives rows or an error text, never a crash, a leak or a hang; the rows keep the reader's
// promises (as many columns as asked, valid texts, finite reals).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "zorva/base/unicode.h"
#include "zorva/sqlitefile/database.h"
#include "zorva/sqlitefile/wal.h"

namespace {

namespace sq = zorva::sqlitefile;

void check(bool ok) {
    if (!ok) std::abort();
}

void check_rows(const std::vector<sq::Record>& rows, std::uint32_t columns, const sq::Limits& limits) {
    check(rows.size() <= limits.max_records);
    for (const sq::Record& r : rows) {
        check(r.size() == columns);
        check(r.stored_count() <= columns);
        for (std::size_t c = 0; c < r.size(); ++c) {
            const sq::Value v = r[c];
            if (const auto* t = std::get_if<std::string_view>(&v)) check(zorva::base::is_valid_utf8(*t));
            if (const auto* d = std::get_if<double>(&v)) check(std::isfinite(*d));
        }
    }
}

void read_all(std::span<const std::uint8_t> image, std::span<const std::uint8_t> log, const sq::Limits& limits) {
    auto db = sq::Database::open_with_wal(std::vector<std::uint8_t>(image.begin(), image.end()), log, limits);
    if (!db) {
        check(!db.error().message().empty());
        return;
    }
    check(db->page_count() >= 1 && db->page_count() <= limits.max_pages);
    sq::PayloadBudget budget{db->held_bytes()};
    for (const sq::LiveTable& t : db->tables()) {
        check(t.columns.size() <= limits.max_columns);
        const auto columns = static_cast<std::uint32_t>(t.columns.size());
        auto rows = db->read_table(t.root_page, columns, &budget);
        if (rows) check_rows(*rows, columns, limits);
        else check(!rows.error().message().empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    std::span<const std::uint8_t> image = input, log;
    if (size >= 4) {
        const std::size_t length = data[0] | (data[1] << 8) | (data[2] << 16) | (std::size_t{data[3]} << 24);
        if (length <= size - 4) {
            image = input.subspan(4, length);
            log = input.subspan(4 + length);
        } else {
            image = input.subspan(4);
        }
    }
    // Smaller bounds than the reader's own keep each run short; the rules are the same.
    sq::Limits limits;
    limits.max_pages = 1 << 20;
    limits.max_wal_frames = 20'000;
    limits.max_records = 50'000;
    limits.max_cells = 200'000;
    limits.max_cell_payload = 8 << 20;
    limits.max_table_payload = 32 << 20;

    auto prefix = sq::committed_wal_prefix(image, log);
    if (prefix) {
        check(*prefix <= log.size());
        read_all(image, log.first(*prefix), limits);
    }
    if (!log.empty()) read_all(image, log, limits);
    return 0;
}
