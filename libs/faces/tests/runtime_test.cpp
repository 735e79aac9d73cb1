// The face recogniser on a tiny ArcFace-shaped model: embeddings against OpenCV, the
// self-test, batches through a scripted device, the guards around the network, the unit-length
// checks and the load refusals (the 512 MiB bounds on sparse files).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <new>

#include "cpu_program.h"
#include "kernel_files.h"
#include "zorva/faces/runtime/runtime.h"

namespace {

using namespace zorva_faces_test;
namespace rt = zorva::faces::runtime;
namespace mf = zorva::faces::manifest;
using rt::RuntimeError;

// The description that fits the reference models: 40 wide and 48 high, so a face is 40 × 48 × 3 =
// 5760 bytes. Tests that need a mismatch copy it and change one thing.
mf::ModelManifest description(std::uint32_t dim = 128) {
    mf::ModelManifest m;
    m.id = "tiny-arcface";
    m.name = "Tiny ArcFace";
    m.version = "1";
    m.role = mf::Role::Embedder;
    m.input = {40, 48, mf::Colour::Bgr, {104, 117, 123}, {58, 57, 59}, mf::Resize::Stretch};
    m.output = mf::Embedding{dim};
    return m;
}

const ScriptCases& references() {
    // Made on first use and kept until the program ends: the models and pictures lie in its
    // directory, and the tests share them.
    static const ScriptCases cases("../py/recogniser_ref.py");
    return cases;
}

std::string model(const std::string& name) { return (references().dir().path() / (name + ".onnx")).string(); }

rt::Embedder embedder(const std::string& name) {
    auto e = rt::Embedder::load(model(name), description());
    EXPECT_TRUE(e.has_value()) << name << ": " << (e ? "" : e.error().message());
    return std::move(*e);
}

float dot(const std::vector<float>& a, const std::vector<float>& b) {
    // Summed in double, so that adding up 128 products does not cost the precision which the 1e-6
    // check on the length needs. b must be at least as long as a.
    double s = 0;
    for (std::size_t i = 0; i < a.size(); ++i) s += double(a[i]) * b[i];
    return float(s);
}

std::vector<std::vector<std::uint8_t>> faces() {
    std::vector<std::vector<std::uint8_t>> v;
    for (const auto& row : references().rows())
        if (row["kind"] == "face") v.push_back(file_bytes(row["face"]));
    return v;
}

TEST(Recogniser, EmbeddingsMatchOpenCv) {
    const rt::Embedder e = embedder("arcface");
    EXPECT_EQ(e.width(), 40u);
    EXPECT_EQ(e.height(), 48u);
    EXPECT_EQ(e.dimension(), 128u);
    EXPECT_GT(e.load_ms(), 0.0);
    int n = 0;
    for (const auto& row : references().rows()) {
        if (row["kind"] != "face") continue;
        ++n;
        const auto got = e.embed(file_bytes(row["face"]));
        ASSERT_TRUE(got.has_value()) << got.error().message();
        // A vector's product with itself is its squared length, so this checks that embeddings
        // come out at unit length.
        EXPECT_NEAR(dot(*got, *got), 1.0f, 1e-6f);
        // Between unit vectors the product is the cosine of their angle; 0.99999 allows about a
        // quarter of a degree.
        EXPECT_GE(dot(*got, floats_file(row["embedding"])), 0.99999f);
    }
    // Without this count the test would pass on a list with no face rows at all.
    EXPECT_EQ(n, 5);
}

TEST(Recogniser, SelfTest) {
    for (const auto& row : references().rows()) {
        if (row["kind"] != "pictures") continue;
        const auto noise = rt::noise_picture(40, 48), gradient = rt::gradient_picture(40, 48);
        // 48 bytes are 16 pixels of three channels. The gradient is compared at its end as well as
        // at its start.
        EXPECT_EQ(std::vector<std::uint8_t>(noise.begin(), noise.begin() + 48), row["noise"].get<std::vector<std::uint8_t>>());
        EXPECT_EQ(std::vector<std::uint8_t>(gradient.begin(), gradient.begin() + 48),
                  row["gradient_head"].get<std::vector<std::uint8_t>>());
        EXPECT_EQ(std::vector<std::uint8_t>(gradient.end() - 48, gradient.end()), row["gradient_tail"].get<std::vector<std::uint8_t>>());
    }
    // A model that ignores its input still passes the first two checks, and it takes two different
    // pictures to expose it. One that fails to run reports that single failed check in place of
    // the three.
    const struct {
        const char* model;
        bool ok;
        std::vector<std::pair<std::string, bool>> checks;
    } cases[] = {
        {"arcface", true,
         {{"gives 128 finite numbers per face", true},
          {"gives the same face for the same picture", true},
          {"gives different faces for different pictures", true}}},
        {"ignores-input", false,
         {{"gives 128 finite numbers per face", true},
          {"gives the same face for the same picture", true},
          {"gives different faces for different pictures", false}}},
        {"fails-to-run", false,
         {{"runs: the model failed while running: the model does not fit together: Add produced non-finite values", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const rt::Embedder e = embedder(c.model);
        const rt::SelfTest t = e.self_test();
        EXPECT_EQ(t.ok, c.ok);
        EXPECT_EQ(t.checks, c.checks);
        EXPECT_EQ(t.dimension, 128u);
        // Exactly equal, because the self-test repeats the time measured at loading and does not
        // load the model again.
        EXPECT_EQ(t.load_ms, e.load_ms());
        EXPECT_GT(t.embed_ms, 0.0);  // failed runs are timed too
        const auto j = nlohmann::json::parse(rt::self_test_json(t));
        EXPECT_EQ(j["ok"], c.ok);
        EXPECT_EQ(j["dimension"], 128);
        EXPECT_DOUBLE_EQ(j["loadMs"].get<double>(), t.load_ms);
        EXPECT_DOUBLE_EQ(j["embedMs"].get<double>(), t.embed_ms);
        ASSERT_EQ(j["checks"].size(), c.checks.size());
        for (std::size_t i = 0; i < c.checks.size(); ++i) {
            // In the JSON a check is an array of its text and its result, in the order in which
            // the checks were listed.
            EXPECT_EQ(j["checks"][i][0], c.checks[i].first);
            EXPECT_EQ(j["checks"][i][1], c.checks[i].second);
        }
        // The parsed object cannot show the order of its keys, since nlohmann::json sorts them by
        // default. The raw text is searched instead: "ok" has to come first.
        EXPECT_EQ(rt::self_test_json(t).find("{\"ok\":"), 0u);
    }
}

// Runs programs on the CPU, recording each batch's size; or throws when asked.
class Scripted : public zorva::faces::net::Accelerator {
public:
    std::atomic<bool> throws = false;
    // Guards `batches` while programs run. The tests read and clear the list without it, but do so
    // between calls on the recogniser.
    std::mutex lock;
    std::vector<std::size_t> batches;

    std::string device() const override { return "scripted"; }
    // Declining convolutions means that this device takes part through whole programs alone.
    zorva::faces::net::ConvAnswer conv(const zorva::faces::net::ConvJob&) override { return zorva::faces::net::Declined{}; }
    zorva::faces::net::ProgramAnswer run_program(const program::Program& p,
                                                 std::span<const std::span<const float>> inputs) override {
        // An exception, not a returned DeviceFailure, so that it is the guard around the network
        // that has to deal with it.
        if (throws) throw std::bad_alloc();
        {
            std::lock_guard g(lock);
            batches.push_back(inputs.size());
        }
        zorva::faces::net::BatchValues out;
        for (const auto input : inputs) {
            ProgramRun r = run_program_on_cpu(p, input);
            // One faulty input fails the whole batch; the results gathered so far are dropped.
            if (!r.fault.empty()) return zorva::faces::net::DeviceFailure{r.fault};
            out.push_back(std::move(r.outputs));
        }
        return out;
    }
};

TEST(Recogniser, BatchesOnADevice) {
    const rt::Embedder e = embedder("arcface");
    const auto pictures = faces();
    std::vector<std::vector<std::uint8_t>> forty;
    // The pictures are repeated in turn to make 40 faces.
    for (int i = 0; i < 40; ++i) forty.push_back(pictures[std::size_t(i) % pictures.size()]);
    // With five pictures, face 7 is a copy of face 2 (7 mod 5). Changing one byte sets it apart.
    forty[7][5] ^= 0x55;  // not all alike
    // These spans point into `forty`, which must not change from here on.
    std::vector<std::span<const std::uint8_t>> spans(forty.begin(), forty.end());
    std::vector<std::vector<float>> alone;
    for (const auto& f : forty) alone.push_back(*e.embed(f));

    // Without a device each face runs alone, with the same results.
    const auto cpu = e.embed_batch(spans);
    ASSERT_EQ(cpu.size(), 40u);
    // Exact equality: without a device a batch may not differ from single runs in a single bit of
    // a value.
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(*cpu[i], alone[i]) << i;

    const auto device = std::make_shared<Scripted>();
    const auto attached = e.accelerate(device, false);
    ASSERT_TRUE(attached.has_value()) << attached.error().message();
    // Attaching already runs programs on the device to check it, and those batches would be
    // counted below.
    device->batches.clear();
    const auto batched = e.embed_batch(spans);
    // 40 faces go out as 16 + 16 + 8: full batches of 16 first, then the rest.
    EXPECT_EQ(device->batches, (std::vector<std::size_t>{16, 16, 8}));
    ASSERT_EQ(batched.size(), 40u);
    for (std::size_t i = 0; i < 40; ++i) {
        ASSERT_TRUE(batched[i].has_value()) << i << ": " << batched[i].error().message();
        for (std::size_t k = 0; k < 128; ++k) ASSERT_NEAR((*batched[i])[k], alone[i][k], 1e-6f) << i;
    }

    // A face of the wrong size errs in its own slot only, with or without the device.
    const std::vector<std::uint8_t> small(10 * 10 * 3, 9);
    const std::vector<std::span<const std::uint8_t>> three{forty[0], small, forty[1]};
    // The order matters: the device is still attached from above for the first pass, and the
    // second pass detaches it.
    for (const bool with_device : {true, false}) {
        SCOPED_TRACE(with_device);
        if (!with_device) e.network().detach();
        const auto r = e.embed_batch(three);
        ASSERT_EQ(r.size(), 3u);
        ASSERT_TRUE(r[0].has_value());
        // A plain error, without the prefix about a failed run, because the picture is refused
        // before the network sees it.
        EXPECT_EQ(r[1].error(), RuntimeError::plain("the face picture is not the size the model wants"));
        EXPECT_EQ(r[1].error().message(), "the face picture is not the size the model wants");
        ASSERT_TRUE(r[2].has_value());
        // Slot 2 holds forty[1], hence alone[1]: the refused face between them has not shifted the
        // results.
        for (std::size_t k = 0; k < 128; ++k) EXPECT_NEAR((*r[2])[k], alone[1][k], 1e-6f);
    }
}

TEST(Recogniser, AFailureInsideTheNetworkIsCaught) {
    const rt::Embedder e = embedder("arcface");
    const auto pictures = faces();
    const auto device = std::make_shared<Scripted>();
    ASSERT_TRUE(e.accelerate(device, false).has_value());
    // Set after attaching, because the check made while attaching would otherwise fail first.
    device->throws = true;
    const RuntimeError gave_up = RuntimeError::run("the runtime gave up on this model while running it");
    EXPECT_EQ(e.embed(pictures[0]).error(), gave_up);
    EXPECT_EQ(e.embed(pictures[0]).error().message(), "the model failed while running: the runtime gave up on this model while running it");
    const std::vector<std::span<const std::uint8_t>> two{pictures[0], pictures[1]};
    // The exception costs every face of the batch its result, but each slot still gets an error of
    // its own.
    for (const auto& r : e.embed_batch(two)) EXPECT_EQ(r.error(), gave_up);
    EXPECT_EQ(e.accelerate(device, false).error(),
              RuntimeError::run("the runtime gave up on this model while checking the device"));
    // Still usable.
    e.network().detach();
    EXPECT_TRUE(e.embed(pictures[0]).has_value());
}

TEST(Recogniser, UnitLength) {
    const rt::Embedder e = embedder("arcface");
    const float nan = NAN, inf = INFINITY;
    // The cases call unit() directly with made-up outputs. A vector of 1e-11 has a length of about
    // 1.1e-10 and counts as all-zero although no value is 0. One of 3e38 has to pass, though the
    // square of 3e38 is far beyond a float, so the length cannot be worked out in float.
    const struct {
        std::vector<float> raw;
        std::string error;  // after the run-failure prefix; empty when it passes
    } cases[] = {
        {std::vector<float>(127, 1.0f), "the model gave 127 numbers per face, not the 128 its description says"},
        {std::vector<float>(129, 1.0f), "the model gave 129 numbers per face, not the 128 its description says"},
        {[&] { std::vector<float> v(128, 0.0f); v[3] = nan; return v; }(), "the model gave numbers that are not finite"},
        {[&] { std::vector<float> v(128, 1.0f); v[127] = -inf; return v; }(), "the model gave numbers that are not finite"},
        {std::vector<float>(128, 0.0f), "the model gave an all-zero face"},
        {std::vector<float>(128, 1e-11f), "the model gave an all-zero face"},
        {std::vector<float>(128, 3e38f), ""},
        {std::vector<float>(128, 2.0f), ""},
    };
    for (const auto& c : cases) {
        const auto r = e.unit(c.raw);
        if (c.error.empty()) {
            ASSERT_TRUE(r.has_value()) << r.error().message();
            // Whatever the common value, 128 equal numbers scale to 1 / √128, about 0.0884.
            for (const float v : *r) EXPECT_FLOAT_EQ(v, 1.0f / std::sqrt(128.0f));
        } else {
            ASSERT_FALSE(r.has_value()) << c.error;
            EXPECT_EQ(r.error(), RuntimeError::run(c.error));
        }
    }
    // One byte short of the 5760 of a whole picture, so the size has to match exactly.
    EXPECT_EQ(e.input(std::vector<std::uint8_t>(40 * 48 * 3 - 1)).error().message(),
              "the face picture is not the size the model wants");
}

// A sparse file of `size` bytes.
std::string sparse(const zorva_test::TempDir& dir, const std::string& name, std::uint64_t size) {
    const std::string path = (dir.path() / name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    // Growing the file this way sets its length without writing data. It reads back as zeros, and
    // on file systems with sparse files it takes hardly any disk space.
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    return path;
}

TEST(Recogniser, LoadRefusals) {
    const zorva_test::TempDir dir;
    const std::string L = "the model could not be loaded: ";
    auto detector_description = description();
    // Role and output are changed together, so the description agrees with itself and is refused
    // for being a detector's.
    detector_description.role = mf::Role::Detector;
    detector_description.output = mf::DetectorOutput{"yunet-v2"};
    auto nameless = description();
    nameless.name = "";
    auto wrong_dim = description(64);
    auto square = description();
    // 96 × 96 differs from the 40 × 48 of the other cases, to show that a model with an open input
    // takes its size from the description.
    square.input.width = square.input.height = 96;
    const std::string junk = (dir.path() / "junk.onnx").string();
    std::ofstream(junk) << "not a model";
    const struct {
        const char* what;
        std::string path;
        mf::ModelManifest m;
        // The two large files sit on either side of the limit: 536,870,912 bytes get as far as
        // being parsed and are refused as no ONNX model, one byte more is refused for its size.
        std::string error;  // empty: loads; ending in "…": only its start is fixed
    } cases[] = {
        {"a detector's description, before the file is opened", "/nonexistent/model.onnx", detector_description,
         L + "this is not a recognition model"},
        {"a description breaking a rule", model("arcface"), nameless, L + "`name` is not valid: must be 1 to 120 characters"},
        {"a missing file", (dir.path() / "missing.onnx").string(), description(), L + "No such file or directory"},
        {"an empty file", sparse(dir, "empty.onnx", 0), description(), L + "the model file is empty or exceeds 512 MiB"},
        {"512 MiB and a byte", sparse(dir, "over.onnx", rt::MAX_MODEL_BYTES + 1), description(),
         L + "the model file is empty or exceeds 512 MiB"},
        {"exactly 512 MiB is read", sparse(dir, "limit.onnx", rt::MAX_MODEL_BYTES), description(), L + "not an ONNX model: …"},
        {"not a model", junk, description(), L + "not an ONNX model: …"},
        {"an open input fits any size", model("input-open"), square, ""},
        {"an input of another size", model("input-48x32"), description(), L + "the graph input differs from the manifest's [1,3,H,W]"},
        {"an input of five dimensions", model("input-5-dims"), description(),
         L + "the graph input differs from the manifest's [1,3,H,W]"},
        {"another dimension", model("arcface"), wrong_dim, L + "the graph output differs from the manifest's embedding dimension"},
        {"an output [2, 64]", model("output-2x64"), description(),
         L + "the graph output differs from the manifest's embedding dimension"},
        {"two outputs", model("two-outputs"), description(), L + "the graph output differs from the manifest's embedding dimension"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto e = rt::Embedder::load(c.path, c.m);
        if (c.error.empty()) {
            EXPECT_TRUE(e.has_value()) << e.error().message();
            continue;
        }
        ASSERT_FALSE(e.has_value());
        // Whatever the cause, from the description to the graph's output, a refusal here carries
        // the reason Load.
        EXPECT_EQ(e.error().reason(), RuntimeError::Reason::Load);
        // The "…" takes three bytes in UTF-8, which is what the substr below cuts off before
        // comparing the start of the message.
        if (c.error.ends_with("…"))
            EXPECT_TRUE(e.error().message().starts_with(c.error.substr(0, c.error.size() - 3))) << e.error().message();
        else
            EXPECT_EQ(e.error().message(), c.error);
    }
}

}  // namespace
