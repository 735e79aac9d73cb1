// The face detector on make_nets.py's YuNet-shaped networks: its input, outputs and faces
// against numpy transcriptions and OpenCV, the decoding's edge cases on hand-made outputs,
// picture refusals and load refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel_files.h"
#include "zorva/faces/yunet/yunet.h"

namespace {

using namespace zorva_faces_test;
namespace yn = zorva::faces::yunet;
namespace net = zorva::faces::net;
using yn::Face;

// The largest magnitude, or 0 for an empty vector. A NaN is passed over, because std::max keeps
// its first argument when the comparison is false.
float largest(const std::vector<float>& v) {
    float m = 0;
    for (const float x : v) m = std::max(m, std::abs(x));
    return m;
}

// The tolerance is one absolute figure scaled by the largest wanted value, not by each value, so
// entries near zero are not held to an impossibly small error. If all wanted values are 0, the
// match must be exact. A fatal failure here leaves only this helper; the calling test goes on.
void expect_within(const std::vector<float>& got, const std::vector<float>& want, float relative) {
    ASSERT_EQ(got.size(), want.size());
    const float tolerance = relative * largest(want);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], tolerance) << "value " << i;
}

yn::Detector detector(const std::string& path) {
    auto d = yn::Detector::make(file_bytes(path));
    EXPECT_TRUE(d.has_value()) << path << ": " << (d ? "" : d.error().message());
    return std::move(*d);
}

// Faces are compared index by index, so their order is part of what is checked. Coordinates are
// fractions of the picture, which lets one absolute tolerance serve for scores, boxes and
// landmarks alike.
void expect_faces(const std::vector<Face>& got, const nlohmann::json& want, float tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& w = want[i];
        EXPECT_NEAR(got[i].score, w["score"].get<float>(), tolerance);
        const float rect[4] = {got[i].rect.x0, got[i].rect.y0, got[i].rect.x1, got[i].rect.y1};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(rect[k], w["rect"][k].get<float>(), tolerance) << k;
        for (int j = 0; j < 5; ++j) {
            EXPECT_NEAR(got[i].landmarks[j].x, w["landmarks"][j][0].get<float>(), tolerance) << j;
            EXPECT_NEAR(got[i].landmarks[j].y, w["landmarks"][j][1].get<float>(), tolerance) << j;
        }
    }
}

// Each stage is compared on its own, with reference values as its input, before the whole chain is
// run. A failure then points at the stage that differs: resize, network or decoding.
TEST(Detector, MatchesNumpyAndOpenCv) {
    static const ScriptCases cases("../py/detector_ref.py");
    for (const auto& row : cases.rows()) {
        SCOPED_TRACE(row["input"].get<std::string>());
        const yn::Detector d = detector(row["model"]);
        const std::size_t side = row["side"], width = row["width"], height = row["height"];
        ASSERT_EQ(d.side(), side);
        const auto picture = file_bytes(row["picture"]);

        // The input, against the numpy resize (area or linear weights).
        const auto boxed = yn::letterbox(picture, width, height, side);
        ASSERT_TRUE(boxed.has_value()) << boxed.error().message();
        // The scale must be equal to the last bit, unlike the resized pixels, which may differ by
        // rounding.
        EXPECT_EQ(boxed->scale, row["scale"].get<float>());
        // The network is run on this reference input and not on `boxed`, so that small resize
        // differences do not count against the heads.
        const std::vector<float> want_input = floats_file(row["input"]);
        expect_within(boxed->input.data(), want_input, 1e-5f);

        // The heads on the reference input, against numpy and OpenCV.
        auto outputs = d.network().run(tensor({1, 3, side, side}, want_input));
        ASSERT_TRUE(outputs.has_value()) << outputs.error().message();
        // Collects numpy's values under the network's names and shapes, so that decode can be
        // tested without the network's rounding.
        net::Outputs reference;
        for (const auto& [name, got] : *outputs) {
            SCOPED_TRACE(name);
            expect_within(got.data(), floats_file(row["numpy"][name]), 1e-5f);
            // OpenCV gets ten times the tolerance that numpy does.
            expect_within(got.data(), floats_file(row["opencv"][name]), 1e-4f);
            const auto want = floats_file(row["numpy"][name]);
            reference.emplace_back(name, tensor(got.shape(), want));
        }

        // The faces of the numpy outputs, and of the whole detection.
        for (std::size_t p = 0; p < row["params"].size(); ++p) {
            SCOPED_TRACE(p);
            const auto& ps = row["params"][p];
            // The script lists the parameters in the order of the fields: the most faces to
            // return, the score threshold, then the overlap threshold.
            const yn::DetectParams params{ps[0].get<std::size_t>(), ps[1].get<float>(), ps[2].get<float>()};
            const auto faces = yn::decode(reference, side, boxed->scale, width, height, params);
            ASSERT_TRUE(faces.has_value()) << faces.error().message();
            expect_faces(*faces, row["faces"][p], 1e-6f);
            // The same faces are expected from the picture itself. The tolerance is 1e-3 and not
            // 1e-6, since the errors of resize and network add up here.
            const auto found = d.detect(picture, width, height, params);
            ASSERT_TRUE(found.has_value()) << found.error().message();
            expect_faces(*found, row["faces"][p], 1e-3f);
        }
    }
}

TEST(Detector, Taps) {
    using T = yn::Tap;
    // Shrinking averages by area: from 3 to 2, each output covers 1.5 inputs, so the first takes
    // all of input 0 and half of input 1, giving 1 / 1.5 and 0.5 / 1.5. Enlarging is linear
    // between pixel centres: from 2 to 4, output 1 lies at 1.5 × 0.5 - 0.5 = 0.25, giving 0.75 and
    // 0.25. Positions beyond the first or last centre are held at the edge.
    const struct {
        std::size_t from, to;
        std::vector<T> want;
    } cases[] = {
        {4, 2, {T{{0.5f, 0.5f}, 0}, T{{0.5f, 0.5f}, 2}}},
        {3, 2, {T{{1 / 1.5f, 0.5f / 1.5f}, 0}, T{{0.5f / 1.5f, 1 / 1.5f}, 1}}},
        {3, 3, {T{{1}, 0}, T{{1}, 1}, T{{1}, 2}}},
        {2, 4, {T{{1, 0}, 0}, T{{0.75f, 0.25f}, 0}, T{{0.25f, 0.75f}, 0}, T{{1}, 1}}},
        {1, 3, {T{{1}, 0}, T{{1}, 0}, T{{1}, 0}}},
        {5, 1, {T{{0.2f, 0.2f, 0.2f, 0.2f, 0.2f}, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        const auto got = yn::taps(c.from, c.to);
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, c.want[i].start) << i;
            // The number of weights counts too: at the far edge there is one weight, not a second
            // of 0, so that no input past the end is read.
            ASSERT_EQ(got[i].weights.size(), c.want[i].weights.size()) << i;
            for (std::size_t k = 0; k < got[i].weights.size(); ++k) EXPECT_FLOAT_EQ(got[i].weights[k], c.want[i].weights[k]);
        }
    }
}

// Outputs of a side-64 network (strides 8, 16, 32: 8 × 8, 4 × 4 and 2 × 2 cells) in which every
// cell scores 0 with a box too small to keep, except the cells set.
struct Heads {
    // The constructor sizes the vectors for this value. Changing it afterwards does not resize
    // them.
    std::size_t side = 64;
    std::map<std::string, std::vector<float>> values;

    Heads() {
        for (const std::size_t s : {8, 16, 32}) {
            const std::size_t cells = (side / s) * (side / s);
            values["cls_" + std::to_string(s)].assign(cells, 0.0f);
            values["obj_" + std::to_string(s)].assign(cells, 0.0f);
            auto& box = values["bbox_" + std::to_string(s)];
            // Width and height are stored as logarithms in units of the stride, so -10 gives 8 ×
            // e^-10, about 0.0004 pixels, at stride 8.
            box.assign(4 * cells, -10.0f);
            values["kps_" + std::to_string(s)].assign(10 * cells, 0.0f);
        }
    }
    // A cell scoring `score` (class score², objectness 1) with the box offsets given.
    Heads& cell(std::size_t s, std::size_t k, float cls, float obj, std::array<float, 4> box = {0, 0, 0, 0}) {
        // The score is the square root of class times objectness, so 0.81 with 1 gives 0.9. Cells
        // are numbered row by row: at stride 8, cell 9 is row 1, column 1. The default box is one
        // stride wide and high, centred on the cell's top left corner.
        values["cls_" + std::to_string(s)][k] = cls;
        values["obj_" + std::to_string(s)][k] = obj;
        for (int i = 0; i < 4; ++i) values["bbox_" + std::to_string(s)][4 * k + i] = box[i];
        // Allows chaining, also on a temporary: Heads().cell(...) is copied into its target before
        // the temporary ends.
        return *this;
    }
    net::Outputs outputs() const {
        net::Outputs out;
        // The tensors are flat, so decode has only the names and the value counts to go by, not
        // the shapes a real network would give.
        for (const auto& [name, v] : values) out.emplace_back(name, tensor({v.size()}, v));
        return out;
    }
};

std::vector<float> scores(const std::vector<Face>& faces) {
    std::vector<float> v;
    for (const Face& f : faces) v.push_back(f.score);
    return v;
}

TEST(Detector, DecodingEdgeCases) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Two cells of stride 8 whose boxes (16 × 16 around the cell) overlap by a third.
    const Heads pair = Heads().cell(8, 9, 0.81f, 1.0f, {0, 0, 0.6931472f, 0.6931472f}).cell(8, 10, 0.64f, 1.0f, {0, 0, 0.6931472f, 0.6931472f});
    // In `pair`, 0.6931472 is ln 2, so each box is 8 × 2 = 16 pixels wide. The centres are 8
    // apart, which gives an overlap of 8 × 16 = 128 over a union of 384, or 1/3: above the 0.3
    // that suppresses, below the 0.4 that keeps both. An offset of -1 moves cell 10 one cell left,
    // exactly onto cell 9. NaN and infinite thresholds fall back to defaults, while finite ones
    // out of range are clamped.
    const struct {
        const char* what;
        Heads heads;
        yn::DetectParams params;
        std::vector<float> scores;
    } cases[] = {
        {"score NaN is 0.6", Heads().cell(8, 1, 0.59f * 0.59f, 1).cell(8, 3, 0.61f * 0.61f, 1), {200, nan, 0.3f}, {0.61f}},
        {"score -1 is 0", Heads().cell(8, 1, 0.0001f, 1), {200, -1, 0.3f}, {0.01f}},
        {"score 2 is 1", Heads().cell(8, 1, 1, 1).cell(8, 3, 0.99f, 1), {200, 2, 0.3f}, {1}},
        {"a score at the threshold is kept", Heads().cell(8, 1, 0.25f, 1), {200, 0.5f, 0.3f}, {0.5f}},
        {"nms_iou +inf is 0.3", pair, {200, 0.5f, inf}, {0.9f}},
        {"nms_iou 0.4 keeps both", pair, {200, 0.5f, 0.4f}, {0.9f, 0.8f}},
        // Two cells with the same box: an IoU of exactly 1.
        {"an IoU equal to the threshold does not suppress", Heads().cell(8, 9, 0.81f, 1).cell(8, 10, 0.81f, 1, {-1, 0, 0, 0}),
         {200, 0.5f, 1.0f}, {0.9f, 0.9f}},
        {"identical boxes above it do", Heads().cell(8, 9, 0.81f, 1).cell(8, 10, 0.81f, 1, {-1, 0, 0, 0}),
         {200, 0.5f, 0.99f}, {0.9f}},
        {"a box wholly outside is dropped", Heads().cell(8, 0, 0.81f, 1, {-20, 0, 0, 0}), {200, 0.5f, 0.3f}, {}},
        {"max_faces 0", pair, {0, 0.5f, 0.4f}, {}},
        {"max_faces 1", pair, {1, 0.5f, 0.4f}, {0.9f}},
        {"max_faces 10001 as 10000", pair, {10001, 0.5f, 0.4f}, {0.9f, 0.8f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With a scale of 1 and a picture of 64 × 64, network pixels and picture pixels are the
        // same.
        const auto faces = yn::decode(c.heads.outputs(), 64, 1.0f, 64, 64, c.params);
        ASSERT_TRUE(faces.has_value()) << faces.error().message();
        const auto got = scores(*faces);
        ASSERT_EQ(got.size(), c.scores.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.scores[i], 1e-6f);
    }

    // Equal scores keep stride order, then cell order; landmarks are not clamped.
    Heads ties = Heads().cell(16, 15, 0.49f, 1).cell(8, 40, 0.49f, 1).cell(8, 7, 0.49f, 1).cell(32, 0, 0.49f, 1);
    // Alternates x = -9 and y = 12 for the five landmarks of cell 7, which is row 0, column 7.
    // That gives x = (7 - 9) × 8 / 64 = -0.25 and y = 12 × 8 / 64 = 1.5, both outside the picture.
    for (int i = 0; i < 10; ++i) ties.values["kps_8"][10 * 7 + i] = i % 2 ? 12.0f : -9.0f;
    const auto faces = yn::decode(ties.outputs(), 64, 1.0f, 64, 64, {200, 0.5f, 1.0f});
    ASSERT_TRUE(faces.has_value());
    ASSERT_EQ(faces->size(), 4u);
    // Cells 7 and 40 of stride 8, 15 of 16 and 0 of 32: a box centred on its cell's corner, here
    // clamped at the picture's top or left.
    const float centres[4][2] = {{56, 2}, {2, 40}, {48, 48}, {8, 8}};
    for (int i = 0; i < 4; ++i) {
        // Times 64 turns fractions back into pixels. For cell 7 the box runs from -4 to 4 in y, is
        // clamped to 0 to 4, and so has its middle at 2.
        EXPECT_NEAR(((*faces)[i].rect.x0 + (*faces)[i].rect.x1) / 2 * 64, centres[i][0], 1e-4f) << i;
        EXPECT_NEAR(((*faces)[i].rect.y0 + (*faces)[i].rect.y1) / 2 * 64, centres[i][1], 1e-4f) << i;
    }
    EXPECT_FLOAT_EQ((*faces)[0].landmarks[0].x, -0.25f);
    EXPECT_FLOAT_EQ((*faces)[0].landmarks[0].y, 1.5f);
    // A 32 × 32 box around the origin keeps only its lower right quarter: 16 / 64 = 0.25.
    EXPECT_EQ((*faces)[3].rect, (yn::Rect{0, 0, 0.25f, 0.25f}));

    // Only the first 4000 candidates are considered: on a side of 1280, 6400 stride-8 cells that
    // score 0.9 with boxes too small come before one good stride-32 cell of the same score.
    Heads many;
    many.side = 1280;
    // The vectors are assigned afresh because the constructor made them for a side of 64. Stride 8
    // alone has (1280 / 8)² = 25600 cells, well above the limit of 4000.
    many = [] {
        Heads h;
        h.side = 1280;
        for (const std::size_t s : {8, 16, 32}) {
            const std::size_t cells = (1280 / s) * (1280 / s);
            h.values["cls_" + std::to_string(s)].assign(cells, s == 8 ? 0.81f : 0.0f);
            h.values["obj_" + std::to_string(s)].assign(cells, 1.0f);
            h.values["bbox_" + std::to_string(s)].assign(4 * cells, -10.0f);
            h.values["kps_" + std::to_string(s)].assign(10 * cells, 0.0f);
        }
        return h;
    }();
    // With a tied score, stride order puts this cell behind all those of stride 8, so it falls
    // past the limit and nothing is left.
    many.cell(32, 0, 0.81f, 1);
    const auto capped = yn::decode(many.outputs(), 1280, 1.0f, 1280, 1280, {200, 0.5f, 0.3f});
    ASSERT_TRUE(capped.has_value());
    EXPECT_TRUE(capped->empty());
    // √0.9025 = 0.95 beats the others, so the cell now comes first. This shows that candidates are
    // sorted before the limit is applied.
    many.cell(32, 0, 0.9025f, 1);
    const auto first = yn::decode(many.outputs(), 1280, 1.0f, 1280, 1280, {200, 0.5f, 0.3f});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(scores(*first), std::vector<float>{0.95f});

    // Outputs that do not fit.
    Heads short_16;
    // Leaves 63 values where the 4 × 4 cells need 4 × 16 = 64.
    short_16.values["bbox_16"].pop_back();
    EXPECT_EQ(yn::decode(short_16.outputs(), 64, 1, 64, 64, {}).error().message(),
              "the detector model is not usable: the outputs for stride 16 have the wrong size");
    Heads no_kps;
    no_kps.values.erase("kps_32");
    EXPECT_EQ(yn::decode(no_kps.outputs(), 64, 1, 64, 64, {}).error().message(),
              "the detector model is not usable: the model has no output `kps_32`");
}

TEST(Detector, PicturesAndModelsRefused) {
    static const ScriptCases variants("../py/detector_variants.py");
    const std::string NOT_USABLE = "the detector model is not usable: ";
    const std::string NOT_SQUARE = NOT_USABLE + "the model's input is not a fixed square image [1, 3, N, N] with N a multiple of 32";
    // The expected refusal by variant name; an empty text means that the model loads. Being a
    // multiple of 32 is not enough for the side: 32 and 4128 = 129 × 32 are refused, while 64 and
    // 640 are accepted.
    const std::map<std::string, std::string> want{
        {"square-640", ""},
        {"input-650", NOT_SQUARE},
        {"input-32", NOT_SQUARE},
        {"input-4128", NOT_SQUARE},
        {"input-640x480", NOT_SQUARE},
        {"input-2-images", NOT_SQUARE},
        {"no-kps_32", NOT_USABLE + "the model has no output `kps_32`"},
        {"cls-swapped", NOT_USABLE + "the output `cls_8` has the wrong shape"},
        {"small-64", ""},
    };
    for (const auto& row : variants.rows()) {
        SCOPED_TRACE(row["name"].get<std::string>());
        const auto d = yn::Detector::make(file_bytes(row["model"]));
        // at() throws for a name that is not in the map, so a variant added to the script needs an
        // entry here as well.
        const std::string& text = want.at(row["name"]);
        if (text.empty()) {
            ASSERT_TRUE(d.has_value()) << d.error().message();
        } else {
            ASSERT_FALSE(d.has_value());
            EXPECT_EQ(d.error().message(), text);
            EXPECT_EQ(d.error().reason(), yn::DetectError::Reason::ModelUnusable);
        }
    }
    const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e', 'l'};
    const auto bad = yn::Detector::make(junk);
    ASSERT_FALSE(bad.has_value());
    // Only the beginning is compared, since the rest of the text comes from the ONNX reader.
    EXPECT_TRUE(bad.error().message().starts_with(NOT_USABLE + "not an ONNX model: ")) << bad.error().message();

    const yn::Detector d = detector((variants.dir().path() / "small-64.onnx").string());
    EXPECT_EQ(d.side(), 64u);
    const std::vector<std::uint8_t> black(2 * 2 * 3, 0), row_of_ten(10 * 3, 7);
    const auto two = d.detect(black, 2, 2, {});
    EXPECT_TRUE(two.has_value()) << two.error().message();
    // The sides are checked before the pixel data: `black` has 12 bytes, which fit none of the
    // first three sizes, yet the refusal is about the size. In the fourth row 29 bytes are one
    // short of 10 × 1 × 3 = 30. The last row shows that a picture one pixel wide is accepted.
    const struct {
        std::span<const std::uint8_t> rgb;
        std::size_t w, h;
        std::string text;
    } pictures[] = {
        {black, 0, 4, "a 0 × 4 picture cannot be searched"},
        {black, 4, 0, "a 4 × 0 picture cannot be searched"},
        {black, 65537, 1, "a 65537 × 1 picture cannot be searched"},
        {std::span(row_of_ten).first(29), 10, 1, "the pixel data does not match the picture's size"},
        {row_of_ten, 1, 10, ""},
    };
    for (const auto& p : pictures) {
        const auto r = d.detect(p.rgb, p.w, p.h, {});
        if (p.text.empty()) {
            EXPECT_TRUE(r.has_value()) << r.error().message();
        } else {
            ASSERT_FALSE(r.has_value()) << p.text;
            // Picture refusals carry their text alone, without the prefix used for unusable
            // models.
            EXPECT_EQ(r.error(), yn::DetectError::picture(p.text));
            EXPECT_EQ(r.error().message(), p.text);
        }
    }
}

// A device that declines every job, or fails every one.
class Device : public net::Accelerator {
public:
    explicit Device(bool fails) : fails_(fails) {}
    std::string device() const override { return "test device"; }
    // Declining means that the job is left to the built-in code, whereas a failure is reported as
    // an error. Both job kinds answer alike, so the test does not depend on which one the network
    // offers.
    net::ConvAnswer conv(const net::ConvJob&) override {
        if (fails_) return net::DeviceFailure{"it broke"};
        return net::Declined{};
    }
    net::ProgramAnswer run_program(const net::program::Program&, std::span<const std::span<const float>>) override {
        if (fails_) return net::DeviceFailure{"it broke"};
        return net::Declined{};
    }

private:
    bool fails_;
};

// Attaching works through a const Detector, so one that is shared as const can still change its
// device.
TEST(Detector, OffersItsNetworkToADevice) {
    static const ScriptCases variants("../py/detector_variants.py");
    const yn::Detector d = detector((variants.dir().path() / "small-64.onnx").string());
    const auto declining = std::make_shared<Device>(false);
    // Declining every job is no error, and the device stays attached.
    EXPECT_TRUE(d.accelerate(declining, false).has_value());
    EXPECT_EQ(d.network().attached(), declining);
    const auto failing = std::make_shared<Device>(true);
    const auto refused = d.accelerate(failing, false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(refused.error().empty());
    // A failing device is not kept, and the declining one attached before it is gone too.
    EXPECT_EQ(d.network().attached(), nullptr);
    const std::vector<std::uint8_t> grey(20 * 10 * 3, 128);
    // Detection must still work after the failed attempt, now with no device attached.
    EXPECT_TRUE(d.detect(grey, 20, 10, {}).has_value());
}

}  // namespace
