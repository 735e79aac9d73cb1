#pragma once
// The merge preview dialog's state.

#include <cstdint>
#include <string_view>

namespace zorva::ui::merge {

struct MergeDialog {
    enum class Kind : std::uint8_t { Hdr, Panorama, HdrPanorama };
    Kind kind = Kind::Hdr;

    // "HDR Merge Preview", "Panorama Merge Preview" or "HDR Panorama Merge Preview".
    std::string_view title() const;

    friend bool operator==(const MergeDialog&, const MergeDialog&) = default;
};

}  // namespace zorva::ui::merge
