// The JSON forms of actions, layouts and locations: the written examples, what reads, and
// what is refused.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "dock_layouts.h"
#include "quarn/ui/docking/json.h"
#include "zorva/json/content.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace quarn_dock_test::json_forms {
namespace {

namespace zj = zorva::json;
using namespace quarn::ui::docking::model::actions;

// The texts are compared character by character, so member order and number style are part of the
// format: whole floats keep their ".0", and an empty optional is written as null instead of being
// left out.
TEST(DockJson, WrittenActionsAreTheExamples) {
    const std::pair<A, const char*> cases[] = {
        {A{Close<Id>{"presets"}}, R"({"Close":{"panel":"presets"}})"},
        {A{OpenAt<Id>{"presets", "tools", side(Zone::Bottom)}},
         R"({"OpenAt":{"panel":"presets","anchor":"tools","placement":{"Split":"Bottom"}}})"},
        {A{ResizeSplit<Id>{{true}, SplitSize::fixed_first(280)}},
         R"({"ResizeSplit":{"path":[true],"size":{"FixedFirst":280.0}}})"},
        {A{Open<Id>{"tools", std::nullopt}}, R"({"Open":{"panel":"tools","anchor":null}})"},
        {A{ResizeStack<Id>{"tools", std::nullopt}}, R"({"ResizeStack":{"panel":"tools","height":null}})"},
        {A{Move<Id>{"a", "b", tab_before()}}, R"({"Move":{"panel":"a","anchor":"b","placement":{"Tab":{"before":null}}}})"},
        {A{Float<Id>{"a", {0.1f, -2, 300, 200.5f}}}, R"({"Float":{"panel":"a","rect":[0.1,-2.0,300.0,200.5]}})"},
    };
    for (const auto& [action, text] : cases) {
        // In the value form 0.1f has to equal the parsed double 0.1. Simply widening the float
        // would give 0.10000000149 and fail the comparison below.
        EXPECT_EQ(zj::to_text(action), text);
        // The value form is the same, whatever the member order.
        EXPECT_EQ(zj::to_value(action), nlohmann::json::parse(text));
        // Reading the text back must give an equal action, so the rect's 0.1 has to return to the
        // same float it was written from.
        const auto back = zj::from_text<A>(text);
        ASSERT_TRUE(back) << text << ": " << back.error().message();
        EXPECT_EQ(*back, action);
    }
}

TEST(DockJson, ActionsReadInAnyOrderAndWithOptionalFieldsLeftOut) {
    // What a reader accepts is wider than what the writer produces. Optional fields may be
    // missing, unknown members are skipped along with anything nested in them, a zone may be
    // written as {"Left":null} as well as "Left", and a ratio may use an exponent.
    const std::pair<const char*, A> cases[] = {
        {R"({"OpenAt":{"placement":{"Split":"Bottom"},"anchor":"tools","panel":"presets"}})",
         A{OpenAt<Id>{"presets", "tools", side(Zone::Bottom)}}},
        {R"({"Open":{"panel":"tools"}})", A{Open<Id>{"tools", std::nullopt}}},
        {R"({"ResizeStack":{"panel":"tools"}})", A{ResizeStack<Id>{"tools", std::nullopt}}},
        {R"({"Close":{"panel":"a","extra":[1,2,{"x":3}]}})", A{Close<Id>{"a"}}},
        {R"({"Move":{"panel":"a","anchor":"b","placement":{"Split":{"Left":null}}}})",
         A{Move<Id>{"a", "b", side(Zone::Left)}}},
        {R"({"Move":{"panel":"a","anchor":"b","placement":{"Tab":{}}}})", A{Move<Id>{"a", "b", tab_before()}}},
        {R"({"ResizeSplit":{"path":[],"size":{"Ratio":1e-3}}})", A{ResizeSplit<Id>{{}, SplitSize::ratio(0.001f)}}},
    };
    for (const auto& [text, action] : cases) {
        const auto back = zj::from_text<A>(text);
        ASSERT_TRUE(back) << text << ": " << back.error().message();
        EXPECT_EQ(*back, action) << text;
    }
}

TEST(DockJson, RefusedActions) {
    // Every text here is well-formed JSON, so each refusal comes from the shape of the action and
    // not from the syntax. Numbers do not stand in for booleans, and an action wrapped in an array
    // is not unwrapped.
    const char* cases[] = {
        R"("Close")",                                               // a bare string
        R"({"Close":"presets"})",                                   // a variant value that is not an object
        R"({"Close":["presets"]})",                                 // nor an array
        R"({"Shut":{"panel":"presets"}})",                          // an unknown variant
        R"({"close":{"panel":"presets"}})",                         // a miscased one
        R"({"Close":{"panel":"a","panel":"b"}})",                   // a repeated field
        R"({"Float":{"panel":"a","rect":[1,2,3]}})",                // a rect of three numbers
        R"({"Float":{"panel":"a","rect":[1,2,3,4,5]}})",            // or five
        R"({"Close":{}})",                                          // a required field missing
        R"({"OpenAt":{"panel":"a","anchor":"b"}})",                 // the placement missing
        R"({"Move":{"panel":"a","anchor":null,"placement":{"Tab":{"before":null}}}})",  // anchor null
        R"({"Close":{"panel":"a"},"Activate":{"panel":"a"}})",      // two variants
        R"({})",                                                    // none
        R"({"Move":{"panel":"a","anchor":"b","placement":"Tab"}})", // a data variant as a string
        R"({"Move":{"panel":"a","anchor":"b","placement":{"Tab":[null]}}})",  // its data as an array
        R"({"Move":{"panel":"a","anchor":"b","placement":{"Split":"left"}}})",  // a miscased zone
        R"({"ResizeSplit":{"path":[1],"size":{"Ratio":0.5}}})",    // a path of numbers
        R"({"ResizeSplit":{"path":[],"size":{"Ratio":0.5,"FixedFirst":3}}})",  // a size of two kinds
        R"({"ResizeSplit":{"path":[],"size":"Ratio"}})",
        R"({"ResizeSplit":{"path":[],"size":{"ratio":0.5}}})",
        R"({"SetStackOpen":{"panel":"a","open":1}})",
        R"({"ResizeStack":{"panel":"a","height":"tall"}})",
        R"([{"Close":{"panel":"a"}}])",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(zj::from_text<A>(text)) << text;
        // Buffered content refuses the same (a repeated member too).
        const auto content = zj::parse_content(text);
        // Parsing into content has to succeed first, otherwise the next check would prove nothing.
        // For the repeated "panel" this means the buffered content keeps both members, so that the
        // typed read can still see the repetition.
        ASSERT_TRUE(content) << text;
        EXPECT_FALSE(zj::from_content<A>(*content)) << text;
    }
}

TEST(DockJson, LayoutsReadAndRefused) {
    struct Case {
        const char* text;
        std::optional<L> expected;  // none: unreadable
    };
    // The root may be left out, which reads as no root, but "floating" is required. A layout may
    // also be an array of its members in order, and so may a stack entry, as panel, open and
    // height. An entry written as an object can omit the height, while the array form needs all
    // three elements. A node's own data has to be an object. The active index must be a whole
    // number that is not negative, and axis names are case-sensitive.
    const Case cases[] = {
        {R"({"root":null,"floating":[]})", L{}},
        {R"({"floating":[]})", L{}},
        {R"({"root":{"Tabs":{"panels":[],"active":0}},"floating":[]})", layout(t({}))},
        {R"([null,[]])", L{}},
        {R"({"root":{"Stack":{"entries":[["tools",true,null]]}},"floating":[]})",
         layout(st({{"tools", true, std::nullopt}}))},
        {R"({"root":{"Stack":{"entries":[{"open":false,"panel":"tools"}]}},"floating":[]})",
         layout(st({{"tools", false, std::nullopt}}))},
        {R"({"root":null,"floating":[{"panels":["a"],"active":0,"rect":[1,2,3,4]}]})",
         L{std::nullopt, {win({"a"}, 0, {1, 2, 3, 4})}}},
        {R"({"root":null})", std::nullopt},                                   // "floating" missing
        {R"([null])", std::nullopt},                                          // both elements needed
        {R"({"root":{"Tabs":{"panels":[],"active":-1}},"floating":[]})", std::nullopt},
        {R"({"root":{"Tabs":{"panels":[],"active":1.5}},"floating":[]})", std::nullopt},
        {R"({"root":"Tabs","floating":[]})", std::nullopt},
        {R"({"root":{"Tabs":{"panels":[],"active":0},"Stack":{"entries":[]}},"floating":[]})", std::nullopt},
        {R"({"root":{"Tabs":[[],0]},"floating":[]})", std::nullopt},          // a node's data as an array
        {R"({"root":{"Stack":{"entries":[["tools",true]]}},"floating":[]})", std::nullopt},
        {R"({"root":null,"floating":[{"panels":["a"],"active":0,"rect":[1,2,3]}]})", std::nullopt},
        {R"({"root":{"Split":{"axis":"horizontal","size":{"Ratio":0.5},"first":{"Tabs":{"panels":[],"active":0}},"second":{"Tabs":{"panels":[],"active":0}}}},"floating":[]})",
         std::nullopt},
        {R"({"root":null,"floating":[],"floating":[]})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = zj::from_text<L>(c.text);
        // An expected value of none means the read must fail. It differs from L{}, which is a
        // successful read of an empty layout.
        if (!c.expected) {
            EXPECT_FALSE(got) << c.text;
            continue;
        }
        ASSERT_TRUE(got) << c.text << ": " << got.error().message();
        EXPECT_EQ(*got, *c.expected) << c.text;
    }
}

TEST(DockJson, LocationsReadWithTheirOptionalMembers) {
    Loc written;
    written.anchor = "tools";
    written.placement = tab_before();
    written.stack = StackState{false, 240.0f};
    // Members that were never set are still written, as null or an empty array, and the stack
    // state is an array of its two values rather than an object.
    EXPECT_EQ(zj::to_text(written),
              R"({"floating":null,"anchor":"tools","placement":{"Tab":{"before":null}},"size":null,"stack":[false,240.0],"sibling":[]})");
    struct Case {
        const char* text;
        bool readable;
    };
    // Only "placement" is required in the object form. The array form goes by position (floating,
    // anchor, placement, size, stack, sibling), so five elements are enough and four are not.
    // Optional members are still checked when present: a rect of three numbers or a stack state
    // without its height makes the whole location unreadable.
    const Case cases[] = {
        {R"({"placement":{"Tab":{"before":null}}})", true},
        {R"({"placement":{"Split":"Left"},"sibling":["a"],"size":{"FixedSecond":30},"unknown":7})", true},
        {R"({"anchor":"a"})", false},  // without "placement"
        {R"([null,"a",{"Tab":{}},null,null])", true},  // only "sibling" may be left off
        {R"([null,"a",{"Tab":{}},null])", false},
        {R"({"placement":{"Tab":{}},"floating":[1,2,3]})", false},
        {R"({"placement":{"Tab":{}},"stack":[true]})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(zj::from_text<Loc>(c.text).has_value(), c.readable) << c.text;
    // Picks the second case by its index, so a row added above it would make the checks below look
    // at another text.
    const auto left = zj::from_text<Loc>(cases[1].text);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->placement, side(Zone::Left));
    EXPECT_EQ(left->size, SplitSize::fixed_second(30));
}

TEST(DockJson, FloatsAreWrittenShortestAndReadBack) {
    // The values include ones that go wrong when digits are lost: 1/3 has no finite decimal form,
    // 999999.94f is the last float below 1,000,000, and negative zero has to keep its sign.
    const float values[] = {0.1f, 1.0f / 3, 260.0f, -0.0f, 1e-7f, 999999.94f, 0.5f};
    for (const float f : values) {
        const L l = layout(h(t({"a"}), t({"b"}), SplitSize::fixed_first(f)));
        const auto back = zj::from_text<L>(zj::to_text(l));
        ASSERT_TRUE(back);
        // The bits are compared because == treats -0.0 and 0.0 as equal and would miss a lost
        // sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::get<Split<Id>>(back->root->value).size.value),
                  std::bit_cast<std::uint32_t>(f));
    }
    // The shortest decimal that reads back as the same float is written, here 0.1 and not
    // 0.10000000149011612.
    EXPECT_EQ(zj::to_text(A{ResizeSplit<Id>{{}, SplitSize::ratio(0.1f)}}),
              R"({"ResizeSplit":{"path":[],"size":{"Ratio":0.1}}})");
}

TEST(DockJson, LayoutsAtTheDepthLimitReadBack) {
    // A chain down to depth 64 ending in a stack entry: the deepest a valid layout nests.
    std::size_t next = 0;
    N deepest = st({{"last", false, 12.5f}});
    // Each round makes the chain so far the second child of a new split, so MAX_DEPTH - 1 rounds
    // put the stack at depth MAX_DEPTH. The counter gives every group its own panel id: p0, p1 and
    // so on.
    for (std::size_t d = 1; d < MAX_DEPTH; ++d) deepest = v(t({"p" + std::to_string(next++)}), std::move(deepest));
    const L l = layout(std::move(deepest));
    // Shows that the chain is still a valid layout; without this the reads below would say nothing
    // about the deepest layout that has to be readable.
    ASSERT_TRUE(l.validate());
    const std::string text = zj::to_text(l);
    EXPECT_FALSE(zj::from_text<L>(text)) << "beyond the record layer's usual nesting";
    // The same text that from_text has just refused: from_dock_text allows the deeper nesting and
    // must give back an equal layout.
    const auto back = from_dock_text<L>(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, l);
    // The larger allowance must not loosen the other rules.
    EXPECT_FALSE(from_dock_text<L>(R"({"root":null,"floating":[],"floating":[]})")) << "repeated members refused";
    L deeper = l;
    // The old root is moved into the new split before the result is assigned back, so the copy
    // ends up one level deeper while the original layout stays as it was.
    deeper.root = v(t({"top"}), std::move(*deeper.root));
    EXPECT_FALSE(from_dock_text<L>(zj::to_text(deeper))) << "one node deeper is beyond the allowance";
    // The same entry point reads actions too, not only layouts.
    EXPECT_EQ(from_dock_text<A>(R"({"Close":{"panel":"a"}})"), (A{Close<Id>{"a"}}));
}

}  // namespace
}  // namespace quarn_dock_test::json_forms
