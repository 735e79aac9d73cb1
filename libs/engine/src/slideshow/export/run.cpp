// A prepared slideshow export run to a PDF of one JPEG page per slide or to numbered JPEG
// files; the fade blend and the result's common keys. Every file goes through a part file.

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/engine/error.h"
#include "zorva/engine/export/encode.h"
#include "zorva/engine/files/originals.h"
#include "zorva/engine/slideshow/export/run.h"
#include "zorva/raster/par_rows.h"
#include "walk.h"

namespace zorva::engine::slideshow_export {

namespace fs = std::filesystem;

namespace {

std::unexpected<base::ErrorCause> run_failed(base::ErrorCause cause) { return std::unexpected(std::move(cause)); }


// Rounded and clamped before the cast, because converting a float outside the target's range is
// undefined behaviour.
std::uint8_t run_channel(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

// Writes everything; the system's error number on failure.
std::optional<int> run_write_all(int fd, std::span<const std::uint8_t> bytes) {
    // A single write may take only part of the data, so the loop goes on with the rest. A call
    // interrupted by a signal is simply repeated.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no error number and could repeat forever, so it is reported
        // as EIO.
        if (n <= 0) return n < 0 ? errno : EIO;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

// Without a given name the files are called after their folder. "/out/Trip/" has an empty last
// part, so its parent "/out/Trip" is used and gives "Trip"; a path with no usable name, such as
// "/", gives "Slideshow".
std::string run_jpeg_base(const Request& request) {
    if (request.name) return *request.name;
    fs::path folder = fs::path(request.path).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    std::string name(base::trim_white(base::to_valid_utf8(folder.filename().native())));
    return name.empty() ? "Slideshow" : name;
}

// Counts decimal digits, with 1 for zero: 999 gives 3 and 1000 gives 4.
std::size_t run_digits(std::uint64_t n) {
    std::size_t digits = 1;
    while (n >= 10) n /= 10, ++digits;
    return digits;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, base::ErrorCause> encode_jpeg(const raster::Rgba8Image& image,
                                                                       std::uint8_t quality) {
    export_::ExportOptions options;
    options.quality = quality;
    return export_::encode_with_metadata(image, options, std::nullopt);
}

// Mixes two slides, with t = 0 showing `from` and t = 1 showing `to`. With a colour, the first
// slide sinks into it during the first half and the second rises out of it afterwards. Both images
// must have the same size, since `from` is read at the rows and columns of `to`.
raster::Rgba8Image blend(const raster::Rgba8Image& from, const raster::Rgba8Image& to, float t,
                         const std::optional<Rgb>& color) {
    raster::Rgba8Image out = raster::Rgba8Image::zeroed(to.width(), to.height());
    const bool dip = color.has_value();
    const float c[3] = {dip ? float((*color)[0]) : 0.f, dip ? float((*color)[1]) : 0.f, dip ? float((*color)[2]) : 0.f};
    const bool sinking = t < 0.5f;
    // With a colour, k is the colour's share: 0.5 at t = 0.25, 1 at t = 0.5 and 0.5 again at t =
    // 0.75. Without one it is the share of the second slide.
    const float k = dip ? (sinking ? 2.0f * t : 2.0f - 2.0f * t) : t;
    // Rows can be worked on in parallel because each call writes only its own row and just reads
    // the two sources.
    raster::par_rows(out.pixels(), out.width(), [&](std::size_t y, std::span<raster::Rgba8> row) {
        const auto p = from.row(y), q = to.row(y);
        for (std::size_t x = 0; x < row.size(); ++x) {
            const std::uint8_t pa[3] = {p[x].r, p[x].g, p[x].b}, qa[3] = {q[x].r, q[x].g, q[x].b};
            std::uint8_t o[3];
            for (int ch = 0; ch < 3; ++ch) {
                const float pv = pa[ch], qv = qa[ch];
                float v;
                // Going from 100 to 200 at t = 0.25 gives 125 here; with black as the colour the
                // next branch gives 100 + 0.5 * (0 - 100) = 50.
                if (!dip) v = pv + k * (qv - pv);
                else if (sinking) v = pv + k * (c[ch] - pv);
                else v = qv + k * (c[ch] - qv);
                o[ch] = run_channel(v);
            }
            row[x] = raster::Rgba8{o[0], o[1], o[2], 255};
        }
    });
    return out;
}

// Has three outcomes: an error ends the whole run, an empty optional means this slide was skipped,
// and a Shown carries the image. Callers therefore test the result twice.
std::expected<std::optional<Shown>, base::ErrorCause> SlideWalk::next(Slide& planned, std::uint64_t done,
                                                                     std::uint64_t total, const Progress& progress,
                                                                     const std::atomic<bool>& cancel,
                                                                     std::uint64_t width, std::uint64_t height) {
    if (cancel.load()) return run_cancelled();
    // Taken out of the plan, so the job and its data are freed when this call returns instead of
    // piling up until the end of the run. The planned entry must not be rendered again.
    Slide slide = std::move(planned);
    // The details are read now because render() uses the slide up.
    Shown shown{{}, slide.duration, slide.fade, slide.detail()};
    // Sent before the slide is rendered, with the count of slides already handled; the closing
    // count/count report is left to the run functions.
    progress(done, total, shown.detail);
    auto image = std::move(slide).render(width, height);
    if (!image) {
        warnings.push_back(fmt::format("{}: {}; skipped", shown.detail, image.error().message));
        ++skipped;
        return std::nullopt;
    }
    shown.image = std::move(*image);
    return shown;
}

// `slides` is what was written, not what was planned. `skipped` comes from the walk, so photos
// that prepare() left out appear in the warnings only.
nlohmann::json Prepared::summary(std::uint64_t slides_written, std::uint64_t skipped,
                                 const std::vector<std::string>& all_warnings) const {
    return {{"format", format_name(request.settings.format)},
            {"path", request.path},
            {"width", width},
            {"height", height},
            {"slides", slides_written},
            {"skipped", skipped},
            {"warnings", all_warnings}};
}

RunOutcome Prepared::run(const Progress& progress, const std::atomic<bool>& cancel) && {
    // The run functions dereference the guard without a test, so a plan that has none gets a
    // default one.
    if (!guard) guard = std::make_shared<const originals::OriginalGuard>();
    switch (request.settings.format) {
        case Format::Pdf: return std::move(*this).run_pdf(progress, cancel);
        case Format::Jpeg: return std::move(*this).run_jpeg(progress, cancel);
        case Format::Video: return std::move(*this).run_video(progress, cancel);
    }
    return failure(base::ErrorKind::Invalid, "unknown slideshow export format");
}

// Pages go into a temporary file that takes the target's name at the very end. Any earlier return
// drops `part`, which removes the temporary file and leaves an existing target as it was.
RunOutcome Prepared::run_pdf(const Progress& progress, const std::atomic<bool>& cancel) && {
    auto created = PartFile::create(request.path);
    if (!created) return run_failed(std::move(created.error()));
    // The two halves split the work: `part` keeps the temporary name and the rename, while the
    // other one owns the open descriptor.
    PartFile part = std::move(created->first);
    auto pdf = print::pdf::FilePdf::create(print::pdf::FileSink(std::move(created->second)));
    if (!pdf) return run_failed(base::ErrorCause::of(pdf.error()));

    SlideWalk walk{warnings};
    std::uint64_t pages = 0;
    const std::uint64_t count = slides.size();
    for (std::uint64_t i = 0; i < count; ++i) {
        auto shown = walk.next(slides[i], i, count, progress, cancel, width, height);
        if (!shown) return run_failed(std::move(shown.error()));
        // A skipped slide takes no page, so `pages` can end up below `count`.
        if (!*shown) continue;
        auto jpeg = encode_jpeg((*shown)->image, request.settings.quality);
        if (!jpeg) return run_failed(std::move(jpeg.error()));
        // /Dur is the time a viewer shows the page in presentation mode, and /Trans the effect on
        // entering it. A 4 s slide with a 1 s fade gets " /Dur 4.00 /Trans << /S /Fade /D 1.00
        // >>"; the first slide has no fade and so no /Trans.
        std::string extra = fmt::format(" /Dur {:.2f}", (*shown)->duration);
        if ((*shown)->fade > 0) extra += fmt::format(" /Trans << /S /Fade /D {:.2f} >>", (*shown)->fade);
        const auto w = static_cast<double>(width), h = static_cast<double>(height);
        if (auto added = pdf->image_page(*jpeg, width, height, extra, w, h); !added)
            return run_failed(base::ErrorCause::of(added.error()));
        ++pages;
    }
    // The walk looks at the flag only before each slide, so a cancel during the last one is caught
    // here, before the target is replaced.
    if (cancel.load()) return run_cancelled();
    if (pages == 0) return run_empty();
    const std::uint64_t bytes = pdf->position();
    auto file = std::move(*pdf).finish(request.settings.full_screen ? " /PageMode /FullScreen" : "");
    if (!file) return run_failed(base::ErrorCause::of(file.error()));
    // Data is flushed and the file closed before the rename, so the final name doesn't appear on a
    // file whose contents failed to reach the disk.
    if (::fdatasync(file->fd()) != 0) return run_system("PDF", errno);
    // release() gives up ownership, so the descriptor isn't closed a second time and an error from
    // close is seen.
    if (::close(file->release()) != 0) return run_system("PDF", errno);
    if (auto done = std::move(part).commit(*guard); !done) return run_failed(std::move(done.error()));
    progress(count, count, "");
    nlohmann::json out = summary(pages, walk.skipped, walk.warnings);
    out["pages"] = pages;
    out["bytes"] = bytes;
    out["fullScreen"] = request.settings.full_screen;
    return out;
}

// Each slide is finished under a temporary name first, and the renames come only after the last
// one. A failure or cancel while rendering therefore leaves no file under a final name.
RunOutcome Prepared::run_jpeg(const Progress& progress, const std::atomic<bool>& cancel) && {
    const fs::path folder = request.path;
    const std::string name = run_jpeg_base(request);
    // At least three digits, from the planned count, so names sort in order: 12 slides start at
    // 001 and 1000 slides at 0001.
    const std::size_t digits = std::max<std::size_t>(run_digits(slides.size()), 3);

    SlideWalk walk{warnings};
    std::vector<PartFile> parts;
    nlohmann::json files = nlohmann::json::array();
    std::uint64_t bytes = 0;
    const std::uint64_t count = slides.size();
    for (std::uint64_t i = 0; i < count; ++i) {
        auto shown = walk.next(slides[i], i, count, progress, cancel, width, height);
        if (!shown) return run_failed(std::move(shown.error()));
        if (!*shown) continue;
        auto jpeg = encode_jpeg((*shown)->image, request.settings.quality);
        if (!jpeg) return run_failed(std::move(jpeg.error()));
        // Numbered by files made, not by slide, so a skip leaves no gap: if the second of three
        // slides fails, the files are 001 and 002.
        const fs::path target = folder / fmt::format("{}-{:0{}}.jpg", name, parts.size() + 1, digits);
        // commit() asks the guard again; asking here as well refuses before a temporary file is
        // made.
        if (auto refused = guard->check(target.native())) return failure(base::ErrorKind::Invalid, std::move(*refused));
        auto created = PartFile::create(target);
        if (!created) return run_failed(std::move(created.error()));
        auto& [part, file] = *created;
        std::optional<int> failed = run_write_all(file.fd(), *jpeg);
        // Each step runs only if the one before it succeeded, so `failed` keeps the first error.
        if (!failed && ::fdatasync(file.fd()) != 0) failed = errno;
        if (!failed && ::close(file.release()) != 0) failed = errno;
        if (failed) return run_system(base::to_valid_utf8(target.native()), *failed);
        // Stops at the largest 64-bit value instead of wrapping round to a small total.
        bytes = jpeg->size() > ~std::uint64_t{0} - bytes ? ~std::uint64_t{0} : bytes + jpeg->size();
        files.push_back(base::to_valid_utf8(target.native()));
        parts.push_back(std::move(part));
    }
    // The last point at which a cancel is honoured; once the renames start they run to the end or
    // to the first failure.
    if (cancel.load()) return run_cancelled();
    if (parts.empty()) return run_empty();
    // In the order written; a failed rename leaves those before it, and removes the rest.
    for (PartFile& part : parts)
        if (auto done = std::move(part).commit(*guard); !done) return run_failed(std::move(done.error()));
    // Sent only after the last rename, so a full count means that the files are in place.
    progress(count, count, "");
    nlohmann::json out = summary(parts.size(), walk.skipped, walk.warnings);
    out["files"] = std::move(files);
    out["bytes"] = bytes;
    return out;
}

}  // namespace zorva::engine::slideshow_export
