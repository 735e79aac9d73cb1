#pragma once
// The session's part of place names: no dataset loaded until the feature loads one.

namespace zorva::engine::cmd::geocode {

struct PlaceNames {};

}  // namespace zorva::engine::cmd::geocode
