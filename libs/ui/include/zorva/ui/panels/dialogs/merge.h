#pragma once
// The merge preview dialog's state, its opening, and the merges started without it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::merge {

struct MergeDialog {
    enum class Kind : std::uint8_t { Hdr, Panorama, HdrPanorama };
    Kind kind = Kind::Hdr;

    // "HDR Merge Preview", "Panorama Merge Preview" or "HDR Panorama Merge Preview".
    std::string_view title() const;

    friend bool operator==(const MergeDialog&, const MergeDialog&) = default;
};

// Opens the preview of `command` ("merge.hdr", "merge.panorama" or "merge.hdrPanorama") for
// the selected photos: null, or "select at least 2 photos to merge".
std::expected<nlohmann::json, base::ErrorCause> open(ZorvaApp& app, std::string_view command);
// Repeats the last merge of `command` ("merge.hdr", "merge.panorama" or "merge.hdrPanorama")
// with its saved options on the selection (unsupported until the merges are built).
std::expected<nlohmann::json, base::ErrorCause> start_last(ZorvaApp& app, std::string_view command);
// The preview dialog's Merge: starts the merge of `dialog` (unsupported until built).
std::expected<nlohmann::json, std::string> start_final(ZorvaApp& app, const MergeDialog& dialog);
// Merges every bracket set among the target photos, one after another (unsupported until
// built).
std::expected<nlohmann::json, base::ErrorCause> start_batch(ZorvaApp& app, const nlohmann::json& params);

}  // namespace zorva::ui::merge
