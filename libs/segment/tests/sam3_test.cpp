// The model object on a scaled model beside numpy (tests/py/sam3_reference.py): the encoding,
// both feature slots, click and text requests; and its lazy loads counted through a weight
// source that counts and can hide tensors.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "reference_files.h"
#include "sam3_scaled.h"
#include "zorva/segment/remote.h"
#include "zorva/segment/sam3.h"
#include "zorva/segment/weights.h"

namespace {

namespace fs = std::filesystem;
using namespace zorva::segment;
using segment_test::input;
using zorva::tensor::Shape;
using zorva::tensor::Tensor;

// Checks the model object on small weights in three ways: its numbers against reference arrays,
// the weight reads a request costs, and its recovery after a failed load. The fixture prepares the
// reference folder once for the suite; model() loads from it, while counted() puts a
// CountingSource between model and weights. Encoding comes first in each fixture test, since click
// and text requests take the Encoded value and fill its feature slots. Costs are judged by
// comparing `reads` before and after a step.
constexpr double TOLERANCE = 1e-5;

Sam3Config scaled_model() { return zorva_test::scaled_sam3(); }

// Passes requests on to the file's weights, counting them; a hidden name reads as missing.
class CountingSource final : public zorva::tensor::WeightSource {
public:
    explicit CountingSource(std::shared_ptr<const zorva::tensor::WeightSource> inner) : inner_(std::move(inner)) {}
    bool contains_tensor(std::string_view name) const override {
        return !hidden.contains(std::string(name)) && inner_->contains_tensor(name);
    }
    std::expected<Tensor, zorva::tensor::Error> get(const Shape& shape, std::string_view name,
                                                    zorva::tensor::Init init, zorva::tensor::DType dtype,
                                                    zorva::tensor::Device device) const override {
        // Counted before the outcome is known, so a read that fails counts too.
        ++reads;
        // Asks the file for a name it does not hold, so the error is the one the real source gives
        // for a missing tensor. This relies on the file having no tensor called "hidden".
        if (hidden.contains(std::string(name))) return inner_->get(shape, "hidden", init, dtype, device);
        return inner_->get(shape, name, init, dtype, device);
    }
    std::expected<Tensor, zorva::tensor::Error> get_unchecked(std::string_view name, zorva::tensor::DType dtype,
                                                              zorva::tensor::Device device) const override {
        ++reads;
        return inner_->get_unchecked(name, dtype, device);
    }
    // Mutable because reading is const in the interface, and atomic so that the count stays right
    // should reads come from several threads.
    mutable std::atomic<std::size_t> reads = 0;
    // A plain set without a lock: the tests change it between requests, not during one.
    std::set<std::string> hidden;

private:
    std::shared_ptr<const zorva::tensor::WeightSource> inner_;
};

class Sam3Model : public segment_test::ReferenceModel<Sam3Model> {
protected:
    static void SetUpTestSuite() { make("sam3_reference.py"); }

    static Sam3 model() {
        auto m = Sam3::load(dir_->path(), scaled_model());
        EXPECT_TRUE(m) << m.error().text();
        return std::move(*m);
    }
    static Encoded encoded(const Sam3& m) {
        auto e = m.encode_pixels(input(file("pixels.f32"), {1, 3, 12, 12}));
        EXPECT_TRUE(e) << e.error().text();
        return std::move(*e);
    }
    // The name serves both to find the reference array and to label a failure.
    static void expect_close(const std::string& name, const std::vector<float>& got) {
        ReferenceModel::expect_close(name, got, name, TOLERANCE);
    }
    // A model over a counting source, and the source.
    static std::pair<Sam3, std::shared_ptr<CountingSource>> counted(const fs::path& folder) {
        // The weights come from the counting source, but the folder still matters: the tokenizer's
        // files are read from it, as the broken vocabulary below shows.
        auto counting = std::make_shared<CountingSource>(*source_);
        auto m = Sam3::with_source(folder, counting, zorva::tensor::Device::cpu(), scaled_model());
        EXPECT_TRUE(m) << m.error().text();
        // The source is handed back as well, so that a test can hide names and read the count
        // while the model holds it.
        return {std::move(*m), counting};
    }
};

TEST_F(Sam3Model, MatchesTheReferenceEndToEnd) {
    Sam3 m = model();
    Encoded e = encoded(m);
    EXPECT_EQ(e.backbone.shape(), (Shape{1, 24, 6, 6}));
    expect_close("backbone", e.backbone.to_vec());

    // Fills the tracker slot of `e`; both click sets below then work from these same features.
    ASSERT_TRUE(m.prepare_clicks(e));
    ASSERT_TRUE(e.tracker_features);
    expect_close("track_embedding", e.tracker_features->embedding.to_vec());
    expect_close("track_finest", e.tracker_features->finest.to_vec());
    expect_close("track_middle", e.tracker_features->middle.to_vec());
    const std::vector<std::pair<std::string, std::vector<tracker::Click>>> sets = {
        {"one", {{0.3f, 0.6f, true}}},
        {"two", {{0.3f, 0.6f, true}, {0.8f, 0.1f, false}}},
    };
    for (const auto& [name, clicks] : sets) {
        auto s = m.segment_clicks(e, clicks);
        ASSERT_TRUE(s) << s.error().text();
        EXPECT_EQ(s->first.size(), 24u * 24u);
        expect_close(name + "_logits", s->first);
        expect_close(name + "_score", {s->second});
    }

    // The threshold comes from the reference data, so both sides cut the detections at the same
    // value.
    const float threshold = float(ref("threshold")[0]);
    // The capital letter has to make no difference to the words, which are lowered before they are
    // looked up.
    auto text = m.segment_text(e, "Sky", threshold);
    ASSERT_TRUE(text) << text.error().text();
    ASSERT_TRUE(e.detector_features);
    for (std::size_t j = 0; j < 3; ++j)
        expect_close("det_level_" + std::to_string(j), e.detector_features->levels[j].to_vec());
    expect_close("det_src", e.detector_features->src.to_vec());
    expect_close("det_pos", e.detector_features->pos.to_vec());
    // Two layers of result: the outer one says whether the request failed, the inner one whether
    // there is a mask.
    ASSERT_TRUE(text->has_value());
    expect_close("text_logits", (*text)->first);
    expect_close("text_score", {(*text)->second});

    // A description of one phrase is that phrase's mask at the threshold 0.5.
    auto at_half = m.segment_text(e, "sky", 0.5f);
    // The spaces and the closing semicolon must add no second phrase, so the result is compared
    // exactly and without a tolerance.
    auto described = remote::text_logits(m, e, " sky ;");
    ASSERT_TRUE(at_half && described) << (described ? "" : described.error());
    ASSERT_TRUE(at_half->has_value() && described->has_value());
    EXPECT_EQ(**described, (*at_half)->first);

    // Nothing passes a threshold of 1: no mask, and no error.
    auto none = m.segment_text(e, "sky", 1.0f);
    ASSERT_TRUE(none) << none.error().text();
    EXPECT_FALSE(none->has_value());

    // A photo of any size is stretched to the network's input.
    const std::vector<std::uint8_t> photo(30 * 20 * 3, 128);
    auto from_photo = m.encode(photo, 30, 20);
    ASSERT_TRUE(from_photo) << from_photo.error().text();
    EXPECT_EQ(from_photo->backbone.shape(), (Shape{1, 24, 6, 6}));
}

TEST_F(Sam3Model, LoadsEachPathOnceOnItsFirstRequest) {
    auto [m, counting] = counted(dir_->path());
    // Creating the model already reads the backbone, so this is the baseline for what follows.
    const std::size_t backbone = counting->reads;
    EXPECT_GT(backbone, 0u);
    Encoded e = encoded(m);

    // No clicks fails before anything loads.
    auto no_clicks = m.segment_clicks(e, {});
    ASSERT_FALSE(no_clicks);
    EXPECT_EQ(no_clicks.error().text(), "SAM 3 model: no clicks");
    // Still the baseline: neither the encoding nor the refused request read a weight.
    EXPECT_EQ(counting->reads, backbone);
    EXPECT_FALSE(m.clicks_ready());

    ASSERT_TRUE(m.prepare_clicks(e));
    const std::size_t tracker = counting->reads;
    EXPECT_GT(tracker, backbone);
    ASSERT_TRUE(e.tracker_features);
    // Remembers where the features lie in memory. If a click request computed them anew, the
    // address would be expected to change even with equal values.
    const float* finest = e.tracker_features->finest.base();
    const tracker::Click click{0.5f, 0.5f, true};
    for (int request = 0; request < 2; ++request) {
        auto s = m.segment_clicks(e, {&click, 1});
        ASSERT_TRUE(s) << s.error().text();
    }
    EXPECT_EQ(counting->reads, tracker);
    EXPECT_EQ(e.tracker_features->finest.base(), finest);
    // Click requests must not load the text path as a side effect.
    EXPECT_FALSE(m.text_ready());
}

TEST_F(Sam3Model, AFailedLoadIsTriedAgain) {
    // A weight the tracker lacks fails the request and leaves the neck loaded.
    {
        auto [m, counting] = counted(dir_->path());
        Encoded e = encoded(m);
        // The neck is read before the tracker, so hiding a weight of the tracker makes the load
        // fail with the neck already complete.
        counting->hidden.insert("tracker_model.mask_decoder.conv_s1.weight");
        const tracker::Click click{0.5f, 0.5f, true};
        auto failed = m.segment_clicks(e, {&click, 1});
        ASSERT_FALSE(failed);
        // The failed request must leave the slot empty and not half filled.
        EXPECT_FALSE(e.tracker_features);
        counting->hidden.clear();
        // Taken after the failure, so the difference below covers the second attempt alone.
        const std::size_t before = counting->reads;
        auto s = m.segment_clicks(e, {&click, 1});
        ASSERT_TRUE(s) << s.error().text();
        ASSERT_TRUE(m.clicks_ready());
        // Only the tracker's weights were read again, not the neck's.
        auto again = Sam3::with_source(dir_->path(), std::make_shared<CountingSource>(*source_),
                                       zorva::tensor::Device::cpu(), scaled_model());
        ASSERT_TRUE(again);
        ASSERT_TRUE(again->tracker_parts());
        // Builds the tracker by itself over a fresh counter, to learn how many reads it takes. Had
        // the retry read the neck again, its count would be higher than this one.
        auto alone = std::make_shared<CountingSource>(*source_);
        ASSERT_TRUE(tracker::Tracker::create(zorva::tensor::WeightView(alone, zorva::tensor::DType::F32, {})
                                                 .push("tracker_model"),
                                             scaled_model().tracker));
        EXPECT_EQ(counting->reads - before, alone->reads);
    }

    // A tokenizer whose vocabulary is broken fails after the detector loaded; once repaired,
    // the next text request loads only the tokenizer.
    zorva_test::TempDir folder;
    // The vocabulary is left out of the copy, because a broken one is written in its place.
    for (const char* name : {"model.safetensors", "merges.txt"}) fs::copy_file(file(name), folder.path() / name);
    std::ofstream(folder.path() / "vocab.json") << "{not json";
    auto [m, counting] = counted(folder.path());
    Encoded e = encoded(m);
    auto broken = m.segment_text(e, "sky", 0.5f);
    ASSERT_FALSE(broken);
    EXPECT_FALSE(m.text_ready());
    // The detector's weights are counted in here, as they were read before the tokenizer failed.
    const std::size_t loaded = counting->reads;
    // Overwriting must be asked for: the broken file is still there, and copy_file would otherwise
    // report an error.
    fs::copy_file(file("vocab.json"), folder.path() / "vocab.json", fs::copy_options::overwrite_existing);
    auto repaired = m.segment_text(e, "sky", 0.5f);
    ASSERT_TRUE(repaired) << repaired.error().text();
    EXPECT_TRUE(m.text_ready());
    EXPECT_EQ(counting->reads, loaded);
}

TEST(Sam3, AFolderLackingAFileIsRefusedBeforeTheWeightsAreRead) {
    zorva_test::TempDir folder;
    // If the weights were opened first, this content would give a different error from the one
    // expected below.
    std::ofstream(folder.path() / "model.safetensors") << "garbage";
    std::ofstream(folder.path() / "vocab.json") << "{}";
    auto m = Sam3::load(folder.path());
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().text(), "SAM 3 model files not found in " + folder.path().string() +
                                    " (expected model.safetensors, vocab.json, merges.txt)");
    // With every file there, the garbage is the weights file's fault.
    std::ofstream(folder.path() / "merges.txt") << "";
    auto garbage = Sam3::load(folder.path());
    ASSERT_FALSE(garbage);
    // Asserts just that the complaint is no longer about missing files; the wording of the weights
    // error is left open.
    EXPECT_EQ(garbage.error().text().find("SAM 3 model files not found"), std::string::npos);
}

}  // namespace
