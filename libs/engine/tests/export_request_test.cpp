/*
 * Follows an export request from its JSON parameters to the files on disk.
 * ExportRequest::resolve() expands a preset, refuses what fails the strict check and settles the
 * photos, options and destination; export_batch() then writes, files_result() shapes the answer
 * and remember() stores the parameters for later requests. The session is the shared state: its
 * selection and active photo decide what is exported when the request names no photos, and
 * prefs.last_export supplies the folder when it names none. The earlier tests check single steps,
 * and the last one runs the chain in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "export_samples.h"
#include "shared_tools.h"
#include "zorva/engine/export/prepare.h"
#include "zorva/engine/export/request.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace rq = zorva::engine::export_::request;
using namespace zorva::engine::export_;
using nlohmann::json;
using zm::PhotoId;

std::vector<PhotoId> ids_of(std::initializer_list<std::uint64_t> list) {
    std::vector<PhotoId> out;
    for (auto v : list) out.push_back(PhotoId{v});
    return out;
}

zm::Photo at(std::uint64_t id, const char* captured) {
    auto p = samples::photo(id);
    p.captured = captured;
    return p;
}

// The library holds photos 2, 3 and 4, so ids such as 9 or 99 stand for photos it lacks, and 3 is
// the limit on how many `ids` may name. HOME is fixed, which makes the default export folder the
// same on each machine.
struct Request : testing::Test {
    zorva::engine::Session s;
    samples::EnvVar home{"HOME", "/home/someone"};
    void SetUp() override {
        samples::add(s, at(2, "2026-01-01T10:00:00"));
        samples::add(s, at(3, "2026-01-01T11:00:00"));
        samples::add(s, at(4, "2026-01-01T12:00:00"));
    }
    std::expected<rq::ExportRequest, zorva::base::ErrorCause> resolve(std::string_view params) {
        return rq::ExportRequest::resolve(s, samples::params(params));
    }
};

TEST_F(Request, PhotoChoice) {
    struct Case {
        const char* name;
        const char* params;
        std::expected<std::vector<PhotoId>, zorva::base::ErrorCause> ids;
    };
    // Set ahead of the table so that the empty `ids` case has something to fall back to: the empty
    // list is refused and the selection is not used.
    s.library.view.selection = ids_of({4, 9, 2});
    // The limit applies after duplicates are dropped: [5,7,5,7] has four entries but two distinct
    // ids and passes, while [2,3,4,5] exceeds the library's three. Ids are not looked up, so 5, 7
    // and 42 pass although the library has no such photo, but an entry of the wrong kind, such as
    // "6" or 2.5, refuses the whole list.
    const Case cases[] = {
        {"ids_each_once_unchecked", R"({"ids":[5,7,5,7]})", ids_of({5, 7})},
        {"ids_not_ids", R"({"ids":[5,"6",-1,2.5,7]})", std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid, "`ids` must be photo ids (whole numbers)"})},
        {"ids_more_than_the_library", R"({"ids":[2,3,4,5]})",
         std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid, "`ids` names more photos than the library holds (3)"})},
        {"ids_empty_despite_selection", R"({"ids":[]})", std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid, "no photo selected"})},
        {"one_id_unchecked", R"({"id":42})", ids_of({42})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rq::target_ids(s, samples::params(c.params)), c.ids);
    }
    // The selected photos the view shows in its order, then the others in selection order.
    const std::vector<PhotoId> shown = s.visible();
    ASSERT_EQ(shown.size(), 3u);
    std::vector<PhotoId> expected;
    // Of the shown photos just 3 is unselected; 2 and 4 keep the view's order, whatever it is, and
    // 9, which the view does not show, follows them.
    for (const PhotoId id : shown)
        if (id != PhotoId{3}) expected.push_back(id);
    expected.push_back(PhotoId{9});
    EXPECT_EQ(rq::target_ids(s, json::object()), expected);
    s.library.view.selection = ids_of({4, 9, 3});
    EXPECT_EQ(rq::target_ids(s, json::object()).value().back(), PhotoId{9});
    s.library.view.selection.clear();
    s.library.view.active = PhotoId{3};
    EXPECT_EQ(rq::target_ids(s, json::object()), ids_of({3}));
    // An active photo has to exist in the library, unlike one named by `id`, which is taken
    // unchecked.
    s.library.view.active = PhotoId{99};
    EXPECT_EQ(rq::target_ids(s, json::object()), std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid, "no photo selected"}));
}

TEST_F(Request, FormatFromThePathAndTheFolderRules) {
    struct Case {
        const char* name;
        const char* params;
        ExportFormat format;
        std::string folder;
        std::optional<std::string> file;
    };
    const std::string fallback = "/home/someone/Pictures/Kelvara Zorva Exports";
    s.library.prefs.last_export = zorva::json::Boxed(json{{"dir", "/last"}});
    // An explicit format beats the path's extension, and an unknown extension falls back to jpeg.
    // The path does not change the folder. A `dir` that is not text counts as not given and leaves
    // the remembered `/last`, whereas an empty one asks for the default folder and passes over the
    // remembered one.
    const Case cases[] = {
        {"tif_path", R"({"id":2,"path":"/o/x.tif"})", ExportFormat::Tiff, "/last", "/o/x.tif"},
        {"format_wins", R"({"id":2,"path":"/o/x.tif","format":"png"})", ExportFormat::Png, "/last", "/o/x.tif"},
        {"unknown_extension", R"({"id":2,"path":"/o/x.abc","format":"webp"})", ExportFormat::Webp, "/last", "/o/x.abc"},
        {"unknown_extension_default", R"({"id":2,"path":"/o/x.abc"})", ExportFormat::Jpeg, "/last", "/o/x.abc"},
        {"dir_not_text", R"({"id":2,"dir":5})", ExportFormat::Jpeg, "/last", std::nullopt},
        {"dir_given", R"({"id":2,"dir":"/d"})", ExportFormat::Jpeg, "/d", std::nullopt},
        {"dir_empty_is_default", R"({"id":2,"dir":""})", ExportFormat::Jpeg, fallback, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = resolve(c.params);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->options.format, c.format);
        EXPECT_EQ(r->destination.folder, c.folder);
        EXPECT_EQ(r->destination.file, c.file);
    }
    s.library.prefs.last_export.reset();
    EXPECT_EQ(resolve(R"({"id":2})")->destination.folder, fallback);
    {
        // Without HOME there is no default folder to build; the request still resolves, with an
        // empty folder.
        samples::EnvVar none("HOME", std::nullopt);
        EXPECT_EQ(rq::default_export_dir(), "");
        EXPECT_EQ(resolve(R"({"id":2})")->destination.folder, "");
    }
    EXPECT_EQ(resolve(R"({"id":2,"preset":"Nope"})").error().message, "unknown export preset `Nope` (see export.presets)");
    // A size for requests that name none.
    const auto sized = rq::ExportRequest::resolve(s, samples::params(R"({"id":2})"), 1024);
    ASSERT_TRUE(sized->options.resize);
    EXPECT_EQ(sized->options.resize->value, 1024.0f);
    EXPECT_EQ(rq::ExportRequest::resolve(s, samples::params(R"({"id":2,"percent":50})"), 1024)->options.resize->mode,
              ResizeMode::Percent);
}

// What the request cannot honour is refused with the strict check's message, not exported
// with a default in its place: the key named, a close one suggested for an unknown key.
TEST_F(Request, RefusesWhatItCannotHonour) {
    const std::string bad = "invalid parameters for `app.export`: ";
    // Put straight into the prefs, so its quality of 500 is not refused until a request expands
    // it.
    s.library.prefs.export_presets.push_back(
        ExportPreset{"Typed by hand", samples::params(R"({"quality": 500, "format": "png"})")});
    struct Case {
        const char* name;
        const char* params;
        std::string error;
    };
    // With several bad values the first in key order is reported: `bitDepth` before `quality`,
    // although the request has them the other way round. Key names are case-sensitive, so `Format`
    // is unknown, while the value "JPG" is accepted further down.
    const Case cases[] = {
        {"unknown_format", R"({"id":2,"format":"bmp"})",
         bad + "`format` must be one of jpeg|png|tiff|webp|avif|jxl|dng|original"},
        {"misspelt_key", R"({"id":2,"qualty":50})", bad + "unknown parameter `qualty` (did you mean `quality`?)"},
        {"key_in_other_capitals", R"({"id":2,"Format":"png"})", bad + "unknown parameter `Format` (did you mean `format`?)"},
        {"quality_out_of_range", R"({"id":2,"quality":500})", bad + "`quality` must be an integer 1..100"},
        {"quality_not_whole", R"({"id":2,"quality":85.5})", bad + "`quality` must be an integer 1..100"},
        {"size_out_of_range", R"({"id":2,"longEdge":-5})", bad + "`longEdge` must be a number 0..1000000000"},
        {"bit_depth", R"({"id":2,"format":"tiff","bitDepth":12})", bad + "`bitDepth` must be 8, 10, 16 or 32"},
        {"resize_key", R"({"id":2,"resize":{"mode":"width","valu":300}})",
         bad + "unknown resize key `valu` (did you mean `value`?)"},
        {"first_in_key_order", R"({"id":2,"quality":0,"bitDepth":7})", bad + "`bitDepth` must be 8, 10, 16 or 32"},
        {"stored_preset_checked_once_expanded", R"({"id":2,"preset":"Typed by hand"})",
         bad + "`quality` must be an integer 1..100"},
        {"not_an_object", "[2]", bad + "params must be an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = resolve(c.params);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.error);
        EXPECT_EQ(zorva::base::kind_name(r.error().kind), zorva::base::kind_name(zorva::base::ErrorKind::Invalid));
    }
    // Values the check lets through still read as before; a null is as if not given; the
    // request's own keys keep their readings.
    const auto fine = resolve(R"({"id":2,"format":"JPG","quality":100,"tiffCompression":"zip","naming":null})");
    ASSERT_TRUE(fine) << fine.error();
    EXPECT_EQ(fine->options.format, ExportFormat::Jpeg);
    EXPECT_EQ(fine->options.naming, "{name}");
    // Wrong types in `dir` and `background` pass, unlike a wrong `quality` above, and the repeated
    // id is kept once.
    const auto request_keys = resolve(R"({"ids":[2,2],"dir":5,"background":"true","path":"/o/x.tif"})");
    ASSERT_TRUE(request_keys) << request_keys.error();
    EXPECT_EQ(request_keys->ids, std::vector{PhotoId{2}});
    EXPECT_EQ(request_keys->options.format, ExportFormat::Tiff);
}

// What is remembered is the expanded request: the format and quality that came from the preset are
// stored in place of its name, while `ids` and `path`, which belong to this one export, are left
// out.
TEST_F(Request, RememberedWithoutItsPhotosAndWithTheFolderUsed) {
    const auto r = resolve(R"j({"ids":[2],"preset":"JPEG (Small)","dir":"/out","path":"/out/x.jpg"})j");
    ASSERT_TRUE(r) << r.error();
    r->remember(s);
    ASSERT_TRUE(s.library.prefs.last_export);
    const json& last = **s.library.prefs.last_export;
    EXPECT_FALSE(last.contains("preset"));
    EXPECT_FALSE(last.contains("ids"));
    EXPECT_FALSE(last.contains("path"));
    EXPECT_EQ(last.at("dir"), "/out");
    EXPECT_TRUE(last.contains("format"));
    EXPECT_TRUE(last.contains("quality"));
}

// The first entry's keys are repeated at the top level beside the full `files` list, so an error
// in the first entry shows there too, while the second's `stopped` stays in the list alone. An
// empty list gives `files` and nothing else.
TEST(RequestResult, FilesResult) {
    EXPECT_EQ(rq::files_result(json::array()), (json{{"files", json::array()}}));
    const json one = json::array({json{{"path", "/a.jpg"}, {"width", 4}}});
    EXPECT_EQ(rq::files_result(one), (json{{"path", "/a.jpg"}, {"width", 4}, {"files", one}}));
    const json two = json::array({json{{"photo", 1}, {"error", "x"}}, json{{"stopped", "diskFull"}}});
    EXPECT_EQ(rq::files_result(two), (json{{"photo", 1}, {"error", "x"}, {"files", two}}));
}

TEST_F(Request, AddToPhotosIsRefusedAsUnsupported) {
    s.library.prefs.export_presets.push_back({"To Photos", zorva::json::Boxed(json{{"addToPhotos", true}})});
    // The flag is refused whether it comes from the request or from a stored preset, so the check
    // has to see the expanded parameters.
    for (const char* params : {R"({"id":2,"addToPhotos":true})", R"({"id":2,"preset":"To Photos"})"}) {
        const auto r = resolve(params);
        ASSERT_FALSE(r) << params;
        EXPECT_EQ(r.error().kind, zorva::base::ErrorKind::Unsupported) << params;
        EXPECT_EQ(r.error().message, rq::NO_APPLE_PHOTOS) << params;
    }
    EXPECT_TRUE(resolve(R"({"id":2,"addToPhotos":false,"photosAlbum":"Trip"})"));
}

// ---- the whole road of an export request: resolved, exported, answered, remembered ----

json export_request(zorva::engine::Session& s, const json& params) {
    auto request = rq::ExportRequest::resolve(s, params);
    if (!request) return json{{"error", request.error().message}};
    auto entries = export_batch(s, request->ids, request->options, request->destination, file_writer(), path_exists);
    if (!entries) return json{{"error", entries.error().message}};
    json answer = rq::files_result(*entries);
    request->remember(s);
    return answer;
}

// The steps share one folder and build on the files left by those before, so their order matters.
TEST(ExportRequestRoad, DemoPhotosWithEveryConflictRule) {
    zorva_test::TempDir tmp;
    zorva::engine::Session s;
    for (std::uint64_t id = 1; id <= 3; ++id)
        samples::add(s, zm::Photo::create(PhotoId{id}, zm::Source::demo(static_cast<std::uint32_t>(id)),
                                          "Demo " + std::to_string(id) + ".jpg", "JPG", 3000, 2000,
                                          "2026-01-01T00:00:00"));
    const fs::path d = tmp / "D";
    fs::create_directories(d);
    zorva_test::write_text(d / "Kept.jpg", "a file that was here first");
    const json base{{"ids", {1, 2, 3}}, {"dir", d.string()}, {"format", "jpeg"}, {"longEdge", 512}};

    const json first = export_request(s, base);
    ASSERT_FALSE(first.contains("error")) << zorva::json::dump_text(first);
    ASSERT_EQ(first.at("files").size(), 3u);
    EXPECT_EQ(first.at("path"), (d / "Demo 1.jpg").string());
    for (const auto& f : first.at("files")) EXPECT_EQ(std::max(f.at("width"), f.at("height")), 512);

    // No `conflict` is given, so a taken name gets a number: "Demo 2.jpg" exists from the first
    // run, and this one writes "Demo 2-2.jpg".
    const json unique = export_request(s, base);
    ASSERT_EQ(unique.at("files").size(), 3u);
    EXPECT_EQ(unique.at("files")[1].at("path"), (d / "Demo 2-2.jpg").string());

    json skip = base;
    skip["conflict"] = "skip";
    const json skipped = export_request(s, skip);
    for (const auto& f : skipped.at("files")) EXPECT_TRUE(f.contains("skipped")) << zorva::json::dump_text(f);

    json over = base;
    over["conflict"] = "overwrite";
    // Known text is planted in the target so that an overwritten file can be told from one left
    // alone.
    zorva_test::write_text(d / "Demo 3.jpg", "stale");
    const json replaced = export_request(s, over);
    ASSERT_EQ(replaced.at("files").size(), 3u);
    EXPECT_EQ(replaced.at("files")[2].at("path"), (d / "Demo 3.jpg").string());
    EXPECT_NE(zorva_test::read_text(d / "Demo 3.jpg"), "stale");
    EXPECT_EQ(zorva_test::read_text(d / "Kept.jpg"), "a file that was here first");

    json photos = base;
    photos["addToPhotos"] = true;
    // Counted before the refused request, to show that the refusal leaves no new file in the
    // folder.
    const auto count = std::distance(fs::directory_iterator(d), fs::directory_iterator());
    EXPECT_EQ(export_request(s, photos).at("error"), rq::NO_APPLE_PHOTOS);
    EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), count);

    // The last export's folder is used again.
    EXPECT_EQ((**s.library.prefs.last_export).at("dir"), d.string());
    // Just an id is given, so the folder has to come from prefs.last_export.
    const auto again = rq::ExportRequest::resolve(s, json{{"id", 1}});
    EXPECT_EQ(again->destination.folder, d.string());
}

}  // namespace
