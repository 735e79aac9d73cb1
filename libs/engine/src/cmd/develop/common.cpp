/*
 * Finds the photos a develop command works on, decides whether some commands are available, and
 * carries a change of settings through to the catalog. An edit copies the active photo's settings,
 * lets the caller's function change the copy, hands it to `set_develop` and turns the result into
 * an answer through `stored`. The catalog's own settings are only read here, so a change that is
 * refused leaves them alone. The two History tests share one lookup of the current step, and the
 * white balance and crop helpers bring a settings copy into line with the photo's source and size.
 */
#include <algorithm>

#include <fmt/format.h>

#include "handlers.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/json/value_dump.h"
#include "zorva/pipeline/local/white_balance.h"
#include "zorva/pipeline/source.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/render/photo_sources.h"

namespace zorva::engine::cmd::develop {
namespace {

constexpr std::uint32_t CURRENT = zorva::develop::settings::ProcessVersion::CURRENT;

std::unexpected<base::ErrorCause> reason(std::string text) { return not_now(std::move(text)); }

// The photo's current history step, with the number of steps.
std::optional<std::pair<std::size_t, std::size_t>> current_step(const Session& session) {
    // The active photo must be in the catalog, as the lookup isn't tested. With no active photo or
    // no history index there is no step, and both History tests refuse.
    const auto id = session.active();
    if (!id) return std::nullopt;
    const auto* photo = session.library.catalog.find_photo(*id);
    const auto index = photo->history_index();
    if (!index) return std::nullopt;
    return std::pair{*index, photo->history.size()};
}

}  // namespace

std::expected<PhotoId, EngineError> active_photo(const Session& session, std::string_view command) {
    if (const auto id = session.active()) return *id;
    return std::unexpected(bad(command, "no active photo"));
}

// Success is answered with JSON null: these edits have nothing to report beyond having been
// stored.
Outcome stored(std::expected<void, EngineError> result) {
    if (!result) return std::unexpected(std::move(result.error()));
    return nullptr;
}

Enabled has_outdated_process(const Session& session) {
    // The selection decides, and the active photo stands in only when nothing is selected. One
    // photo on an older process is enough to enable the command; ids the catalog doesn't know are
    // passed over.
    std::vector<PhotoId> candidates = session.library.view.selection;
    if (candidates.empty() && session.library.view.active) candidates.push_back(*session.library.view.active);
    if (candidates.empty()) return reason("no photos selected");
    for (const PhotoId id : candidates) {
        const auto* photo = session.library.catalog.find_photo(id);
        if (photo && photo->develop->process.number < CURRENT) return {};
    }
    return reason(fmt::format("already on the current process (version {})", CURRENT));
}

Enabled has_history_before(const Session& session) {
    const auto step = current_step(session);
    if (step && step->first > 0) return {};
    return reason("at the first History step");
}

Enabled has_history_after(const Session& session) {
    const auto step = current_step(session);
    // Indexes count from 0: with 5 steps, index 3 has a later step, while index 4 is the latest
    // and is refused.
    if (step && step->first + 1 < step->second) return {};
    return reason("at the latest History step");
}

std::expected<std::vector<PhotoId>, EngineError> named_photos(const Session& session, std::string_view command,
                                                              const nlohmann::json& params) {
    // Two layers come back: an error, or an optional list. `id` is read only when there is no
    // list, so a list given beside it wins.
    auto listed = photo_ids(params, session.library.catalog.photos().size());
    if (!listed) return std::unexpected(bad(command, std::move(listed.error())));
    std::vector<PhotoId> out;
    if (*listed) {
        out = std::move(**listed);
    } else if (const auto* id = param(params, "id")) {
        const auto one = whole_number(*id);
        if (!one || !session.library.catalog.find_photo(PhotoId{*one}))
            return std::unexpected(bad(command, fmt::format("no such photo {}", zorva::json::dump_text(*id))));
        out.push_back(PhotoId{*one});
    }
    if (out.empty()) return std::unexpected(bad(command, "`ids` names no photos"));
    // All or nothing: one unknown photo refuses the whole call, so a command never runs on part of
    // what was named.
    for (const PhotoId id : out)
        if (!session.library.catalog.find_photo(id)) return std::unexpected(bad(command, fmt::format("no such photo {}", id.value)));
    return out;
}

// One element that isn't a number rejects the whole array, while an empty array gives an empty
// list and not none.
std::optional<std::vector<double>> numbers(const nlohmann::json* value) {
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<double> out;
    out.reserve(value->size());
    for (const auto& element : *value) {
        if (!element.is_number()) return std::nullopt;
        out.push_back(element.get<double>());
    }
    return out;
}

std::pair<double, double> oriented_size(const catalog::model::Photo& photo, const DevelopSettings& settings) {
    // Held to at least 1 so that a photo recorded with a zero size still has usable sides.
    const double w = std::max<std::uint32_t>(photo.width, 1);
    const double h = std::max<std::uint32_t>(photo.height, 1);
    const auto code = static_cast<std::uint8_t>(settings.orientation);
    // These orientation codes turn the picture on its side, so a 6000 by 4000 photo measures 4000
    // by 6000. The test relies on the numeric order of the enum.
    if (code >= 4 && code <= 7) return {h, w};
    return {w, h};
}

bool is_wb_key(std::string_view key) { return key == "wb.temp" || key == "wb.tint"; }

void wb_from_source(DevelopSettings& doc, const Session& session, const catalog::model::Photo& photo) {
    const auto source = SourceFacts{session}.source_info(photo.id);
    // Comes before the mode is tested, so the test sees the normalised settings.
    pipeline::local::normalize_wb(doc, source);
    if (doc.wb.mode == zorva::develop::settings::WbMode::AsShot) {
        doc.wb.temp = source.as_shot_temp;
        doc.wb.tint = source.as_shot_tint;
    }
}

// Starts from the geometry before the edit and takes only the angle from `doc`. The size follows
// the orientation in `doc`, so that must be set before this is called.
void refit_crop(DevelopSettings& doc, const geom::crop::CropGeometry& before, const catalog::model::Photo& photo) {
    const auto [w, h] = oriented_size(photo, doc);
    doc.crop.geometry = before.with_angle(doc.crop.geometry.angle, w, h);
}

// For changes that can refuse or that choose their label as they go: the callback returns the
// label, or an error that drops the copy with nothing stored. `edit` is for changes that can't
// fail and have a fixed label.
Outcome edit_checked(Session& session, std::string_view command, const CheckedChange& change) {
    const auto id = active_photo(session, command);
    if (!id) return std::unexpected(id.error());
    const auto& photo = *session.library.catalog.find_photo(*id);
    auto settings = *photo.develop;
    auto label = change(settings, photo);
    if (!label) return std::unexpected(std::move(label.error()));
    return stored(DevelopEdits{session}.set_develop(*id, std::move(settings), *label));
}

Outcome edit(Session& session, std::string_view command, std::string_view label, Change change) {
    const auto id = active_photo(session, command);
    if (!id) return std::unexpected(id.error());
    auto settings = *session.library.catalog.find_photo(*id)->develop;
    change(settings);
    return stored(DevelopEdits{session}.set_develop(*id, std::move(settings), label));
}

}  // namespace zorva::engine::cmd::develop
