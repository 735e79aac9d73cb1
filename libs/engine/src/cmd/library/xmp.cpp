// The XMP sidecar commands. Saving and reading go photo by photo: one photo's failure is
// listed with its id and never stops the others.

#include "zorva/engine/cmd/library/xmp.h"

#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/files/sidecar.h"
#include "zorva/engine/files/sidecar_naming.h"
#include "zorva/engine/files/sidecar_read.h"
#include "zorva/json/write.h"
#include "zorva/engine/files/sidecars.h"

namespace zorva::engine::cmd::xmp {
namespace {

using nlohmann::json;
namespace zo = catalog::ops;

constexpr std::string_view PREFS = "library.xmpPreferences";
constexpr std::string_view PHOTO_MENU_NAMES[] = {"Photo"};
constexpr std::string_view FILE_MENU_NAMES[] = {"File"};

// A file name can hold bytes that are not valid UTF-8, and nlohmann's dump throws on such a string
// by default, so paths are made valid before they go into a result.
std::string shown(const std::filesystem::path& path) { return base::to_valid_utf8(path.native()); }

json failure(catalog::model::PhotoId id, std::string message) {
    return {{"error", std::move(message)}, {"id", id.value}};
}

json current_prefs(const Session& s) {
    return zorva::json::to_value(XmpPrefs{s.library.prefs.auto_xmp, s.library.prefs.sidecar_naming});
}

Outcome retry(Session& s, const json&) {
    // The pass runs in its own statement before the result is built, so `waiting` is the length of
    // the list as the pass left it, not as it found it.
    const std::size_t written = Sidecars{s}.retry_unsaved();
    return json{{"waiting", s.library.waiting_sidecars.size()}, {"written", written}};
}

Outcome toggle(Session& s, const json&) {
    // Goes through `prefs` with the opposite of the present value, so the toggle is stored and
    // answered exactly as if the caller had sent `autoWrite` itself.
    return prefs(s, json{{"autoWrite", !s.library.prefs.auto_xmp}});
}

}  // namespace

Outcome save(Session& s, const json& params) {
    auto ids = s.targets(params);
    if (!ids) return std::unexpected(std::move(ids.error()));
    // Built once from the whole list, before the first file is written, so that every save of this
    // call works from the same owners.
    const auto owners = sidecar::StemOwners::among(s.library.catalog, *ids);
    json written = json::array(), merged = json::array(), backups = json::array(), failed = json::array();
    for (const auto id : *ids) {
        auto saved = Sidecars{s}.save_with(id, owners);
        if (!saved) {
            failed.push_back(failure(id, saved.error().message()));
            continue;
        }
        written.push_back(shown(saved->path));
        // `merged` and `backups` add detail to `written` and do not replace it: a photo whose
        // sidecar was merged after a backup has its path in all three lists.
        if (saved->merged) merged.push_back(shown(saved->path));
        if (saved->backup) backups.push_back({{"backup", shown(*saved->backup)}, {"path", shown(saved->path)}});
    }
    return json{{"backups", std::move(backups)}, {"failed", std::move(failed)}, {"merged", std::move(merged)},
                {"written", std::move(written)}};
}

Outcome read(Session& s, const json& params) {
    auto ids = s.targets(params);
    if (!ids) return std::unexpected(std::move(ids.error()));
    // The operations are gathered here and committed together after the loop, so one undo takes
    // back the whole read. With three photos of which one has no XMP, the batch holds two
    // operations and `failed` one entry.
    zo::Batch batch;
    json read = json::array(), failed = json::array(), warnings = json::array();
    for (const auto id : *ids) {
        auto got = Sidecars{s}.read_op(id);
        if (!got) {
            failed.push_back(failure(id, got.error().message()));
            continue;
        }
        // Two layers are tested: the outer one says whether the read worked, the inner one whether
        // there was any XMP to read. Both end in `failed`, and only past both is `**got` valid.
        if (!*got) {
            failed.push_back(failure(id, "no XMP sidecar or embedded XMP"));
            continue;
        }
        auto& packet = **got;
        // Only `op` is moved out of the packet; `from` and `warnings` are still needed by the
        // lines that follow.
        batch.ops.push_back(std::move(packet.op));
        read.push_back({{"from", shown(packet.from)}, {"id", id.value}});
        for (const auto& w : packet.warnings) warnings.push_back(zorva::json::to_value(w));
    }
    // With nothing read there is no commit, and so no empty undo step; the call still succeeds and
    // reports the failures. A failed commit, in contrast, fails the whole command, and
    // `skip_sidecar` is set only once the commit has gone through.
    if (!batch.ops.empty()) {
        if (auto done = s.commit("Read Metadata from File", catalog::Op(std::move(batch))); !done)
            return std::unexpected(std::move(done.error()));
        // What was just read must not be written straight back over the sidecar.
        s.skip_sidecar = true;
    }
    json out{{"failed", std::move(failed)}, {"read", std::move(read)}};
    // The key is left out when there are no warnings, so a caller has to test for it.
    if (!warnings.empty()) out["warnings"] = std::move(warnings);
    return out;
}

Outcome prefs(Session& s, const json& params) {
    // A value that is not a boolean is passed over like a missing key, and the preference keeps
    // its value. `naming` differs: a string other than the two exact lower-case words is refused.
    if (const json* auto_write = param(params, "autoWrite"); auto_write && auto_write->is_boolean())
        s.library.prefs.auto_xmp = auto_write->get<bool>();
    if (const auto naming = str_param(params, "naming")) {
        if (*naming == "stem")
            s.library.prefs.sidecar_naming = SidecarNaming::Stem;
        else if (*naming == "full")
            s.library.prefs.sidecar_naming = SidecarNaming::Full;
        else
            return std::unexpected(bad(PREFS, fmt::format("unknown naming `{}` (stem|full)", *naming)));
    }
    // An empty object, or parameters that are no object, make the call a plain query: nothing is
    // set above, nothing is saved here, and the current values are returned.
    if (params.is_object() && !params.empty())
        if (auto saved = LibraryFiles{s}.save_prefs(); !saved) return std::unexpected(std::move(saved.error()));
    return current_prefs(s);
}

std::vector<CommandSpec> specs() {
    return {
        {"Cmd+S", "photo.saveMetadataToFile", "Save Metadata to File", PHOTO_MENU_NAMES,
         "{ids?} \u2014 writes each photo's XMP sidecar (metadata + develop settings) next to the original, merged "
         "into an existing one (other apps' data kept; an unreadable one is backed up first) \u2192 {written: "
         "[path], merged: [path], backups: [{path, backup}], failed}",
         has_selection, save, true, false, "id ids"},
        {std::nullopt, "photo.readMetadataFromFile", "Read Metadata from File", PHOTO_MENU_NAMES,
         "{ids?} \u2014 reads each photo's XMP sidecar (or a raw/DNG's embedded XMP): metadata and develop "
         "settings, one undo step; never writes the sidecar, even with auto-write on \u2192 {read, failed, "
         "warnings?: [{path, code, profile?, mode?, fields?}]}",
         has_selection, read, true, false, "id ids"},
        {std::nullopt, "library.xmpPreferences", "XMP Sidecar Preferences", {},
         "{autoWrite?: bool, naming?: stem (IMG_1.xmp, default) | full (IMG_1.CR3.xmp)} \u2192 current preferences "
         "(saved with the library)",
         // Any key given, known or not, saves the preferences.
         always, prefs, true, false, Keys::any()},
        {std::nullopt, "library.retrySidecars", "Write Waiting XMP Sidecars", {},
         "{} \u2014 writes again the automatic XMP sidecars that failed (folder offline, read-only or full) whose "
         "originals are reachable now \u2192 {written, waiting}",
         always, retry, true, false},
        {std::nullopt, "library.toggleAutoWriteXmp", "Automatically Write Changes into XMP", FILE_MENU_NAMES,
         "{} \u2192 {autoWrite}", always, toggle, true, false},
    };
}

}  // namespace zorva::engine::cmd::xmp
