// "slideshow.preview": one slide or title screen rendered now and handed back as a PNG.

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/codecs/encode_png.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/engine/cmd/slideshow/slideshow.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/error.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/slideshow/overlay/draw.h"
#include "zorva/engine/slideshow/title.h"
#include "zorva/engine/slideshow/playback.h"
#include "zorva/json/base64.h"
#include "zorva/json/value_dump.h"
#include "zorva/slideshow/compose.h"
#include "zorva/engine/slideshow/templates.h"
#include "zorva/engine/slideshow/slide_jobs.h"

namespace zorva::engine::cmd::slideshow {

namespace {

using Json = nlohmann::json;
namespace cs = ::zorva::slideshow::compose;
using ::zorva::slideshow::settings::Aspect;

constexpr std::string_view ID = "slideshow.preview";
constexpr std::uint64_t MIN_SIDE = 16, MAX_SIDE = 4096;

// Width divided by height. Aspects other than Wide and Standard count as 1.6.
double ratio(Aspect a) { return a == Aspect::Wide ? 16.0 / 9.0 : a == Aspect::Standard ? 4.0 / 3.0 : 1.6; }

// Rounds a computed side and forces it into the allowed range. Negative values become 0 first,
// since converting them to an unsigned integer is undefined. A Wide picture 4096 high would be
// 7282 wide and is cut to 4096, so the exact ratio is lost at the limits.
std::uint64_t side(double v) {
    return std::clamp(static_cast<std::uint64_t>(std::max(std::round(v), 0.0)), MIN_SIDE, MAX_SIDE);
}

// Two corners, not a corner and a size.
Json rect_json(const cs::Rect& r) { return Json::array({r.x0, r.y0, r.x1, r.y1}); }

bool given(const Json* v) { return v && !v->is_null(); }

}  // namespace

// Both sides given are used as they are, whatever the aspect; a single side gets the other from
// the aspect.
std::expected<PreviewSize, base::ErrorCause> preview_size(Aspect aspect, const Json& params) {
    std::optional<std::uint64_t> sides[2];
    const char* keys[2] = {"width", "height"};
    for (int k = 0; k < 2; ++k) {
        const Json* v = params.is_object() ? param(params, keys[k]) : nullptr;
        if (!given(v)) continue;
        const auto n = whole_number(*v);
        // A side the caller names is refused when out of range, whereas a derived one is clamped
        // by side().
        if (!n || *n < MIN_SIDE || *n > MAX_SIDE)
            return failure(base::ErrorKind::Invalid, fmt::format("`{}` must be a whole number of pixels from 16 to {}, not {}", keys[k],
                                               MAX_SIDE, zorva::json::dump_text(*v)));
        sides[k] = *n;
    }
    const double r = ratio(aspect);
    if (sides[0] && sides[1]) return PreviewSize{*sides[0], *sides[1]};
    // Width 800 with Standard gives a height of 600.
    if (sides[0]) return PreviewSize{*sides[0], side(static_cast<double>(*sides[0]) / r)};
    // Height 900 with Wide gives a width of 1600.
    if (sides[1]) return PreviewSize{side(r * static_cast<double>(*sides[1])), *sides[1]};
    // Neither given: 1280 wide, with a height of 720 for Wide, 960 for Standard and 800 for the
    // rest.
    return PreviewSize{1280, side(1280.0 / r)};
}

std::expected<std::vector<std::uint8_t>, EngineError> encode_png(const raster::Rgba8Image& image) {
    auto bytes = codecs::encode::encode_png(codecs::encode::EncodeImage::rgba8(image), {});
    if (!bytes) return std::unexpected(EngineError::Message{fmt::format("PNG: {}", bytes.error().message())});
    return std::move(*bytes);
}

// Adds one of two keys to the result: `png` with the image as base64 when there is no path, or
// `path` once the file is written. A failed write leaves the result without either.
std::expected<void, EngineError> deliver(Json& result, std::span<const std::uint8_t> png,
                                         const std::optional<std::string>& path) {
    if (!path) {
        result["png"] = json::base64_encode(png);
        return {};
    }
    // A view of the same bytes, not a copy; `png` has to outlive the write.
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    if (auto written = export_::write_with(*path, bytes, true); !written)
        return std::unexpected(as_message(std::move(written.error())));
    result["path"] = *path;
    return {};
}

// Two branches, one for a title screen and one for a photo's slide, share the look, the size and
// the delivery. The picture is drawn first, and its bytes or path are added to a reply that
// describes where things lie in it.
Outcome preview(Session& s, const Json& params) {
    const auto fail = [](std::string message) { return std::unexpected(bad(ID, std::move(message))); };
    const Json* tmpl = params.is_object() ? param(params, "template") : nullptr;
    std::optional<std::string> template_id;
    ::zorva::slideshow::templates::SlideLook look = slide_look(s);
    if (given(tmpl)) {
        if (!tmpl->is_string()) return fail(fmt::format("`template` must be a template id, not {}", zorva::json::dump_text(*tmpl)));
        // Kept for the reply as well, which names the template if one was given.
        template_id = std::string(base::trim_white(tmpl->get_ref<const std::string&>()));
        auto found = SlideTemplates{s}.get(*template_id);
        if (!found) return std::unexpected(bad(ID, base::ErrorCause::of(found.error())));
        // Replaces the local look alone; the session's own settings stay as they are.
        look = (*found)->look;
    }
    // Must run after the template is settled, since the size depends on the look's aspect. Both
    // branches call it once their title or photo is accepted, so errors about those come first and
    // nothing is rendered for a bad size or path.
    const auto size_and_path = [&]() -> std::expected<std::pair<PreviewSize, std::optional<std::string>>, EngineError> {
        auto size = preview_size(look.layout.aspect, params);
        if (!size) return std::unexpected(bad(ID, std::move(size.error())));
        std::optional<std::string> path;
        if (const auto text = str_param(params, "path")) {
            const std::string_view trimmed = base::trim_white(*text);
            // A blank path counts as none, so the picture comes back in the reply.
            if (!trimmed.empty()) {
                // The check hands back the reason for a refusal; an empty result means the path
                // may be written.
                if (auto refused = WriteChecks{s}.check_write_target(trimmed)) return std::unexpected(bad(ID, std::move(*refused)));
                path = std::string(trimmed);
            }
        }
        return std::pair{*size, path};
    };

    const Json* title = params.is_object() ? param(params, "title") : nullptr;
    const Json* id = params.is_object() ? param(params, "id") : nullptr;
    if (given(title)) {
        // A title that is not a string ends in the same refusal as an unknown word.
        const auto screen = title->is_string() ? engine::slideshow::parse_title(title->get_ref<const std::string&>())
                                               : std::nullopt;
        if (!screen) return fail(fmt::format("`title` must be \"intro\" or \"ending\", not {}", zorva::json::dump_text(*title)));
        if (given(id)) return fail("pass `id` or `title`, not both");
        auto sp = size_and_path();
        if (!sp) return std::unexpected(std::move(sp.error()));
        const auto& [size, path] = *sp;
        const auto composer = slide_title::ScreenCompose::make(look.titles, look.overlays.identity_plate, *screen,
                                                               size.width, size.height);
        auto png = encode_png(composer.compose());
        if (!png) return std::unexpected(std::move(png.error()));
        // Not all screens have a plate; without one the reply says null.
        const auto box = composer.plate_box();
        Json out = {{"title", *screen == engine::slideshow::Title::Intro ? "intro" : "ending"},
                    {"enabled", look.titles.screen(*screen).enabled},
                    {"width", size.width},
                    {"height", size.height},
                    {"plate", box ? rect_json(*box) : Json(nullptr)}};
        if (auto done = deliver(out, *png, path); !done) return std::unexpected(std::move(done.error()));
        if (template_id) out["template"] = *template_id;
        return out;
    }

    PhotoId photo;
    if (given(id)) {
        const auto n = whole_number(*id);
        if (!n) return fail(fmt::format("`id` must be a photo id, not {}", zorva::json::dump_text(*id)));
        photo = PhotoId{*n};
        // The number is looked up before it is used, so an unknown id is refused here and not
        // during rendering.
        if (!s.library.catalog.find_photo(photo)) return fail(fmt::format("no photo {}", *n));
    } else {
        // Without an id the session's active photo is used, and it is an error if there is none.
        const auto active = s.active();
        if (!active) return fail("no photo selected (select one or pass `id`)");
        photo = *active;
    }
    auto sp = size_and_path();
    if (!sp) return std::unexpected(std::move(sp.error()));
    const auto& [size, path] = *sp;
    auto slide = SlideJobs{s}.now_look(look.layout, look.overlays, photo, size.width, size.height);
    if (!slide) return std::unexpected(as_message(std::move(slide.error())));
    auto png = encode_png(*slide);
    if (!png) return std::unexpected(std::move(png.error()));
    // The picture is already drawn by now; layout and overlays are worked out here for the boxes
    // in the reply. They must use the same look, photo and size, or the boxes would not fit the
    // picture. An unknown photo aspect counts as 1.5.
    const auto layout =
        cs::layout(look.layout.sanitized(), size.width, size.height, SlideJobs{s}.photo_aspect(photo).value_or(1.5));
    const auto drawn = ::zorva::slideshow::overlay::SlideOverlays::resolve(look.overlays, s.library.catalog.find_photo(photo),
                                                                        export_::logos());
    // Stays [] when no overlay has a box in this layout.
    Json boxes = Json::array();
    for (const auto& b : drawn.boxes(layout)) boxes.push_back({{"kind", b.kind.id()}, {"box", rect_json(b.rect)}});
    Json out = {{"id", photo.value},       {"width", size.width},        {"height", size.height},
                {"cell", rect_json(layout.cell)}, {"photo", rect_json(layout.photo)}, {"overlays", std::move(boxes)}};
    if (template_id) out["template"] = *template_id;
    // Comes last, so a file is written only after the rest of the reply has been built.
    if (auto done = deliver(out, *png, path); !done) return std::unexpected(std::move(done.error()));
    return out;
}

}  // namespace zorva::engine::cmd::slideshow
