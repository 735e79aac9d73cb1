/*
 * Checks the JSON form of a photo record: which keys must be present, which values are refused,
 * what is written, and in what order. Most tests build the text of an object from a map of raw
 * JSON values, drop or add a member, and pass it to three readers that must agree. Others write a
 * sample record and hand the text to a Python script, whose tab-separated answers come back as a
 * map. The default develop settings, written once as text, serve both as input and as expected
 * output.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "json_inputs.h"
#include "model_samples.h"
#include "python_oracle.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
namespace zm = zorva::catalog::model;
using zorva_test::error_of;
using zorva_test::read_three_ways;

namespace {

const std::string DOC = zj::to_text(zm::DevelopSettings{});

// The eight required keys, "develop" last, so that a case can drop one of them.
std::map<std::string, std::string> required_keys() {
    // Values are raw JSON, so a string carries its own quotes. The map iterates in key order, so
    // object_of writes "develop" first, whatever the order here.
    return {{"id", "5"},          {"source", R"({"type":"file","path":"/p/a.jpg"})"},
            {"file_name", R"("a.jpg")"}, {"format", R"("JPG")"},
            {"width", "6000"},    {"height", "4000"},
            {"imported", R"("2026-09-28T09:30:00")"}, {"develop", DOC}};
}

// Joins the members into an object; extra is pasted in verbatim after them and may hold several
// members. Each key leaves a comma behind, so with an empty extra the last one is popped; an empty
// map then gives "{}".
std::string object_of(const std::map<std::string, std::string>& keys, const std::string& extra = "") {
    std::string text = "{";
    for (const auto& [k, v] : keys) text += "\"" + k + "\":" + v + ",";
    text += extra;
    if (text.back() == ',') text.pop_back();
    return text + "}";
}

// The answers of the Python reader, keyed by their first column.
std::map<std::string, std::string> python_reading(const std::string& text) {
    // The process id keeps test processes running side by side from overwriting each other's file.
    // Calls within one process reuse the name, one after another.
    const auto path = std::filesystem::temp_directory_path() /
                      ("zorva_catalog_photo_" + std::to_string(::getpid()) + ".json");
    {
        // The stream lives in its own block so that it is flushed and closed before Python opens
        // the file.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    const auto output = zorva_test::run_python("photo_json.py", "'" + path.string() + "'");
    std::filesystem::remove(path);
    std::map<std::string, std::string> rows;
    // A failed run gives an empty map. Callers look rows up with [], which then yields an empty
    // string and fails their comparison instead of crashing.
    if (!output) return rows;
    for (const auto& row : zorva_test::tab_rows(*output))
        if (row.size() == 2) rows[row[0]] = row[1];
    return rows;
}

TEST(ModelPhotoJson, RequiredKeysAloneGiveTheEmptyRecord) {
    auto r = read_three_ways<zm::Photo>(object_of(required_keys()));
    zm::Photo want = zm::Photo::create(zm::PhotoId{5}, zm::Source::file("/p/a.jpg"), "a.jpg", "JPG", 6000, 4000,
                                       "2026-09-28T09:30:00");
    for (const auto* v : {&r.text, &r.value, &r.content}) {
        ASSERT_TRUE(*v) << error_of(*v);
        EXPECT_EQ(**v, want);
    }
    // Unset "captured", "label", "edited", "duration" and "as_shot_wb" are written as null, while
    // other unset fields, such as "copy_of", leave no key at all.
    EXPECT_EQ(zj::to_text(want),
              R"({"id":5,"source":{"type":"file","path":"/p/a.jpg"},"file_name":"a.jpg","kind":"image",)"
              R"("format":"JPG","width":6000,"height":4000,"file_size":0,"captured":null,)"
              R"("imported":"2026-09-28T09:30:00","meta":)" +
                  zj::to_text(zm::Meta{}) + R"(,"rating":0,"flag":"none","label":null,"develop":)" + DOC +
                  R"(,"edited":null,"versions":[],"history":[],"deleted":false,"duration":null,"as_shot_wb":null})");
}

TEST(ModelPhotoJson, EachRequiredKeyIsRequired) {
    for (const auto& [key, value] : required_keys()) {
        // A fresh map for each round means exactly one key is missing, so the error can only name
        // that one.
        auto keys = required_keys();
        keys.erase(key);
        auto r = read_three_ways<zm::Photo>(object_of(keys));
        for (const auto* v : {&r.text, &r.value, &r.content})
            EXPECT_TRUE(error_of(*v).starts_with("missing field `" + key + "`")) << error_of(*v);
    }
    // Another spelling is an unknown key, skipped.
    auto keys = required_keys();
    // Key names match exactly: neither the camel-case nor the capitalised spelling fills the gap.
    keys.erase("file_name");
    EXPECT_TRUE(error_of(zj::from_text<zm::Photo>(object_of(keys, R"("fileName":"a.jpg","File_Name":"a")")))
                    .starts_with("missing field `file_name`"));
}

TEST(ModelPhotoJson, OptionalValues) {
    struct Case {
        const char* extra;
        bool reads;
    };
    // "rating" may be absent but not null, and its range is that of a u8: 255 reads, 256 and -1 do
    // not. The keys in the long null case do accept null. "as_shot_wb" needs two numbers, and an
    // unknown key is skipped with everything nested in it.
    const Case cases[] = {
        {R"("rating":7)", true},        {R"("rating":255)", true},
        {R"("rating":256)", false},     {R"("rating":-1)", false},
        {R"("rating":2.5)", false},     {R"("rating":"5")", false},
        {R"("rating":null)", false},    {R"("deleted":null)", false},
        {R"("preview_checked":null)", false}, {R"("kind":"Image")", false},
        {R"("width":4294967296)", false}, {R"("id":-1)", false},
        {R"("copy_of":null,"captured":null,"label":null,"edited":null,"history_cursor":null,"duration":null,)"
         R"("as_shot_wb":null,"content_hash":null,"embedded_lens":null,"copy_name":null,"import_look":null,)"
         R"("analysis":null,"preview_only":null,"local_baseline":null)", true},
        {R"("as_shot_wb":[5200,null])", false},
        {R"("as_shot_wb":[5200])", false},
        {R"("duration":12)", true},
        {R"("later":{"nested":[1,{"x":null}]})", true},
        {R"("meta":{"iso":1.5})", false},
        {R"("develop":{"version":"one"})", false},
    };
    for (const auto& c : cases) {
        const std::string text = object_of(required_keys(), c.extra);
        auto r = read_three_ways<zm::Photo>(text);
        for (const auto* v : {&r.text, &r.value, &r.content}) EXPECT_EQ(v->has_value(), c.reads) << c.extra << error_of(*v);
    }
    auto seven = zj::from_text<zm::Photo>(object_of(required_keys(), R"("rating":7)"));
    ASSERT_TRUE(seven);
    // The reader keeps 7 as it stands, neither clamping nor refusing it.
    EXPECT_EQ(seven->rating, 7);
    // The column is left open because "develop" comes earlier in the text, so the position shifts
    // with the length of DOC.
    EXPECT_TRUE(error_of(zj::from_text<zm::Photo>(object_of(required_keys(), R"("rating":256)")))
                    .starts_with("invalid value: integer `256`, expected u8 at line 1 column "));
}

TEST(ModelPhotoJson, FalseAndEmptyAreNotWrittenBack) {
    auto p = zj::from_text<zm::Photo>(object_of(required_keys(), R"("local":false,"preview_checked":"")"));
    ASSERT_TRUE(p) << error_of(p);
    const std::string text = zj::to_text(*p);
    // The closing quote belongs to the search, as "local" alone would also match "local_baseline".
    EXPECT_EQ(text.find("\"local\""), std::string::npos);
    EXPECT_EQ(text.find("\"preview_checked\""), std::string::npos);
    // Zero is a set cursor, not an absent one, so it must be written, between "history" and
    // "deleted".
    p->history_cursor = 0;
    EXPECT_TRUE(zj::to_text(*p).ends_with(R"("history":[],"history_cursor":0,"deleted":false,"duration":null,"as_shot_wb":null})"));
}

TEST(ModelPhotoJson, FullRecordWritesAllKeysInOrderAndPythonReadsIdsExactly) {
    const zm::Photo full = zorva_test::full_photo();
    auto rows = python_reading(zj::to_text(full));
    // All 32 keys appear here. The minimal record below writes 21, leaving out the 11 whose fields
    // are unset, false or empty.
    EXPECT_EQ(rows["keys"],
              "id,source,file_name,kind,format,width,height,file_size,captured,imported,meta,rating,flag,label,"
              "develop,edited,versions,history,history_cursor,deleted,local,duration,as_shot_wb,content_hash,"
              "embedded_lens,copy_of,copy_name,import_look,analysis,preview_only,preview_checked,local_baseline");
    // This is 2^64 - 1. A reader going through a double would round it to 18446744073709551616, so
    // the digits are compared as text.
    for (const char* key : {"id", "file_size", "copy_of", "local_baseline"}) EXPECT_EQ(rows[key], "18446744073709551615") << key;

    auto minimal = python_reading(zj::to_text(zorva_test::minimal_photo()));
    EXPECT_EQ(minimal["keys"],
              "id,source,file_name,kind,format,width,height,file_size,captured,imported,meta,rating,flag,label,"
              "develop,edited,versions,history,deleted,duration,as_shot_wb");

    auto back = zj::from_text<zm::Photo>(zj::to_text(full));
    ASSERT_TRUE(back) << error_of(back);
    EXPECT_EQ(back->id.value, zorva_test::U64_MAX);
    EXPECT_EQ(back->copy_of->value, zorva_test::U64_MAX);
    EXPECT_EQ(back->local_baseline, zorva_test::U64_MAX);
    EXPECT_EQ(back->file_size, zorva_test::U64_MAX);
}

TEST(ModelPhotoJson, ValueFormListsKeysAlphabetically) {
    const std::string printed = zj::value_text(zj::to_value(zorva_test::minimal_photo()));
    // The value form sorts its keys, so "as_shot_wb" leads, whereas to_text starts with "id".
    EXPECT_TRUE(printed.starts_with(R"({"as_shot_wb":null,"captured":null,"deleted":false,"develop":{)")) << printed;
}

TEST(ModelPhotoJson, PositionalForm) {
    const zm::Photo p = zorva_test::minimal_photo();
    // One value for each key, in the order the full record writes them. An array has no names, so
    // adding or moving a field means changing this list at the same place.
    const std::vector<std::string> values = {
        "1", R"({"type":"file","path":"/p/a.jpg"})", R"("a.jpg")", R"("image")", R"("JPG")", "6000", "4000", "0",
        "null", R"("2026-09-28T09:30:00")", "{}", "0", R"("none")", "null", DOC, "null", "[]", "[]", "null",
        "false", "false", "null", "null", "null", "null", "null", "null", "null", "null", "null", R"("")", "null"};
    ASSERT_EQ(values.size(), 32u);
    auto array_of = [&](std::size_t n) {
        std::string text = "[";
        for (std::size_t i = 0; i < n; ++i) text += (i ? "," : "") + values[i];
        return text + "]";
    };
    // "develop" sits at index 14, so 15 values is the shortest array that holds every required
    // field. 20 stops after "deleted", and the fields past the end take their defaults.
    for (std::size_t n : {15u, 20u, 32u}) {
        auto r = read_three_ways<zm::Photo>(array_of(n));
        for (const auto* v : {&r.text, &r.value, &r.content}) {
            ASSERT_TRUE(*v) << n << ": " << error_of(*v);
            EXPECT_EQ(**v, p) << n;
        }
    }
    // With 14 values the array ends just before "develop", which has no default to fall back on.
    EXPECT_TRUE(error_of(zj::from_text<zm::Photo>(array_of(14)))
                    .starts_with("invalid length 14, expected struct Photo with 32 elements"));
    // The extra 0 goes in just after the bracket, giving 33 values with each old one moved a place
    // along: id becomes 0 and the source slot receives 1.
    EXPECT_FALSE(zj::from_text<zm::Photo>(array_of(32).insert(1, "0,")));
    EXPECT_TRUE(error_of(zj::from_text<zm::Photo>("\"photo\"")).starts_with("invalid type: string \"photo\", expected struct Photo"));
}

TEST(ModelPhotoJson, CopiesShareDocumentsAndJsonDoesNot) {
    zm::Photo original = zorva_test::minimal_photo();
    original.develop = zorva_test::edited_document(1.0);
    original.history = {{"Exposure", original.develop}};
    zm::Photo copy = original;
    EXPECT_EQ(copy.develop.handle(), original.develop.handle());
    // Assigning a document swaps the handle of the copy alone, so the original keeps its exposure
    // of 1.0, and the history steps still share theirs.
    copy.develop = zorva_test::edited_document(2.0);
    EXPECT_EQ(original.develop->light.exposure, 1.0);
    EXPECT_EQ(copy.history[0].settings.handle(), original.history[0].settings.handle());

    auto back = zj::from_text<zm::Photo>(zj::to_text(original));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, original);
    // JSON has no notion of sharing: the document is written out twice and read back as two
    // handles with equal contents.
    EXPECT_NE(back->develop.handle(), back->history[0].settings.handle());
    EXPECT_EQ(*back->develop, *back->history[0].settings);
}

TEST(ModelPhotoJson, EscapesAreWrittenAndHashed) {
    zm::Photo p = zorva_test::minimal_photo();
    p.file_name = "a\"b\\c\x01.jpg";
    const std::string text = zj::to_text(p);
    EXPECT_NE(text.find(R"("file_name":"a\"b\\c\u0001.jpg")"), std::string::npos) << text;
    // Python is given only the written text, so its hash can equal the fingerprint only if both
    // cover the same bytes.
    EXPECT_EQ(python_reading(text)["fnv"], std::to_string(p.fingerprint()));
}

}  // namespace
