// Brush strokes held once: copies of a list share them, and a change reaches only the list
// that makes it.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "zorva/develop/document.h"
#include "zorva/develop/stroke_list.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace {

namespace ds = zorva::develop::settings;

// Fields other than points and size keep their defaults, so two calls with the same size give
// equal strokes at different addresses.
ds::BrushStroke stroke_sized(double size) {
    ds::BrushStroke s;
    s.points = {{0.1, 0.1}, {0.2, 0.2}};
    s.size = size;
    return s;
}

// Nothing here cleans the values, so NaN or infinite input stays in the document until sanitize()
// is called.
ds::DevelopSettings with_brush(ds::StrokeList strokes) {
    ds::DevelopSettings d;
    ds::Mask m;
    m.components.push_back({std::nullopt, ds::MaskOp::Add, false, ds::MaskShape{ds::BrushShape{std::move(strokes)}}});
    d.masks.push_back(std::move(m));
    return d;
}

// Returns a reference into the document, not a copy, so the tests can compare stroke addresses;
// the document must outlive it.
const ds::StrokeList& strokes_of(const ds::DevelopSettings& d) {
    return std::get<ds::BrushShape>(d.masks.at(0).components.at(0).shape.value).strokes;
}

TEST(StrokeList, CopiesShareAndAChangeReachesOnlyItsOwnList) {
    ds::StrokeList a{stroke_sized(0.1), stroke_sized(0.2)};
    const ds::StrokeList b = a;
    EXPECT_TRUE(a.shares_all(b));
    // Equal addresses prove one shared stroke, which comparing values could not.
    EXPECT_EQ(&a[0], &b[0]);

    ds::StrokeList c = b;
    // Stroke 0 is still shared with a and b here, so edit() has to give c its own copy before the
    // write lands.
    c.edit(0).size = 0.4;
    EXPECT_EQ(a[0].size, 0.1);
    EXPECT_EQ(b[0].size, 0.1);
    EXPECT_EQ(c[0].size, 0.4);
    EXPECT_EQ(&c[1], &a[1]) << "the stroke left alone is still shared";
    EXPECT_FALSE(c == a);

    // Held by this list alone, a stroke changes where it is.
    const auto* own = &c[0];
    c.edit(0).size = 0.5;
    EXPECT_EQ(&c[0], own);

    // Equal strokes held apart still compare equal.
    EXPECT_EQ(a, (ds::StrokeList{stroke_sized(0.1), stroke_sized(0.2)}));
    EXPECT_EQ(a, (std::vector<ds::BrushStroke>{stroke_sized(0.1), stroke_sized(0.2)}));
}

TEST(StrokeList, RepairingACopiedDocumentLeavesTheOriginalAndSharesWhatIsSound) {
    // Two separate faults in one stroke: a NaN size, and a third point with an infinite x.
    auto bad = stroke_sized(std::numeric_limits<double>::quiet_NaN());
    bad.points.push_back({std::numeric_limits<double>::infinity(), 0.0});
    ds::StrokeList strokes{stroke_sized(0.1)};
    strokes.push_back(bad);
    const auto original = with_brush(strokes);  // not repaired: built by hand
    auto copy = original;
    copy.sanitize();
    const auto& mine = strokes_of(copy);
    const auto& theirs = strokes_of(original);
    // The repair replaces the NaN size with 0.03 and drops only the infinite point, taking three
    // points to two.
    EXPECT_EQ(mine[1].size, 0.03);
    EXPECT_EQ(mine[1].points.size(), 2u);
    EXPECT_TRUE(std::isnan(theirs[1].size));
    EXPECT_EQ(theirs[1].points.size(), 3u);
    // Fails if the repair calls edit() on strokes that need no change, since that would split them
    // from the original.
    EXPECT_EQ(&mine[0], &theirs[0]);
}

TEST(StrokeList, JsonIsAPlainArrayOfStrokes) {
    const auto doc = with_brush(ds::StrokeList{stroke_sized(0.1), stroke_sized(0.2)});
    const ds::BrushShape& shape = std::get<ds::BrushShape>(doc.masks[0].components[0].shape.value);
    const auto text = zorva::json::to_text(shape);
    // Writing the same strokes from a plain vector gives the expected array text, so the test does
    // not depend on how a single stroke is written.
    const auto plain = zorva::json::to_text(std::vector<ds::BrushStroke>(shape.strokes.begin(), shape.strokes.end()));
    EXPECT_EQ(text, "{\"strokes\":" + plain + "}");
    const auto back = zorva::json::from_text<ds::BrushShape>(text);
    // Stops the test on a failed read, before the result is dereferenced.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->strokes, shape.strokes);
}

}  // namespace
