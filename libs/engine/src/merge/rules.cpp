// The merge job's rules that stand alone: bracket detection, the memory fit, the panorama
// report, the output names, the default file reader and the library's call table.

#include <algorithm>
#include <cmath>
#include <filesystem>


#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/engine/develop/camera_preview.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/merge/job.h"
#include "zorva/merge/output.h"
#include "zorva/raw/raw_image.h"

namespace zorva::engine::merge {
namespace {

// The limit never falls below this for lack of memory, even when the estimate comes out lower or
// negative.
constexpr double FLOOR_MEGAPIXELS = 40;
constexpr double UNKNOWN_RAM_USABLE = 6442450944.0;  // 6 GiB

// A raw frame without a matrix of its own takes its camera look as colour data.
std::optional<raw::ColorData> starting_colour_of(raw::RawImage& image, std::span<const std::uint8_t> bytes) {
    return camera_preview::starting_colour_tags(image, bytes);
}

}  // namespace

// Finds the smallest group size k at which the exposures repeat and differ within the group. For
// 0, -2, 2, 0, -2, 2 a k of 2 fails, as 2 is not near 0, and 3 is returned. A single missing
// exposure means no answer.
std::optional<std::uint64_t> detect_bracket_of(std::span<const std::optional<double>> evs) {
    const std::size_t n = evs.size();
    if (n < 4) return std::nullopt;
    for (const auto& ev : evs)
        if (!ev) return std::nullopt;
    // Stopping at n / 2 ensures at least two groups, as a panorama needs two positions.
    for (std::size_t k = 2; k <= n / 2; ++k) {
        if (n % k != 0) continue;
        bool periodic = true;
        // Compares each photo with its counterpart in the first group; differences under 0.2 count
        // as equal.
        for (std::size_t i = k; i < n && periodic; ++i) periodic = std::abs(*evs[i] - *evs[i % k]) < 0.2;
        if (!periodic) continue;
        bool spread = false;
        // Without this, a plain panorama shot at one exposure would pass as brackets of 2.
        for (std::size_t i = 1; i < k && !spread; ++i) spread = std::abs(*evs[i] - *evs[0]) > 0.5;
        if (spread) return k;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> detect_bracket(std::span<const Frame> frames) {
    std::vector<std::optional<double>> evs;
    evs.reserve(frames.size());
    for (const auto& f : frames) evs.push_back(f.exposure);
    return detect_bracket_of(evs);
}

// Caps the output size by estimated memory. With 16e9 bytes of RAM, a budget of 1.5e9 and 200
// megapixels of input, 10.5e9 bytes are usable; the two estimates give 225 and about 154
// megapixels, and the smaller one becomes the cap.
PanoOptions fit_in_memory(const PanoOptions& options, bool ram_known, std::uint64_t total_ram, std::uint64_t budget,
                          std::uint64_t input_pixels) {
    const double whole = ram_known ? static_cast<double>(total_ram) * 0.75 : UNKNOWN_RAM_USABLE;
    // A budget larger than the usable share leaves 0 instead of a negative amount.
    const double usable = std::max(0.0, whole - static_cast<double>(budget));
    const double pixels = static_cast<double>(input_pixels);
    // Inputs at 12 bytes a pixel; each output pixel 36 bytes beside them, or 68 of the whole.
    const double cap = std::max(FLOOR_MEGAPIXELS, std::min((usable - 12.0 * pixels) / 36.0, usable / 68.0) / 1e6);
    PanoOptions out = options;
    // std::min would return a NaN given as its first argument, so that case takes the cap
    // directly.
    out.max_megapixels = std::isnan(options.max_megapixels) ? cap : std::min(options.max_megapixels, cap);
    return out;
}

// Supplies the engine's current budget; the overload above depends on its arguments alone.
PanoOptions fit_in_memory(const PanoOptions& options, bool ram_known, std::uint64_t total_ram,
                          std::uint64_t input_pixels) {
    return fit_in_memory(options, ram_known, total_ram, memory::budget(), input_pixels);
}

// Describes a stitched panorama as JSON and says what held its size down. It reads the image's
// dimensions, so it must be called before the image is moved out of result.
nlohmann::json pano_info(const PanoResult& result,
                         std::span<const std::pair<catalog::model::PhotoId, std::string>> sources,
                         double asked_megapixels, double used_megapixels) {
    nlohmann::json out = nlohmann::json::object();
    out["projection"] = std::string(zorva::merge::name(result.projection));
    auto used = nlohmann::json::array();
    // Indices are taken as positions in sources, and one beyond the end is left out. A caller that
    // stitched merged sets has to replace this list.
    for (const auto index : result.used)
        if (index < sources.size()) used.push_back(sources[index].first.value);
    out["used"] = std::move(used);
    out["fov"] = {result.fov[0], result.fov[1]};
    out["rmsPx"] = result.rms_px;
    out["gains"] = result.gains;
    out["crop"] = result.crop ? nlohmann::json{(*result.crop)[0], (*result.crop)[1], (*result.crop)[2], (*result.crop)[3]}
                              : nlohmann::json(nullptr);
    const double megapixels =
        static_cast<double>(result.image.width()) * static_cast<double>(result.image.height()) / 1e6;
    const double native = result.native_megapixels;
    out["megapixels"] = megapixels;
    out["nativeMegapixels"] = native;
    nlohmann::json limit = nullptr;
    // Up to 2% below native size counts as full size, and limit stays null.
    if (megapixels < 0.98 * native) {
        const double a = asked_megapixels, u = used_megapixels;
        // Memory is named only if fitting lowered the request and the result mattered: asked 100,
        // fitted 60 and native 150 give "memory".
        if (u < a && u < native)
            limit = "memory";
        else if (a < MOST_MEGAPIXELS && a < native)
            limit = "asked";
        else
            limit = "size";
    }
    out["limit"] = std::move(limit);
    return out;
}

std::string_view suffix(MergeKind kind) {
    switch (kind) {
        case MergeKind::Panorama: return "Pano";
        case MergeKind::HdrPanorama: return "HDR-Pano";
        case MergeKind::Hdr: break;
    }
    // Reached for Hdr and for any value outside the enum.
    return "HDR";
}

// Places the name in the first source's folder: "a/shot.raw" with "Pano" gives "a/shot-Pano.dng"
// for n of 0 or 1, and "a/shot-Pano-2.dng" for 2.
std::string output_name(std::string_view first_source, std::string_view suffix, std::uint64_t n) {
    const std::filesystem::path first{std::string(first_source)};
    std::string stem = base::to_valid_utf8(first.stem().string());
    if (stem.empty()) stem = "Merge";
    const auto name = n <= 1 ? fmt::format("{}-{}.dng", stem, suffix) : fmt::format("{}-{}-{}.dng", stem, suffix, n);
    return (first.parent_path() / name).string();
}

// Each call returns the next candidate, beginning with the unnumbered name, and there is no last
// one. The counter lives in the closure, so a copy of the function counts on separately.
std::function<std::optional<std::string>()> output_names(std::string first_source, std::string suffix) {
    return [first = std::move(first_source), suffix = std::move(suffix), n = std::uint64_t{0}]() mutable {
        return std::optional<std::string>(output_name(first, suffix, ++n));
    };
}

std::string err(const MergeError& error) { return error.message(); }

std::expected<std::vector<std::uint8_t>, base::ErrorCause> read_whole_file(const std::string& path) {
    auto bytes = files::read_file(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return std::move(*bytes);
}

// The table is built on the first call, which C++ makes safe across threads, and then shared. The
// static keeps it alive, so a reference to it outlasts the returned pointer.
std::shared_ptr<const Calls> Calls::library() {
    static const auto TABLE = [] {
        auto calls = std::make_shared<Calls>();
        calls->available = [](MergeKind kind) { return zorva::merge::available(kind); };
        calls->load_frame = [](std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> fit, bool panorama) {
            return zorva::merge::frame::load_frame_with(bytes, fit, panorama, starting_colour_of);
        };
        calls->merge_hdr = zorva::merge::hdr::merge_hdr;
        calls->stitch = zorva::merge::pano::stitch;
        calls->write_dng = zorva::merge::output::write_linear_dng;
        return std::shared_ptr<const Calls>(std::move(calls));
    }();
    return TABLE;
}

}  // namespace zorva::engine::merge
