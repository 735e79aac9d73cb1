// Probing preview-only raws again and bringing those that changed up to date: which photos
// are updated and which now develop from their raw data, photos changed while their file was
// probed, unreadable files, and the command's reply.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/files/missing.h"
#include "zorva/engine/cmd/files/recheck.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

namespace recheck_apply {
namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace zr = zorva::engine::cmd::recheck;
using nlohmann::json;
using zorva::engine::ProbeInfo;
using zorva::engine::Session;

// Drives `library.recheckPreviewOnly` through an in-memory session whose decoder is a map from
// path to probe result. `Library` puts preview-only raws in the catalog and points the session's
// prober at that map, so filling the map decides what the command finds on the next probe. The
// first two tests go through the command and compare its full reply. The third calls the picking,
// probing and applying steps itself, in that order, so that it can change a photo between the last
// two.
constexpr const char* REASON = "no decoder for this camera";

// What the fake decoder now makes of each file; a path it does not know cannot be read.
using Probes = std::map<std::string, ProbeInfo>;

// The lambda holds the map by shared pointer, not by copy, so entries a test adds after the
// session was built are still seen when the command probes.
std::shared_ptr<const zorva::engine::files::Prober> prober_of(std::shared_ptr<Probes> probes) {
    return std::make_shared<zorva::engine::files::Prober>(zorva::engine::files::Prober{
        [probes](const std::string& path) -> std::expected<ProbeInfo, zorva::base::ErrorCause> {
            const auto it = probes->find(path);
            if (it == probes->end())
                return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Io, path + ": unreadable"});
            return it->second;
        }});
}

// Format, size, dimensions and hash equal what `Library::add` records, so a photo probed with this
// differs from its record only in the preview reason and whatever the test alters afterwards.
ProbeInfo as_recorded(std::optional<std::string> reason) {
    ProbeInfo p;
    p.format = "ARW";
    p.raw = true;
    p.file_size = 100;
    p.width = 60;
    p.height = 40;
    p.content_hash = "0123456789abcdef0123456789abcdef";
    p.preview_reason = std::move(reason);
    return p;
}

// Preview-only raws stamped by an older version, each at /raws/{name}.ARW.
struct Library {
    Session s;
    std::shared_ptr<Probes> probes = std::make_shared<Probes>();

    // `probes` has its own initializer and so exists before this body runs; the prober and the
    // tests then share that one map.
    Library() { s.media.prober = prober_of(probes); }
    // The default stamp differs from the running version, which makes the photo one to probe again
    // even without `all`. Pass `zm::version_stamp()` to get a photo that only `all` reaches.
    zm::PhotoId add(std::uint64_t id, const std::string& name, std::string stamp = "0.8.0") {
        const std::string path = "/raws/" + name + ".ARW";
        auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path), name + ".ARW", "ARW", 60, 40,
                                   "2026-01-01T00:00:00");
        p.kind = zm::MediaKind::Raw;
        p.file_size = 100;
        p.content_hash = "0123456789abcdef0123456789abcdef";
        p.preview_only = REASON;
        p.preview_checked = std::move(stamp);
        EXPECT_TRUE(s.library.catalog.apply(zo::AddPhoto{std::move(p)}));
        return zm::PhotoId{id};
    }
    // On failure the expectation records the message and a null json comes back, so the caller's
    // comparison fails as well instead of reading an absent result.
    json ok(json params) {
        auto r = s.execute("library.recheckPreviewOnly", std::move(params));
        EXPECT_TRUE(r) << (r ? "" : r.error().message());
        return r ? json(*r) : json();
    }
};

TEST(RecheckApply, WhatTheNewProbesChange) {
    Library lib;
    const auto now_decodes = lib.add(1, "now_decodes");
    const auto bigger = lib.add(2, "bigger_still_preview");
    // This one carries the running version's stamp and its probe will match its record, so there
    // is nothing to write: it counts as checked but not as updated.
    const auto same = lib.add(3, "unchanged", std::string(zm::version_stamp()));
    const auto unreadable = lib.add(4, "unreadable");
    (*lib.probes)["/raws/now_decodes.ARW"] = as_recorded(std::nullopt);
    // Still preview-only, but the file size goes from 100 to 200, so the photo belongs in
    // `updated` and not in `cleared`.
    auto grown = as_recorded(REASON);
    grown.file_size = 200;
    (*lib.probes)["/raws/bigger_still_preview.ARW"] = grown;
    (*lib.probes)["/raws/unchanged.ARW"] = as_recorded(REASON);
    (void)unreadable;

    const std::size_t undo = lib.s.library.stacks.undo.size();
    // All four photos count as checked, including the unreadable one, whose path is absent from
    // the map. Two changed, and of these only `now_decodes` lost its preview mark.
    EXPECT_EQ(lib.ok({{"all", true}}),
              json({{"checked", 4}, {"updated", {now_decodes.value, bigger.value}}, {"cleared", {now_decodes.value}}}));
    EXPECT_EQ(lib.s.library.stacks.undo.size(), undo);  // no undo step
    EXPECT_FALSE(lib.s.library.catalog.find_photo(now_decodes)->preview_only);
    EXPECT_EQ(lib.s.library.catalog.find_photo(bigger)->file_size, 200u);
    EXPECT_TRUE(lib.s.library.catalog.find_photo(same)->preview_only);
}

TEST(RecheckApply, TheAllFlagAndWhatCountsAsIt) {
    const std::string running(zm::version_stamp());
    struct Row {
        json params;
        std::uint64_t checked;
    };
    // Only the boolean true counts as the flag. The text "true" and the number 1 are not refused;
    // they act like false, so the photo with the running stamp is not picked and `checked` is 0.
    for (const auto& row : {Row{json::object(), 0}, Row{{{"all", true}}, 1}, Row{{{"all", "true"}}, 0},
                            Row{{{"all", 1}}, 0}, Row{{{"all", false}}, 0}}) {
        SCOPED_TRACE(zorva::json::dump_text(row.params));
        Library lib;
        const auto id = lib.add(1, "current", running);
        (*lib.probes)["/raws/current.ARW"] = as_recorded(std::nullopt);
        const json cleared = row.checked ? json::array({id.value}) : json::array();
        EXPECT_EQ(lib.ok(row.params), json({{"checked", row.checked}, {"updated", cleared}, {"cleared", cleared}}));
    }
    Library empty;
    EXPECT_EQ(empty.ok(json::object()), json({{"checked", 0}, {"updated", json::array()}, {"cleared", json::array()}}));
}

TEST(RecheckApply, APhotoChangedWhileItsFileWasProbedIsSkipped) {
    Library lib;
    const auto moved = lib.add(1, "moved");
    const auto kept = lib.add(2, "kept");
    (*lib.probes)["/raws/moved.ARW"] = as_recorded(std::nullopt);
    (*lib.probes)["/raws/kept.ARW"] = as_recorded(std::nullopt);
    // Picking and probing are run apart from applying here, which leaves a gap in which the
    // catalog can change, as it could while real files are being read.
    auto probed = zr::probe(lib.s.media.prober, zr::stale(lib.s.library.catalog, false));
    ASSERT_EQ(probed.size(), 2u);
    // The new path no longer matches the one picked for probing, so the result in hand describes
    // another file. Applying it would clear the mark on the strength of the old file; `moved` must
    // keep it.
    ASSERT_TRUE(lib.s.apply_system(zorva::engine::cmd::missing::relink_op(moved, "/raws/elsewhere.ARW")));
    const auto done = zr::apply(lib.s, std::move(probed));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->to_json(), json({{"updated", {kept.value}}, {"cleared", {kept.value}}}));
    EXPECT_TRUE(lib.s.library.catalog.find_photo(moved)->preview_only);
}

TEST(RecheckApply, NeedsFileAccess) {
    Session s;
    // With no prober the command has to refuse with an error, rather than reply that nothing was
    // checked.
    s.media.prober = nullptr;
    const auto r = s.execute("library.recheckPreviewOnly", json::object());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid parameters for `library.recheckPreviewOnly`: this session has no file access");
}

}  // namespace
}  // namespace recheck_apply
