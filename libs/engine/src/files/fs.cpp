/*
 * Supplies the loaders and the prober that read photos from the file system. Each opens the file,
 * checks its first bytes, takes a memory permit sized from the file, reads the rest and hands the
 * bytes to the decoding code. A failure at one of these steps goes back to the caller as an
 * ErrorCause. The loaders that are given a LookMemo look up a recalled look first and pass it on.
 */
#include "zorva/engine/files/fs.h"

#include "picture.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/engine/files/load.h"
#include "zorva/engine/files/probe.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/session/memory.h"

namespace zorva::engine::files {
namespace {

// Reads the whole file under a permit of `cost(size)` and loads it; the permit goes back and
// the freed memory is released on every way out. A file refused from its first bytes takes no
// permit: it never waits at the gate for memory it does not use.
template <class Cost, class Load>
auto load_file(const std::string& path, Cost&& cost, Load&& load) -> decltype(load(std::vector<std::uint8_t>{})) {
    auto file = OpenFile::open(path);
    if (!file) return std::unexpected(std::move(file.error()));
    auto head = admit_photo(*file, path);
    if (!head) return std::unexpected(std::move(head.error()));
    // Held until the function returns, so it covers both the read and the decode.
    const memory::Permit permit = detail::gate_permit(cost(file->size()));
    auto bytes = read_rest(*file, path, std::move(*head));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // The bytes are moved in, which lets the load free them as soon as it has decoded them.
    auto loaded = load(std::move(*bytes));
    memory::release();
    return loaded;
}

}  // namespace

std::uint64_t load_cost(std::uint64_t file_size, std::uint64_t max_side, bool pair) {
    // A pair costs more because a denoised twin may be held beside the picture. A 20 MB file
    // counts as 60 MB at max_side 512, 120 MB at 2048, and 200 MB at 2048 as a pair.
    const std::uint64_t factor = max_side <= 512 ? (pair ? 4 : 3) : (pair ? 10 : 6);
    // Compared by division, since the product itself could wrap; a cost too large to express
    // becomes UINT64_MAX.
    return file_size > UINT64_MAX / factor ? UINT64_MAX : file_size * factor;
}

std::optional<std::string> file_date_of(std::int64_t seconds) {
    // Times before 1970 give no date; 0 itself is accepted.
    if (seconds < 0) return std::nullopt;
    return catalog::dates::civil(seconds);
}

FsHooks fs_hooks() {
    FsHooks hooks;
    hooks.loader = std::make_shared<const PlainLoader>(PlainLoader{
        [](const std::string& path, std::uint64_t max_side) {
            return load_file(
                path, [&](std::uint64_t size) { return load_cost(size, max_side, false); },
                [&](std::vector<std::uint8_t> bytes) { return load_vec(std::move(bytes), max_side); });
        },
        [](const std::string& path, std::uint64_t max_side, LookMemo& looks) {
            // Looked up before the file is opened and a permit taken. It stays alive through the
            // whole load, because load_file() runs to its end here, so the pointer passed to
            // load_vec() remains valid.
            const auto recall = recall_for(path, looks);
            return load_file(
                path, [&](std::uint64_t size) { return load_cost(size, max_side, false); },
                [&](std::vector<std::uint8_t> bytes) {
                    return load_vec(std::move(bytes), max_side, recall ? &*recall : nullptr);
                });
        }});
    hooks.prober = std::make_shared<const Prober>(Prober{[](const std::string& path) -> std::expected<ProbeInfo, base::ErrorCause> {
        auto file = OpenFile::open(path);
        if (!file) return std::unexpected(std::move(file.error()));
        auto head = admit_photo(*file, path);
        if (!head) return std::unexpected(std::move(head.error()));
        // Asks for the plain file size, without the factors of load_cost().
        const memory::Permit permit = memory::work_gate().acquire(file->size());
        auto bytes = read_rest(*file, path, std::move(*head));
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        auto info = probe_bytes(path, *bytes);
        if (!info) return info;
        info->file_date = file_date_of(file->mtime());
        // These facts come from the same OpenFile the bytes were read through, not from a second
        // look at the path.
        info->opened = import::FileFacts{file->size(), file->mtime_ns(), file->device(), file->inode()};
        return info;
    }, true});
    return hooks;
}

std::shared_ptr<const PairLoader> fs_pair_loader() {
    return std::make_shared<const PairLoader>(PairLoader{
        [](const std::string& path, std::uint64_t max_side, const DenoiseSpec& spec) {
            // Here load_cost() is told of a pair, even though the twin may later turn out to be
            // missing.
            return load_file(
                path, [&](std::uint64_t size) { return load_cost(size, max_side, true); },
                [&](std::vector<std::uint8_t> bytes) { return load_vec_pair(std::move(bytes), max_side, spec); });
        },
        [](const std::string& path, std::uint64_t max_side, const DenoiseSpec& spec, LookMemo& looks) {
            const auto recall = recall_for(path, looks);
            return load_file(
                path, [&](std::uint64_t size) { return load_cost(size, max_side, true); },
                [&](std::vector<std::uint8_t> bytes) {
                    return load_vec_pair(std::move(bytes), max_side, spec, recall ? &*recall : nullptr);
                });
        }});
}

}  // namespace zorva::engine::files
