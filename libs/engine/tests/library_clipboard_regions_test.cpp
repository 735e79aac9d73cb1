// Copying and pasting descriptive metadata, and the face-box commands with their
// skip-sidecar mark.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../src/cmd/library/library.h"
#include "library_commands.h"

namespace library_clipboard_regions {
namespace {

using namespace library_cmds;
using nlohmann::json;
namespace lib = zorva::engine::cmd::library;
namespace zmeta = zorva::meta;

// The photo must exist, as the lookup is dereferenced unchecked. The reference points into the
// session's catalog, so a caller that is going to change the photo takes a copy first, as set_meta
// does.
const zm::Meta& meta_of(const Session& s, std::uint64_t id) {
    return s.library.catalog.find_photo(zm::PhotoId{id})->meta;
}

// Edits a copy and applies it straight to the catalog, not as a command. Setup done this way
// leaves no undo step, which lets the tests expect exactly one step after the command under test.
void set_meta(Session& s, std::uint64_t id, const std::function<void(zm::Meta&)>& edit) {
    auto meta = meta_of(s, id);
    edit(meta);
    ASSERT_TRUE(s.library.catalog.apply(samples::zo::SetMeta{zm::PhotoId{id}, meta}));
}

// Photo 1 is the source of the copies and differs from the other three in title, city and creator,
// the fields the paste test looks at. Its title is empty on purpose: pasting it has to clear the
// target's title, not skip it.
Session described() {
    Session s = shown_in_order(4);
    set_meta(s, 1, [](zm::Meta& m) {
        m.title = "";
        m.caption = "Harbour at dawn";
        m.location = "Quay";
        m.city = "Bergen";
        m.creator = "Ann";
        m.copyright_status = zm::CopyrightStatus::Copyrighted;
        m.keywords = {"Sea", "Boats"};
    });
    for (std::uint64_t id : {2, 3, 4})
        set_meta(s, id, [id](zm::Meta& m) {
            // The id in the title shows which photo was overwritten and which kept its own.
            m.title = "T" + std::to_string(id);
            m.city = "Oslo";
            m.creator = "Bo";
        });
    return s;
}

TEST(MetadataClipboard, CopyThenPaste) {
    Session s = described();
    // The active photo is outside the selection, which separates the two roles: copying reads
    // photo 1, pasting writes to 2 and 3.
    select_ids(s, {2, 3}, 1);
    EXPECT_EQ(message_of(s.execute("photo.pasteMetadata", json::object())),
              "invalid parameters for `photo.pasteMetadata`: nothing copied (photo.copyMetadata)");
    const auto copied = s.execute("photo.copyMetadata", json::object());
    ASSERT_TRUE(copied) << copied.error().message();
    EXPECT_EQ(*copied, json({{"altText", ""},
                             {"caption", "Harbour at dawn"},
                             {"city", "Bergen"},
                             {"copyright", ""},
                             {"copyrightStatus", "copyrighted"},
                             {"copyrightUrl", ""},
                             {"country", ""},
                             {"creator", "Ann"},
                             {"extendedDescription", ""},
                             {"keywords", {"Sea", "Boats"}},
                             {"location", "Quay"},
                             {"state", ""},
                             {"title", ""},
                             {"usageTerms", ""}}));
    // Neither the refused paste nor the copy is journaled.
    EXPECT_TRUE(s.command_journal().empty());

    // `fields` narrows the paste when it is a list, and entries that are not text or not known are
    // passed over, so {"title", 5, "creator", "nonsense"} pastes title and creator. A plain string
    // such as "all" narrows nothing. `ids` replaces the selection as the target, but a single `id`
    // does not: {"id", 4} still changes 2 and 3.
    const struct {
        const char* name;
        json params;
        std::vector<std::uint64_t> changed;  // photos that get the copy
        bool title_emptied, city_pasted, creator_pasted;
    } cases[] = {
        {"only_title", {{"fields", {"title"}}}, {2, 3}, true, false, false},
        {"location_alone_not_city", {{"fields", {"location"}}}, {2, 3}, false, false, false},
        {"texts_only_of_fields", {{"fields", {"title", 5, "creator", "nonsense"}}}, {2, 3}, true, false, true},
        {"everything", {{"fields", "all"}}, {2, 3}, true, true, true},
        {"ids_passed_on", {{"ids", {4}}}, {4}, true, true, true},
        {"id_is_not_passed_on", {{"id", 4}}, {2, 3}, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh session per case, so that an earlier paste cannot pass for the result of this
        // one and the undo and journal counts start at zero.
        Session t = described();
        select_ids(t, {2, 3}, 1);
        ASSERT_TRUE(t.execute("photo.copyMetadata", json::object()));
        const auto r = t.execute("photo.pasteMetadata", c.params);
        ASSERT_TRUE(r) << r.error().message();
        // The count is of photos written to, so pasting location alone also answers 2, although
        // none of the three fields checked below changes.
        EXPECT_EQ(*r, json({{"changed", c.changed.size()}}));
        for (std::uint64_t id : {2, 3, 4}) {
            const bool got = std::find(c.changed.begin(), c.changed.end(), id) != c.changed.end();
            // For "only_title", photo 2 ends with title "", city "Oslo" and creator "Bo", while
            // photo 4, not a target, keeps "T4".
            EXPECT_EQ(meta_of(t, id).title, got && c.title_emptied ? "" : "T" + std::to_string(id)) << id;
            EXPECT_EQ(meta_of(t, id).city, got && c.city_pasted ? "Bergen" : "Oslo") << id;
            EXPECT_EQ(meta_of(t, id).creator, got && c.creator_pasted ? "Ann" : "Bo") << id;
        }
        // Two photos changed by one paste are still a single undo step, and the copy before it
        // added neither a step nor a journal entry.
        ASSERT_EQ(t.library.stacks.undo.size(), 1u);
        EXPECT_EQ(t.library.stacks.undo.back().label, "Edit Info");
        ASSERT_EQ(t.command_journal().size(), 1u);
        EXPECT_EQ(t.command_journal()[0].command, "photo.pasteMetadata");
    }

    // A second copy replaces the first whole.
    select_ids(s, {}, 2);
    ASSERT_TRUE(s.execute("photo.copyMetadata", json::object()));
    EXPECT_EQ((**s.metadata_clipboard)["title"], "T2");
    // Photo 2 has no keywords. Had the second copy been merged into the first, "Sea" and "Boats"
    // would still be here.
    EXPECT_EQ((**s.metadata_clipboard)["keywords"], json::array());
}

TEST(MetadataClipboard, CopyNeedsAnActivePhoto) {
    Session s = described();
    // Photo 2 is selected but nothing is active. Copying does not fall back to the selection, and
    // the refusal leaves the clipboard unset.
    select_ids(s, {2}, std::nullopt);
    EXPECT_EQ(message_of(s.execute("photo.copyMetadata", json::object())),
              "command `photo.copyMetadata` is not available right now: no photo selected");
    EXPECT_FALSE(s.metadata_clipboard);
}

// The corners are fractions of the picture from 0 to 1, first one corner and then the opposite
// one.
zmeta::Region face(double x0, double y0, double x1, double y1, const char* name) {
    zmeta::Region r;
    r.rect = {x0, y0, x1, y1};
    r.kind = zmeta::RegionKind::face();
    r.name = name;
    return r;
}

// Two faces with different names, so that the names left after a removal tell which index was
// taken. The photo is both selected and active.
Session with_faces() {
    Session s = shown_in_order(2);
    set_meta(s, 1, [](zm::Meta& m) {
        m.regions = {face(0.1, 0.1, 0.3, 0.3, "Ann"), face(0.5, 0.5, 0.7, 0.8, "Bo")};
    });
    select_ids(s, {1}, 1);
    return s;
}

// Corners are put in order, cut to the range 0 to 1, and then the box is refused if a side is too
// short. (-0.5, 0.2, 0.3, 1.7) becomes (0, 0.2, 0.3, 1). A width of 0.004 is refused and 0.005 is
// kept. A box wholly outside, such as x from -0.3 to -0.1, shrinks to no width and is refused as
// well.
TEST(FaceBoxes, NormalisingTheBox) {
    const struct {
        double x0, y0, x1, y1;
        std::optional<std::array<double, 4>> box;
    } cases[] = {
        {0.8, 0.6, 0.2, 0.1, std::array{0.2, 0.1, 0.8, 0.6}},
        {-0.5, 0.2, 0.3, 1.7, std::array{0.0, 0.2, 0.3, 1.0}},
        {0.1, 0.1, 0.104, 0.5, std::nullopt},
        {0.25, 0.25, 0.255, 0.5, std::array{0.25, 0.25, 0.255, 0.5}},
        {-0.3, 0.1, -0.1, 0.5, std::nullopt},
        {0.2, 1.2, 0.6, 1.9, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
        // Doubles can be compared exactly here, because each expected coordinate is either one of
        // the inputs or the limit 0 or 1.
        EXPECT_EQ(lib::normalized_box(c.x0, c.y0, c.x1, c.y1), c.box);
    }
}

TEST(FaceBoxes, Commands) {
    const struct {
        const char* name;
        const char* command;
        json params;
        // When false, the selection is cleared along with the active photo, so the command has to
        // find its photo by `id` or be refused.
        bool active;  // photo 1 active
        // Empty for a command that must succeed. Otherwise it is the part after "invalid
        // parameters for `…`: ", which the check adds.
        std::string message;
        // Null means the result is not compared. For removals it is only checked that "removed" is
        // present.
        json result;
        // Names of photo 1's regions afterwards. Refused cases leave it empty, since they compare
        // the whole state instead.
        std::vector<std::string> names_after;
    } cases[] = {
        {"remove_second", "photo.removeRegion", {{"index", 1}}, true, "", nullptr, {"Ann"}},
        {"remove_by_id", "photo.removeRegion", {{"id", 1}, {"index", 0}}, false, "", nullptr, {"Bo"}},
        {"resize", "photo.setRegion", {{"index", 0}, {"rect", {{"x0", 0.8}, {"y0", 0.6}, {"x1", 0.2}, {"y1", 0.1}}}},
         true, "", {{"rect", {{"x0", 0.2}, {"x1", 0.8}, {"y0", 0.1}, {"y1", 0.6}}}}, {"Ann", "Bo"}},
        {"no_photo", "photo.removeRegion", {{"index", 0}}, false, "no photo", nullptr, {}},
        {"missing_photo", "photo.removeRegion", {{"id", 9}, {"index", 0}}, true, "no such photo", nullptr, {}},
        {"fractional_index", "photo.removeRegion", {{"index", 1.5}}, true, "missing or invalid `index`", nullptr, {}},
        {"negative_index", "photo.setRegion", {{"index", -1}}, true, "missing or invalid `index`", nullptr, {}},
        {"index_past_end", "photo.removeRegion", {{"index", 2}}, true, "no such region", nullptr, {}},
        {"set_index_past_end", "photo.setRegion",
         {{"index", 2}, {"rect", {{"x0", 0}, {"y0", 0}, {"x1", 1}, {"y1", 1}}}}, true, "no such region", nullptr, {}},
        {"missing_rect", "photo.setRegion", {{"index", 0}}, true, "missing `rect`", nullptr, {}},
        {"text_x0", "photo.setRegion", {{"index", 0}, {"rect", {{"x0", "0.1"}, {"y0", 0}, {"x1", 1}, {"y1", 1}}}},
         true, "`rect.x0` must be a finite number", nullptr, {}},
        {"missing_y1", "photo.setRegion", {{"index", 0}, {"rect", {{"x0", 0}, {"y0", 0}, {"x1", 1}}}}, true,
         "`rect.y1` must be a finite number", nullptr, {}},
        {"too_thin", "photo.setRegion",
         {{"index", 0}, {"rect", {{"x0", 0.1}, {"y0", 0}, {"x1", 0.104}, {"y1", 1}}}}, true,
         "the box would be too small", nullptr, {}},
        {"too_small_before_the_photo_is_looked_up", "photo.setRegion",
         {{"id", 9}, {"index", 0}, {"rect", {{"x0", -0.3}, {"y0", 0}, {"x1", -0.1}, {"y1", 1}}}}, true,
         "the box would be too small", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = with_faces();
        if (!c.active) select_ids(s, {}, std::nullopt);
        const std::string before = state_of(s);
        // Run nested, so that the mark is seen before the outermost command clears it.
        std::optional<bool> mark;
        const auto r = s.run_command("test.outer", std::nullopt, [&](Session& x) -> zorva::engine::cmd::Outcome {
            auto inner = x.execute(c.command, c.params);
            mark = x.skip_sidecar;
            return inner;
        });
        // Back outside the outermost command the mark is cleared, whether the inner command
        // succeeded or was refused.
        EXPECT_FALSE(s.skip_sidecar);
        if (!c.message.empty()) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), std::string("invalid parameters for `") + c.command + "`: " + c.message);
            EXPECT_EQ(state_of(s), before);
            // A refused command must not set the mark. As `mark` starts without a value, this also
            // proves that the inner command was run.
            EXPECT_EQ(mark, false);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(mark, true);
        if (!c.result.is_null()) EXPECT_EQ(*r, c.result);
        if (std::string(c.command) == "photo.removeRegion") EXPECT_TRUE(r->contains("removed"));
        std::vector<std::string> names;
        for (const auto& region : meta_of(s, 1).regions) names.push_back(region.name.value_or(""));
        EXPECT_EQ(names, c.names_after);
        // The outer command adds no step of its own: there is one step, and it carries the inner
        // command's label.
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(s.library.stacks.undo.back().label,
                  std::string(c.command) == "photo.setRegion" ? "Resize Face Box" : "Remove Face Box");
        ASSERT_TRUE(s.execute("edit.undo", json::object()));
        // The expected regions come from a newly built session. That temporary lives until the
        // comparison is finished, so the reference into it stays valid.
        EXPECT_EQ(meta_of(s, 1).regions, meta_of(with_faces(), 1).regions);
    }
    // The next command does not inherit the mark.
    Session s = with_faces();
    ASSERT_TRUE(s.execute("photo.removeRegion", {{"index", 0}}));
    EXPECT_FALSE(s.skip_sidecar);
    // Starts as true so that the last check fails if the lambda is never run.
    bool seen = true;
    ASSERT_TRUE(s.run_command("test.outer", std::nullopt, [&](Session& x) -> zorva::engine::cmd::Outcome {
        // Rating does not set the mark itself, so a true value here could only have been left over
        // from the removal.
        auto r = x.execute("photo.rate", {{"rating", 3}});
        seen = x.skip_sidecar;
        return r;
    }));
    EXPECT_FALSE(seen);
}

}  // namespace
}  // namespace library_clipboard_regions
