// Metadata and filter presets: saving, replacing in place, deleting and applying them with
// their refusals, stamping a Meta for the import, and the records as prefs.json keeps them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library_commands.h"
#include "library_samples.h"
#include "python_ref.h"
#include "zorva/catalog/model/meta.h"
#include "zorva/engine/cmd/library/filters.h"
#include "zorva/engine/cmd/library/metadata.h"
#include "zorva/json/value_dump.h"

namespace meta_filter_presets {
namespace {

using namespace library_cmds;
using nlohmann::json;
using zorva::engine::cmd::filters::FilterPreset;
using zorva::engine::cmd::metadata::MetadataPreset;
namespace md = zorva::engine::cmd::metadata;
using Texts = std::vector<std::string>;

// Returns a reference into the catalog, and the id has to exist because the result of the search
// is dereferenced at once. Callers that want to edit take a copy and hand it back through SetMeta.
const zm::Meta& meta_of(const Session& s, std::uint64_t id) { return s.library.catalog.find_photo(zm::PhotoId{id})->meta; }

// The field names in the order in which the refusal messages list them.
constexpr const char* ALL_KEYS =
    "title, caption, copyright, copyrightStatus, usageTerms, copyrightUrl, creator, location, city, state, country, "
    "keywords";

// Three photos, of which 1 and 2 are selected and 1 is active. Photo 3 stays outside the
// selection, to show what a command must leave alone.
Session with_presets() {
    Session s = shown_in_order(3);
    // "Odd" holds a string where an object belongs. Such a record must be kept and listed, and
    // applying it must do no harm.
    s.library.prefs.metadata_presets = {MetadataPreset{"Studio", json{{"creator", "Ana"}, {"keywords", {"Work"}}}},
                                        MetadataPreset{"Odd", json("not an object")}};
    select_ids(s, {1, 2}, 1);
    return s;
}

std::vector<std::string> names(const Session& s) {
    std::vector<std::string> out;
    for (const auto& p : s.library.prefs.metadata_presets) out.push_back(p.name);
    return out;
}

// A refused command must leave presets and session state as they were. The lookups show that
// delete and apply take the name as written: " Studio " is not found, although saving would have
// trimmed it.
TEST(MetadataPresets, Refusals) {
    const struct {
        const char* command;
        json params;
        std::string message;
        // Takes the active photo away, which matters when `fields` is missing and would otherwise
        // be filled from that photo.
        bool no_active = false;
    } cases[] = {
        {"metadata.savePreset", json::object(), "missing `name`"},
        {"metadata.savePreset", {{"name", "  "}, {"fields", json::object()}}, "missing `name`"},
        {"metadata.savePreset", {{"name", "X"}, {"fields", nullptr}}, "`fields` must be an object"},
        {"metadata.savePreset", {{"name", "X"}, {"fields", {"creator"}}}, "`fields` must be an object"},
        {"metadata.savePreset", {{"name", "X"}, {"fields", {{"Creator", "Ana"}, {"zzz", 1}}}},
         fmt::format("unknown field `Creator` ({})", ALL_KEYS)},
        {"metadata.savePreset", {{"name", "X"}, {"fields", {{"title", "t"}, {"gps", "1,2"}}}},
         fmt::format("unknown field `gps` ({})", ALL_KEYS)},
        {"metadata.savePreset", {{"name", "X"}, {"fields", {{"copyrightStatus", 1}}}},
         "copyrightStatus 1: unknown, copyrighted or publicDomain"},
        {"metadata.savePreset", {{"name", "X"}, {"fields", {{"copyrightStatus", "owned"}}}},
         "copyrightStatus \"owned\": unknown, copyrighted or publicDomain"},
        {"metadata.savePreset", {{"name", "X"}}, "no `fields` and no active photo", true},
        {"metadata.deletePreset", json::object(), "missing `name`"},
        {"metadata.deletePreset", {{"name", " Studio "}}, "no metadata preset ` Studio `"},
        {"metadata.applyPreset", {{"name", 3}}, "missing `name`"},
        {"metadata.applyPreset", {{"name", "Studio "}}, "no metadata preset `Studio `"},
    };
    for (const auto& c : cases) {
        // The inner parentheses are needed: they make a std::string first, since two character
        // pointers cannot be added.
        SCOPED_TRACE(c.command + (" " + zorva::json::dump_text(c.params)));
        // A new session for each case, so that one command's effect cannot hide in the next.
        Session s = with_presets();
        if (c.no_active) select_ids(s, {1}, std::nullopt);
        // Copies taken before the command runs, so they cannot change along with the session.
        const auto presets = s.library.prefs.metadata_presets;
        const auto before = state_of(s);
        const auto r = s.execute(c.command, c.params);
        EXPECT_EQ(message_of(r), fmt::format("invalid parameters for `{}`: {}", c.command, c.message));
        EXPECT_EQ(s.library.prefs.metadata_presets, presets);
        EXPECT_EQ(state_of(s), before);
    }
}

TEST(MetadataPresets, SavingTrimsAndReplacesInPlace) {
    Session s = with_presets();
    // The name loses its surrounding spaces, but the values are stored as given: " Oslo " keeps
    // its spaces and the status its spelling "public domain", which is accepted as a way to write
    // publicDomain.
    auto r = s.execute("metadata.savePreset",
                       {{"name", "  Travel "}, {"fields", {{"copyrightStatus", "public domain"}, {"city", " Oslo "}}}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ(names(s), (Texts{"Studio", "Odd", "Travel"}));
    EXPECT_EQ(r->at(2), json({{"fields", {{"city", " Oslo "}, {"copyrightStatus", "public domain"}}}, {"name", "Travel"}}));
    // Names are compared without regard to case. "STUDIO" therefore takes the place of "Studio" at
    // position 0 and brings its own spelling along.
    r = s.execute("metadata.savePreset", {{"name", "STUDIO"}, {"fields", {{"title", ""}}}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ(names(s), (Texts{"STUDIO", "Odd", "Travel"}));
    // The fields are replaced as a whole and not merged, so creator and keywords are gone. An
    // empty title is a value and stays.
    EXPECT_EQ(s.library.prefs.metadata_presets[0].fields.get(), json({{"title", ""}}));
    // The answer to a save is the full list, the same as the listing command gives.
    EXPECT_EQ(*r, s.execute("metadata.presets", json::object()).value());
    // Presets belong to the preferences and not to the catalog, so saving one leaves nothing to
    // undo.
    EXPECT_TRUE(s.library.stacks.undo.empty());
}

TEST(MetadataPresets, SavingFromTheActivePhoto) {
    const struct {
        const char* name;
        json params;  // besides the name
        bool filled;  // the active photo has metadata
        json fields;
    } cases[] = {
        {"default_keys", json::object(), true,
         {{"city", "Oslo"}, {"copyright", "\u00a9 Ana "}, {"copyrightStatus", "copyrighted"}, {"creator", "Ana"}}},
        {"only_keywords_and_an_unknown_key", {{"only", {"keywords", "nonsense", 4}}}, true,
         {{"keywords", {"Sea", "Boat"}}}},
        {"only_keywords_of_a_photo_without", {{"only", {"keywords"}}}, false, json::object()},
        {"nothing_set", json::object(), false, json::object()},
        {"only_not_an_array_means_the_default", {{"only", "title"}}, true,
         {{"city", "Oslo"}, {"copyright", "\u00a9 Ana "}, {"copyrightStatus", "copyrighted"}, {"creator", "Ana"}}},
        {"only_title", {{"only", {"title", "state"}}}, true, {{"title", "Harbour"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = with_presets();
        if (c.filled) {
            auto meta = meta_of(s, 1);
            meta.title = "Harbour";
            meta.copyright = "\u00a9 Ana ";
            meta.copyright_status = zm::CopyrightStatus::Copyrighted;
            meta.creator = "Ana";
            meta.city = "Oslo";
            // A state of nothing but spaces counts as not set, so it is missing from the preset
            // even where `only` asks for it.
            meta.state = "  ";
            meta.keywords = {"Sea", "Boat"};
            ASSERT_TRUE(s.library.catalog.apply(samples::zo::SetMeta{zm::PhotoId{1}, meta}));
        }
        json params = c.params;
        params["name"] = "From photo";
        const auto r = s.execute("metadata.savePreset", params);
        ASSERT_TRUE(r) << message_of(r);
        // "From photo" is a new name, so the preset was appended and is the last one.
        EXPECT_EQ(s.library.prefs.metadata_presets.back().fields.get(), c.fields);
    }
}

TEST(MetadataPresets, DeletingClearsTheImportDefault) {
    Session s = with_presets();
    // A reference into the session, so the checks below see what the commands did to it.
    auto& defaults = s.library.prefs.import_defaults;
    // Stored in lower case, while the preset is called "Studio" and is deleted as "STUDIO": the
    // three spellings have to be taken for the same name.
    defaults.metadata_preset = "studio";
    defaults.copyright = "Ana";
    auto r = s.execute("metadata.deletePreset", {{"name", "STUDIO"}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ(*r, json::array({{{"fields", "not an object"}, {"name", "Odd"}}}));
    EXPECT_EQ(defaults.metadata_preset, std::nullopt);
    // Only the reference to the deleted preset is cleared, and the other import defaults stay.
    EXPECT_EQ(defaults.copyright, "Ana");
    // Another preset's deletion leaves the default alone.
    defaults.metadata_preset = "Studio";
    ASSERT_TRUE(s.execute("metadata.deletePreset", {{"name", "odd"}}));
    EXPECT_EQ(defaults.metadata_preset, "Studio");
}

TEST(MetadataPresets, ApplyingReplacesTextsAndAddsKeywords) {
    Session s = with_presets();
    // The changes go straight to the catalog and not through commands, so the undo stack is still
    // empty when the preset is applied.
    for (std::uint64_t id : {1, 2, 3}) {
        auto meta = meta_of(s, id);
        meta.creator = "Old";
        meta.keywords = {"Sea"};
        ASSERT_TRUE(s.library.catalog.apply(samples::zo::SetMeta{zm::PhotoId{id}, meta}));
    }
    // A copy of the whole catalog, to be compared after the undo.
    const auto catalog = s.library.catalog;
    auto r = s.execute("metadata.applyPreset", {{"name", "studio"}});
    ASSERT_TRUE(r) << message_of(r);
    // Without "ids" the selection is meant: photos 1 and 2, so two changed.
    EXPECT_EQ(*r, json({{"changed", 2}}));
    for (std::uint64_t id : {1, 2}) {
        EXPECT_EQ(meta_of(s, id).creator, "Ana");
        // The creator is replaced but the keywords are added to, behind the one already there.
        EXPECT_EQ(meta_of(s, id).keywords, (Texts{"Sea", "Work"}));
    }
    EXPECT_EQ(meta_of(s, 3).creator, "Old");
    // Both photos share one undo step, so a single undo has to bring the catalog back.
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    ASSERT_TRUE(s.execute("edit.undo", json::object()));
    EXPECT_TRUE(s.library.catalog == catalog);

    // "ids" goes along; fields that are not an object apply nothing but still run.
    r = s.execute("metadata.applyPreset", {{"name", "Studio"}, {"ids", {3}}});
    ASSERT_TRUE(r) << message_of(r);
    // "ids" takes the place of the selection: photo 3 is changed now, while photo 1, selected as
    // before, keeps the "Old" that the undo restored.
    EXPECT_EQ(meta_of(s, 3).creator, "Ana");
    EXPECT_EQ(meta_of(s, 1).creator, "Old");
    r = s.execute("metadata.applyPreset", {{"name", "Odd"}, {"ids", {1}}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ(meta_of(s, 1).creator, "Old");
    // Errors of the metadata edit come back unchanged.
    r = s.execute("metadata.applyPreset", {{"name", "Odd"}, {"ids", "x"}});
    // The message names photo.setMeta and not the command that was called, as applying passes its
    // work on to that edit.
    EXPECT_EQ(message_of(r), "invalid parameters for `photo.setMeta`: `ids` must be photo ids (whole numbers)");
}

TEST(MetadataPresets, ApplyToForTheImport) {
    // Keywords are compared without regard to case, against the photo's and against each other:
    // with "BEACH" present, "Beach" and "beach" add nothing, the number 3 is skipped, and "Dune"
    // is new. Values of the wrong kind and unknown keys leave the metadata as it was, without an
    // error.
    const struct {
        const char* name;
        json fields;
        zm::Meta before, after;
    } cases[] = {
        {"keywords_added_once_in_any_case", {{"keywords", {"Beach", "beach", 3, "Dune"}}},
         zm::Meta{.keywords = {"BEACH"}}, zm::Meta{.keywords = {"BEACH", "Dune"}}},
        {"keywords_repeated_in_the_preset", {{"keywords", {"Sun", "SUN"}}}, zm::Meta{}, zm::Meta{.keywords = {"Sun"}}},
        {"empty_title_sets_it_empty", {{"title", ""}}, zm::Meta{.title = "Old"}, zm::Meta{.title = ""}},
        {"number_title_changes_nothing", {{"title", 5}}, zm::Meta{.title = "Old"}, zm::Meta{.title = "Old"}},
        {"status_parsed", {{"copyrightStatus", "Public-Domain"}}, zm::Meta{},
         zm::Meta{.copyright_status = zm::CopyrightStatus::PublicDomain}},
        {"bad_status_ignored", {{"copyrightStatus", "mine"}}, zm::Meta{.copyright_status = zm::CopyrightStatus::Copyrighted},
         zm::Meta{.copyright_status = zm::CopyrightStatus::Copyrighted}},
        {"unknown_key_ignored", {{"altText", "x"}, {"city", " Oslo "}}, zm::Meta{}, zm::Meta{.city = " Oslo "}},
        {"not_an_object", json::array({"title"}), zm::Meta{.title = "Old"}, zm::Meta{.title = "Old"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // apply_to changes its argument in place, so each case works on a copy.
        zm::Meta meta = c.before;
        md::apply_to(meta, c.fields);
        EXPECT_TRUE(meta == c.after);
        // Already covered by the line above, but this one prints both lists when they differ.
        EXPECT_EQ(meta.keywords, c.after.keywords);
    }
}

TEST(FilterPresets, SaveApplyDelete) {
    Session s = shown_in_order(4);
    // Photos 1 and 2 get rating 4 and the other two stay unrated, so a filter on rating 3 must
    // show two.
    for (std::uint64_t id : {1, 2}) ASSERT_TRUE(s.library.catalog.apply(samples::zo::SetRating{zm::PhotoId{id}, 4}));
    const auto r0 = s.execute("filter.savePreset", {{"name", "Good"}});
    EXPECT_EQ(message_of(r0), "invalid parameters for `filter.savePreset`: the filter is empty: set some filters first");
    EXPECT_TRUE(s.library.prefs.filter_presets.empty());

    ASSERT_TRUE(s.execute("library.filter", {{"rating", 3}}));
    // A copy, since the view's filter is replaced before the preset is applied.
    const auto saved_filter = s.library.view.filter;
    auto r = s.execute("filter.savePreset", {{"name", " Good "}});
    ASSERT_TRUE(r) << message_of(r);
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0]["name"], "Good");
    EXPECT_EQ((*r)[0]["filter"], zorva::json::to_value(saved_filter));
    // A second filter that differs in rating and adds a text, so that it can be told whether
    // applying a preset really replaces the filter.
    ASSERT_TRUE(s.execute("library.filter", {{"rating", 5}, {"text", "p1001"}}));
    ASSERT_TRUE(s.execute("filter.savePreset", {{"name", "Best"}}));
    // Another spelling replaces in place.
    ASSERT_TRUE(s.execute("filter.savePreset", {{"name", "GOOD"}}));
    ASSERT_EQ(s.library.prefs.filter_presets.size(), 2u);
    EXPECT_EQ(s.library.prefs.filter_presets[0].name, "GOOD");
    // Saving under "GOOD" took the view's current filter, the one with the text, and kept the
    // first position.
    EXPECT_EQ(s.library.prefs.filter_presets[0].filter, s.library.view.filter);
    // Sets the first filter back by hand. Otherwise the preset would equal the view's filter and
    // applying it would prove nothing.
    s.library.prefs.filter_presets[0].filter = saved_filter;

    const auto source = s.library.view.source;
    const auto selection = s.library.view.selection;
    r = s.execute("filter.applyPreset", {{"name", "good"}});
    ASSERT_TRUE(r) << message_of(r);
    // The answer counts the photos shown afterwards: the two with rating 4.
    EXPECT_EQ(*r, json({{"photos", 2}}));
    EXPECT_EQ(s.library.view.filter, saved_filter);  // nothing of the text filter kept
    // A filter preset changes what is filtered and neither where the photos come from nor which
    // are selected.
    EXPECT_EQ(s.library.view.source, source);
    EXPECT_EQ(s.library.view.selection, selection);
    EXPECT_TRUE(s.library.stacks.undo.empty());

    // As with metadata presets, spaces around a name are not trimmed when looking it up, though
    // case is ignored.
    const struct {
        const char* command;
        json params;
        std::string message;
    } refusals[] = {
        {"filter.savePreset", {{"name", " "}}, "missing `name`"},
        {"filter.applyPreset", json::object(), "missing `name`"},
        {"filter.applyPreset", {{"name", " good"}}, "no filter preset ` good`"},
        {"filter.deletePreset", {{"name", 1}}, "missing `name`"},
        {"filter.deletePreset", {{"name", "good "}}, "no filter preset `good `"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.command + (" " + zorva::json::dump_text(c.params)));
        const auto presets = s.library.prefs.filter_presets;
        const auto before = state_of(s);
        EXPECT_EQ(message_of(s.execute(c.command, c.params)),
                  fmt::format("invalid parameters for `{}`: {}", c.command, c.message));
        // Compared apart from the session state, so a change of the presets is reported by itself.
        EXPECT_EQ(s.library.prefs.filter_presets, presets);
        EXPECT_EQ(state_of(s), before);
    }
    r = s.execute("filter.deletePreset", {{"name", "best"}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ(r->size(), 1u);
    // Deleting answers with the presets that are left, in the form the listing command uses.
    EXPECT_EQ(s.execute("filter.presets", json::object()).value(), *r);
}

TEST(Presets, AFailedSaveKeepsTheChangeAndPythonReadsTheRecords) {
    samples::LibraryDir dir;
    Session s;
    dir.open(s);
    // Writing fails for prefs.json alone.
    dir.log->fail_write = [](const std::string& name) { return name == "prefs.json"; };
    auto r = s.execute("metadata.savePreset", {{"name", "Studio"}, {"fields", {{"creator", "Ana"}}}});
    ASSERT_FALSE(r);
    EXPECT_NE(message_of(r).find("disk full"), std::string::npos) << message_of(r);
    // Set directly in the view, because saving an empty filter would be refused before any write
    // was tried.
    s.library.view.filter.rating = 2;
    r = s.execute("filter.savePreset", {{"name", "Two"}});
    ASSERT_FALSE(r);
    // The commands reported failure, but both presets are kept in memory and can still be written
    // later.
    EXPECT_EQ(s.library.prefs.metadata_presets.size(), 1u);
    EXPECT_EQ(s.library.prefs.filter_presets.size(), 1u);
    EXPECT_EQ(dir.text("prefs.json"), std::nullopt);

    dir.log->fail_write = [](const std::string&) { return false; };
    // The preferences are written as a whole, so this save also brings "Studio" and the filter
    // preset "Two" to disk, which the failed ones could not.
    ASSERT_TRUE(s.execute("metadata.savePreset", {{"name", "Away"}, {"fields", {{"city", "Oslo"}}}}));
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/json_keys.py",
                                       zorva_test::shell_quote(dir / "prefs.json"), out));
    // The line break belongs to the text searched for: without it, a record with further keys
    // behind the expected ones would match too.
    for (const char* line : {"/metadataPresets/0: name,fields\n", "/metadataPresets/0/fields: creator\n",
                             "/metadataPresets/1: name,fields\n", "/filterPresets/0: name,filter\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;

    // A second session opened on the same directory has to arrive at equal records, so nothing was
    // lost on the way through the file.
    Session again;
    dir.open(again);
    EXPECT_EQ(again.library.prefs.metadata_presets, s.library.prefs.metadata_presets);
    EXPECT_EQ(again.library.prefs.filter_presets, s.library.prefs.filter_presets);
}

TEST(Presets, TheArrayFormIsReadToo) {
    samples::LibraryDir dir;
    // Here a preset is a pair of name and content and not an object with named members.
    dir.put("prefs.json", R"({"metadataPresets": [["Studio", {"creator": "Ana"}]],
                              "filterPresets": [["Good", {"rating": 3}]]})");
    Session s;
    dir.open(s);
    // This form has to load without a warning, as a regular way to write a preset.
    EXPECT_EQ(s.library.storage->warnings, std::vector<std::string>{});
    ASSERT_EQ(s.library.prefs.metadata_presets.size(), 1u);
    EXPECT_EQ(s.library.prefs.metadata_presets[0], (MetadataPreset{"Studio", json{{"creator", "Ana"}}}));
    ASSERT_EQ(s.library.prefs.filter_presets.size(), 1u);
    EXPECT_EQ(s.library.prefs.filter_presets[0].name, "Good");
    EXPECT_EQ(s.library.prefs.filter_presets[0].filter.rating, 3);
}

}  // namespace
}  // namespace meta_filter_presets
