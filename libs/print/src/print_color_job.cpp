/*
 * Turns rendered RGB pages into a PDF in the printer's colours. create reads the profile if there
 * is one, builds the transform and copies the settings the job needs. page_image then runs a
 * page's 16-bit samples through that transform, restores paper white and packs the result with 8
 * or 16 bits. The pdf methods consume the job and write the finished pages with the title and
 * output intent from document_info. page_image is const, so one job can serve many pages before
 * pdf ends it.
 */
#include "zorva/print/print_color_job.h"

#include <filesystem>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "zorva/base/parallel.h"
#include "zorva/base/unicode.h"
#include "zorva/print/profile_file.h"

namespace zorva::print::print_color {

using print::PrintError;
using print::PrintResult;
using print::failure;
using print::invalid;
using print::too_large;

namespace {

namespace fs = std::filesystem;
namespace cp = codecs::print;

cp::PrintOptions transform_options(const PrintColorSettings& s) {
    cp::PrintOptions o;
    o.brightness = s.brightness;
    o.contrast = s.contrast;
    // Every intent other than Relative is treated as perceptual.
    o.intent = s.intent == PrintIntent::Relative ? cp::PrintIntent::RelativeColorimetric : cp::PrintIntent::Perceptual;
    o.black_point_compensation = s.black_point_compensation;
    return o;
}

// Names for messages and for the output intent, both made valid UTF-8 because a file name may hold
// any bytes.
struct ProfileNames {
    std::string display;  // the last path component, or the whole path without one
    std::string stem;
};

ProfileNames profile_names(const std::string& path) {
    const fs::path p(path);
    const fs::path last = p.filename();
    // A path that ends in a slash has no last component, so the whole path is shown and the stem
    // stays empty. Otherwise /p/Matte.icc gives Matte.icc and Matte.
    if (last.empty()) return {base::to_valid_utf8(path), {}};
    return {base::to_valid_utf8(last.native()), base::to_valid_utf8(last.stem().native())};
}

PrintResult<cp::ProfileBytes> read_printer_profile(const std::string& path, const ProfileNames& names) {
    auto bytes = print::read_profile_file(fs::path(path), MAX_PRINTER_PROFILE_BYTES);
    if (!bytes) {
        // Kept apart from other read errors so that the caller gets the too-large kind with a
        // message of its own.
        if (bytes.error().kind == print::ProfileFileError::Kind::TooLarge)
            return too_large(fmt::format("the printer profile {} is too large", names.display));
        return failure(bytes.error().error_kind(),
                       fmt::format("can't read the printer profile {}: {}", names.display, bytes.error().message));
    }
    // The bytes become shared and constant, so holders of the profile can refer to one copy.
    return std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end());
}

}  // namespace

// Paper white is left to the paper, whatever the transform's rounding gave: no cyan, magenta,
// yellow or black, or every channel full on the other devices.
void PrintColorJob::leave_paper_white(std::uint32_t width, std::uint32_t height, std::span<const std::uint16_t> page,
                                      std::vector<std::uint16_t>& device) const {
    const std::size_t channels = transform_.channels();
    // CMYK values count ink, so no ink is 0; on the other layouts light is counted and full is
    // 65535.
    const std::uint16_t none = transform_.layout() == codecs::print::DeviceLayout::Cmyk ? 0 : 65535;
    (void)base::par_for(height, [&](std::size_t y) {
        // Each row finds its own start from y and writes only within that row, so rows can be
        // handled in parallel in any order.
        const std::uint16_t* in = page.data() + y * width * 3;
        std::uint16_t* out = device.data() + y * width * channels;
        // The AND is 65535 only if all three samples are. A pixel with a single 65534 keeps the
        // colour the transform gave it.
        for (std::size_t x = 0; x < width; ++x, in += 3, out += channels)
            if ((in[0] & in[1] & in[2]) == 65535) std::fill(out, out + channels, none);
    });
}

PrintResult<PrintColorJob> PrintColorJob::create(const PrintColorSettings& settings) {
    const auto options = transform_options(settings);
    // Set only for an ICC profile; it later decides how errors are worded and whether there is an
    // output intent.
    std::optional<ProfileNames> names;
    cp::PrintTarget target;
    if (const auto* icc = settings.profile.as_icc()) {
        names = profile_names(icc->path);
        auto bytes = read_printer_profile(icc->path, *names);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        target = std::move(*bytes);
    } else {
        // A profile that isn't ICC is taken to be Managed; std::get would throw on another
        // alternative.
        const auto space = std::get<PrintProfile::Managed>(settings.profile.value).space;
        target = space == ManagedSpace::AdobeRgb ? codecs::space::NamedSpace::AdobeRgb : codecs::space::NamedSpace::Srgb;
    }
    auto transform = cp::PrintTransform::create(target, options);
    if (!transform) {
        // With an ICC file the message names the profile, as the transform's own error may not
        // tell which file was at fault.
        if (names)
            return failure(transform.error().kind(),
                           fmt::format("the printer profile {}: {}", names->stem, transform.error().message()));
        return std::unexpected(PrintError(base::ErrorCause::of(transform.error())));
    }
    PrintColorJob job(std::move(*transform));
    job.brightness_ = settings.brightness;
    job.contrast_ = settings.contrast;
    job.intent_ = settings.intent;
    job.black_point_compensation_ = settings.black_point_compensation;
    job.media_ = settings.media;
    job.sixteen_bit_ = settings.sixteen_bit;
    job.sharpen_ = settings.sharpen;
    // Only an ICC profile gives an output intent. For a managed space the optional stays empty,
    // and document_info passes that on.
    if (names) {
        job.profile_path_ = settings.profile.as_icc()->path;
        const auto& t = job.transform_;
        // The profile's own description is preferred, and the file's stem stands in when it has
        // none.
        job.output_intent_ = print_pdf::OutputIntent{t.description().value_or(names->stem), t.profile(),
                                                     static_cast<std::uint8_t>(t.channels())};
    }
    return job;
}

PrintResult<print_pdf::PdfImage> PrintColorJob::page_image(std::uint32_t width, std::uint32_t height,
                                                                          std::span<const std::uint16_t> samples) const {
    const std::uint64_t pixels = std::uint64_t{width} * height;  // fits: both below 2^32
    // Dividing the limit by 3 tests for overflow before pixels * 3 is worked out. A page of 100 x
    // 50 needs exactly 15000 samples.
    if (width == 0 || height == 0 || pixels > std::numeric_limits<std::size_t>::max() / 3 || samples.size() != pixels * 3)
        return invalid(fmt::format("a page of {} \u00d7 {} pixels can't be made from {} samples", width, height,
                                           samples.size()));
    auto device = transform_.apply(samples);
    if (!device) return std::unexpected(PrintError(base::ErrorCause::of(device.error())));
    const auto components = static_cast<std::uint8_t>(transform_.channels());
    // Needs the RGB input beside the device values, and has to come before either packing below so
    // that both depths get clean white.
    leave_paper_white(width, height, samples, *device);
    if (sixteen_bit_) return print_pdf::PdfImage::from_u16(width, height, components, *device, transform_.profile());
    print_pdf::PdfImage image;
    image.kind = print_pdf::PdfImage::Kind::Samples;
    image.bits = 8;
    image.width = width;
    image.height = height;
    image.components = components;
    image.profile = transform_.profile();
    // One byte per device value, which is the size PdfImage::check expects for 8 bits.
    image.data.resize(device->size());
    std::uint8_t* out = image.data.data();
    for (std::uint16_t v : *device) *out++ = eight_bit(v);
    return image;
}

// Makes each image the only one on its page, placed at the origin and stretched over the full page
// size, then passes the pages to the other overload.
PrintResult<std::vector<std::uint8_t>> PrintColorJob::pdf(std::vector<PageOut> pages,
                                                                         std::string_view title) && {
    std::vector<print_pdf::PdfPage> out;
    out.reserve(pages.size());
    for (auto& [size, image] : pages) {
        print_pdf::PdfPage page{size.first, size.second, {}};
        page.images.emplace_back(std::move(image), print_pdf::Placement{0, 0, size.first, size.second});
        out.push_back(std::move(page));
    }
    return std::move(*this).pdf(std::move(out), title);
}

PrintResult<std::vector<std::uint8_t>> PrintColorJob::pdf(std::vector<print_pdf::PdfPage> out,
                                                                         std::string_view title) && {
    return print_pdf::write(out, document_info(title));
}

// A title of nothing but white space is left out. Any other is kept as given, with its outer
// spaces.
print_pdf::PdfInfo PrintColorJob::document_info(std::string_view title) const {
    print_pdf::PdfInfo info;
    if (!base::trim_white(title).empty()) info.title = std::string(title);
    info.output_intent = output_intent_;
    return info;
}

}  // namespace zorva::print::print_color
