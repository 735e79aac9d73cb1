// The copies and moves of an import, carried out by a few copy workers of the shared pool:
// each file copied (verified) or placed beside its original, converted to DNG when asked, and
// turned into a new photo's file or a failure. A panic fails its file alone.
#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "zorva/base/ascii.h"
#include "zorva/base/crew.h"
#include "zorva/base/log.h"
#include "zorva/base/processors.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/guard.h"
#include "zorva/engine/import/prepare.h"
#include "zorva/engine/session/memory.h"

namespace zorva::engine::import {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TRANSFER_LOG = "zorva_engine::import";
constexpr std::size_t MOST_COPY_WORKERS = 8;
// A conversion holds this many times the raw's size while it decodes and encodes.
constexpr std::uint64_t DNG_MEMORY_FACTOR = 6;

std::size_t copy_parallelism() { return std::min<std::size_t>(base::usable_processors(), MOST_COPY_WORKERS); }

std::string path_text(const fs::path& path) { return base::to_valid_utf8(path.native()); }

// The raw's size in the DNG's place, its hash and format, or the raw kept when it fails.
void convert_to_dng(ReadyFile& ready, const FileCalls& calls, const DngWriter& write_dng) {
    const std::uint64_t size = ready.probe.file_size;
    const std::uint64_t bytes = size > std::numeric_limits<std::uint64_t>::max() / DNG_MEMORY_FACTOR
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : size * DNG_MEMORY_FACTOR;
    const memory::Permit permit = memory::work_gate().acquire(bytes);
    auto written = write_dng(ready.path);
    if (!written) {
        base::log::warn(TRANSFER_LOG, fmt::format("import {}: copy as DNG: {}", ready.source, written.error().message));
        return;
    }
    const fs::path dng(*written);
    (void)calls.unlink(ready.path);
    struct stat st {};
    ready.probe.file_size = calls.stat(dng, st, true) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    const auto hash = import_move::hash_file(dng, calls);
    ready.probe.content_hash = hash ? std::optional(hash->to_hex()) : std::nullopt;
    ready.probe.format = "DNG";
    ready.path = dng;
}

// One transfer under the panic guard; the decided counter moves once it ends.
std::optional<PreparedItem> guarded_transfer(Transfer& transfer, const TransferRun& run) {
    if (run.cancel.load(std::memory_order_relaxed)) return std::nullopt;
    const std::string source = path_text(transfer.source);
    auto done = guard::guarded("import", [&] { return run_transfer(std::move(transfer), run.calls, run.write_dng); });
    run.decided.fetch_add(1, std::memory_order_relaxed);
    if (!done) return PreparedItem(FailedItem{source, std::move(done.error().message)});
    return std::move(*done);
}

}  // namespace

PreparedItem run_transfer(Transfer transfer, const FileCalls& calls, const DngWriter& write_dng) {
    ReadyFile ready;
    ready.source = path_text(transfer.source);
    ready.sidecar = std::move(transfer.sidecar);
    if (transfer.move) {
        const std::string name = transfer.name.value_or(base::to_valid_utf8(transfer.source.filename().native()));
        auto placed = import_move::place(transfer.source, transfer.folder, name, calls);
        if (!placed) return FailedItem{ready.source, std::move(placed.error().message)};
        ready.path = placed->to;
        ready.placed = std::move(*placed);
    } else {
        std::string name = transfer.name.value_or(base::to_valid_utf8(transfer.source.filename().native()));
        if (name.empty()) name = "photo";
        std::optional<base::Hash128> expected;
        if (transfer.probe.content_hash) expected = base::Hash128::parse(*transfer.probe.content_hash);
        auto copied = import_move::copy_new(transfer.source, transfer.folder, name, expected, calls);
        if (!copied) return FailedItem{ready.source, std::move(copied.error().message)};
        ready.path = std::move(*copied);
    }
    ready.probe = std::move(transfer.probe);
    if (transfer.dng && write_dng) {
        // A conversion that falls over fails its file; the copy made for it goes too, so that
        // nothing the library does not know of is left in the destination.
        if (auto converted = guard::guarded("import", [&] { convert_to_dng(ready, calls, write_dng); }); !converted) {
            (void)calls.unlink(ready.path);
            return FailedItem{ready.source, std::move(converted.error().message)};
        }
    }
    return AddItem{std::move(ready)};
}

std::vector<std::optional<PreparedItem>> run_transfers(std::vector<Transfer> transfers, const TransferRun& run) {
    std::vector<std::optional<PreparedItem>> slots(transfers.size());
    const std::size_t workers = std::min(std::max<std::size_t>(transfers.size(), 1), copy_parallelism());
    if (workers < 2) {
        for (std::size_t i = 0; i < transfers.size(); ++i) slots[i] = guarded_transfer(transfers[i], run);
        return slots;
    }

    // Transfers go out in order; each result has its own slot. A copy worker that falls over
    // leaves its slot empty and the others go on.
    (void)base::crew_for(transfers.size(), base::Crew{workers, "bn-import-copy-", 0}, [&](std::size_t i) {
        try {
            slots[i] = guarded_transfer(transfers[i], run);
        } catch (...) {
            base::log::error(TRANSFER_LOG, "import: a copy worker stopped unexpectedly");
        }
    });
    return slots;
}

std::string name_key(const fs::path& folder, std::string_view name) {
    std::string_view stem = name;
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot != 0) stem = name.substr(0, dot);
    // "IMG-1" and "IMG-2" may both become "IMG" once a copy is numbered; "-" first or last stays.
    for (;;) {
        const auto dash = stem.rfind('-');
        if (dash == std::string_view::npos || dash == 0 || dash + 1 == stem.size()) break;
        const auto digits = stem.substr(dash + 1);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) break;
        stem = stem.substr(0, dash);
    }
    std::string key = base::ascii_lower(path_text(folder));
    key.push_back('\0');
    key += base::ascii_lower(stem);
    return key;
}

}  // namespace zorva::engine::import
