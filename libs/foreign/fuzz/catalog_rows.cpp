// libFuzzer target over the other program's catalog rows. The input is a database image and
// a log as the SQLite reader's target takes them: a little-endian u32 with the image's length,
// the image, then the log. Its committed prefix opens the database; every table is read as
// rows and the XMP table with its packets decoded, and the input is also decoded as one XMP
// packet. Any input gives rows or a failure with a text, never a crash; rows keep their
// promises (names sorted and once each, packets valid text within the limit).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/foreign/catalog_rows.h"
#include "zorva/sqlitefile/database.h"
#include "zorva/sqlitefile/wal.h"

namespace {

namespace fc = zorva::foreign::catalog_rows;
namespace sq = zorva::sqlitefile;

void check(bool ok) {
    if (!ok) std::abort();
}

void check_row(const fc::CatalogRow& row) {
    const auto& names = row.columns()->names;
    for (std::size_t i = 1; i < names.size(); ++i) check(names[i - 1] < names[i]);
    std::size_t present = 0;
    row.for_each([&](std::string_view name, const fc::RowValue& value) {
        ++present;
        check(row.get(name) == std::optional<fc::RowValue>(value));
        if (const auto* t = std::get_if<std::string_view>(&value)) check(zorva::base::is_valid_utf8(*t));
        (void)fc::number_of(value);
    });
    check(present == row.size());
    check(row.to_json().size() == row.size());
}

void read_rows(sq::Database database) {
    std::vector<std::string> names;
    for (const sq::LiveTable& t : database.tables()) names.push_back(t.name);
    const fc::Reader reader(std::move(database));
    for (const auto& name : names) {
        auto rows = reader.table(name, true);
        if (!rows) {
            check(!rows.error().message.empty());
            continue;
        }
        for (const auto& row : *rows) check_row(row);
    }
    auto xmp = reader.xmp_table();
    if (!xmp) {
        check(!xmp.error().message.empty());
        return;
    }
    for (const auto& row : xmp->rows) {
        check_row(row);
        check(fc::xmp(row.get("xmp")).size() <= fc::XMP_LIMIT);
    }
    for (const auto& warning : xmp->warnings) check(!warning.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    std::span<const std::uint8_t> image = input, log;
    if (size >= 4) {
        const std::size_t length = data[0] | (data[1] << 8) | (data[2] << 16) | (std::size_t{data[3]} << 24);
        image = input.subspan(4);
        if (length <= size - 4) {
            image = input.subspan(4, length);
            log = input.subspan(4 + length);
        }
    }
    if (auto packet = fc::decode_xmp_packet(input)) {
        check(packet->size() <= fc::XMP_LIMIT && zorva::base::is_valid_utf8(*packet));
    } else {
        check(!packet.error().message.empty());
    }
    const auto prefix = sq::committed_wal_prefix(image, log);
    if (!prefix) return 0;
    // The reader's own bounds, as the catalog read opens its files with.
    auto database = sq::Database::open_with_wal(std::vector<std::uint8_t>(image.begin(), image.end()),
                                                log.first(*prefix));
    if (database) read_rows(std::move(*database));
    return 0;
}
