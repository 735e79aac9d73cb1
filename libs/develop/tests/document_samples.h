/*
 * Supplies the tests with one fixed, heavily edited document and a way to print documents.
 * busy_document starts from the defaults and changes fields across the sections, so writing,
 * reading and copying are exercised on non-empty lists and set optionals. PrintTo sits in the
 * namespace of DevelopSettings because GoogleTest finds it by argument-dependent lookup.
 */
#pragma once
// A document that uses every kind of member: lists, optional values, masks with shapes,
// non-default enumerations and numbers that need many digits.

#include <ostream>

#include "zorva/develop/document.h"
#include "zorva/json/write.h"

namespace zorva::develop::settings {
// Failures show the document's text.
inline void PrintTo(const DevelopSettings& d, std::ostream* os) { *os << json::to_text(d); }
}  // namespace zorva::develop::settings

namespace document_test {

namespace ds = zorva::develop::settings;
using zorva::geom::Point;

// Every number here is finite, so two calls give equal documents; a NaN would break the equality
// checks in the tests that use it.
inline ds::DevelopSettings busy_document() {
    ds::DevelopSettings d;
    d.version = 3;
    // The quotes and the newline must be escaped when written.
    d.profile.id = "bn.bw.\"quoted\"\n";
    d.profile.camera_local_tone = true;
    d.treatment = ds::Treatment::Bw;
    // The Kelvin scale is not the default; the default one does not appear in the default
    // document's text.
    d.wb = {ds::WbMode::Custom, 5123.25, -7.5, ds::WbScale::Kelvin};
    d.light.exposure = 0.1;
    // Forces the hdr key to be written, which the test listing all 28 keys depends on.
    d.hdr().enabled = true;
    d.curve.master = {{0.0, 0.0}, {0.25, 0.3}, {1.0, 1.0}};
    d.curve.blue = {{0.5, 0.45}};
    d.mixer().green.sat = -33.0;
    d.point_colors().push_back({0.4, 0.2, 123.0, 10.0, -5.0, 3.0, 1.0, 60.0, 40.0, 30.0, 20.0});
    // One third has no exact decimal form, so it returns unchanged only if enough digits are
    // written.
    d.grading().global.hue = 1.0 / 3.0;
    // Above 2147483647, so it fits an unsigned 32-bit number but not a signed one.
    d.grain().seed = 4000000000u;
    d.geometry().upright = ds::Upright::Guided;
    d.geometry().guides.push_back({Point{0.1, 0.2}, Point{0.1, 0.9}});
    d.geometry().upright_transform = zorva::geom::homography::Homography{{1.0, 0.01, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}};
    d.crop.geometry.rect = {0.1, 0.2, 0.9, 0.8};
    d.crop.geometry.angle = -2.5;
    d.crop.aspect = ds::AspectRatio{3, 2};
    d.orientation = zorva::geom::Orientation::Rotate90;

    ds::Mask m;
    m.id = 7;
    m.name = "Sky é";
    m.refine = 12.0;
    m.adjust.exposure = -0.5;
    ds::RadialShape radial;
    radial.center = {0.5, 0.4};
    radial.rx = 0.2;
    radial.ry = 0.1;
    radial.feather = 50.0;
    m.components.push_back({std::string("ring"), ds::MaskOp::Add, false, ds::MaskShape{radial}});
    ds::BrushStroke stroke;
    stroke.points = {{0.1, 0.1}, {0.2, 0.15}};
    stroke.pressure = {0.5f, 1.0f};
    // Unnamed and brush-shaped, in contrast to the named radial component before it, so both
    // states of the optional name and two shape kinds are covered.
    m.components.push_back({std::nullopt, ds::MaskOp::Subtract, true, ds::MaskShape{ds::BrushShape{{stroke}}}});
    d.masks.push_back(m);

    ds::Spot spot;
    spot.mode = ds::SpotMode::Clone;
    spot.points = {{0.3, 0.3}};
    spot.source_offset = Point{0.05, -0.02};
    d.spots.push_back(spot);
    ds::RedEye eye;
    eye.center = {0.4, 0.4};
    eye.rx = 0.02;
    eye.ry = 0.015;
    eye.pupil_size = 50.0;
    eye.darken = 60.0;
    eye.catchlight = Point{-0.35, -0.35};
    d.red_eye().push_back(eye);
    d.lens_blur().enabled = true;
    d.enhance().denoise_on = false;
    d.calibration().blue_sat = 1e-7;
    // Deliberately not in member order: a list must come back in the order it was given.
    d.disabled_sections() = {"optics", "light"};
    return d;
}

}  // namespace document_test
