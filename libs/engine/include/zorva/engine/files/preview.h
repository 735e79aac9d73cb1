#pragma once
// The JPEG (rarely a TIFF) a camera renders into a raw file: when it stands in for sensor data
// that cannot be developed, and how it is found, read (in part when possible) and decoded.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/codecs/decoded.h"
#include "zorva/codecs/error.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/files/read.h"
#include "zorva/raw/error.h"

namespace zorva::engine::files {

using Bytes = std::span<const std::uint8_t>;

// For a raw file whose reading failed: the reason it is shown from its embedded preview, or
// (as the error) the text it is refused with, of the raw decoder's kind.
std::expected<std::string, base::ErrorCause> preview_reason(Bytes file, const raw::RawError& error);
// The refusal of a raw shown from its preview (`reason`) that has no usable one.
std::string without_preview(std::string_view reason);

struct PreviewWindow {
    std::vector<std::uint8_t> header;   // the bytes read from the start of the file
    std::vector<std::uint8_t> preview;  // the preview's own bytes
    std::uint64_t read = 0;             // bytes read in all
    std::uint64_t size = 0;             // the file's length
    bool planned = false;               // found by the read plan rather than the header alone
    std::uint8_t colour = 0;            // 0 sRGB or unstated, 1 Adobe RGB
};

// Reads only what is needed to find the preview: a RAF's header and JPEG, or the ranges the
// raw reader's plan asks for (in at most 8 rounds, never beyond 60 % of the file). None when
// no preview can be found that way; only a file that cannot be read is an error (of the file
// system's kind).
std::expected<std::optional<PreviewWindow>, base::ErrorCause> preview_window(const std::string& path,
                                                                     std::uint64_t limit);

// Every decode here: pixel limit 2^30 and a fit box of the limit on both sides.
codecs::DecodeOptions preview_options(std::uint64_t limit);

// The preview of a whole raw file (the smallest covering `limit`, or the main one), decoded
// in its colour space. A TIFF-based raw without a preview is its own picture.
std::optional<codecs::Decoded> decode_raw_preview(Bytes file, const codecs::DecodeOptions& options, bool covering,
                                                  std::uint64_t limit);

// The preview as 8-bit sRGB, fitted (box) and turned upright.
std::optional<raster::Rgba8Image> embedded_preview_srgb(Bytes file, std::uint64_t limit);

// The main preview as the photo's linear Rec. 2020 source (Lanczos-3 fit), with the facts of
// a rendered picture.
std::optional<Loaded> load_embedded_preview(Bytes file, std::uint64_t limit);

// The quick-preview hook: books twice the file's length at the general gate (waiting only
// on background threads), reads what it needs, falls back to the whole file.
std::shared_ptr<const PreviewLoader> fs_preview_loader();

// The preview picture from `window`, or none when it does not decode.
std::optional<raster::Rgba8Image> decode_window(const PreviewWindow& window, std::uint64_t limit);

}  // namespace zorva::engine::files
