/*
 * Tests how an export gets its pixel size and its file name, using tables of inputs with expected
 * results and one randomized run. The size tests pass a resize rule and source dimensions to
 * apply, or a photo and options to output_size. The naming tests send a photo built by photo_named
 * through file_name_for, which expands the template, cleans the result and adds the extension.
 * Token expansion, path joining, sidecar paths and the disk-full text check are also tested on
 * their own. Rows are independent of each other, and the row's name is printed when one fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "zorva/catalog/model/photo.h"
#include "zorva/engine/export/place.h"
#include "zorva/naming/tokens.h"

namespace {

using namespace zorva::engine::export_;
using zorva::catalog::model::Photo;
using zorva::catalog::model::PhotoId;
using zorva::catalog::model::Source;

// The fixed values here are what the naming rows expect back: the folder gives Trip, the title
// a/b:c needs both of its separators replaced, and the capture time gives 20260114. Changing one
// of them breaks rows further down.
Photo photo_named(std::string file_name, std::uint32_t w = 6000, std::uint32_t h = 4000) {
    Photo p = Photo::create(PhotoId{7}, Source::file("/Photos/Trip/" + file_name), file_name, "CR3", w, h,
                            "2026-01-20T10:00:00");
    p.captured = "2026-01-14T05:58:48";
    p.meta.camera = "Canon EOS R5";
    p.meta.title = "a/b:c";
    p.meta.iso = 400;
    p.rating = 4;
    return p;
}

// The height matters for Dimensions rules. Rows of other modes leave it at 2048 and their expected
// sizes don't depend on it, as in the 100 percent row that keeps 40000 x 20000.
Resize rule(ResizeMode mode, float value, std::uint32_t height = 2048, bool dont_enlarge = false) {
    return Resize{mode, value, height, dont_enlarge};
}

struct SizeRow {
    const char* name;
    Resize resize;
    double w, h;
    std::uint64_t out_w, out_h;
};

TEST(ExportSize, RulesOnKnownSizes) {
    // One scale serves both sides, and each side is then rounded. Long edge 2048 on 6000 x 4000
    // gives 4000 * 2048 / 6000 = 1365.33, so 1365. Twelve megapixels from 24 scale by the square
    // root of 0.5, giving 4243 x 2828. A 1920 x 1080 box allows 0.32 by width and 0.27 by height;
    // the smaller wins, giving 1620 x 1080. Ten times 10000 x 100 is cut to a long side of 65535,
    // and ten times 6000 x 4000 to about 512 million pixels. A zero rule still leaves the short
    // side one pixel.
    const std::vector<SizeRow> rows{
        {"long_edge", rule(ResizeMode::LongEdge, 2048), 6000, 4000, 2048, 1365},
        {"long_edge_dont_enlarge", rule(ResizeMode::LongEdge, 2048, 2048, true), 1000, 800, 1000, 800},
        {"long_edge_enlarges_when_allowed", rule(ResizeMode::LongEdge, 2000), 1000, 800, 2000, 1600},
        {"short_edge", rule(ResizeMode::ShortEdge, 1000), 6000, 4000, 1500, 1000},
        {"width", rule(ResizeMode::Width, 3000), 6000, 4000, 3000, 2000},
        {"height", rule(ResizeMode::Height, 1000), 6000, 4000, 1500, 1000},
        {"percent", rule(ResizeMode::Percent, 50), 6000, 4000, 3000, 2000},
        {"dimensions_landscape", rule(ResizeMode::Dimensions, 1920, 1080), 6000, 4000, 1620, 1080},
        {"dimensions_turn_with_portrait", rule(ResizeMode::Dimensions, 1920, 1080), 4000, 6000, 1080, 1620},
        {"megapixels", rule(ResizeMode::Megapixels, 12), 6000, 4000, 4243, 2828},
        {"long_side_capped", rule(ResizeMode::Percent, 1000), 10000, 100, 65535, 655},
        {"pixels_capped", rule(ResizeMode::Percent, 1000), 6000, 4000, 27713, 18475},
        {"larger_than_cap_kept", rule(ResizeMode::Percent, 100), 40000, 20000, 40000, 20000},
        {"zero_value_keeps_a_pixel", rule(ResizeMode::LongEdge, 0), 6000, 4000, 2, 1},
        {"nan_value_counts_as_zero", rule(ResizeMode::Width, std::nanf("")), 300, 100, 3, 1},
        {"negative_value_counts_as_zero", rule(ResizeMode::Percent, -50), 10, 10, 1, 1},
        {"nan_size_counts_as_one", rule(ResizeMode::Percent, 100), std::nan(""), 4, 1, 4},
        {"halves_round_away_from_zero", rule(ResizeMode::Percent, 50), 5, 3, 3, 2},
    };
    for (const SizeRow& row : rows) {
        const auto [w, h] = apply(row.resize, row.w, row.h);
        EXPECT_EQ(w, row.out_w) << row.name;
        EXPECT_EQ(h, row.out_h) << row.name;
    }
}

// Random sizes and rules: sides 1..65,535; at most about 512 MP unless the source is
// larger; never larger than the source with "dontEnlarge".
TEST(ExportSize, RandomRulesStayWithinTheLimits) {
    // The fixed seed makes a failing case come back when the same build runs again.
    std::mt19937_64 rng(62);
    const ResizeMode modes[] = {ResizeMode::LongEdge,   ResizeMode::ShortEdge,  ResizeMode::Width,
                                ResizeMode::Height,     ResizeMode::Dimensions, ResizeMode::Megapixels,
                                ResizeMode::Percent};
    for (int i = 0; i < 20000; ++i) {
        // Every third width and every fifth height may reach 200000, so the run also meets sides
        // above 65535 and sources above 512 megapixels.
        const double w = static_cast<double>(1 + rng() % (i % 3 == 0 ? 200000 : 9000));
        const double h = static_cast<double>(1 + rng() % (i % 5 == 0 ? 200000 : 9000));
        Resize r;
        r.mode = modes[rng() % 7];
        // A whole number below 1000000 is divided by a power of two from 1 to 128. This gives
        // zero, large values and fractions that a float holds exactly.
        r.value = static_cast<float>(std::ldexp(static_cast<double>(rng() % 1000000), -static_cast<int>(rng() % 8)));
        // The range includes zero and heights above the 65535 limit of an output side.
        r.height = static_cast<std::uint32_t>(rng() % 100000);
        r.dont_enlarge = rng() % 2 == 0;
        const auto [ow, oh] = apply(r, w, h);
        SCOPED_TRACE(testing::Message() << w << "x" << h << " mode " << static_cast<int>(r.mode) << " value "
                                        << r.value << " height " << r.height << " dontEnlarge " << r.dont_enlarge);
        ASSERT_GE(ow, 1u);
        ASSERT_GE(oh, 1u);
        ASSERT_LE(std::max(ow, oh), 65535u);
        const double pixels = static_cast<double>(ow) * static_cast<double>(oh);
        // Rounding moves each side by at most half a pixel, so the area can exceed the unrounded
        // one by about half the sum of the sides. Without this allowance, correct sizes right at
        // the cap would fail.
        const double rounding = 0.5 * static_cast<double>(ow + oh) + 1;
        // The larger bound applies: the 512 million cap, or the area of a source that was already
        // above it.
        ASSERT_LE(pixels, std::max(512e6 + rounding, w * h + rounding + std::max(w, h)));
        if (r.dont_enlarge) {
            ASSERT_LE(ow, static_cast<std::uint64_t>(w));
            ASSERT_LE(oh, static_cast<std::uint64_t>(h));
        }
    }
}

TEST(ExportSize, OutputSizeIsTheDevelopedSizeUnderTheRule) {
    const Photo p = photo_named("IMG_0001.CR3", 6000, 4000);
    ExportOptions o;
    EXPECT_EQ(output_size(p, o), (std::pair<std::uint64_t, std::uint64_t>{6000, 4000}));
    o.resize = rule(ResizeMode::LongEdge, 2048);
    EXPECT_EQ(output_size(p, o), (std::pair<std::uint64_t, std::uint64_t>{2048, 1365}));
    // A photo with no recorded size must still give one pixel per side, here with no resize rule
    // involved.
    Photo empty = photo_named("x.jpg", 0, 0);
    o.resize.reset();
    EXPECT_EQ(output_size(empty, o), (std::pair<std::uint64_t, std::uint64_t>{1, 1}));
}

// One row holds the options and photo for a single name, and the whole file name expected,
// extension included.
struct NameRow {
    const char* name;
    const char* file;
    ExportFormat format;
    const char* naming;
    std::uint32_t start;
    // Counts from 1 within the batch, so the sequence number is start + position - 1: start 5 at
    // position 3 gives 7. A start of 0 counts as 1.
    std::uint64_t position;
    const char* expected;
};

TEST(ExportNaming, FileNames) {
    using F = ExportFormat;
    // Characters a file name can't hold each become one underscore. A reserved device name gets
    // its underscore before the first dot, so LPT1.final turns into LPT1_.final. Trailing dots and
    // spaces are dropped while a leading space stays. A name with nothing left falls back to the
    // photo's own. Original keeps the source's extension, or none for README.
    const std::vector<NameRow> rows{
        {"default_jpeg", "IMG_0001.CR3", F::Jpeg, "{name}", 1, 1, "IMG_0001.jpg"},
        {"default_original", "IMG_0001.CR3", F::Original, "{name}", 1, 1, "IMG_0001.CR3"},
        {"default_rendered_dng", "IMG_0001.CR3", F::RenderedDng, "{name}", 1, 1, "IMG_0001.dng"},
        {"each_format", "a.CR3", F::Tiff, "", 1, 1, "a.tif"},
        {"blank_template", "a.CR3", F::Png, "  \t", 1, 1, "a.png"},
        {"whitespace_around_kept", "a.CR3", F::Psd, " {name} ", 1, 1, " a.psd"},
        {"slash_and_colon", "a.CR3", F::Jpeg, "{title}", 1, 1, "a_b_c.jpg"},
        {"control_characters", "a.CR3", F::Webp, "x\x01y\u0085z", 1, 1, "x_y_z.webp"},
        {"reserved_con", "a.CR3", F::Jpeg, "con", 1, 1, "con_.jpg"},
        {"reserved_before_dot", "a.CR3", F::Jpeg, "LPT1.final", 1, 1, "LPT1_.final.jpg"},
        {"reserved_with_trailing_space", "a.CR3", F::Jpeg, "nul .x", 1, 1, "nul _.x.jpg"},
        {"reserved_digit_zero", "a.CR3", F::Jpeg, "com0", 1, 1, "com0_.jpg"},
        {"not_reserved_two_digits", "a.CR3", F::Jpeg, "COM10", 1, 1, "COM10.jpg"},
        {"only_dots_fall_back", "IMG_0001.CR3", F::Jpeg, "...", 1, 1, "IMG_0001.jpg"},
        {"only_spaces_after_tokens", "IMG_0001.CR3", F::Avif, "{lens}  ", 1, 1, "IMG_0001.avif"},
        {"trailing_dot_space_removed", "a.CR3", F::Jxl, "b. .", 1, 1, "b.jxl"},
        {"start_zero_counts_from_one", "a.CR3", F::Jpeg, "{seq}", 0, 1, "001.jpg"},
        {"start_five", "a.CR3", F::Jpeg, "{seq}", 5, 1, "005.jpg"},
        {"position_adds", "a.CR3", F::Jpeg, "s{seq:2}", 5, 3, "s07.jpg"},
        {"date_and_camera", "a.CR3", F::Jpeg, "{date}_{camera}", 1, 1, "20260114_Canon EOS R5.jpg"},
        {"original_without_extension", "README", F::Original, "{name}", 1, 1, "README"},
        {"original_trailing_dots", "a.NEF", F::Original, "{name}..", 1, 1, "a.NEF"},
        {"unknown_token_kept", "a.CR3", F::Jpeg, "{typo}", 1, 1, "{typo}.jpg"},
    };
    for (const NameRow& row : rows) {
        ExportOptions o;
        o.format = row.format;
        o.naming = row.naming;
        o.start_number = row.start;
        EXPECT_EQ(file_name_for(o, photo_named(row.file), row.position), row.expected) << row.name;
    }
}

TEST(ExportNaming, TokenExpansion) {
    const Photo p = photo_named("IMG_0042.CR3");
    struct Row {
        const char* name;
        const char* text;
        std::uint64_t seq;
        const char* expected;
    };
    // A width that can't be read, such as x or -2, falls back to the default passed by the caller,
    // and widths above nine are cut to nine.
    const std::vector<Row> rows{
        {"seq_width", "{seq:3}", 7, "007"},
        {"seq_capped_at_nine", "{seq:12}", 7, "000000007"},
        {"seq_negative_default", "{seq:-2}", 7, "0007"},
        {"seq_word_default", "{seq:x}", 7, "0007"},
        {"seq_plus_default", "{seq:+}", 7, "0007"},
        {"seq_plus_width", "{seq:+2}", 7, "07"},
        {"date_format", "{Date:%d.%m.%Y}", 1, "14.01.2026"},
        {"date_unknown_directive", "{date:%q}", 1, "%q"},
        {"date_lone_percent", "{date:%}", 1, "%"},
        {"date_empty_format", "{date:}", 1, ""},
        {"num", "{num}", 1, "0042"},
        {"ext", "{ext}", 1, "CR3"},
        {"folder", "{folder}", 1, "Trip"},
        {"spaced_name", "{ Name }", 1, "IMG_0042"},
        {"unclosed", "x{name", 1, "x{name"},
        {"iso_rating", "{iso}-{rating}", 1, "400-4"},
    };
    // The last argument is that default width, so sequence 7 without a usable width prints as
    // 0007.
    for (const Row& row : rows)
        EXPECT_EQ(zorva::naming::expand_tokens(row.text, p, row.seq, 4), row.expected) << row.name;
    Photo short_date = p;
    // The text is too short to hold a year and month; the expansion gives zeros rather than
    // failing.
    short_date.captured = "20";
    EXPECT_EQ(zorva::naming::expand_tokens("{date:%Y%m}", short_date, 1, 1), "0000");
    // The callback is asked by token name. An empty answer hands the token back to the normal
    // expansion, so {ext} still gives CR3 while {name} is replaced.
    const auto extra = [](std::string_view name, std::optional<std::string_view>, std::string_view) {
        return name == "name" ? std::optional<std::string>("mine") : std::nullopt;
    };
    EXPECT_EQ(zorva::naming::expand_tokens_with("{name}.{ext}", p, 1, 1, extra), "mine.CR3");
}

TEST(ExportNaming, PathsAndDiskFullTexts) {
    EXPECT_EQ(join_path("/out/", "a.jpg"), "/out/a.jpg");
    EXPECT_EQ(join_path("/out//", "a.jpg"), "/out/a.jpg");
    EXPECT_EQ(join_path("", "a.jpg"), "a.jpg");
    EXPECT_EQ(join_path("/", "a.jpg"), "/a.jpg");
    EXPECT_EQ(sidecar_path("/p/IMG_0001.CR3", "xmp"), "/p/IMG_0001.xmp");
    // Only a dot after the last slash starts an extension, so the dot in the folder name is left
    // alone and .xmp is appended.
    EXPECT_EQ(sidecar_path("/p.d/README", "xmp"), "/p.d/README.xmp");
    EXPECT_EQ(sidecar_path("a.b.c", "xmp"), "a.b.xmp");
    // The byte 0xFF is not valid UTF-8 and comes out as U+FFFD, three bytes long.
    EXPECT_EQ(sidecar_path("/p/\xff.jpg", "xmp"), "/p/\xEF\xBF\xBD.xmp");
    EXPECT_EQ(portable_stem("\"*/:<>?\\|\x7f"), "__________");
    EXPECT_EQ(portable_stem("Æble ♥"), "Æble ♥");

    EXPECT_TRUE(is_disk_full("/x/a.jpg: No space left on device (os error 28)"));
    EXPECT_TRUE(is_disk_full("NO SPACE LEFT ON DEVICE"));
    EXPECT_TRUE(is_disk_full("/x: Disk quota exceeded (os error 122)"));
    EXPECT_FALSE(is_disk_full("/x: Input/output error (os error 5)"));
    // The number must match as a whole: 281 starts with 28 but is another error.
    EXPECT_FALSE(is_disk_full("(os error 281)"));
    EXPECT_FALSE(is_disk_full("(os error 69)"));  // not a quota error here
}

}  // namespace
