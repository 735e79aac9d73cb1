// Blemish finding on drawn faces opened through the real loaders, under a face detector that
// answers fixed faces: the cap per face, the order kept, small faces, a missing or failing
// detector, and the room for spots.

#include <gtest/gtest.h>

#include <map>

#include "spot_pictures.h"
#include "zorva/json/value_dump.h"

namespace {

using namespace spot_pictures;

// Pixel size of the drawn picture, and the divisor that turns its pixel positions into shares of
// width and height.
constexpr std::uint32_t FACES_W = 2400, FACES_H = 1600;

// Draws one picture with two faces for the whole suite and gives each test its own session on it.
// The face boxes and landmarks come from the drawing step, so a fixed detector can answer with the
// true places and the tests depend on the blemish finder alone.
class BlemishFinding : public ::testing::Test {
protected:
    // Runs once before the first test. The drawing step writes the picture and answers with named
    // lists of numbers in pixels.
    static void SetUpTestSuite() {
        scratch_ = new develop_pictures::Scratch();
        const auto drawn = ask("faces " + scratch_->path("faces.png") + " " + std::to_string(FACES_W) + " " +
                               std::to_string(FACES_H));
        faces_ = new std::vector<fd::Face>();
        for (int f = 0; f < 2; ++f) {
            const auto box = drawn.find("face" + std::to_string(f));
            const auto marks = drawn.find("marks" + std::to_string(f));
            ASSERT_TRUE(box != drawn.end() && marks != drawn.end()) << f;
            fd::Face face;
            // Corners in the order x0, y0, x1, y1, scaled to 0..1: an x of 600 in the 2400 wide
            // picture becomes 0.25.
            face.box = {box->second[0] / FACES_W, box->second[1] / FACES_H, box->second[2] / FACES_W,
                        box->second[3] / FACES_H};
            // Five points stored as x, y pairs, so point i is at 2i and 2i + 1 of ten numbers.
            for (std::size_t i = 0; i < 5; ++i)
                face.landmarks[i] = {marks->second[2 * i] / FACES_W, marks->second[2 * i + 1] / FACES_H};
            // Above the 0.6 score threshold that the finder hands to the detector.
            face.score = 0.9f;
            faces_->push_back(face);
        }
    }
    static void TearDownTestSuite() {
        delete scratch_;
        delete faces_;
    }

    static const std::vector<fd::Face>& faces() { return *faces_; }

    // The faces photo as photo 1 holding `spots`; the detector answering `answered`.
    static Session faces_session(std::optional<std::vector<fd::Face>> answered, std::vector<ds::Spot> spots = {}) {
        auto s = develop_pictures::session_with(scratch_->path("faces.png"), FACES_W, FACES_H);
        // No value and an empty list differ: without a value no detector is set, while an empty
        // list gives one that looks and finds no face.
        if (answered) s.faces.detector = std::make_shared<FixedFaces>(*answered);
        if (!spots.empty()) {
            auto doc = develop_samples::doc(s, 1);
            doc.spots = std::move(spots);
            // Written straight to the catalog and not through a command, so the spots are simply
            // the state a test starts from.
            EXPECT_TRUE(s.library.catalog.apply(
                zorva::catalog::ops::SetDevelop{zm::PhotoId{1}, zm::SharedSettings(std::move(doc))}));
        }
        return s;
    }

    // The faces of the reply's finds, in order.
    static std::vector<std::size_t> faces_of(const json& reply) {
        std::vector<std::size_t> out;
        for (const auto& find : reply["spots"]) out.push_back(find["face"].get<std::size_t>());
        return out;
    }

private:
    static inline develop_pictures::Scratch* scratch_ = nullptr;
    static inline std::vector<fd::Face>* faces_ = nullptr;
};

// Takes the full list once with adding turned off, then checks that each cap yields the front part
// of each face's finds. The last part lets the command add spots and compares them with its reply.
TEST_F(BlemishFinding, TheCapPerFaceKeepsTheStrongestInOrder) {
    auto s = faces_session(faces());
    const auto all = ok(s, "spot.findBlemishes", {{"maxPerFace", 20}, {"add", false}});
    EXPECT_EQ(all["faces"], 2);
    // The finder gives a face at most six; the second face's three all come.
    EXPECT_EQ(faces_of(all), (std::vector<std::size_t>{0, 0, 0, 0, 0, 0, 1, 1, 1})) << zorva::json::dump_text(all);
    for (const auto& find : all["spots"]) {
        // The four fields are x, y, size and face.
        ASSERT_EQ(find.size(), 4u);
        EXPECT_TRUE(find["face"].is_number_integer());
    }
    // Cuts the full list down to the first n finds of one face. The face is compared first, so
    // seen counts that face's finds and no others.
    const auto first_of = [&](std::size_t face, std::size_t n) {
        json out = json::array();
        std::size_t seen = 0;
        for (const auto& find : all["spots"])
            if (find["face"] == face && seen++ < n) out.push_back(find);
        return out;
    };
    // The two numbers are the finds expected for each face. A fraction is cut off, so 2.9 keeps 2;
    // zero and negative caps still keep 1; a missing or text value falls back to 6. The second
    // face has three finds in all, so a cap of 6 leaves it at 3.
    const struct {
        const char* name;
        json max_per_face;
        std::size_t first, second;
    } rows[] = {
        {"zero_keeps_one", 0, 1, 1},
        {"two_point_nine_keeps_two", 2.9, 2, 2},
        {"six", 6, 6, 3},
        {"fifty_is_twenty", 50, 6, 3},
        {"negative_keeps_one", -3, 1, 1},
        {"missing_is_six", nullptr, 6, 3},
        {"a_text_is_six", "1", 6, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        json params = {{"add", false}};
        // A null in the table means the parameter is left out, not sent as null.
        if (!r.max_per_face.is_null()) params["maxPerFace"] = r.max_per_face;
        const auto reply = ok(s, "spot.findBlemishes", params);
        json want = first_of(0, r.first);
        for (const auto& find : first_of(1, r.second)) want.push_back(find);
        EXPECT_EQ(reply["spots"], want);
        EXPECT_EQ(reply["added"], 0);
        // With adding turned off the command must leave nothing to undo.
        EXPECT_TRUE(s.library.stacks.undo.empty());
    }

    // Adding: one heal spot for each kept find, each with a source, as one step.
    const auto added = ok(s, "spot.findBlemishes", {{"maxPerFace", 2}});
    // Two finds from each of the two faces.
    EXPECT_EQ(added["added"], 4);
    ASSERT_EQ(spots_of(s).size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& spot = spots_of(s)[i];
        EXPECT_EQ(spot.mode, ds::SpotMode::Heal);
        EXPECT_EQ(spot.points[0].x, added["spots"][i]["x"].get<double>());
        EXPECT_EQ(spot.points[0].y, added["spots"][i]["y"].get<double>());
        // A spot's size is held within 0.001 to 0.25, so a find outside that range is added with
        // the nearest limit.
        EXPECT_DOUBLE_EQ(spot.size, std::clamp(added["spots"][i]["size"].get<double>(), 0.001, 0.25));
        EXPECT_EQ(spot.feather, 50);
        EXPECT_EQ(spot.opacity, 100);
        EXPECT_TRUE(spot.source_offset);
    }
    // All four spots share one undo step, and none of them is left as the active spot.
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(develop_samples::last_label(s), "Find Blemishes");
    EXPECT_EQ(s.library.active_spot, std::nullopt);
}

TEST_F(BlemishFinding, WhatTheDetectorIsAsked) {
    auto s = faces_session(faces());
    // The session holds the detector by its general type; the cast gives access to the record of
    // what it was asked.
    const auto detector = std::static_pointer_cast<const FixedFaces>(s.faces.detector);
    ok(s, "spot.findBlemishes", {{"add", false}});
    // One command makes one search, and front() below needs the record to hold an entry.
    ASSERT_EQ(detector->asked->size(), 1u);
    const auto& asked = detector->asked->front();
    // The render fitted into 1600 × 1600, three bytes a pixel.
    EXPECT_EQ(asked.width, 1600u);
    // The 2400 × 1600 picture is scaled by 2/3, and 1066.67 rounds to 1067.
    EXPECT_EQ(asked.height, 1067u);
    EXPECT_EQ(asked.bytes, std::size_t{1600} * 1067 * 3);
    EXPECT_EQ(asked.options.max_faces, 200u);
    EXPECT_FLOAT_EQ(asked.options.score_threshold, 0.6f);
    EXPECT_FLOAT_EQ(asked.options.overlap_threshold, 0.3f);
}

// Both rows succeed with no spots and no undo step. The narrow face is still counted in the reply,
// so being too small for the finder doesn't hide it.
TEST_F(BlemishFinding, FacesThatGiveNothing) {
    // A face 150 pixels wide in the render, over the dotted cheeks of the first face.
    auto narrow = faces()[0];
    // 150 pixels of the 1600 wide render is a share of 0.09375. The left edge and the height stay
    // as they were.
    const double w = 150.0 / 1600;
    narrow.box.x1 = narrow.box.x0 + w;
    const struct {
        const char* name;
        std::vector<fd::Face> faces;
        std::size_t found_faces;
    } rows[] = {
        {"no_face", {}, 0},
        {"a_narrow_face", {narrow}, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto s = faces_session(r.faces);
        EXPECT_EQ(ok(s, "spot.findBlemishes", json::object()),
                  (json{{"faces", r.found_faces}, {"spots", json::array()}, {"added", 0}}));
        EXPECT_TRUE(s.library.stacks.undo.empty());
        EXPECT_TRUE(spots_of(s).empty());
    }
}

// The missing detector has to be noticed before the photo is loaded, as loading would be wasted
// work. Further down come detectors that can't be loaded or that fail during the search; each
// passes its own reason on to the user.
TEST_F(BlemishFinding, WithoutADetectorNothingIsRendered) {
    auto s = faces_session(std::nullopt);
    const zorva_test::TempDir models;  // holds no detector
    // Points the session at an empty folder, so a detector installed on the machine can't be
    // picked up.
    s.face_models_dir = models.path();
    // Has to be set up before the command, or its loads would go uncounted.
    const auto loads = count_loads(s);
    EXPECT_EQ(fails(s, "spot.findBlemishes", json::object()),
              invalid("spot.findBlemishes",
                      "finding faces needs the YuNet face detector (232 KB, MIT): download it in Settings > Faces"));
    EXPECT_EQ(loads->total(), 0);
    EXPECT_TRUE(s.library.stacks.undo.empty());

    // A detector that failed to load says why; one that fails its search too.
    const fd::NoDetector failed{fd::NoDetector::Why::LoadFailed, "the model file is damaged"};
    EXPECT_EQ(failed.into_error("spot.findBlemishes").message(),
              invalid("spot.findBlemishes", "the model file is damaged"));
    // The test keeps its own pointer to the detector, so the failure can be changed later while
    // the session goes on using the same object.
    auto failing = std::make_shared<FixedFaces>(faces());
    failing->failure = zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid, "the picture is too small"};
    auto f = faces_session(std::nullopt);
    f.faces.detector = failing;
    EXPECT_EQ(fails(f, "spot.findBlemishes", json::object()),
              invalid("spot.findBlemishes", "the picture is too small"));
    EXPECT_TRUE(f.library.stacks.undo.empty());
    EXPECT_TRUE(spots_of(f).empty());
    // A search that ran out of memory says so to the user as a size, not as a bad request.
    failing->failure = zorva::base::ErrorCause{zorva::base::ErrorKind::TooLarge, "not enough memory"};
    // Calls execute directly because the kind of the error matters here as well as its message.
    const auto short_of_memory = f.execute("spot.findBlemishes", json::object());
    ASSERT_FALSE(short_of_memory);
    EXPECT_EQ(short_of_memory.error().kind(), zorva::base::ErrorKind::TooLarge);
    EXPECT_EQ(short_of_memory.error().message(), invalid("spot.findBlemishes", "not enough memory"));
}

// A photo holds at most 1000 spots. With 995 present, the finds that don't fit are left out
// without an error, while the reply still lists all eight.
TEST_F(BlemishFinding, StopsAtTheRoomForSpots) {
    // Five a face on the first and three on the second: eight kept, room for five.
    auto s = faces_session(faces(), spot_row(995));
    const auto before = develop_samples::doc(s, 1);
    const auto reply = ok(s, "spot.findBlemishes", {{"maxPerFace", 5}});
    EXPECT_EQ(reply["spots"].size(), 8u);
    EXPECT_EQ(reply["added"], 5);
    // Stops the test if the count is off, since the loop below reads the spots at 995 to 999.
    ASSERT_EQ(spots_of(s).size(), 1000u);
    // Spots are added in the order of the reply, so the five that fit are the first face's and the
    // second face gets none.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(spots_of(s)[995 + i].points[0].x, reply["spots"][i]["x"].get<double>()) << i;
    // One undo takes back all five and leaves the 995 earlier spots as they were.
    ok(s, "edit.undo", json::object());
    EXPECT_EQ(develop_samples::doc(s, 1), before);
}

}  // namespace
