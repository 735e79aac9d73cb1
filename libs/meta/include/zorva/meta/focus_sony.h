#pragma once
// The focus point recorded in the maker notes of the Sony models on a fixed list: the
// focus location, frame size, focus mode, area setting, area used and tracking mode.
// Every failed step gives no point, never an error.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorva/geom/orientation.h"
#include "zorva/meta/focus.h"
#include "zorva/tiff/tiff.h"

namespace zorva::meta::focus {

// The models whose maker notes are decoded, in this order.
inline constexpr std::string_view SPECIAL_MODELS[] = {"ILCE-1", "ILCE-7SM3"};

// `bytes` is the TIFF stream the `Tiff` was parsed from (entry offsets count from its start).
std::optional<FocusPoint> read(std::span<const std::uint8_t> bytes, const tiff::Tiff& t,
                               const std::optional<std::string>& make, const std::optional<std::string>& model,
                               std::optional<geom::Orientation> orientation);
std::optional<FocusPoint> sony(const tiff::Ifd& note, bool big_endian, geom::Orientation orientation);

// The tag's first value when it is below 256.
std::optional<std::uint8_t> byte(const tiff::Ifd& note, std::uint16_t tag);

// "SONY ILCE-7SM3": a Sony make followed by a listed model as the last word.
bool camera_supported(std::string_view camera);
// "sony-v1:ILCE-1,ILCE-7SM3": kept with scan results so that a new decoder or list rescans.
std::string decoder_tag();

std::optional<std::string_view> focus_mode_name(std::uint8_t code);
std::optional<std::string_view> area_setting_name(std::uint8_t code);
std::optional<std::string_view> area_used_name(std::uint8_t code);

}  // namespace zorva::meta::focus
