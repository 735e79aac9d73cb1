#pragma once
// What follows an export batch: the hand-over to Apple Photos it reserved before writing,
// given the files it wrote.

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/apple_photos/imports.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::export_ {

class AfterExport {
public:
    AfterExport() = default;
    explicit AfterExport(apple_photos::Reservation reservation) : reservation_(std::move(reservation)) {}

    bool reserved() const { return reservation_.has_value(); }

    // After a background export: the hand-over in this thread; none when nothing was reserved.
    std::optional<nlohmann::json> run(const nlohmann::json& files, bool cancelled) &&;
    // After an export run at once: in the background in the desktop app, else to its end.
    std::optional<nlohmann::json> finish(const Session& session, const nlohmann::json& files) &&;

private:
    std::optional<apple_photos::Reservation> reservation_;
};

}  // namespace zorva::engine::export_
