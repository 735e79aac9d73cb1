// The develop settings a photo starts from, and whether it differs from them.

#include <array>
#include <string_view>

#include "ascii.h"
#include "zorva/catalog/model/photo.h"

namespace zorva::catalog::model {
namespace {

using develop::settings::WbMode;
using develop::settings::WbScale;

// The raw formats with a fitted camera look.
constexpr std::array<std::string_view, 13> FITTED_LOOK_FORMATS{"ARW", "NEF", "NRW", "RW2", "RWL", "RAW", "RAF",
                                                               "CR3", "CR2", "PEF", "SRW", "ORF", "ERF"};

bool listed_format(std::string_view format) {
    for (auto f : FITTED_LOOK_FORMATS)
        if (detail::equal_ignoring_ascii_case(format, f)) return true;
    return false;
}

// A raw photo with a preview-only reason fails this test, so it gets neither the fitted look nor
// the raw white balance defaults.
bool raw_and_decodable(const Photo& p) { return p.kind == MediaKind::Raw && !p.preview_only; }

}  // namespace

// Both must hold: a listed format whose camera does have white balance data isn't relative, and
// neither is an unlisted format without any.
bool relative_wb_camera(std::string_view format, std::string_view camera, const CameraWbData& cameras) {
    return listed_format(format) && cameras.lacks_wb_data(camera);
}

bool Photo::fitted_look() const { return raw_and_decodable(*this) && listed_format(format); }

bool Photo::relative_wb(const CameraWbData& cameras) const {
    return raw_and_decodable(*this) && relative_wb_camera(format, meta.camera, cameras);
}

DevelopSettings Photo::camera_defaults(const CameraWbData& cameras) const {
    DevelopSettings d;
    if (relative_wb(cameras)) {
        // Relative white balance: the neutral values stand for the camera's own white.
        d = DevelopSettings::for_raw(develop::settings::NEUTRAL_TEMP, develop::settings::NEUTRAL_TINT);
    } else {
        // for_raw() replaces the settings as a whole, so the scale and lens profile have to be set
        // after it. Without as-shot values the plain defaults stay.
        if (as_shot_wb) d = DevelopSettings::for_raw(as_shot_wb->first.get(), as_shot_wb->second.get());
        if (raw_and_decodable(*this)) d.wb.scale = WbScale::Kelvin;
    }
    if (embedded_lens) d.optics().lens_profile = true;
    // The defaults never change the photo's processing generation.
    d.process = develop->process;
    return d;
}

DevelopSettings Photo::import_defaults(const CameraWbData& cameras) const {
    if (!import_look) return camera_defaults(cameras);
    // Works on a copy, so setting the process below doesn't alter the stored look. The look
    // replaces the camera defaults entirely rather than being merged with them.
    DevelopSettings d = **import_look;
    d.process = develop->process;
    return d;
}

bool Photo::is_edited(const CameraWbData& cameras) const {
    DevelopSettings defaults = import_defaults(cameras);
    const auto& current = *develop;
    // When both sides use the as-shot mode, their numbers can't count as an edit: a current temp
    // of 5200 against a default of 5000 is evened out before the comparison. Only the local copy
    // of the defaults is changed.
    if (current.wb.mode == WbMode::AsShot && defaults.wb.mode == WbMode::AsShot) {
        defaults.wb.temp = current.wb.temp;
        defaults.wb.tint = current.wb.tint;
        defaults.wb.scale = current.wb.scale;
    }
    if (current == defaults) return false;
    // Settings that differ from the import defaults still count as unedited if is_unedited() says
    // so, for example when an import look exists but the photo doesn't carry it.
    return !current.is_unedited();
}

}  // namespace zorva::catalog::model
