// The model object: loading, encoding and the two prompt paths with their lazy loads.

#include "zorva/segment/sam3.h"

#include <cmath>

#include "zorva/segment/mask.h"
#include "zorva/segment/model_dir.h"
#include "zorva/segment/weights.h"
#include "zorva/tensor/gpu.h"

namespace zorva::segment {

// Holds a segmentation model whose image backbone is built at once, while the detector with its
// tokenizer and the tracker with its neck are built on first use from the kept weight source. An
// image is encoded once into backbone features; text and click prompts then add their own features
// to that encoded object and reuse them on later prompts. Results of the heavy steps pass through
// one check that turns a pending GPU error into a returned error and records it in the model.
Sam3::Sam3(Sam3Config config, tensor::Device device, vit::Vit backbone, std::filesystem::path folder,
           std::shared_ptr<const tensor::WeightSource> source)
    : config_(std::move(config)),
      device_(device),
      backbone_(std::move(backbone)),
      folder_(std::move(folder)),
      source_(std::move(source)) {}

std::expected<Sam3, Error> Sam3::load(const std::filesystem::path& folder, const Sam3Config& config) {
    if (auto gpu = tensor::gpu_device()) {
        // An ordinary failure on the GPU, such as missing files, is returned as it is. Only a
        // device error leads to a second load, from the start, on the CPU.
        auto on_gpu = load_on(folder, *gpu, config);
        // A device that cannot hold the backbone is as good as none.
        if (!tensor::take_device_error()) return on_gpu;
    }
    return load_on(folder, tensor::Device::cpu(), config);
}

template <class T>
std::expected<T, Error> Sam3::settled(std::expected<T, Error> result) const {
    // On a GPU a step can look successful while a device error is pending, so a good result is
    // checked as well. On the CPU the result passes through untouched.
    if (!device_.is_gpu()) return result;
    // The first failure tells what became of the device.
    const auto note = [this](const tensor::Error& e) {
        if (device_failed_) return;
        device_failed_ = true;
        out_of_memory_ = e.out_of_memory;
    };
    // The pending device error takes precedence over the result, whether that is a value or
    // another error.
    if (auto failure = tensor::take_device_error()) {
        note(*failure);
        return std::unexpected(Error(std::move(*failure)));
    }
    // A failure an operation already returned.
    if (!result)
        if (const auto* t = std::get_if<Error::Tensor>(&result.error().kind()); t && t->error.device_failed)
            note(t->error);
    return result;
}

std::expected<Sam3, Error> Sam3::load_on(const std::filesystem::path& folder, tensor::Device device,
                                         const Sam3Config& config) {
    if (!is_model_dir(folder)) return std::unexpected(Error(Error::MissingFiles{folder}));
    auto w = weights::Weights::open(folder / "model.safetensors");
    if (!w) return std::unexpected(w.error());
    return with_source(folder, std::make_shared<weights::Backend>(std::move(*w)), device, config);
}

std::expected<Sam3, Error> Sam3::with_source(const std::filesystem::path& folder,
                                             std::shared_ptr<const tensor::WeightSource> source,
                                             tensor::Device device, const Sam3Config& config) {
    // The view shares ownership of the source, and the model keeps it too, because the detector
    // and tracker weights are read from it later.
    const tensor::WeightView root(source, tensor::DType::F32, device);
    auto backbone = vit::Vit::create(root.push("detector_model.vision_encoder.backbone"), config.vit);
    if (!backbone) return std::unexpected(backbone.error());
    return Sam3(config, device, std::move(*backbone), folder, std::move(source));
}

tensor::WeightView Sam3::vb() const { return tensor::WeightView(source_, tensor::DType::F32, device_); }

std::expected<Encoded, Error> Sam3::encode(std::span<const std::uint8_t> pixels, std::uint64_t width,
                                           std::uint64_t height) const {
    const std::size_t side = config_.side();
    // The picture is brought to the square input size of the configuration, three planes of side
    // by side values, before it goes to the device.
    auto planes = mask::preprocess(pixels, width, height, side);
    if (!planes) return std::unexpected(planes.error());
    auto input = lifted(tensor::Tensor::from_vec(std::move(*planes), {1, 3, side, side}, device_));
    if (!input) return std::unexpected(input.error());
    return encode_pixels(*input);
}

std::expected<Encoded, Error> Sam3::encode_pixels(const tensor::Tensor& pixels) const {
    auto on_device = lifted(pixels.to_device(device_));
    if (!on_device) return std::unexpected(on_device.error());
    auto features = settled(backbone_.forward(*on_device));
    if (!features) return std::unexpected(features.error());
    // Both prompt feature slots start empty and are filled by the first text or click prompt on
    // this image.
    return Encoded{std::move(*features), std::nullopt, std::nullopt};
}

std::expected<void, Error> Sam3::detector_parts() {
    // Each part is tested on its own, so if the tokenizer fails to load, the detector stays and
    // the next call tries only the tokenizer again.
    if (!detector_) {
        auto d = detector::Detector::create(vb().push("detector_model"), config_.detector);
        if (!d) return std::unexpected(d.error());
        detector_ = std::move(*d);
    }
    if (!tokenizer_) {
        auto t = tokenizer::Tokenizer::load(folder_);
        if (!t) return std::unexpected(t.error());
        tokenizer_ = std::move(*t);
    }
    return {};
}

std::expected<void, Error> Sam3::tracker_parts() {
    if (!tracker_neck_) {
        auto n = neck::Neck::create(vb().push("tracker_neck"), config_.tracker_neck);
        if (!n) return std::unexpected(n.error());
        tracker_neck_ = std::move(*n);
    }
    if (!tracker_) {
        auto t = tracker::Tracker::create(vb().push("tracker_model"), config_.tracker);
        if (!t) return std::unexpected(t.error());
        tracker_ = std::move(*t);
    }
    return {};
}

std::expected<std::optional<Segmentation>, Error> Sam3::segment_text(Encoded& encoded, std::string_view text,
                                                                     float threshold) {
    if (auto ready = detector_parts(); !ready) return std::unexpected(ready.error());
    // Computed once per encoded image, so a second phrase on the same image starts at the
    // tokenizer.
    if (!encoded.detector_features) {
        auto f = settled(detector_->features(encoded.backbone));
        if (!f) return std::unexpected(f.error());
        encoded.detector_features = std::move(*f);
    }
    const tokenizer::Encoded ids = tokenizer_->encode(text);
    auto out = detector_->predict(*encoded.detector_features, ids.ids, ids.mask);
    // The error also goes through settled, so that a device failure behind it is recorded in the
    // model.
    if (!out) return settled<std::optional<Segmentation>>(std::unexpected(out.error()));
    return settled(std::expected<std::optional<Segmentation>, Error>(detector::merge(std::move(*out), threshold)));
}

// Can be called ahead of the first click to do the slow work early; segment_clicks calls it again,
// and it returns at once when the features are there.
std::expected<void, Error> Sam3::prepare_clicks(Encoded& encoded) {
    if (auto ready = tracker_parts(); !ready) return ready;
    if (encoded.tracker_features) return {};
    auto levels = settled(tracker_neck_->forward(encoded.backbone, 3));
    if (!levels) return std::unexpected(levels.error());
    auto f = settled(tracker_->features(*levels));
    if (!f) return std::unexpected(f.error());
    encoded.tracker_features = std::move(*f);
    return {};
}

std::expected<Segmentation, Error> Sam3::segment_clicks(Encoded& encoded, std::span<const tracker::Click> clicks) {
    // Refused before prepare_clicks, so an empty list does not load the tracker.
    if (clicks.empty()) return std::unexpected(model_error("no clicks"));
    if (auto ready = prepare_clicks(encoded); !ready) return std::unexpected(ready.error());
    auto p = settled(tracker_->predict(*encoded.tracker_features, clicks, clicks.size() == 1));
    if (!p) return std::unexpected(p.error());
    // The sigmoid turns the object score into a probability that scales the predicted overlap: a
    // score of 0 gives 0.5, so an iou of 0.8 is reported as 0.4.
    const float object = 1.0f / (1.0f + std::exp(-p->object_score));
    return Segmentation{std::move(p->logits), p->iou * object};
}

}  // namespace zorva::segment
