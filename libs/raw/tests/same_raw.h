// Two decodes of one file compared whole: the same error, or images equal in every field.
#pragma once

#include <gtest/gtest.h>

#include <expected>

#include "zorva/raw/raw_image.h"

namespace zorva_raw_test {

// The ASSERT lines return from this helper only, so a caller goes on after a fatal mismatch.
inline void expect_same_result(const std::expected<zorva::raw::RawImage, zorva::raw::RawError>& a,
                               const std::expected<zorva::raw::RawImage, zorva::raw::RawError>& b) {
    // When the two disagree, exactly one holds an error, and the condition picks that one for the
    // message.
    ASSERT_EQ(a.has_value(), b.has_value()) << (a ? b.error().message() : a.error().message());
    if (!a) {
        EXPECT_EQ(a.error(), b.error()) << a.error().message() << " / " << b.error().message();
        return;
    }
    const zorva::raw::RawDescription& x = *a;
    const zorva::raw::RawDescription& y = *b;
    EXPECT_EQ(x.color, y.color);
    EXPECT_EQ(x.metadata, y.metadata);
    EXPECT_EQ(x.opcodes1, y.opcodes1);
    EXPECT_EQ(x.opcodes2, y.opcodes2);
    EXPECT_EQ(x.opcodes3, y.opcodes3);
    EXPECT_EQ(x.cfa, y.cfa);
    EXPECT_EQ(x.wb_multipliers, y.wb_multipliers);
    EXPECT_EQ(x.width, y.width);
    EXPECT_EQ(x.height, y.height);
    EXPECT_EQ(x.samples_per_pixel, y.samples_per_pixel);
    EXPECT_EQ(x.active_area, y.active_area);
    EXPECT_EQ(x.default_crop, y.default_crop);
    EXPECT_EQ(x.bits_per_sample, y.bits_per_sample);
    // Floating-point fields are compared exactly, without a tolerance: both decodes must compute
    // the same value.
    EXPECT_EQ(x.pixel_aspect, y.pixel_aspect);
    EXPECT_EQ(x.orientation, y.orientation);
    EXPECT_EQ(x.format, y.format);
    EXPECT_EQ(a->black, b->black);
    EXPECT_EQ(a->white, b->white);
    EXPECT_EQ(a->linearized, b->linearized);
    // Comparing inside EXPECT_TRUE keeps the samples out of the failure text. The sample type
    // counts too: integer samples never equal float ones.
    EXPECT_TRUE(a->data == b->data) << "the samples differ";
}

}  // namespace zorva_raw_test
