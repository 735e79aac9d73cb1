#pragma once
// The library's XMP sidecar preferences: whether sidecars are written automatically, and
// which name a photo's sidecar takes.

#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::engine {

// IMG_1.CR3 → IMG_1.xmp (stem) or IMG_1.CR3.xmp (full).
enum class SidecarNaming { Stem, Full };

constexpr auto json_enum(std::type_identity<SidecarNaming>) {
    return std::array{json::name(SidecarNaming::Stem, "stem"), json::name(SidecarNaming::Full, "full")};
}

struct XmpPrefs {
    bool auto_write = false;
    SidecarNaming naming = SidecarNaming::Stem;
    friend bool operator==(const XmpPrefs&, const XmpPrefs&) = default;
};

constexpr auto json_record(std::type_identity<XmpPrefs>) {
    return json::record("XmpPrefs", json::field("autoWrite", &XmpPrefs::auto_write),
                        json::field("naming", &XmpPrefs::naming));
}

}  // namespace zorva::engine
