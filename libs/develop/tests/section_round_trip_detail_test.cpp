// Every section record, written and read back: effects, detail, optics, geometry and
// retouching.

#include "section_round_trip.h"

namespace {

using DetailRecords = ::testing::Types<ds::Effects, ds::Grain, ds::Vignette, ds::Detail, ds::Optics, ds::EmbeddedWarp,
                                       ds::EmbeddedWarpStage, ds::EmbeddedVignette, ds::EmbeddedLens, ds::Geometry,
                                       ds::Crop, ds::Spot, ds::RedEye, ds::LensBlur, ds::Enhance>;
INSTANTIATE_TYPED_TEST_SUITE_P(Detail, SectionRoundTrip, DetailRecords);

}  // namespace
