// The merge job over the merge library's loader and writer, with stand-ins for its merges:
// stages and their progress, stops, errors, the report by kind, the DNG's metadata, bracket
// sets of an HDR panorama, and the rules that stand alone (bracket detection, the memory fit,
// the panorama report, output names).

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "merge_fake.h"
#include "zorva/engine/merge/job.h"
#include "zorva/json/value_dump.h"

namespace merge_job {
namespace {

namespace em = zorva::engine::merge;
namespace zmg = zorva::merge;
namespace zm = zorva::catalog::model;
using Json = nlohmann::json;

// One progress call. Its == compares the floats exactly, so computed positions go through
// expect_steps, which allows for rounding.
struct Step {
    float at;
    std::string stage;
    friend bool operator==(const Step&, const Step&) = default;
};

// Lets gtest print steps readably when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Step& s) { return out << "(" << s.at << ", " << s.stage << ")"; }

// A job over `evs.size()` sources /m/{i}.CR3 whose files hold those exposures.
em::MergeJob job_of(merge_fake::Fake& fake, em::MergeKind kind, const std::vector<std::optional<double>>& evs) {
    em::MergeJob job;
    job.options.kind = kind;
    std::map<std::string, std::string> files;
    for (std::size_t i = 0; i < evs.size(); ++i) {
        // Ids and file names both count from 1: evs[0] belongs to photo 1 at /m/1.CR3. Tests that
        // replace a file rely on this.
        const auto path = "/m/" + std::to_string(i + 1) + ".CR3";
        job.sources.emplace_back(zm::PhotoId{i + 1}, path);
        // A missing exposure gives a text without the ev key, so the frame is loaded but has no
        // exposure; -2 becomes "ev=-2.000000".
        files[path] = evs[i] ? "ev=" + std::to_string(*evs[i]) : "w=8";
    }
    job.read = merge_fake::reader(std::move(files));
    job.calls = fake.calls();
    job.auto_settings = false;
    return job;
}

// Runs the job, recording every progress call; `stop_at` is the stage whose call answers false.
std::expected<em::MergeOutput, zorva::base::ErrorCause> run_logged(const em::MergeJob& job, std::vector<Step>& log,
                                                       std::string_view stop_at = {}) {
    std::mutex lock;
    return job.run([&](float at, std::string_view stage) {
        // Loading may report from several threads at once, so the log is extended under a lock.
        const std::lock_guard g(lock);
        log.push_back({at, std::string(stage)});
        // Each call with that stage's name answers false, so the first of them is where the run
        // should stop. With the default no stage matches and the run goes on.
        return stage != stop_at;
    });
}

void expect_steps(const std::vector<Step>& got, const std::vector<Step>& want) {
    // The sizes must match before the loop indexes `want`. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].at, want[i].at, 1e-6) << i << " " << got[i];
        EXPECT_EQ(got[i].stage, want[i].stage) << i;
    }
}

// Each stage maps its own 0 to 1 onto a part of the whole. HDR reads up to 0.3 and merges up to
// 0.9, so the fake's report at 0.5 shows as 0.3 + 0.5 × 0.6 = 0.6. A panorama reads up to 0.25 and
// stitches up to 0.9: 0.25 + 0.5 × 0.65 = 0.575. An HDR panorama stitches from 0.6 to 0.9, which
// puts "Finding features" at 0.75.
TEST(MergeJob, StagesReportWithinTheirRangesByKind) {
    const struct {
        const char* name;
        em::MergeKind kind;
        // One entry per photo; it sets both the number of sources and their exposures.
        std::vector<std::optional<double>> evs;
        // Frames per set; 0 leaves an HDR panorama to detect it from the exposures.
        std::uint64_t bracket;
        std::vector<Step> want;
    } cases[] = {
        {"hdr", em::MergeKind::Hdr, {0.0, -2.0}, 0,
         {{0, "Reading photos"}, {0.15f, "Reading photos"}, {0.3f, "Reading photos"}, {0.6f, "Aligning"},
          {0.9f, "Deghosting"}, {0.9f, "Writing DNG"}, {1.0f, "Done"}}},
        {"panorama", em::MergeKind::Panorama, {0.0, 0.0}, 0,
         {{0, "Reading photos"}, {0.125f, "Reading photos"}, {0.25f, "Reading photos"}, {0.575f, "Finding features"},
          {0.9f, "Blending"}, {0.9f, "Writing DNG"}, {1.0f, "Done"}}},
        // Two sets of two: each HDR merge reports within its half of 0.2 to 0.6.
        {"hdr_panorama", em::MergeKind::HdrPanorama, {0.0, -2.0, 0.0, -2.0}, 2,
         {{0, "Reading photos"}, {0.05f, "Reading photos"}, {0.1f, "Reading photos"}, {0.15f, "Reading photos"},
          {0.2f, "Reading photos"}, {0.3f, "Aligning"}, {0.4f, "Deghosting"}, {0.5f, "Aligning"},
          {0.6f, "Deghosting"}, {0.75f, "Finding features"}, {0.9f, "Blending"}, {0.9f, "Writing DNG"},
          {1.0f, "Done"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        merge_fake::Fake fake;
        auto job = job_of(fake, c.kind, c.evs);
        job.options.bracket = c.bracket;
        std::vector<Step> log;
        const auto out = run_logged(job, log);
        ASSERT_TRUE(out) << out.error();
        expect_steps(log, c.want);
    }
}

TEST(MergeJob, HdrPanoramaSetsEachReportTheirShare) {
    merge_fake::Fake fake;
    // Three sets of three, detected from the exposures.
    auto job = job_of(fake, em::MergeKind::HdrPanorama, {0.0, -2.0, 2.0, 0.0, -2.0, 2.0, 0.0, -2.0, 2.0});
    std::vector<Step> log;
    const auto out = run_logged(job, log);
    ASSERT_TRUE(out) << out.error();
    // One entry per merge call: three calls, each with three frames.
    EXPECT_EQ(fake.hdr_sets, (std::vector<std::size_t>{3, 3, 3}));
    std::vector<float> ends;
    for (const auto& s : log)
        if (s.stage == "Deghosting") ends.push_back(s.at);
    ASSERT_EQ(ends.size(), 3u);
    // "Deghosting" is the fake's last report, at 1.0, so it marks the end of a set's share: about
    // 0.333, 0.467 and 0.6.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(ends[i], 0.2 + 0.4 * static_cast<double>(i + 1) / 3, 1e-6);
    EXPECT_EQ(out->report["bracket"], 3);
    // Every photo of a kept set counts as used.
    EXPECT_EQ(out->report["used"], zorva::json::parse_text("[1, 2, 3, 4, 5, 6, 7, 8, 9]"));
    // The stitcher saw one frame per set.
    ASSERT_EQ(fake.written->width, 24u);
}

TEST(MergeJob, UsedListsThePhotosOfTheKeptSets) {
    merge_fake::Fake fake;
    fake.kept = {1, 7};  // the second set, and an index beyond the sets
    auto job = job_of(fake, em::MergeKind::HdrPanorama, {0.0, -2.0, 0.0, -2.0, 0.0, -2.0});
    job.options.bracket = 2;
    std::vector<Step> log;
    const auto out = run_logged(job, log);
    ASSERT_TRUE(out) << out.error();
    // Set index 1 covers photo indices 2 and 3, which are photos 3 and 4. Index 7 lies past the
    // three sets and must be dropped without an error.
    EXPECT_EQ(out->report["used"], zorva::json::parse_text("[3, 4]"));
}

// The first report comes before any file is read, so a stop there loads nothing. A stop at
// "Writing DNG" still prevents the write, while the answer to "Done" comes too late to matter.
TEST(MergeJob, StopsAreHonouredAtTheStartInsideAStageAndBeforeWriting) {
    const struct {
        const char* name;
        const char* stop_at;
        std::size_t loaded;
        bool wrote;
    } cases[] = {
        {"start", "Reading photos", 0, false},
        {"inside_a_stage", "Aligning", 2, false},
        {"before_writing", "Writing DNG", 2, false},
        // Once writing began the run goes to its end.
        {"done", "Done", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        merge_fake::Fake fake;
        const auto job = job_of(fake, em::MergeKind::Hdr, {0.0, -2.0});
        std::vector<Step> log;
        const auto out = run_logged(job, log, c.stop_at);
        EXPECT_EQ(fake.loaded.size(), c.loaded);
        EXPECT_EQ(fake.written.has_value(), c.wrote);
        if (c.wrote) {
            EXPECT_TRUE(out);
        } else {
            ASSERT_FALSE(out);
            // A stop answered inside the fake's merge and one noticed by the job between stages
            // must give the same kind and text.
            EXPECT_EQ(out.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Cancelled, "cancelled"}));
        }
    }
}

// HDR needs two photos and an HDR panorama four, whatever its bracket. A given bracket must divide
// the photos into at least two sets: ten in fours leaves two over, and five in fives divides
// evenly but makes one set only. With bracket 0, a missing exposure or equal exposures leave
// nothing to detect.
TEST(MergeJob, FailuresEndTheRunWithTheirTexts) {
    const struct {
        const char* name;
        em::MergeKind kind;
        std::vector<std::optional<double>> evs;
        std::uint64_t bracket;
        const char* broken;  // the file of source 2: none, "missing" or its text
        const char* error;
    } cases[] = {
        {"one_photo", em::MergeKind::Hdr, {0.0}, 0, nullptr, "select at least 2 photos"},
        {"three_for_hdr_panorama", em::MergeKind::HdrPanorama, {0.0, -2.0, 2.0}, 3, nullptr,
         "select at least 4 photos"},
        {"unreadable", em::MergeKind::Hdr, {0.0, -2.0}, 0, "missing", "/m/2.CR3: No such file or directory"},
        {"undecodable", em::MergeKind::Panorama, {0.0, -2.0}, 0, "damaged",
         "/m/2.CR3: could not read a photo: unrecognised image format"},
        {"no_exposure", em::MergeKind::HdrPanorama, {0.0, std::nullopt, 0.0, -2.0}, 0, nullptr,
         "could not detect the bracket size from EXIF; set it"},
        {"equal_exposures", em::MergeKind::HdrPanorama, {0.0, 0.0, 0.0, 0.0}, 0, nullptr,
         "could not detect the bracket size from EXIF; set it"},
        {"ten_in_fours", em::MergeKind::HdrPanorama, std::vector<std::optional<double>>(10, 0.0), 4, nullptr,
         "10 photos don't form brackets of 4 for at least two positions"},
        {"one_position", em::MergeKind::HdrPanorama, {0.0, -1.0, 1.0, -2.0, 2.0}, 5, nullptr,
         "5 photos don't form brackets of 5 for at least two positions"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        merge_fake::Fake fake;
        auto job = job_of(fake, c.kind, c.evs);
        job.options.bracket = c.bracket;
        if (c.broken) {
            std::map<std::string, std::string> files;
            // These texts replace the ones job_of made, so `evs` now gives only the number of
            // photos; such cases are meant to fail on file 2, before exposures matter.
            for (std::size_t i = 0; i < c.evs.size(); ++i) files["/m/" + std::to_string(i + 1) + ".CR3"] = "ev=0";
            if (std::string_view(c.broken) == "missing")
                files.erase("/m/2.CR3");
            else
                files["/m/2.CR3"] = c.broken;
            job.read = merge_fake::reader(files);
        }
        std::vector<Step> log;
        const auto out = run_logged(job, log);
        ASSERT_FALSE(out);
        // Only the text is compared here, not the error's kind.
        EXPECT_EQ(out.error().message, c.error);
        EXPECT_FALSE(fake.written);
        // The count is checked before anything is read.
        if (std::string_view(c.error).starts_with("select")) EXPECT_TRUE(log.empty());
    }
}

TEST(MergeJob, ReportKeysByKind) {
    const std::set<std::string> pano{"projection", "used", "fov", "rmsPx", "gains", "crop", "megapixels",
                                     "nativeMegapixels", "limit", "width", "height"};
    std::set<std::string> hdr_pano = pano;
    // An HDR panorama reports as a panorama plus its bracket size; the keys of its HDR merges do
    // not appear.
    hdr_pano.insert("bracket");
    const struct {
        em::MergeKind kind;
        std::set<std::string> keys;
    } cases[] = {
        {em::MergeKind::Hdr, {"reference", "ev", "evExif", "alignment", "width", "height"}},
        {em::MergeKind::Panorama, pano},
        {em::MergeKind::HdrPanorama, hdr_pano},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        merge_fake::Fake fake;
        // These exposures suit each kind: four frames for HDR or a panorama, and two detected
        // pairs for an HDR panorama.
        const auto out = job_of(fake, c.kind, {0.0, -2.0, 0.0, -2.0}).run([](float, std::string_view) { return true; });
        ASSERT_TRUE(out) << out.error();
        // Compared as a set, so order is ignored, but a key too many fails as a missing one does.
        std::set<std::string> keys;
        for (const auto& [key, value] : out->report.items()) keys.insert(key);
        EXPECT_EQ(keys, c.keys);
        // The reported size must be that of the image handed to the DNG writer.
        EXPECT_EQ(out->report["width"], fake.written->width);
        EXPECT_EQ(out->report["height"], fake.written->height);
    }
}

TEST(MergeJob, HdrReportNamesTheReferencePhotoAndEachFrame) {
    merge_fake::Fake fake;
    const auto out = job_of(fake, em::MergeKind::Hdr, {0.0, -2.0, 2.0}).run([](float, std::string_view) { return true; });
    ASSERT_TRUE(out) << out.error();
    // The fake answers index 3 / 2 = 1, and the report turns it into the id of that source, 2.
    EXPECT_EQ(out->report["reference"], 2);  // frame index 1
    EXPECT_EQ(out->report["ev"], zorva::json::parse_text("[0.0, -2.0, 2.0]"));
    // The key is present with a null value, not left out; ReportKeysByKind expects it too.
    EXPECT_EQ(out->report["evExif"], nullptr);
    // The numbers are those the fake gives each frame, so this checks only how they are named and
    // passed on.
    EXPECT_EQ(out->report["alignment"][0], zorva::json::parse_text(R"({"model": "homography", "inliers": 120, "rmsPx": 0.25})"));
    EXPECT_FALSE(out->crop);
}

// Both HDR kinds are written as half floats and a plain panorama as 16-bit integers. The caption
// follows `stack`: without it there is no description at all, which differs from an empty one.
TEST(MergeJob, DngIsWrittenWithTheKindsFormatOrientationAndMetadata) {
    const struct {
        const char* name;
        em::MergeKind kind;
        bool stack;
        zmg::output::SampleFormat format;
        zorva::base::Orientation orientation;
        std::optional<std::string> caption;
    } cases[] = {
        {"hdr_keeps_its_orientation", em::MergeKind::Hdr, true, zmg::output::SampleFormat::Float16,
         zorva::base::Orientation::Rotate90, "Merged from 1.CR3, 2.CR3, 3.CR3, 4.CR3"},
        {"panorama_is_upright", em::MergeKind::Panorama, false, zmg::output::SampleFormat::Uint16,
         zorva::base::Orientation::Normal, std::nullopt},
        {"hdr_panorama_is_upright", em::MergeKind::HdrPanorama, true, zmg::output::SampleFormat::Float16,
         zorva::base::Orientation::Normal, "Merged from 1.CR3, 2.CR3, 3.CR3, 4.CR3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        merge_fake::Fake fake;
        // Set for each case, so the HDR panorama's merged sets are rotated too; its DNG must still
        // come out as Normal, and only the plain HDR merge passes the rotation on.
        fake.hdr_orientation = zorva::base::Orientation::Rotate90;
        auto job = job_of(fake, c.kind, {0.0, -2.0, 0.0, -2.0});
        job.stack = c.stack;
        ASSERT_TRUE(job.run([](float, std::string_view) { return true; }));
        ASSERT_TRUE(fake.written);
        EXPECT_EQ(fake.written->format, c.format);
        EXPECT_EQ(fake.written->orientation, c.orientation);
        EXPECT_EQ(fake.written->metadata.software, "Kelvara Zorva Photo Merge");
        EXPECT_EQ(fake.written->metadata.description, c.caption);
    }
}

TEST(MergeJob, CaptionTakesTheWholePathWhereTheNameIsNoText) {
    merge_fake::Fake fake;
    auto job = job_of(fake, em::MergeKind::Hdr, {0.0, -2.0});
    // The byte 0xff does not occur in valid UTF-8, so this file name cannot be taken as text.
    const std::string odd = "/m/bad\xff.CR3";
    job.sources[1].second = odd;
    // The reader finds files by exact path, so a renamed source needs a reader that knows the new
    // name.
    job.read = merge_fake::reader({{"/m/1.CR3", "ev=0"}, {odd, "ev=-2"}});
    job.stack = true;
    ASSERT_TRUE(job.run([](float, std::string_view) { return true; }));
    // Names are judged one by one: the first source keeps its short name, and the second appears
    // with its folder and its bytes unchanged.
    EXPECT_EQ(fake.written->metadata.description, "Merged from 1.CR3, " + odd);
}

TEST(MergeJob, AKindTheTableCannotMakeIsRefusedBeforeReading) {
    for (const auto kind : {em::MergeKind::Hdr, em::MergeKind::Panorama, em::MergeKind::HdrPanorama}) {
        merge_fake::Fake fake;
        auto job = job_of(fake, kind, {0.0, -2.0, 0.0, -2.0});
        // The fake's table is const, so a copy is changed; its other callbacks still record into
        // the same fake.
        auto calls = std::make_shared<em::Calls>(*job.calls);
        // Refuses only the kind under test, so the job must ask about the kind it is going to
        // make.
        calls->available = [kind](em::MergeKind asked) { return asked != kind; };
        job.calls = calls;
        std::vector<Step> log;
        const auto out = run_logged(job, log);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().message, "merging is not available yet");
        // One report is made before the refusal, and no file is loaded after it.
        expect_steps(log, {{0, "Reading photos"}});
        EXPECT_TRUE(fake.loaded.empty());
    }
}

// Uses the real table in place of the fake: load a frame, write it as a DNG, load that again, then
// merge and stitch two copies.
TEST(MergeJob, TheLibrarysTableLoadsWritesMergesAndStitches) {
    const auto library = em::Calls::library();
    for (const auto kind : {em::MergeKind::Hdr, em::MergeKind::Panorama, em::MergeKind::HdrPanorama})
        EXPECT_TRUE(library->available(kind));
    const auto frame = library->load_frame(merge_fake::photo_bytes("ev=-1 w=12 h=4"), std::nullopt, false);
    ASSERT_TRUE(frame) << frame.error().message();
    EXPECT_EQ(frame->image.width(), 12u);
    EXPECT_EQ(frame->exposure, -1.0);
    EXPECT_TRUE(frame->is_raw);
    // The fit size bounds the frame.
    const auto fitted = library->load_frame(merge_fake::photo_bytes("w=40 h=20"), 10, true);
    ASSERT_TRUE(fitted);
    // The longer side is brought to 10 and the ratio kept: 40 × 20 becomes 10 × 5.
    EXPECT_EQ(fitted->image.width(), 10u);
    EXPECT_EQ(fitted->image.height(), 5u);

    const auto dng = library->write_dng(frame->image, frame->color, zorva::base::Orientation::Normal, frame->meta,
                                        zmg::output::SampleFormat::Float16, frame->opcodes, 0);
    ASSERT_TRUE(dng) << dng.error().message();
    const auto again = library->load_frame(*dng, std::nullopt, false);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(again->image.width(), 12u);
    // The exposure has to survive the round trip through the DNG, as a merged file can itself be a
    // source later.
    EXPECT_EQ(again->exposure, -1.0);

    const std::vector<zmg::Frame> two(2, *frame);
    const auto hdr = library->merge_hdr(two, {}, [](std::string_view, float) { return true; });
    ASSERT_TRUE(hdr) << hdr.error().message();
    // Both frames have exposure -1, yet the result is 0 for each: these values are relative
    // between the frames, not absolute.
    EXPECT_EQ(hdr->ev, (std::vector<double>{0, 0}));
    EXPECT_EQ(hdr->image.width(), 12u);
    // Two copies of a smooth gradient have nothing to match.
    const auto pano = library->stitch(two, {}, [](std::string_view, float) { return true; });
    // Failing to find an overlap is the expected outcome here, reported as an error with its text
    // and not as an empty panorama.
    ASSERT_FALSE(pano);
    EXPECT_EQ(pano.error().message(), "the photos don't overlap enough to be stitched");
}

TEST(MergeJob, PreviewLoadsInParallelAndStopsAtTheFirstFailure) {
    merge_fake::Fake fake;
    auto job = job_of(fake, em::MergeKind::Panorama, std::vector<std::optional<double>>(16, 0.0));
    job.preview = em::PREVIEW_SIZE;
    std::map<std::string, std::string> files;
    for (int i = 1; i <= 16; ++i) files["/m/" + std::to_string(i) + ".CR3"] = "w=8 h=6";
    files["/m/5.CR3"] = "damaged";
    job.read = merge_fake::reader(files);
    // Calls the loading step by itself, with the part of the progress bar it may use, so no merge
    // or write is involved.
    const auto frames = job.load({0, 0.25f}, [](float, std::string_view) { return true; }, true);
    ASSERT_FALSE(frames);
    // Fifteen files are good and loads may overlap, but the error must name the bad one.
    EXPECT_EQ(frames.error().message, "/m/5.CR3: could not read a photo: unrecognised image format");

    // A width of its own marks photo 5, so a frame put in the wrong place shows up in the loop
    // below.
    files["/m/5.CR3"] = "w=5 h=6";
    job.read = merge_fake::reader(files);
    const auto all = job.load({0, 0.25f}, [](float, std::string_view) { return true; }, true);
    ASSERT_TRUE(all) << all.error();
    ASSERT_EQ(all->size(), 16u);
    // Source order whatever the order of loading.
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ((*all)[i].image.width(), i == 4 ? 5u : 8u) << i;
}

TEST(MergeJob, BracketDetection) {
    const struct {
        const char* name;
        std::vector<std::optional<double>> evs;
        // Nothing found is an empty optional, not 0, which elsewhere asks for detection.
        std::optional<std::uint64_t> want;
    } cases[] = {
        {"two_threes", {0.0, -2.0, 2.0, 0.0, -2.0, 2.0}, 3},
        {"pairs", {0.0, -1.0, 0.0, -1.0}, 2},
        {"pairs_within_a_fifth", {0.0, -1.0, 0.19, -0.81, -0.1, -1.1}, 2},
        {"a_fifth_apart_breaks_the_period", {0.0, -1.0, 0.2, -1.0}, std::nullopt},
        {"period_of_three_not_two", {0.0, -2.0, 2.0, 0.0, -2.0, 2.0, 0.0, -2.0, 2.0}, 3},
        {"equal_exposures", {0.0, 0.0, 0.0, 0.0}, std::nullopt},
        {"half_an_ev_is_no_spread", {0.0, 0.5, 0.0, 0.5}, std::nullopt},
        {"five_frames", {0.0, -2.0, 2.0, 0.0, -2.0}, std::nullopt},
        {"three_frames", {0.0, -2.0, 2.0}, std::nullopt},
        {"one_without_exposure", {0.0, -2.0, std::nullopt, -2.0}, std::nullopt},
        {"no_pattern", {0.0, -2.0, 1.0, 3.0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(em::detect_bracket_of(c.evs), c.want);
    }
}

TEST(MergeJob, MemoryFit) {
    // 64-bit, so that 16 * GIB does not overflow; 3 * GIB / 2 multiplies first and gives exactly
    // 1.5 GiB.
    constexpr std::uint64_t GIB = 1ull << 30;
    // Usable memory is three quarters of the RAM less the budget, and inputs take 12 bytes a
    // pixel. With 600 million pixels, 7.2 GB goes to inputs and (11.27 − 7.2) GB / 36 ≈ 113
    // million is the smaller bound. 2 GiB leaves 1.5 − 1.5 = 0, so the floor of 40 applies. A
    // budget above the RAM must end at that floor too, not wrap round as an unsigned difference
    // would.
    const struct {
        const char* name;
        bool known;
        std::uint64_t ram, budget, pixels;
        // The floor of 40 raises the cap, not the request, so an asked 20 stays 20. NaN compares
        // false with everything, so it needs care in a minimum; here it must give the cap.
        double asked;
        double want;
    } cases[] = {
        // usable = 12 GiB − 1.5 GiB; min((usable − 1.2 GB) / 36, usable / 68) ≈ 165.8 million.
        {"sixteen_gib", true, 16 * GIB, 3 * GIB / 2, 100'000'000, 512, 11274289152.0 / 68 / 1e6},
        {"asked_below_the_cap", true, 16 * GIB, 3 * GIB / 2, 100'000'000, 20, 20},
        {"not_a_number_is_the_cap", true, 16 * GIB, 3 * GIB / 2, 100'000'000, NAN, 11274289152.0 / 68 / 1e6},
        {"inputs_bind", true, 16 * GIB, 3 * GIB / 2, 600'000'000, 512, (11274289152.0 - 7.2e9) / 36 / 1e6},
        {"floor_of_forty", true, 2 * GIB, 3 * GIB / 2, 100'000'000, 512, 40},
        {"budget_above_ram", true, GIB, 2 * GIB, 0, 512, 40},
        {"unknown_ram_is_six_gib", false, 0, 3 * GIB / 2, 0, 512, (6442450944.0 - 1610612736.0) / 68 / 1e6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        em::PanoOptions options;
        options.max_megapixels = c.asked;
        options.boundary_warp = 30;
        options.auto_crop = true;
        const auto fitted = em::fit_in_memory(options, c.known, c.ram, c.budget, c.pixels);
        EXPECT_NEAR(fitted.max_megapixels, c.want, 1e-6);
        // The fit may change max_megapixels only; the other options come back as they were given.
        EXPECT_EQ(fitted.boundary_warp, 30);
        EXPECT_TRUE(fitted.auto_crop);
    }
    em::PanoOptions asked;
    // The default request is at least as large as the cap, so the cap of about 165.8 comes out.
    EXPECT_NEAR(em::fit_in_memory(asked, true, 16 * GIB, 3 * GIB / 2, 100'000'000).max_megapixels, 165.8, 0.05);
}

// `limit` says why the 1-megapixel image is smaller than the native size. At 99 percent it counts
// as full size and the limit is null; at 90 percent it is named. "asked" means the requested cap
// was reached (1 of a native 2), "memory" that the cap in use fell below the request (0.9 against
// 512). With neither cap reached, as in the last case, "size" remains.
TEST(MergeJob, PanoramaReportAndItsLimit) {
    const struct {
        const char* name;
        double native, asked, used;
        Json limit;
    } cases[] = {
        {"ninety_nine_percent", 1 / 0.99, 512, 512, nullptr},
        {"size", 1 / 0.9, 512, 512, "size"},
        {"asked", 2, 1, 1, "asked"},
        {"memory", 2, 512, 0.9, "memory"},
        {"asked_at_most_is_size", 10, 512, 512, "size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        em::PanoResult r;
        r.image = zorva::raster::RgbImage::zeroed(1000, 1000);  // 1 megapixel
        r.native_megapixels = c.native;
        r.used = {0, 2, 5};
        r.crop = zmg::CropBox{0.1, 0.2, 0.7, 0.6};
        r.gains = {1.0, 1.1};
        r.fov = {180, 60};
        r.rms_px = 0.7;
        r.projection = zmg::Projection::Spherical;
        // Ids start at 11, so a report that gave indices or positions in place of photo ids would
        // not match.
        const std::pair<zm::PhotoId, std::string> sources[] = {{zm::PhotoId{11}, "a"}, {zm::PhotoId{12}, "b"},
                                                               {zm::PhotoId{13}, "c"}};
        const auto info = em::pano_info(r, sources, c.asked, c.used);
        EXPECT_EQ(info["limit"], c.limit);
        EXPECT_EQ(info["used"], zorva::json::parse_text("[11, 13]"));  // index 5 lies beyond the sources
        EXPECT_EQ(info["megapixels"], 1.0);
        EXPECT_EQ(info["projection"], "spherical");
        EXPECT_EQ(info["crop"], zorva::json::parse_text("[0.1, 0.2, 0.7, 0.6]"));
        EXPECT_EQ(info["fov"], zorva::json::parse_text("[180.0, 60.0]"));
        EXPECT_EQ(info["gains"], zorva::json::parse_text("[1.0, 1.1]"));
        EXPECT_EQ(info["rmsPx"], 0.7);
    }
}

TEST(MergeJob, PanoramaIsHeldToMemoryAndKeepsTheStitchersCrop) {
    merge_fake::Fake fake;
    fake.crop = zmg::CropBox{0.05, 0.1, 0.9, 0.8};
    auto job = job_of(fake, em::MergeKind::Panorama, {0.0, 0.0});
    // Below the floor of 40, so the request passes unchanged whatever memory the test machine has.
    job.options.pano.max_megapixels = 20;
    job.options.pano.projection = zmg::Projection::Perspective;
    const auto out = job.run([](float, std::string_view) { return true; });
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(fake.stitched.size(), 1u);
    EXPECT_EQ(fake.stitched[0].max_megapixels, 20);  // memory allows at least 40
    EXPECT_EQ(fake.stitched[0].projection, zmg::Projection::Perspective);
    // The crop goes out twice, as a value for the caller and as numbers in the report, and both
    // must be the stitcher's own.
    EXPECT_EQ(out->crop, fake.crop);
    EXPECT_EQ(out->report["crop"], zorva::json::parse_text("[0.05, 0.1, 0.9, 0.8]"));
    // The fake reports the output's own size as native, so nothing was lost and no limit is named.
    EXPECT_EQ(out->report["limit"], nullptr);
}

// Only the last extension is dropped, so a.b.jpg keeps "a.b". A bare file name gets no folder, a
// path without a stem falls back to "Merge", and a byte that is no UTF-8 becomes the replacement
// character, EF BF BD.
TEST(MergeJob, OutputNames) {
    const struct {
        const char* name;
        const char* first;
        em::MergeKind kind;
        std::vector<std::string> want;
    } cases[] = {
        {"hdr", "/p/IMG_0001.CR3", em::MergeKind::Hdr,
         {"/p/IMG_0001-HDR.dng", "/p/IMG_0001-HDR-2.dng", "/p/IMG_0001-HDR-3.dng"}},
        {"panorama", "/p/IMG_0001.CR3", em::MergeKind::Panorama, {"/p/IMG_0001-Pano.dng", "/p/IMG_0001-Pano-2.dng"}},
        {"hdr_panorama", "/p/a.b.jpg", em::MergeKind::HdrPanorama, {"/p/a.b-HDR-Pano.dng", "/p/a.b-HDR-Pano-2.dng"}},
        {"no_folder", "IMG.jpg", em::MergeKind::Hdr, {"IMG-HDR.dng", "IMG-HDR-2.dng"}},
        {"no_stem", "/p/", em::MergeKind::Hdr, {"/p/Merge-HDR.dng"}},
        {"not_text", "/p/bad\xff.jpg", em::MergeKind::Hdr, {"/p/bad\xef\xbf\xbd-HDR.dng"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns a callable that remembers its place: the first call gives the plain name and
        // later ones add -2, -3 and so on.
        auto names = em::output_names(c.first, std::string(em::suffix(c.kind)));
        // Each comparison uses up one name, so the wanted names must stand in the order they are
        // offered.
        for (const auto& want : c.want) EXPECT_EQ(names(), want);
    }
}

}  // namespace
}  // namespace merge_job
