// The fields a photo record holds out of line because most photos leave them unset: each
// reads, writes, copies and compares as the optional it stands for.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "json_inputs.h"
#include "model_samples.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
namespace zm = zorva::catalog::model;
using zorva::meta::focus::FocusPoint;
using zorva_test::error_of;
using zorva_test::read_three_ways;

namespace {

// One field in one state, with its type hidden behind closures so that a single test body serves
// them all. After set, is_set must be true; after clear, the photo must equal one that was never
// set.
struct FieldCase {
    const char* name;
    std::function<void(zm::Photo&)> set;
    std::function<bool(const zm::Photo&)> is_set;
    std::function<void(zm::Photo&)> clear;
};

// Every out-of-line field, each with the values at its edges: the empty text, a long one
// with escapes, a focus point with nothing but its frame.
std::vector<FieldCase> field_cases() {
    // Each helper returns a closure that holds its value by copy, so the cases stay usable after
    // field_cases has returned.
    const auto focus = [](FocusPoint f) { return [f](zm::Photo& p) { p.meta.focus = f; }; };
    const auto copy_name = [](std::string s) { return [s](zm::Photo& p) { p.copy_name = s; }; };
    const auto preview_only = [](std::string s) { return [s](zm::Photo& p) { p.preview_only = s; }; };
    const auto has_focus = [](const zm::Photo& p) { return p.meta.focus.has_value(); };
    const auto has_copy_name = [](const zm::Photo& p) { return p.copy_name.has_value(); };
    const auto has_preview = [](const zm::Photo& p) { return p.preview_only.has_value(); };
    const auto has_look = [](const zm::Photo& p) { return p.import_look.has_value(); };
    const auto cursor = [](std::uint64_t v) { return [v](zm::Photo& p) { p.history_cursor = v; }; };
    const auto has_cursor = [](const zm::Photo& p) { return p.history_cursor.has_value(); };
    const auto baseline = [](std::uint64_t v) { return [v](zm::Photo& p) { p.local_baseline = v; }; };
    const auto has_baseline = [](const zm::Photo& p) { return p.local_baseline.has_value(); };
    // The result of make is dereferenced at once, so a new case must use a number that make
    // accepts.
    const auto duration = [](double v) { return [v](zm::Photo& p) { p.duration = *zm::Finite<double>::make(v, "duration"); }; };
    const auto has_duration = [](const zm::Photo& p) { return p.duration.has_value(); };
    // The clear steps differ on purpose of coverage: reset(), assigning nullopt and assigning an
    // empty optional must all leave the field unset. Zero, the empty text and a default Analysis
    // are here because each must count as set, and the smallest double because its text has to
    // read back to exactly the same number.
    return {
        {"focus, frame only", focus(FocusPoint{}), has_focus, [](zm::Photo& p) { p.meta.focus = std::nullopt; }},
        {"focus, every text", focus(FocusPoint{{0, 0, 1, 1}, "", zorva_test::AWKWARD, "Eye"}), has_focus,
         [](zm::Photo& p) { p.meta.focus.reset(); }},
        {"copy name, empty", copy_name(""), has_copy_name, [](zm::Photo& p) { p.copy_name = std::nullopt; }},
        {"copy name, long", copy_name(std::string(300, 'c') + zorva_test::AWKWARD), has_copy_name,
         [](zm::Photo& p) { p.copy_name.reset(); }},
        {"preview only, empty", preview_only(""), has_preview, [](zm::Photo& p) { p.preview_only.reset(); }},
        {"preview only, awkward", preview_only(zorva_test::AWKWARD), has_preview,
         [](zm::Photo& p) { p.preview_only = std::optional<std::string>(); }},
        {"import look, neutral", [](zm::Photo& p) { p.import_look = zm::SharedSettings(); }, has_look,
         [](zm::Photo& p) { p.import_look.reset(); }},
        {"history cursor, first step", cursor(0), has_cursor, [](zm::Photo& p) { p.history_cursor.reset(); }},
        {"history cursor, largest", cursor(zorva_test::U64_MAX), has_cursor,
         [](zm::Photo& p) { p.history_cursor = std::nullopt; }},
        {"local baseline, 0", baseline(0), has_baseline, [](zm::Photo& p) { p.local_baseline.reset(); }},
        {"local baseline, largest", baseline(zorva_test::U64_MAX), has_baseline,
         [](zm::Photo& p) { p.local_baseline = std::nullopt; }},
        {"duration, 0", duration(0.0), has_duration, [](zm::Photo& p) { p.duration.reset(); }},
        {"duration, smallest", duration(std::numeric_limits<double>::denorm_min()), has_duration,
         [](zm::Photo& p) { p.duration = std::nullopt; }},
        {"analysis, empty", [](zm::Photo& p) { p.analysis = zm::Analysis{}; },
         [](const zm::Photo& p) { return p.analysis.has_value(); }, [](zm::Photo& p) { p.analysis.reset(); }},
        {"import look, edited", [](zm::Photo& p) { p.import_look = zorva_test::edited_document(-5.0); }, has_look,
         [](zm::Photo& p) { p.import_look = std::nullopt; }},
    };
}

TEST(ModelRare, EachFieldRoundTripsSetAndUnset) {
    const zm::Photo bare = zorva_test::minimal_photo();
    const std::string bare_text = zj::to_text(bare);
    for (const auto& c : field_cases()) {
        SCOPED_TRACE(c.name);
        zm::Photo p = bare;
        // If the sample already had the field set, the comparisons with the bare record would
        // prove nothing, so this stops the test first.
        ASSERT_FALSE(c.is_set(p));
        c.set(p);
        ASSERT_TRUE(c.is_set(p));
        // This must hold even for "" and 0: being set is part of the value, so both the record and
        // its text have to differ from the bare one.
        EXPECT_NE(p, bare);
        const std::string text = zj::to_text(p);
        EXPECT_NE(text, bare_text);
        auto r = read_three_ways<zm::Photo>(text);
        for (const auto* v : {&r.text, &r.value, &r.content}) {
            ASSERT_TRUE(*v) << error_of(*v);
            EXPECT_EQ(**v, p);
            // Writing the record again also catches a difference that the record's own == might
            // not see.
            EXPECT_EQ(zj::to_text(**v), text);
        }
        // Unset again, it writes what a record never set writes.
        c.clear(p);
        EXPECT_FALSE(c.is_set(p));
        EXPECT_EQ(p, bare);
        EXPECT_EQ(zj::to_text(p), bare_text);
    }
}

TEST(ModelRare, CopiesAreDeepAndCompareByValue) {
    for (const auto& c : field_cases()) {
        SCOPED_TRACE(c.name);
        zm::Photo original = zorva_test::minimal_photo();
        c.set(original);
        zm::Photo copy = original;
        EXPECT_EQ(copy, original);
        // Only the copy is cleared. If the two shared the out-of-line storage, the original would
        // lose its value as well.
        c.clear(copy);
        EXPECT_TRUE(c.is_set(original)) << "clearing a copy changed the original";
        EXPECT_NE(copy, original);
        copy = original;  // assigned over an unset one
        EXPECT_EQ(copy, original);
        // After the move only the new record is examined; nothing is assumed about what is left in
        // the old one.
        zm::Photo moved = std::move(copy);
        EXPECT_EQ(moved, original);
    }
    // Set to an empty value is not unset.
    zm::Photo a = zorva_test::minimal_photo(), b = a;
    // From here the pair goes through unset against "", then "" against "", then "" against "x":
    // equal only in the middle step.
    a.copy_name = "";
    EXPECT_NE(a, b);
    b.copy_name = "";
    EXPECT_EQ(a, b);
    b.copy_name = "x";
    EXPECT_NE(a, b);
}

TEST(ModelRare, StandsInForAnOptional) {
    zm::Rare<std::string> rare;
    std::optional<std::string> plain;
    EXPECT_EQ(rare, plain);
    EXPECT_EQ(rare, std::nullopt);
    EXPECT_EQ(rare.value_or("none"), "none");
    plain = "reason";
    EXPECT_NE(rare, plain);
    // Comparing an unset field with a plain value is allowed and simply gives false.
    EXPECT_FALSE(rare == "reason");
    rare = plain;
    EXPECT_EQ(rare, plain);
    EXPECT_TRUE(rare == "reason");
    EXPECT_EQ(rare->size(), 6u);
    EXPECT_EQ(rare.value_or("none"), "reason");

    // Swapped with an optional, each takes the other's value, set or not.
    std::optional<std::string> other;
    // The two arguments have different types, which std::swap does not accept, so the unqualified
    // call relies on an overload found through the argument types. The first swap moves "reason"
    // out and leaves the field unset; the second brings it back.
    swap(rare, other);
    EXPECT_FALSE(rare);
    EXPECT_EQ(other, "reason");
    swap(rare, other);
    EXPECT_EQ(rare, "reason");
    EXPECT_FALSE(other);

    // Copying into an optional leaves the source set.
    const std::optional<std::string> back = rare;
    EXPECT_EQ(back, "reason");
    // The arguments go to the string constructor, so three 'z' characters replace "reason", and
    // the call returns the new value.
    EXPECT_EQ(rare.emplace(3, 'z'), "zzz");
    // Converting from an rvalue hands the text over; the source is not read again afterwards.
    std::optional<std::string> taken = std::move(rare);
    EXPECT_EQ(taken, "zzz");
}

}  // namespace
