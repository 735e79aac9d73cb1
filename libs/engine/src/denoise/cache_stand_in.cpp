// A stand-in for the folder of pictures as a cache until its budget lands: it lists and clears
// the pictures but never evicts.

#include <system_error>

#include "zorva/engine/denoise/cache.h"
#include "zorva/engine/session.h"

namespace zorva::engine::denoise {

// Lists the regular files directly in the folder whose extension is exactly ".bndn". A folder that
// cannot be opened gives an empty list, and an error while stepping ends the listing with what was
// found so far.
std::vector<ProductFile> products_in(const std::filesystem::path& folder) {
    std::vector<ProductFile> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // The comparison is exact, so "a.bndn.tmp", whose extension is ".tmp", is passed over.
        if (it->path().extension() != ".bndn") continue;
        std::error_code entry_ec;
        // The link itself is examined, not its target, so a symbolic link is neither counted in
        // the usage nor removed by clearing.
        const auto status = std::filesystem::symlink_status(it->path(), entry_ec);
        if (entry_ec || !std::filesystem::is_regular_file(status)) continue;
        const auto bytes = std::filesystem::file_size(it->path(), entry_ec);
        if (entry_ec) continue;
        auto modified = std::filesystem::last_write_time(it->path(), entry_ec);
        // A file with an unreadable time is still listed, since its size counts towards the usage;
        // it gets the clock's epoch instead.
        if (entry_ec) modified = {};
        out.push_back({it->path(), bytes, modified});
    }
    return out;
}

}  // namespace zorva::engine::denoise

namespace zorva::engine {

std::pair<std::uint64_t, std::uint64_t> Session::denoise_cache_usage() const {
    const auto products = denoise_products_dir();
    if (!products) return {0, 0};
    std::uint64_t files = 0, bytes = 0;
    for (const auto& file : denoise::products_in(*products)) {
        ++files;
        bytes += file.bytes;
    }
    return {files, bytes};
}

void Session::denoise_evict(const std::optional<std::filesystem::path>&) {}

std::pair<std::uint64_t, std::uint64_t> Session::denoise_clear() {
    auto& state = denoise;
    // This only asks the running job to stop; it does not wait for it to end.
    if (state.running) state.running->progress->cancel.store(true);
    state.queue.clear();
    std::uint64_t files = 0, bytes = 0;
    if (const auto products = denoise_products_dir())
        for (const auto& file : denoise::products_in(*products)) {
            std::error_code ec;
            // remove returns false without an error when the file is already gone, so both results
            // are tested and only files deleted here are counted.
            if (!std::filesystem::remove(file.path, ec) || ec) continue;
            ++files;
            bytes += file.bytes;
        }
    state.failures.clear();
    state.refreshed_at.reset();
    state.reindex_due = true;
    return {files, bytes};
}

}  // namespace zorva::engine
