#pragma once
// The session's develop edits: settings changes as undo steps, the slider drags that become one
// step when they end, automatic sync to the other selected photos and the automatic versions.
// Use it for one call, `DevelopEdits{session}.set_develop(photo, settings, label)`; what a
// photo's settings are, on a const session: `DevelopReads{session}.develop_of(photo)`.

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/model/shared_settings.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/develop/document.h"
#include "zorva/engine/error.h"
#include "zorva/engine/models.h"

namespace zorva::catalog::model {
struct Photo;
}

namespace zorva::engine {

class Session;
struct Interaction;

class DevelopEdits {
public:
    using PhotoId = catalog::model::PhotoId;

    explicit DevelopEdits(Session& session) : session_(session) {}

    std::expected<void, EngineError> begin_interaction(std::string_view label);
    std::expected<void, EngineError> end_interaction();
    std::expected<void, EngineError> cancel_interaction();
    // One step with one history step (synced to the other selected photos when automatic
    // sync is on); during an interaction on the photo, a change in memory only.
    std::expected<void, EngineError> set_develop(PhotoId photo, develop::settings::DevelopSettings settings,
                                                 std::string_view label);
    // setDevelop and pushHistory in one batch; none when the catalog has no such photo.
    std::optional<catalog::Op> develop_op(PhotoId photo, develop::settings::DevelopSettings settings,
                                          std::string_view label);
    // The develop operations carrying `delta` to the other selected photos.
    std::vector<catalog::Op> auto_sync_ops(PhotoId edited, const nlohmann::json& delta, std::string_view label);
    // Keeps an automatic version of an edited photo the user has left.
    void auto_version(PhotoId photo);

private:
    std::expected<void, EngineError> restore_start(const Interaction& open);

    Session& session_;
};

class DevelopReads {
public:
    using PhotoId = catalog::model::PhotoId;

    explicit DevelopReads(const Session& session) : session_(session) {}

    std::optional<catalog::model::SharedSettings> develop_of(PhotoId photo) const;
    // Where the photo stands with AI Denoise.
    denoise::PhotoState denoise_photo_state(PhotoId photo) const;
    // What the before view of the photo shows: its before entry, else its import state, with
    // the framing (crop and orientation) of its current settings.
    develop::settings::DevelopSettings before_settings(const catalog::model::Photo& photo) const;

private:
    const Session& session_;
};

}  // namespace zorva::engine
