// A layout's text read in the writer's form answers exactly what the record layer answers:
// the same layout (to the bit of every float) or the same error, for the written forms, for
// valid texts outside them and for broken ones.

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>

#include "long_decimals.h"
#include "quarn/ui/docking/json.h"
#include "random_layouts.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace quarn_dock_test::written_form {
namespace {

namespace zj = zorva::json;
using quarn::ui::docking::model::detail::from_dock_text_by_records;
using quarn::ui::docking::model::detail::layout_in_written_form;

zj::Result<L> by_records(std::string_view text) {
    std::string padded(text);
    padded.append(zj::TEXT_PADDING, '\0');
    return from_dock_text_by_records<L>(std::string_view(padded.data(), text.size()));
}

// Both readers agree; the written text compares floats bit for bit (-0.0 against 0 too).
void expect_same_answer(std::string_view text) {
    const auto plain = by_records(text);
    const auto read = from_dock_text<L>(text);
    ASSERT_EQ(read.has_value(), plain.has_value()) << text << "\n" << (plain ? read.error() : plain.error()).message();
    if (plain) {
        EXPECT_EQ(zj::to_text(*read), zj::to_text(*plain)) << text;
    } else {
        EXPECT_EQ(read.error().message(), plain.error().message()) << text;
    }
}

constexpr const char* TABS_A = R"({"Tabs":{"panels":["a"],"active":0}})";

std::string with_size(std::string_view size) {
    return std::string(R"({"root":{"Split":{"axis":"Vertical","size":{"Ratio":)") + std::string(size) +
           R"(},"first":)" + TABS_A + R"(,"second":{"Tabs":{"panels":["b"],"active":0}}}},"floating":[]})";
}

std::string with_active(std::string_view active) {
    return std::string(R"({"root":{"Tabs":{"panels":["a","b"],"active":)") + std::string(active) +
           R"(}},"floating":[]})";
}

TEST(DockJsonWrittenForm, AnswersAsTheRecordLayer) {
    struct Case {
        std::string text;
        bool written_form;  // read without the record layer
    };
    std::size_t next = 0;
    const Case cases[] = {
        {zj::to_text(L{}), true},
        {zj::to_text(layout(h(t({"a", "b"}, 1), st({{"c", false, 40.5f}, {"d", true, std::nullopt}})),
                            {win({"e", "f"}, 1, {-3.5f, 0, 200, 1e-7f})})),
         true},
        {zj::to_text(layout(v(t({}), st({})), {})), true},
        {zj::to_text(layout(chain(MAX_DEPTH, next))), true},
        {zj::to_text(layout(h(t({"a"}), t({"b"}), SplitSize::fixed_second(999999.94f)))), true},
        // Spaces, another member order, ids beyond ASCII.
        {" {\n\t\"floating\" : [ ] ,\r\n \"root\": {\"Tabs\":{\"active\":0 , \"panels\":[ \"a\" ]}} } ", true},
        {R"({"root":{"Tabs":{"panels":["Ωmega","파널"],"active":1}},"floating":[]})", true},
        // Numbers at the edges of the two conversions.
        {with_size("0.5"), true},
        {with_size("-0"), true},
        {with_size("-0.0"), true},
        {with_size("1"), true},
        {with_size("1E+2"), true},
        {with_size("0.30000000000000004"), true},
        {with_size("123456789012345.6"), true},
        {with_size("3.4028234663852886e38"), true},
        {with_size("2.2250738585072014e-308"), true},
        {with_size("9999999999999999999"), true},
        {with_size("18446744073709551615"), false},  // 20 digits
        {with_size("-9223372036854775808"), true},
        {with_size("1e400"), false},
        {with_size("1e-400"), false},
        {with_size("18446744073709551616"), false},
        {with_size("01"), false},
        {with_size("1."), false},
        {with_size(".5"), false},
        {with_size("+1"), false},
        {with_size("1e"), false},
        {with_size("\"0.5\""), false},
        {with_active("1"), true},
        {with_active("-0"), true},
        {with_active("1.0"), false},
        {with_active("-1"), false},
        {with_active("2"), true},  // out of the group's range: readable, refused by validate
        // Valid, outside the written form: left to the record layer, which reads them.
        {R"({"floating":[]})", false},
        {R"([null,[]])", false},
        {R"({"root":null,"floating":[],"extra":1})", false},
        {R"({"root":{"Stack":{"entries":[["tools",true,null]]}},"floating":[]})", false},
        {R"({"root":{"Tabs":{"panels":["\u0061"],"active":0}},"floating":[]})", false},
        {R"({"root":{"Tabs":{"panels":["a\"b"],"active":0}},"floating":[]})", false},
        {R"({"root":{"Tabs":{"panels":["a"]}},"floating":[]})", false},
        // Refused: repeated, unknown and miscased members, wrong kinds, broken text.
        {R"({"root":null,"floating":[],"floating":[]})", false},
        {R"({"root":{"Tabs":{"panels":["a"],"panels":["b"]}},"floating":[]})", false},
        {R"({"root":{"Tabs":{"panels":[],"active":0},"Stack":{"entries":[]}},"floating":[]})", false},
        {R"({"root":{"tabs":{"panels":[],"active":0}},"floating":[]})", false},
        {R"({"root":{"Split":{"axis":"horizontal","size":{"Ratio":0.5},"first":null,"second":null}},"floating":[]})",
         false},
        {R"({"root":null,"floating":[{"panels":["a"],"active":0,"rect":[1,2,3]}]})", false},
        {R"({"root":null,"floating":[{"panels":["a"],"active":0,"rect":[1,2,3,4,5]}]})", false},
        {R"({"root":{"Stack":{"entries":[{"panel":"a","open":1,"height":null}]}},"floating":[]})", false},
        {R"({"root":null,"floating":[]} x)", false},
        {R"({"root":null,"floating":[])", false},
        {std::string(R"({"root":null,"floating":[]})") + '\0', false},
        {std::string(R"({"root":{"Tabs":{"panels":["a)") + '\0' + R"("],"active":0}},"floating":[]})", false},
        {"{\"root\":{\"Tabs\":{\"panels\":[\"\xff\"],\"active\":0}},\"floating\":[]}", false},
        {"{\"root\":{\"Tabs\":{\"panels\":[\"a\tb\"],\"active\":0}},\"floating\":[]}", false},
        {"", false},
        {"nul", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expect_same_answer(c.text);
        EXPECT_EQ(layout_in_written_form(c.text).has_value(), c.written_form);
    }
}

// Long decimals, exponents and negative zero as a split's ratio: the nearest float to Python's
// float() of the text, from the quick reader (where it takes the number) and the record layer.
TEST(DockJsonWrittenForm, LongDecimalsReadAsTheNearestFloat) {
    const auto& texts = zorva_test::long_decimal_texts();
    const auto want = zorva_test::python_floats(texts);
    ASSERT_EQ(want.size(), texts.size());
    const auto ratio = [](const L& l) { return std::bit_cast<std::uint32_t>(std::get<Split<Id>>(l.root->value).size.value); };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!want[i].f32) continue;  // beyond the floats
        const std::string text = with_size(texts[i]);
        SCOPED_TRACE(text);
        expect_same_answer(text);
        const auto read = from_dock_text<L>(text);
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(ratio(*read), *want[i].f32);
        if (const auto quick = layout_in_written_form(text)) EXPECT_EQ(ratio(*quick), *want[i].f32);
    }
}

TEST(DockJsonWrittenForm, DepthBeyondAValidLayoutIsLeftToTheRecordLayer) {
    std::size_t next = 0;
    L deepest = layout(chain(MAX_DEPTH, next));
    const std::string at_limit = zj::to_text(deepest);
    EXPECT_TRUE(layout_in_written_form(at_limit));
    deepest.root = v(t({"top"}), std::move(*deepest.root));
    const std::string deeper = zj::to_text(deepest);
    EXPECT_FALSE(layout_in_written_form(deeper));
    expect_same_answer(deeper);
}

// Random layouts' texts, whole and broken a byte at a time (seeded; ZORVA_DOCK_SEED runs one).
TEST(DockJsonWrittenForm, RandomTextsAnswerAsTheRecordLayer) {
    std::vector<std::uint64_t> seeds;
    if (const char* one = std::getenv("ZORVA_DOCK_SEED")) {
        seeds.push_back(std::strtoull(one, nullptr, 10));
    } else {
        for (std::uint64_t s = 7000; s < 7300; ++s) seeds.push_back(s);
    }
    constexpr std::string_view bytes = "{}[]:,\" \\0.-e5tnfxA\x80";
    for (const std::uint64_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomDock rnd(seed);
        const L l = rnd.layout(true);
        const std::string text = zj::to_text(l);
        const auto read = from_dock_text<L>(text);
        ASSERT_TRUE(read && *read == l) << text;
        ASSERT_TRUE(layout_in_written_form(text)) << text;
        for (int k = 0; k < 12; ++k) {
            std::string broken = text;
            const std::size_t at = rnd.below(broken.size());
            switch (rnd.below(3)) {
                case 0: broken.erase(at, 1); break;
                case 1: broken.insert(at, 1, bytes[rnd.below(bytes.size())]); break;
                default: broken[at] = bytes[rnd.below(bytes.size())];
            }
            SCOPED_TRACE(broken);
            expect_same_answer(broken);
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
}  // namespace quarn_dock_test::written_form
