#pragma once
// The loaded SAM 3 model: the image backbone is built when loading, the text path (detector
// and tokenizer) and the click path (tracker neck and tracker) on their first request, all
// from the still-open weights file. A photo is encoded once; every later prompt on it reuses
// the encoding, and each path's image features are computed at most once per encoding.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/segment/detector.h"
#include "zorva/segment/error.h"
#include "zorva/segment/neck.h"
#include "zorva/segment/tokenizer.h"
#include "zorva/segment/tracker.h"
#include "zorva/segment/vit.h"

namespace zorva::segment {

// Sizes of every network; the default is the model's, tests scale them down.
struct Sam3Config {
    vit::Config vit;
    detector::Config detector;
    neck::Config tracker_neck;
    tracker::Config tracker;
    // The network input's side.
    std::size_t side() const noexcept { return vit.patch * vit.grid; }
};

// One encoded photo, passed back for every prompt on it; its feature slots only fill.
struct Encoded {
    tensor::Tensor backbone;  // (1, width, grid, grid)
    std::optional<detector::Features> detector_features;
    std::optional<tracker::Features> tracker_features;
};

// Mask logits, row by row, and the mask's score.
using Segmentation = std::pair<std::vector<float>, float>;

class Sam3 {
public:
    // On the GPU device when one can be had (the context's adapter rule and switches, read
    // from the environment), else on the CPU, silently.
    static std::expected<Sam3, Error> load(const std::filesystem::path& folder, const Sam3Config& config = {});
    static std::expected<Sam3, Error> load_on(const std::filesystem::path& folder, tensor::Device device,
                                              const Sam3Config& config = {});
    // Over another weight source (the folder still gives the tokenizer's files).
    static std::expected<Sam3, Error> with_source(const std::filesystem::path& folder,
                                                  std::shared_ptr<const tensor::WeightSource> source,
                                                  tensor::Device device, const Sam3Config& config = {});

    // A root weight view over the model's weights.
    tensor::WeightView vb() const;

    // Packed 8-bit RGB rows of any size.
    std::expected<Encoded, Error> encode(std::span<const std::uint8_t> pixels, std::uint64_t width,
                                         std::uint64_t height) const;
    // The network input (1, 3, side, side).
    std::expected<Encoded, Error> encode_pixels(const tensor::Tensor& pixels) const;

    // Nothing when no detection passes `threshold`.
    std::expected<std::optional<Segmentation>, Error> segment_text(Encoded& encoded, std::string_view text,
                                                                   float threshold);
    std::expected<void, Error> prepare_clicks(Encoded& encoded);
    // The chosen mask's logits and its IoU times the object's probability.
    std::expected<Segmentation, Error> segment_clicks(Encoded& encoded, std::span<const tracker::Click> clicks);

    // The lazy loads; what loaded before a failure stays loaded.
    std::expected<void, Error> detector_parts();
    std::expected<void, Error> tracker_parts();

    const Sam3Config& config() const noexcept { return config_; }
    const tensor::Device& device() const noexcept { return device_; }
    // Whether a request failed because the GPU device did (lost, out of memory): what it
    // holds is in doubt, so the owner loads the model again for the next request.
    bool device_failed() const noexcept { return device_failed_; }
    // Whether that failure was the device running out of memory: the model does not fit there,
    // and loading it on the same device again would fail the same way.
    bool out_of_memory() const noexcept { return out_of_memory_; }

    bool text_ready() const noexcept { return detector_.has_value() && tokenizer_.has_value(); }
    bool clicks_ready() const noexcept { return tracker_neck_.has_value() && tracker_.has_value(); }

private:
    Sam3(Sam3Config config, tensor::Device device, vit::Vit backbone, std::filesystem::path folder,
         std::shared_ptr<const tensor::WeightSource> source);
    // The request's result, or the device's failure during it.
    template <class T>
    std::expected<T, Error> settled(std::expected<T, Error> result) const;

    Sam3Config config_;
    tensor::Device device_;
    vit::Vit backbone_;
    std::filesystem::path folder_;
    std::shared_ptr<const tensor::WeightSource> source_;
    std::optional<detector::Detector> detector_;
    std::optional<tokenizer::Tokenizer> tokenizer_;
    std::optional<neck::Neck> tracker_neck_;
    std::optional<tracker::Tracker> tracker_;
    // Set by const requests (encoding) too: one thread owns the model.
    mutable bool device_failed_ = false;
    mutable bool out_of_memory_ = false;
};

}  // namespace zorva::segment
