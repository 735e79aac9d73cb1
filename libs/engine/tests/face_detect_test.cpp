// "faces.detect" through the session with a detector that answers chosen faces: which regions
// stay and which faces are added, the options it hands on, the photos it reports, its one undo
// step, and the sidecar it leaves alone.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "png_file.h"
#include "shared_tools.h"
#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/session.h"
#include "zorva/meta/region.h"

namespace face_detect_tests {
namespace {

namespace fs = std::filesystem;
namespace fd = zorva::engine::cmd::face_detect;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;
using zorva::engine::Session;
using zorva::meta::Region;
using zorva::meta::RegionKind;

constexpr std::string_view DETECT = "faces.detect";

// Answers the same faces for every picture; keeps what it was asked.
class Scripted final : public fd::Detector {
public:
    // Holds the number of bytes and not the span, which only refers to the caller's pixels.
    struct Asked {
        std::uint32_t width, height;
        std::size_t bytes;
        fd::DetectOptions options;
    };
    explicit Scripted(std::vector<fd::Face> faces) : faces_(std::move(faces)) {}

    std::expected<std::vector<fd::Face>, zorva::base::ErrorCause> detect(std::span<const std::uint8_t> rgb,
                                                                          std::uint32_t width, std::uint32_t height,
                                                                          const fd::DetectOptions& options) const override {
        // detect is const, but the record sits behind a shared pointer, whose target may still be
        // changed.
        asked->push_back({width, height, rgb.size(), options});
        return faces_;
    }

    // Shared so that a test can take its own handle on the record before running the command and
    // read it afterwards.
    std::shared_ptr<std::vector<Asked>> asked = std::make_shared<std::vector<Asked>>();

private:
    std::vector<fd::Face> faces_;
};

// The five landmarks are the corners of the box with its centre in the middle place, so each can
// be worked out from the box in an expected answer.
fd::Face face(double x0, double y0, double x1, double y1, float score = 0.9f) {
    fd::Face f;
    f.box = {x0, y0, x1, y1};
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    f.landmarks = {{{x0, y0}, {x1, y0}, {cx, cy}, {x0, y1}, {x1, y1}}};
    f.score = score;
    return f;
}

Region region(double x0, double y0, double x1, double y1, std::optional<std::string> name,
              std::optional<std::string> description) {
    return {{x0, y0, x1, y1}, RegionKind::face(), std::move(name), std::move(description)};
}

// The region a detected face becomes.
Region detected(const fd::Face& f) {
    // The corners go through float because that is the precision the command stores: 0.29 becomes
    // the double nearest to 0.29f, and the exact text made by shown would differ otherwise. The
    // description names the detector and is what a later run goes by when it drops earlier
    // detections.
    return region(static_cast<float>(f.box.x0), static_cast<float>(f.box.y0), static_cast<float>(f.box.x1),
                  static_cast<float>(f.box.y1), std::nullopt, "Detected by YuNet 2023mar");
}

// Photo 1's regions before: a named face, a face read from XMP, an earlier detection by
// another detector, and one whose description only looks like a detection's.
const Region ANN = region(0.0, 0.0, 0.4, 0.4, "Ann", std::nullopt);
// Like FROM_XMP and SHORT it is an unnamed face; only its description, with a detector named after
// "Detected by", makes it one that a new run replaces.
const Region OLD = region(0.6, 0.6, 0.8, 0.8, std::nullopt, "Detected by OtherNet 1");
const Region FROM_XMP = region(0.6, 0.0, 1.0, 0.4, std::nullopt, std::nullopt);
// The same words with no detector after them do not make a detection, so this region stays.
const Region SHORT = region(0.0, 0.6, 0.3, 0.9, std::nullopt, "Detected by");

// What the detector finds: over Ann with IoU 0.3125 (kept out) and 0.275 (added), a face over
// the one added with IoU 0.91 but over Ann with 0.25 (added: new faces are not compared with each
// other), over the XMP region and the look-alike (kept out), and where the earlier detection was
// (added).
const fd::Face OVER_ANN = face(0.0, 0.0, 0.4, 0.125);
// It lies wholly inside Ann's box, so the IoU is the ratio of the areas: 0.4 x 0.11 = 0.044 over
// 0.16 gives 0.275. OVER_ANN has 0.05 over 0.16, or 0.3125, and the two enclose the limit from
// both sides.
const fd::Face NEAR_ANN = face(0.0, 0.29, 0.4, 0.4, 0.8f);
// 0.04 over 0.16 against Ann gives 0.25, and 0.04 over 0.044 against NEAR_ANN gives 0.91.
const fd::Face TWIN = face(0.0, 0.3, 0.4, 0.4, 0.75f);
const fd::Face OVER_XMP = face(0.6, 0.0, 1.0, 0.4);
const fd::Face OVER_SHORT = face(0.0, 0.6, 0.3, 0.9);
// The same box as OLD. It is added because the earlier detection is out of the way before covered
// faces are looked for; compared against OLD it would have been kept out.
const fd::Face OVER_OLD = face(0.6, 0.6, 0.8, 0.8, 0.7f);
const std::vector<fd::Face> FOUND = {OVER_ANN, NEAR_ANN, TWIN, OVER_XMP, OVER_SHORT, OVER_OLD};

const std::vector<Region> BEFORE = {ANN, OLD, FROM_XMP, SHORT};
// The regions that stay keep their order, and the new ones follow in the order the detector gave
// them.
const std::vector<Region> REPLACED = {ANN, FROM_XMP, SHORT, detected(NEAR_ANN), detected(TWIN), detected(OVER_OLD)};

zm::Photo demo_photo(std::uint64_t id, std::uint32_t scene) {
    return zm::Photo::create(zm::PhotoId{id}, zm::Source::demo(scene), "demo.jpg", "JPG", 600, 400,
                             "2026-09-28T09:30:00");
}

// Photos 1 to 3 render; photo 9 cannot (no decoder for its scene). Photo 1 is selected.
Session session_finding(std::vector<fd::Face> found) {
    Session s;
    for (std::uint64_t id : {1, 2, 3}) samples::add(s, demo_photo(id, 3));
    samples::add(s, demo_photo(9, 99));
    // A copy is changed and applied straight to the catalog. This leaves the undo stack empty, so
    // the tests can count the command's own steps from zero.
    auto meta = s.library.catalog.find_photo(zm::PhotoId{1})->meta;
    meta.regions = BEFORE;
    EXPECT_TRUE(s.library.catalog.apply(zo::SetMeta{zm::PhotoId{1}, meta}));
    // The command refuses to run with nothing selected, even when it is given ids, so each session
    // starts with a selection.
    s.library.view.selection = {zm::PhotoId{1}};
    s.library.view.active = zm::PhotoId{1};
    s.faces.detector = std::make_shared<Scripted>(std::move(found));
    return s;
}

// Regions as readable lines: kind, name, description and corners (shortest exact text).
std::vector<std::string> shown(const std::vector<Region>& regions) {
    std::vector<std::string> out;
    for (const auto& r : regions)
        out.push_back(fmt::format("{} {} {} [{} {} {} {}]", static_cast<int>(r.kind.tag()), r.name.value_or("-"),
                                  r.description.value_or("-"), r.rect.x0, r.rect.y0, r.rect.x1, r.rect.y1));
    return out;
}

std::vector<std::string> regions_of(const Session& s, std::uint64_t id) {
    // The photo must be in the catalog, as the result of the lookup is used directly.
    return shown(s.library.catalog.find_photo(zm::PhotoId{id})->meta.regions);
}

// The photo entries as {id, faces count} or {id, error}.
json entries_of(const json& photos) {
    // The faces are cut down to their number here; their contents are checked in the test on how
    // faces are reported.
    json out = json::array();
    for (const auto& p : photos) {
        if (p.contains("error")) out.push_back({{"id", p["id"]}, {"error", p["error"]}});
        else out.push_back({{"id", p["id"]}, {"faces", p["faces"].size()}});
    }
    return out;
}

// Options of the wrong type, and a maxFaces that is negative or fractional, give way to the
// defaults of 200, 0.6 and 0.3. Numbers that are merely out of range, such as a score of -3 or a
// maxFaces of 50000, are handed on as they are. An empty id list means no photos and does not fall
// back on the selection, and a photo that fails to render gets an error entry while the others are
// still changed.
TEST(FaceDetect, RegionsOptionsAndEntries) {
    const fd::DetectOptions defaults;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        json params;
        std::vector<fd::Face> found;
        std::string error;  // the command's failure; empty when it succeeds
        bool applied;
        std::vector<Region> after;  // photo 1's regions
        // Left null in the rows that expect a failure, as there is no answer to compare then.
        json entries;
        // Compared with each call the detector received; rows where it is never called leave this
        // unused.
        fd::DetectOptions asked;
        bool selected = true;
    } rows[] = {
        {"earlier detections replaced, covered faces left out", json::object(), FOUND, "", true, REPLACED,
         {{{"id", 1}, {"faces", 6}}}, defaults},
        {"apply false only reports", {{"apply", false}}, FOUND, "", false, BEFORE, {{{"id", 1}, {"faces", 6}}},
         defaults},
        {"apply that is no boolean applies", {{"apply", "no"}}, FOUND, "", true, REPLACED,
         {{{"id", 1}, {"faces", 6}}}, defaults},
        {"no faces still drops earlier detections", json::object(), {}, "", true, {ANN, FROM_XMP, SHORT},
         {{{"id", 1}, {"faces", 0}}}, defaults},
        {"an empty id list does nothing", {{"ids", json::array()}}, FOUND, "", false, BEFORE, json::array(),
         defaults},
        {"a failing render among three", {{"ids", {2, 9, 1}}}, FOUND, "", true, REPLACED,
         {{{"id", 2}, {"faces", 6}}, {{"id", 9}, {"error", "no decoder available for demo:99"}}, {{"id", 1}, {"faces", 6}}},
         defaults},
        {"a photo the catalog lacks", {{"id", 42}}, FOUND, "", false, BEFORE,
         {{{"id", 42}, {"error", "no such photo"}}}, defaults},
        {"maxFaces below zero", {{"maxFaces", -1}}, FOUND, "", true, REPLACED, {{{"id", 1}, {"faces", 6}}}, defaults},
        {"maxFaces with a fraction", {{"maxFaces", 2.5}}, FOUND, "", true, REPLACED, {{{"id", 1}, {"faces", 6}}},
         defaults},
        {"maxFaces above the detector's cap is the detector's to cap", {{"maxFaces", 50000}}, FOUND, "", true,
         REPLACED, {{{"id", 1}, {"faces", 6}}}, {50000, 0.6f, 0.3f}},
        {"every option given", {{"maxFaces", 7}, {"score", 0.8}, {"nmsIou", 1}}, FOUND, "", true, REPLACED,
         {{{"id", 1}, {"faces", 6}}}, {7, 0.8f, 1.0f}},
        {"a negative score is the detector's to clamp", {{"score", -3}}, FOUND, "", true, REPLACED,
         {{{"id", 1}, {"faces", 6}}}, {200, -3.0f, 0.3f}},
        {"thresholds that are no numbers", {{"score", "high"}, {"nmsIou", nullptr}}, FOUND, "", true, REPLACED,
         {{{"id", 1}, {"faces", 6}}}, defaults},
        {"ids that are no photo ids", {{"ids", "x"}}, FOUND,
         "invalid parameters for `faces.detect`: `ids` must be photo ids (whole numbers)", false, BEFORE, nullptr,
         defaults},
        {"nothing selected refuses even given ids", {{"ids", {1}}}, FOUND,
         "command `faces.detect` is not available right now: no photos selected", false, BEFORE, nullptr, defaults,
         false},
        {"a face the catalog refuses applies nothing", json::object(), {face(nan, 0.1, 0.2, 0.3)},
         "invalid: the change holds a number that isn't finite (NaN or infinity), so it can't be saved", false, BEFORE, nullptr, defaults},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Session s = session_finding(r.found);
        if (!r.selected) {
            s.library.view.selection.clear();
            s.library.view.active.reset();
        }
        // Taken before the command runs. The cast is needed because the session knows the detector
        // only by its base class.
        const auto asked = std::static_pointer_cast<const Scripted>(s.faces.detector)->asked;
        const auto out = s.execute(DETECT, r.params);
        // Checked ahead of the branch on failure, so that refused calls are also shown to leave
        // photo 1 as it was. In the row with the NaN box even OLD is still there: the change is
        // applied whole or not at all.
        EXPECT_EQ(regions_of(s, 1), shown(r.after));
        // One step even in the row where photos 2 and 1 both change.
        EXPECT_EQ(s.library.stacks.undo.size(), r.applied ? 1u : 0u);
        if (r.applied) EXPECT_EQ(s.library.stacks.undo.back().label, "Detect Faces");
        if (!r.error.empty()) {
            ASSERT_FALSE(out);
            EXPECT_EQ(out.error().message(), r.error);
            continue;
        }
        ASSERT_TRUE(out) << out.error().message();
        EXPECT_EQ((*out)["applied"], r.applied);
        EXPECT_EQ((*out)["detector"], "YuNet 2023mar");
        // The time taken differs from run to run, so only its type can be checked.
        EXPECT_TRUE((*out)["ms"].is_number_float());
        EXPECT_EQ(entries_of((*out)["photos"]), r.entries);
        for (const auto& a : *asked) {
            EXPECT_EQ(a.options.max_faces, r.asked.max_faces);
            EXPECT_EQ(a.options.score_threshold, r.asked.score_threshold);
            EXPECT_EQ(a.options.overlap_threshold, r.asked.overlap_threshold);
        }
    }
}

TEST(FaceDetect, FacesAreReportedAsTheDetectorGaveThemOnTheUneditedPicture) {
    const float inf = std::numeric_limits<float>::infinity();
    fd::Face odd = face(0.1, 0.2, 0.3, 0.4, 0.65f);
    // An infinite landmark does not hinder the command, since a region takes only the box; a NaN
    // in the box does, as the table above shows. In the answer it becomes null.
    odd.landmarks[2] = {inf, 0.5};
    Session s = session_finding({odd});
    // Turned and cropped: the detector still sees the stored picture, fitted into 1280 pixels.
    auto doc = *s.library.catalog.find_photo(zm::PhotoId{1})->develop;
    // Either edit would show in the size the detector is given: a quarter turn would make the
    // picture taller than wide, and the crop would change its proportions.
    doc.orientation = zorva::geom::Orientation::Rotate90;
    doc.crop.geometry.rect = {0.2, 0.2, 0.5, 0.9};
    ASSERT_TRUE(s.library.catalog.apply(zo::SetDevelop{zm::PhotoId{1}, zm::SharedSettings(doc), "Crop", {}}));

    const auto out = s.execute(DETECT, json::object());
    ASSERT_TRUE(out) << out.error().message();
    const auto asked = std::static_pointer_cast<const Scripted>(s.faces.detector)->asked;
    ASSERT_EQ(asked->size(), 1u);
    EXPECT_EQ((*asked)[0].width, 1280u);
    EXPECT_EQ((*asked)[0].height, 854u);
    // Three bytes a pixel with no padding between rows.
    EXPECT_EQ((*asked)[0].bytes, std::size_t{1280} * 854 * 3);

    // Answers carry float precision: 0.1 is reported as the double nearest to 0.1f, so the plain
    // double would not compare equal.
    const auto f = [](double v) { return json(static_cast<float>(v)); };
    const json expected = {{"rect", {{"x0", f(0.1)}, {"y0", f(0.2)}, {"x1", f(0.3)}, {"y1", f(0.4)}}},
                           {"score", 0.65f},
                           {"landmarks", {{f(0.1), f(0.2)}, {f(0.3), f(0.2)}, {nullptr, f(0.5)}, {f(0.1), f(0.4)},
                                          {f(0.3), f(0.4)}}}};
    EXPECT_EQ((*out)["photos"], json::array({{{"id", 1}, {"faces", {expected}}}}));
    // JSON numbers compare equal whether signed or unsigned, so the comparison above would not
    // notice a change of type.
    EXPECT_TRUE((*out)["photos"][0]["id"].is_number_unsigned());
    // The face lies inside Ann's box with an IoU of 0.04 over 0.16, or 0.25, which is low enough
    // for it to be added at the end.
    EXPECT_EQ(regions_of(s, 1).back(), shown({region(0.1f, 0.2f, 0.3f, 0.4f, std::nullopt, "Detected by YuNet 2023mar")})[0]);
}

TEST(FaceDetect, OneUndoStepForAllPhotos) {
    Session s = session_finding({NEAR_ANN, OVER_OLD});
    const auto out = s.execute(DETECT, {{"ids", {1, 2, 3}}});
    ASSERT_TRUE(out) << out.error().message();
    // Photos 2 and 3 start without regions, so they end up with just the two detections.
    const std::vector<Region> added = {detected(NEAR_ANN), detected(OVER_OLD)};
    // Used after the command and again after redo, so both have to lead to the very same regions
    // in the same order.
    const auto detected_state = [&] {
        EXPECT_EQ(regions_of(s, 1), shown({ANN, FROM_XMP, SHORT, detected(NEAR_ANN), detected(OVER_OLD)}));
        EXPECT_EQ(regions_of(s, 2), shown(added));
        EXPECT_EQ(regions_of(s, 3), shown(added));
    };
    detected_state();
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    ASSERT_TRUE(s.execute("edit.undo", json::object()));
    // Undo also brings back the dropped earlier detection, in its old place.
    EXPECT_EQ(regions_of(s, 1), shown(BEFORE));
    EXPECT_TRUE(regions_of(s, 2).empty());
    EXPECT_TRUE(regions_of(s, 3).empty());
    ASSERT_TRUE(s.execute("edit.redo", json::object()));
    detected_state();
}

TEST(FaceDetect, TheSidecarIsLeftAloneWithAutomaticXmpOn) {
    zorva_test::TempDir dir;
    const fs::path photo = dir.path() / "IMG_1.png";
    zorva_test::Rgba8Picture picture{64, 48, std::vector<std::uint8_t>(64 * 48 * 4, 128)};
    ASSERT_TRUE(zorva_test::write_png(photo, picture));
    Session s = Session().with_fs();
    s.library.prefs.auto_xmp = true;
    samples::add(s, zm::Photo::create(zm::PhotoId{1}, zm::Source::file(photo.string()), "IMG_1.png", "PNG", 64, 48,
                                      "2026-09-28T09:30:00"));
    s.library.view.selection = {zm::PhotoId{1}};
    s.library.view.active = zm::PhotoId{1};
    s.faces.detector = std::make_shared<Scripted>(std::vector<fd::Face>{NEAR_ANN});
    // The rating makes the session write the sidecar. This shows that automatic writing works
    // here; without it, an unchanged file later on would prove nothing.
    ASSERT_TRUE(s.execute("photo.rate", {{"rating", 3}}));
    const fs::path sidecar = dir.path() / "IMG_1.xmp";
    ASSERT_TRUE(fs::exists(sidecar));
    // Kept as full text, so that any rewrite with other contents would show.
    const std::string before = zorva_test::read_text(sidecar);

    const auto out = s.execute(DETECT, json::object());
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ((*out)["applied"], true);
    // The detection did reach the catalog, so the unchanged sidecar is not just the result of a
    // command that did nothing.
    EXPECT_EQ(regions_of(s, 1).size(), 1u);
    EXPECT_EQ(zorva_test::read_text(sidecar), before);
    // The flag must not stay set once the command is over.
    EXPECT_FALSE(s.skip_sidecar);
}

}  // namespace
}  // namespace face_detect_tests
