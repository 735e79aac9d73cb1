/*
 * Turns short texts into frames and cheap merge results, so that a merge job can run without
 * decoding or merging real photos. A reader hands out a text's bytes by path, load_frame parses
 * them into a frame, merge_hdr or stitch builds a result from the frames, and write_dng encodes
 * the image and remembers its arguments. The callbacks share one Fake: a test sets its result
 * fields before the run and reads its records afterwards. They hold a plain pointer to it, so the
 * Fake must outlive each table that calls() returns.
 */
#pragma once
// A stand-in for the merge library: frames read from the file's text ("ev=-2 w=8 h=6"), an
// HDR merge that keeps the first frame, a stitcher that lays frames side by side, and a
// DNG writer over raw::dngwrite. Every call is recorded; the stages report as the real ones.

#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "zorva/engine/merge/job.h"
#include "zorva/raw/dngwrite.h"

namespace merge_fake {

namespace em = zorva::engine::merge;
namespace zmg = zorva::merge;

// The arguments of a DNG write, with the image's size in place of its pixels.
struct Written {
    zorva::base::Orientation orientation = zorva::base::Orientation::Normal;
    zmg::SampleFormat format = zmg::SampleFormat::Float32;
    zorva::meta::Metadata metadata;
    std::size_t width = 0, height = 0;
};

struct Fake {
    // Guards `loaded` alone, as loads may overlap. The other records are written without it, so
    // merges, stitches and writes must come one at a time.
    std::mutex lock;
    std::vector<std::string> loaded;               // the files' texts, in load order
    std::vector<std::size_t> hdr_sets;             // frames per HDR merge call
    std::vector<em::PanoOptions> stitched;         // the options each stitch got
    // Holds the last write; empty means that the run never reached write_dng.
    std::optional<Written> written;
    // What the results carry.
    std::optional<zorva::raster::Plane> ghost_mask;
    // Goes into HDR results only; stitch sets no orientation.
    zorva::base::Orientation hdr_orientation = zorva::base::Orientation::Normal;
    std::optional<zmg::CropBox> crop;
    double native_megapixels = 0;  // 0: the output's own size
    // Indices into the stitched frames, passed on unchecked, so a test may name one beyond the
    // last frame.
    std::vector<std::uint64_t> kept;  // none: every frame

    std::shared_ptr<const em::Calls> calls();
};

// "ev=1.5 w=8 h=6" (every key optional: no ev, 8 × 6).
inline zmg::Frame frame_of(const std::string& text) {
    zmg::Frame f;
    std::size_t w = 8, h = 6;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        // A word without '=' is skipped and an unknown key has no effect, but a value that is no
        // number makes stod or stoul throw.
        const auto eq = word.find('=');
        if (eq == std::string::npos) continue;
        const auto key = word.substr(0, eq);
        const auto value = word.substr(eq + 1);
        if (key == "ev") f.ev = std::stod(value);
        if (key == "w") w = std::stoul(value);
        if (key == "h") h = std::stoul(value);
    }
    // Red grows with x and blue with y, so pixels differ by place: (2, 1) is about 0.14, 0.2,
    // 0.08.
    f.image = zorva::raster::RgbImage::from_fn(w, h, [](std::size_t x, std::size_t y) {
        return zorva::raster::Rgb{0.1f + 0.02f * static_cast<float>(x), 0.2f, 0.05f + 0.03f * static_cast<float>(y)};
    });
    return f;
}

// Two stage reports as the library's steps make them; false when told to stop.
inline bool stages(const zmg::Progress& progress, std::string_view first, std::string_view second) {
    // The && matters: a stop at the first report keeps the second from being made.
    return progress(0.5f, first) && progress(1.0f, second);
}

inline std::shared_ptr<const em::Calls> Fake::calls() {
    auto c = std::make_shared<em::Calls>();
    c->available = [] { return true; };
    c->load_frame = [this](std::span<const std::uint8_t> bytes, std::optional<std::uint64_t>,
                           bool) -> std::expected<zmg::Frame, zmg::MergeError> {
        const std::string text(bytes.begin(), bytes.end());
        // Refused before it is recorded, so `loaded` counts only the texts that became frames.
        if (text.find("damaged") != std::string::npos) return std::unexpected(zmg::MergeError::plain("damaged file"));
        {
            const std::lock_guard g(lock);
            loaded.push_back(text);
        }
        return frame_of(text);
    };
    c->merge_hdr = [this](std::span<const zmg::Frame> frames, bool, zmg::Deghost,
                          const zmg::Progress& progress) -> std::expected<zmg::HdrResult, zmg::MergeError> {
        // Recorded before the first report, so a merge that is then stopped still counts.
        hdr_sets.push_back(frames.size());
        if (!stages(progress, "Aligning", "Deghosting")) return std::unexpected(zmg::MergeError::cancelled());
        zmg::HdrResult r;
        r.image = frames[0].image;
        r.orientation = hdr_orientation;
        // A zero-based index: 1 for two or three frames, 2 for four.
        r.reference = frames.size() / 2;
        for (const auto& f : frames) {
            r.ev.push_back(f.ev.value_or(0));
            r.alignment.push_back({"homography", 120, 0.25});
        }
        r.ghost_mask = ghost_mask;
        return r;
    };
    c->stitch = [this](std::span<const zmg::Frame> frames, const em::PanoOptions& options,
                       const zmg::Progress& progress) -> std::expected<zmg::PanoResult, zmg::MergeError> {
        stitched.push_back(options);
        if (!stages(progress, "Finding features", "Blending")) return std::unexpected(zmg::MergeError::cancelled());
        std::size_t w = 0, h = 0;
        for (const auto& f : frames) {
            // Widths add up and the tallest frame sets the height: three 8 × 6 frames make 24 × 6.
            // Tests read the number of stitched frames from this width.
            w += f.image.width();
            h = std::max(h, f.image.height());
        }
        zmg::PanoResult r;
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
    c->write_dng = [this](const zorva::raster::RgbImage& image, const zmg::FrameColor& color,
                          zorva::base::Orientation orientation, const zorva::meta::Metadata& metadata,
                          zmg::SampleFormat format, std::span<const std::uint8_t>,
                          double) -> std::expected<std::vector<std::uint8_t>, zmg::MergeError> {
        // Recorded before encoding, so it is set even if the encoder then fails.
        written = Written{orientation, format, metadata, image.width(), image.height()};
        std::vector<float> rgb;
        rgb.reserve(image.width() * image.height() * 3);
        for (const auto& p : image.pixels()) {
            rgb.push_back(p.r);
            rgb.push_back(p.g);
            rgb.push_back(p.b);
        }
        auto dng = zorva::raw::dngwrite::write_rendered_dng(image.width(), image.height(), rgb, color.space, metadata,
                                                            std::nullopt);
        if (!dng) return std::unexpected(zmg::MergeError(zmg::MergeError::WriteResult{dng.error().message()}));
        // Moves the bytes out of the encoder's result; returning *dng alone would copy them.
        return std::move(*dng);
    };
    return c;
}

// A reader of texts by path; a path without a text cannot be read.
inline std::shared_ptr<const em::Reader> reader(std::map<std::string, std::string> files) {
    // The reader owns its map, so changing the caller's map later has no effect on it; a test that
    // edits its files must make a new reader.
    return std::make_shared<const em::Reader>(
        [files = std::move(files)](const std::string& path) -> std::expected<std::vector<std::uint8_t>, std::string> {
            const auto it = files.find(path);
            if (it == files.end()) return std::unexpected(path + ": No such file or directory");
            return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
        });
}

}  // namespace merge_fake
