#pragma once
// Camera Raw's local corrections and retouch spots as the develop document's masks and spots,
// and the small services around them: the local fields this program maps, their values from
// a Lightroom template or an XMP correction, and refitting radial masks to a photo's aspect.

#include <array>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/foreign/lua_settings.h"
#include "zorva/meta/xmp_tree.h"

namespace zorva::foreign::crs_masks {

// One Camera Raw local field and the local adjustment it sets, times `scale`. In table order:
// an earlier row wins over a later one for the same key.
struct LocalField {
    std::string_view field;  // after "crs:"
    std::string_view key;
    double scale;
};
inline constexpr std::array<LocalField, 22> LOCAL_FIELDS = {{
    {"LocalExposure2012", "exposure", 4},     {"LocalContrast2012", "contrast", 100},
    {"LocalHighlights2012", "highlights", 100}, {"LocalShadows2012", "shadows", 100},
    {"LocalWhites2012", "whites", 100},       {"LocalBlacks2012", "blacks", 100},
    {"LocalClarity2012", "clarity", 100},     {"LocalTexture", "texture", 100},
    {"LocalDehaze", "dehaze", 100},           {"LocalTemperature", "temp", 100},
    {"LocalTint", "tint", 100},               {"LocalSaturation", "saturation", 100},
    {"LocalHue", "hue", 100},                 {"LocalSharpness", "sharpness", 100},
    {"LocalLuminanceNoise", "noise", 100},    {"LocalMoire", "moire", 100},
    {"LocalDefringe", "defringe", 100},       {"LocalToningSaturation", "color_sat", 100},
    {"LocalToningHue", "color_hue", 1},       {"LocalExposure", "exposure", 4},
    {"LocalContrast", "contrast", 100},       {"LocalClarity", "clarity", 100},
}};

// Whether `name` (without "crs:") is one of the local fields above.
bool is_local_field(std::string_view name);

// A local field's value by its name (without "crs:"): a finite number, else none.
using LocalLookup = std::function<std::optional<double>(std::string_view name)>;

// The adjustment keys the table's rows give, scaled and clamped; never "amount".
nlohmann::json local_values(const LocalLookup& lookup);
// From a Lightroom local-adjustment template's entries: a key "exposure2012" stands for
// LocalExposure2012; the first entry of a name decides.
nlohmann::json local_values(std::span<const std::pair<std::string, foreign::Lua>> entries);
// From an XMP correction's "crs:" fields, read as number fields.
nlohmann::json local_values(const meta::xmp::XmpValue& correction);

// A Lightroom value as the XMP value it stands for: texts as they are (numbers in their
// shortest form, booleans "true"/"false", nil ""), a table with keyed entries a structure
// of "crs:" + key, any other table an array of its items.
meta::xmp::XmpValue from_lua(const foreign::Lua& value);

// --- reading the fields of an XMP structure

// The trimmed text of a field; none when missing or empty.
std::optional<std::string_view> text(const meta::xmp::XmpValue& value, std::string_view field);
// A field's text without one leading "+", as a finite decimal float.
std::optional<double> number(const meta::xmp::XmpValue& value, std::string_view field);
// "1", or "true" in any case.
bool flag(const meta::xmp::XmpValue& value, std::string_view field);
// {"x", "y"}; a coordinate that is not finite is null.
nlohmann::json pt(double x, double y);
// A brush dab "d x y": the first two numbers after the first token.
std::optional<nlohmann::json> dab_point(std::string_view dab);
// The points of a field of dabs (one text or a list of them).
nlohmann::json dab_points(const meta::xmp::XmpValue& value, std::string_view field);

// --- masks

// One component of a correction from `source` ("crs:MaskGroupBasedCorrections", ...), for a
// photo of `aspect` (width / height); or why it cannot be: unsupported for a kind of mask this
// program does not make, malformed for one that lacks what its kind needs, with a short text.
std::expected<nlohmann::json, base::ErrorCause> component(const meta::xmp::XmpValue& item, std::string_view source,
                                                     double aspect);

// What a conversion made, and the texts of what it could not (sorted, each once).
struct Converted {
    std::vector<nlohmann::json> items;
    std::vector<std::string> skipped;
};

// The masks of the four correction properties of the structured values, numbered from 1.
Converted masks(const meta::xmp::ValueMap& props, double aspect);
// The names of a correction's local fields that hold a value this program does not map.
std::vector<std::string> unmapped_local(const meta::xmp::XmpValue& correction);
// Radial radii of the document's masks made for `from_aspect`, refitted to `to_aspect`.
void refit_radials(nlohmann::json& document, double from_aspect, double to_aspect);

// --- spots

// The spots of crs:RetouchAreas, else of the older crs:RetouchInfo.
Converted spots(const meta::xmp::ValueMap& props, double aspect);
// One retouch area; failures as component's.
std::expected<nlohmann::json, base::ErrorCause> spot(const meta::xmp::XmpValue& area, double aspect);

}  // namespace zorva::foreign::crs_masks
