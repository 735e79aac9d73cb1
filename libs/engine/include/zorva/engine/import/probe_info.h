#pragma once
// What probing a photo file learns for the catalog: its format name, size as displayed,
// content hash, descriptive metadata, capture time, as-shot white balance, lens correction,
// embedded XMP and, for a raw file that will be shown from its preview, why.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "zorva/catalog/model/meta.h"
#include "zorva/catalog/model/shared.h"
#include "zorva/develop/settings/embedded_lens.h"

namespace zorva::engine {

namespace import {

// What tells that a file is still the one that was probed: a reformatted card may hold a new
// file of the same size at the same path, never one of the same time, device and file number.
struct FileFacts {
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

}  // namespace import

struct ProbeInfo {
    catalog::model::Meta meta;
    std::optional<std::pair<double, double>> as_shot_wb;  // kelvin, tint; developable raws only
    // Shared and immutable, as the photo record holds it: the correction is large, rare
    // outside raws, and would otherwise make every probe (a JPEG's too) that much larger.
    std::optional<catalog::model::Shared<develop::settings::EmbeddedLens>> embedded_lens;
    std::string format;  // "JPEG", "DNG", ...
    std::optional<std::string> captured;
    std::optional<std::string> file_date;  // filled by the prober hook
    // The file's facts as the prober hook opened it, before reading it.
    std::optional<import::FileFacts> opened;
    std::optional<std::string> content_hash;
    std::optional<std::string> xmp;
    std::optional<std::string> preview_reason;
    std::uint64_t file_size = 0;
    std::uint32_t width = 0;  // as displayed
    std::uint32_t height = 0;
    bool raw = false;

    ProbeInfo clone() const { return *this; }
};

}  // namespace zorva::engine
