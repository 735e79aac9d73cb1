// Making a print ready on the session's thread: settings checked, page size and memory
// limits, and one render call per placed photo.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "vocabulary.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/print/prepared.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/pipeline/request.h"
#include "zorva/print/template.h"
#include "zorva/engine/render/jobs.h"

namespace zorva::engine::print_job {

namespace {

using catalog::model::PhotoId;

// The returned call can run once, as it moves the job out and clears the pointer. The unique_ptr
// also makes the closure move-only.
RenderCall render_call(RenderJob job) {
    // Held apart so that what the job holds goes as soon as it ran.
    return [job = std::make_unique<RenderJob>(std::move(job))]() mutable -> RenderOutcome {
        RenderResult result = std::move(*job).run();
        job.reset();
        if (!result.rendered) return std::unexpected(PrintError(std::move(result.rendered.error())));
        return std::move(result.rendered->deep);
    };
}

}  // namespace

// Shrinks a size in proportion until its area fits into pixels, and never enlarges it: 6000 x 4000
// with a limit of 6,000,000 has scale 0.5 and becomes 3000 x 2000.
std::pair<std::uint64_t, std::uint64_t> capped_render_size(std::uint64_t w, std::uint64_t h, std::uint64_t pixels) {
    const double area = static_cast<double>(w) * static_cast<double>(h);
    // The product is taken in double because it could overflow 64 bits; the division then repeats
    // the test in whole numbers, where double may have rounded.
    if (area <= static_cast<double>(pixels) && (h == 0 || w <= pixels / h)) return {w, h};
    const double scale = std::sqrt(static_cast<double>(pixels) / area);
    auto rw = std::max<std::uint64_t>(static_cast<std::uint64_t>(static_cast<double>(w) * scale), 1);
    auto rh = std::max<std::uint64_t>(static_cast<std::uint64_t>(static_cast<double>(h) * scale), 1);
    // Raising a side to 1 can break the limit again: 1,000,000 x 1 limited to 100 scales to about
    // 10,000 x 1, and this step brings it to 100 x 1.
    if (rw > pixels / rh) rw = std::max<std::uint64_t>(pixels / rh, 1);
    if (rh > pixels / rw) rh = std::max<std::uint64_t>(pixels / rw, 1);
    return {rw, rh};
}

// Renders nothing itself: each visible cell becomes an Item whose call does the rendering when it
// is run. The first error ends the preparation, and no partly filled Prepared is returned.
PrintResult<Prepared> prepare(Session& session, const template_::PrintSettings& given,
                                             std::span<const PhotoId> photos) {
    template_::PrintSettings settings = given;
    if (auto valid = settings.validate(); !valid) return std::unexpected(std::move(valid.error()));
    const double ppi = print_ppi(settings.job.ppi);
    const auto size = settings.layout.page.size();
    if (!size) return std::unexpected(size.error());
    const std::uint64_t W = round_px(size->w * ppi), H = round_px(size->h * ppi);
    // Dividing the limit by H avoids an overflow in W * H, and testing for 0 first keeps the
    // divisor valid. The product below can then be taken as it is.
    if (W == 0 || H == 0 || W > MAX_PAGE_PIXELS / H)
        return too_large(fmt::format("a page of {} x {} pixels is too large; lower the print resolution", W, H));
    const std::uint64_t page_pixels = W * H;
    auto plan = plan_cells(settings.layout, photos);
    if (!plan) return std::unexpected(std::move(plan.error()));

    Prepared out;
    out.style = CellStyle::of(settings, ppi);
    const catalog::Catalog& catalog = session.library.catalog;
    for (std::size_t k = 0; k < plan->size(); ++k) {
        for (const PlannedCell& cell : (*plan)[k]) {
            const auto on_page = cell_on_page(cell.rect, ppi, W, H);
            if (!on_page) continue;  // such a cell looks no photo up
            const std::uint64_t x0 = on_page->x, y0 = on_page->y, cw = on_page->width, ch = on_page->height;
            const auto photo = catalog.photo(cell.photo);
            if (!photo) return failure(base::ErrorKind::NotFound, fmt::format("no photo {}", cell.photo.value));
            // Sides of 0 are raised to 1 here and again after rounding, so place gets positive
            // sizes.
            const auto [fw, fh] = pipeline::native_output_size(std::max<std::uint32_t>(photo->width, 1),
                                                               std::max<std::uint32_t>(photo->height, 1),
                                                               *photo->develop);
            const std::uint64_t nw = std::max<std::uint64_t>(round_px(fw), 1);
            const std::uint64_t nh = std::max<std::uint64_t>(round_px(fh), 1);
            // Limits the border so that at least one pixel of photo remains: a cell 11 pixels on
            // its short side allows (11 - 1) / 2 = 5, leaving 1. The cell has to be at least one
            // pixel each way, or the unsigned subtraction would wrap.
            const std::uint64_t inset = std::min(out.style.border_width, (std::min(cw, ch) - 1) / 2);
            const std::uint64_t iw = cw - 2 * inset, ih = ch - 2 * inset;
            const auto placed = place(iw, ih, out.style.zoom_to_fill, out.style.rotate_to_fit,
                                      static_cast<double>(nw), static_cast<double>(nh));
            if (!placed) return invalid("a photo has no size");
            // The render is made in the photo's own orientation, so a turned placement swaps its
            // sides: 1000 x 1500 on the page is rendered as 1500 x 1000. No render gets more
            // pixels than the page has.
            const auto [rw, rh] = capped_render_size(placed->turned ? placed->height : placed->width,
                                                     placed->turned ? placed->width : placed->height, page_pixels);
            auto job = RenderJobs{session}.for_export(cell.photo, rw, rh, pipeline::output::OutputSpace::Rec2020,
                                          pipeline::OutputKind::Deep16);
            if (!job) return failure(job.error().kind(), job.error().message());
            // k is the page's index from 0, and the items stay in page order because the plan is
            // walked in order.
            out.items.push_back(Item{render_call(std::move(*job)), photo->file_name, k, x0, y0, cw, ch, cell.photo, rw, rh});
        }
    }
    out.marks = Marks::of(settings, W, H, ppi);
    // Sizes follow the plan and not the items, so a page whose cells were all skipped still
    // exists.
    out.page_sizes.assign(plan->size(), {static_cast<std::uint32_t>(W), static_cast<std::uint32_t>(H)});
    out.color = settings.job.color;
    out.ppi = static_cast<float>(ppi);
    out.background = rec2020_from_srgb8(settings.page.background);
    return out;
}

}  // namespace zorva::engine::print_job
