/*
 * Pins the JSON and diagnostic text of the geometry types, including the exact wording of errors.
 * Structs are written as objects but read from objects or from arrays in field order, orientations
 * are written as names, and a homography is a flat array of nine numbers. The checks go through
 * the text functions and, for some types, through parsed JSON values as well, since both routes
 * must accept the same forms. A change to a field name, field order or message breaks these tests.
 */
#include <gtest/gtest.h>

#include "zorva/geom/crop.h"
#include "zorva/geom/homography.h"
#include "zorva/geom/orientation.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
using zorva::geom::Orientation;
using zorva::geom::Point;
using zorva::geom::Rect;
using zorva::geom::crop::CropGeometry;
using zorva::geom::homography::Homography;

namespace {
// Cuts off the position that text parsing appends, so tests compare only the wording. Without that
// suffix find returns npos and substr keeps the whole message.
std::string error_of(const std::string& message) { return message.substr(0, message.find(" at line ")); }
}  // namespace

TEST(GeomJson, PointForms) {
    EXPECT_EQ(zj::from_text<Point>(R"({"y":2,"x":1})").value(), (Point{1, 2}));
    // Unknown keys are ignored, while an array with an extra element is refused below.
    EXPECT_EQ(zj::from_text<Point>(R"({"x":1,"y":2,"z":3})").value(), (Point{1, 2}));
    EXPECT_EQ(zj::from_text<Point>("[1,2]").value(), (Point{1, 2}));
    EXPECT_EQ(error_of(zj::from_text<Point>(R"({"x":1})").error().message()), "missing field `y`");
    EXPECT_EQ(error_of(zj::from_text<Point>("[1]").error().message()),
              "invalid length 1, expected struct Point with 2 elements");
    EXPECT_FALSE(zj::from_text<Point>("[1,2,3]"));
    EXPECT_EQ(error_of(zj::from_text<Point>("7").error().message()), "invalid type: integer `7`, expected struct Point");
    // Whole numbers keep a ".0", so a float field still reads as a float in the text.
    EXPECT_EQ(zj::to_text(Point{1, 0.5}), R"({"x":1.0,"y":0.5})");
    // JSON has no NaN, so it is written as null. Null is not accepted on reading, which means such
    // a point does not survive a round trip.
    const std::string nan_text = zj::to_text(Point{std::nan(""), 2});
    EXPECT_EQ(nan_text, R"({"x":null,"y":2.0})");
    EXPECT_EQ(error_of(zj::from_text<Point>(nan_text).error().message()), "invalid type: null, expected f64");
    // A repeated key is an error; the later value does not win.
    EXPECT_EQ(error_of(zj::from_text<Point>(R"({"x":1,"x":2,"y":3})").error().message()), "duplicate field `x`");
    // Numbers in quotes are not converted.
    EXPECT_EQ(error_of(zj::from_text<Point>(R"({"x":"1","y":2})").error().message()),
              "invalid type: string \"1\", expected f64");
    // The same forms from a JSON value.
    EXPECT_EQ(zj::from_value<Point>(nlohmann::json::parse("[1,2]")).value(), (Point{1, 2}));
    EXPECT_EQ(zj::from_value<Point>(nlohmann::json::parse(R"({"y":2,"x":1})")).value(), (Point{1, 2}));
    EXPECT_EQ(zj::to_value(Point{1, 2}), nlohmann::json::parse(R"({"x":1.0,"y":2.0})"));
}

TEST(GeomJson, RectAndCrop) {
    EXPECT_EQ(zj::from_text<Rect>("[0,0.25,1,0.75]").value(), (Rect{0, 0.25, 1, 0.75}));
    EXPECT_EQ(error_of(zj::from_text<Rect>("[0,0,1]").error().message()),
              "invalid length 3, expected struct Rect with 4 elements");
    CropGeometry c{{0.1, 0.2, 0.9, 0.8}, -3.5};
    EXPECT_EQ(zj::to_text(c), R"({"rect":{"x0":0.1,"y0":0.2,"x1":0.9,"y1":0.8},"angle":-3.5})");
    EXPECT_EQ(zj::from_text<CropGeometry>(zj::to_text(c)).value(), c);
    // The array form nests: the rectangle is itself an array inside the crop's array.
    EXPECT_EQ(zj::from_text<CropGeometry>("[[0.1,0.2,0.9,0.8],-3.5]").value(), c);
    EXPECT_EQ(error_of(zj::from_text<CropGeometry>("[[0,0,1,1]]").error().message()),
              "invalid length 1, expected struct CropGeometry with 2 elements");
    // Both forms may be mixed, here an array inside an object, so the only complaint is the absent
    // angle.
    EXPECT_EQ(error_of(zj::from_text<CropGeometry>(R"({"rect":[0,0,1,1]})").error().message()),
              "missing field `angle`");
    // Key order is free at both levels, and integers are accepted for floating-point fields.
    EXPECT_EQ(zj::from_text<CropGeometry>(R"({"angle": 3, "rect": {"x0": 0, "y0": 0, "x1": 1, "y1": 1}})").value(),
              (CropGeometry{{0, 0, 1, 1}, 3}));
    EXPECT_EQ(zj::to_text(CropGeometry{{0, 0, 1, 1}, 0}), R"({"rect":{"x0":0.0,"y0":0.0,"x1":1.0,"y1":1.0},"angle":0.0})");
    EXPECT_EQ(zj::to_text(CropGeometry{{0, 0, 1, 1}, std::nan("")}),
              R"({"rect":{"x0":0.0,"y0":0.0,"x1":1.0,"y1":1.0},"angle":null})");
    EXPECT_EQ(error_of(zj::from_text<CropGeometry>(R"({"rect":[0,0,1,1],"angle":"3"})").error().message()),
              "invalid type: string \"3\", expected f64");
    EXPECT_EQ(error_of(zj::from_text<CropGeometry>("true").error().message()),
              "invalid type: boolean `true`, expected struct CropGeometry");
}

TEST(GeomJson, OrientationForms) {
    EXPECT_EQ(zj::to_text(Orientation::Rotate90), R"("Rotate90")");
    EXPECT_EQ(zj::to_value(Orientation::Transverse), nlohmann::json("Transverse"));
    EXPECT_EQ(zj::from_text<Orientation>(R"("Rotate270")").value(), Orientation::Rotate270);
    // A variant may also be an object with the name as its single key and null as its value.
    EXPECT_EQ(zj::from_text<Orientation>(R"({"FlipV": null})").value(), Orientation::FlipV);
    EXPECT_EQ(zj::from_value<Orientation>(nlohmann::json::parse(R"({"FlipV": null})")).value(), Orientation::FlipV);
    // Names are case-sensitive, and the error lists the accepted ones in a fixed order.
    EXPECT_EQ(error_of(zj::from_text<Orientation>(R"("rotate90")").error().message()),
              "unknown variant `rotate90`, expected one of `Normal`, `FlipH`, `Rotate180`, `FlipV`, `Transpose`, "
              "`Rotate90`, `Transverse`, `Rotate270`");
    // A variant carries no data, so a value other than null is refused, and so is a second key.
    EXPECT_FALSE(zj::from_text<Orientation>(R"({"FlipV": 1})"));
    EXPECT_FALSE(zj::from_text<Orientation>(R"({"FlipV": null, "FlipH": null})"));
    // Compared without error_of, because an error from a parsed value has no position in a text.
    EXPECT_EQ(zj::from_value<Orientation>(nlohmann::json(6)).error().message(),
              "invalid type: integer `6`, expected string or map");
}

TEST(GeomText, DiagnosticForms) {
    EXPECT_EQ(zorva::geom::debug_text(Point{1, 0.5}), "Point { x: 1.0, y: 0.5 }");
    // Unlike JSON, the diagnostic text tells NaN and infinity apart.
    EXPECT_EQ(zorva::geom::debug_text(Point{std::nan(""), -INFINITY}), "Point { x: NaN, y: -inf }");
    EXPECT_EQ(zorva::geom::debug_text(Rect{0, 0.25, 1, 0.75}), "Rect { x0: 0.0, y0: 0.25, x1: 1.0, y1: 0.75 }");
    EXPECT_EQ(zorva::geom::crop::debug_text(CropGeometry{{0, 0, 1, 1}, -2.5}),
              "CropGeometry { rect: Rect { x0: 0.0, y0: 0.0, x1: 1.0, y1: 1.0 }, angle: -2.5 }");
    // A default-built homography is the identity, listed row by row.
    EXPECT_EQ(zorva::geom::homography::debug_text(Homography{}),
              "Homography([1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0])");
    EXPECT_EQ(zorva::geom::name(Orientation::Transpose), "Transpose");
}

TEST(GeomJson, HomographyForms) {
    Homography h;
    EXPECT_EQ(zj::to_text(h), "[1.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,1.0]");
    EXPECT_EQ(zj::from_text<Homography>("[2,1,0,0,2,0,0,1,1]").value().m,
              (std::array<double, 9>{2, 1, 0, 0, 2, 0, 0, 1, 1}));
    // The length is checked exactly: eight numbers fail here, and ten fail below.
    EXPECT_EQ(error_of(zj::from_text<Homography>("[1,0,0,0,1,0,0,0]").error().message()),
              "invalid length 8, expected an array of length 9");
    EXPECT_EQ(error_of(zj::from_text<Homography>("[1,0,0,0,1,0,0,0,null]").error().message()),
              "invalid type: null, expected f64");
    EXPECT_FALSE(zj::from_text<Homography>("[1,0,0,0,1,0,0,0,1,0]"));
    // Only the bare array is read; unlike Point, an object naming the member is refused.
    EXPECT_FALSE(zj::from_text<Homography>(R"({"m":[1,0,0,0,1,0,0,0,1]})"));
}
