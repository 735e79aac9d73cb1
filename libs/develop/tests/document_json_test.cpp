/*
 * Pins down the JSON form of DevelopSettings: which keys are written and in what order, and what
 * each accepted or rejected input turns into. Writing tests compare the text, file, hash and value
 * outputs of one document with each other. Reading tests mostly go through read_all, which feeds
 * one text to the three readers (text, parsed value, parsed content) and hands back the text
 * result once they agree. Where the readers are meant to differ, or their messages matter, a test
 * calls read_three_ways itself.
 */
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "document_samples.h"
#include "section_test_support.h"
#include "zorva/develop/document.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
using namespace zorva::develop::settings;
using document_test::busy_document;
using section_test::fnv1a;
using section_test::read_three_ways;
using section_test::strip_position;

namespace {

// Goes through parse_content because its object keeps the entries in written order, whereas a
// nlohmann value would sort them. Failures use EXPECT, since ASSERT cannot be used in a function
// that returns a value; unparsable text therefore records a failure and yields an empty list.
std::vector<std::string> top_level_keys(const std::string& text) {
    std::vector<std::string> keys;
    auto content = zj::parse_content(text);
    EXPECT_TRUE(content) << text;
    if (content && content->object())
        for (const auto& entry : *content->object()) keys.push_back(entry.first);
    return keys;
}

// Member order of the document, which is both the key order in text and the position of each value
// in the array form. A new, moved or renamed member must be changed here too, along with the
// counts 27, 28 and 29 used further down.
const std::vector<std::string> ALL_KEYS = {
    "version", "process", "profile", "treatment", "wb", "light", "hdr", "curve", "color", "mixer",
    "point_colors", "bw_mix", "grading", "effects", "vignette", "grain", "detail", "optics", "geometry",
    "crop", "orientation", "masks", "spots", "red_eye", "lens_blur", "enhance", "calibration",
    "disabled_sections"};

std::vector<std::string> without(std::vector<std::string> keys, const std::string& key) {
    std::erase(keys, key);
    return keys;
}

// The text written to a pipe through the buffered file sink.
std::string through_file(const DevelopSettings& d) {
    // The whole document is written before anything is read back, so it has to fit in the pipe's
    // buffer; a larger sample would block in the write.
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::string out;
    {
        // The inner scope ends the sink's life before its descriptor is closed below. Both calls
        // return something that tests false on success.
        zj::FdSink sink(fds[1]);
        EXPECT_FALSE(zj::write_to_file(sink, d));
        EXPECT_FALSE(sink.flush());
    }
    // With the write end still open, the read loop would wait forever instead of seeing end of
    // file.
    close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    return out;
}

// Reads `text` through all three inputs, which must agree.
zj::Result<DevelopSettings> read_all(const std::string& text) {
    // The text reader is the reference: if it succeeds the other two must succeed with the same
    // document, and if it fails they must fail too. Error messages are not compared here.
    auto three = read_three_ways<DevelopSettings>(text);
    if (three.text) {
        EXPECT_TRUE(three.value) << text;
        EXPECT_TRUE(three.content) << text;
        if (three.value) {
            // Written text is compared rather than the structs, because a document holding a NaN
            // is unequal even to its own copy.
            EXPECT_EQ(zj::to_text(*three.value), zj::to_text(*three.text)) << text;
        }
        if (three.content) {
            EXPECT_EQ(zj::to_text(*three.content), zj::to_text(*three.text)) << text;
        }
    } else {
        EXPECT_FALSE(three.value) << text;
        EXPECT_FALSE(three.content) << text;
    }
    return three.text;
}

}  // namespace

TEST(DocumentWriting, KeysInMemberOrderWithHdrLeftOutAtDefault) {
    // A default document has 27 of the 28 keys; busy_document switches hdr on and so shows them
    // all.
    EXPECT_EQ(top_level_keys(zj::to_text(DevelopSettings{})), without(ALL_KEYS, "hdr"));
    EXPECT_EQ(top_level_keys(zj::to_text(busy_document())), ALL_KEYS);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It also shows that process 2, the default of the struct, is written out.
    EXPECT_EQ(zj::to_text(DevelopSettings{}).rfind(R"({"version":1,"process":2,"profile":{)", 0), 0u);
}

TEST(DocumentWriting, EveryTextDestinationGetsTheSameBytes) {
    for (const DevelopSettings& d : {DevelopSettings{}, busy_document()}) {
        const std::string text = zj::to_text(d);
        EXPECT_EQ(through_file(d), text);
        // The hash must equal FNV-1a over exactly the written bytes, so any change to the text
        // changes what is hashed.
        EXPECT_EQ(zj::fnv_hash(d), fnv1a(text));
        EXPECT_EQ(d.to_json(), zj::to_value(d));
        // The value form sorts its keys, so the text is parsed into a value first; comparing it
        // with the member-ordered text directly would fail.
        EXPECT_EQ(zj::value_text(d.to_json()), zj::value_text(*zj::parse_value(text)));
    }
}

// A missing process reads back as 1, so 1 is the one number that can be dropped without loss. The
// struct starts at 2, which is why 2 must be written: left out, it would come back as 1. Numbers 0
// and 7 must survive as they are, even though 0 selects the same generation as 1.
TEST(DocumentWriting, ProcessLeftOutOnlyAtOne) {
    struct Case {
        std::uint32_t number;
        bool written;
    };
    for (auto c : {Case{0, true}, Case{1, false}, Case{2, true}, Case{7, true}}) {
        DevelopSettings d;
        d.process.number = c.number;
        const std::string text = zj::to_text(d);
        EXPECT_EQ(text.find(R"("process":)") != std::string::npos, c.written) << c.number;
        auto back = read_all(text);
        ASSERT_TRUE(back) << back.error().message();
        EXPECT_EQ(back->process.number, c.number);
        EXPECT_EQ(*back, d);
    }
}

TEST(DocumentWriting, HdrAppearsRightAfterLightWhenNotDefault) {
    std::vector<DevelopSettings> docs(3);
    docs[0].hdr().enabled = true;
    docs[1].hdr().max_ev = 2.0;
    // NaN equals nothing, including the default, so this section counts as changed and is written.
    docs[2].hdr().sdr_whites = std::numeric_limits<double>::quiet_NaN();
    for (const auto& d : docs) {
        const std::string text = zj::to_text(d);
        EXPECT_EQ(top_level_keys(text), ALL_KEYS);
        // The fragment spans the end of light and the start of hdr, so it fails if another key
        // comes between them.
        EXPECT_NE(text.find(R"("blacks":0.0},"hdr":{"enabled":)"), std::string::npos) << text;
    }
    DevelopSettings negative_zero;
    // Negative zero compares equal to the default 0.0, so the section still counts as default and
    // stays out of the text.
    negative_zero.hdr().sdr_contrast = -0.0;
    EXPECT_EQ(zj::to_text(negative_zero).find(R"("hdr")"), std::string::npos);
}

TEST(DocumentWriting, ValueFormHasSortedKeys) {
    const nlohmann::json v = DevelopSettings{}.to_json();
    ASSERT_TRUE(v.is_object());
    // All 28 members less hdr, which is left out of the value form at its default as well.
    EXPECT_EQ(v.size(), 27u);
    EXPECT_FALSE(v.contains("hdr"));
    EXPECT_EQ(zj::value_text(v).rfind(R"({"bw_mix":{"aqua":0.0,)", 0), 0u);
    // A zero must stay a floating-point number in the value; stored as an integer it would print
    // as 0 instead of 0.0.
    EXPECT_TRUE(v["light"]["exposure"].is_number_float());
}

TEST(DocumentReading, ReadBackAndWrittenAgainIsIdentical) {
    for (const DevelopSettings& d : {DevelopSettings{}, busy_document(), DevelopSettings::for_raw(4321.5, -3.25)}) {
        const std::string text = zj::to_text(d);
        auto back = read_all(text);
        ASSERT_TRUE(back) << back.error().message();
        // Works because none of these samples holds a NaN. The text check that follows is the
        // stricter one for details that equality ignores, such as the sign of a zero.
        EXPECT_EQ(*back, d);
        EXPECT_EQ(zj::to_text(*back), text);
        auto from_value = zj::from_value<DevelopSettings>(d.to_json());
        ASSERT_TRUE(from_value) << from_value.error().message();
        EXPECT_EQ(zj::to_text(*from_value), text);
    }
}

TEST(DocumentReading, MissingMembersComeFromTheDefaultExceptProcess) {
    for (const char* text : {"{}", "[]", "[1]"}) {
        auto d = read_all(text);
        ASSERT_TRUE(d) << text << ": " << d.error().message();
        // json_default differs from a default-constructed document in process: absent means 1
        // here, while the struct starts at 2.
        EXPECT_EQ(*d, DevelopSettings::json_default()) << text;
        EXPECT_EQ(d->process.number, 1u);
    }
    DevelopSettings expected = DevelopSettings::json_default();
    expected.version = 4;
    expected.process.number = 2;
    expected.profile.id = "x";
    // Array elements fill members by position: 4 is version, 2 is process and the object is
    // profile. The profile names just its id, so its other fields keep their defaults, as do all
    // later members.
    auto three = read_all(R"([4,2,{"id":"x"}])");
    ASSERT_TRUE(three) << three.error().message();
    EXPECT_EQ(*three, expected);
}

TEST(DocumentReading, ProcessIsReadLeniently) {
    struct Case {
        const char* value;
        std::uint32_t expected;
    };
    // A number with a whole value from 0 to 4294967295 is taken, even when written as 2.0 or -0.0.
    // Anything else gives 1 rather than an error: 4294967296 is one past the 32-bit range, 2.5 is
    // not whole, and strings, booleans, null and containers are not numbers.
    const Case cases[] = {
        {"2", 2},   {"2.0", 2},        {"0", 0},           {"-0.0", 0},          {"4294967295", 4294967295u},
        {"2.5", 1}, {"\"2\"", 1},      {"true", 1},        {"null", 1},          {"-1", 1},
        {"4294967296", 1},             {"1e300", 1},       {"-1e300", 1},        {"[2]", 1},
        {R"({"process":2})", 1},       {"18446744073709551616", 1},
    };
    for (const auto& c : cases) {
        const std::string object = std::string(R"({"process":)") + c.value + "}";
        auto d = read_all(object);
        ASSERT_TRUE(d) << object << ": " << d.error().message();
        EXPECT_EQ(d->process.number, c.expected) << object;
        // The profile placed after the odd value proves that the reader consumed the whole value,
        // nested ones included, and is still in step for the next element.
        const std::string array = std::string("[1,") + c.value + R"(,{"id":"p"}])";
        auto a = read_all(array);
        ASSERT_TRUE(a) << array << ": " << a.error().message();
        EXPECT_EQ(a->process.number, c.expected) << array;
        EXPECT_EQ(a->profile.id, "p") << array;
    }
}

TEST(DocumentReading, UnknownKeysAreSkippedWhateverTheirValue) {
    // Names match by exact case: were "Version" taken as version, its string value would make the
    // read fail.
    auto d = read_all(R"({"Version":"x","extra":{"a":[1,{"b":null}]},"light":{"exposure":1.5},"zz":[]})");
    ASSERT_TRUE(d) << d.error().message();
    EXPECT_EQ(d->version, 1u);
    EXPECT_EQ(d->light.exposure, 1.5);
    // An escaped form of a member name is that name.
    auto escaped = read_all(R"({"\u0076ersion":9})");
    ASSERT_TRUE(escaped) << escaped.error().message();
    EXPECT_EQ(escaped->version, 9u);
}

TEST(DocumentReading, RepeatedKeyFailsFromTextAndContent) {
    const std::string text = R"({"light":{"exposure":1.0},"light":{"exposure":2.0}})";
    // The three readers disagree on purpose here, so read_all would report a failure.
    auto three = read_three_ways<DevelopSettings>(text);
    ASSERT_FALSE(three.text);
    // The text reader adds a position to its message, which is stripped to leave the wording
    // shared with the content reader.
    EXPECT_EQ(strip_position(three.text.error().message()), "duplicate field `light`");
    ASSERT_FALSE(three.content);
    EXPECT_EQ(three.content.error().message(), "duplicate field `light`");
    // A JSON value cannot hold a key twice: the parser kept the last.
    ASSERT_TRUE(three.value) << three.value.error().message();
    EXPECT_EQ(three.value->light.exposure, 2.0);
}

TEST(DocumentReading, ArrayFormTakesAtMost28Elements) {
    // The document's own values, positionally.
    const nlohmann::json v = DevelopSettings{}.to_json();
    nlohmann::json arr = nlohmann::json::array({1, 2});
    // The default value form has no hdr entry to look up, so its slot is filled from a default
    // Hdr; skipping it would shift every later element by one position.
    for (std::size_t i = 2; i < ALL_KEYS.size(); ++i)
        arr.push_back(ALL_KEYS[i] == "hdr" ? zj::to_value(Hdr{}) : v[ALL_KEYS[i]]);
    ASSERT_EQ(arr.size(), 28u);
    auto full = read_all(zj::value_text(arr));
    ASSERT_TRUE(full) << full.error().message();
    EXPECT_EQ(*full, DevelopSettings{});

    // A 29th element. Each reader notices it in its own way, hence three different messages.
    arr.push_back(0);
    const std::string long_text = zj::value_text(arr);
    auto three = read_three_ways<DevelopSettings>(long_text);
    ASSERT_FALSE(three.text);
    EXPECT_EQ(strip_position(three.text.error().message()), "trailing characters");
    ASSERT_FALSE(three.value);
    EXPECT_EQ(three.value.error().message(), "invalid length 29, expected fewer elements in array");
    ASSERT_FALSE(three.content);
    EXPECT_EQ(three.content.error().message(), "invalid length 29, expected 28 elements in sequence");
}

TEST(DocumentReading, ValuesOfTheWrongKindFailTheWholeRead) {
    // Unlike process, these members are strict: version rejects even 1.0, null does not stand for
    // a missing member, and enumeration names are case-sensitive ("Normal" is the written form).
    // The last entry shows that an error deep inside a list element also fails the whole document.
    const char* bad[] = {
        R"({"version":1.0})",          R"({"version":1.5})",       R"({"version":-1})",
        R"({"version":4294967296})",   R"({"version":null})",      R"({"version":"1"})",
        R"({"light":null})",           R"({"light":{"exposure":null}})",
        R"({"light":3})",              R"({"treatment":"sepia"})", R"({"orientation":"normal"})",
        R"({"masks":{}})",             R"({"disabled_sections":[1]})", R"({"masks":[{"id":-1}]})",
    };
    for (const char* text : bad) EXPECT_FALSE(read_all(text)) << text;
}

TEST(DocumentReading, OtherKindsAreNotADocument) {
    struct Case {
        const char* text;
        const char* found;
    };
    for (auto c : {Case{"null", "null"}, Case{"5", "integer `5`"}, Case{"\"doc\"", "string \"doc\""},
                   Case{"true", "boolean `true`"}}) {
        auto three = read_three_ways<DevelopSettings>(c.text);
        for (const auto* r : {&three.text, &three.value, &three.content}) {
            ASSERT_FALSE(*r) << c.text;
            EXPECT_EQ(strip_position(r->error().message()),
                      std::string("invalid type: ") + c.found + ", expected struct DevelopSettings");
        }
    }
}

TEST(DocumentReading, DeepNestingIsAnErrorNotACrash) {
    // A crafted sidecar or preset: an unknown key holding a very deep value.
    const std::string deep = R"({"x":)" + std::string(5000, '[') + std::string(5000, ']') + "}";
    auto text = zj::from_text<DevelopSettings>(deep);
    EXPECT_FALSE(text);
    EXPECT_FALSE(zj::parse_content(deep));
    nlohmann::json value = nlohmann::json::array();
    // Built by wrapping from the inside out, so no deep text has to be parsed, which the checks
    // above show would fail. The move avoids copying the growing value on each round.
    for (int i = 0; i < 1000; ++i) value = nlohmann::json::array({std::move(value)});
    // In a value, a deep unknown member is skipped without being walked; under a member
    // name it fails on the first level of the wrong kind.
    nlohmann::json doc = {{"x", value}};
    EXPECT_TRUE(zj::from_value<DevelopSettings>(doc));
    doc = {{"masks", std::move(value)}};
    EXPECT_FALSE(zj::from_value<DevelopSettings>(doc));
    EXPECT_FALSE(DevelopSettings::from_json(doc));
}
