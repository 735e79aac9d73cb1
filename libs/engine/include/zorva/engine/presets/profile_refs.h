#pragma once
// The colour profile a foreign preset names, kept with the preset as a look reference
// ({"name", "amount", "group"?, "uuid"?} under settings.profile.look) and resolved to an
// imported LUT profile or a built-in look whenever the library's LUT profiles change. A
// reference that resolves to nothing stays, so that a LUT imported later still finds it.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/meta/xmp_tree.h"

namespace zorva::engine {
class Session;
}
namespace zorva::engine::cmd::lut_profiles {
struct LutProfile;
}

namespace zorva::engine::profile_refs {

struct LookMatch {
    enum class Kind {
        Lut,          // an imported LUT profile of that name
        Builtin,      // a standard profile with a built-in counterpart
        ForeignOnly,  // one of the other program's own profiles, with nothing like it here
        Missing,      // any other name: a profile not imported yet
    };
    Kind kind = Kind::Missing;
    std::string id;  // the LUT profile's or the built-in look's id; empty for the others

    friend bool operator==(const LookMatch&, const LookMatch&) = default;
};

// The reference the crs:Look/crs:* fields of a flat Camera Raw map make; none without a
// Name.
std::optional<nlohmann::json> look_ref(const meta::xmp::PropertyMap& props);

// White-space runs made one space, the ends trimmed, the whole lower-cased (Unicode).
std::string norm(std::string_view text);

LookMatch resolve(const nlohmann::json& look, std::span<const cmd::lut_profiles::LutProfile> luts);

struct Applied {
    LookMatch match;
    bool changed = false;  // the profile's id or amount differs from before
};

// Points settings.profile at what its look resolves to (or takes its id and amount away, so
// that the photo's own profile stays); none, and nothing changed, without a look.
std::optional<Applied> apply(nlohmann::json& settings, std::span<const cmd::lut_profiles::LutProfile> luts);

// Re-resolves the looks of the session's own presets against its LUT profiles, taking one
// new preset generation when any preset changes. On the thread that owns the session.
void refresh(Session& session);

}  // namespace zorva::engine::profile_refs
