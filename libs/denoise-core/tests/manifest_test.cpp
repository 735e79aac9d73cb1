// Model descriptions: reading with its cap and byte-order mark, every rule in order, the file
// and value forms checked by Python's json and numpy, ids and hosts.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "python_session.h"
#include "shared_tools.h"
#include "zorva/denoise_core/manifest/known.h"
#include "zorva/denoise_core/manifest/manifest.h"

namespace {

using namespace zorva::denoise_core;
using manifest::DenoiserManifest;

// The members of the smallest valid description, in file order; a case replaces or adds
// members (an empty value text leaves the member out).
using Members = std::vector<std::pair<std::string, std::string>>;
// Values are raw JSON text, so a string carries its own quotes.
const Members MINIMAL = {{"id", R"("m1")"},
                         {"name", R"("Model")"},
                         {"version", R"("1")"},
                         {"domain", R"("bayerToRgb")"},
                         {"tile", "256"},
                         {"overlap", "16"},
                         {"gain", R"({"kind": "none"})"}};

// Values are pasted in unparsed, which lets a case write what a JSON library would not: the value
// `256, "tile": 256` puts the key tile into the object twice.
std::string text_of(const Members& changes) {
    Members members = MINIMAL;
    for (const auto& [key, value] : changes) {
        auto it = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == key; });
        if (it != members.end()) {
            // Replacing in place keeps the member's position; a key not in MINIMAL goes to the
            // end.
            it->second = value;
        } else {
            members.emplace_back(key, value);
        }
    }
    std::string out = "{";
    for (const auto& [key, value] : members) {
        if (value.empty()) continue;
        // The length tells whether a member has been written yet. An index would not do, because
        // the first members may be left out.
        if (out.size() > 1) out += ", ";
        out += "\"" + key + "\": " + value;
    }
    return out + "}";
}

// Escapes quotes and control characters and leaves other UTF-8 as it is. The library throws on
// bytes that aren't valid UTF-8, so such input can't be built with this.
std::string quoted(const std::string& s) { return nlohmann::json(s).dump(); }

// Success and failure become one string, so a single comparison covers both and a failed check
// prints the actual message.
std::string outcome(std::string_view bytes) {
    auto r = manifest::parse(bytes);
    return r ? "valid" : r.error().message();
}

// For pieces of more than one byte, where the std::string fill constructor takes only a char.
std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

const std::string MATCH = R"({"kind": "matchMean", "nominal": 1, "max_deviation": 0.1})";
std::string match_mean(const std::string& nominal, const std::string& deviation) {
    // The numbers come in as text so that the parser sees them as written: 1e39 could not be
    // passed as a float.
    return R"({"kind": "matchMean", "nominal": )" + nominal + R"(, "max_deviation": )" + deviation + "}";
}

struct Case {
    // Printed when the case fails, and also compared in the loop to pick out the positional case,
    // so that row's text must stay as it is.
    const char* what;
    Members changes;
    std::string expected;  // "valid", the whole message, or "~" and a piece of a reader's message
};

const std::string ID_RULE =
    "`id` is not valid: 1 to 64 lowercase letters, digits, `.`, `_` or `-`, starting with a letter or digit";
// Begins with a space because the cases put the field's name in front, `licence.url` or `source`.
const std::string URL_RULE = " is not valid: must be an https:// address of at most 500 characters";
const std::string TILE_RULE = "`tile` is not valid: must be a multiple of 16 from 64 to 2048";
const std::string OVERLAP_RULE = "`overlap` is not valid: must be even, at least 16 and less than half the tile";
const std::string NOMINAL_RULE = "`gain.nominal` is not valid: must be between 0.000001 and 1000000000000";
// The message says maxDeviation while the key read from the file is max_deviation; the cases pin
// both spellings.
const std::string DEVIATION_RULE = "`gain.maxDeviation` is not valid: must be between 0 and 0.5";

// Failures come in two kinds. The reader refuses text it can't turn into a description, such as a
// tile of 4294967296, which doesn't fit 32 bits. The rules then refuse values that were read, such
// as a sizeBytes of 18446744073709551615, and report only the first one broken: a bad name hides a
// bad tile, and a bad tile hides a bad gain.
TEST(Manifest, EachRuleAndReadingCase) {
    // Limits are tried on both sides. With tile 256 an overlap of 126 passes, as 252 is less than
    // 256, and 128 fails, as 256 is not. An overlap of 2147483648 is even and large enough, but
    // its double is 2^32, which wraps to 0 in 32 bits and would pass as less than the tile.
    // Lengths count characters, not bytes: 80 two-byte letters are 160 bytes and still a valid
    // name. A source of 8 + 492 = 500 characters is the longest allowed.
    const std::vector<Case> cases = {
        {"minimal", {}, "valid"},
        {"camel-case deviation is not the key", {{"gain", R"({"kind": "matchMean", "nominal": 1, "maxDeviation": 0.1})"}},
         "~missing field `max_deviation`"},
        {"kind after the numbers", {{"gain", R"({"nominal": 1, "max_deviation": 0.1, "kind": "matchMean"})"}}, "valid"},
        {"none ignores the other members", {{"gain", R"({"nominal": "x", "kind": "none"})"}}, "valid"},
        {"unknown keys everywhere", {{"extra", "[1]"}, {"licence", R"({"other": 2})"}}, "valid"},
        {"repeated key", {{"tile", "256, \"tile\": 256"}}, "~duplicate field `tile`"},
        {"repeated gain member", {{"gain", R"({"kind": "none", "kind": "none"})"}}, "~duplicate field `kind`"},
        {"missing required key", {{"tile", ""}}, "~missing field `tile`"},
        {"wrong type", {{"name", "3"}}, "~invalid type"},
        {"null where not optional", {{"provenance", "null"}}, "~invalid type"},
        {"null licence", {{"licence", "null"}}, "~invalid type"},
        {"nulls read as absent", {{"source", "null"}, {"sha256", "null"}, {"sizeBytes", "null"},
                                  {"licence", R"({"url": null})"}}, "valid"},
        {"negative tile", {{"tile", "-256"}}, "~invalid value"},
        {"fractional overlap", {{"overlap", "16.5"}}, "~invalid type"},
        {"tile beyond 32 bits", {{"tile", "4294967296"}}, "~invalid value"},
        {"other domain", {{"domain", R"("rgbToRgb")"}}, "~unknown variant `rgbToRgb`"},
        {"other gain kind", {{"gain", R"({"kind": "scale"})"}}, "~unknown variant `scale`"},
        {"other commercial", {{"licence", R"({"commercial": "maybe"})"}}, "~unknown variant `maybe`"},
        {"positional description", {}, ""},  // replaced below by an array
        {"id upper case", {{"id", R"("Model")"}}, ID_RULE},
        {"id leading dash", {{"id", R"("-m")"}}, ID_RULE},
        {"id of 65", {{"id", quoted(std::string(65, 'a'))}}, ID_RULE},
        {"id one letter", {{"id", R"("a")"}}, "valid"},
        {"id leading digit", {{"id", R"("9a._-")"}}, "valid"},
        {"name of 80 with a line feed", {{"name", quoted(std::string(40, 'n') + "\n" + std::string(39, 'n'))}}, "valid"},
        {"name of 80 two-byte characters", {{"name", quoted(repeat("\xC3\xA9", 80))}}, "valid"},
        {"name of 81", {{"name", quoted(std::string(81, 'n'))}}, "`name` is not valid: must be 1 to 80 characters"},
        {"name with a tab", {{"name", R"("a\tb")"}}, "`name` is not valid: must not contain control characters"},
        {"name with C1 control", {{"name", quoted("a\xC2\x85")}}, "`name` is not valid: must not contain control characters"},
        {"empty name", {{"name", R"("")"}}, "`name` is not valid: must be 1 to 80 characters"},
        {"version of 41", {{"version", quoted(std::string(41, 'v'))}}, "`version` is not valid: must be 1 to 40 characters"},
        {"provenance with a return", {{"provenance", R"("a\rb")"}},
         "`provenance` is not valid: must not contain control characters"},
        {"licence name of 81", {{"licence", R"({"name": )" + quoted(std::string(81, 'l')) + "}"}},
         "`licence.name` is not valid: must be 0 to 80 characters"},
        {"notice of 2001", {{"licence", R"({"notice": )" + quoted(std::string(2001, 'l')) + "}"}},
         "`licence.notice` is not valid: must be 0 to 2000 characters"},
        {"licence url http", {{"licence", R"({"url": "http://a.org/l"})"}}, "`licence.url`" + URL_RULE},
        {"licence url capitals", {{"licence", R"({"url": "HTTPS://a.org/l"})"}}, "`licence.url`" + URL_RULE},
        {"licence url with a space", {{"licence", R"({"url": "https://a.org/a b"})"}}, "`licence.url`" + URL_RULE},
        {"licence url no-break space", {{"licence", R"({"url": )" + quoted("https://a.org/\xC2\xA0") + "}"}},
         "`licence.url`" + URL_RULE},
        {"licence url prefix alone", {{"licence", R"({"url": "https://"})"}}, "valid"},
        {"source of 501", {{"source", quoted("https://" + std::string(493, 'a'))}}, "`source`" + URL_RULE},
        {"source of 500", {{"source", quoted("https://" + std::string(492, 'a'))}}, "valid"},
        {"sha256 upper case", {{"sha256", quoted(std::string(64, 'A'))}}, "`sha256` is not valid: must be 64 lowercase hex digits"},
        {"sha256 of 63", {{"sha256", quoted(std::string(63, 'a'))}}, "`sha256` is not valid: must be 64 lowercase hex digits"},
        {"sha256 lower case", {{"sha256", quoted(std::string(64, 'f'))}}, "valid"},
        {"size 0", {{"sizeBytes", "0"}}, "`sizeBytes` is not valid: must be between 1 and 2147483648"},
        {"size over 2 GiB", {{"sizeBytes", "2147483649"}}, "`sizeBytes` is not valid: must be between 1 and 2147483648"},
        {"size 2 GiB", {{"sizeBytes", "2147483648"}}, "valid"},
        {"size the largest u64", {{"sizeBytes", "18446744073709551615"}},
         "`sizeBytes` is not valid: must be between 1 and 2147483648"},
        {"tile 64", {{"tile", "64"}, {"overlap", "16"}}, "valid"},
        {"tile 2048", {{"tile", "2048"}}, "valid"},
        {"tile 48", {{"tile", "48"}}, TILE_RULE},
        {"tile 2064", {{"tile", "2064"}}, TILE_RULE},
        {"tile 100", {{"tile", "100"}}, TILE_RULE},
        {"overlap 126", {{"overlap", "126"}}, "valid"},
        {"overlap 128", {{"overlap", "128"}}, OVERLAP_RULE},
        {"overlap 15", {{"overlap", "15"}}, OVERLAP_RULE},
        {"overlap 17", {{"overlap", "17"}}, OVERLAP_RULE},
        {"overlap whose double wraps in 32 bits", {{"overlap", "2147483648"}}, OVERLAP_RULE},
        {"nominal 0", {{"gain", match_mean("0", "0.1")}}, NOMINAL_RULE},
        {"nominal 0.000001", {{"gain", match_mean("0.000001", "0.1")}}, "valid"},
        {"nominal 1e12", {{"gain", match_mean("1000000000000", "0.1")}}, "valid"},
        {"nominal 1e13", {{"gain", match_mean("10000000000000", "0.1")}}, NOMINAL_RULE},
        {"nominal past f32", {{"gain", match_mean("1e39", "0.1")}}, NOMINAL_RULE},
        {"deviation 0", {{"gain", match_mean("1", "0")}}, "valid"},
        {"deviation 0.5", {{"gain", match_mean("1", "0.5")}}, "valid"},
        {"deviation 0.51", {{"gain", match_mean("1", "0.51")}}, DEVIATION_RULE},
        {"deviation -0.1", {{"gain", match_mean("1", "-0.1")}}, DEVIATION_RULE},
        {"gain numbers missing", {{"gain", R"({"kind": "matchMean", "nominal": 1})"}}, "~missing field `max_deviation`"},
        {"gain without kind", {{"gain", R"({"nominal": 1})"}}, "~missing field `kind`"},
        {"first broken rule only", {{"name", R"("")"}, {"tile", "100"}}, "`name` is not valid: must be 1 to 80 characters"},
        {"tile hides gain", {{"tile", "100"}, {"gain", match_mean("0", "9")}}, TILE_RULE},
    };
    for (const Case& c : cases) {
        std::string text = text_of(c.changes);
        std::string expected = c.expected;
        // Members can only describe an object, so the array is put in here. Its row has an empty
        // expectation, which no outcome would match without this step.
        if (std::string_view(c.what) == "positional description") {
            text = R"(["m1", "Model", "1"])";
            expected = "~invalid type";
        }
        const std::string got = outcome(text);
        // For a reader's message only the fixed prefix and one telling piece are compared, so the
        // rest of its wording may change. Messages of the rules must match in full.
        if (expected.starts_with("~")) {
            EXPECT_TRUE(got.starts_with("not a denoise-model manifest: ") && got.find(expected.substr(1)) != std::string::npos)
                << c.what << ": " << got;
        } else {
            EXPECT_EQ(got, expected) << c.what;
        }
    }
}

TEST(Manifest, SizeCapByteOrderMarkAndTrailingText) {
    const std::string minimal = text_of({});
    // Spaces after the closing brace are valid JSON, so only the size changes. A size below that
    // of the minimal text would wrap in the subtraction.
    auto padded_to = [&](std::size_t size) { return minimal + std::string(size - minimal.size(), ' '); };
    EXPECT_EQ(outcome(padded_to(65536)), "valid");
    // One byte over is refused whatever the bytes are, before they are read as JSON.
    EXPECT_EQ(outcome(padded_to(65537)), "a manifest may be at most 65536 bytes");
    // 0xFF never occurs in UTF-8, so getting the size message here shows that the size is checked
    // before the content.
    EXPECT_EQ(outcome(std::string(65537, '\xFF')), "a manifest may be at most 65536 bytes");
    auto with_mark = manifest::parse("\xEF\xBB\xBF" + minimal);
    ASSERT_TRUE(with_mark) << with_mark.error().message();
    // The mark leaves no trace in the result. Only one is skipped: the last check has two, and the
    // second is refused as text that isn't JSON.
    EXPECT_EQ(*with_mark, *manifest::parse(minimal));
    EXPECT_TRUE(outcome(minimal + " x").starts_with("not a denoise-model manifest: ")) << outcome(minimal + " x");
    // Whitespace may follow the object, while the x above may not.
    EXPECT_EQ(outcome(minimal + " \n\t"), "valid");
    EXPECT_TRUE(outcome("\xEF\xBB\xBF\xEF\xBB\xBF" + minimal).starts_with("not a denoise-model manifest: "));
}

TEST(Manifest, MinimalFileTakesTheDefaultsAndWritesThemBack) {
    auto m = manifest::parse(text_of({}));
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->licence, licence::Licence{});
    EXPECT_EQ(m->licence.commercial, licence::Commercial::Unknown);
    // Any one of the four being set fails the check. A gain of kind none is held as an absent
    // gain, not as a value of its own.
    EXPECT_FALSE(m->source || m->sha256 || m->size_bytes || m->gain);
    EXPECT_EQ(m->provenance, "");
    // Pins the whole text: member order, two-space indent, no line feed at the end, and absent
    // values written as null instead of being left out. The absent gain goes back to an object
    // with kind none.
    EXPECT_EQ(manifest::file_text(*m), R"({
  "id": "m1",
  "name": "Model",
  "version": "1",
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
  "domain": "bayerToRgb",
  "tile": 256,
  "overlap": 16,
  "gain": {
    "kind": "none"
  }
})");
}

// Sets every optional member, with values that are easy to damage on the way: a two-byte letter, a
// line feed and quotes that need escaping, a size at the upper limit, and two floats that binary
// can't hold exactly.
DenoiserManifest full() {
    DenoiserManifest m;
    m.id = "unet-s.2";
    m.name = "Small U-Net \xC3\xA9";
    m.version = "2.0";
    m.licence = {"CC BY 4.0", licence::Commercial::Yes, "https://l.example/cc", "line one\nline \"two\""};
    m.source = "https://models.example/unet";
    m.sha256 = std::string(64, 'c');
    m.size_bytes = 2147483648;
    m.provenance = "trained here";
    m.tile = 512;
    m.overlap = 32;
    m.gain = manifest::MatchMean{1.1f, 0.05f};
    return m;
}

TEST(Manifest, FileFormReadsBackAndPythonSeesItsOrder) {
    const DenoiserManifest m = full();
    const std::string text = manifest::file_text(m);
    auto back = manifest::parse(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, m);
    // A float is written with the few digits that identify it, 1.1 and not the 1.100000023841858
    // it becomes when widened to double.
    EXPECT_NE(text.find("\"nominal\": 1.1,\n    \"max_deviation\": 0.05\n"), std::string::npos) << text;

    // Python's own reader: the members in the file's order, none repeated, the same values.
    zorva_test::TempDir dir;
    zorva_test::write_text(dir.path() / "m.json", text);
    std::string out;
    ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/manifest_check.py",
                                                "order '" + (dir.path() / "m.json").string() + "'", out));
    // The file says 1.1, so the longer number here is what that text gives once rounded to a
    // 32-bit float, printed as a double. The size shows that 2^31 comes through as an integer.
    EXPECT_EQ(out,
              "id name version licence source sha256 sizeBytes provenance domain tile overlap gain\n"
              "licence: name commercial url notice\n"
              "gain: kind nominal max_deviation\n"
              "2147483648 1.100000023841858 0.05000000074505806\n");

    // The value form: the same members, in key order.
    const std::string value = manifest::to_value(m).dump();
    // Keys are sorted here, so domain comes first and max_deviation before nominal, unlike in the
    // file. The expected prefix stops ahead of the number, whose digits are not pinned for this
    // form.
    EXPECT_TRUE(value.starts_with(R"({"domain":"bayerToRgb","gain":{"kind":"matchMean","max_deviation":)")) << value;
    EXPECT_EQ(licence::to_value(m.licence).dump(),
              R"({"commercial":"yes","name":"CC BY 4.0","notice":"line one\nline \"two\"","url":"https://l.example/cc"})");
    EXPECT_EQ(licence::to_value(licence::Commercial::No).dump(), R"("no")");
}

// Two separate checks: numpy reads all 10000 random values, most of which the rules would refuse,
// and our own parser reads a few that they allow.
TEST(Manifest, GainNumbersRoundTripToTheSameFloat32) {
    // Random bit patterns over the finite floats, written and read back here, then read by
    // numpy from the written text.
    std::mt19937 random(52104);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::vector<float> values;
    while (values.size() < 10000) {
        const float v = std::bit_cast<float>(bits(random));
        // Infinities and NaNs have no JSON form. They are 1 in 256 of the bit patterns, so the
        // loop draws only slightly more than 10000.
        if (std::isfinite(v)) values.push_back(v);
    }
    zorva_test::TempDir dir;
    std::string lines;
    DenoiserManifest m = full();
    for (float v : values) {
        // Writing doesn't apply the rules, so values far outside the allowed ranges still come out
        // as numbers.
        m.gain = manifest::MatchMean{v, v};
        const std::string text = manifest::file_text(m);
        // 11 is the length of the searched text, `"nominal": ` with its quotes, colon and space.
        // The number then runs up to the comma before max_deviation, so this depends on nominal
        // not being the last member.
        const auto at = text.find("\"nominal\": ") + 11;
        const std::string number = text.substr(at, text.find(',', at) - at);
        // The bits go along as an integer, so the script can compare exactly, down to the sign of
        // a zero.
        lines += number + " " + std::to_string(std::bit_cast<std::uint32_t>(v)) + "\n";
    }
    // Our own reader, for values the rules let through.
    for (float v : {0.000001f, 0.1f, 1.0f / 3.0f, 0.5f, 7.0f, 999999995904.0f}) {
        // The deviation may be at most 0.5, so larger values are cut to that and only the nominal
        // carries them. 999999995904 is the float nearest to the upper limit of 1000000000000, and
        // 0.000001f lies slightly below the lower limit as a real number, yet both must be
        // accepted.
        m.gain = manifest::MatchMean{v, v > 0.5f ? 0.5f : v};
        auto back = manifest::parse(manifest::file_text(m));
        ASSERT_TRUE(back) << back.error().message();
        // Comparing bits demands the very same float, where a tolerance would hide a lost last
        // digit.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back->gain->nominal), std::bit_cast<std::uint32_t>(v));
    }
    zorva_test::write_text(dir.path() / "numbers.txt", lines);
    std::string out;
    ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/manifest_check.py",
                                                "floats '" + (dir.path() / "numbers.txt").string() + "'", out));
    // The count shows that the script got through every line, not just that it found no
    // difference.
    EXPECT_EQ(out, "10000 equal\n");
}

TEST(Manifest, IdsAndHosts) {
    const std::pair<std::string, bool> ids[] = {
        {"a", true}, {"0", true}, {"a.b_c-d", true}, {std::string(64, 'x'), true},
        {"", false}, {"A", false}, {"-a", false}, {".a", false}, {"_a", false}, {"a b", false},
        {std::string(65, 'x'), false}, {"a/b", false}, {"\xC3\xA9", false},
    };
    // The same id rule as in the description, called directly: 64 characters pass and 65 don't,
    // punctuation can't come first, and a letter outside ASCII is refused.
    for (const auto& [id, valid] : ids) EXPECT_EQ(licence::valid_id(id), valid) << id;

    const std::pair<std::string, std::string> hosts[] = {
        {"https://models.example/a/b", "models.example"}, {"https://h:8443", "h:8443"}, {"https://", ""},
        {"http://models.example/a", ""}, {"HTTPS://x/", ""}, {"models.example", ""},
    };
    for (const auto& [url, host] : hosts) EXPECT_EQ(known::host(url), host) << url;

    // Both lookups get an empty text, something shaped like an id and something shaped like a
    // digest, and must answer each with no entry. The empty one matters because it must not match
    // an entry by accident.
    for (const std::string& probe : {std::string(), std::string("m1"), std::string(64, 'a')}) {
        EXPECT_FALSE(known::find(probe));
        EXPECT_FALSE(known::by_sha256(probe));
    }
}

}  // namespace
