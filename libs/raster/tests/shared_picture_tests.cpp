/*
 * Checks when an edit through a SharedPicture may write in place and when it must first copy the
 * pixels. The sharing cases compare pixel data addresses, since equal contents alone cannot tell a
 * shared buffer from a copied one.
 */
#include "zorva/raster/shared_picture.h"

#include <gtest/gtest.h>

namespace zorva::raster {
namespace {

Rgba8Image filled(std::uint8_t v) { return Rgba8Image::filled(4, 3, Rgba8{v, v, v, 255}); }

TEST(SharedPicture, CopiesShareThePixelsUntilOneIsChanged) {
    SharedPicture a = filled(7);
    const SharedPicture b = a;
    EXPECT_EQ(a.pixels().data(), b.pixels().data());
    EXPECT_EQ(a.share(), b.share());

    a.edit()(0, 0) = Rgba8{1, 2, 3, 4};
    EXPECT_NE(a.pixels().data(), b.pixels().data()) << "the change was made on the shared pixels";
    EXPECT_EQ(b.get()(0, 0), (Rgba8{7, 7, 7, 255}));
    EXPECT_EQ(a.get()(0, 0), (Rgba8{1, 2, 3, 4}));
    // The neighbour still holds 7, so the edit began from a copy of the old pixels, not a blank
    // image.
    EXPECT_EQ(a.get()(1, 0), (Rgba8{7, 7, 7, 255}));
}

TEST(SharedPicture, TheOnlyHolderChangesInPlace) {
    SharedPicture a = filled(7);
    const auto* before = a.pixels().data();
    a.edit()(0, 0) = Rgba8{1, 2, 3, 4};
    EXPECT_EQ(a.pixels().data(), before);
    {
        // This second handle dies at the closing brace, so the next edit finds a single holder
        // again and needs no copy.
        const SharedPicture held = a;
    }
    a.edit()(1, 0) = Rgba8{1, 2, 3, 4};
    EXPECT_EQ(a.pixels().data(), before) << "a copy that went left the pixels to their holder";
}

TEST(SharedPicture, APictureHandedInIsNeverChanged) {
    const auto kept = std::make_shared<const Rgba8Image>(filled(9));
    // kept remains an owner throughout, so the edit has to land in a separate image.
    SharedPicture a(kept);
    EXPECT_EQ(a.pixels().data(), kept->pixels().data());
    a.edit()(0, 0) = Rgba8{1, 2, 3, 4};
    EXPECT_EQ((*kept)(0, 0), (Rgba8{9, 9, 9, 255}));
    EXPECT_NE(a.pixels().data(), kept->pixels().data());
}

TEST(SharedPicture, AnEmptyHandleIsAnEmptyPicture) {
    SharedPicture none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.width(), 0u);
    EXPECT_FALSE(none.share());
    EXPECT_TRUE(SharedPicture(std::shared_ptr<const Rgba8Image>{}).empty());
    // With no image behind the handle, edit() must still give back an image that can be queried.
    EXPECT_TRUE(none.edit().empty());
}

}  // namespace
}  // namespace zorva::raster
