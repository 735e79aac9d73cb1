// The HDR merge on brackets of a real HDR photo (tests/py/hdr_room.py): the radiance it
// rebuilds against the truth beside OpenCV's Debevec merge, with and without alignment, from
// DNGs and from linear PNGs; a frame moved by a known turn and shift; and a bright disc that
// moves between the frames, with deghosting and without.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <oneapi/tbb/global_control.h>

#include "tools.h"
#include "zorva/merge/hdr.h"

namespace merge_hdr_photo {
namespace {

namespace hdr = zorva::merge::hdr;
namespace zr = zorva::raster;
using zorva::merge::Deghost;
using zorva::merge::align::Homography;
using zorva::merge::frame::Frame;

// Bounds on the absolute log2 error against the true radiance, where 0.01 EV is a factor of about
// 1.007. The median and the 99th percentile have separate bounds because a few bad edges barely
// move the median.
constexpr double MEDIAN_TARGET = 0.01, P99_TARGET = 0.05;  // EV

// Each case follows the same path: bracket loads the frames, merged runs the merge, save writes
// the result into the case's folder, and scores runs the script over that folder. Whatever is to
// be scored must be saved before scores is called, under the name that is later looked up.
class HdrPhoto : public ::testing::Test {
protected:
    // The brackets are made once for the suite (a Python run and seven exiftool runs); each
    // case works in a folder of its own holding copies of them, as the scores read every
    // merge they find there.
    static void SetUpTestSuite() {
        // The folder has to exist before the script is started, since its path is part of the
        // command. The script's output is kept in made, which serves both as the source of the
        // size and motion and as the message if the run failed.
        inputs = std::make_unique<zorva_test::TempDir>();
        made_ok = merge_test::run_served("hdr_room.py", "make " + zorva_test::shell_quote(inputs->path()), made);
    }
    // Releases the shared folder when the suite ends and does not leave it to the destruction of
    // statics at program exit.
    static void TearDownTestSuite() { inputs.reset(); }

    void SetUp() override {
        // A failed script run is reported here, in each case, together with what the script
        // printed, before any file is looked for.
        ASSERT_TRUE(made_ok) << made;
        // copy_file throws on a directory, so the script's folder must stay flat.
        for (const auto& entry : std::filesystem::directory_iterator(inputs->path()))
            std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
        for (const auto& words : merge_test::words_of(made)) {
            // The numbers follow the keyword, so they start at word 1. Lines that begin with
            // another word are passed over.
            if (words[0] == "size") {
                w = std::stoul(words.at(1));
                h = std::stoul(words.at(2));
            } else if (words[0] == "move") {
                motion = Homography{merge_test::matrix_of(words, 1)};
            }
        }
        // w starts at 0, so this catches output without a size line, which would otherwise turn
        // the corner and mask checks into nonsense.
        ASSERT_GT(w, 0u);
    }

    // The fatal ASSERT macros need a function that returns void. A frame that does not load is
    // therefore recorded as a failure and replaced by an empty one, and the case goes on.
    Frame frame(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        auto f = zorva::merge::frame::load_frame_with(bytes, std::nullopt, false, {});
        if (!f) ADD_FAILURE() << name << ": " << f.error().message();
        return f ? std::move(*f) : Frame{};
    }

    // The frames come as dark, middle, bright, so the reference is expected at index 1 and a
    // replaced bright frame at index 2. The last parameter is a whole file name, used without the
    // prefix and extension.
    std::vector<Frame> bracket(const std::string& prefix, const std::string& ext = ".dng",
                               const std::string& brightest = "") const {
        return {frame(prefix + "m2" + ext), frame(prefix + "0" + ext),
                frame(brightest.empty() ? prefix + "p2" + ext : brightest)};
    }

    // Notes the exposures before the frames are moved into the merge. The list is cleared on every
    // call, so it must be compared with a result before the next merge is run.
    hdr::HdrResult merged(std::vector<Frame> frames, hdr::HdrOptions options) {
        exposures.clear();
        // NAN equals nothing, itself included, so a frame without an exposure fails the exact
        // comparison in expect_exposures.
        for (const auto& f : frames) exposures.push_back(f.exposure.value_or(NAN));
        auto r = hdr::merge_hdr(std::move(frames), options, [](std::string_view, float) { return true; });
        if (!r) ADD_FAILURE() << r.error().message();
        // After an error the caller gets an empty result, with the failure already recorded. That
        // is why the cases assert the size of ev, alignments or the mask before they go on.
        return r ? std::move(*r) : hdr::HdrResult{};
    }

    // Writes the bare floats in the machine's byte order, with no header. The file carries neither
    // width nor channel count, so its reader has to know both from elsewhere.
    template <class P>
    void save(const zr::Image<P>& image, const std::string& name) const {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.pixels().data()),
                  static_cast<std::streamsize>(image.pixels().size_bytes()));
    }

    // The score script's lines by their first two words.
    std::map<std::string, std::vector<std::string>> scores() const {
        std::string args = "score " + zorva_test::shell_quote(dir.path());
        // The extra folder is passed to the script only when the variable is set; without it the
        // scores are the same call with one argument fewer.
        if (const char* look = std::getenv("ZORVA_TEST_SCREENSHOT_DIR")) args += " " + zorva_test::shell_quote(look);
        std::string out;
        EXPECT_TRUE(merge_test::run_served("hdr_room.py", args, out));
        std::printf("%s", out.c_str());
        // The whole list of words is stored, the two key words included, so the first number of a
        // score line is at(2), the median, and the next at(3), the 99th percentile. Lines of one
        // or two words are dropped, and a repeated key keeps its last line.
        std::map<std::string, std::vector<std::string>> lines;
        for (auto& words : merge_test::words_of(out))
            if (words.size() > 2) lines[words[0] + " " + words[1]] = words;
        return lines;
    }

    // The static members are shared by the suite and filled once. The others belong to one case,
    // as GoogleTest builds a new fixture object for each, so no case sees another's saved merges.
    static inline std::unique_ptr<zorva_test::TempDir> inputs;
    static inline std::string made;
    static inline bool made_ok = false;
    zorva_test::TempDir dir;
    std::size_t w = 0, h = 0;
    Homography motion;
    std::vector<double> exposures;  // of the frames last merged
};

// ev measured within 0.02 EV; ev_exif exactly the frames' own exposures minus the reference's.
void expect_exposures(const hdr::HdrResult& r, const std::vector<double>& exposures) {
    // An ASSERT in a helper returns from the helper only. The calling case carries on, so it must
    // not rely on these checks having passed.
    ASSERT_EQ(r.ev.size(), 3u);
    const double want[] = {-2, 0, 2};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(r.ev[i], want[i], 0.02) << i;
    EXPECT_EQ(r.reference, 1u);
    ASSERT_TRUE(r.ev_exif);
    for (std::size_t i = 0; i < 3; ++i) {
        // Exact equality works because the same subtraction is made here on the same doubles. The
        // next check then ties the values to the two-stop steps of the bracket, allowing for
        // rounding.
        EXPECT_EQ((*r.ev_exif)[i], exposures[i] - exposures[1]) << i;
        EXPECT_NEAR((*r.ev_exif)[i], want[i], 1e-12) << i;
    }
}

TEST_F(HdrPhoto, RadianceAgainstTheTruthBesideOpenCv) {
    // The same bracket is merged three ways, and each result is saved under its own name because
    // the script scores them all in one run at the end.
    const auto off = merged(bracket("plain_"), {.align = false});
    expect_exposures(off, exposures);
    save(off.image, "ours_plain_off.f32");
    const auto on = merged(bracket("plain_"), {.align = true});
    expect_exposures(on, exposures);
    save(on.image, "ours_plain_on.f32");
    // Still frames: aligned, if at all, by next to nothing.
    for (const auto& a : on.alignments) {
        // The distance between a point and its image is the shift that the alignment would cause
        // there. Identity gives 0; a fitted model may leave up to a tenth of a pixel.
        const auto p = a.transform.apply(338, 224);
        EXPECT_LT(std::hypot(p.x - 338, p.y - 224), 0.1) << a.model;
    }
    // The linear PNGs hold the same scene without the raw path, so is_raw must be false while the
    // radiance has to meet the same bounds as from the DNGs.
    const auto png = merged(bracket("plain_", ".png"), {.align = false});
    ASSERT_EQ(png.ev.size(), 3u);
    EXPECT_FALSE(png.is_raw);
    save(png.image, "ours_png_off.f32");

    // Reads all three files saved above, so it has to come after the last save.
    const auto lines = scores();
    ASSERT_TRUE(lines.contains("score opencv_debevec"));
    const double their_median = std::stod(lines.at("score opencv_debevec").at(2));
    const double their_p99 = std::stod(lines.at("score opencv_debevec").at(3));
    for (const char* name : {"ours_plain_off", "ours_plain_on", "ours_png_off"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(lines.contains(std::string("score ") + name));
        const auto& words = lines.at(std::string("score ") + name);
        const double median = std::stod(words.at(2)), p99 = std::stod(words.at(3));
        std::printf("  %-15s |log2(ours / truth)| median %.5f EV, 99th percentile %.5f EV; OpenCV Debevec %.5f, %.5f\n",
                    name, median, p99, their_median, their_p99);
        RecordProperty(name, std::to_string(median) + " / " + std::to_string(p99) + " EV, OpenCV " +
                                 std::to_string(their_median) + " / " + std::to_string(their_p99));
        EXPECT_LT(median, MEDIAN_TARGET);
        EXPECT_LT(p99, P99_TARGET);
        // The fixed targets alone would not show a merge that is worse than OpenCV's on this
        // photo, and the comparison alone would pass if both were poor. Both are therefore
        // required.
        EXPECT_LT(median, their_median);
        EXPECT_LT(p99, their_p99);
    }
}

TEST_F(HdrPhoto, AFrameMovedByAKnownTurnAndShift) {
    const auto r = merged(bracket("plain_", ".dng", "moved_p2.dng"), {.align = true});
    expect_exposures(r, exposures);
    ASSERT_EQ(r.alignments.size(), 3u);
    // The alignments are in input order, so index 2 is the bright frame that was swapped for the
    // moved one.
    const auto& a = r.alignments[2];
    double error = 0;
    // The corners lie farthest from the centre, where a small error in the turn shows most: 0.001
    // radian off is half a pixel at a distance of 500. Both matrices must map in the same
    // direction for the difference to mean anything.
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {double(w), 0.0}, {double(w), double(h)}, {0.0, double(h)}}) {
        const auto p = a.transform.apply(x, y), q = motion.apply(x, y);
        error = std::max(error, std::hypot(p.x - q.x, p.y - q.y));
    }
    std::printf("  moved frame: %s, %llu inliers, largest corner error %.3f px\n", std::string(a.model).c_str(),
                static_cast<unsigned long long>(a.inliers), error);
    // Identity is also what an unaligned frame reports, so this tells a fitted model from none at
    // all.
    EXPECT_NE(a.model, "identity");
    EXPECT_LT(error, 1.0);
    save(r.image, "ours_moved.f32");
    const auto lines = scores();
    ASSERT_TRUE(lines.contains("score ours_moved"));
    const double median = std::stod(lines.at("score ours_moved").at(2));
    const double p99 = std::stod(lines.at("score ours_moved").at(3));
    // The scene resampled there and back, as the frame is, without any merge.
    ASSERT_TRUE(lines.contains("score resampled_scene"));
    const double resampled_p99 = std::stod(lines.at("score resampled_scene").at(3));
    std::printf("  moved frame, inside its coverage: median %.5f EV, 99th percentile %.5f EV (the scene resampled "
                "alone: %.5f EV)\n",
                median, p99, resampled_p99);
    RecordProperty("moved", std::to_string(median) + " / " + std::to_string(p99) + " EV");
    EXPECT_LT(median, MEDIAN_TARGET);
    // Resampling softens edges by itself, so the bound for the 99th percentile is that loss,
    // measured by the script, and not P99_TARGET. The median still has to meet the usual target.
    EXPECT_LT(p99, resampled_p99);
}

TEST_F(HdrPhoto, AMovingDiscIsAGhostWithDeghostingAndABlendWithout) {
    // The middle frame is saved unmerged as the yardstick: where the disc moves, a deghosted merge
    // should show what the reference shows.
    const auto reference = frame("ghost_0.dng");
    save(reference.image, "ghost_ref.f32");
    const auto medium = merged(bracket("ghost_"), {.align = false, .deghost = Deghost::Medium});
    ASSERT_EQ(medium.ghost_mask.width(), w);
    save(medium.image, "ghost_medium.f32");
    save(medium.ghost_mask, "mask_medium.f32");
    // Same frames and options as before except for the deghosting, so any difference between the
    // two saved images comes from that step.
    const auto none = merged(bracket("ghost_"), {.align = false, .deghost = Deghost::None});
    EXPECT_TRUE(none.ghost_mask.empty());
    save(none.image, "ghost_none.f32");

    const auto lines = scores();
    ASSERT_TRUE(lines.contains("ghost medium"));
    ASSERT_TRUE(lines.contains("ghost none"));
    // Finds the keyword and reads the word after it, whatever its place in the line. Stopping at i
    // + 1 keeps the last word from being taken as a key without a value. The NaN for a missing key
    // fails every comparison below.
    const auto value = [](const std::vector<std::string>& words, const std::string& key) {
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == key) return std::stod(words[i + 1]);
        ADD_FAILURE() << "no " << key;
        return std::nan("");
    };
    const auto& m = lines.at("ghost medium");
    const auto& n = lines.at("ghost none");
    std::printf("  deghost medium: mask on the path >= %.3f, far from it p99 %.4f (largest %.4f); output against the "
                "reference there: median %.5f EV, p99 %.5f EV; without deghosting: median %.3f EV\n",
                value(m, "path_mask_min"), value(m, "far_mask_p99"), value(m, "far_mask_max"),
                value(m, "path_error_median"), value(m, "path_error_p99"), value(n, "path_error_median"));
    // The minimum is tested on the disc's path, so no pixel there may escape the mask. Far from
    // the path the 99th percentile must stay near zero, which stops a mask that simply covers the
    // whole picture from passing.
    EXPECT_GE(value(m, "path_mask_min"), 0.9);
    EXPECT_LT(value(m, "far_mask_p99"), 0.01);
    EXPECT_LT(value(m, "path_error_p99"), 0.02);
    // This bound is from below: without deghosting the disc must visibly disturb the merge. If it
    // did not, the small error with deghosting would prove nothing.
    EXPECT_GT(value(n, "path_error_median"), 0.1);
}

TEST_F(HdrPhoto, TheSameWithOneWorkerThreadAsWithEight) {
    // Aligned, resampled and deghosted: every parallel part of the merge runs.
    const auto with = [&](std::size_t threads) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        // The bright frame is the turned and shifted one while the other two come from the disc
        // bracket, so one merge has both a misaligned frame and moving content.
        return merged(bracket("ghost_", ".dng", "moved_p2.dng"), {.align = true, .deghost = Deghost::High});
    };
    const auto one = with(1), eight = with(8);
    // If the frame had been left at identity, the resampling would not be exercised and equal
    // results would say little. at() throws if the merge failed and gave no alignments.
    ASSERT_NE(one.alignments.at(2).model, "identity");
    EXPECT_EQ(one.alignments, eight.alignments);
    EXPECT_EQ(one.ev, eight.ev);
    EXPECT_EQ(one.image.vec(), eight.image.vec());
    EXPECT_EQ(one.ghost_mask.vec(), eight.ghost_mask.vec());
}

}  // namespace
}  // namespace merge_hdr_photo
