// The description proposal: known digests first, then the shape judgement on models written
// with onnx.helper, and the proposed names and ids.

#include <gtest/gtest.h>

#include "model_files.h"
#include "zorva/faces/known/known.h"
#include "zorva/faces/known/suggest.h"

namespace {

namespace known = zorva::faces::known;
namespace suggest = zorva::faces::suggest;
namespace mf = zorva::faces::manifest;

// 10 + 54 = 64 characters, the length of a SHA-256 in hexadecimal. Ids made from it end in its
// first eight, "01234567", which the expected ids below rely on.
const std::string DIGEST = "0123456789" + std::string(54, 'e');

// The models are written once for the whole suite, because running the script for each test would
// be slow. The tests share the directory through a static pointer and only read from it.
class Suggest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new zorva_test::TempDir;
        std::string out;
        // dir_ is set before this assertion, so the directory is still deleted by
        // TearDownTestSuite when the script fails. The script's own output is shown as the failure
        // text.
        ASSERT_TRUE(zorva_faces_test::run_script("make_probes.py", "'" + dir_->path().string() + "'", out)) << out;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed probe is
    // recorded with EXPECT and an empty OnnxInfo is handed back in place of dereferencing nothing.
    static zorva::faces::onnx::OnnxInfo probe(const std::string& name) {
        auto info = zorva::faces::onnx::probe_path(dir_->path() / (name + ".onnx"));
        EXPECT_TRUE(info.has_value()) << name;
        return info ? *info : zorva::faces::onnx::OnnxInfo{};
    }
    // The catalog is empty and no built-ins are passed, so no digest can match and the answer
    // comes from the model's shape alone.
    static suggest::Proposal judge(const std::string& name) {
        return suggest::suggest_with(probe(name), DIGEST, 4096, "r100.onnx", {});
    }
    static zorva_test::TempDir* dir_;
};
zorva_test::TempDir* Suggest::dir_ = nullptr;

TEST_F(Suggest, ShapeJudgement) {
    const std::string input = "its input is not a float image of shape [batch, 3, height, width]";
    const std::string several =
        "it has several outputs, like a face detector; only models that give one vector per face are supported for now";
    const std::string vector = "its output is not one vector per face (shape [batch, dimension])";
    const std::string size = "its output size is not a fixed number between 8 and 4096";
    // A row with an empty reason expects a draft, any other row a refusal with exactly that text.
    // Rows sit on both sides of each limit: sides of 16 and 1024 are accepted but 8 and 2048
    // refused, and dimensions of 8 and 4096 are accepted but 4 and 8192 refused. Height comes
    // before width in the input shape, so the 16 of `sides_16_1024` is the height.
    const struct {
        const char* model;
        std::uint32_t width, height, dim;  // a draft's, or 0
        std::string reason;                // an refusal's
    } cases[] = {
        {"arcface", 112, 112, 512, ""},
        {"symbolic_sides", 112, 112, 128, ""},
        {"wide", 128, 96, 256, ""},
        {"sides_16_1024", 1024, 16, 64, ""},
        {"dim_8", 112, 112, 8, ""},
        {"dim_4096", 112, 112, 4096, ""},
        {"side_8", 0, 0, 0, input},
        {"side_2048", 0, 0, 0, input},
        {"nhwc", 0, 0, 0, input},
        {"float64", 0, 0, 0, input},
        {"two_inputs", 0, 0, 0, "the model has 2 inputs; face models here take one image input"},
        {"detector", 0, 0, 0, several},
        {"pooled", 0, 0, 0, vector},
        {"float64_output", 0, 0, 0, vector},
        {"dim_4", 0, 0, 0, size},
        {"dim_8192", 0, 0, 0, size},
        {"dim_symbolic", 0, 0, 0, size},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const auto p = judge(c.model);
        if (!c.reason.empty()) {
            // Has to be fatal: std::get on the wrong alternative throws, which would end the test
            // before the remaining models are tried.
            ASSERT_TRUE(std::holds_alternative<suggest::Unsupported>(p));
            EXPECT_EQ(std::get<suggest::Unsupported>(p).reason, c.reason);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<suggest::Draft>(p));
        const auto& d = std::get<suggest::Draft>(p);
        EXPECT_EQ(d.manifest.input.width, c.width);
        EXPECT_EQ(d.manifest.input.height, c.height);
        EXPECT_EQ(std::get<mf::Embedding>(d.manifest.output).dim, c.dim);
        // Assumptions are checked by position, so their order matters: the size first, the pixel
        // convention second (see DraftDescription), the vector third. Width is written before
        // height, so `wide` reads 128 × 96.
        EXPECT_EQ(d.assumptions[0], "Faces are aligned crops of " + std::to_string(c.width) + " \u00D7 " +
                                        std::to_string(c.height) + " pixels.");
        EXPECT_EQ(d.assumptions[2], "Each face becomes a vector of " + std::to_string(c.dim) +
                                        " numbers; two faces match when their cosine similarity is high.");
        // Whatever is drafted must also pass the manifest's own validation. The error is only read
        // when the expectation fails, so streaming it here is fine for a valid manifest.
        const auto valid = mf::validate(d.manifest);
        EXPECT_TRUE(valid.has_value()) << valid.error().message();
    }
}

TEST_F(Suggest, DraftDescription) {
    const auto p = suggest::suggest_with(probe("arcface"), DIGEST, 4096, "--Fa\u00E7ade--.onnx", {});
    ASSERT_TRUE(std::holds_alternative<suggest::Draft>(p));
    const auto& d = std::get<suggest::Draft>(p);
    const auto& m = d.manifest;
    EXPECT_EQ(m.id, "custom-fa-ade-01234567");
    EXPECT_EQ(m.name, "--Fa\u00E7ade-- (your model)");
    EXPECT_EQ(m.version, "1");
    EXPECT_EQ(m.role, mf::Role::Embedder);
    EXPECT_EQ(m.licence.name, "Unknown");
    EXPECT_EQ(m.licence.commercial, mf::Commercial::Unknown);
    EXPECT_FALSE(m.licence.url.has_value());
    EXPECT_FALSE(m.source.has_value());
    EXPECT_EQ(m.sha256, DIGEST);
    EXPECT_EQ(m.size_bytes, 4096u);
    EXPECT_EQ(m.provenance, "Unknown.");
    // Mean and deviation are both 127.5, so a byte of 0 becomes -1 and 255 becomes 1.
    EXPECT_EQ(m.input, (mf::InputSpec{112, 112, mf::Colour::Rgb, {127.5f, 127.5f, 127.5f}, {127.5f, 127.5f, 127.5f},
                                      mf::Resize::Stretch}));
    EXPECT_EQ(m.thresholds, mf::Thresholds{});
    EXPECT_FALSE(m.speed.has_value());
    EXPECT_EQ(d.assumptions[1],
              "Pixels are RGB, normalised as (x \u2212 127.5) / 127.5: the usual ArcFace convention, which InsightFace "
              "models use.");

    // A digest that is not 64 bytes and a size of 0 are left out.
    const auto bare = std::get<suggest::Draft>(suggest::suggest_with(probe("arcface"), "abc", 0, "r.onnx", {})).manifest;
    EXPECT_FALSE(bare.sha256.has_value());
    EXPECT_FALSE(bare.size_bytes.has_value());
    // The id still uses the short digest as it stands, although the manifest leaves it out.
    EXPECT_EQ(bare.id, "custom-r-abc");
}

TEST_F(Suggest, KnownDigestsComeFirstBuiltInsBeforeTheCatalog) {
    // The second pin carries DIGEST, so `sface-2021dec` is the built-in that has to be found.
    const std::array<known::Pin, 3> pins{{
        {"yunet-2023mar", "y.onnx", "https://h.example/y.onnx", std::string_view(DIGEST).substr(0, 0)},
        {"sface-2021dec", "s.onnx", "https://h.example/s.onnx", DIGEST},
        {"auraface-v1", "a.onnx", "https://h.example/a.onnx", ""},
    }};
    const auto builtins = known::all(pins);
    // A copy of the third built-in given the same digest. Both lists now match DIGEST, and the id
    // tells which one answered.
    mf::ModelManifest listed = builtins[2];
    listed.id = "listed";
    listed.sha256 = DIGEST;
    const std::vector<mf::ModelManifest> catalog{listed};

    // The detector's shape would be refused: a known digest is not judged by its shape.
    const auto both = suggest::suggest_with(probe("detector"), DIGEST, 1, "x.onnx", catalog, builtins);
    ASSERT_TRUE(std::holds_alternative<suggest::Known>(both));
    EXPECT_EQ(std::get<suggest::Known>(both).manifest.id, "sface-2021dec");

    // The same call without the built-ins: the catalog entry is found and comes back whole, not
    // just its id.
    const auto listed_only = suggest::suggest_with(probe("detector"), DIGEST, 1, "x.onnx", catalog);
    ASSERT_TRUE(std::holds_alternative<suggest::Known>(listed_only));
    EXPECT_EQ(std::get<suggest::Known>(listed_only).manifest, listed);
}

TEST(SuggestNames, DisplayNamesAndIds) {
    const std::string hundred(100, 'k');
    // Only the final ".onnx" is dropped, so "a.b.onnx" keeps "a.b". The name loses control
    // characters while the id treats them as separators: "Tab\tbed" gives "Tabbed" but "tab-bed".
    // Names are cut to 60 characters and the id's middle part to 40. When nothing printable is
    // left, the name falls back to a fixed text and the id has no middle part.
    const struct {
        std::string file;
        std::string name;
        std::string id;  // with the digest DIGEST
    } cases[] = {
        {"My Model 2.onnx", "My Model 2 (your model)", "custom-my-model-2-01234567"},
        {".onnx", "Custom face model", "custom-01234567"},
        {"   .onnx", "Custom face model", "custom-01234567"},
        {"\x01\x1F\x7F.onnx", "Custom face model", "custom-01234567"},
        {"--Fa\u00E7ade--.onnx", "--Fa\u00E7ade-- (your model)", "custom-fa-ade-01234567"},
        {"r100", "r100 (your model)", "custom-r100-01234567"},
        {"a.b.onnx", "a.b (your model)", "custom-a-b-01234567"},
        {"  Tab\tbed  .onnx", "Tabbed (your model)", "custom-tab-bed-01234567"},
        {hundred + ".onnx", std::string(60, 'k') + " (your model)", "custom-" + std::string(40, 'k') + "-01234567"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(suggest::display_name(c.file), c.name);
        const std::string id = suggest::make_id(c.file, DIGEST);
        EXPECT_EQ(id, c.id);
        EXPECT_TRUE(mf::valid_id(id));
    }
    // Without a digest there must be no trailing hyphen.
    EXPECT_EQ(suggest::make_id(".onnx", ""), "custom");
    EXPECT_EQ(suggest::make_id("Abc.onnx", ""), "custom-abc");
}

}  // namespace
