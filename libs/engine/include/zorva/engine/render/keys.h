#pragma once
// The keys under which rendered pictures are found again: the text that names a photo's
// pixels, the 64-bit job key (equal keys mean the same picture) and the preview-cache keys.
// Every key ends with the camera-profile key, so that new profiles render anew; the settings
// hash a key takes has the content of the LUT profile they name folded in (`look_hash`).

#include <cstdint>
#include <string>
#include <string_view>

#include "zorva/catalog/model/photo.h"
#include "zorva/engine/render/decoded_source.h"
#include "zorva/preview/hash.h"

namespace zorva::engine::render_keys {

// The photo's content hash; else "file:{path}:{size}"; else "demo:{scene}".
std::string source_text(const catalog::model::Photo& photo);
// The same with `file_size` in place of the recorded size (the size on disk, say).
std::string source_text(const catalog::model::Photo& photo, std::uint64_t file_size);
preview::Hash128 source_key(std::string_view source_text);

// The source size a render needs for its long edge: thumbnail below 521, preview below 2561.
Level level_for(std::uint64_t long_edge);
// The long edge of the whole photo that a `width` × `height` render of it (cropped or not)
// needs; the crop is normalised.
std::uint64_t source_long_edge(std::uint64_t width, std::uint64_t height, std::uint32_t photo_width,
                               std::uint32_t photo_height, bool cropped, double crop_left, double crop_top,
                               double crop_right, double crop_bottom);

// The settings hash with the content hash of the LUT profile the settings name (0: none,
// the hash as it is), so that a table replaced under the same name renders anew.
std::uint64_t look_hash(std::uint64_t settings_hash, std::uint64_t lut_hash);

struct JobKeyParts {
    std::uint64_t settings_hash = 0;
    std::uint64_t denoise_salt = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool cropped = false;
    catalog::model::PhotoId photo;
    Level level = Level::Thumbnail;
    preview::Hash128 source_key;
};
std::uint64_t job_key(const JobKeyParts& parts);

// The salt is fed only when it is not 0.
preview::Hash128 thumbnail_key(std::string_view source_text, std::uint64_t settings_hash, std::uint64_t size,
                               std::uint64_t denoise_salt);
// No size and no salt: one entry serves the loupe at any size.
preview::Hash128 view_key(std::string_view source_text, std::uint64_t settings_hash, bool cropped);
preview::Hash128 variant_key(std::string_view source_text, std::uint64_t settings_hash, std::uint64_t size);
std::uint64_t quick_key(std::string_view source_text, std::uint64_t settings_hash, bool cropped);
std::uint64_t region_key(std::uint64_t job_key, std::uint64_t x, std::uint64_t y, std::uint64_t width,
                         std::uint64_t height);

}  // namespace zorva::engine::render_keys
