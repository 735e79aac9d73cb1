/*
 * Converts 16-bit RGB pages to a printer's device values through lcms. PrintTransform::create()
 * does the costly work once: it obtains the profile, builds the colour transform, measures black
 * and bakes the tone adjustments into a lookup table. apply() then runs each block of pixels
 * through that table, the shared transform and a rescale to 16 bits. A failure comes back as an
 * Error rather than a partly converted page.
 */
#include <algorithm>
#include <cmath>
#include <new>

#include "lcms.h"
#include "zorva/codecs/icc.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/codecs/print.h"
#include "zorva/base/guard.h"
#include "zorva/base/parallel.h"

namespace zorva::codecs::print {

namespace lcms = icc::lcms;

// The transform and the context it was built in; the transform goes first.
class PrintEngine {
public:
    PrintEngine(lcms::Context ctx, lcms::Transform xf) noexcept : ctx_(std::move(ctx)), xf_(std::move(xf)) {}
    cmsHTRANSFORM get() const noexcept { return xf_.get(); }

private:
    // Members are destroyed in reverse order of declaration. Swapping these two would free the
    // context while the transform still depends on it.
    lcms::Context ctx_;
    lcms::Transform xf_;
};

namespace {

// What the rest of the code needs to know about the printer's colour space: channels sizes the
// output, and full_scale brings device values back to 0..1.
struct DeviceSide {
    DeviceLayout layout;
    cmsUInt32Number format;
    std::size_t channels;
    float full_scale;  // the engine takes float CMYK as ink percentages
};

std::optional<DeviceSide> device_side(cmsHPROFILE p) {
    switch (cmsGetColorSpace(p)) {
        case cmsSigRgbData:
            return DeviceSide{DeviceLayout::Rgb, TYPE_RGB_FLT, 3, 1.0f};
        case cmsSigGrayData:
            return DeviceSide{DeviceLayout::Grey, TYPE_GRAY_FLT, 1, 1.0f};
        case cmsSigCmykData:
            return DeviceSide{DeviceLayout::Cmyk, TYPE_CMYK_FLT, 4, 100.0f};
        default:
            return std::nullopt;
    }
}

// The printer's black in linear Rec. 2020 luminance, in [0, 0.5]; 0 when it can't be measured.
float measured_black(cmsHTRANSFORM forward, cmsHTRANSFORM reverse) {
    const float black[3] = {0, 0, 0};
    // Room for four channels, the most device_side() admits; grey and RGB use the front.
    float device[4] = {};
    float rgb[3] = {};
    cmsDoTransform(forward, black, device, 1);
    cmsDoTransform(reverse, device, rgb, 1);
    // The Rec. 2020 luminance weights add up to 1, so a neutral black of 0.01 in all three
    // channels measures 0.01.
    const float y = 0.2627f * rgb[0] + 0.6780f * rgb[1] + 0.0593f * rgb[2];
    return std::isfinite(y) ? std::clamp(y, 0.0f, 0.5f) : 0.0f;
}

std::uint16_t to_code(float v) {
    if (!std::isfinite(v)) return 0;
    const float scaled = std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f;
    // The added half turns truncation into rounding: 0.5 gives 32767.5 + 0.5 and so 32768. The min
    // keeps full scale within 16 bits.
    return static_cast<std::uint16_t>(std::min(scaled, 65535.0f));
}

}  // namespace

std::expected<PrintTransform, Error> PrintTransform::create(const PrintTarget& target,
                                                                  const PrintOptions& options) {
    PrintTransform out;
    if (const auto* bytes = std::get_if<ProfileBytes>(&target)) {
        // A null pointer becomes an empty profile, so the code below can dereference profile_ and
        // leave the verdict to the open step. A named space that can't be written takes the same
        // path.
        out.profile_ = *bytes ? *bytes : std::make_shared<const std::vector<std::uint8_t>>();
    } else {
        auto written = icc::write_named(std::get<space::NamedSpace>(target));
        out.profile_ = std::make_shared<const std::vector<std::uint8_t>>(written ? std::move(*written)
                                                                                 : std::vector<std::uint8_t>{});
    }
    // Refers into the vector that out.profile_ keeps alive, so profile_ must not be replaced after
    // this.
    const std::vector<std::uint8_t>& bytes = *out.profile_;
    if (bytes.size() > MAX_PRINT_PROFILE_BYTES) return std::unexpected(Error::colour(base::ErrorKind::TooLarge, "the profile is too large"));

    // Declared before the profiles and the transform so that on an early return it is destroyed
    // after them.
    lcms::Context ctx = lcms::new_context();
    const lcms::Profile printer = lcms::open(ctx.get(), bytes);
    if (!printer) return std::unexpected(Error::colour(base::ErrorKind::Malformed, "not a valid ICC profile"));
    const std::optional<DeviceSide> device = device_side(printer.get());
    if (!device) return std::unexpected(Error::colour(base::ErrorKind::Unsupported, "only RGB, CMYK and grey printer profiles can be printed to"));

    const lcms::Profile working = lcms::linear_rec2020_profile(ctx.get());
    const cmsUInt32Number intent = options.intent == PrintIntent::RelativeColorimetric ? INTENT_RELATIVE_COLORIMETRIC
                                                                                        : INTENT_PERCEPTUAL;
    lcms::Transform xf;
    if (working) {
        xf.reset(cmsCreateTransformTHR(ctx.get(), working.get(), TYPE_RGB_FLT, printer.get(), device->format, intent,
                                       lcms::TRANSFORM_FLAGS));
    }
    // Also covers a missing working profile, since xf is then still empty.
    if (!xf) return std::unexpected(Error::colour(base::ErrorKind::Unsupported, "can't convert to this profile"));

    // Compensation applies to the relative intent alone; otherwise black_ keeps its initial value.
    // working is known to be valid here because xf was built from it.
    if (options.intent == PrintIntent::RelativeColorimetric && options.black_point_compensation) {
        const lcms::Transform reverse(cmsCreateTransformTHR(ctx.get(), printer.get(), device->format, working.get(),
                                                            TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                                            lcms::TRANSFORM_FLAGS));
        if (!reverse) return std::unexpected(Error::colour(base::ErrorKind::Unsupported, "can't convert from this profile"));
        out.black_ = measured_black(xf.get(), reverse.get());
    }

    out.curve_ = space::Trc::rec709().lut16();
    // Baking the options in here leaves one lookup per sample in apply(). The table is indexed by
    // raw 16-bit codes, so it needs an entry for each of the 65536.
    for (float& v : out.curve_) v = print_value(v, options, out.black_);
    out.description_ = icc::parse(bytes).and_then([](icc::IccInfo&& info) { return std::move(info.description); });
    out.channels_ = device->channels;
    out.layout_ = device->layout;
    out.full_scale_ = device->full_scale;
    // Moving the context into the engine keeps it alive while printer and working are closed on
    // return. Copies of the PrintTransform share this one engine.
    out.transform_ = std::make_shared<const PrintEngine>(std::move(ctx), std::move(xf));
    return out;
}

std::expected<std::vector<std::uint16_t>, Error> PrintTransform::apply(std::span<const std::uint16_t> page) const {
    if (page.size() % 3 != 0) return std::unexpected(Error::colour(base::ErrorKind::Invalid, "the page isn't whole RGB pixels"));
    const std::size_t pixels = page.size() / 3;
    std::size_t values = 0;
    std::size_t bytes = 0;
    // Checks both the value count and its size in bytes before allocating. Two pixels for CMYK
    // take 6 values in and give 8 out.
    if (__builtin_mul_overflow(pixels, channels_, &values) || __builtin_mul_overflow(values, sizeof(std::uint16_t), &bytes) ||
        values > std::vector<std::uint16_t>().max_size()) {
        return std::unexpected(Error::colour(base::ErrorKind::TooLarge, "the page is too large"));
    }
    std::vector<std::uint16_t> out;
    try {
        out.assign(values, 0);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::colour(base::ErrorKind::TooLarge, "the page is too large"));
    }
    return base::guarded(
        [&]() -> std::expected<std::vector<std::uint16_t>, Error> {
            // Blocks are pixel ranges [first, end), and each writes just its own part of out, so
            // the workers need no lock.
            base::par_chunks(pixels, PRINT_BLOCK_PIXELS, [&](std::size_t first, std::size_t end) {
                const std::size_t n = end - first;
                const std::uint16_t* src = page.data() + first * 3;
                std::vector<float> in(n * 3);
                for (std::size_t i = 0; i < in.size(); ++i) in[i] = curve_[src[i]];
                std::vector<float> device(n * channels_, 0.0f);
                cmsDoTransform(transform_->get(), in.data(), device.data(), static_cast<cmsUInt32Number>(n));
                std::uint16_t* dst = out.data() + first * channels_;
                // For CMYK an ink value of 50 becomes 0.5 and is stored as 32768; RGB and grey are
                // divided by 1.
                for (std::size_t i = 0; i < device.size(); ++i) dst[i] = to_code(device[i] / full_scale_);
            });
            // out is captured by reference and is not a local of this lambda, so without the move
            // the whole page would be copied.
            return std::move(out);
        },
        [](base::ErrorKind kind, std::string_view) {
            // TooLarge is passed on; other kinds are reported as an unsupported profile.
            return Error::colour(kind == base::ErrorKind::TooLarge ? kind : base::ErrorKind::Unsupported,
                                 "the profile's tables can't be applied");
        });
}

}  // namespace zorva::codecs::print
