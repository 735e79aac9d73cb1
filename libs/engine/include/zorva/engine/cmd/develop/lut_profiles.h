#pragma once
// Imported 3D LUT profiles: ".cube" files, folders of them and zip archives holding them
// become creative profiles. Each LUT is copied into the library's "Profiles" folder, added
// under a "lut:" id to the set of tables render jobs carry, and listed in the library's
// prefs.json. prefs.json never names a file that is not there: a deletion saves it before
// the file goes, and an import saves what it copied even when a later copy fails.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"
#include "zorva/json/describe.h"

namespace zorva::engine::cmd::lut_profiles {

struct LutProfile {
    std::string id;  // "lut:" and a lower-case slug
    std::string name;
    std::string group;
    std::string file;  // the library's own copy
    friend bool operator==(const LutProfile&, const LutProfile&) = default;
};

constexpr auto json_record(std::type_identity<LutProfile>) {
    using json::field;
    using L = LutProfile;
    return json::record("LutProfile", field("id", &L::id).required(), field("name", &L::name).required(),
                        field("group", &L::group).required(), field("file", &L::file).required());
}

// A ".cube" file is read up to this size (above the text of any 256³ table).
inline constexpr std::uint64_t CUBE_CAP = std::uint64_t{768} << 20;

// One LUT text as gathered, before it is parsed.
struct CubeItem {
    std::string stem;                         // the file or member name without its extension
    std::string text;                         // the ".cube" contents
    std::optional<std::string> group_source;  // the folder name the group comes from
};

struct Gathered {
    std::vector<CubeItem> items;
    std::vector<std::pair<std::string, std::string>> failed;   // [stem, message]
    std::vector<std::pair<std::string, std::string>> skipped;  // ["archive/member", reason]
};

// The LUT texts of the paths in order: every ".cube" file of a folder's tree, every ".cube"
// member of a ".zip" archive, any other path read as it is. The archives unpack within one
// budget together; their members that cannot be unpacked are skipped, an archive that cannot
// be read at all fails.
Gathered cube_files(std::span<const std::string> paths);

// Makes the session's set of tables from the stored profiles' files; profiles whose file
// can't be read or parsed stay listed without one.
void register_all(Session& session);

// "profile.import" {paths} → {"imported": [{id, name, group}], "failed": [[stem, message]],
// "skippedMembers": [["archive/member", reason]]}.
Outcome import(Session& session, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::lut_profiles
