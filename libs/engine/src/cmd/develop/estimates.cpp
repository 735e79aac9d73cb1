// Settings measured from the active photo's decoded source: automatic tone, the automatic
// black-and-white mix, and the white balance by mode or from a neutral point.

#include <cmath>

#include "handlers.h"
#include "zorva/develop/settings/color_bands.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/pipeline/auto_settings.h"
#include "zorva/pipeline/local/white_balance.h"
#include "zorva/pipeline/source.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/render/photo_sources.h"

namespace zorva::engine::cmd::develop {
namespace {

using zorva::develop::settings::BAND_COUNT;
using zorva::develop::settings::WbMode;
using Picture = raster::RgbImage;
using Source = std::shared_ptr<const Picture>;

// The active photo with its decoded source; the loader's text under the command's id.
std::expected<std::pair<PhotoId, Source>, EngineError> decoded(Session& session, std::string_view command) {
    // The id is settled first, so a missing active photo is reported without decoding anything.
    const auto photo = active_photo(session, command);
    if (!photo) return std::unexpected(photo.error());
    auto source = PhotoSources{session}.source_now(*photo, ANALYSIS_SOURCE);
    if (!source) return std::unexpected(bad(command, source.error()));
    return std::pair{*photo, std::move(*source)};
}

// Refers straight into the catalog, so callers that change settings first copy them with `auto
// doc`. The photo must exist there and have settings, since neither pointer is checked.
const DevelopSettings& settings_of(const Session& session, PhotoId photo) {
    return *session.library.catalog.find_photo(photo)->develop;
}

// Stores the white balance after bringing the document onto the source's scale.
std::expected<void, EngineError> store_wb(Session& session, PhotoId photo, const pipeline::SourceInfo& info,
                                          WbMode mode, double temp, double tint) {
    auto doc = settings_of(session, photo);
    // Comes before the three assignments, so the conversion works on the old white balance and
    // can't alter the new values.
    pipeline::local::normalize_wb(doc, info);
    doc.wb.mode = mode;
    doc.wb.temp = temp;
    doc.wb.tint = tint;
    return DevelopEdits{session}.set_develop(photo, std::move(doc), "White Balance");
}

// The active photo's settings changed by what is measured of its source, stored under the
// label; the measure's answer.
template <class Measure>
Outcome measured(Session& session, std::string_view command, std::string_view label, Measure measure) {
    // The shared course of the automatic commands: decode, copy the settings, let the measure
    // change the copy, store it. The measure gets the copy by reference and returns the JSON
    // answer, which is passed on only once storing has succeeded.
    const auto source = decoded(session, command);
    if (!source) return std::unexpected(source.error());
    const auto& [photo, image] = *source;
    auto doc = settings_of(session, photo);
    auto answer = measure(doc, *image, SourceFacts{session}.source_info(photo));
    if (auto done = DevelopEdits{session}.set_develop(photo, std::move(doc), label); !done) {
        return std::unexpected(std::move(done.error()));
    }
    return answer;
}

nlohmann::json temp_tint(double temp, double tint) { return {{"temp", temp}, {"tint", tint}}; }

// The 5 × 5 mean around the pixel under (x, y) of the oriented picture, the indices held
// inside it; each pixel divided by 25 before it is added, row by row.
raster::Rgb block_mean(const raster::RgbImage& image, double x, double y) {
    // Signed sizes, because the offsets below go under zero near the top and left edges. The
    // picture must not be empty: with a width of 0 the upper bound W - 1 would lie below the lower
    // one. white_balance_pick checks this first.
    const auto W = static_cast<std::int64_t>(image.width());
    const auto H = static_cast<std::int64_t>(image.height());
    // Fractions become pixel indices: x = 0.5 at width 100 gives 50, so columns 48 to 52 are read.
    // x = 1 gives 100, one past the end, and the clamp in the loop brings it back.
    const auto cx = static_cast<std::int64_t>(std::clamp(x, 0.0, 1.0) * static_cast<double>(W));
    const auto cy = static_cast<std::int64_t>(std::clamp(y, 0.0, 1.0) * static_cast<double>(H));
    raster::Rgb sum{0, 0, 0};
    for (std::int64_t dy = -2; dy <= 2; ++dy) {
        const auto row = static_cast<std::size_t>(std::clamp<std::int64_t>(cy + dy, 0, H - 1));
        for (std::int64_t dx = -2; dx <= 2; ++dx) {
            // Near an edge the border pixel is counted again in place of the missing ones, so
            // there are always 25 terms. With cx = 100 and width 100 the columns are 98, 99, 99,
            // 99, 99.
            const auto col = static_cast<std::size_t>(std::clamp<std::int64_t>(cx + dx, 0, W - 1));
            sum = sum + image(col, row) * (1.0f / 25.0f);
        }
    }
    return sum;
}

}  // namespace

Outcome auto_bw_mix(Session& session, const nlohmann::json&) {
    return measured(session, "develop.autoBwMix", "Auto B&W Mix", [](DevelopSettings& doc, const Picture& image,
                                                                     const pipeline::SourceInfo& info) {
        // The mix is worked out while the copy still holds the photo's present settings; only then
        // are the treatment and the mix replaced.
        const auto mix = pipeline::auto_bw_mix(image, info, doc);
        doc.treatment = zorva::develop::settings::Treatment::Bw;
        doc.bw_mix() = mix;
        auto values = nlohmann::json::array();
        // The answer lists the bands by index, so a position in the array is the band's number.
        for (std::size_t band = 0; band < BAND_COUNT; ++band) values.push_back(mix.band(band));
        return nlohmann::json{{"mix", std::move(values)}};
    });
}

Outcome auto_settings(Session& session, const nlohmann::json&) {
    return measured(session, "develop.auto", "Auto", [](DevelopSettings& doc, const Picture& image,
                                                        const pipeline::SourceInfo& info) {
        const auto tone = pipeline::auto_tone(image, info, doc);
        // The same result object changes the settings and fills the answer below, so both come
        // from one measurement.
        tone.apply_to(doc);
        return nlohmann::json{{"exposure", tone.exposure}, {"contrast", tone.contrast},
                              {"highlights", tone.highlights}, {"shadows", tone.shadows},
                              {"whites", tone.whites},         {"blacks", tone.blacks},
                              {"vibrance", tone.vibrance},     {"saturation", tone.saturation}};
    });
}

// Settles temperature and tint in layers: the as-shot values, then those of the mode, then numbers
// given by the caller. The result is stored with the mode asked for.
Outcome white_balance(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.wb";
    const auto mode = mode_param(params, ID, WbMode::Custom);
    if (!mode) return std::unexpected(mode.error());
    const auto photo = active_photo(session, ID);
    if (!photo) return std::unexpected(photo.error());
    const auto info = SourceFacts{session}.source_info(*photo);
    // The starting point, which stays in force for a mode that is neither Auto nor backed by a
    // preset, unless the caller gives numbers.
    double temp = info.as_shot_temp;
    double tint = info.as_shot_tint;
    if (*mode == WbMode::Auto) {
        // Only Auto needs pixels, so the source is fetched here and the other modes do without it.
        const auto image = PhotoSources{session}.source_now(*photo, ANALYSIS_SOURCE);
        if (!image) return std::unexpected(bad(ID, image.error()));
        std::tie(temp, tint) = pipeline::auto_wb(**image, info);
    } else if (const auto preset = zorva::develop::settings::wb_preset(*mode)) {
        // The preset's kelvin are scaled by 6500 / 5500 for such a source: 5500 becomes 6500. The
        // tint is taken over unscaled.
        const bool relative = !info.raw || info.relative_wb;
        // A rendered or relative source reads kelvin against 6500 K rather than daylight.
        temp = relative ? preset->temp * 6500.0 / 5500.0 : preset->temp;
        tint = preset->tint;
    }
    // An explicit number wins in every mode, Auto and presets included, and each of the two can be
    // given alone. A value that isn't a number is ignored.
    if (const auto* value = param(params, "temp"); value && value->is_number()) temp = value->get<double>();
    if (const auto* value = param(params, "tint"); value && value->is_number()) tint = value->get<double>();
    const auto done =
        store_wb(session, *photo, info, *mode, std::clamp(temp, 2000.0, 50000.0), std::clamp(tint, -150.0, 150.0));
    if (!done) return std::unexpected(done.error());
    return temp_tint(temp, tint);
}

// Takes the spot at (x, y) as neutral and derives the white balance from its mean colour. Both
// coordinates are read before the source is decoded, so a bad request costs no decoding.
Outcome white_balance_pick(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "develop.wbPick";
    const auto x = f64_req(params, "x", ID);
    if (!x) return std::unexpected(x.error());
    const auto y = f64_req(params, "y", ID);
    if (!y) return std::unexpected(y.error());
    const auto source = decoded(session, ID);
    if (!source) return std::unexpected(source.error());
    const auto& [photo, image] = *source;
    const auto info = SourceFacts{session}.source_info(photo);
    // block_mean relies on this: its index ranges need at least one column and one row.
    if (image->width() == 0 || image->height() == 0) return std::unexpected(bad(ID, "the photo has no pixels"));
    // x and y are fractions of the picture as turned by the photo's orientation, so the pixels are
    // turned the same way before the spot is looked up.
    const auto oriented = image->oriented(settings_of(session, photo).orientation);
    const auto mean = block_mean(oriented, *x, *y);
    // Filling a small picture with the mean lets the spot go through the same auto_wb as a whole
    // photo; every pixel being equal, the mean is all it has to measure.
    const auto [temp, tint] = pipeline::auto_wb(raster::RgbImage::filled(4, 4, mean), info);
    // Stored as Custom, since the values come from a chosen spot and not from a preset or the
    // whole picture.
    if (const auto done = store_wb(session, photo, info, WbMode::Custom, temp, tint); !done) {
        return std::unexpected(done.error());
    }
    return temp_tint(temp, tint);
}

}  // namespace zorva::engine::cmd::develop
