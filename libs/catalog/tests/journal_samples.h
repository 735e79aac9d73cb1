// Operations, catalogs and library folders for the journal's tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_store.h"
#include "zorva/base/log_capture.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/journal/journal.h"
#include "zorva/catalog/journal/record.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva_test {

namespace zc = zorva::catalog;
namespace zjn = zorva::catalog::journal;
namespace zmo = zorva::catalog::model;
namespace zop = zorva::catalog::ops;

inline zop::Op add_photo(std::uint64_t id) {
    return zop::AddPhoto{zmo::Photo::create(zmo::PhotoId{id}, zmo::Source::file("/p/" + std::to_string(id) + ".jpg"),
                                            std::to_string(id) + ".jpg", "JPG", 6000, 4000, "2026-09-28T09:30:00")};
}
inline zop::Op rate(std::uint64_t id, std::uint8_t stars) { return zop::SetRating{zmo::PhotoId{id}, stars}; }
inline zop::Op flag(std::uint64_t id, zmo::Flag f) { return zop::SetFlag{zmo::PhotoId{id}, f}; }

// One command's operations.
using Command = std::vector<zop::Op>;

// The n-th command of a fixed editing session: `photos` photos first (twenty unless a test
// asks for fewer), then ratings and flags, every fifth a command of three operations. The
// same n always gives the same command, so a test can replay any prefix.
inline Command command(std::uint64_t n, std::uint64_t photos = 20) {
    if (n < photos) return {add_photo(n + 1)};
    const std::uint64_t h = n * 2654435761u;
    const std::uint64_t photo = h % photos + 1;
    if (n % 5 == 0)
        return {rate(photo, static_cast<std::uint8_t>(h % 6)), flag(photo % photos + 1, zmo::Flag::Pick),
                rate(photo % (photos - 1) + 1, static_cast<std::uint8_t>((h >> 8) % 6))};
    if (n % 2 == 0) return {flag(photo, (h >> 4) % 2 ? zmo::Flag::Reject : zmo::Flag::None)};
    return {rate(photo, static_cast<std::uint8_t>(h % 6))};
}

// Applies commands [from, to) as the engine does: each operation, then the append.
inline void apply_commands(zc::Catalog& catalog, std::uint64_t from, std::uint64_t to, std::uint64_t photos = 20) {
    for (std::uint64_t n = from; n < to; ++n)
        for (auto& op : command(n, photos)) ASSERT_TRUE(catalog.apply(op)) << "command " << n;
}

inline zc::Catalog state_after(std::uint64_t commands, std::uint64_t photos = 20) {
    zc::Catalog c;
    apply_commands(c, 0, commands, photos);
    return c;
}

// The log text of commands [0, n), one record each, numbered from 1.
inline std::string log_of(std::uint64_t n, std::uint64_t photos = 20) {
    std::string out;
    for (std::uint64_t i = 0; i < n; ++i) {
        const Command c = command(i, photos);
        const zop::Op op = c.size() == 1 ? c.front() : zop::Op(zop::Batch{c});
        out += zjn::encode_record(i + 1, op) + "\n";
    }
    return out;
}

inline std::string snapshot_of(std::uint64_t seq, const zc::Catalog& c, std::uint32_t version = 9) {
    return "{\"format\":\"brennil-catalog\",\"version\":" + std::to_string(version) + ",\"seq\":" +
           std::to_string(seq) + ",\"catalog\":" + c.to_snapshot() + "}\n";
}

// A library of an empty snapshot and a log of `commands` records.
inline std::shared_ptr<Disk> library_with(std::uint64_t commands) {
    auto disk = std::make_shared<Disk>();
    disk->put("catalog.snap", snapshot_of(0, zc::Catalog()));
    disk->put("catalog.log", log_of(commands));
    return disk;
}

inline std::unique_ptr<zorva::catalog::store::Store> store_on(const std::shared_ptr<Disk>& disk) {
    return std::make_unique<MemoryStore>(disk);
}

// Opens the library on the disk and insists on success.
inline zjn::Opened open_ok(const std::shared_ptr<Disk>& disk) {
    auto r = zjn::Journal::open(store_on(disk));
    if (!r) {
        ADD_FAILURE() << r.error().message();
        std::abort();
    }
    return std::move(*r);
}

inline bool logged(const zorva::base::log::Capture& capture, const std::string& message) {
    for (const auto& line : capture.lines())
        if (line.ends_with(message)) return true;
    return false;
}

inline std::string joined(const zorva::base::log::Capture& capture) {
    std::string out;
    for (const auto& line : capture.lines()) out += line + "\n";
    return out;
}

}  // namespace zorva_test
