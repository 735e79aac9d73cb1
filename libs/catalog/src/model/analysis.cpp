/*
 * Builds an analysis record only from finite scores; sharpness is checked first, so it is the one
 * named when both are bad, and the group and best flag pass unchecked.
 */
#include "zorva/catalog/model/analysis.h"

namespace zorva::catalog::model {

std::expected<Analysis, Error> Analysis::make(float sharpness, float clipped, std::optional<std::uint32_t> group,
                                              bool best) {
    auto s = Finite<float>::make(sharpness, "The sharpness score");
    if (!s) return std::unexpected(s.error());
    auto c = Finite<float>::make(clipped, "The clipping score");
    if (!c) return std::unexpected(c.error());
    return Analysis{*s, *c, group, best};
}

}  // namespace zorva::catalog::model
