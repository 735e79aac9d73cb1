// The apply step's per-photo conversions worked out ahead, in parallel, for the record each
// photo is expected to get.

#include "zorva/engine/migrate/lightroom_ahead.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/catalog/model/photo.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/engine/migrate/lightroom_develop.h"
#include "zorva/foreign/catalog_rows.h"

namespace zorva::engine::lightroom_catalog {

namespace catalog_rows = foreign::catalog_rows;

namespace {

// Formats whose new records are raws, upper-cased.
constexpr std::array<std::string_view, 11> CATALOG_RAW_FORMATS{"RAW", "DNG", "ARW", "CR2", "CR3", "NEF",
                                                               "NRW", "RAF", "ORF", "RW2", "PEF"};

}  // namespace

// The two values a conversion depends on besides the photo. ApplyRun compares them with the real
// record: the target before taking any result, the aspect as well before taking the settings.
RecordShape RecordShape::of(const catalog::model::Photo& record) {
    return {foreign::crs::Target::for_photo(record), conversion_aspect(record)};
}

bool catalog_raw_format(std::string_view format) {
    std::string upper(format);
    // The cast keeps the argument within toupper's range; a negative char would be undefined
    // behaviour.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::ranges::find(CATALOG_RAW_FORMATS, upper) != CATALOG_RAW_FORMATS.end();
}

std::uint32_t catalog_size(const catalog_rows::CatalogRow& row, std::string_view key) {
    const std::int64_t n = catalog_rows::number_for_job(row, key);
    // Clamped rather than wrapped: -1 gives 0, where a bare cast would give 4294967295.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(n, 0, UINT32_MAX));
}

std::expected<sidecar::SidecarData, base::ErrorCause> read_packet(std::string_view xmp, const foreign::crs::Target& target) {
    auto data = sidecar::parse_sidecar(xmp, target);
    if (!data) return std::unexpected(std::move(data.error()));
    if (data->develop) catalog_rows::strip_xmp_sentinels(data->develop->partial.get());
    return std::move(*data);
}

// Photos without a shape, or with neither settings nor XMP, get no entry, and ApplyRun converts
// whatever it finds no result for. The work list points into the import, which must stay unchanged
// while this runs.
Ahead work_ahead(const CatalogImport& import, const Shapes& shapes, const base::CancelFlag& cancel) {
    std::vector<std::pair<const CatalogPhoto*, RecordShape>> work;
    work.reserve(shapes.size());
    for (const CatalogPhoto& p : import.photos)
        if (const auto it = shapes.find(p.id_local); it != shapes.end() && (!p.develop_settings.empty() || !p.xmp.empty()))
            work.emplace_back(&p, it->second);
    // Sized up front so that each task writes its own slot and the workers need no lock.
    std::vector<PhotoAhead> done(work.size());
    (void)base::par_for(
        work.size(),
        [&](std::size_t i) {
            const auto& [p, shape] = work[i];
            PhotoAhead& out = done[i];
            out.shape = shape;
            if (!p->xmp.empty()) out.sidecar = read_packet(p->xmp, shape.target);
            if (!p->develop_settings.empty()) out.settings = convert_settings(*p, shape.target, shape.aspect);
        },
        &cancel);
    Ahead out;
    // A cancelled run may leave slots unfilled, so it returns an empty map rather than results
    // that look complete. The flag is read again here because the loop's own result is dropped.
    if (cancel.load(std::memory_order_relaxed)) return out;
    out.reserve(work.size());
    for (std::size_t i = 0; i < work.size(); ++i) out.emplace(work[i].first->id_local, std::move(done[i]));
    return out;
}

}  // namespace zorva::engine::lightroom_catalog
