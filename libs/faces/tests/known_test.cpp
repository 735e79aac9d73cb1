// The built-in models and their downloads, and the reading of "catalog.json": the file's own
// refusals, each item's rules in order with its label, and the file names of addresses.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>

#include "zorva/faces/known/catalog.h"
#include "zorva/faces/known/known.h"

namespace {

namespace known = zorva::faces::known;
namespace catalog = zorva::faces::catalog;
namespace mf = zorva::faces::manifest;
using nlohmann::json;

// Parentheses matter here: they ask for 64 copies of the letter, while braces would make a
// two-character string. The digest differs from those in TEST_PINS, so an ordinary item does not
// clash with a built-in model.
const std::string DIGEST_A(64, 'a');
const std::string DIGEST_B(64, 'b');

// Pins as a build with the real files would carry them.
constexpr std::array<known::Pin, 3> TEST_PINS{{
    {"yunet-2023mar", "face_detection_yunet_2023mar.onnx", "https://code.example/zoo/raw/abc123/face_detection_yunet_2023mar.onnx",
     "1111111111111111111111111111111111111111111111111111111111111111"},
    {"sface-2021dec", "face_recognition_sface_2021dec.onnx", "https://code.example/zoo/raw/abc123/face_recognition_sface_2021dec.onnx",
     "2222222222222222222222222222222222222222222222222222222222222222"},
    {"auraface-v1", "glintr100.onnx", "https://models.example/aura/resolve/def456/glintr100.onnx",
     "3333333333333333333333333333333333333333333333333333333333333333"},
}};

// Without a pin table the descriptions must still validate, yet carry no digest, source or licence
// address and offer no download. Sizes, input scaling and output kinds do not depend on pins and
// are checked in the same state.
TEST(Known, BuiltInDescriptionsAreValidAndUnpinnedInThisBuild) {
    const auto models = known::all();
    ASSERT_EQ(models.size(), 3u);
    const std::array<const char*, 3> ids{"yunet-2023mar", "sface-2021dec", "auraface-v1"};
    for (std::size_t i = 0; i < models.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(models[i].id, ids[i]);
        const auto valid = mf::validate(models[i]);
        // The error is read only when the expectation fails, so streaming it is fine for a valid
        // model.
        EXPECT_TRUE(valid.has_value()) << valid.error().message();
        EXPECT_FALSE(models[i].sha256.has_value());  // never an invented digest
        EXPECT_FALSE(models[i].source.has_value());
        EXPECT_FALSE(models[i].licence.url.has_value());
        EXPECT_FALSE(known::download(ids[i]).has_value());
    }
    EXPECT_EQ(models[0].size_bytes, 232589u);
    EXPECT_EQ(models[1].size_bytes, 38696353u);
    EXPECT_EQ(models[2].size_bytes, 260694151u);
    EXPECT_EQ(models[2].input.mean, (std::array<float, 3>{127.5f, 127.5f, 127.5f}));
    // std::get throws if the output holds another alternative, so this line checks the kind of
    // output along with its size.
    EXPECT_EQ(std::get<mf::Embedding>(models[1].output).dim, 128u);
    EXPECT_EQ(std::get<mf::DetectorOutput>(models[0].output).decoder, "yunet-v2");
}

TEST(Known, PinnedDownloadsComeFromTheirTable) {
    const auto models = known::all(TEST_PINS);
    EXPECT_EQ(models[1].sha256, std::string(TEST_PINS[1].sha256));
    const auto d = known::download("yunet-2023mar", TEST_PINS);
    ASSERT_TRUE(d.has_value());
    // Address, file name and digest come from the pin. The size comes from the model's own
    // description, as a pin has no such field.
    EXPECT_EQ(*d, (known::Download{"yunet-2023mar", std::string(TEST_PINS[0].url), "face_detection_yunet_2023mar.onnx",
                                   std::string(TEST_PINS[0].sha256), 232589}));
    EXPECT_EQ(d->base(), "https://code.example/zoo/raw/abc123");
    EXPECT_EQ(d->host(), "code.example");
    EXPECT_EQ(known::download("auraface-v1", TEST_PINS)->size, 260694151u);
    // Ids are matched exactly: a capital letter, a trailing space, an unknown id and an empty one
    // each find nothing.
    for (const char* id : {"YuNet-2023mar", "yunet-2023mar ", "custom-x", ""})
        EXPECT_FALSE(known::download(id, TEST_PINS).has_value()) << id;
}

TEST(Known, BaseAndHost) {
    const struct {
        const char* url;
        const char* file;
        const char* base;
    } bases[] = {
        {"https://h.example/a/b/m.onnx", "m.onnx", "https://h.example/a/b"},
        {"https://h.example/a/b//m.onnx", "m.onnx", "https://h.example/a/b"},
        {"https://h.example/a/b/m.onnx?x=1", "m.onnx", "https://h.example/a/b/m.onnx?x=1"},
        {"https://h.example/a/other.onnx", "m.onnx", "https://h.example/a/other.onnx"},
        {"m.onnx", "m.onnx", ""},
    };
    // The base is the address without its file name and the slashes before it, so "b//m.onnx" also
    // ends at "b". An address that does not end in the file name, because of a query or another
    // file, comes back whole, and a bare file name leaves nothing.
    for (const auto& c : bases) EXPECT_EQ((known::Download{"x", c.url, c.file, {}, 1}.base()), c.base) << c.url;

    const struct {
        const char* url;
        const char* host;
    } hosts[] = {
        {"https://h.example/a", "h.example"},
        {"https://127.0.0.1:8443/m/model.onnx", "127.0.0.1:8443"},
        {"https://h.example", "h.example"},
        {"https://", ""},
        {"http://h.example/a", ""},
        {"HTTPS://h.example/a", ""},
        {"", ""},
    };
    for (const auto& c : hosts) EXPECT_EQ(known::host(c.url), c.host) << c.url;
}

// The name comes from the last path segment, without query or fragment. Unsuitable characters are
// dropped and not decoded: "model%20v2.onnx" loses its percent sign and becomes "model20v2.onnx",
// and the two bytes of "é" vanish. A result that is empty, starts with a dot or lacks the
// lowercase ending is replaced by "model.onnx".
TEST(Catalog, FileNames) {
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://h.example/a/model%20v2.onnx?download=1", "model20v2.onnx"},
        {"https://h.example/a/r100.onnx#part", "r100.onnx"},
        {"https://h.example/a/", "model.onnx"},
        {"https://h.example/a/get?file=r100.onnx", "model.onnx"},
        {"https://h.example/a/.onnx", "model.onnx"},
        {"https://h.example/a/.hidden.onnx", "model.onnx"},
        {"https://h.example/a/m\xC3\xA9l.onnx", "ml.onnx"},
        {"https://h.example/a/r100.ONNX", "model.onnx"},
        {"r100.onnx", "r100.onnx"},
        {"https://h.example/a/x.onnx", "x.onnx"},
    };
    for (const auto& c : cases) EXPECT_EQ(catalog::file_name_of(c.url), c.name) << c.url;
    const std::string long_stem(95, 'm');
    EXPECT_EQ(catalog::file_name_of("https://h.example/" + long_stem + ".onnx"), "model.onnx");  // cut to 80: no ending
    // 75 letters and the five characters of ".onnx" make exactly 80, the longest name that keeps
    // its ending.
    const std::string fits(75, 'm');
    EXPECT_EQ(catalog::file_name_of("https://h.example/" + fits + ".onnx"), fits + ".onnx");
}

// A valid catalog item for a recogniser.
json item(const std::string& id, const std::string& digest = DIGEST_A) {
    // The tests start from this complete item and spoil one part of it, so a warning can be traced
    // to that part. Items made without a digest argument share DIGEST_A, and the id goes into the
    // address as well.
    return {{"id", id},
            {"name", "Recogniser " + id},
            {"version", "1"},
            {"role", "embedder"},
            {"sha256", digest},
            {"sizeBytes", 1000},
            {"output", {{"kind", "embedding"}, {"dim", 512}}},
            {"url", "https://models.example/" + id + "/r100.onnx?download=true"}};
}

// A two-element list that opens with a string is read by the JSON library as a key and its value,
// so the double braces make an object and not an array.
std::string text_of(const json& items) { return json{{"models", items}}.dump(); }

// Parses against the pinned models, which have digests. Without them the rule against a copy of a
// built-in file would have nothing to compare.
catalog::Catalog read(const std::string& text) {
    const auto builtins = known::all(TEST_PINS);
    return catalog::parse(text, builtins);
}

// Keeps the order of the entries, so comparing the result also checks that accepted items stay in
// file order.
std::vector<std::string> ids_of(const catalog::Catalog& c) {
    std::vector<std::string> out;
    for (const auto& e : c.entries) out.push_back(e.manifest.id);
    return out;
}

TEST(Catalog, AcceptedItemBecomesEntryWithDownload) {
    const auto c = read(text_of(json::array({item("r100")})));
    EXPECT_TRUE(c.warnings.empty());
    ASSERT_EQ(c.entries.size(), 1u);
    const auto& e = c.entries[0];
    EXPECT_EQ(e.url, "https://models.example/r100/r100.onnx?download=true");
    EXPECT_EQ(e.file, "r100.onnx");
    EXPECT_EQ(e.manifest.name, "Recogniser r100");
    const auto d = e.download();
    // The check comes first because the next line dereferences the optional.
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(*d, (known::Download{"r100", e.url, "r100.onnx", DIGEST_A, 1000}));
}

TEST(Catalog, WholeFileRefusals) {
    const std::string valid = text_of(json::array({item("r100")}));
    std::string at_cap = valid;
    // Spaces after the closing brace are legal JSON, so the text stays valid at exactly the limit
    // and its size is the one thing under test.
    at_cap.resize(catalog::MAX_BYTES, ' ');
    // One more space is still valid JSON, so this text can be refused for its length alone.
    std::string over_cap = at_cap + " ";
    const std::string needs_list = "catalog.json needs a \"models\" list";
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> ids;
        std::string warning;  // the one warning, or empty for none
    } cases[] = {
        {"exactly at the cap", at_cap, {"r100"}, ""},
        {"one byte over", over_cap, {}, "catalog.json is larger than 256 KB: not read"},
        {"byte-order mark", "\xEF\xBB\xBF" + valid, {"r100"}, ""},
        {"models as object", R"({"models": {"a": 1}})", {}, needs_list},
        {"top-level array", "[" + valid + "]", {}, needs_list},
        {"no models key", R"({"model": []})", {}, needs_list},
        {"empty list", R"({"models": []})", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = read(c.text);
        EXPECT_EQ(ids_of(got), c.ids);
        // Comparing the whole list also catches an extra warning. An empty "models" list is
        // legitimate and must give none, unlike a missing one or one of the wrong type.
        EXPECT_EQ(got.warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    }
    // The list and the outer object are left unclosed after a good item. Nothing may be kept from
    // it, and only the opening of the warning is compared because the rest is the parser's own
    // wording.
    const auto broken = read(R"({"models": [)" + item("r100").dump());
    EXPECT_TRUE(broken.entries.empty());
    ASSERT_EQ(broken.warnings.size(), 1u);
    EXPECT_TRUE(broken.warnings[0].starts_with("catalog.json is not valid JSON: ")) << broken.warnings[0];
}

TEST(Catalog, OnlyTheFirstFiftyItemsAreExamined) {
    json items = json::array();
    // All fifty share one digest and are still accepted: a digest is refused when a built-in model
    // has it, not when another item does.
    for (int i = 0; i < 50; ++i) items.push_back(item("m" + std::to_string(i)));
    items.push_back("not an item");  // would warn if it were examined
    // Had the 51st item been read, its type error would join the warnings. The single expected
    // line shows that reading stopped before it.
    const auto c = read(text_of(items));
    EXPECT_EQ(c.entries.size(), 50u);
    EXPECT_EQ(c.warnings, std::vector<std::string>{"only the first 50 models of the catalog are read"});
}

TEST(Catalog, ItemRulesInOrderWithLabels) {
    // 45 characters is a valid id but longer than a label may be, so the warning shows the first
    // 40: "m" and 39 times "x".
    const std::string forty_five = "m" + std::string(44, 'x');
    json detector = item("det");
    detector["role"] = "detector";
    detector["output"] = {{"kind", "detector"}, {"decoder", "yunet-v2"}};
    // The item now breaks two rules, the role and the missing digest. Its one warning names the
    // role, which fixes that rule as the earlier one.
    detector.erase("sha256");
    json no_digest = item("nod");
    no_digest.erase("sha256");
    json no_size = item("nos");
    no_size.erase("sizeBytes");
    json no_url = item("nourl");
    no_url.erase("url");
    json plain_http = item("http");
    plain_http["url"] = "http://models.example/r100.onnx";
    json spaced = item("space");
    spaced["url"] = "https://models.example/r 100.onnx";
    json nbsp = item("nbsp");
    // The literal is split because a hexadecimal escape takes every hex digit that follows, so
    // "100" would be drawn into \xA0. The two bytes are a no-break space in UTF-8, which must
    // count as a space too.
    nbsp["url"] = "https://models.example/r\xC2\xA0" "100.onnx";
    json too_long = item("long");
    // The opening is 23 characters, so with 480 letters and ".onnx" the address reaches 508, past
    // the limit of 500.
    too_long["url"] = "https://models.example/" + std::string(480, 'a') + ".onnx";
    json bad_id = item("Bad Id");
    json builtin_id = item("sface-2021dec");
    // The id is new but the digest is that of the third pinned model, so the match has to be made
    // on the file and not on the name.
    json builtin_digest = item("copy", std::string(TEST_PINS[2].sha256));
    json long_id = item(forty_five);
    // The bad digest is there to provoke a warning, so that the shortened label can be seen.
    long_id["sha256"] = "not a digest";
    json wrong_type = item("wt");
    // The number is given as a string, which must be refused and not converted.
    wrong_type["sizeBytes"] = "1000";
    const std::string url_rule = "`url` must be an https:// address of at most 500 characters, without spaces";

    const struct {
        json value;
        std::string warning;
    } cases[] = {
        {"a string", "model 1: invalid type: string \"a string\", expected struct Raw"},
        {detector, "`det`: only face recognition models (role \"embedder\") can be downloaded"},
        {no_digest, "`nod`: needs `sha256` and `sizeBytes`: a download is checked against them"},
        {no_size, "`nos`: needs `sha256` and `sizeBytes`: a download is checked against them"},
        {no_url, "`nourl`: missing field `url`"},
        {plain_http, "`http`: " + url_rule},
        {spaced, "`space`: " + url_rule},
        {nbsp, "`nbsp`: " + url_rule},
        {too_long, "`long`: " + url_rule},
        {bad_id, "`Bad Id`: `id` is not valid: must be 1 to 64 characters: lowercase letters and digits, then also '.', "
                 "'_' or '-'"},
        {builtin_id, "`sface-2021dec`: that id belongs to a model Kelvara Zorva already knows"},
        {builtin_digest, "`copy`: Kelvara Zorva already knows a model with that file"},
        {long_id, "`" + forty_five.substr(0, 40) + "`: `sha256` is not valid: must be 64 lowercase hexadecimal digits"},
        {json{{"id", 7}}, "model 1: invalid type: integer `7`, expected a string"},
    };
    // Each value is parsed as the sole item of its own catalog, so duplicates cannot interfere and
    // an item without a usable id is labelled "model 1", counting from one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        const auto got = read(text_of(json::array({c.value})));
        EXPECT_TRUE(got.entries.empty());
        ASSERT_EQ(got.warnings.size(), 1u);
        EXPECT_EQ(got.warnings[0], c.warning);
    }
    // A field of the wrong type is the reader's own message.
    const auto typed = read(text_of(json::array({wrong_type})));
    ASSERT_EQ(typed.warnings.size(), 1u);
    EXPECT_TRUE(typed.warnings[0].starts_with("`wt`: invalid type: string")) << typed.warnings[0];
}

TEST(Catalog, BadItemsCostOnlyTheirOwnWarning) {
    // The bare 3 is the second item, hence "model 2" below. The last item repeats an id with
    // another digest, which lets the final check tell which of the two was kept.
    const auto c = read(text_of(json::array({item("a"), 3, item("b"), item("a", DIGEST_B)})));
    EXPECT_EQ(ids_of(c), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(c.warnings.size(), 2u);
    EXPECT_TRUE(c.warnings[0].starts_with("model 2: invalid type: ")) << c.warnings[0];
    EXPECT_EQ(c.warnings[1], "`a`: listed twice, the first is used");
    EXPECT_EQ(c.entries[0].manifest.sha256, DIGEST_A);

    // A repeated "url" cannot be written through a JSON value.
    std::string repeated = item("rep").dump();
    // Inserting at size() - 1 puts the text before the closing brace, and its leading comma
    // continues the object.
    repeated.insert(repeated.size() - 1, R"(,"url":"https://models.example/other.onnx")");
    // The text is joined by hand because text_of would need a JSON value, which holds one value
    // per key and would lose the repetition.
    const auto twice = read(R"({"models": [)" + repeated + "]}");
    EXPECT_EQ(twice.warnings, std::vector<std::string>{"`rep`: duplicate field `url`"});
}

TEST(Catalog, DefaultBuiltInsGuardTheirIds) {
    // Called without a list, parse falls back on the built-in models, so their ids stay reserved
    // when the caller passes none. The item's digest matches no built-in model, which leaves the
    // id as the reason for refusal.
    const auto c = catalog::parse(text_of(json::array({item("auraface-v1")})));
    EXPECT_EQ(c.warnings, std::vector<std::string>{"`auraface-v1`: that id belongs to a model Kelvara Zorva already knows"});
}

}  // namespace
