/*
 * Derives the identities under which pictures are cached and jobs are told apart, and the source
 * level a request needs. A photo is first reduced to a text, which is hashed with the look, the
 * size or the crop flag into a key. Word tags separate most key kinds, and keys for stored
 * pictures also pass through close. Changing the order or the set of hashed fields changes the
 * resulting keys.
 */
#include "zorva/engine/render/keys.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "zorva/engine/develop/camera_profiles.h"

namespace zorva::engine::render_keys {

namespace {

using preview::hash::Hasher128;

// Marks the end of the picture-defining fields, before the camera-profile key.
constexpr std::uint64_t KEY_END = 65;

// Mixes in the camera-profile key, so entries made under a different one no longer match.
Hasher128& close(Hasher128& h) { return h.u64(KEY_END).u64(camera_profiles::cache_key()); }

}  // namespace

std::string source_text(const catalog::model::Photo& photo) { return source_text(photo, photo.file_size); }

// A content hash wins, so a moved file keeps its keys. Without one, path and size stand in, and a
// changed size gives new keys. A source that is neither file nor demo makes std::get throw.
std::string source_text(const catalog::model::Photo& photo, std::uint64_t file_size) {
    if (photo.content_hash) return *photo.content_hash;
    if (const auto* file = photo.source.as_file()) return fmt::format("file:{}:{}", file->path, file_size);
    return fmt::format("demo:{}", std::get<catalog::model::Source::Demo>(photo.source.value).scene);
}

preview::Hash128 source_key(std::string_view text) { return Hasher128().str(text).finish(); }

// The limits are exclusive: 520 is Thumbnail, 521 and 2560 are Preview, 2561 is Full.
Level level_for(std::uint64_t long_edge) {
    if (long_edge < 521) return Level::Thumbnail;
    if (long_edge < 2561) return Level::Preview;
    return Level::Full;
}

std::uint64_t source_long_edge(std::uint64_t width, std::uint64_t height, std::uint32_t photo_width,
                               std::uint32_t photo_height, bool cropped, double crop_left, double crop_top,
                               double crop_right, double crop_bottom) {
    const std::uint64_t asked = std::max(width, height);
    const double w = std::max<std::uint32_t>(photo_width, 1);
    const double h = std::max<std::uint32_t>(photo_height, 1);
    const double shown = cropped ? std::max((crop_right - crop_left) * w, (crop_bottom - crop_top) * h) : std::max(w, h);
    // Written as a negated comparison so that NaN is caught too; an empty or inverted crop falls
    // back to the asked size.
    if (!(shown >= 1.0) || !std::isfinite(shown)) return asked;
    // For a 6000 by 4000 photo cropped to its middle half, shown is 3000; asking for 1500 gives
    // 6000 * 1500 / 3000 = 3000, which needs Full.
    const double edge = std::max(w, h) * static_cast<double>(asked) / shown;
    if (!std::isfinite(edge)) return asked;
    constexpr double CEILING = 9223372036854775808.0;  // 2^63
    return static_cast<std::uint64_t>(std::min(edge, CEILING));
}

std::uint64_t look_hash(std::uint64_t settings_hash, std::uint64_t lut_hash) {
    // Zero stands for no LUT and leaves the settings hash as it is.
    if (lut_hash == 0) return settings_hash;
    return Hasher128().u64(settings_hash).str("lut").u64(lut_hash).finish().words[0];
}

std::uint64_t job_key(const JobKeyParts& p) {
    // For sides below 2^20, height fills bits 20 to 39 and width bits 40 to 59, so 1024 by 512 and
    // 512 by 1024 differ, and bit 0 is free for the crop flag.
    const std::uint64_t size = ((p.height << 20) ^ (p.width << 40)) | std::uint64_t{p.cropped};
    return p.settings_hash ^ p.denoise_salt ^ size ^ (p.photo.value * 0x9E3779B97F4A7C15ULL) ^
           (std::uint64_t{static_cast<std::uint8_t>(p.level)} << 60) ^ std::rotl(p.source_key.words[0], 17);
}

preview::Hash128 thumbnail_key(std::string_view text, std::uint64_t settings_hash, std::uint64_t size,
                               std::uint64_t denoise_salt) {
    Hasher128 h;
    close(h.str(text).u64(settings_hash).u64(size));
    // Added only when set, so a zero salt leaves the key as if there were none.
    if (denoise_salt != 0) h.u64(denoise_salt);
    return h.finish();
}

preview::Hash128 view_key(std::string_view text, std::uint64_t settings_hash, bool cropped) {
    Hasher128 h;
    return close(h.str(text).str("view").u64(settings_hash).u64(cropped ? 1 : 0)).finish();
}

preview::Hash128 variant_key(std::string_view text, std::uint64_t settings_hash, std::uint64_t size) {
    Hasher128 h;
    return close(h.str(text).str("variant").u64(settings_hash).u64(size)).finish();
}

std::uint64_t quick_key(std::string_view text, std::uint64_t settings_hash, bool cropped) {
    return Hasher128().str(text).str("quick").u64(settings_hash).u64(cropped ? 1 : 0).finish().words[0];
}

std::uint64_t region_key(std::uint64_t job_key, std::uint64_t x, std::uint64_t y, std::uint64_t width,
                         std::uint64_t height) {
    return Hasher128().u64(job_key).str("window").u64(x).u64(y).u64(width).u64(height).finish().words[0];
}

}  // namespace zorva::engine::render_keys
