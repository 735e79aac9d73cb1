#pragma once
// A merge of two or more photos into one linear DNG: an HDR merge of one bracket, a
// panorama, or an HDR panorama whose brackets are merged first and then stitched. The job is
// one self-contained value that never touches the session or the catalog, so it runs on any
// thread; it writes no file (storing and importing is Merges::finish).
//
// The pixel work belongs to the merge library, which the job reaches through a table of its
// calls; tests install one of their own.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/merge/frame.h"
#include "zorva/merge/hdr.h"
#include "zorva/merge/pano/stitch.h"
#include "zorva/merge/results.h"

namespace zorva::merge::output {
enum class SampleFormat : std::uint8_t;
}  // namespace zorva::merge::output

namespace zorva::engine::merge {

using zorva::merge::Deghost;
using zorva::merge::Frame;
using zorva::merge::MergeError;
using zorva::merge::Progress;
using zorva::merge::Projection;

using zorva::merge::MergeKind;

using zorva::merge::pano::PanoOptions;
using zorva::merge::pano::PanoResult;

struct MergeOptions {
    MergeKind kind = MergeKind::Hdr;
    bool align = true;
    Deghost deghost = Deghost::None;
    std::uint64_t bracket = 0;  // photos per bracket of an HDR panorama; 0 or 1: detected
    PanoOptions pano;
    friend bool operator==(const MergeOptions&, const MergeOptions&) = default;
};

struct MergeFlags {
    bool auto_settings = true;
    bool stack = false;
    bool show_overlay = false;
    friend bool operator==(const MergeFlags&, const MergeFlags&) = default;
};

// A file's bytes, or the text of why not; callable from several threads at once.
using Reader = std::function<std::expected<std::vector<std::uint8_t>, base::ErrorCause>(const std::string& path)>;

// The merge library's steps.
struct Calls {
    std::function<bool(MergeKind kind)> available;
    // The file's bytes as a frame; with a fit size, one larger on either side is scaled to fit
    // within size × size; with the panorama flag it is turned upright.
    std::function<std::expected<Frame, MergeError>(std::span<const std::uint8_t> bytes,
                                                   std::optional<std::uint64_t> fit, bool panorama)>
        load_frame;
    // The frames are the call's; its progress reports its own fractions 0..1.
    std::function<std::expected<zorva::merge::hdr::HdrResult, MergeError>(
        std::vector<Frame> frames, zorva::merge::hdr::HdrOptions options, const zorva::merge::hdr::Progress& progress)>
        merge_hdr;
    // The frames are the call's; its progress reports (stage, fraction) of its own work.
    std::function<std::expected<PanoResult, MergeError>(std::vector<Frame> frames, const PanoOptions& options,
                                                        const zorva::merge::pano::StageProgress& progress)>
        stitch;
    std::function<std::expected<std::vector<std::uint8_t>, MergeError>(
        const raster::RgbImage& image, const zorva::merge::FrameColor& color, base::Orientation orientation,
        const meta::Metadata& metadata, zorva::merge::output::SampleFormat format,
        std::span<const raw::opcodes::Opcode> opcodes, double exposure_offset)>
        write_dng;

    // The merge library's own table.
    static std::shared_ptr<const Calls> library();
};

using Crop = zorva::merge::CropBox;  // x, y, width, height as fractions

struct MergeOutput {
    std::optional<Crop> crop;  // the stitcher's automatic crop; never for an HDR merge
    std::vector<std::uint8_t> dng;
    std::optional<raster::Rgba8Image> preview;  // a preview job's only
    nlohmann::json report;
};

// The preview size, which bounds the loaded frames and the rendered picture.
inline constexpr std::uint64_t PREVIEW_SIZE = 1024;
// The largest panorama size in megapixels that may be asked for.
inline constexpr double MOST_MEGAPIXELS = 512;
inline constexpr std::string_view NOT_AVAILABLE = "merging is not available yet";
inline constexpr std::string_view SOFTWARE = "Kelvara Zorva Photo Merge";

struct MergeJob {
    std::optional<std::uint64_t> preview;  // none: a real merge
    std::vector<std::pair<catalog::model::PhotoId, std::string>> sources;  // the frame order
    MergeOptions options;
    std::shared_ptr<const Reader> read;
    bool auto_settings = true;
    bool stack = false;
    bool show_overlay = false;
    // None: the merge library's own.
    std::shared_ptr<const Calls> calls;

    // The whole merge; the error text is for the user.
    std::expected<MergeOutput, base::ErrorCause> run(const Progress& progress) const;
    // Every source as a frame, in source order, reporting within [range.first, range.second].
    std::expected<std::vector<Frame>, base::ErrorCause> load(std::pair<float, float> range, const Progress& progress,
                                                        bool panorama) const;
};

// The sources needed: 4 for an HDR panorama, else 2.
std::uint64_t needed(MergeKind kind);

// The bracket size from the frames' exposures: the smallest period from 2 to n / 2 of a
// repeating exposure pattern that spreads more than 0.5 EV; none without one.
std::optional<std::uint64_t> detect_bracket(std::span<const Frame> frames);
std::optional<std::uint64_t> detect_bracket_of(std::span<const std::optional<double>> evs);

// The options with max_megapixels held to what memory allows (never below 40); `budget`
// is the engine's memory budget in bytes.
PanoOptions fit_in_memory(const PanoOptions& options, bool ram_known, std::uint64_t total_ram,
                          std::uint64_t budget, std::uint64_t input_pixels);
// The same with the engine's budget.
PanoOptions fit_in_memory(const PanoOptions& options, bool ram_known, std::uint64_t total_ram,
                          std::uint64_t input_pixels);

// The panorama part of the report.
nlohmann::json pano_info(const PanoResult& result,
                         std::span<const std::pair<catalog::model::PhotoId, std::string>> sources,
                         double asked_megapixels, double used_megapixels);

// The DNG rendered for a preview: fitted within size × size, the whole image with the crop
// as an outline, the ghost mask as a red tint.
std::expected<raster::Rgba8Image, base::ErrorCause> render_preview(std::span<const std::uint8_t> dng,
                                                              std::uint64_t size, bool auto_tone,
                                                              const std::optional<Crop>& crop,
                                                              const raster::Plane* overlay);
// The two drawing steps of the preview, in place.
void tint_overlay(raster::Rgba8Image& picture, const raster::Plane& mask);
void outline_crop(raster::Rgba8Image& picture, const Crop& crop);

// "HDR", "Pano", "HDR-Pano".
std::string_view suffix(MergeKind kind);
// Candidate n (from 1) of the merged file's name beside the first source.
std::string output_name(std::string_view first_source, std::string_view suffix, std::uint64_t n);
// The endless candidates, from 1 on.
std::function<std::optional<std::string>()> output_names(std::string first_source, std::string suffix);

std::string err(const MergeError& error);

// The whole file, or "{path}: {system's text}".
std::expected<std::vector<std::uint8_t>, base::ErrorCause> read_whole_file(const std::string& path);

}  // namespace zorva::engine::merge
