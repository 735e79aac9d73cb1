/*
 * Checks how keyword attributes and folder records are read from JSON and written back. Each test
 * runs a table of texts, where a missing expected value means that reading must fail. Keyword
 * attributes are also written again and compared as text, while folder records are read through
 * several kinds of JSON input.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json_inputs.h"
#include "zorva/catalog/folders/folder_record.h"
#include "zorva/catalog/keywords/keyword_info.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace {

namespace zj = zorva::json;
using zorva::catalog::folders::FolderRecord;
using zorva::catalog::keywords::KeywordInfo;
using zorva::catalog::model::ColorLabel;

// The four flags are written even at their default values. Synonyms and newKeywordsInside appear
// only when they aren't empty or false.
const std::string DEFAULT_INFO =
    R"({"includeOnExport":true,"exportContaining":true,"exportSynonyms":true,"person":false})";

// Reading fills absent fields with defaults and skips unknown ones, but refuses a repeated field
// or a value of the wrong type.
TEST(KeywordInfoJson, ReadsAndWrites) {
    KeywordInfo no_export;
    no_export.include_on_export = false;
    KeywordInfo full;
    full.synonyms = {"Sea", "Ocean"};
    full.export_containing = false;
    full.export_synonyms = false;
    full.person = true;
    full.new_keywords_inside = true;

    struct Case {
        std::string text;
        std::optional<KeywordInfo> expected;  // none: refused
        std::string written;                  // empty: same as the text
    };
    // The text with "synonyms":[] and "newKeywordsInside":false reads as the defaults and loses
    // both fields when written.
    const std::vector<Case> cases = {
        {"{}", KeywordInfo{}, DEFAULT_INFO},
        {DEFAULT_INFO, KeywordInfo{}, ""},
        {R"({"includeOnExport":false})", no_export,
         R"({"includeOnExport":false,"exportContaining":true,"exportSynonyms":true,"person":false})"},
        {R"({"synonyms":["Sea","Ocean"],"includeOnExport":true,"exportContaining":false,"exportSynonyms":false,)"
         R"("person":true,"newKeywordsInside":true})",
         full, ""},
        {R"({"synonyms":[],"newKeywordsInside":false,"other":[1,2]})", KeywordInfo{}, DEFAULT_INFO},
        {R"({"person":true,"person":true})", std::nullopt, ""},
        {R"({"person":"yes"})", std::nullopt, ""},
        {R"({"synonyms":"Sea"})", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = zj::from_text<KeywordInfo>(c.text);
        if (!c.expected) {
            EXPECT_FALSE(read);
            continue;
        }
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(*read, *c.expected);
        // The comparison is by text, so it also fixes the order of the fields.
        EXPECT_EQ(zj::to_text(*read), c.written.empty() ? c.text : c.written);
    }
}

// An absent label and a null one both read as no label, and no label is written as {}. Label names
// must match exactly: "red" is a label, "Red" is refused.
TEST(FolderRecordJson, ReadsAndWrites) {
    EXPECT_EQ(zj::to_text(FolderRecord{}), "{}");
    EXPECT_EQ(zj::to_text(FolderRecord{ColorLabel::Yellow}), R"({"label":"yellow"})");

    struct Case {
        std::string text;
        std::optional<FolderRecord> expected;
    };
    const std::vector<Case> cases = {
        {"{}", FolderRecord{}},
        {R"({"label":null})", FolderRecord{}},
        {R"({"x":1,"label":"purple","x":2})", FolderRecord{ColorLabel::Purple}},
        {R"({"label":"red","label":"red"})", std::nullopt},
        {R"({"label":"Red"})", std::nullopt},
        {R"({"label":3})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The helper expects the text to parse as plain JSON, so the refused texts have to be well
        // formed, the repeated label included.
        auto reads = zorva_test::read_three_ways<FolderRecord>(c.text);
        if (c.expected) {
            ASSERT_TRUE(reads.text) << reads.text.error().message();
            EXPECT_EQ(*reads.text, *c.expected);
        } else {
            // The refusal must also hold for buffered content, where the repeated label has to be
            // noticed after parsing.
            EXPECT_FALSE(reads.text);
            EXPECT_FALSE(reads.content);
        }
    }
}

}  // namespace
