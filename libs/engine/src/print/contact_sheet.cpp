// Preparing a contact sheet on the session's thread and drawing its pages into a PDF.

#include "zorva/engine/print/contact_sheet.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/export/encode.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/pipeline/output.h"
#include "zorva/pipeline/render.h"
#include "zorva/print/pdf.h"
#include "zorva/raster/par_rows.h"
#include "zorva/raster/shared_picture.h"
#include "zorva/engine/render/jobs.h"

namespace zorva::engine::contact_sheet {

using print::PrintError;
using print::PrintResult;
using print::failure;
using print::invalid;
using print::too_large;
using print::contact_sheet::caption_text;
using print::contact_sheet::Geometry;
using print::contact_sheet::Options;
using print::contact_sheet::shorten_caption;

namespace {

constexpr raster::Rgba8 SHEET_WHITE{255, 255, 255, 255};

// JSON integers may be stored as signed or unsigned, and both are accepted as long as they are not
// negative. A number such as 1.0 is stored as floating point and refused.
bool is_photo_id(const nlohmann::json& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// Returns the message for the first wrong parameter, or nullopt if there is none. A missing or
// null "ids" or "id" passes, as does an empty array, which prepare deals with by counting the
// targets.
std::optional<std::string> wrong_ids(const nlohmann::json& params) {
    if (const auto ids = params.find("ids"); ids != params.end() && !ids->is_null()) {
        if (!ids->is_array()) return "ids must be an array of photo ids";
        if (!std::ranges::all_of(*ids, is_photo_id)) return "ids must contain only photo ids";
    }
    if (const auto id = params.find("id"); id != params.end() && !id->is_null() && !is_photo_id(*id))
        return "id must be a photo id";
    return std::nullopt;
}

// The caption drawn centred into a white strip, as an export draws a text watermark.
raster::Rgba8Image caption_strip(std::string text, std::uint64_t width) {
    // The height of 28 is tied to the caption offset in draw_cell, which leaves 36 rows for it at
    // the foot of the cell.
    auto strip = raster::Rgba8Image::filled(width, 28, SHEET_WHITE);
    export_::Watermark mark;
    mark.text = std::move(text);
    mark.size = 0.5f;
    mark.opacity = 1.0f;
    mark.anchor = export_::Anchor::Center;
    mark.inset_x = 0;
    mark.inset_y = 0;
    mark.rotation = 0;
    mark.color = {32, 32, 32};
    mark.shadow = false;
    mark.vertical = false;
    mark.image.clear();
    mark.image_width = 0.2f;
    export_::blend_watermark(strip, mark, 1.0f);
    return strip;
}

// The colour space has to match the sRGB that prepare asks of its render jobs, since the page
// pixels are encoded as they were drawn.
export_::ExportOptions page_encoding() {
    export_::ExportOptions options;
    options.format = export_::ExportFormat::Jpeg;
    options.quality = JPEG_QUALITY;
    options.color_space = export_::OutputSpace::Srgb;
    options.ppi = 240;
    options.naming = "{name}";
    return options;
}

// Stops at the largest value instead of wrapping, so a huge sum still compares as over the size
// limit.
std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

// Blends an image onto the page with its top left corner at x, y. The whole rectangle must lie on
// the page; nothing is clipped, and all checks come before the first pixel is written, so a
// failure leaves the page as it was.
PrintResult<void> blit(std::span<raster::Rgba8> page, std::uint64_t page_width,
                                      std::uint64_t page_height, std::span<const raster::Rgba8> image,
                                      std::uint64_t width, std::uint64_t height, std::uint64_t x, std::uint64_t y) {
    // x + width could wrap round to a small number and pass the comparison, so both sums are
    // checked for overflow.
    std::uint64_t right = 0, bottom = 0;
    if (__builtin_add_overflow(x, width, &right) || __builtin_add_overflow(y, height, &bottom) ||
        right > page_width || bottom > page_height)
        return failure(base::ErrorKind::Internal, "contact sheet image outside page");
    // Within the page, so these products cannot overflow unless the page size itself does.
    std::uint64_t page_pixels = 0;
    if (__builtin_mul_overflow(page_width, page_height, &page_pixels) || page.size() < page_pixels)
        return failure(base::ErrorKind::Internal, "invalid page buffer");
    if (image.size() < width * height) return failure(base::ErrorKind::Internal, "invalid render buffer");
    // An empty image is a success that draws nothing, but only after its position has passed the
    // checks.
    if (width == 0 || height == 0) return {};
    // Cuts out the full-width page rows the image covers. Each parallel call then gets one page
    // row of its own, with r counted from the top of the image, so no two calls write to the same
    // pixels.
    const auto rows = page.subspan(y * page_width, height * page_width);
    raster::par_rows(rows, page_width, [&](std::size_t r, std::span<raster::Rgba8> row) {
        const auto src = image.subspan(r * width, width);
        for (std::size_t i = 0; i < width; ++i) {
            raster::Rgba8& d = row[x + i];
            const raster::Rgba8 s = src[i];
            const unsigned a = s.a, keep = 255u - s.a;
            // Mixes source and page by the source's alpha; 127 is added to round to the nearest
            // value. With s 200, d 255 and alpha 128 this is (25600 + 32385 + 127) / 255 = 227.
            // Alpha 255 gives exactly s, and alpha 0 keeps d.
            d.r = static_cast<std::uint8_t>((s.r * a + d.r * keep + 127u) / 255u);
            d.g = static_cast<std::uint8_t>((s.g * a + d.g * keep + 127u) / 255u);
            d.b = static_cast<std::uint8_t>((s.b * a + d.b * keep + 127u) / 255u);
            d.a = 255;
        }
    });
    return {};
}

// Draws one photo and, if wanted, its caption into the cell numbered slot, counting from 0 along
// the rows.
PrintResult<void> draw_cell(raster::Rgba8Image& page, const Geometry& g, const Options& options,
                                           std::uint64_t slot, const raster::Rgba8Image& picture,
                                           std::string_view file_name) {
    const std::uint64_t w = picture.width(), h = picture.height();
    // The centring below subtracts unsigned numbers, which would wrap for a picture larger than
    // its cell. This relies on Geometry keeping the render size within the cell, less the 40 rows
    // at its foot.
    if (w > g.render_width() || h > g.render_height())
        return failure(base::ErrorKind::Internal, "render exceeded contact sheet cell");
    // With 4 columns, slot 5 is column 1 of row 1.
    const std::uint64_t c = slot % options.columns, r = slot / options.columns;
    // 60 is the margin before the first cell. In column 1 with cells 500 wide, a picture 300 wide
    // starts at 500 + 60 + 100 = 660.
    const std::uint64_t x = c * g.cell_width + 60 + (g.cell_width - w) / 2;
    // The 40 rows at the foot are left out of the centring whether or not captions are drawn, so
    // pictures sit at the same height either way.
    const std::uint64_t y = r * g.cell_height + 60 + (g.cell_height - 40 - h) / 2;
    if (auto drawn = blit(page.pixels(), page.width(), page.height(), picture.pixels(), w, h, x, y); !drawn)
        return drawn;
    if (!options.captions) return {};
    // The text is shortened to the geometry's limit before it is drawn, as the strip has a fixed
    // width.
    const auto strip =
        caption_strip(shorten_caption(caption_text(file_name), g.caption_limit()), g.render_width());
    // The strip starts 36 rows above the foot of the cell, 4 below the picture's area, and being
    // 28 high it ends 8 rows above the foot.
    return blit(page.pixels(), page.width(), page.height(), strip.pixels(), strip.width(), strip.height(),
                c * g.cell_width + 68, r * g.cell_height + 60 + g.cell_height - 36);
}

// Checks the request and sets up one render job per photo, but renders nothing; that happens in
// Prepared::run. The first photo that is missing or gets no job fails the whole sheet.
PrintResult<Prepared> prepare(Session& session, const nlohmann::json& params) {
    auto options = Options::parse(params);
    if (!options) return std::unexpected(std::move(options.error()));
    // Comes before targets, so that a malformed id is answered with this message.
    if (auto wrong = wrong_ids(params)) return invalid(std::move(*wrong));
    auto ids = session.targets(params);
    if (!ids) return failure(ids.error().kind(), cmd::error_text(ids.error()));
    // Both cases share one text and differ in the error kind.
    if (ids->empty() || ids->size() > MAX_PHOTOS)
        return failure(ids->empty() ? base::ErrorKind::Invalid : base::ErrorKind::TooLarge,
                       "select between 1 and 1000 photos");
    const Geometry geometry = *options->layout();
    // Widened before multiplying, so the product is worked out in 64 bits.
    const std::uint64_t per_page = std::uint64_t{options->columns} * options->rows;
    // Rounds up, so a partly filled page counts: 25 photos at 12 per page give (25 + 11) / 12 = 3.
    if ((ids->size() + per_page - 1) / per_page > MAX_PAGES)
        return too_large("contact sheets are limited to 100 pages; increase the grid size or select fewer photos");
    Prepared prepared{*options, {}};
    prepared.photos.reserve(ids->size());
    for (const auto id : *ids) {
        const auto* photo = session.library.catalog.find_photo(id);
        if (!photo) return failure(base::ErrorKind::NotFound, "no such photo");
        // The size asked for is the cell's render size, the same limit that draw_cell checks the
        // finished picture against.
        auto job = RenderJobs{session}.for_export(id, geometry.render_width(), geometry.render_height(),
                                      pipeline::output::OutputSpace::Srgb, pipeline::OutputKind::Rgba8);
        if (!job) return failure(job.error().kind(), job.error().message());
        // Copies of the lambda share this one job instead of needing a copy each. The job is run
        // as an rvalue, which uses it up, so the callable is meant to be called once.
        auto owned = std::make_shared<RenderJob>(std::move(*job));
        prepared.photos.push_back(Entry{
            photo->file_name, [owned]() -> PrintResult<raster::SharedPicture> {
                auto result = std::move(*owned).run();
                if (!result.rendered) return std::unexpected(PrintError(std::move(result.rendered.error())));
                return std::move(result.rendered->image);
            }});
    }
    return prepared;
}

// Renders the photos in order into a page buffer, and turns each full page into a JPEG and then a
// PDF page. The renders are used up on the way, hence the &&. No partial sheet is returned: an
// error or a cancel gives up the PDF built so far.
PrintResult<Sheet> Prepared::run(const Progress& progress) && {
    const auto geometry = options.layout();
    if (!geometry) return std::unexpected(std::move(geometry.error()));
    const Geometry& g = *geometry;
    auto pdf = print::pdf::MemoryPdf::create(print::pdf::MemorySink{});
    if (!pdf) return std::unexpected(std::move(pdf.error()));
    // This one buffer serves for all pages and is wiped after each.
    auto page = raster::Rgba8Image::filled(g.width, g.height, SHEET_WHITE);
    const std::uint64_t per_page = std::uint64_t{options.columns} * options.rows;
    const auto encoding = page_encoding();
    const std::uint64_t n = photos.size();
    for (std::uint64_t i = 0; i < n; ++i) {
        Entry& entry = photos[i];
        const std::uint64_t slot = i % per_page;
        // progress is called without a test for empty, so the caller must pass a callable. It is
        // asked before each render, with the number of photos done.
        if (!progress(i, entry.name)) return failure(base::ErrorKind::Cancelled, std::string(CANCELLED));
        auto render = entry.render();
        entry.render = nullptr;  // the job and whatever it holds go now
        if (!render) return std::unexpected(std::move(render.error()));
        if (auto drawn = draw_cell(page, g, options, slot, render->get(), entry.name); !drawn)
            return std::unexpected(std::move(drawn.error()));
        // A page is finished when its last slot is filled or the photos run out. With 25 photos
        // and 12 per page that is at i = 11, 23 and 24. If the last photo also fills the page, it
        // is still written once.
        if (i + 1 == n || slot + 1 == per_page) {
            auto jpeg = export_::encode_with_metadata(page, encoding, std::nullopt);
            if (!jpeg) return std::unexpected(PrintError(std::move(jpeg.error())));
            // Checked before the page is added, so the PDF in memory does not take in a page that
            // would push it over the limit.
            if (saturating_sum(pdf->position(), jpeg->size()) > MAX_PDF_BYTES)
                return too_large("contact sheet exceeds 256 MiB; select fewer photos");
            if (auto added = pdf->image_page(*jpeg, g.width, g.height, "", g.page_width, g.page_height); !added)
                return std::unexpected(std::move(added.error()));
            // Without this, a shorter last page would still show photos of the page before in its
            // unused cells.
            std::ranges::fill(page.pixels(), SHEET_WHITE);
        }
    }
    // The last chance to cancel, with all photos counted as done, before the document is closed.
    if (!progress(n, "PDF")) return failure(base::ErrorKind::Cancelled, std::string(CANCELLED));
    auto bytes = std::move(*pdf).finish("");
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // The page count is rounded up in the same way as in prepare, and so matches the number of
    // pages written above.
    return Sheet{std::move(*bytes), (n + per_page - 1) / per_page, n};
}

}  // namespace zorva::engine::contact_sheet
