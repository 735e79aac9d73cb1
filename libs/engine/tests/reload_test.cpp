// Reloading photos whose files changed: a real JPEG resized by ImageMagick, a raw that only a
// newer decoder reads, the metadata filled only where the record lacks it, the lens data and
// lens correction, the as-shot white, virtual copies, and the one undo step.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "library_commands.h"
#include "shared_tools.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

namespace reload_cmd {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace conv = zorva::engine::cmd::convert;
namespace files = zorva::engine::files;
using Json = nlohmann::json;
using zorva::engine::ProbeInfo;
using zorva::engine::Session;

// Covers `photo.reload` at two levels: whole commands on a session, with a real file or a fake
// prober, and direct calls to `conv::reload_ops` and `conv::lens_ops`, which turn a probe and a
// record into catalog operations. The command tests compare the reply, the changed photo and the
// undo stack; the direct ones compare the list of operations by tag and then look at their
// contents. In the tables, record and probe are made to agree on everything but the aspect under
// test, since any further difference could add an operation.
const zm::Photo& photo_of(const Session& s, std::uint64_t id) { return *s.library.catalog.find_photo(zm::PhotoId{id}); }

// The photo as a probe of its file describes it.
zm::Photo recorded_from(std::uint64_t id, const fs::path& file, const ProbeInfo& probe) {
    // The creation time passed here is arbitrary. The fields that follow come from the probe, so a
    // record built this way agrees with its file and a reload finds nothing to do.
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(file.string()), file.filename().string(),
                               probe.format, probe.width, probe.height, "2026-09-28T09:30:00");
    p.file_size = probe.file_size;
    p.content_hash = probe.content_hash;
    p.meta = probe.meta;
    p.captured = probe.captured;
    return p;
}

// Every path probes as `probe`.
void probe_as(Session& s, const ProbeInfo& probe) {
    // The lambda keeps its own copy of `probe`. Changing the caller's variable afterwards has no
    // effect until this is called again, as the preview-only test does.
    s.media.prober = std::make_shared<const files::Prober>(
        files::Prober{[probe](const std::string&) -> std::expected<ProbeInfo, zorva::base::ErrorCause> { return probe; }});
}

// Run with photo 1 active unless something is selected: the command needs a selection even
// when it names its photos.
Json reload(Session& s, Json params) {
    if (s.library.view.selection.empty() && !s.library.view.active) library_cmds::select_ids(s, {1}, 1);
    auto r = s.execute("photo.reload", std::move(params));
    // A failed command is reported with its message and yields null json, so the caller's
    // comparison with the expected reply fails too.
    EXPECT_TRUE(r) << library_cmds::message_of(r);
    return r ? *r : Json();
}

// A minimal lens record whose one varying number is `k1`. Two calls with the same value compare
// equal and 0.01 differs from 0.02, which is how the tables express unchanged and changed lens
// data.
zm::EmbeddedLens lens_with_k1(double k1) {
    zm::EmbeddedLens lens;
    lens.warp = zorva::develop::settings::EmbeddedWarp{};
    lens.warp->planes[0][0] = 1.0;
    lens.warp->planes[0][1] = k1;
    lens.warp->radius = 1.0;
    return lens;
}

// The tags of the operations, with their photo ids: "setContent 1".
std::vector<std::string> op_tags(const std::vector<zo::Op>& ops) {
    std::vector<std::string> out;
    for (const auto& op : ops) {
        // Going through the serialized form gives the operation's name and photo id without a case
        // for every operation type.
        const Json j = zorva::json::parse_text(zorva::json::to_text(op));
        out.push_back(j["op"].get<std::string>() + " " + std::to_string(j["id"].get<std::uint64_t>()));
    }
    return out;
}

// The only test here that probes and decodes a real file, from an unchanged reload through a
// resize on disk to undo and redo.
TEST(Reload, ResizedJpegReloadsItsSizePixelsAndHashInOneStep) {
    zorva_test::TempDir dir;
    const fs::path file = dir / "x.jpg";
    // The resize below overwrites its input, so the test works on a copy in a temporary directory
    // and leaves the sample alone.
    fs::copy_file(fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/Canon_PowerShot_S40.jpg", file);
    Session s = Session().with_fs();
    const auto probed = s.media.prober->call(file.string());
    ASSERT_TRUE(probed) << probed.error().message;
    auto record = recorded_from(1, file, *probed);
    // The file names another camera, yet the next reload must report nothing: a recorded value
    // that differs from the file's is not a change.
    record.meta.camera = "My Own Camera";  // recorded by the user: the file's stays out
    samples::add(s, record);
    library_cmds::select_ids(s, {1}, 1);

    // Unchanged: no step.
    EXPECT_EQ(reload(s, Json::object()), zorva::json::parse_text(R"({"reloaded": []})"));
    EXPECT_TRUE(s.library.stacks.undo.empty());
    // Reading the full picture before the resize gives the session a chance to hold on to it. The
    // read after the reload must then give 240 pixels of width, not the earlier 480.
    const auto old_picture = zorva::engine::PhotoSources{s}.source_now(zm::PhotoId{1}, zorva::engine::Level::Full);
    ASSERT_TRUE(old_picture) << old_picture.error().message;
    EXPECT_EQ((*old_picture)->width(), 480u);

    zorva_test::require_tool("convert");
    const auto resized = zorva_test::run("convert " + zorva_test::shell_quote(file) + " -resize 50% " +
                                         zorva_test::shell_quote(file));
    ASSERT_EQ(resized.status, 0) << resized.output;
    // A copy, not a reference: the reload changes the record in the catalog, and both the hash
    // comparison and the undo check need the earlier state.
    const auto before = photo_of(s, 1);
    EXPECT_EQ(reload(s, Json::object()), zorva::json::parse_text(R"({"reloaded": [1]})"));
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Reload Changed Files");
    const auto& now = photo_of(s, 1);
    EXPECT_EQ(now.width, 240u);
    EXPECT_EQ(now.height, 180u);
    EXPECT_EQ(now.file_size, fs::file_size(file));
    EXPECT_NE(now.content_hash, before.content_hash);
    // Probing the file once more ties the stored hash to the bytes now on disk, beyond its merely
    // being different from the old one.
    EXPECT_EQ(now.content_hash, s.media.prober->call(file.string())->content_hash);
    EXPECT_EQ(now.meta.camera, "My Own Camera");
    const auto new_picture = zorva::engine::PhotoSources{s}.source_now(zm::PhotoId{1}, zorva::engine::Level::Full);
    ASSERT_TRUE(new_picture) << new_picture.error().message;
    EXPECT_EQ((*new_picture)->width(), 240u);
    EXPECT_EQ((*new_picture)->height(), 180u);

    // Copied before the undo, so that the redo can be compared with the whole reloaded record.
    const auto after = photo_of(s, 1);
    ASSERT_TRUE(UndoSteps{s}.undo());
    EXPECT_TRUE(photo_of(s, 1) == before);
    ASSERT_TRUE(UndoSteps{s}.redo());
    EXPECT_TRUE(photo_of(s, 1) == after);
    // In step again: nothing more to do.
    EXPECT_EQ(reload(s, Json::object()), zorva::json::parse_text(R"({"reloaded": []})"));
}

TEST(Reload, PreviewOnlyRawThatNowDecodesLosesItsMark) {
    Session s;
    auto p = samples::photo(1);
    p.kind = zm::MediaKind::Raw;
    p.content_hash = std::string(32, 'a');
    p.file_size = 1000;
    p.preview_only = "unsupported compression";
    // Unlike the running version's stamp. Once the photo carries the current stamp and the probe
    // gives the same reason, the last reload below has nothing left to do.
    p.preview_checked = "0.1.0";
    samples::add(s, p);
    ProbeInfo probe;
    probe.raw = true;
    // Dimensions, size and hash repeat the record's, which leaves the preview mark as the
    // difference that makes this photo count as reloaded.
    probe.width = p.width;
    probe.height = p.height;
    probe.file_size = p.file_size;
    probe.content_hash = p.content_hash;
    probe_as(s, probe);
    EXPECT_EQ(reload(s, {{"ids", {1}}}), zorva::json::parse_text(R"({"reloaded": [1]})"));
    EXPECT_FALSE(photo_of(s, 1).preview_only);
    // The stamp goes together with the reason: a photo that decodes has neither.
    EXPECT_EQ(photo_of(s, 1).preview_checked, "");

    // Still preview-only for this version: stamped with it.
    probe.preview_reason = "unsupported compression";
    // The prober installed earlier still answers with a probe that has no reason, so it has to be
    // replaced for the new reason to be seen.
    probe_as(s, probe);
    EXPECT_EQ(reload(s, {{"ids", {1}}}), zorva::json::parse_text(R"({"reloaded": [1]})"));
    EXPECT_EQ(photo_of(s, 1).preview_only, "unsupported compression");
    EXPECT_EQ(photo_of(s, 1).preview_checked, zm::version_stamp());
    EXPECT_EQ(reload(s, {{"ids", {1}}}), zorva::json::parse_text(R"({"reloaded": []})"));
}

// Gives `reload_ops` one fixed file against records that have all, some or none of its metadata.
TEST(Reload, MetadataIsFilledOnlyWhereTheRecordLacksIt) {
    ProbeInfo file;
    file.meta.camera = "File Camera";
    file.meta.lens = "File Lens";
    file.meta.shutter = "1/250";
    file.meta.focal_mm = 50.0f;
    file.meta.aperture = 2.8f;
    file.meta.iso = 400;
    file.meta.gps = *zm::finite_pair(10.0, 20.0, "gps");
    file.meta.title = "File Title";  // never taken
    file.captured = "2026-01-02T03:04:05";
    struct Case {
        const char* name;
        zm::Meta had;
        std::optional<std::string> captured;
        zm::Meta want;
        std::vector<std::string> ops;
    };
    zm::Meta full = file.meta;
    // `full` is what an empty record should end up with: everything the file has except the title,
    // which is not copied even though the record's is empty.
    full.title = "";
    zm::Meta own;
    own.camera = "Own Camera";
    own.lens = "Own Lens";
    own.shutter = "2";
    own.focal_mm = 35.0f;
    own.aperture = 8.0f;
    own.iso = 100;
    own.gps = *zm::finite_pair(-1.0, -2.0, "gps");
    // The merged result: the record's camera stays, while the lens, exposure values and position
    // it lacks come from the file.
    zm::Meta own_camera = full;
    own_camera.camera = "Own Camera";
    zm::Meta only_camera;
    only_camera.camera = "Own Camera";
    // Metadata and capture time are separate operations decided separately: an empty record needs
    // both, and one that lacks only the time gets `setCaptured` alone.
    const Case cases[] = {
        {"empty_record_takes_all", {}, std::nullopt, full, {"setMeta 1", "setCaptured 1"}},
        {"all_recorded_stays", own, "2020-01-01T00:00:00", own, {}},
        {"recorded_camera_kept", only_camera, "2020-01-01T00:00:00", own_camera, {"setMeta 1"}},
        {"capture_time_only_when_missing", full, std::nullopt, full, {"setCaptured 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zorva::catalog::Catalog lib;
        auto p = samples::photo(1);
        p.meta = c.had;
        p.captured = c.captured;
        ASSERT_TRUE(lib.apply(zo::AddPhoto{p}));
        ProbeInfo probe = file;
        // The probe's dimensions are set to the record's, since defaults would look like a change
        // of content and add to the expected operations.
        probe.width = p.width;
        probe.height = p.height;
        std::vector<zo::Op> ops;
        std::vector<zm::PhotoId> reloaded;
        conv::reload_ops(lib, zm::PhotoId{1}, probe, ops, reloaded);
        EXPECT_EQ(op_tags(ops), c.ops);
        // Applied as one batch, as the check is on the final record. The row without operations
        // goes through here too, so an empty batch must be accepted.
        ASSERT_TRUE(lib.apply(zo::Op(zo::Batch{ops})));
        EXPECT_EQ(lib.find_photo(zm::PhotoId{1})->meta, c.want);
        // A recorded time wins over the file's; `value_or` falls back to the file's only for rows
        // without one.
        EXPECT_EQ(lib.find_photo(zm::PhotoId{1})->captured, c.captured.value_or(*file.captured));
        // The photo is listed once however many operations it needs: the first row has two
        // operations but one reloaded id.
        EXPECT_EQ(reloaded.size(), c.ops.empty() ? 0u : 1u);
    }
}

// Besides storing new lens data, a reload may switch the lens profile on, but only under narrow
// conditions, which the table takes away one at a time.
TEST(Reload, LensDataAndLensCorrection) {
    const auto lens = lens_with_k1(0.01);
    struct Case {
        const char* name;
        std::optional<zm::EmbeddedLens> had;
        std::optional<zm::EmbeddedLens> file;
        bool edited, import_look, profile_on;
        std::vector<std::string> ops;
    };
    // `setDevelop` appears in a single row: lens data is new, the photo is unedited, has no import
    // look, and its profile is off. An edit, an import look, a profile already on, or lens data
    // that merely changed or vanished leaves only `setEmbeddedLens`.
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, false, false, false, {}},
        {"equal", lens, lens, false, false, false, {}},
        {"new_on_untouched", std::nullopt, lens, false, false, false, {"setEmbeddedLens 1", "setDevelop 1"}},
        {"new_on_edited", std::nullopt, lens, true, false, false, {"setEmbeddedLens 1"}},
        {"new_with_import_look", std::nullopt, lens, false, true, false, {"setEmbeddedLens 1"}},
        {"new_with_profile_on", std::nullopt, lens, false, false, true, {"setEmbeddedLens 1"}},
        {"changed", lens, lens_with_k1(0.02), false, false, false, {"setEmbeddedLens 1"}},
        {"gone_from_file", lens, std::nullopt, false, false, false, {"setEmbeddedLens 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = c.edited ? samples::edited_photo(1) : samples::photo(1);
        if (c.edited) p.edited = "2026-10-01T00:00:00";
        if (c.had) p.embedded_lens = zm::Shared<zm::EmbeddedLens>(*c.had);
        if (c.import_look) p.import_look = p.develop;
        if (c.profile_on) {
            // The settings are shared, so the document is copied, altered and wrapped anew instead
            // of being changed in place.
            auto doc = *p.develop;
            doc.optics().lens_profile = true;
            p.develop = zm::SharedSettings(doc);
        }
        ProbeInfo probe;
        probe.embedded_lens = c.file;
        const auto ops = conv::lens_ops(zm::PhotoId{1}, p, probe);
        EXPECT_EQ(op_tags(ops), c.ops);
        if (ops.empty()) continue;
        // The lens operation comes first and the develop change second; the two `std::get` calls
        // rely on that order and throw if it changes.
        const auto& set = std::get<zo::SetEmbeddedLens>(ops[0].value);
        // When the file no longer has lens data the operation carries no lens, which removes the
        // recorded one instead of leaving it behind.
        EXPECT_EQ(set.lens.has_value(), c.file.has_value());
        if (set.lens) EXPECT_EQ(**set.lens, *c.file);
        if (ops.size() < 2) continue;
        const auto& develop = std::get<zo::SetDevelop>(ops[1].value);
        EXPECT_EQ(develop.label, "Lens Corrections");
        // The photo's own `edited` value is passed on, so switching the profile on does not make
        // an untouched photo count as edited.
        EXPECT_EQ(develop.edited, p.edited);
        // Comparing with a copy of the old settings that differs in this one switch shows that no
        // other setting was touched.
        auto want = *p.develop;
        want.optics().lens_profile = true;
        EXPECT_TRUE(*develop.settings == want);
    }
}

TEST(Reload, AsShotWhiteOnlyForRawsThatShowItAsShot) {
    struct Case {
        const char* name;
        zm::MediaKind kind;
        std::string format;
        bool preview_only;
        std::optional<std::pair<double, double>> had;
        std::pair<double, double> file;
        bool built;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A white is written only for a fully decoded raw, when it is finite and differs from the
    // record in either number: {5200, 3} against {5200, 4} is enough. The CR2 row is also a
    // decodable raw, yet it gets no operation.
    const Case cases[] = {
        {"raw_without_one", zm::MediaKind::Raw, "DNG", false, std::nullopt, {5200, 4}, true},
        {"raw_differing_tint", zm::MediaKind::Raw, "DNG", false, std::pair{5200.0, 3.0}, {5200, 4}, true},
        {"raw_equal", zm::MediaKind::Raw, "DNG", false, std::pair{5200.0, 4.0}, {5200, 4}, false},
        {"raw_not_finite", zm::MediaKind::Raw, "DNG", false, std::nullopt, {nan, 4}, false},
        {"jpeg", zm::MediaKind::Image, "JPG", false, std::nullopt, {5200, 4}, false},
        {"preview_only_raw", zm::MediaKind::Raw, "DNG", true, std::nullopt, {5200, 4}, false},
        {"relative_white_raw", zm::MediaKind::Raw, "CR2", false, std::nullopt, {5200, 4}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zorva::catalog::Catalog lib;
        auto p = samples::photo(1);
        p.kind = c.kind;
        p.format = c.format;
        if (c.preview_only) p.preview_only = "old decoder";
        // The stamp is made to fit the reason, and the probe below reports that same reason. The
        // preview-only row then has no change of preview state, and its list of operations stays
        // empty.
        p.preview_checked = zm::preview_stamp(p.preview_only);
        if (c.had) p.as_shot_wb = *zm::finite_pair(c.had->first, c.had->second, "wb");
        ASSERT_TRUE(lib.apply(zo::AddPhoto{p}));
        ProbeInfo probe;
        probe.width = p.width;
        probe.height = p.height;
        probe.preview_reason = p.preview_only;
        probe.as_shot_wb = c.file;
        std::vector<zo::Op> ops;
        std::vector<zm::PhotoId> reloaded;
        conv::reload_ops(lib, zm::PhotoId{1}, probe, ops, reloaded);
        EXPECT_EQ(op_tags(ops), c.built ? std::vector<std::string>{"setAsShotWb 1"} : std::vector<std::string>{});
        // The operation holds the file's pair unchanged, not a mixture with the recorded one.
        if (c.built) EXPECT_EQ(std::get<zo::SetAsShotWb>(ops[0].value).wb, c.file);
    }
}

// A copy shares its master's file but not its metadata, so one probe has to affect the two photos
// differently.
TEST(Reload, VirtualCopiesFollowTheFileButKeepTheirOwnMetadata) {
    Session s;
    auto master = samples::photo(1);
    master.meta.camera = "Cam";
    samples::add(s, master);
    auto copy = master;
    copy.id = zm::PhotoId{5};
    copy.copy_of = zm::PhotoId{1};
    // The probe reports "Cam", which would fill an empty camera on an ordinary photo. On a copy
    // the empty value has to stay.
    copy.meta.camera = "";  // its own, even when empty
    samples::add(s, copy);
    auto other = samples::photo(2);
    samples::add(s, other);
    ProbeInfo probe;
    probe.meta.camera = "Cam";
    probe.width = 3000;
    probe.height = 2000;
    probe.file_size = 77;
    probe.embedded_lens = lens_with_k1(0.01);
    probe_as(s, probe);
    // A demo photo and an id the catalog lacks drop out.
    auto demo = samples::photo(3);
    // There is no file behind a demo source, so although the fake prober would answer for any
    // path, this photo must not be reloaded.
    demo.source = zm::Source::demo(1);
    samples::add(s, demo);
    const auto before = s.library.catalog.to_snapshot();
    // Copy 5 is not named in `ids`; it comes along with its master 1. Photo 3 is the demo photo
    // and 8 is not in the catalog, and neither makes the command fail.
    EXPECT_EQ(reload(s, {{"ids", {3, 1, 8}}}), zorva::json::parse_text(R"({"reloaded": [1, 5]})"));
    // Master and copy change in the same step, so a single undo takes both back and they cannot
    // end up describing different states of the file.
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    for (std::uint64_t id : {1, 5}) {
        EXPECT_EQ(photo_of(s, id).width, 3000u) << id;
        EXPECT_TRUE(photo_of(s, id).embedded_lens) << id;
        // Both photos are untouched and had no lens data, so the profile is switched on for the
        // copy as well as for the master.
        EXPECT_TRUE(photo_of(s, id).develop->optics().lens_profile) << id;
    }
    EXPECT_EQ(photo_of(s, 5).meta.camera, "");
    // Photo 2 is neither named nor a copy of a named photo, so it keeps its width although the
    // fake prober would have given 3000 for it too.
    EXPECT_EQ(photo_of(s, 2).width, 6000u);

    ASSERT_TRUE(UndoSteps{s}.undo());
    // The whole catalog is compared, so anything the undo left behind on any photo would show.
    EXPECT_EQ(s.library.catalog.to_snapshot(), before);
}

TEST(Reload, FilesThatCannotBeProbedAreLeftOut) {
    Session s;
    samples::add(s, samples::photo(1));
    samples::add(s, samples::photo(2));
    s.media.prober = std::make_shared<const files::Prober>(files::Prober{
        [](const std::string& path) -> std::expected<ProbeInfo, zorva::base::ErrorCause> {
            // Only photo 1's path fails. The error must drop that photo alone, with photo 2 still
            // reloaded in the same command.
            if (path == "/p/1.jpg") return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Io, "gone"});
            ProbeInfo probe;
            probe.width = 10;
            probe.height = 10;
            return probe;
        }});
    EXPECT_EQ(reload(s, {{"ids", {1, 2}}}), zorva::json::parse_text(R"({"reloaded": [2]})"));
    // The failed photo keeps its recorded width; an error is not taken as a probe with empty
    // values.
    EXPECT_EQ(photo_of(s, 1).width, 6000u);

    // Without file access nothing is read, and nothing is wiped.
    Session blind;
    samples::add(blind, samples::photo(1));
    // The command succeeds with an empty list here, and the record stays as it was. Treating the
    // lack of a probe as a default `ProbeInfo` would overwrite the dimensions.
    EXPECT_EQ(reload(blind, {{"ids", {1}}}), zorva::json::parse_text(R"({"reloaded": []})"));
    EXPECT_EQ(photo_of(blind, 1).width, 6000u);
}

}  // namespace
}  // namespace reload_cmd
