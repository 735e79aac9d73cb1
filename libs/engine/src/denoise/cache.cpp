// The denoised-picture folder kept within its budget: listing, usage, eviction and clearing.
// Only names and metadata are read; the UI thread's.

#include "zorva/engine/denoise/cache.h"

#include <algorithm>
#include <system_error>
#include <tuple>

#include "zorva/engine/denoise/settings.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/session.h"

namespace zorva::engine::denoise {

namespace fs = std::filesystem;

std::vector<ProductFile> products_in(const fs::path& folder) {
    std::vector<ProductFile> out;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return out;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) break;
        const fs::path& path = entries->path();
        // Exactly the product's extension: a leftover temporary file or "*.BNDN" is someone else's.
        if (path.extension().native() != PRODUCT_EXTENSION) continue;
        std::error_code own;
        const fs::file_status status = entries->symlink_status(own);
        if (own || !fs::is_regular_file(status)) continue;
        const std::uintmax_t bytes = fs::file_size(path, own);
        if (own) continue;
        ProductFile listed{path, static_cast<std::uint64_t>(bytes), std::nullopt};
        const fs::file_time_type modified = fs::last_write_time(path, own);
        if (!own)
            listed.modified = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                std::chrono::file_clock::to_sys(modified));
        out.push_back(std::move(listed));
    }
    return out;
}

void eviction_order(std::vector<ProductFile>& pictures, const std::set<fs::path>& protected_paths) {
    const auto rank = [&](const ProductFile& listed) {
        return std::tuple{protected_paths.contains(listed.path),
                          listed.modified.value_or(std::chrono::system_clock::time_point{})};
    };
    std::stable_sort(pictures.begin(), pictures.end(),
                     [&](const ProductFile& a, const ProductFile& b) { return rank(a) < rank(b); });
}

}  // namespace zorva::engine::denoise

namespace zorva::engine {

namespace fs = std::filesystem;

std::pair<std::uint64_t, std::uint64_t> DenoiseFacts::cache_usage() const {
    const auto folder = products_dir();
    if (!folder) return {0, 0};
    std::uint64_t files = 0, bytes = 0;
    for (const auto& listed : denoise::products_in(*folder)) {
        ++files;
        bytes += listed.bytes;
    }
    return {files, bytes};
}

void DenoiseWork::evict(const std::optional<fs::path>& keep) {
    if (!session_.denoise.models_dir) return;
    // Read each time, so that a changed budget holds from the next picture on.
    const std::uint64_t budget = denoise::read_settings(*session_.denoise.models_dir).cache_budget_bytes();
    const auto folder = facts().products_dir();
    if (!folder) return;
    auto pictures = denoise::products_in(*folder);
    std::uint64_t sum = 0;
    for (const auto& listed : pictures) sum += listed.bytes;
    if (sum <= budget) return;

    DenoiseIndex& index = session_.library.sources.denoise_index;
    std::set<fs::path> protected_paths;
    for (const PhotoId id : index.ids()) {
        const catalog::model::Photo* photo = session_.library.catalog.find_photo(id);
        if (photo && photo->develop->denoise_amount() > 0) protected_paths.insert(index.spec(id)->path);
    }
    denoise::eviction_order(pictures, protected_paths);

    std::set<fs::path> deleted;
    for (const auto& listed : pictures) {
        if (sum <= budget) break;
        if (keep && listed.path == *keep) continue;
        std::error_code error;
        // One that cannot go stays; the next one may do.
        if (!fs::remove(listed.path, error) || error) continue;
        sum -= std::min(sum, listed.bytes);
        deleted.insert(listed.path);
    }
    if (deleted.empty()) return;
    for (const PhotoId id : index.ids()) {
        if (!deleted.contains(fs::path(index.spec(id)->path))) continue;
        index.specs.erase(id);
        session_.library.sources.forget(id);
    }
    ++session_.denoise.generation;
}

std::pair<std::uint64_t, std::uint64_t> DenoiseWork::clear() {
    // The job ends through the pump, which takes its outcome.
    if (session_.denoise.running && session_.denoise.running->progress) session_.denoise.running->progress->cancel.store(true);
    session_.denoise.queue.clear();
    std::uint64_t files = 0, bytes = 0;
    if (const auto folder = facts().products_dir()) {
        for (const auto& listed : denoise::products_in(*folder)) {
            std::error_code error;
            if (!fs::remove(listed.path, error) || error) continue;
            ++files;
            bytes += listed.bytes;
        }
    }
    session_.denoise.failures.clear();
    // The next refresh re-reads the settings and models; the next pump re-indexes, dropping
    // what was indexed of the deleted pictures.
    session_.denoise.refreshed_at.reset();
    session_.denoise.reindex_due = true;
    return {files, bytes};
}

}  // namespace zorva::engine
