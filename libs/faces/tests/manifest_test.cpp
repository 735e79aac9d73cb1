// Face-model descriptions: the stored text, the reader's forms and refusals, every rule with
// its message, ids and the speed sentence.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "model_files.h"
#include "zorva/faces/manifest/manifest.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace {

namespace mf = zorva::faces::manifest;
using mf::ModelManifest;

// Takes a face-model description through its whole path: text into a ModelManifest with parse,
// back to text with the json writer, and through the rules of validate in their order. smallest()
// and full() supply the starting values. The tests either compare these with the stored texts
// below, or change one thing and look at the exact refusal. SMALLEST leaves out the licence,
// source, input, thresholds and other optional keys, so reading it shows the defaults. Many cases
// splice keys into it or edit what it reads as, so changing it moves expectations in several
// tests.
const std::string SMALLEST =
    R"({"id": "m", "name": "M", "version": "1", "role": "embedder", "output": {"kind": "embedding", "dim": 512}})";

ModelManifest smallest() {
    auto m = mf::parse(SMALLEST);
    // What follows << is evaluated only when the check fails, so error() is not asked of a result
    // that holds a value.
    EXPECT_TRUE(m.has_value()) << m.error().message();
    // ASSERT_TRUE works only in functions returning void, so a failed read is recorded above and
    // the caller goes on with an empty manifest.
    return m ? *m : ModelManifest{};
}

// Moves every field except the role away from its default, so that one lost in writing or reading
// shows up as a difference. The role stays embedder because an Embedding output is refused with
// any other.
ModelManifest full() {
    ModelManifest m = smallest();
    m.id = "sface-2021dec";
    m.name = "SFace";
    m.version = "2021 Dec";
    // The line feed here and the quotes in the provenance make the writer escape text, and the
    // reader undo it.
    m.licence = {"Apache-2.0", mf::Commercial::Yes, "https://example.org/licence", "allowed\nwith notice"};
    m.source = "https://example.org/sface";
    m.sha256 = std::string(64, 'a');
    m.size_bytes = 38'696'353;
    m.provenance = "trained on \"web faces\"";
    // Width and height differ so that swapping them is noticed. The mean and std mix whole
    // numbers, a negative and short decimals, to fix how floats are printed.
    m.input = {128, 96, mf::Colour::Bgr, {0, -1.5f, 1000}, {1, 0.001f, 58.395f}, mf::Resize::Letterbox};
    m.output = mf::Embedding{128};
    m.thresholds = {0.363f, 0.5f, 0.3f};
    m.speed = 2.5f;
    return m;
}

// Defaults are written out in full and absent values appear as null. The speed is the exception:
// without a value its key is left out altogether.
const char* SMALLEST_TEXT = R"({
  "id": "m",
  "name": "M",
  "version": "1",
  "role": "embedder",
  "licence": {
    "name": "",
    "commercial": "unknown",
    "url": null,
    "notice": ""
  },
  "source": null,
  "sha256": null,
  "sizeBytes": null,
  "provenance": "",
  "input": {
    "width": 112,
    "height": 112,
    "colour": "rgb",
    "mean": [
      127.5,
      127.5,
      127.5
    ],
    "std": [
      127.5,
      127.5,
      127.5
    ],
    "resize": "stretch"
  },
  "output": {
    "kind": "embedding",
    "dim": 512
  },
  "thresholds": {
    "matchCosine": null,
    "score": null,
    "nmsIou": null
  }
})";

// Whole floats keep a fraction, as in 1000.0, while sizeBytes and the dimensions stay plain
// integers. A float is printed in its short form, 58.395, and not with the extra digits of its
// widened value.
const char* FULL_TEXT = R"({
  "id": "sface-2021dec",
  "name": "SFace",
  "version": "2021 Dec",
  "role": "embedder",
  "licence": {
    "name": "Apache-2.0",
    "commercial": "yes",
    "url": "https://example.org/licence",
    "notice": "allowed\nwith notice"
  },
  "source": "https://example.org/sface",
  "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
  "sizeBytes": 38696353,
  "provenance": "trained on \"web faces\"",
  "input": {
    "width": 128,
    "height": 96,
    "colour": "bgr",
    "mean": [
      0.0,
      -1.5,
      1000.0
    ],
    "std": [
      1.0,
      0.001,
      58.395
    ],
    "resize": "letterbox"
  },
  "output": {
    "kind": "embedding",
    "dim": 128
  },
  "thresholds": {
    "matchCosine": 0.363,
    "score": 0.5,
    "nmsIou": 0.3
  },
  "speed": 2.5
})";

// Each manifest is checked three ways: its text against the stored one, the value parsed from that
// text against the original, and the key order as a separate Python script sees it.
TEST(Manifest, WritesThePrettyTextThatReadsBack) {
    const ModelManifest s = smallest();
    EXPECT_EQ(s.licence, mf::Licence{});
    EXPECT_EQ(s.input, mf::InputSpec{});
    EXPECT_EQ(s.thresholds, mf::Thresholds{});
    // These optionals are tested for presence and not for value, so even a stored 0 would fail
    // here.
    EXPECT_FALSE(s.source || s.sha256 || s.size_bytes || s.speed);
    EXPECT_EQ(s.provenance, "");

    const zorva_test::TempDir dir;
    // The expected output of the key script: plain keys are strings, and a key holding an object
    // becomes a one-key object with the list of its inner keys, such as {"output": ["kind",
    // "dim"]}.
    const std::string order_smallest =
        R"(["id", "name", "version", "role", {"licence": ["name", "commercial", "url", "notice"]}, "source", "sha256", )"
        R"("sizeBytes", "provenance", {"input": ["width", "height", "colour", "mean", "std", "resize"]}, )"
        R"({"output": ["kind", "dim"]}, {"thresholds": ["matchCosine", "score", "nmsIou"]}])";
    // Drops the closing bracket and appends the speed, which is written last and only when it has
    // a value.
    const std::string order_full = order_smallest.substr(0, order_smallest.size() - 1) + R"(, "speed"])";
    const struct {
        ModelManifest m;
        const char* text;
        std::string order;
    } cases[] = {{s, SMALLEST_TEXT, order_smallest}, {full(), FULL_TEXT, order_full}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m.id);
        const std::string text = zorva::json::to_pretty_text(c.m);
        EXPECT_EQ(text, c.text);
        auto back = mf::parse(text);
        // Must stop here on failure, since the next line dereferences the result.
        ASSERT_TRUE(back.has_value()) << back.error().message();
        EXPECT_EQ(*back, c.m);
        const auto path = dir.path() / (c.m.id + ".json");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the script opens it.
        std::ofstream(path) << text;
        std::string out;
        ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/json_keys.py", "'" + path.string() + "'", out));
        EXPECT_EQ(out, c.order + "\n");
    }
    // A part can be written on its own, and the compact form keeps the same key order and escapes
    // without spaces or line breaks.
    EXPECT_EQ(zorva::json::to_text(full().licence),
              R"({"name":"Apache-2.0","commercial":"yes","url":"https://example.org/licence","notice":"allowed\nwith notice"})");
}

// SMALLEST with `insert` put before its closing brace.
std::string with(const std::string& insert) { return SMALLEST.substr(0, SMALLEST.size() - 1) + ", " + insert + "}"; }

// Goes from texts that read, through the size cap, to texts that are refused. The refusals here
// come from the reading and not from the rules of validate.
TEST(Manifest, ReadsItsFormsAndRefusesOthers) {
    // Texts that read, with what they read as.
    {
        // A nested object may be partial: width becomes 160 while height keeps its default of 112.
        // An unknown key is skipped together with its nested value, and a null source counts as
        // absent.
        auto m = mf::parse(with(R"("licence": {"name": "MIT"}, "input": {"width": 160}, "source": null, "comment": {"a": [1, null]})"));
        ASSERT_TRUE(m.has_value()) << m.error().message();
        EXPECT_EQ(m->licence, (mf::Licence{"MIT", mf::Commercial::Unknown, {}, ""}));
        EXPECT_EQ(m->input.width, 160u);
        EXPECT_EQ(m->input.height, 112u);
        EXPECT_FALSE(m->source);
    }
    {
        // Keys may come in any order. Inside the output, the decoder and an unknown key stand
        // before the kind that says how to read them, so the reader cannot count on seeing the
        // kind first. Unknown keys are also skipped inside thresholds and input, and whole numbers
        // are accepted for floats.
        auto m = mf::parse(R"({"output": {"decoder": "yunet-v2", "x": 1, "kind": "detector"}, "id": "d", "name": "D", )"
                           R"("version": "2", "role": "detector", "thresholds": {"score": 1, "nmsIou": null, "y": true},)"
                           R"( "input": {"mean": [1, 2.5, -3], "colour": "bgr", "z": null}, "speed": 0.1})");
        ASSERT_TRUE(m.has_value()) << m.error().message();
        EXPECT_EQ(m->output, mf::OutputSpec(mf::DetectorOutput{"yunet-v2"}));
        EXPECT_EQ(m->thresholds, (mf::Thresholds{{}, 1.0f, {}}));
        EXPECT_EQ(m->input.mean, (std::array<float, 3>{1, 2.5f, -3}));
        EXPECT_EQ(m->input.colour, mf::Colour::Bgr);
        // The comparison is exact, so the decimal 0.1 must be read to the very float that the
        // literal 0.1f gives.
        EXPECT_EQ(m->speed, 0.1f);
    }
    // A text of exactly the cap is read; one byte more is refused before reading.
    std::string padded = SMALLEST + std::string(mf::MAX_TEXT_BYTES - SMALLEST.size(), ' ');
    // Spaces after the closing brace count towards the cap but are otherwise harmless, whereas the
    // " x" in the table below is refused.
    EXPECT_TRUE(mf::parse(padded).has_value());
    EXPECT_EQ(mf::parse(padded + " ").error(), mf::ManifestError::too_large());
    EXPECT_EQ(mf::parse(padded + " ").error().message(), "a manifest may be at most 65536 bytes");
    // Were the braces read first, this would end as a reading error. The too_large result shows
    // that the length is checked before that.
    EXPECT_EQ(mf::parse(std::string(70'000, '{')).error(), mf::ManifestError::too_large());

    // Reading errors: every one is NotJson with the reader's text and its place.
    const struct {
        // Rows built with with() add to a text that already has an output, which is how the
        // duplicate `output` arises. The number 4294967296 is 2^32, one more than 32 bits hold,
        // and the byte 0xff can never occur in UTF-8. The small dim of 5 is within range, so it
        // adds no second reason for refusal.
        std::string text;
        const char* says;  // a part of the reader's message
    } refused[] = {
        {R"({"id": "m", "name": "M", "version": "1", "role": "embedder"})", "missing field `output`"},
        {R"({"id": "m", "name": "M", "version": "1", "output": {"kind": "embedding", "dim": 5}})", "missing field `role`"},
        {with(R"("output": {"kind": "embedding", "dim": 5})"), "duplicate field `output`"},
        {with(R"("comment": 1, "comment": 2)"), "duplicate field `comment`"},
        {with(R"("licence": {"name": "a", "name": "b"})"), "duplicate field `name`"},
        {with(R"("provenance": null)"), "invalid type"},
        {with(R"("licence": null)"), "invalid type"},
        {R"({"id": "m", "name": "M", "version": "1", "role": "Embedder", "output": {"kind": "embedding", "dim": 5}})",
         "unknown variant `Embedder`"},
        {R"({"id": "m", "name": "M", "version": "1", "role": {"embedder": null}, "output": {"kind": "embedding", "dim": 5}})",
         "invalid type"},
        {with(R"("input": {"colour": {"rgb": null}})"), "invalid type"},
        {with(R"("licence": ["MIT", "yes", null, ""])"), "invalid type"},
        {with(R"("input": [112, 112, "rgb", [1, 1, 1], [1, 1, 1], "stretch"])"), "invalid type"},
        {with(R"("input": {"width": 1.5})"), "invalid type"},
        {with(R"("input": {"height": -1})"), "invalid value"},
        {with(R"("input": {"width": 4294967296})"), "invalid value"},
        {with(R"("sizeBytes": 18446744073709551616)"), ""},
        {with(R"("input": {"mean": [1, 2]})"), "invalid length 2"},
        {with(R"("input": {"std": [1, 2, 3, 4]})"), ""},
        {R"({"id": "m", "name": "M", "version": "1", "role": "embedder", "output": {"kind": "embedding"}})", "missing field `dim`"},
        {R"({"id": "m", "name": "M", "version": "1", "role": "detector", "output": {"kind": "detector"}})", "missing field `decoder`"},
        {R"({"id": "m", "name": "M", "version": "1", "role": "embedder", "output": {"dim": 3}})", "missing field `kind`"},
        {SMALLEST + " x", ""},
        {"[1, 2]", "invalid type"},
        {"{\"id\": \"\xff\"}", ""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        auto m = mf::parse(c.text);
        // Stops at the first text that is wrongly accepted, because the checks below need an error
        // to look at.
        ASSERT_FALSE(m.has_value());
        EXPECT_EQ(m.error().reason(), mf::ManifestError::Reason::NotJson) << m.error().message();
        EXPECT_TRUE(m.error().message().starts_with("not a face-model manifest: ")) << m.error().message();
        // An empty `says` is found in any string, so those rows check only the reason, the prefix
        // and that a place is given.
        EXPECT_NE(m.error().detail().find(c.says), std::string::npos) << m.error().message();
        EXPECT_NE(m.error().detail().find(" at line "), std::string::npos) << m.error().message();
    }
    // The largest size reads, and then breaks a rule rather than the reading.
    auto big = mf::parse(with(R"("sizeBytes": 18446744073709551615)"));
    // 2^64 - 1 still fits 64 bits, and one more is in the refused table above. The Invalid result
    // also shows that parse applies the rules after reading. The upper limit, 536870912, is 512
    // MiB.
    EXPECT_EQ(big.error(), mf::ManifestError::invalid("sizeBytes", "must be 1 to 536870912"));
}

// read_flattened fills the manifest from the keys it knows and passes the others to a callback, so
// a description can share one object with other data.
TEST(Manifest, ReadsADescriptionOutOfALargerObject) {
    // A catalog entry: its own keys beside the description's, each handed to the entry.
    const std::string entry = R"({"download": {"url": "https://example.org/m.onnx"}, "id": "c", "name": "C", "version": "3",
        "role": "embedder", "output": {"dim": 128, "kind": "embedding"}, "mirrors": [1, 2], "speed": 2})";
    // Filled in place by the read, unlike parse, which returns a new value.
    ModelManifest m;
    std::vector<std::string> others;
    zorva::json::TextReader reader;
    const auto r = reader.read(entry, [&](zorva::json::Source& s) {
        // The callback notes the key and leaves its value unread. The reading must still get past
        // the object under "download" and the array under "mirrors" to reach the keys after them.
        return mf::read_flattened(s, m, [&](std::string_view key, zorva::json::Source&) -> zorva::json::Result<void> {
            others.emplace_back(key);
            return {};
        });
    });
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // Just the foreign keys arrive, in the order of the text. A description key turning up here
    // would mean that it had not been recognised.
    EXPECT_EQ(others, (std::vector<std::string>{"download", "mirrors"}));
    EXPECT_EQ(m.id, "c");
    EXPECT_EQ(m.output, mf::OutputSpec(mf::Embedding{128}));
    EXPECT_EQ(m.speed, 2.0f);
    // The same reader is used again, and m still holds the name "C" from the first read. The name
    // is reported missing all the same, so a field counts as present only if this text has it.
    const auto missing = reader.read(R"({"id": "c", "extra": 1})", [&](zorva::json::Source& s) {
        return mf::read_flattened(s, m, [](std::string_view, zorva::json::Source&) -> zorva::json::Result<void> { return {}; });
    });
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().message().find("missing field `name`"), std::string::npos) << missing.error().message();

    // A licence read on its own follows the same rules.
    EXPECT_EQ(zorva::json::from_text<mf::Licence>(R"({"commercial": "no"})"), (mf::Licence{"", mf::Commercial::No, {}, ""}));
    // An array with the values in field order is not taken in place of an object.
    EXPECT_FALSE(zorva::json::from_text<mf::Licence>(R"(["MIT", "no", null, ""])").has_value());
}

// Each row edits a fresh smallest manifest and names the field and message of the first rule it
// breaks. Rows that break two rules at once fix the order of the checks: with the id "X" and an
// empty name, the id is reported.
TEST(Manifest, EveryRuleInOrderWithItsMessage) {
    using Edit = void (*)(ModelManifest&);
    const std::string LEN_NAME = "must be 1 to 120 characters";
    // A line feed passes in a name although it is a control character. Tab, carriage return, DEL
    // and U+0085 do not.
    const std::string CONTROL = "must not contain control characters";
    // The scheme alone is 8 characters, so the rows add 492 to reach 500, which passes, and 493 to
    // reach 501, which does not. Spaces outside ASCII, such as U+00A0 and U+3000, are refused like
    // the plain one.
    const std::string ADDRESS = "must be an https:// address of at most 500 characters";
    const std::string ID = "must be 1 to 64 characters: lowercase letters and digits, then also '.', '_' or '-'";
    const struct {
        const char* what;
        // A plain function pointer, so the lambdas in the rows cannot capture anything.
        Edit edit;
        const char* field;  // "" when it passes
        std::string message;
    } rows[] = {
        {"empty id", [](ModelManifest& m) { m.id = ""; }, "id", ID},
        {"id before everything", [](ModelManifest& m) { m.id = "X"; m.name = ""; }, "id", ID},
        {"empty name", [](ModelManifest& m) { m.name = ""; }, "name", LEN_NAME},
        {"120 two-byte characters", [](ModelManifest& m) {
             m.name.clear();
             // Each "é" takes two bytes in UTF-8, so this name has 240 bytes but 120 characters.
             // It passes because the limit counts characters.
             for (int i = 0; i < 120; ++i) m.name += "é";
         }, "", ""},
        {"121 characters", [](ModelManifest& m) { m.name = std::string(121, 'a'); }, "name", LEN_NAME},
        {"name with a line feed", [](ModelManifest& m) { m.name = "a\nb"; }, "", ""},
        {"name with a tab", [](ModelManifest& m) { m.name = "a\tb"; }, "name", CONTROL},
        {"name with a carriage return", [](ModelManifest& m) { m.name = "a\rb"; }, "name", CONTROL},
        {"name with U+0085", [](ModelManifest& m) { m.name = "a\xc2\x85"; }, "name", CONTROL},
        {"name with DEL", [](ModelManifest& m) { m.name = "a\x7f"; }, "name", CONTROL},
        {"version of 41", [](ModelManifest& m) { m.version = std::string(41, '1'); }, "version", "must be 1 to 40 characters"},
        {"licence name of 81", [](ModelManifest& m) { m.licence.name = std::string(81, 'x'); }, "licence.name",
         "must be 0 to 80 characters"},
        {"licence notice of 801", [](ModelManifest& m) { m.licence.notice = std::string(801, 'x'); }, "licence.notice",
         "must be 0 to 800 characters"},
        {"provenance of 801", [](ModelManifest& m) { m.provenance = std::string(801, 'x'); }, "provenance",
         "must be 0 to 800 characters"},
        {"provenance of 800", [](ModelManifest& m) { m.provenance = std::string(800, 'x'); }, "", ""},
        {"address https:// alone", [](ModelManifest& m) { m.source = "https://"; }, "", ""},
        {"address of 500", [](ModelManifest& m) { m.source = "https://" + std::string(492, 'a'); }, "", ""},
        {"address of 501", [](ModelManifest& m) { m.source = "https://" + std::string(493, 'a'); }, "source", ADDRESS},
        {"another scheme", [](ModelManifest& m) { m.source = "http://example.org"; }, "source", ADDRESS},
        {"scheme in capitals", [](ModelManifest& m) { m.source = "HTTPS://example.org"; }, "source", ADDRESS},
        {"address with a space", [](ModelManifest& m) { m.source = "https://a b"; }, "source", ADDRESS},
        {"address with a no-break space", [](ModelManifest& m) { m.source = "https://a\xc2\xa0" "b"; }, "source", ADDRESS},
        {"address with U+3000", [](ModelManifest& m) { m.source = "https://a\xe3\x80\x80"; }, "source", ADDRESS},
        {"address with a control character", [](ModelManifest& m) { m.source = "https://a\x01"; }, "source", ADDRESS},
        {"licence address before source", [](ModelManifest& m) {
             // Both addresses are wrong, and the licence's is the one reported, so it is checked
             // before the source.
             m.licence.url = "ftp://x";
             m.source = "ftp://y";
         }, "licence.url", ADDRESS},
        {"sha256 of 64", [](ModelManifest& m) { m.sha256 = std::string(32, '0') + std::string(32, 'f'); }, "", ""},
        {"sha256 upper case", [](ModelManifest& m) { m.sha256 = std::string(63, 'a') + "A"; }, "sha256",
         "must be 64 lowercase hexadecimal digits"},
        {"sha256 of 63", [](ModelManifest& m) { m.sha256 = std::string(63, 'a'); }, "sha256", "must be 64 lowercase hexadecimal digits"},
        {"sha256 of 65", [](ModelManifest& m) { m.sha256 = std::string(65, 'a'); }, "sha256", "must be 64 lowercase hexadecimal digits"},
        {"size 0", [](ModelManifest& m) { m.size_bytes = 0; }, "sizeBytes", "must be 1 to 536870912"},
        {"size 512 MiB", [](ModelManifest& m) { m.size_bytes = 536'870'912; }, "", ""},
        {"size 512 MiB + 1", [](ModelManifest& m) { m.size_bytes = 536'870'913; }, "sizeBytes", "must be 1 to 536870912"},
        {"input 16 x 16", [](ModelManifest& m) { m.input.width = m.input.height = 16; }, "", ""},
        {"input 4096 x 4096", [](ModelManifest& m) { m.input.width = m.input.height = 4096; }, "", ""},
        {"width 15", [](ModelManifest& m) { m.input.width = 15; }, "input.width/height", "must be 16 to 4096"},
        {"height 4097", [](ModelManifest& m) { m.input.height = 4097; }, "input.width/height", "must be 16 to 4096"},
        {"mean 1000", [](ModelManifest& m) { m.input.mean[1] = -1000; }, "", ""},
        {"mean 1000.5", [](ModelManifest& m) { m.input.mean[2] = 1000.5f; }, "input.mean", "must be finite numbers within ±1000"},
        {"mean NaN", [](ModelManifest& m) { m.input.mean[0] = NAN; }, "input.mean", "must be finite numbers within ±1000"},
        {"std 0.001", [](ModelManifest& m) { m.input.std[0] = 0.001f; }, "", ""},
        {"std -0.5", [](ModelManifest& m) { m.input.std[0] = -0.5f; }, "", ""},
        {"std 0.0005", [](ModelManifest& m) { m.input.std[1] = 0.0005f; }, "input.std", "must be finite, not zero, within ±1000"},
        {"std 0", [](ModelManifest& m) { m.input.std[2] = 0; }, "input.std", "must be finite, not zero, within ±1000"},
        {"std 1001", [](ModelManifest& m) { m.input.std[2] = 1001; }, "input.std", "must be finite, not zero, within ±1000"},
        {"embedding with the detector role, dim out of range too", [](ModelManifest& m) {
             // The role does not fit the output and the dim of 0 is out of range as well. The
             // mismatch is reported, so the pairing is checked before the contents of the output.
             m.role = mf::Role::Detector;
             m.output = mf::Embedding{0};
         }, "output", "an embedding output needs the embedder role"},
        {"detector output with the embedder role", [](ModelManifest& m) { m.output = mf::DetectorOutput{"nope"}; }, "output",
         "a detector output needs the detector role"},
        {"dim 0", [](ModelManifest& m) { m.output = mf::Embedding{0}; }, "output.dim", "must be 1 to 4096"},
        {"dim 4097", [](ModelManifest& m) { m.output = mf::Embedding{4097}; }, "output.dim", "must be 1 to 4096"},
        {"dim 4096", [](ModelManifest& m) { m.output = mf::Embedding{4096}; }, "", ""},
        {"decoder yunet-v2", [](ModelManifest& m) {
             // The role has to change together with the output, or the pairing rule would refuse
             // the manifest before the decoder is looked at.
             m.role = mf::Role::Detector;
             m.output = mf::DetectorOutput{"yunet-v2"};
         }, "", ""},
        {"decoder in capitals", [](ModelManifest& m) {
             // Decoder names are compared with case, and the message repeats the name as it was
             // given.
             m.role = mf::Role::Detector;
             m.output = mf::DetectorOutput{"YuNet-v2"};
         }, "output.decoder", "unknown decoder `YuNet-v2`"},
        {"decoder of 100 characters", [](ModelManifest& m) {
             m.role = mf::Role::Detector;
             // The message repeats only the first 40 characters of an unknown name. Here these are
             // the 30 of "a" and 10 of the 11 "é", which make 50 bytes, so the cut counts
             // characters and does not split one.
             m.output = mf::DetectorOutput{std::string(30, 'a') + "ééééééééééé" + std::string(59, 'b')};
         }, "output.decoder", "unknown decoder `" + std::string(30, 'a') + "éééééééééé`"},
        {"matchCosine -1 and 1", [](ModelManifest& m) { m.thresholds = {-1.0f, 1.0f, 0.0f}; }, "", ""},
        {"matchCosine 1.01", [](ModelManifest& m) { m.thresholds.match_cosine = 1.01f; }, "thresholds.matchCosine",
         "must be a number from -1 to 1"},
        {"matchCosine NaN", [](ModelManifest& m) { m.thresholds.match_cosine = NAN; }, "thresholds.matchCosine",
         "must be a number from -1 to 1"},
        {"score -0.1", [](ModelManifest& m) { m.thresholds.score = -0.1f; }, "thresholds.score", "must be a number from 0 to 1"},
        {"nmsIou 1.5", [](ModelManifest& m) { m.thresholds.nms_iou = 1.5f; }, "thresholds.nmsIou", "must be a number from 0 to 1"},
        {"speed 0.01 and 1000", [](ModelManifest& m) { m.speed = 0.01f; }, "", ""},
        {"speed 1000", [](ModelManifest& m) { m.speed = 1000.0f; }, "", ""},
        {"speed 0.005", [](ModelManifest& m) { m.speed = 0.005f; }, "speed", "must be a number from 0.01 to 1000"},
        {"speed infinite", [](ModelManifest& m) { m.speed = INFINITY; }, "speed", "must be a number from 0.01 to 1000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Made anew for each row, so no edit carries over into the next.
        ModelManifest m = smallest();
        row.edit(m);
        const auto r = mf::validate(m);
        // An empty field marks a row that must pass. Such a row ends here because there is no
        // error to compare.
        if (*row.field == 0) {
            EXPECT_TRUE(r.has_value()) << r.error().message();
            continue;
        }
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), mf::ManifestError::invalid(row.field, row.message));
        // The full message is put together from field and rule, for example "`output.dim` is not
        // valid: must be 1 to 4096".
        EXPECT_EQ(r.error().message(), "`" + std::string(row.field) + "` is not valid: " + row.message);
        // parse reports the same, for a description that reads.
        auto parsed = mf::parse(zorva::json::to_text(m));
        // Compared only when parse also ends at a rule. JSON has no number for NaN or infinity, so
        // rows with those need not get as far as the rules.
        if (!parsed && parsed.error().reason() == mf::ManifestError::Reason::Invalid) EXPECT_EQ(parsed.error(), r.error());
    }
}

TEST(Manifest, Ids) {
    // The last id has exactly 64 characters, 36 + 26 + 2, which is the longest allowed. "x-" shows
    // that punctuation may end an id, though it may not begin one.
    for (const char* id : {"sface-2021dec", "0", "x-", "a.b_c-d", "z9", "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz01"})
        EXPECT_TRUE(mf::valid_id(id)) << id;
    // The 65 letters would be fine one by one and fail by length alone. "é" is a lowercase letter
    // too, but only ASCII letters count.
    for (const std::string& id : std::vector<std::string>{"", "-x", ".x", "_x", "Model", "a b", "a/b", "a\\b", "é", std::string(65, 'a')})
        EXPECT_FALSE(mf::valid_id(id)) << id;
}

// A factor below 1 is turned over and called slower: 0.5 gives 1 / 0.5 = 2, and 0.87 gives about
// 1.149, shown as 1.1. Zero, negative and non-finite speeds give an empty sentence.
TEST(Manifest, SpeedSentences) {
    const struct {
        // The cases at 1.1499 and 0.8701 lie just inside the band called the same speed, while
        // 1.15 and 0.87 are already outside it.
        float speed;
        // Factors have one decimal, which is dropped when it is zero. 1.15f is stored slightly
        // below 1.15 and so shows as 1.1, and 1.25, an exact tie, goes to the even digit, 1.2.
        const char* text;
    } cases[] = {
        {1.0f, "Same speed as a ResNet-100 model"},
        {2.0f, "2× faster than a ResNet-100 model"},
        {0.5f, "2× slower than a ResNet-100 model"},
        {6.9f, "6.9× faster than a ResNet-100 model"},
        {10.0f, "10× faster than a ResNet-100 model"},
        {1.15f, "1.1× faster than a ResNet-100 model"},
        {1.25f, "1.2× faster than a ResNet-100 model"},
        {1.1499f, "Same speed as a ResNet-100 model"},
        {0.8701f, "Same speed as a ResNet-100 model"},
        {0.87f, "1.1× slower than a ResNet-100 model"},
        {0.0f, ""},
        {-2.0f, ""},
        {NAN, ""},
        {INFINITY, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(mf::describe_speed(c.speed), c.text) << c.speed;
}

}  // namespace
