/*
 * Exercises the JSON readers at their limits: nesting depth, malformed text, bad UTF-8, size,
 * error positions, reuse, spans and contexts. Many texts go both through a typed read into a
 * sample record and through parse_value, because a record skips keys it does not know and that
 * skipping must be as strict as a full parse. The later tests drive TextReader::read with
 * callbacks, where a Source stands for the value being read and hands out its fields and elements
 * in turn.
 */
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sample_records.h"

namespace zj = zorva::json;

TEST(TextReader, RefusesDeepNestingWithoutCrashing) {
    // The brackets balance, so depth is the only reason to refuse this text.
    std::string deep(10000, '[');
    deep += std::string(10000, ']');
    EXPECT_FALSE(zj::parse_value(deep));
    EXPECT_FALSE(zj::parse_content(deep));
    // Also when the deep part is a value nobody asked for.
    std::string skipped = R"({"unknown":)" + deep + "}";
    auto r = zj::from_text<sample::Balance>(skipped);
    ASSERT_FALSE(r);
    // Checking the message shows that the depth limit stopped the skipping, not some other error.
    EXPECT_NE(r.error().message().find("recursion limit exceeded"), std::string::npos) << r.error().message();

    // The cap is inclusive: exactly MAX_DEPTH nested arrays are still accepted.
    std::string ok(zj::MAX_DEPTH, '[');
    ok += std::string(zj::MAX_DEPTH, ']');
    EXPECT_TRUE(zj::parse_value(ok));
}

TEST(TextReader, RefusesMalformedText) {
    // The faults under "unknown" sit in a value the record does not keep; they must fail the read
    // all the same.
    const char* cases[] = {
        "",
        "{",
        R"({"temp":})",
        R"({"temp":1,})",
        R"({"temp" 1})",
        R"({"temp":01})",
        R"({"temp":1.})",
        R"({"temp":NaN})",
        R"({"unknown":[1,,2]})",
        R"({"unknown":tru})",
        R"({"unknown":"\x"})",
        R"({} {})",
        "{}x",
        R"({'temp':1})",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(zj::from_text<sample::Balance>(text)) << text;
        EXPECT_FALSE(zj::parse_value(text)) << text;
    }
    // An empty view without storage (no bytes to copy: the sanitizer build checks the copy).
    EXPECT_FALSE(zj::from_text<sample::Balance>(std::string_view{}));
}

TEST(TextReader, RefusesInvalidUtf8) {
    // In order: a byte that never occurs in UTF-8, a two-byte lead cut short by the closing quote,
    // an encoded surrogate (U+D800), and an overlong form of the slash. They stand in a known
    // field, an unknown field and a key, so each of these paths has to validate.
    const std::string cases[] = {
        "{\"label\":\"\xff\"}",
        "{\"label\":\"\xc3\"}",
        "{\"unknown\":\"\xed\xa0\x80\"}",
        "{\"k\xc0\xaf\":1}",
    };
    for (const auto& text : cases) {
        EXPECT_FALSE(zj::from_text<sample::Balance>(text)) << text;
        EXPECT_FALSE(zj::parse_value(text)) << text;
    }
}

TEST(TextReader, SizeCap) {
    // The text is 13 bytes long, over the 8 passed as the limit.
    auto r = zj::from_text<sample::Balance>(R"({"temp":6500})", 8);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("larger than the 8 bytes allowed"), std::string::npos);
}

TEST(TextReader, ErrorPositionIsWhereReadingStopped) {
    auto r = zj::from_text<sample::Balance>("{\n  \"tint\": 0,\n  \"temp\": \"hot\"\n}");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), R"(invalid type: string "hot", expected f64 at line 3 column 15)");
}

TEST(TextReader, ReusedReaderReadsManyTexts) {
    zj::TextReader reader;
    for (int i = 0; i < 100; ++i) {
        std::string text = R"({"steps":)" + std::to_string(i) + "}";
        EXPECT_EQ(reader.parse<sample::Balance>(text).value().steps, static_cast<std::uint32_t>(i));
    }
    // A failed parse must leave nothing behind in the reader: the next text has to succeed.
    EXPECT_FALSE(reader.parse<sample::Balance>("{"));
    EXPECT_TRUE(reader.parse<sample::Balance>("{}"));
}

// A text read into a string that already holds one replaces it whole, whether the new
// one fits the room the old one left or not.
TEST(TextReader, TextReplacesWhatTheStringHeld) {
    // Forty characters exceed the in-object buffer of the common std::string implementations, so
    // this string starts with heap storage and the short ones without.
    const std::string longer(40, 'x');
    struct Case {
        std::string held;
        const char* text;
        std::string want;
    };
    // In the escape case the raw string hands the reader a JSON escape for é, while in the
    // expected string the compiler resolves it. The decoded text is also too long for the small
    // buffer.
    const Case cases[] = {
        {"", R"("")", ""},
        {"", R"("short")", "short"},
        {"", R"("2026-10-14T09:30:00")", "2026-10-14T09:30:00"},
        {longer, R"("short")", "short"},
        {longer, R"("")", ""},
        {"abc", R"("a\"b\\c\u00e9 over the small-string room")", "a\"b\\c\u00e9 over the small-string room"},
        {"2026-10-14T09:30:00", R"("2027-01-02T01:13:00")", "2027-01-02T01:13:00"},
    };
    zj::TextReader reader;
    for (const auto& c : cases) {
        std::string out = c.held;
        // The codec is called directly so that it reads into a string that already has content; a
        // plain parse would return a fresh one.
        auto r = reader.read(c.text, [&](zj::Source& s) { return zj::Codec<std::string>::read(s, out); });
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(out, c.want) << c.text;
    }
}

TEST(ValueText, NumbersKeepTheirKinds) {
    // 3.0 must not turn into 3, and 18446744073709551615 is the largest unsigned 64-bit integer,
    // which a signed or double path would spoil. The keys come out sorted, and of the repeated "x"
    // the last value stays.
    auto v = zj::parse_value(R"({"b":[1,-2,3.0,1e300,18446744073709551615],"a":"x","c":{"x":1,"x":2}})");
    ASSERT_TRUE(v);
    EXPECT_EQ(zj::value_text(*v),
              R"({"a":"x","b":[1,-2,3.0,1e+300,18446744073709551615],"c":{"x":2}})");
}

TEST(Content, KeepsOrderAndRepeats) {
    // Unlike a JSON value, content holds both "b" entries in text order. find returns the first of
    // them, so 1 and not 3, and nullptr for a key that is absent.
    auto c = zj::parse_content(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(c);
    const auto& o = *c->object();
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[0].first, "b");
    EXPECT_EQ(o[2].first, "b");
    EXPECT_EQ(std::get<std::uint64_t>(c->find("b")->value), 1u);
    EXPECT_EQ(c->find("zz"), nullptr);
}

TEST(ValueInput, DeepInMemoryValuesAreRefusedNotOverflowed) {
    nlohmann::json deep = nullptr;
    // Each round wraps the value in one more array, giving 5000 levels without any text being
    // parsed, so the depth check of the text reader plays no part.
    for (int i = 0; i < 5000; ++i) deep = nlohmann::json::array({std::move(deep)});
    EXPECT_FALSE(zj::content_from_value(deep));
    EXPECT_FALSE(zj::from_value<nlohmann::json>(deep));
    auto r = zj::from_value<sample::Doc>(nlohmann::json{{"spots", deep}});
    EXPECT_FALSE(r);
    // The value is taken apart iteratively by its own destructor; nothing else recursed.
    nlohmann::json shallow = nlohmann::json::parse(R"({"a":[1,{"b":null}]})");
    EXPECT_EQ(zj::value_text(zj::from_value<nlohmann::json>(shallow).value()), R"({"a":[1,{"b":null}]})");
}

TEST(TextReader, SpansAreTakenWholeAndReadAgainAtTheirDepth) {
    // Padded text is read where it stands; the object's span is its exact text.
    std::string text = R"({"a": {"temp": 5, "x": [1, "}"]} , "b": 3})";
    const std::size_t size = text.size();
    // The padding is added before any view is taken, since resize may move the characters. The
    // size saved above keeps it out of the text handed to the reader.
    text.resize(size + zj::TEXT_PADDING);
    zj::TextReader outer;
    std::optional<zj::TextSpan> span;
    auto r = outer.read(
        std::string_view(text.data(), size),
        [&](zj::Source& root) {
            return root.for_each_field([&](std::string_view key, zj::Source& value) -> zj::Result<void> {
                auto taken = value.take_span();
                // Failure and absence are separate here: for the number under "b" the call
                // succeeds but holds no span, which the check on *taken relies on.
                if (!taken) return zj::fail(taken.error());
                if (key == "a") span = *taken;
                if (key == "b" && *taken) return zj::fail(zj::Error{"a number has no span"});
                return {};
            });
        },
        nullptr, true);
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(span);
    EXPECT_EQ(span->text, R"({"temp": 5, "x": [1, "}"]})");
    // The root object is level 1, so the object under "a" stands at level 2.
    EXPECT_EQ(span->depth, 2);
    zj::TextReader inner;
    sample::Balance b;
    // The span is a view into text, which must stay alive and unchanged until this second read is
    // done. The key "x" is unknown to Balance and gets skipped.
    auto again = inner.read(*span, [&](zj::Source& s) { return zj::Codec<sample::Balance>::read(s, b); });
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(b.temp, 5);

    // A span keeps the depth it stood at: the nesting cap counts from the root it came from.
    const std::string near_cap(zj::MAX_DEPTH - 1, '[');
    const std::string deep = near_cap + std::string(zj::MAX_DEPTH - 1, ']');
    // A span is read in place as well, so the bracket text gets its own padding, left out of the
    // views below.
    std::string padded = deep + std::string(zj::TEXT_PADDING, ' ');
    const auto take = [](zj::Source& s) -> zj::Result<void> {
        auto v = s.take_value();
        if (!v) return zj::fail(v.error());
        return {};
    };
    // The text opens MAX_DEPTH - 1 arrays. Starting at depth 1 the innermost is at level MAX_DEPTH
    // - 1; starting at depth 3 it would be at MAX_DEPTH + 1, past the cap.
    EXPECT_TRUE(inner.read(zj::TextSpan{std::string_view(padded.data(), deep.size()), 1}, take));
    EXPECT_FALSE(inner.read(zj::TextSpan{std::string_view(padded.data(), deep.size()), 3}, take));
}

namespace {

// The tag given to the base constructor is what a lookup compares.
struct Mine : zj::ReadContext {
    Mine() : zj::ReadContext(zj::context_tag<Mine>) {}
};
// Has no tag of its own: it is built through Mine and therefore carries Mine's.
struct MineToo final : Mine {};
struct Other final : zj::ReadContext {
    Other() : zj::ReadContext(zj::context_tag<Other>) {}
};
// Uses the default constructor, so it matches no kind that is asked for.
struct Untagged final : zj::ReadContext {};

}  // namespace

// A reader finds the context it was handed as its own kind, a kind made from it included,
// at the root and in every value below; no other kind, and nothing without a context.
TEST(ReadContext, IsFoundAsTheKindItWasMadeAs) {
    Mine mine;
    MineToo mine_too;
    Other other;
    Untagged untagged;
    // Each pair holds the context handed in and the pointer a lookup for Mine must give.
    const std::vector<std::pair<zj::ReadContext*, Mine*>> cases = {
        {&mine, &mine}, {&mine_too, &mine_too}, {&other, nullptr}, {&untagged, nullptr}, {nullptr, nullptr}};
    for (const auto& [context, found] : cases) {
        std::vector<Mine*> seen;
        zj::TextReader reader;
        auto r = reader.read(
            R"({"a": [1, {"b": "c"}]})",
            [&](zj::Source& root) -> zj::Result<void> {
                seen.push_back(zj::context_as<Mine>(root));
                return root.for_each_field([&](std::string_view, zj::Source& a) {
                    // The callback takes nothing from e; elements left unread are passed over and
                    // the read still succeeds.
                    return a.for_each_element([&](std::size_t, zj::Source& e) {
                        seen.push_back(zj::context_as<Mine>(e));
                        return zj::Result<void>{};
                    });
                });
            },
            context);
        ASSERT_TRUE(r) << r.error().message();
        // Three lookups are recorded: one at the root and one for each of the two elements of "a".
        EXPECT_EQ(seen, std::vector<Mine*>(3, found));
    }
    EXPECT_EQ(other.as<Other>(), &other);
    // A kind made through another's constructor is only that one: never taken for itself.
    EXPECT_EQ(mine.as<MineToo>(), nullptr);
    EXPECT_EQ(mine_too.as<MineToo>(), nullptr);
}
