// The weights file: headers written by hand, every refusal with its exact text, and tensors
// read through the weight source and views, also from several threads at once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "safetensors_file.h"
#include "shared_tools.h"
#include "zorva/segment/weights.h"

namespace {

using namespace zorva::segment;
using segment_test::safetensors;
using segment_test::write_bytes;

// Writes small weights files into a temporary directory, opens them and compares the outcome as
// text. This helper turns success into the word "opened", so accepted and refused files go through
// one comparison. The first two tests cover the header's JSON and the file's length. The fixture
// after them opens one good file and reads its tensors through views that share a single source,
// also after the file is cut short and from several threads. The last test fixes the wording of
// the error type.
std::string open_error(const std::filesystem::path& path) {
    auto w = weights::Weights::open(path);
    return w ? std::string("opened") : w.error().text();
}

// The body is raw JSON without its braces, so a case can leave out a member, repeat it or give it
// the wrong type. The name is not escaped and must hold no quotes or backslashes.
std::string tensor_json(const std::string& name, const std::string& body) { return "\"" + name + "\":{" + body + "}"; }

// Besides the refusals, the table fixes what the reader tolerates. Elements of shape and
// data_offsets that are not unsigned 64-bit integers are dropped, so [2,3,1.0,-1] reads as [2,3]
// and needs 24 bytes. Of two members with the same name the later counts, for tensors as well as
// for the fields inside one. The value of __metadata__ may be of any type.
TEST(Weights, HeaderCases) {
    const zorva_test::TempDir dir;
    const std::string path = (dir.path() / "model.safetensors").string();
    // Six floats are 24 bytes, which fits both [6] and [2,3].
    const std::vector<float> six(6, 1.0f);
    struct Case {
        const char* what;
        std::string header;
        // Follows the header in the file, 4 bytes for each float. The data_offsets count from the
        // start of this part, not from the start of the file.
        std::vector<float> data;
        std::string expected;  // "opened", or the error's text with {path} for the file
    };
    // The checks on a tensor run in a fixed order, and the first that fails gives the message: a
    // wrong dtype is reported even when shape and offsets are absent, and the size is compared
    // with the shape before the file's end is looked at. For [1,25] the size is right, but byte 25
    // lies past the 24 stored. The shape [4611686018427387904,4] multiplies to 2^64, which would
    // wrap to 0 and match [0,0], so the overflow has to be noticed. Names are checked in byte
    // order, with B before a and b.
    const Case cases[] = {
        {"scalar and a 2 x 3", "{" + tensor_json("s", R"("dtype":"F32","shape":[],"data_offsets":[0,4])") + "," +
                                   tensor_json("m", R"("dtype":"F32","shape":[2,3],"data_offsets":[4,28])") + "}",
         std::vector<float>(7, 0.5f), "opened"},
        {"white space around the object", "  \n{}\t ", {}, "opened"},
        {"lower-case dtype", "{" + tensor_json("a", R"("dtype":"f32","shape":[1],"data_offsets":[0,4])") + "}", {1},
         "SAM 3 model: a: unsupported dtype Some(\"f32\") (the SAM 3 checkpoint is F32)"},
        {"half floats", "{" + tensor_json("a", R"("dtype":"F16","shape":[2],"data_offsets":[0,4])") + "}", {1},
         "SAM 3 model: a: unsupported dtype Some(\"F16\") (the SAM 3 checkpoint is F32)"},
        {"no dtype", "{" + tensor_json("a", R"("shape":[1],"data_offsets":[0,4])") + "}", {1},
         "SAM 3 model: a: unsupported dtype None (the SAM 3 checkpoint is F32)"},
        {"dtype not a text", "{" + tensor_json("a", R"("dtype":32,"shape":[1],"data_offsets":[0,4])") + "}", {1},
         "SAM 3 model: a: unsupported dtype None (the SAM 3 checkpoint is F32)"},
        {"three offsets", "{" + tensor_json("a", R"("dtype":"F32","shape":[6],"data_offsets":[0,24,48])") + "}", six,
         "SAM 3 model: a: bad data_offsets"},
        {"no offsets", "{" + tensor_json("a", R"("dtype":"F32","shape":[6])") + "}", six,
         "SAM 3 model: a: bad data_offsets"},
        {"a text offset dropped", "{" + tensor_json("a", R"("dtype":"F32","shape":[6],"data_offsets":["0",0,24])") + "}",
         six, "opened"},
        {"a fraction dropped from the shape",
         "{" + tensor_json("a", R"("dtype":"F32","shape":[2,3,1.0,-1],"data_offsets":[0,24])") + "}", six, "opened"},
        {"integers beyond 64 bits dropped",
         "{" + tensor_json("a", R"("dtype":"F32","shape":[2,18446744073709551616,3,99999999999999999999999999999],)"
                                R"("data_offsets":[0,18446744073709551616,24])") + "}",
         six, "opened"},
        {"an exponent dropped from the shape",
         "{" + tensor_json("a", R"("dtype":"F32","shape":[2,1e0,3,2E1],"data_offsets":[0,24])") + "}", six, "opened"},
        {"2 x 3 needs 24 bytes", "{" + tensor_json("a", R"("dtype":"F32","shape":[2,3],"data_offsets":[0,20])") + "}",
         six, "SAM 3 model: a: size does not match its shape"},
        {"end before start", "{" + tensor_json("a", R"("dtype":"F32","shape":[0],"data_offsets":[8,4])") + "}", six,
         "SAM 3 model: a: size does not match its shape"},
        {"shape overflows", "{" + tensor_json("a", R"("dtype":"F32","shape":[4611686018427387904,4],"data_offsets":[0,0])") + "}",
         {}, "SAM 3 model: a: size does not match its shape"},
        {"ends at the file's end", "{" + tensor_json("a", R"("dtype":"F32","shape":[6],"data_offsets":[0,24])") + "}",
         six, "opened"},
        {"one byte past the end", "{" + tensor_json("a", R"("dtype":"F32","shape":[6],"data_offsets":[1,25])") + "}",
         six, "SAM 3 model: {path}: tensor a lies outside the file (incomplete or damaged download?)"},
        {"offsets that overflow",
         "{" + tensor_json("a", R"("dtype":"F32","shape":[],"data_offsets":[18446744073709551612,18446744073709551615])") + "}",
         {}, "SAM 3 model: a: size does not match its shape"},
        {"metadata of any kind", R"({"__metadata__":"text","b":{"dtype":"F32","shape":[],"data_offsets":[0,4]}})", {1},
         "opened"},
        {"metadata a number", R"({"__metadata__":7})", {}, "opened"},
        {"first faulty name in byte order",
         "{" + tensor_json("b", R"("dtype":"F16")") + "," + tensor_json("a", R"("dtype":"F32")") + "," +
             tensor_json("B", R"("dtype":"bf16")") + "}",
         {}, "SAM 3 model: B: unsupported dtype Some(\"bf16\") (the SAM 3 checkpoint is F32)"},
        {"the later of two members counts",
         "{" + tensor_json("a", R"("dtype":"F16")") + "," +
             tensor_json("a", R"("dtype":"F32","shape":[1],"data_offsets":[0,4])") + "}",
         {1}, "opened"},
        {"the earlier of two members is dropped",
         "{" + tensor_json("a", R"("dtype":"F32","shape":[1],"data_offsets":[0,4])") + "," +
             tensor_json("a", R"("dtype":"F16")") + "}",
         {1}, "SAM 3 model: a: unsupported dtype Some(\"F16\") (the SAM 3 checkpoint is F32)"},
        {"the later of two dtypes counts",
         "{" + tensor_json("a", R"("dtype":"F16","shape":[1],"dtype":"F32","data_offsets":[0,4])") + "}", {1},
         "opened"},
        {"nesting too deep for the reader",
         R"({"__metadata__":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}", {},
         "SAM 3 model: {path}: bad header: recursion limit exceeded at line 1 column 143"},
        {"escaped quote in a dtype", "{" + tensor_json("a", R"("dtype":"F\"32")") + "}", {},
         "SAM 3 model: a: unsupported dtype Some(\"F\\\"32\") (the SAM 3 checkpoint is F32)"},
        {"not JSON", "{\"a\":", {},
         "SAM 3 model: {path}: bad header: malformed JSON (JSON document ended early in the middle of an object or "
         "array.) at line 1 column 0"},
        {"trailing bytes", "{}x", {},
         "SAM 3 model: {path}: bad header: malformed JSON (JSON document ended early in the middle of an object or "
         "array.) at line 1 column 0"},
        {"not an object", "[]", {}, "SAM 3 model: {path}: bad header: invalid type: expected a map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file, so it must be written and opened before the next one
        // starts.
        write_bytes(path, safetensors(c.header, c.data));
        std::string expected = c.expected;
        // The 6 is the length of the text {path}. Only the first occurrence is replaced, so an
        // expected text can hold the mark once at most.
        if (const auto at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path);
        EXPECT_EQ(open_error(path), expected);
    }
}

TEST(Weights, FileCases) {
    const zorva_test::TempDir dir;
    const auto path = dir.path() / "model.safetensors";
    const std::string name = path.string();
    // Must come before the first write, while the file does not exist yet.
    EXPECT_EQ(open_error(path), "SAM 3 model: " + name + ": No such file or directory");

    // Seven bytes are one short of the 8-byte length that starts the file.
    write_bytes(path, "1234567");
    EXPECT_EQ(open_error(path), "SAM 3 model: " + name + ": failed to fill whole buffer");

    // A header of exactly the limit passes the length test (and then is no JSON); one more is
    // refused before anything is allocated. Both files are sparse.
    for (const std::uint64_t n : {weights::HEADER_LIMIT, weights::HEADER_LIMIT + 1}) {
        std::string prefix;
        // Writes the header's length as 8 bytes, lowest first: 104857601 is 0x6400001 and becomes
        // 01 00 40 06 and four zero bytes.
        for (std::uint64_t v = n, i = 0; i < 8; ++i, v >>= 8) prefix += char(v & 0xff);
        write_bytes(path, prefix);
        // Growing the file fills it with zero bytes, so the file does hold the header it
        // announces. The larger one can then be refused only for exceeding the limit, and the
        // smaller one gets as far as the JSON parser.
        std::filesystem::resize_file(path, n + 8);
        EXPECT_EQ(open_error(path), n == weights::HEADER_LIMIT
                                        ? "SAM 3 model: " + name +
                                              ": bad header: malformed JSON (The JSON document has an improper "
                                              "structure: missing or superfluous commas, braces, missing keys, etc.) "
                                              "at line 1 column 0"
                                        : "SAM 3 model: " + name + ": not a safetensors file (header of 104857601 bytes)");
    }
    // A length that the file does not hold.
    write_bytes(path, safetensors("{}").substr(0, 8) + "{");
    // The prefix announces 2 bytes, but only one follows. The message is the one for a header over
    // the limit, with the announced length in it.
    EXPECT_EQ(open_error(path), "SAM 3 model: " + name + ": not a safetensors file (header of 2 bytes)");
}

// Holds one open file with two tensors, and each test gets its own copy on disk. The tests may
// therefore resize the file without disturbing one another.
class Opened : public ::testing::Test {
protected:
    void SetUp() override {
        // The ranges lie side by side and match the shapes: 2 · 3 · 4 = 24 bytes for blk.w, then 3
        // · 4 = 12 bytes up to 36 for blk.b. The second test below relies on this order when it
        // cuts the file.
        header_ = "{" + tensor_json("blk.w", R"("dtype":"F32","shape":[2,3],"data_offsets":[0,24])") + "," +
                  tensor_json("blk.b", R"("dtype":"F32","shape":[3],"data_offsets":[24,36])") + "}";
        write_bytes(path(), safetensors(header_, {1, 2, 3, 4, 5, 6, -1, -2, -3}));
        auto w = weights::Weights::open(path());
        // A fatal failure in SetUp keeps the test's body from running, so no test meets an empty
        // source_.
        ASSERT_TRUE(w) << w.error().text();
        source_ = std::make_shared<weights::Backend>(*w);
    }
    std::filesystem::path path() const { return dir_.path() / "model.safetensors"; }
    // Every view is given the same source_, so views taken from separate calls still read through
    // one backend.
    zorva::tensor::WeightView root() const {
        return {source_, zorva::tensor::DType::F32, zorva::tensor::Device::cpu()};
    }

    // Declared first and so destroyed last: source_ is released before the directory object goes.
    zorva_test::TempDir dir_;
    // Kept because its length, plus the 8 bytes of the prefix, tells where the data starts in the
    // file.
    std::string header_;
    std::shared_ptr<weights::Backend> source_;
};

TEST_F(Opened, ViewsReadByDottedName) {
    const auto blk = root().push("blk");
    EXPECT_EQ(blk.path("w"), "blk.w");
    EXPECT_TRUE(blk.contains("b"));
    // A name is looked up with the view's prefix, so the root knows blk.b but not b.
    EXPECT_FALSE(root().contains("b"));
    auto w = blk.get({2, 3}, "w");
    ASSERT_TRUE(w) << w.error().text();
    EXPECT_EQ(w->to_vec(), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    // Takes no shape from the caller. The shape comes from the header, here [3].
    auto b = blk.get_unchecked("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->shape(), (zorva::tensor::Shape{3}));
    EXPECT_EQ(b->to_vec(), (std::vector<float>{-1, -2, -3}));
    auto missing = blk.get({3}, "c");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "SAM 3 model: missing tensor `blk.c`");
    // Through the model's error the tensor layer's text shows unchanged.
    EXPECT_EQ(Error(missing.error()).text(), "SAM 3 model: missing tensor `blk.c`");
}

// A misshapen request fails before the file is read: with the data cut off behind the header,
// the shape mismatch is what is reported, and the table stays usable for the next fetch.
TEST_F(Opened, ShapeMismatchReadsNothing) {
    // Leaves 8 bytes of data, the first two floats of blk.w. The file was opened in SetUp at its
    // full length, so the check against the file's end has already passed and only a read can
    // notice the cut.
    std::filesystem::resize_file(path(), 8 + header_.size() + 8);
    const auto blk = root().push("blk");
    // All three shapes hold 6 elements like the stored [2, 3], so comparing element counts would
    // let them through. The shapes must match exactly.
    for (const auto& shape : {zorva::tensor::Shape{3, 2}, zorva::tensor::Shape{6}, zorva::tensor::Shape{2, 3, 1}}) {
        auto w = blk.get(shape, "w");
        ASSERT_FALSE(w);
        EXPECT_EQ(w.error().text(),
                  "shape mismatch for blk.w: expected " + zorva::tensor::shape_text(shape) + ", got [2, 3]");
    }
    // With the right shape the fetch goes on to the file, wants 24 bytes and finds 8. This shows
    // that the data really was unreadable during the loop above.
    auto cut = blk.get({2, 3}, "w");
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().text(), "SAM 3 model: blk.w: failed to fill whole buffer");
    // Brings back the full length of 36 data bytes, but the part that was cut off is now zeros.
    // Therefore only the success of the fetch is checked, not the values. It also shows that a
    // failed read does not spoil the source for later ones.
    std::filesystem::resize_file(path(), 8 + header_.size() + 36);
    EXPECT_TRUE(blk.get({3}, "b"));
}

TEST_F(Opened, ManyThreadsFetchAtOnce) {
    std::vector<std::thread> threads;
    // One counter per thread. Separate ints in a vector can be written at the same time without a
    // lock, which would not hold for a vector of bool.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            const auto blk = root().push("blk");
            for (int i = 0; i < 200; ++i) {
                // Neighbouring threads start on different tensors and every thread alternates: at
                // i = 0 the even threads read blk.w and the odd ones blk.b. A file position shared
                // without protection would then give wrong values or failed reads.
                const bool first = (i + t) % 2 == 0;
                auto v = first ? blk.get({2, 3}, "w") : blk.get({3}, "b");
                const std::vector<float> want =
                    first ? std::vector<float>{1, 2, 3, 4, 5, 6} : std::vector<float>{-1, -2, -3};
                // A failed fetch counts as wrong too, and testing it first keeps the empty result
                // from being read.
                if (!v || v->to_vec() != want) ++wrong[t];
            }
        });
    // All threads must have ended before the counters are read below, and before the locals they
    // hold by reference go out of scope.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

// Three kinds of error, three ways to their text: a model error gets the prefix "SAM 3 model: ",
// missing files have a sentence of their own with the directory in it, and an error from the
// tensor layer passes through unchanged.
TEST(SegmentError, Texts) {
    EXPECT_EQ(model_error("rope on a scalar").text(), "SAM 3 model: rope on a scalar");
    EXPECT_EQ(Error(Error::MissingFiles{"/models/sam3"}).text(),
              "SAM 3 model files not found in /models/sam3 (expected model.safetensors, vocab.json, merges.txt)");
    EXPECT_EQ(Error(zorva::tensor::message("shapes do not fit")).text(), "shapes do not fit");
}

}  // namespace
