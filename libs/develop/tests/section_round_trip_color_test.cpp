// Every section record, written and read back: white balance, tone and colour.

#include "section_round_trip.h"

namespace {

using ColorRecords = ::testing::Types<ds::Profile, ds::WhiteBalance, ds::Light, ds::Hdr, ds::ToneCurve, ds::ColorAdj,
                                      ds::Hsl, ds::Mixer, ds::BwMix, ds::PointColor, ds::Wheel, ds::ColorGrading,
                                      ds::Calibration>;
INSTANTIATE_TYPED_TEST_SUITE_P(Color, SectionRoundTrip, ColorRecords);

}  // namespace
