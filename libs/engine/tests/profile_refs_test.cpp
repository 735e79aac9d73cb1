// Look references: made from crs:Look fields, resolved to imported LUT profiles, built-in
// looks or nothing, applied to preset settings, and the names normalised as Python does.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "zorva/engine/cmd/develop/lut_profiles.h"
#include "zorva/engine/presets/profile_refs.h"
#include "zorva/json/value_dump.h"

namespace {

namespace refs = zorva::engine::profile_refs;
using zorva::engine::cmd::lut_profiles::LutProfile;
using Kind = refs::LookMatch::Kind;
using nlohmann::json;

// The XMP amount is a factor where 1 means 100 percent. It is multiplied by 100 and held to
// 0..200: "0.75" gives 75, "3" gives 200 and "-1" gives 0. An amount that is missing, infinite or
// not a number counts as 100.
TEST(LookRef, FromLookFields) {
    const struct {
        const char* what;
        zorva::meta::xmp::PropertyMap props;
        // Empty when no look is expected: without a usable name the other fields are ignored, even
        // a valid amount. A blank group or UUID is left out of the object instead of being stored
        // as empty text. The UUID is put in lower case, while name and group keep theirs.
        std::optional<json> look;
    } cases[] = {
        {"name and amount",
         {{"crs:Look/crs:Name", {"Adobe Color"}}, {"crs:Look/crs:Amount", {"0.75"}}},
         json{{"name", "Adobe Color"}, {"amount", 75.0}}},
        {"amount above 2", {{"crs:Look/crs:Name", {"A"}}, {"crs:Look/crs:Amount", {"3"}}}, json{{"name", "A"}, {"amount", 200.0}}},
        {"amount below 0", {{"crs:Look/crs:Name", {"A"}}, {"crs:Look/crs:Amount", {"-1"}}}, json{{"name", "A"}, {"amount", 0.0}}},
        {"amount not a number", {{"crs:Look/crs:Name", {"A"}}, {"crs:Look/crs:Amount", {"abc"}}}, json{{"name", "A"}, {"amount", 100.0}}},
        {"amount infinite", {{"crs:Look/crs:Name", {"A"}}, {"crs:Look/crs:Amount", {"inf"}}}, json{{"name", "A"}, {"amount", 100.0}}},
        {"no amount", {{"crs:Look/crs:Name", {"  Teal  "}}}, json{{"name", "Teal"}, {"amount", 100.0}}},
        {"group and uuid",
         {{"crs:Look/crs:Name", {"Teal"}}, {"crs:Look/crs:Group", {" Cine "}}, {"crs:Look/crs:UUID", {" AB-Cd "}}},
         json{{"name", "Teal"}, {"amount", 100.0}, {"group", "Cine"}, {"uuid", "ab-cd"}}},
        {"blank group and uuid",
         {{"crs:Look/crs:Name", {"Teal"}}, {"crs:Look/crs:Group", {"  "}}, {"crs:Look/crs:UUID", {}}},
         json{{"name", "Teal"}, {"amount", 100.0}}},
        {"amount without a name", {{"crs:Look/crs:Amount", {"0.5"}}}, std::nullopt},
        {"blank name", {{"crs:Look/crs:Name", {" \t"}}}, std::nullopt},
        {"name with no text", {{"crs:Look/crs:Name", {}}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(refs::look_ref(c.props), c.look) << c.what;
}

// The order of the search matters: imported LUTs first, then the built-in looks, then the names
// known to be foreign; what is left is Missing. Putting the built-ins first would hide an imported
// LUT that has the same name as one of them.
TEST(LookRef, ResolveAgainstLutsBuiltinsAndForeignNames) {
    // Two LUTs share the name "Teal" so that the group has something to decide. The third has two
    // spaces in its name and still has to match "Adobe Color", so the LUTs' own names are
    // normalised as well.
    const std::vector<LutProfile> luts = {
        {"lut:film-teal", "Teal", "Film", "/f1"},
        {"lut:cine-teal", "Teal", "Cine", "/f2"},
        {"lut:mine-adobe-color", "Adobe  Color", "Mine", "/f3"},
    };
    const struct {
        const char* what;
        // A group only picks among LUTs of the same name, ignoring case: "cine" finds the second
        // Teal, and an unknown group falls back to the first. Numbered names need one or two
        // digits and nothing after them, so "B&W 05" is foreign while "B&W 123" and "Vintage 7a"
        // are missing. Malformed looks are Missing too, not an error.
        json look;
        std::vector<LutProfile> luts;
        // The id is empty when there is no profile to apply, for ForeignOnly and Missing alike.
        refs::LookMatch match;
    } cases[] = {
        {"built-in, spaces and case", {{"name", " ADOBE   color "}}, {}, {Kind::Builtin, "bn.color"}},
        {"each built-in", {{"name", "Adobe Monochrome"}}, {}, {Kind::Builtin, "bn.mono"}},
        {"a LUT of that name wins over the built-in", {{"name", "Adobe Color"}}, luts, {Kind::Lut, "lut:mine-adobe-color"}},
        {"the LUT of the named group", {{"name", "Teal"}, {"group", "cine"}}, luts, {Kind::Lut, "lut:cine-teal"}},
        {"no group: the first LUT", {{"name", "Teal"}}, luts, {Kind::Lut, "lut:film-teal"}},
        {"another group: the first LUT", {{"name", "teal"}, {"group", "Other"}}, luts, {Kind::Lut, "lut:film-teal"}},
        {"Adobe's own", {{"name", "Adobe Standard"}}, luts, {Kind::ForeignOnly, ""}},
        {"camera matching", {{"name", "Camera Faithful"}}, {}, {Kind::ForeignOnly, ""}},
        {"numbered B&W", {{"name", "B&W 05"}}, {}, {Kind::ForeignOnly, ""}},
        {"numbered artistic", {{"name", "Artistic 12"}}, {}, {Kind::ForeignOnly, ""}},
        {"one digit", {{"name", "modern 1"}}, {}, {Kind::ForeignOnly, ""}},
        {"three digits", {{"name", "B&W 123"}}, {}, {Kind::Missing, ""}},
        {"no number", {{"name", "Modern"}}, {}, {Kind::Missing, ""}},
        {"not only digits", {{"name", "Vintage 7a"}}, {}, {Kind::Missing, ""}},
        {"any other name", {{"name", "Kodachrome"}}, luts, {Kind::Missing, ""}},
        {"a name that is not text", {{"name", 3}}, luts, {Kind::Missing, ""}},
        {"not an object", json::array(), luts, {Kind::Missing, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(refs::resolve(c.look, c.luts), c.match) << c.what;
}

// The look inside the profile is the source; the id and amount beside it are derived from it. They
// are written on a match and removed otherwise, so an old id can't go on rendering a different
// look. The look itself is kept in each case, which lets the settings be resolved again.
TEST(LookRef, ApplySetsOrTakesAwayTheProfile) {
    const std::vector<LutProfile> luts = {{"lut:pack-teal", "Teal", "Pack", "/t"}};
    const struct {
        const char* what;
        json settings;
        json after;
        Kind kind;
    } cases[] = {
        {"built-in with its amount",
         {{"profile", {{"look", {{"name", "Adobe Color"}, {"amount", 50}}}}}},
         {{"profile", {{"id", "bn.color"}, {"amount", 50}, {"look", {{"name", "Adobe Color"}, {"amount", 50}}}}}},
         Kind::Builtin},
        {"built-in without an amount",
         {{"profile", {{"look", {{"name", "adobe vivid"}}}}}},
         {{"profile", {{"id", "bn.vivid"}, {"amount", 100}, {"look", {{"name", "adobe vivid"}}}}}},
         Kind::Builtin},
        {"a LUT, with other settings left alone",
         {{"light", {{"exposure", 1}}}, {"profile", {{"look", {{"name", "Teal"}, {"amount", 80.5}}}}}},
         {{"light", {{"exposure", 1}}},
          {"profile", {{"id", "lut:pack-teal"}, {"amount", 80.5}, {"look", {{"name", "Teal"}, {"amount", 80.5}}}}}},
         Kind::Lut},
        {"foreign: id and amount go, the look stays",
         {{"profile", {{"id", "bn.color"}, {"amount", 100}, {"look", {{"name", "Adobe Standard"}}}}}},
         {{"profile", {{"look", {{"name", "Adobe Standard"}}}}}},
         Kind::ForeignOnly},
        {"missing: the same",
         {{"profile", {{"id", "lut:gone"}, {"amount", 30}, {"look", {{"name", "Gone"}}}}}},
         {{"profile", {{"look", {{"name", "Gone"}}}}}},
         Kind::Missing},
    };
    for (const auto& c : cases) {
        // apply edits its argument in place, so each case works on a copy of the constant table's
        // settings.
        json settings = c.settings;
        const auto first = refs::apply(settings, luts);
        ASSERT_TRUE(first) << c.what;
        EXPECT_EQ(first->match.kind, c.kind) << c.what;
        EXPECT_TRUE(first->changed) << c.what;
        EXPECT_EQ(settings, c.after) << c.what;
        // A second run on the result still returns a match but reports no change, so applying
        // twice is harmless and a caller can rely on the flag.
        const auto second = refs::apply(settings, luts);
        ASSERT_TRUE(second) << c.what;
        EXPECT_FALSE(second->changed) << c.what;
        EXPECT_EQ(settings, c.after) << c.what;
    }
    // Only the amount differing is a change too.
    json amount_only = {{"profile", {{"id", "bn.color"}, {"amount", 100}, {"look", {{"name", "Adobe Color"}, {"amount", 40}}}}}};
    // The id is already right; the look's 40 replaces the profile's 100, and that alone has to set
    // the flag.
    EXPECT_TRUE(refs::apply(amount_only, luts)->changed);
    EXPECT_EQ(amount_only["profile"]["amount"], 40);

    // Without a look there is nothing to resolve, and apply returns no result. The profile that
    // has just an id matters most: its id has to stay, unlike the id beside a foreign or missing
    // look. The others check that a profile or settings of the wrong type are left alone.
    for (json untouched : {json::object(), json{{"profile", {{"id", "bn.color"}}}}, json{{"profile", "bn.color"}},
                           json::array(), json{{"light", {{"exposure", 1}}}}}) {
        const json before = untouched;
        EXPECT_FALSE(refs::apply(untouched, luts)) << before;
        EXPECT_EQ(untouched, before);
    }
}

// The script prints rows of a text and Python's normalised form of it, and the C++ result has to
// equal the second.
TEST(LookRef, NormEqualsPython) {
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/norm_ref.py", "texts 56 400", out));
    const auto rows = zorva::json::parse_text(out);
    // Checked before the loop, which would pass without comparing anything if the script printed
    // no rows.
    ASSERT_EQ(rows.size(), 400u);
    for (const auto& row : rows) {
        const std::string text = row[0].get<std::string>();
        EXPECT_EQ(refs::norm(text), row[1].get<std::string>()) << zorva::json::dump_text(row[0]);
    }
    // The ends are stripped, the space, tab and space in the middle become one space, and the
    // letters go to lower case.
    EXPECT_EQ(refs::norm("  Adobe \t COLOR\n"), "adobe color");
    EXPECT_EQ(refs::norm(""), "");
}

}  // namespace
