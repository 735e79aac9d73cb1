#pragma once
// Camera Raw settings (the crs: properties of a sidecar, of a photo's embedded packet or of an
// XMP preset) as partial develop settings, with the list of what had no effect for the user.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/boxed.h"
#include "zorva/meta/xmp_tree.h"

namespace zorva::catalog::model {
struct Photo;
}
namespace zorva::develop::presets {
struct Preset;
}

namespace zorva::foreign::crs {

// What Camera Raw's white balance is mapped against.
struct Target {
    enum class Kind {
        Unbound,      // no photo: presets
        Rendered,     // no decodable raw data (a rendered image, or a raw shown from its preview)
        RawKelvin,    // a raw whose camera has absolute white-balance data
        RawRelative,  // a raw whose camera has none: white balance relative to as shot
    };
    Kind kind = Kind::Unbound;

    static Target for_photo(const catalog::model::Photo& photo);
    friend bool operator==(const Target&, const Target&) = default;
};

// The shift s on the relative white-balance scale as a pseudo-kelvin temperature.
inline constexpr double RELATIVE_WB_BASE = 157.53846153846152;
double relative_kelvin(double shift);

// A decimal float over the whole text, as Camera Raw and Lightroom write them: an optional
// "-", digits with an optional fraction and exponent ("5.", ".5"), or the words for infinity
// and not-a-number; no "+", no white space. A value out of the double's range is ±∞ or ±0.
std::optional<double> decimal(std::string_view text);

// --- reading a property map (every name looked up is noted first)

// The first value trimmed, without one leading "+"; "a/b" as a quotient; finite only.
std::optional<double> num(const meta::xmp::PropertyMap& props, std::string_view name);
// "1", or "true" in any case, is true; other non-blank values false; blank or missing none.
std::optional<bool> boolean(const meta::xmp::PropertyMap& props, std::string_view name);
// Every value a point "x, y" on 0..255, scaled to 0..1; [] for the straight diagonal.
std::optional<nlohmann::json> curve(const meta::xmp::PropertyMap& props, std::string_view name);
// Writes `value` at the dotted key, creating objects on the way; dropped when a parent on the
// way holds something other than an object.
void put(nlohmann::json& partial, std::string_view dotted, nlohmann::json value);

// --- the recording slots of the calling thread, open only while a report is made

void note(std::string_view name);
void skipped(std::string text);

struct Recorded {
    std::set<std::string, std::less<>> read;
    std::vector<std::string> skipped;
};

// Opens this thread's slots (emptied) for its lifetime; `take` ends the recording early and
// returns what was recorded. Closed again on every path out, a throw included.
class Recording {
public:
    Recording();
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    Recorded take();
};

// The settings the properties map to, for white balance against `target`; masks and spots
// are not converted here. Never fails: what cannot be read contributes nothing.
nlohmann::json to_partial(const meta::xmp::PropertyMap& props, Target target);

// --- entry points

struct PartialReport {
    json::Boxed partial;                // a partial develop document
    std::vector<std::string> unmapped;  // the names without effect, then the texts of what was skipped
};

// `props` is the packet's whole flat map (every prefix); `values` its structured values, from
// which masks and spots are made for a photo of `aspect` (width / height).
PartialReport to_partial_report(const meta::xmp::PropertyMap& props, const meta::xmp::ValueMap* values,
                                Target target, double aspect);

// Whether the map holds develop settings worth converting.
bool has_adjustments(const meta::xmp::PropertyMap& props);
// crs:CameraProfile trimmed; none when missing or blank.
std::optional<std::string> camera_profile_name(const meta::xmp::PropertyMap& props);
// Whether a saved Upright transform (crs:UprightTransform_...) holds a value.
bool has_saved_upright_transform(const meta::xmp::PropertyMap& props);

// The develop preset an XMP preset's text stands for; none when it is no XMP packet or maps
// to nothing. `fallback_name` names it when crs:Name does not.
std::optional<develop::presets::Preset> preset_from_xmp(std::string_view text, std::string_view fallback_name);

}  // namespace zorva::foreign::crs
