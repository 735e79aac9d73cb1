// The four merge commands over the session's merge operations.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/stacks/capture_groups.h"
#include "zorva/codecs/encode_png.h"
#include "zorva/engine/cmd/merge/merge.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/merge/job.h"
#include "zorva/engine/merge/options.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/engine/merge/merges.h"

namespace zorva::engine::cmd::merge {
namespace {

using Json = nlohmann::json;
namespace em = engine::merge;

// These ids serve as the command names in `specs`, and are passed to the parser and to `bad`, so a
// refusal names the command it came from.
constexpr std::string_view HDR = "merge.hdr";
constexpr std::string_view PANORAMA = "merge.panorama";
constexpr std::string_view HDR_PANORAMA = "merge.hdrPanorama";
constexpr std::string_view BATCH = "merge.hdrBatch";

constexpr std::string_view BATCH_MENU_PATH[] = {"Photo", "Photo Merge"};
// A span only points at its array, so the array has to outlive it; at namespace scope it does.
constexpr std::span<const std::string_view> BATCH_MENU = BATCH_MENU_PATH;

// The command table holds handlers that take only the session and the parameters, so each of these
// three binds its id and leaves the work to `run`.
Outcome run_hdr(Session& s, const Json& params) { return run(s, HDR, params); }
Outcome run_panorama(Session& s, const Json& params) { return run(s, PANORAMA, params); }
Outcome run_hdr_panorama(Session& s, const Json& params) { return run(s, HDR_PANORAMA, params); }

// The preview's picture as a PNG at the path, which must be a place any writer may use.
std::expected<void, EngineError> write_preview(const Session& s, std::string_view id, const std::string& path,
                                               const raster::Rgba8Image& picture) {
    // The picture is encoded first and the path checked next, so neither a failed encoding nor a
    // refused path leaves anything on disk.
    auto png = codecs::encode::encode_png(codecs::encode::EncodeImage::rgba8(picture), {});
    if (!png) return std::unexpected(bad(id, fmt::format("PNG: {}", png.error().message())));
    if (auto refused = WriteChecks{s}.check_write_target(path)) return std::unexpected(bad(id, std::move(*refused)));
    const std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
    if (auto written = export_::write_file(path, bytes); !written) return std::unexpected(bad(id, written.error()));
    return {};
}

}  // namespace

Enabled can_merge(const Session& s) {
    // Looks at the size of the library, not at the selection; which photos are merged is settled
    // later through `s.targets`.
    if (s.library.catalog.photos().size() < 2) return not_now("the library has fewer than 2 photos");
    return {};
}

Outcome run(Session& s, std::string_view id, const Json& params) {
    // Options are parsed before the photos are looked up, so a bad option is reported even when
    // the targets are wrong too.
    auto parsed = em::parse(id, params);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    const auto& [options, flags] = *parsed;
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    const Json* preview = param(params, "preview");
    // Only a real boolean true asks for a preview. With the key missing, null, 1 or "true", the
    // merge is carried out through `run_now`.
    if (!(preview && preview->is_boolean() && preview->get<bool>())) return Merges{s}.run_now(options, flags, *targets);

    auto job = Merges{s}.plan(options, flags, *targets, true);
    if (!job) return std::unexpected(std::move(job.error()));
    // The progress callback drops what it is told and returns true each time, so a preview is not
    // stopped from here; the call blocks until the job ends.
    auto output = job->run([](float, std::string_view) { return true; });
    if (!output) return std::unexpected(bad(id, std::move(output.error())));
    // Moves only the report out of the output; the picture beside it is still used below.
    auto report = std::move(output->report);
    // Both the path and a picture are needed for a file. If the job gives no picture,
    // `previewPath` is ignored without an error and is missing from the report, so its presence
    // there means the file was written.
    if (const auto path = str_param(params, "previewPath"); path && output->preview) {
        if (auto written = write_preview(s, id, std::string(*path), *output->preview); !written)
            return std::unexpected(std::move(written.error()));
        report["previewPath"] = *path;
    }
    // Two numbers in braces become a JSON array: a picture of 1600 by 900 gives [1600, 900].
    if (output->preview) report["previewSize"] = {output->preview->width(), output->preview->height()};
    return report;
}

Outcome run_batch(Session& s, const Json& params) {
    // Parsed under the HDR id, because each set is run as an HDR merge with these same options;
    // the batch's own id appears only in the refusal below.
    auto parsed = em::parse(HDR, params);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    const auto& [options, flags] = *parsed;
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    const auto sets = catalog::stacks::bracket_sets(s.library.catalog, *targets);
    // Finding no set is an error and not an empty result, so the caller learns why nothing was
    // merged.
    if (sets.empty())
        return std::unexpected(bad(BATCH, "no bracket sets among these photos: select stacks, or photos taken less "
                                          "than a second apart at different exposures"));
    Json merged = Json::array(), failed = Json::array();
    // Sets are merged one after another, and a failed one does not stop the rest. With three sets
    // of three photos and a failure in the second, `merged` has two entries and `failed` one,
    // holding that set's three ids and the message. The call succeeds even if every set fails, so
    // callers have to look at `failed`.
    for (const auto& set : sets) {
        auto done = Merges{s}.run_now(options, flags, set);
        if (done) {
            merged.push_back(std::move(*done));
            continue;
        }
        Json photos = Json::array();
        for (const auto photo : set) photos.push_back(photo.value);
        failed.push_back({{"photos", std::move(photos)}, {"error", done.error().message()}});
    }
    return Json{{"merged", std::move(merged)}, {"failed", std::move(failed)}};
}

// The three single merges list the same parameter keys although their help texts differ. The
// batch's list has no `preview` or `previewPath`, as `run_batch` has no preview branch.
std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, HDR, "HDR Merge", {},
         "{ids?, align=true, deghost=none|low|medium|high, autoSettings=true, stack=false, preview=false, "
         "showOverlay=false, previewPath?}",
         can_merge, run_hdr, true, false, "align autoCrop autoSettings boundaryWarp bracket deghost fillEdges id ids maxMegapixels preview previewPath projection showOverlay stack"},
        {std::nullopt, PANORAMA, "Panorama Merge", {},
         "{ids?, projection=auto|spherical|cylindrical|perspective, boundaryWarp=0..100, autoCrop=false, "
         "fillEdges=false, autoSettings=true, stack=false, maxMegapixels=full size (\u2264 512, held to memory), "
         "preview=false, previewPath?}",
         can_merge, run_panorama, true, false, "align autoCrop autoSettings boundaryWarp bracket deghost fillEdges id ids maxMegapixels preview previewPath projection showOverlay stack"},
        {std::nullopt, HDR_PANORAMA, "HDR Panorama Merge", {},
         "{ids?, bracket=0 (auto from EXIF), align, deghost, projection, boundaryWarp, autoCrop, fillEdges, "
         "autoSettings, stack, preview, previewPath?}",
         can_merge, run_hdr_panorama, true, false, "align autoCrop autoSettings boundaryWarp bracket deghost fillEdges id ids maxMegapixels preview previewPath projection showOverlay stack"},
        {std::nullopt, BATCH, "HDR for Each Bracket Set", BATCH_MENU,
         "{ids?, align=true, deghost=none|low|medium|high, autoSettings=true, stack=false}: an HDR merge of each "
         "bracket set among the photos (each stack, then photos taken less than a second apart at exposures \u2265 "
         "\u00bd EV apart) \u2192 {merged: [{id, path, \u2026}], failed: [{photos, error}]}",
         can_merge, run_batch, true, false, "align autoCrop autoSettings boundaryWarp bracket deghost fillEdges id ids maxMegapixels projection showOverlay stack"},
    };
}

}  // namespace zorva::engine::cmd::merge
