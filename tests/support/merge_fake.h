#pragma once
// A stand-in for the merge steps not built yet around the real ones: frames loaded by the
// merge library from small DNGs described by texts ("ev=-2 w=8 h=6"), an HDR merge that keeps
// the first frame, a stitcher that lays frames side by side, and the library's own linear DNG
// writer. Every call is recorded; the stages report as the real ones.

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "zorva/engine/merge/job.h"
#include "zorva/merge/output.h"
#include "zorva/raw/dngwrite.h"

namespace merge_fake {

namespace em = zorva::engine::merge;
namespace zmg = zorva::merge;

struct Written {
    zorva::base::Orientation orientation = zorva::base::Orientation::Normal;
    zmg::output::SampleFormat format = zmg::output::SampleFormat::Float32;
    zorva::meta::Metadata metadata;
    std::size_t width = 0, height = 0;
};

struct Fake {
    std::mutex lock;
    std::vector<std::size_t> loaded;               // the loaded frames' widths, in load order
    std::vector<std::size_t> hdr_sets;             // frames per HDR merge call
    std::vector<em::PanoOptions> stitched;         // the options each stitch got
    std::optional<Written> written;
    // What the results carry.
    std::optional<zorva::raster::Plane> ghost_mask;
    zorva::base::Orientation hdr_orientation = zorva::base::Orientation::Normal;
    std::optional<zmg::CropBox> crop;
    double native_megapixels = 0;  // 0: the output's own size
    std::vector<std::size_t> kept;  // none: every frame

    std::shared_ptr<const em::Calls> calls();
};

// The bytes of a photo file described by "ev=1.5 w=8 h=6" (every key optional: no exposure,
// 8 × 6): a small linear DNG whose exposure time is 2^ev seconds at ISO 1, so that its frame
// has exactly that exposure. A text holding "damaged" stays as it is, which no decoder reads.
inline std::vector<std::uint8_t> photo_bytes(const std::string& text) {
    if (text.find("damaged") != std::string::npos) return {text.begin(), text.end()};
    std::size_t w = 8, h = 6;
    zorva::meta::Metadata meta;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        const auto eq = word.find('=');
        if (eq == std::string::npos) continue;
        const auto key = word.substr(0, eq);
        const auto value = word.substr(eq + 1);
        if (key == "ev") {
            meta.exposure_time = std::exp2(std::stod(value));
            meta.iso = 1;
        }
        if (key == "w") w = std::stoul(value);
        if (key == "h") h = std::stoul(value);
    }
    std::vector<float> rgb;
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            for (const float v : {0.1f + 0.02f * static_cast<float>(x), 0.2f, 0.05f + 0.03f * static_cast<float>(y)})
                rgb.push_back(v);
    auto dng = zorva::raw::dngwrite::write_rendered_dng(w, h, rgb, zorva::color::REC2020, meta, std::nullopt);
    return dng ? std::move(*dng) : std::vector<std::uint8_t>{};
}

inline std::shared_ptr<const em::Calls> Fake::calls() {
    auto c = std::make_shared<em::Calls>();
    c->available = [](em::MergeKind) { return true; };
    const auto library = em::Calls::library();
    c->load_frame = [this, library](std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> fit,
                                    bool panorama) -> std::expected<zmg::Frame, zmg::MergeError> {
        auto frame = library->load_frame(bytes, fit, panorama);
        if (frame) {
            const std::lock_guard g(lock);
            loaded.push_back(frame->image.width());
        }
        return frame;
    };
    c->merge_hdr = [this](std::vector<zmg::Frame> frames, zmg::hdr::HdrOptions,
                          const zmg::hdr::Progress& progress) -> std::expected<zmg::hdr::HdrResult, zmg::MergeError> {
        hdr_sets.push_back(frames.size());
        if (!(progress("Aligning", 0.5f) && progress("Deghosting", 1.0f)))
            return std::unexpected(zmg::MergeError::cancelled());
        zmg::hdr::HdrResult r;
        r.image = frames[0].image;
        r.orientation = hdr_orientation;
        r.reference = frames.size() / 2;
        for (const auto& f : frames) {
            r.ev.push_back(f.exposure.value_or(0));
            r.alignments.push_back({.model = "homography", .inliers = 120, .rms = 0.25});
        }
        if (ghost_mask) r.ghost_mask = *ghost_mask;
        return r;
    };
    c->stitch = [this](std::vector<zmg::Frame> frames, const em::PanoOptions& options,
                       const zmg::pano::StageProgress& progress) -> std::expected<em::PanoResult, zmg::MergeError> {
        stitched.push_back(options);
        if (!(progress("Finding features", 0.5f) && progress("Blending", 1.0f)))
            return std::unexpected(zmg::MergeError::cancelled());
        std::size_t w = 0, h = 0;
        for (const auto& f : frames) {
            w += f.image.width();
            h = std::max(h, f.image.height());
        }
        em::PanoResult r;
        r.image = zorva::raster::RgbImage::filled(w, h, zorva::raster::Rgb{0.2f, 0.2f, 0.2f});
        r.crop = crop;
        r.projection = zmg::Projection::Cylindrical;
        r.fov = {120, 40};
        r.rms_px = 0.5;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            r.gains.push_back(1.0);
            if (kept.empty()) r.used.push_back(i);
        }
        if (!kept.empty()) r.used = kept;
        r.native_megapixels =
            native_megapixels > 0 ? native_megapixels : static_cast<double>(w) * static_cast<double>(h) / 1e6;
        return r;
    };
    c->write_dng = [this, library](const zorva::raster::RgbImage& image, const zmg::FrameColor& color,
                                   zorva::base::Orientation orientation, const zorva::meta::Metadata& metadata,
                                   zmg::output::SampleFormat format, std::span<const zorva::raw::opcodes::Opcode> opcodes,
                                   double offset) {
        written = Written{orientation, format, metadata, image.width(), image.height()};
        return library->write_dng(image, color, orientation, metadata, format, opcodes, offset);
    };
    return c;
}

// A reader of photo files by path, each made from its text (photo_bytes); a path without a
// text cannot be read.
inline std::shared_ptr<const em::Reader> reader(std::map<std::string, std::string> files) {
    return std::make_shared<const em::Reader>(
        [files = std::move(files)](const std::string& path) -> std::expected<std::vector<std::uint8_t>, zorva::base::ErrorCause> {
            const auto it = files.find(path);
            if (it == files.end())
                return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::NotFound, path + ": No such file or directory"});
            return photo_bytes(it->second);
        });
}

}  // namespace merge_fake
