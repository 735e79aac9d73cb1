#pragma once
// One photo file's bytes turned into a linear Rec. 2020 picture ready for the render pipeline,
// with the facts about the source the pipeline needs. Rendered files are decoded, converted
// and fitted; raw files are developed (binned when wanted small), their highlights rebuilt,
// their camera colour applied, and their mattes, local tone and lens data gathered. Runs on
// worker threads; touches no session.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "zorva/color/matrix.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/files/look_memo.h"

namespace zorva::raw {
struct RawImage;
struct RawInfo;
}  // namespace zorva::raw
namespace zorva::pipeline::masks {
class Mattes;
}

namespace zorva::engine::files {

// The whole file, owned (released as soon as it is no longer needed) or borrowed.
using FileBytes = std::variant<std::vector<std::uint8_t>, std::span<const std::uint8_t>>;

// The largest pixel count a rendered file may decode to.
inline constexpr std::uint64_t DECODE_PIXEL_LIMIT = std::uint64_t{1} << 30;

// `max_side` is the longest side wanted (FULL_SIZE for all of it); a twin is produced only
// with a spec whose denoised picture is current. With `recall`, a raw's starting colour is
// taken from its memo when kept there, else fitted and kept.
std::expected<LoadedPair, base::ErrorCause> load_bytes_now(FileBytes bytes, std::uint64_t max_side,
                                                      const DenoiseSpec* spec, const LookRecall* recall = nullptr);

// load_bytes_now on the data-parallel pool, without a twin.
std::expected<Loaded, base::ErrorCause> load_bytes(std::span<const std::uint8_t> bytes, std::uint64_t max_side);
std::expected<Loaded, base::ErrorCause> load_vec(std::vector<std::uint8_t> bytes, std::uint64_t max_side,
                                                 const LookRecall* recall = nullptr);
std::expected<LoadedPair, base::ErrorCause> load_vec_pair(std::vector<std::uint8_t> bytes, std::uint64_t max_side,
                                                     const DenoiseSpec& spec, const LookRecall* recall = nullptr);

// The factor a raw is binned by for a picture of max_side, none for a full develop.
std::optional<std::size_t> bin_factor(const raw::RawImage& raw, std::uint64_t max_side);

// The camera white that the camera-to-working matrix maps to neutral, per camera channel;
// (1, 1, 1) when it cannot be found safely.
std::array<float, 3> clipped_white(const color::Mat3& m);

// The DNG's semantic mattes (Apple's photo namespace), developed to the picture and turned
// upright: a sky matte always, others only when they hold something.
std::shared_ptr<const pipeline::masks::Mattes> dng_mattes(std::span<const std::uint8_t> bytes,
                                                          const raw::RawInfo& info);

// The URN prefix of the semantic mattes that are read.
inline constexpr std::string_view MATTE_PREFIX = "urn:com:apple:photo:";

}  // namespace zorva::engine::files
