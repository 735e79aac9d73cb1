#pragma once
// Small records inside the UI state and the application settings: the layout image drawn
// over the photo, the kind of file handed to an external editor, and what a folder scan
// found before the folder is synchronised (never stored).

#include <cstdint>
#include <string>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/describe.h"
#include "zorva/ui/state/enums.h"

namespace zorva::ui::state {

struct LayoutImage {
    std::string path;  // blank: none chosen
    bool show = false;
    float opacity = 1.0f;
    float matte = 0.0f;
    // Goes up (wrapping) each time an image is chosen, so choosing the same file again
    // reloads it. Never stored.
    std::uint32_t generation = 0;

    friend bool operator==(const LayoutImage&, const LayoutImage&) = default;
};

constexpr auto json_record(std::type_identity<LayoutImage>) {
    using zorva::json::field;
    return zorva::json::record("LayoutImage", field("path", &LayoutImage::path), field("show", &LayoutImage::show),
                        field("opacity", &LayoutImage::opacity), field("matte", &LayoutImage::matte));
}

struct EditFile {
    EditFormat format = EditFormat::Tiff;
    EditSpace colorSpace = EditSpace::AdobeRgb;
    std::uint8_t bitDepth = 16;  // 8 means 8-bit; every other value is treated as 16

    // The parameters of the external-edit command: {"format", "colorSpace", "bitDepth"},
    // the depth 8 or 16.
    nlohmann::json params() const;

    friend bool operator==(const EditFile&, const EditFile&) = default;
};

constexpr auto json_record(std::type_identity<EditFile>) {
    using zorva::json::field;
    return zorva::json::record("EditFile", field("format", &EditFile::format), field("colorSpace", &EditFile::colorSpace),
                        field("bitDepth", &EditFile::bitDepth));
}

struct SyncCounts {
    std::uint64_t new_files = 0;
    std::uint64_t duplicates = 0;
    std::uint64_t unreadable = 0;
    std::uint64_t missing = 0;
    std::uint64_t metadata = 0;
    std::uint64_t moved = 0;
    bool folder_missing = false;

    friend bool operator==(const SyncCounts&, const SyncCounts&) = default;
};

}  // namespace zorva::ui::state
