/*
 * Finds the lens correction to apply to a raw photo. A correction carried by the raw file itself
 * wins; otherwise for_raw fetches the shared lens database and passes it, the photo's metadata and
 * its developed size to lookup. That method identifies camera and lens, settles on a crop factor,
 * asks the lens profile for a correction and turns it to the photo's orientation. A step that
 * finds nothing ends in an empty optional, so callers see no error, only the absence of a
 * correction.
 */
#include "zorva/engine/develop/lens_profiles.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/engine/files/embedded_lens.h"
#include "zorva/lensdb/lensdb.h"
#include "zorva/pipeline/optics/lens.h"
#include "zorva/raw/raw_image.h"

namespace zorva::engine::lens_profiles {
namespace {

constexpr std::string_view LENS_LOG = "zorva_engine::lens_profiles";

// Returns null when the variable is unset, the folder cannot be loaded or no lenses came out of
// it. Files that were skipped only cost a warning, and the rest of the database is still used.
std::shared_ptr<const lensdb::LensDb> load_database() {
    const char* folder = std::getenv("ZORVA_LENSFUN_DIR");
    if (!folder) return nullptr;
    auto loaded = lensdb::LensDb::load_dir(folder);
    if (!loaded) {
        base::log::warn(LENS_LOG, loaded.error().message());
        return nullptr;
    }
    for (const auto& skipped : loaded->skipped) {
        base::log::warn(LENS_LOG, fmt::format("lens database: skipped {}: {}", skipped.file, skipped.error.cause()));
    }
    if (loaded->db.lenses.empty()) return nullptr;
    return std::make_shared<const lensdb::LensDb>(std::move(loaded->db));
}

// The crop factor the photo's own 35 mm focal length gives, when it is plausible.
std::optional<double> reported_crop(const meta::Metadata& m, double focal) {
    // The caller has already checked that focal is finite and above zero, so the division is
    // sound. A 50 mm lens reported as 75 mm gives 1.5.
    if (!m.focal_length_35mm) return std::nullopt;
    const double c = *m.focal_length_35mm / focal;
    if (!std::isfinite(c) || c < 0.1 || c > 20.0) return std::nullopt;
    return c;
}

}  // namespace

std::shared_ptr<const lensdb::LensDb> database() {
    // Loaded on the first call, once even with several threads calling. A null result is kept too,
    // so setting the variable later has no effect in this process.
    static const std::shared_ptr<const lensdb::LensDb> db = load_database();
    return db;
}

std::optional<develop::settings::EmbeddedLens> for_raw(const raw::RawInfo& info,
                                                       const std::function<meta::Metadata()>& metadata) {
    if (auto own = files::embedded_lens(info)) return own;
    const auto db = database();
    // The metadata callback runs only past this point, so a photo with embedded data or a session
    // without a database never pays for it.
    if (!db) return std::nullopt;
    const auto [width, height] = info.developed_size();
    return lookup(*db, metadata(), info.orientation, static_cast<double>(width), static_cast<double>(height));
}

std::optional<develop::settings::EmbeddedLens> lookup(const lensdb::LensDb& db, const meta::Metadata& m,
                                                      base::Orientation orientation, double width, double height) {
    if (!m.focal_length || !std::isfinite(*m.focal_length) || !(*m.focal_length > 0.0)) return std::nullopt;
    const double focal = *m.focal_length;
    // An unknown camera is not the end: the lens is then searched for without one, and the
    // reported crop alone, possibly empty, goes into the shot.
    const lensdb::Camera* camera = db.find_camera(m.make.value_or(""), m.model.value_or(""));
    if (!m.lens_model) return std::nullopt;
    const std::optional<std::string_view> lens_make =
        m.lens_make ? std::optional<std::string_view>(*m.lens_make) : std::nullopt;
    const lensdb::Profile* lens = db.find_lens(lens_make, *m.lens_model, camera);
    if (!lens) return std::nullopt;

    // A body working in a cropped mode reports a 35 mm focal length well beyond its own factor.
    const std::optional<double> reported = reported_crop(m, focal);
    std::optional<double> crop = reported;
    // With a camera factor of 1.5 the limit is 1.65: a reported 2.3 is taken as a cropped mode and
    // used, while a reported 1.6 counts as rounding and 1.5 stays.
    if (camera) crop = reported && *reported > 1.1 * camera->crop_factor ? *reported : camera->crop_factor;

    lensdb::Shot shot;
    shot.aperture = m.f_number;
    shot.crop_factor = crop;
    shot.focal_length = focal;
    shot.width = width;
    shot.height = height;
    const auto correction = lens->correction(shot);
    if (!correction) return std::nullopt;
    return pipeline::optics::reorient_lens(*correction, orientation, width, height);
}

}  // namespace zorva::engine::lens_profiles
