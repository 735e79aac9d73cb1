// AV1 coding of AVIF stills through rav1e's C API; the container is our own (avif_file).
#include "zorva/codecs/encode_avif.h"

#include <memory>
#include <string>

#include "avif_file.h"
#include "rav1e_handles.h"
#include "encode_detail.h"
#include "zorva/base/guard.h"
#include "zorva/base/parallel.h"
#include "zorva/codecs/avif_planes.h"

namespace zorva::codecs::encode {

namespace {

using Bytes = std::vector<std::uint8_t>;

using detail::failure;

// Owning handle for a rav1e object, so the early returns of code_still need no cleanup of their
// own.
template <class T>
using Owned = codecs::detail::Rav1ePtr<T>;

// What the container needs from one encode: the AV1 stream and the configuration record that
// describes it.
struct Coded {
    Bytes data;
    Bytes config;  // av1C
};

// quantiser and speed are already on the encoder's scales, converted from the caller's by
// av1_quantiser and av1_speed. With monochrome set, code_still ignores primaries, transfer and
// matrix.
struct StillSettings {
    std::uint8_t quantiser, speed;
    RaColorPrimaries primaries;
    RaTransferCharacteristics transfer;
    RaMatrixCoefficients matrix;
    std::optional<detail::AvifStill::LightLevel> light;
    bool monochrome = false;
};

// One 4:4:4 (or 4:0:0) picture at its planes' depth as a single-frame still AV1 stream.
std::expected<Coded, Error> code_still(const YuvPlanes& p, const StillSettings& s) {
    // Everything must be set on cfg before rav1e_context_new, which takes over the settings as
    // they are at that moment.
    const Owned<RaConfig> cfg(rav1e_config_default());
    if (!cfg) return failure("AV1: cannot create the encoder configuration", base::ErrorKind::Internal);
    // rav1e answers 0 when it accepts a setting, and the chain below stops at the first refusal.
    // quantizer and min_quantizer get the same value, so the encoder has no room to go below the
    // one asked for.
    const auto set = [&](const char* key, int value) { return rav1e_config_parse_int(cfg.get(), key, value) == 0; };
    // rav1e 0.5.1 refuses "no_scene_detection"; a single frame has no scene change to find.
    if (!set("width", static_cast<int>(p.width)) || !set("height", static_cast<int>(p.height)) || !set("speed", s.speed) ||
        !set("quantizer", s.quantiser) || !set("min_quantizer", s.quantiser) ||
        rav1e_config_parse(cfg.get(), "still_picture", "true") != 0 || !set("rdo_lookahead_frames", 1)) {
        return failure("AV1: invalid encoder setting");
    }
    rav1e_config_set_time_base(cfg.get(), RaRational{1, 1});
    // These calls also answer 0 on success. The stream is marked full range, so the planes must
    // hold full-range codes. A light level is written only when the settings carry one.
    if (rav1e_config_set_pixel_format(cfg.get(), p.depth, s.monochrome ? RA_CHROMA_SAMPLING_CS400 : RA_CHROMA_SAMPLING_CS444,
                                      RA_CHROMA_SAMPLE_POSITION_UNKNOWN, RA_PIXEL_RANGE_FULL) != 0 ||
        (!s.monochrome && rav1e_config_set_color_description(cfg.get(), s.matrix, s.primaries, s.transfer) != 0) ||
        (s.light && rav1e_config_set_content_light(cfg.get(), s.light->max_cll, s.light->max_fall) != 0)) {
        return failure("AV1: invalid colour description");
    }
    const Owned<RaContext> ctx(rav1e_context_new(cfg.get()));
    if (!ctx) return failure("AV1: invalid encoder configuration");
    const Owned<RaFrame> frame(rav1e_frame_new(ctx.get()));
    if (!frame) return failure("AV1: cannot create a frame", base::ErrorKind::TooLarge);
    const std::vector<std::uint16_t>* planes[3] = {&p.y, &p.cb, &p.cr};
    std::vector<std::uint8_t> bytes;  // an 8-bit frame takes one byte a code
    // A monochrome picture uses the y plane alone, so its chroma vectors may be empty.
    for (int i = 0; i < (s.monochrome ? 1 : 3); ++i) {
        const std::vector<std::uint16_t>& plane = *planes[i];
        if (p.depth > 8) {
            // Length and stride are counted in bytes: a plane 100 samples wide has a stride of
            // 200. Chroma is not subsampled in 4:4:4, so one stride serves all three planes.
            rav1e_frame_fill_plane(frame.get(), i, reinterpret_cast<const std::uint8_t*>(plane.data()), plane.size() * 2,
                                   static_cast<std::ptrdiff_t>(std::size_t{p.width} * 2), 2);
            continue;
        }
        // Narrows the 16-bit storage to one byte a code, which loses nothing as long as no code is
        // above 255. The buffer is reused from plane to plane.
        bytes.assign(plane.begin(), plane.end());
        rav1e_frame_fill_plane(frame.get(), i, bytes.data(), bytes.size(), static_cast<std::ptrdiff_t>(p.width), 1);
    }
    // The null frame tells rav1e that no more input follows. Without it the encoder could go on
    // asking for data, a status that the loop below treats as a failure.
    for (RaFrame* f : {frame.get(), static_cast<RaFrame*>(nullptr)}) {
        if (const RaEncoderStatus st = rav1e_send_frame(ctx.get(), f); st != RA_ENCODER_STATUS_SUCCESS) {
            return failure(std::string("AV1: ") + rav1e_status_to_str(st));
        }
    }
    Coded out;
    // "encoded" only means "call again": the stream is complete at "limit reached".
    for (;;) {
        RaPacket* raw = nullptr;
        const RaEncoderStatus st = rav1e_receive_packet(ctx.get(), &raw);
        // Takes ownership before the status is looked at, so each way out of this round releases
        // the packet. raw stays null when no packet was handed out.
        const Owned<RaPacket> packet(raw);
        if (st == RA_ENCODER_STATUS_LIMIT_REACHED) break;
        if (st == RA_ENCODER_STATUS_ENCODED) continue;
        if (st != RA_ENCODER_STATUS_SUCCESS) return failure(std::string("AV1: ") + rav1e_status_to_str(st));
        // The bytes belong to the packet and go with it at the end of the round, so they are
        // copied out here.
        if (packet) out.data.insert(out.data.end(), packet->data, packet->data + packet->len);
    }
    if (out.data.empty()) return failure("AV1: no data");
    // The configuration record comes from a call of its own because the container stores it apart
    // from the stream.
    const Owned<RaData> header(rav1e_container_sequence_header(ctx.get()));
    if (!header) return failure("AV1: no sequence header");
    out.config.assign(header->data, header->data + header->len);
    return out;
}

// Codes colour and alpha as two separate AV1 images and puts them into one container. Float
// samples are refused here; encode_avif_hdr is the entry that takes them.
std::expected<Bytes, Error> sdr_unguarded(const EncodeImage& image, std::uint8_t quality, std::uint8_t speed,
                                          const EncodeMetadata& metadata) {
    if (auto ok = image.validate(); !ok) return std::unexpected(ok.error());
    if (std::holds_alternative<F32>(image.samples)) {
        return failure("AVIF encoder needs 8- or 16-bit samples", base::ErrorKind::Unsupported);
    }
    const YuvPlanes planes = rec601_planes(image);
    const StillSettings colour{av1_quantiser(quality), av1_speed(speed), RA_COLOR_PRIMARIES_BT709,
                               RA_TRANSFER_CHARACTERISTICS_SRGB, RA_MATRIX_COEFFICIENTS_BT601, std::nullopt};
    StillSettings alpha = colour;
    alpha.monochrome = true;  // and without a colour description: alpha is not colour
    YuvPlanes alpha_planes;
    // Alpha travels in the place of luma, at the same size and depth as the colour picture. The
    // empty vectors are chroma, which a monochrome encode does not read.
    if (!planes.alpha.empty()) alpha_planes = {planes.width, planes.height, planes.alpha, {}, {}, {}, planes.depth};
    // Both results start out as an error, and each task overwrites only its own, so the two need
    // no lock. Without alpha, coded_alpha keeps this error, which is why the check after the tasks
    // looks at planes.alpha first.
    std::expected<Coded, Error> coded = std::unexpected(Error::encode("AV1: not run")), coded_alpha = coded;
    // The two images are independent: code them at once on the worker pool.
    zorva::base::par_invoke([&] { coded = code_still(planes, colour); },
                            [&] {
                                if (!planes.alpha.empty()) coded_alpha = code_still(alpha_planes, alpha);
                         });
    if (!coded) return std::unexpected(coded.error());
    if (!planes.alpha.empty() && !coded_alpha) return std::unexpected(coded_alpha.error());
    detail::AvifStill still;
    still.width = image.width;
    still.height = image.height;
    still.bit_depth = planes.depth;
    still.colour = {coded->data, coded->config};
    if (!planes.alpha.empty()) still.alpha = detail::Av1Image{coded_alpha->data, coded_alpha->config};
    // These are the CICP codes for the primaries, transfer and matrix given to the encoder above.
    // Change both places together, or the container and the stream will disagree.
    still.primaries = 1;
    still.transfer = 13;
    still.matrix = 6;
    still.exif = metadata.exif;
    still.xmp = metadata.xmp;
    return detail::avif_file(still);
}

std::expected<Bytes, Error> hdr_unguarded(std::uint32_t width, std::uint32_t height, std::span<const float> samples,
                                          std::uint8_t quality, std::uint8_t speed, const EncodeMetadata& metadata, bool hlg) {
    const std::uint64_t n = std::uint64_t{width} * height;
    std::uint64_t floats = 0;
    // The product of two 32-bit sizes fits into 64 bits, but three times that may not, hence the
    // checked multiplication. A 2 x 2 picture needs 12 floats: 11 are refused, while extra ones
    // are accepted.
    if (n == 0 || __builtin_mul_overflow(n, std::uint64_t{3}, &floats) || samples.size() < floats) {
        return failure("HDR AVIF: sample buffer too short");
    }
    const HdrPlanes planes = hdr_planes(width, height, samples, hlg);
    StillSettings settings{av1_quantiser(quality), av1_speed(speed), RA_COLOR_PRIMARIES_BT2020,
                           hlg ? RA_TRANSFER_CHARACTERISTICS_HLG : RA_TRANSFER_CHARACTERISTICS_SMPTE2084,
                           RA_MATRIX_COEFFICIENTS_BT2020NCL, std::nullopt};
    // Light levels are absolute luminances, which fits SMPTE 2084, where a code stands for a fixed
    // luminance. HLG is relative to the display, so none is written for it.
    if (!hlg) settings.light = detail::AvifStill::LightLevel{planes.max_cll, planes.max_fall};
    auto coded = code_still(planes.planes, settings);
    if (!coded) return std::unexpected(coded.error());
    detail::AvifStill still;
    still.width = width;
    still.height = height;
    // Samples are three floats a pixel with no alpha among them, so only the colour image is
    // filled in.
    still.colour = {coded->data, coded->config};
    still.primaries = 9;
    // Must follow the same hlg choice as the transfer in settings, so that container and stream
    // name one curve.
    still.transfer = hlg ? 18 : 16;
    still.matrix = 9;
    still.light = settings.light;
    still.exif = metadata.exif;
    still.xmp = metadata.xmp;
    return detail::avif_file(still);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Error> encode_avif(const EncodeImage& image, std::uint8_t quality, std::uint8_t speed,
                                                            const EncodeMetadata& metadata) {
    // Errors returned by the body keep their own message. The handler is for exceptions and passes
    // on the picture's size with the kind and text.
    return base::guarded([&] { return sdr_unguarded(image, quality, speed, metadata); },
                         [&](base::ErrorKind kind, std::string_view what) {
                             return detail::encode_failure("AVIF", image.width, image.height, kind, what);
                         });
}

// samples holds RGB triples, at least width * height of them. hlg selects the HLG curve; otherwise
// the picture is coded as SMPTE 2084 with its light levels.
std::expected<std::vector<std::uint8_t>, Error> encode_avif_hdr(std::uint32_t width, std::uint32_t height,
                                                                std::span<const float> samples, std::uint8_t quality,
                                                                std::uint8_t speed, const EncodeMetadata& metadata, bool hlg) {
    return base::guarded([&] { return hdr_unguarded(width, height, samples, quality, speed, metadata, hlg); },
                         [&](base::ErrorKind kind, std::string_view what) {
                             return detail::encode_failure("AVIF", width, height, kind, what);
                         });
}

}  // namespace zorva::codecs::encode
