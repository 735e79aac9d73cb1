// The records' compact text stands in for a std::string: the same JSON, the same reading,
// comparing and hashing, copies that share, and an empty text that holds nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "catalog_samples.h"
#include "json_inputs.h"
#include "model_samples.h"
#include "zorva/catalog/model/meta.h"
#include "zorva/json/json.h"
#include "zorva/json/read.h"

namespace zj = zorva::json;
namespace zm = zorva::catalog::model;
using zm::CompactText;
using zorva_test::error_of;

namespace {

static_assert(sizeof(CompactText) == sizeof(void*));

const std::vector<std::string>& sample_texts() {
    static const std::vector<std::string> texts = {
        "",
        "a",
        std::string(15, 's'),  // the longest a std::string holds in place
        std::string(16, 'l'),
        std::string(300, 'x') + "\u00e9",
        "Zo\u00eb \u2615 \u6771\u4eac \U0001F600",
        zorva_test::AWKWARD,
        std::string("nul\0inside", 10),
    };
    return texts;
}

TEST(CompactText, ReadsWritesAndComparesAsTheString) {
    for (const std::string& s : sample_texts()) {
        SCOPED_TRACE(zj::to_text(s));
        const CompactText t(s);
        EXPECT_EQ(t.empty(), s.empty());
        EXPECT_EQ(t.size(), s.size());
        EXPECT_EQ(t.str(), s);
        EXPECT_EQ(std::string_view(t), s);
        EXPECT_EQ(std::memcmp(t.c_str(), s.c_str(), s.size() + 1), 0);
        EXPECT_TRUE(t == s && s == t && t == std::string_view(s) && t == CompactText(s));
        EXPECT_EQ(std::hash<CompactText>{}(t), std::hash<std::string_view>{}(s));

        // The JSON is the string's, and reads back to the same text.
        EXPECT_EQ(zj::to_text(t), zj::to_text(s));
        auto back = zj::from_text<CompactText>(zj::to_text(s));
        ASSERT_TRUE(back) << error_of(back);
        EXPECT_EQ(*back, t);

        // Every way of assigning gives the same text.
        CompactText from_view, from_string, from_moved, from_chars;
        from_view = std::string_view(s);
        from_string = s;
        std::string moving = s;
        from_moved = std::move(moving);
        from_chars = std::string(s).c_str();
        EXPECT_EQ(from_view, t);
        EXPECT_EQ(from_string, t);
        EXPECT_EQ(from_moved, t);
        EXPECT_EQ(from_chars, std::string_view(s.c_str()));  // stops at a NUL, as a C string does

        // A copy shares the text; a move leaves the source empty; clearing leaves nothing.
        CompactText copy = t;
        EXPECT_EQ(copy, t);
        EXPECT_EQ(copy.data(), t.data());
        CompactText moved = std::move(copy);
        EXPECT_TRUE(copy.empty());  // NOLINT: what a move leaves is part of the type's promise
        EXPECT_EQ(copy, CompactText{});
        EXPECT_EQ(moved, t);
        moved.clear();
        EXPECT_TRUE(moved.empty());
        EXPECT_EQ(moved, CompactText{});
        EXPECT_EQ(moved.str(), "");
        EXPECT_EQ(t, s);  // the copies' changes left the original alone

        // Assigning over a shared text changes only the one assigned.
        CompactText other = t;
        other = "changed";
        EXPECT_EQ(t, s);
        EXPECT_EQ(other, "changed");
    }
}

// A string read as a plain string, as a compact text and as a pooled text (with no pool to
// share through): the same text, or the same error, from each input it may come from.
TEST(CompactText, ReadsStringsAsAPlainStringDoes) {
    struct Case {
        const char* name;
        std::string json;
        std::optional<std::string> text;  // none: refused
        bool parses = true;  // false: not JSON text at all, so only the text input is tried
    };
    const std::vector<Case> cases = {
        {"Plain", R"("Canon EOS R5")", "Canon EOS R5"},
        {"Empty", R"("")", ""},
        {"Escapes", R"("a\"b\\c\/\n\t\u00e9\ud83d\ude00")", "a\"b\\c/\n\t\u00e9\U0001F600"},
        {"NonAscii", "\"Zo\u00eb \u2615 \u6771\u4eac\"", "Zo\u00eb \u2615 \u6771\u4eac"},
        {"EmbeddedNul", R"("nul\u0000inside")", std::string("nul\0inside", 10)},
        {"InvalidUtf8", "\"bad \xff\xfe byte\"", std::nullopt, false},
        {"ANumber", "5", std::nullopt},
        {"Null", "null", std::nullopt},
        {"AList", R"(["a"])", std::nullopt},
        {"AnObject", R"({"a":"b"})", std::nullopt},
    };
    using Read = std::function<zj::Result<std::string>(zj::Source&)>;
    const std::vector<std::pair<const char*, Read>> readers = {
        {"string",
         [](zj::Source& s) -> zj::Result<std::string> {
             std::string out = "held before";
             if (auto r = zj::Codec<std::string>::read(s, out); !r) return zj::fail(r.error());
             return out;
         }},
        {"compact",
         [](zj::Source& s) -> zj::Result<std::string> {
             CompactText out("held before");
             if (auto r = zj::Codec<CompactText>::read(s, out); !r) return zj::fail(r.error());
             return out.str();
         }},
        {"pooled",
         [](zj::Source& s) -> zj::Result<std::string> {
             CompactText out("held before");
             if (auto r = zm::detail::PooledText::read(s, out); !r) return zj::fail(r.error());
             return out.str();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::vector<zj::Result<std::string>>> first;
        for (const auto& [reader_name, read] : readers) {
            SCOPED_TRACE(reader_name);
            std::vector<zj::Result<std::string>> got;
            {
                zj::Result<std::string> out = zj::fail("unread");
                zj::TextReader reader;
                auto r = reader.read(c.json, [&](zj::Source& s) -> zj::Result<void> {
                    out = read(s);
                    if (!out) return zj::fail(out.error());
                    return {};
                });
                got.push_back(r ? out : zj::Result<std::string>(zj::fail(r.error())));
            }
            if (c.parses) {
                auto value = zj::parse_value(c.json);
                auto content = zj::parse_content(c.json);
                ASSERT_TRUE(value && content);
                for (bool from_value : {true, false}) {
                    zj::Result<std::string> out = zj::fail("unread");
                    const auto take = [&](zj::Source& s) -> zj::Result<void> {
                        out = read(s);
                        return {};
                    };
                    ASSERT_TRUE(from_value ? zj::read_value(*value, take) : zj::read_content(*content, take));
                    got.push_back(out);
                }
            }
            for (const auto& r : got) {
                if (c.text) {
                    ASSERT_TRUE(r) << error_of(r);
                    EXPECT_EQ(*r, *c.text);
                } else {
                    EXPECT_FALSE(r);
                }
            }
            // Each reader fails as the plain string's does, input by input.
            if (!first) first = got;
            EXPECT_EQ(got, *first);
        }
    }
}

TEST(CompactText, OrdersAsTheStrings) {
    const auto& texts = sample_texts();
    for (const auto& a : texts)
        for (const auto& b : texts) {
            EXPECT_EQ(CompactText(a) == CompactText(b), a == b);
            EXPECT_EQ(CompactText(a) < CompactText(b), a < b) << a << " / " << b;
            EXPECT_EQ(CompactText(a) < b, a < b);
        }
}

TEST(CompactText, TradesWithAPlainString) {
    CompactText held("old");
    std::string plain = "new";
    swap(held, plain);
    EXPECT_EQ(held, "new");
    EXPECT_EQ(plain, "old");
    std::string empty;
    swap(held, empty);
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(empty, "new");
}

TEST(TextList, StandsInForAListOfStrings) {
    const std::vector<std::string> plain = {"Places|France", "", zorva_test::AWKWARD};
    zm::TextList list = plain;
    EXPECT_EQ(list, plain);
    EXPECT_EQ(std::vector<std::string>(list), plain);
    EXPECT_EQ(zj::to_text(zm::Meta{.keywords = list}).find(zj::to_text(plain)) != std::string::npos, true);
    std::vector<std::string> reordered = {plain[2], plain[1], plain[0]};
    EXPECT_FALSE(list == reordered);
    EXPECT_EQ(std::ranges::count(list, std::string("Places|France")), 1);
    EXPECT_EQ(std::ranges::find(list, std::string_view("")) - list.begin(), 1);
    EXPECT_FALSE(list == std::vector<std::string>(plain.begin(), plain.end() - 1));
}

// A moved list hands over its storage whole: the texts are neither copied nor left behind.
TEST(TextList, MovesWithoutCopying) {
    static_assert(std::is_nothrow_move_constructible_v<zm::TextList>);
    static_assert(std::is_nothrow_move_assignable_v<zm::TextList>);
    const zm::TextList original = std::vector<std::string>{"Places|Iceland", std::string(40, 'k'), "sea"};
    zm::TextList from = original;
    const CompactText* storage = from.data();
    zm::TextList constructed = std::move(from);
    EXPECT_TRUE(from.empty());  // NOLINT: what a move leaves is part of the promise
    EXPECT_EQ(constructed.data(), storage);
    EXPECT_EQ(constructed, original);
    EXPECT_EQ(constructed[1].data(), original[1].data());  // the texts themselves still shared

    zm::TextList assigned = std::vector<std::string>{"old"};
    assigned = std::move(constructed);
    EXPECT_TRUE(constructed.empty());  // NOLINT
    EXPECT_EQ(assigned.data(), storage);
    EXPECT_EQ(assigned, original);

    // The record holding it moves its keywords the same way.
    zm::Meta meta{.keywords = assigned};
    const CompactText* keywords = meta.keywords.data();
    zm::Meta moved = std::move(meta);
    EXPECT_TRUE(meta.keywords.empty());  // NOLINT
    EXPECT_EQ(moved.keywords.data(), keywords);
}

// The record's texts, every one set and every one empty, write the text a record of plain
// strings wrote, and read back to the same record.
TEST(CompactText, MetadataTextsSetAndUnsetWriteAsBefore) {
    zm::Meta all;
    all.camera = "Canon EOS R5";
    all.lens = "RF24-70mm F2.8 L IS USM";
    all.shutter = "1/250";
    all.location = "Old Town";
    all.city = "Edinburgh";
    all.state = "Scotland";
    all.country = "United Kingdom";
    all.title = zorva_test::AWKWARD;
    all.caption = "Zo\u00eb \u2615";
    all.alt_text = "alt";
    all.extended_description = std::string(300, 'd');
    all.copyright = "\u00a9 2026";
    all.usage_terms = "terms";
    all.copyright_url = "https://example.org/";
    all.creator = "Ann \"A\" Lee";
    all.keywords = {"Places|Scotland", "sea"};
    const std::string escaped = zj::to_text(zorva_test::AWKWARD);
    const std::string all_text =
        R"({"camera":"Canon EOS R5","lens":"RF24-70mm F2.8 L IS USM","focal_mm":null,"aperture":null,)"
        R"("shutter":"1/250","iso":null,"location":"Old Town","city":"Edinburgh","state":"Scotland",)"
        R"("country":"United Kingdom","gps":null,"title":)" + escaped + R"(,"caption":"Zoë ☕","alt_text":"alt",)"
        R"("extended_description":")" + std::string(300, 'd') + R"(","copyright":"© 2026",)"
        R"("usage_terms":"terms","copyright_url":"https://example.org/","creator":"Ann \"A\" Lee",)"
        R"("keywords":["Places|Scotland","sea"]})";
    const std::string none_text =
        R"({"camera":"","lens":"","focal_mm":null,"aperture":null,"shutter":"","iso":null,"location":"","city":"",)"
        R"("state":"","country":"","gps":null,"title":"","caption":"","alt_text":"","extended_description":"",)"
        R"("copyright":"","creator":"","keywords":[]})";
    for (const auto& [meta, text] : {std::pair{all, all_text}, std::pair{zm::Meta{}, none_text}}) {
        EXPECT_EQ(zj::to_text(meta), text);
        auto back = zj::from_text<zm::Meta>(text);
        ASSERT_TRUE(back) << error_of(back);
        EXPECT_EQ(*back, meta);
        EXPECT_EQ(zj::to_text(*back), text);
    }
    // Read into a record that already held texts, empty ones empty it again.
    zm::Meta reused = all;
    zj::TextReader reader;
    ASSERT_TRUE(reader.read(none_text, [&](zj::Source& s) { return zj::Codec<zm::Meta>::read(s, reused); }));
    EXPECT_EQ(reused, zm::Meta{});
}

// Records added or given new metadata apart, with equal cameras, keywords and formats, hold
// one text each once the catalog has them; their other texts stay their own.
TEST(CompactText, TheCatalogHoldsRepeatedTextsOnce) {
    zorva::catalog::Catalog c;
    for (std::uint64_t id = 1; id <= 2; ++id) {
        zm::Photo p = zorva_test::photo_with_id(id);
        p.format = std::string("CR3");
        p.meta.camera = std::string("Canon EOS R5");
        p.meta.keywords = {std::string("Places|Iceland|Reykjavik")};
        p.meta.title = std::string("Harbour at dawn, first light");
        zorva_test::must_apply(c, zorva::catalog::ops::AddPhoto{std::move(p)});
    }
    const auto& a = *c.photo(zm::PhotoId{1});
    const auto& b = *c.photo(zm::PhotoId{2});
    EXPECT_EQ(a.format.data(), b.format.data());
    EXPECT_EQ(a.meta.camera.data(), b.meta.camera.data());
    EXPECT_EQ(a.meta.keywords[0].data(), b.meta.keywords[0].data());
    EXPECT_EQ(a.meta.title, b.meta.title);

    zm::Meta changed = b.meta;
    changed.lens = std::string("RF24-70mm F2.8 L IS USM");
    changed.camera = std::string("Canon EOS R5");
    zorva_test::must_apply(c, zorva::catalog::ops::SetMeta{zm::PhotoId{2}, changed});
    EXPECT_EQ(c.photo(zm::PhotoId{2})->meta.camera.data(), a.meta.camera.data());
    EXPECT_EQ(c.photo(zm::PhotoId{2})->meta, changed);
}

// A long session that gives one photo ever new places and keywords, and imports photos it
// removes again, leaves the catalog holding about the texts its records hold, not every one
// it was ever given; texts still held stay the ones records share.
TEST(CompactText, TheCatalogLetsGoOfTextsNoRecordHolds) {
    zorva::catalog::Catalog c;
    for (std::uint64_t id = 1; id <= 2; ++id) {
        zm::Photo p = zorva_test::photo_with_id(id);
        p.meta.camera = std::string("Canon EOS R5");
        zorva_test::must_apply(c, zorva::catalog::ops::AddPhoto{std::move(p)});
    }
    constexpr int CHANGES = 5000;
    for (int i = 0; i < CHANGES; ++i) {
        zm::Meta meta = c.photo(zm::PhotoId{1})->meta;
        meta.location = fmt::format("Place {}", i);
        meta.keywords = {fmt::format("Trip|Day {}", i), std::string("sea")};
        zorva_test::must_apply(c, zorva::catalog::ops::SetMeta{zm::PhotoId{1}, std::move(meta)});
        if (i % 10 == 0) {
            zm::Photo p = zorva_test::photo_with_id(1000);
            p.meta.lens = fmt::format("Lens {}", i);
            zorva_test::must_apply(c, zorva::catalog::ops::AddPhoto{std::move(p)});
            zorva_test::must_apply(c, zorva::catalog::ops::RemovePhoto{zm::PhotoId{1000}});
        }
    }
    // Each change set two new texts and every tenth a third: far more than are held now.
    EXPECT_LT(c.held_texts(), static_cast<std::size_t>(CHANGES) / 2);
    const zm::Meta& now = c.photo(zm::PhotoId{1})->meta;
    EXPECT_EQ(now.location, fmt::format("Place {}", CHANGES - 1));
    EXPECT_EQ(now.camera.data(), c.photo(zm::PhotoId{2})->meta.camera.data());

    // The texts held are still the catalog's: a photo given them shares them.
    zm::Photo late = zorva_test::photo_with_id(3);
    late.meta = now;
    late.meta.camera = std::string("Canon EOS R5");
    late.meta.location = fmt::format("Place {}", CHANGES - 1);
    late.meta.keywords = {std::string("sea")};
    zorva_test::must_apply(c, zorva::catalog::ops::AddPhoto{std::move(late)});
    const zm::Meta& shared = c.photo(zm::PhotoId{3})->meta;
    EXPECT_EQ(shared.camera.data(), now.camera.data());
    EXPECT_EQ(shared.location.data(), now.location.data());
    EXPECT_EQ(shared.keywords[0].data(), now.keywords[1].data());
}

}  // namespace
