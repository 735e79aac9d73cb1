#pragma once
// The automatic source search of the spot commands for one photo under one document.

#include <optional>

#include "zorva/catalog/model/ids.h"
#include "zorva/pipeline/spots.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd::masks {

// The search picture depends on the document's framing only, not on its spots, so one made
// on first use serves every spot a command appends; the source is loaded at most once.
class SourceSearch {
public:
    SourceSearch(Session& session, catalog::model::PhotoId photo, const pipeline::spots::DevelopSettings& doc)
        : session_(session), photo_(photo), doc_(doc) {}

    // None when the source cannot be loaded or no candidate fits.
    std::optional<geom::Point> pick(const pipeline::spots::Spot& spot, const std::optional<geom::Point>& current);

private:
    Session& session_;
    catalog::model::PhotoId photo_;
    const pipeline::spots::DevelopSettings& doc_;
    bool tried_ = false;
    std::optional<pipeline::spots::SearchPreview> preview_;
};

}  // namespace zorva::engine::cmd::masks
