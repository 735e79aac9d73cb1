// merge_hdr as a whole: the checks before any work, the exposure order and the reference,
// the results in input order, the progress reports and cancelling at each, turning, and a
// result that does not depend on the number of worker threads.

#include <gtest/gtest.h>

#include <cmath>
#include <oneapi/tbb/global_control.h>

#include "zorva/merge/hdr.h"

namespace {

namespace hdr = zorva::merge::hdr;
namespace zr = zorva::raster;
using zorva::base::Orientation;
using zorva::merge::Deghost;
using zorva::merge::MergeError;
using zorva::merge::frame::Frame;
namespace op = zorva::raw::opcodes;

// A smooth scene between 0.05 and 0.35 shot at relative exposure e.
Frame shot(float e, std::optional<double> ev = std::nullopt, std::size_t w = 64, std::size_t h = 48) {
    // The image is built point by point and only the exposure is set; the other parts keep Frame's
    // defaults. A case that needs a turn, opcodes or white balance must add them to the returned
    // frame.
    Frame f;
    f.image = zr::RgbImage::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        // The lowest value is 0.05 plus a sine part that ranges from 0 to 0.1, and the ramp adds
        // just under 0.2 at the right edge, since x stops at w - 1.
        const float t = 0.05f + 0.2f * static_cast<float>(x) / static_cast<float>(w) +
                        0.1f * (0.5f + 0.5f * std::sin(0.3f * static_cast<float>(y)));
        // Green is the brightest channel. At e = 2 it stays below 0.7; at e = 4, used in the
        // four-frame case, it passes 1 in the brighter part of the scene.
        return zr::Rgb{t * e * 0.9f, t * e, t * e * 0.7f};
    });
    f.exposure = ev;
    return f;
}

// The defaulted comparison lets whole report lists be checked with one EXPECT_EQ. It compares the
// fractions exactly, so the expected values must be written as the same float literals.
struct Report {
    std::string stage;
    float fraction;
    friend bool operator==(const Report&, const Report&) = default;
};

// Keeps what one call of merge_hdr reported next to what it returned, so a case can check both the
// order of the stages and the outcome.
struct Run {
    std::vector<Report> reports;
    // std::expected would otherwise start out holding a default HdrResult, that is, a success.
    // Starting as cancelled means a Run that was never filled in cannot pass for a merge that
    // worked.
    std::expected<hdr::HdrResult, MergeError> result = std::unexpected(MergeError::cancelled());
};

// Cancels at report number `stop_at` (from 0) when given.
Run run(std::vector<Frame> frames, hdr::HdrOptions options = {.align = false},
        std::optional<std::size_t> stop_at = std::nullopt) {
    Run r;
    // The callback writes into r.reports while the merge is running, so r has to exist before the
    // call and the lambda captures it by reference.
    r.result = hdr::merge_hdr(std::move(frames), options, [&](std::string_view stage, float fraction) {
        r.reports.push_back({std::string(stage), fraction});
        // The report is stored before the decision, so the one that cancels is in the list too.
        // With stop_at = 0 the first push makes the size 1, 1 <= 0 is false, and the merge is told
        // to stop after one report.
        return !stop_at || r.reports.size() <= *stop_at;
    });
    return r;
}

// A success gives an empty string, so comparing with an expected message also fails when the merge
// unexpectedly went through.
std::string error_of(const Run& r) { return r.result ? "" : r.result.error().message(); }

TEST(HdrMerge, FewerThanTwoFramesAreRefusedBeforeAnyReport) {
    for (const std::size_t n : {0u, 1u}) {
        SCOPED_TRACE(n);
        // With n = 0 the vector is empty and the frame is only the unused fill value; with n = 1
        // it holds a single copy.
        const auto r = run(std::vector<Frame>(n, shot(1)));
        ASSERT_FALSE(r.result);
        // get_if gives null when the error is of another kind, and the ASSERT on it stops the case
        // before the pointer is read.
        const auto* few = std::get_if<MergeError::TooFewPhotos>(&r.result.error().value());
        ASSERT_TRUE(few);
        EXPECT_EQ(few->selected, n);
        EXPECT_EQ(few->needed, 2u);
        EXPECT_TRUE(r.reports.empty());
    }
}

TEST(HdrMerge, SizesBeforeAndAfterTurning) {
    // One opcode is enough here, as the cases only ask whether the result's list is empty or not.
    const std::vector<op::Opcode> lens{op::Opcode{op::FixVignetteRadial{}}};
    const auto frame = [&](std::size_t w, std::size_t h, Orientation o) {
        Frame f = shot(1, std::nullopt, w, h);
        f.orientation = o;
        f.opcodes = lens;
        return f;
    };
    // Sizes are compared as they are after turning: 6 by 4 with Rotate90 becomes 4 by 6 and no
    // longer matches an unturned 6 by 4, while 5 by 5 matches either way. Frames that disagree on
    // the turn come out upright and without opcodes. A turn shared by both is left undone: the
    // result keeps Rotate90, the opcodes and the stored 6 by 4.
    const struct {
        const char* name;
        std::vector<Frame> frames;
        bool same_size;
        Orientation orientation = Orientation::Normal;
        bool opcodes_kept = true;
        std::size_t width = 0, height = 0;
    } cases[] = {
        {"different_sizes", {frame(6, 4, Orientation::Normal), frame(4, 6, Orientation::Normal)}, false},
        {"equal_until_one_is_turned", {frame(6, 4, Orientation::Normal), frame(6, 4, Orientation::Rotate90)}, false},
        {"zero_width", {frame(0, 4, Orientation::Normal), frame(0, 4, Orientation::Normal)}, false},
        {"zero_height", {frame(4, 0, Orientation::Normal), frame(4, 0, Orientation::Normal)}, false},
        {"square_frames_turned", {frame(5, 5, Orientation::Normal), frame(5, 5, Orientation::Rotate90)}, true,
         Orientation::Normal, false, 5, 5},
        {"one_shared_turn_kept", {frame(6, 4, Orientation::Rotate90), frame(6, 4, Orientation::Rotate90)}, true,
         Orientation::Rotate90, true, 6, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run(c.frames);
        // A width or height of zero ends in the same message as unequal sizes, even though the two
        // frames agree with each other. The empty report list shows that the refusal comes before
        // the first stage.
        if (!c.same_size) {
            EXPECT_EQ(error_of(r), "HDR merge needs photos of the same size");
            EXPECT_TRUE(r.reports.empty());
            continue;
        }
        ASSERT_TRUE(r.result) << error_of(r);
        EXPECT_EQ(r.result->orientation, c.orientation);
        EXPECT_EQ(r.result->opcodes.empty(), !c.opcodes_kept);
        EXPECT_EQ(r.result->image.width(), c.width);
        EXPECT_EQ(r.result->image.height(), c.height);
    }
}

TEST(HdrMerge, ExposureOrderReferenceAndResultsInInputOrder) {
    // Changes one pixel of 3072, which leaves the median level alone but makes two otherwise equal
    // frames differ in content. The frame is taken by value, so the caller's copy stays as it was.
    const auto with_key = [](Frame f, float first) {
        f.image(0, 0) = {first, first, first};  // in the content key, not in the median
        return f;
    };
    // The reference is the frame at place n / 2 in the order from dark to bright. Exposures 0, 2,
    // -1, 1 sort to the indices 2, 0, 3, 1, whose third is frame 3, and the EVs relative to it are
    // -1, 1, -2, 0. With two frames it is the later one. Metadata orders the frames only if each
    // of them has it and the values spread by more than a tenth; otherwise the measured levels
    // decide, then the content key, then the input order.
    const struct {
        const char* name;
        std::vector<Frame> frames;
        std::uint64_t reference;
        std::vector<double> ev;
        std::optional<std::vector<double>> ev_exif;
    } cases[] = {
        {"by_metadata", {shot(2, 1.0), shot(0.5, -1.0), shot(1, 0.0)}, 2, {1, -1, 0}, std::vector<double>{1, -1, 0}},
        // Pixels and metadata disagree on the order: the metadata orders, the pixels measure.
        {"metadata_orders", {shot(1, 1.0), shot(1, -1.0)}, 0, {0, 0}, std::vector<double>{0, -2}},
        {"metadata_within_a_tenth", {shot(2, 0.0), shot(0.5, 0.05), shot(1, 0.1)}, 2, {1, -1, 0},
         std::vector<double>{-0.1, -0.05, 0}},
        {"one_without_metadata", {shot(2, 0.0), shot(0.5), shot(1, 2.0)}, 2, {1, -1, 0}, std::nullopt},
        {"two_frames_brighter_is_reference", {shot(2), shot(1)}, 0, {0, -1}, std::nullopt},
        {"four_frames_third_is_reference", {shot(1, 0.0), shot(4, 2.0), shot(0.5, -1.0), shot(2, 1.0)}, 3,
         {-1, 1, -2, 0}, std::vector<double>{-1, 1, -2, 0}},
        {"equal_levels_by_content_key", {with_key(shot(1), 0.3f), with_key(shot(1), 0.25f)}, 0, {0, 0}, std::nullopt},
        {"equal_in_all_keys_keep_input_order", {shot(1), shot(1)}, 1, {0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run(c.frames);
        ASSERT_TRUE(r.result) << error_of(r);
        EXPECT_EQ(r.result->reference, c.reference);
        // The loops below index both lists by c.ev's length, so a difference in length has to end
        // the case here.
        ASSERT_EQ(r.result->ev.size(), c.ev.size());
        for (std::size_t i = 0; i < c.ev.size(); ++i) EXPECT_NEAR(r.result->ev[i], c.ev[i], 0.001) << i;
        // The reference is compared exactly: its own EV must be zero itself, not a small remainder
        // of the measurement.
        EXPECT_EQ(r.result->ev[c.reference], 0.0);
        EXPECT_EQ(r.result->ev_exif.has_value(), c.ev_exif.has_value());
        if (c.ev_exif && r.result->ev_exif)
            for (std::size_t i = 0; i < c.ev.size(); ++i) EXPECT_NEAR((*r.result->ev_exif)[i], (*c.ev_exif)[i], 1e-12);
        EXPECT_EQ(r.result->alignments.size(), c.ev.size());
        // These runs use the default options of run, where alignment is off. Each frame still gets
        // an entry, which names the identity model.
        for (const auto& a : r.result->alignments) EXPECT_EQ(a.model, "identity");
    }
}

TEST(HdrMerge, TheReferenceFramesOwnPartsAreCopied) {
    // The frames are already in order from dark to bright, so frame 1 is the reference, and the
    // values set in the loop tell which frame a copied part came from.
    std::vector<Frame> frames{shot(0.5, -1.0), shot(1, 0.0), shot(2, 1.0)};
    for (std::size_t i = 0; i < 3; ++i) {
        frames[i].meta.make = "camera " + std::to_string(i);
        frames[i].baseline_exposure = static_cast<double>(i);
        // Only the reference is raw, so a result that asked for all frames to be raw, or that took
        // the first or last frame's flag, would fail below.
        frames[i].is_raw = i == 1;
        frames[i].clip = i == 1 ? 1.0f : 0.99f;
    }
    // run takes its frames by value and moves from its own copy, so this vector can be changed and
    // merged again further down.
    const auto r = run(frames);
    ASSERT_TRUE(r.result) << error_of(r);
    EXPECT_EQ(r.result->meta.make, "camera 1");
    EXPECT_EQ(r.result->baseline_exposure, 1.0);
    EXPECT_TRUE(r.result->is_raw);
    EXPECT_FALSE(r.result->consensus);  // no frame has white-balance multipliers
    EXPECT_TRUE(r.result->ghost_mask.empty());

    // The multipliers are on the two frames that are not the reference, so the consensus cannot be
    // a copy of the reference's own. It lies midway: (2 + 2.2) / 2 = 2.1 for the first and (1.5 +
    // 1.7) / 2 = 1.6 for the third.
    frames[0].wb_multipliers = std::array<float, 3>{2, 1, 1.5f};
    frames[2].wb_multipliers = std::array<float, 3>{2.2f, 1, 1.7f};
    const auto agreed = run(frames);
    ASSERT_TRUE(agreed.result);
    ASSERT_TRUE(agreed.result->consensus);
    EXPECT_FLOAT_EQ((*agreed.result->consensus)[0], 2.1f);
    EXPECT_FLOAT_EQ((*agreed.result->consensus)[2], 1.6f);
}

TEST(HdrMerge, ProgressByOptionAndCancellingAtEveryReport) {
    // The expected list is put together from three parts in the order of the stages: five reports
    // without alignment and eight with it. The deghosting stage is reported even when deghosting
    // is off.
    const std::vector<Report> always_first{{"Analysing exposures", 0.02f}};
    const std::vector<Report> aligning{{"Aligning", 0.05f}, {"Aligning", 0.25f}, {"Resampling", 0.35f}};
    const std::vector<Report> rest{{"Normalising exposures", 0.45f}, {"Deghosting", 0.55f}, {"Merging", 0.70f},
                                   {"Merging", 0.92f}};
    for (const bool align : {false, true}) {
        for (const Deghost deghost : {Deghost::None, Deghost::Medium}) {
            SCOPED_TRACE(testing::Message() << "align " << align << ", deghost " << static_cast<int>(deghost));
            std::vector<Report> want = always_first;
            if (align) want.insert(want.end(), aligning.begin(), aligning.end());
            want.insert(want.end(), rest.begin(), rest.end());
            const std::vector<Frame> frames{shot(0.5), shot(1), shot(2)};
            // The options are filled by position, alignment first and deghosting second, so this
            // line depends on the order of the members of HdrOptions.
            const hdr::HdrOptions options{align, deghost};
            const auto whole = run(frames, options);
            ASSERT_TRUE(whole.result) << error_of(whole);
            EXPECT_EQ(whole.reports, want);
            EXPECT_EQ(whole.result->ghost_mask.empty(), deghost == Deghost::None);
            // Each report is refused once, including the last at 0.92. Refusing that one must
            // still give the cancelled error and not a finished result, and no further report may
            // follow a refusal.
            for (std::size_t stop = 0; stop < want.size(); ++stop) {
                const auto cut = run(frames, options, stop);
                EXPECT_EQ(error_of(cut), "cancelled") << stop;
                EXPECT_EQ(cut.reports.size(), stop + 1) << stop;
            }
        }
    }
}

TEST(HdrMerge, TheSameWithOneWorkerThreadAsWithEight) {
    // Large enough for several rows per task, with a part that moves between the frames.
    const auto bracket = [] {
        // The grey block covers rows 100 to 139 and starts at columns 60, 110 and 160 in turn, 40
        // wide, so its three places never overlap. It has the value 0.7 at all three exposures, so
        // the frames disagree there and deghosting has something to find.
        std::vector<Frame> frames{shot(0.5f, -1.0, 320, 240), shot(1, 0.0, 320, 240), shot(2, 1.0, 320, 240)};
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t y = 100; y < 140; ++y)
                for (std::size_t x = 60 + 50 * k; x < 100 + 50 * k; ++x) frames[k].image(x, y) = {0.7f, 0.7f, 0.7f};
        return frames;
    };
    const auto merged = [&](std::size_t threads) {
        // The limit holds only while this object lives. It must be a named local so that it still
        // exists when run is called in the return statement.
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        return run(bracket(), {.align = true, .deghost = Deghost::Medium});
    };
    const auto one = merged(1), eight = merged(8);
    ASSERT_TRUE(one.result) << error_of(one);
    ASSERT_TRUE(eight.result) << error_of(eight);
    // The pixels are compared without a tolerance. Floating-point sums depend on the order of
    // adding, so a merge that combined partial sums in the order the threads finished could fail
    // here.
    EXPECT_EQ(one.result->image.vec(), eight.result->image.vec());
    EXPECT_EQ(one.result->ghost_mask.vec(), eight.result->ghost_mask.vec());
    EXPECT_EQ(one.result->ev, eight.result->ev);
    EXPECT_EQ(one.result->alignments, eight.result->alignments);
}

}  // namespace
