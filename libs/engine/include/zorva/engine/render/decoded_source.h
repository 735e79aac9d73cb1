#pragma once
// A photo's pixels at one size, as the media cache keeps them and render jobs read them:
// shared, read-only once built, so a source evicted from the cache stays valid for the jobs
// that still hold it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "zorva/pipeline/source.h"
#include "zorva/pipeline/tone.h"
#include "zorva/raster/image.h"

namespace zorva::engine {

// Which size of a photo a source is: a thumbnail (512 px), a preview (2560 px) or full size.
enum class Level : std::uint8_t { Thumbnail = 0, Preview = 1, Full = 2 };

// The AI-denoised picture of a source, of the same size, and the one blend of it last made.
struct Twin {
    std::shared_ptr<const raster::RgbImage> picture;
    std::mutex lock;
    // The last blend, keyed by its amount in thousandths (1 … 999).
    std::uint32_t memo_key = 0;
    std::shared_ptr<const raster::RgbImage> memo;
};

struct DecodedSource {
    // None for demo scenes and smart previews, which carry no facts of their own.
    std::optional<pipeline::SourceInfo> info;
    // Linear Rec. 2020.
    std::shared_ptr<const raster::RgbImage> picture;
    std::shared_ptr<Twin> twin;
    // A smart preview brings the camera tone of the raw it was made from this way.
    std::optional<pipeline::tone::CameraTone> camera_tone;

    // What the source weighs against the cache budget, from its sizes alone.
    std::size_t cost() const;

    // The facts to render with, given those built from the photo's record: the source's own
    // where it has them (with the record's full-size side when the loader left it empty),
    // else the record's with the source's camera tone.
    pipeline::SourceInfo info_or(pipeline::SourceInfo fallback) const;

    // The picture to render at a denoise amount: the plain one, the denoised twin (amount 1
    // or more), or a blend of both memoised by the amount in thousandths. Any thread.
    std::shared_ptr<const raster::RgbImage> image_for(double amount) const;
};

}  // namespace zorva::engine
