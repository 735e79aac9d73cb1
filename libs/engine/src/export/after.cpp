/*
 * Carries a Photos import reservation from before an export to the step after it.
 * Session::after_export makes the reservation, or returns an error when Photos is not connected or
 * the reservation is refused. run or finish then uses it up on the files, and an AfterExport
 * without one yields nullopt.
 */
#include "zorva/engine/export/after.h"

#include <nlohmann/json.hpp>

#include "zorva/engine/export/request.h"
#include "zorva/engine/session.h"

namespace zorva::engine::export_ {

std::optional<nlohmann::json> AfterExport::run(const nlohmann::json& files, bool cancelled) && {
    if (!reservation_) return std::nullopt;
    auto reservation = std::move(*reservation_);
    // Moving the value out leaves the optional engaged, so this reset is what makes a second run
    // or finish return nullopt.
    reservation_.reset();
    return reservation.run(files, cancelled);
}

std::optional<nlohmann::json> AfterExport::finish(const Session& session, const nlohmann::json& files) && {
    if (!reservation_) return std::nullopt;
    auto reservation = std::move(*reservation_);
    reservation_.reset();
    return session.desktop ? reservation.start(files) : reservation.run(files, false);
}

}  // namespace zorva::engine::export_

namespace zorva::engine {

std::expected<export_::AfterExport, EngineError> Session::after_export(const export_::request::ExportRequest& request) {
    if (!request.options.add_to_photos) return export_::AfterExport{};
    if (!photos) return std::unexpected(EngineError::failed(std::string(apple_photos::NOT_CONNECTED), base::ErrorKind::Unsupported));
    auto reservation = photo_imports.reserve(photos, request.options.photos_album);
    if (!reservation) return std::unexpected(EngineError::from(std::move(reservation.error())));
    reservation->set_activity(activity);
    return export_::AfterExport(std::move(*reservation));
}

}  // namespace zorva::engine
