// Running a prepared print: every page from its background, each photo rendered (once for
// repeated placements at one size), sharpened for the paper and drawn into its cell, then the
// crop marks and page texts.
#include <algorithm>
#include <variant>

#include "vocabulary.h"
#include "zorva/engine/export/sharpen.h"
#include "zorva/engine/print/prepared.h"

namespace zorva::engine::print_job {

namespace {

// One finished render. Photo, width and height together form the key, so the same photo at another
// size is rendered anew.
struct Cached {
    catalog::model::PhotoId photo;
    std::uint64_t width = 0, height = 0;
    Image16 image;
};

// A few renders kept for the run; the oldest goes first, a hit keeps the order.
class RenderCache {
public:
    // The pointer leads into entries_, and the next add may move or remove what it points to.
    const Image16* find(const Item& item) const {
        for (const Cached& c : entries_)
            if (c.photo == item.photo && c.width == item.render_width && c.height == item.render_height)
                return &c.image;
        return nullptr;
    }
    const Image16& add(const Item& item, Image16 image) {
        // Room is made before the new entry goes in, so the cache does not grow past its limit.
        // The front entry is the oldest, since new ones are added at the back.
        if (entries_.size() == RENDER_CACHE_ENTRIES) entries_.erase(entries_.begin());
        entries_.push_back({item.photo, item.render_width, item.render_height, std::move(image)});
        return entries_.back().image;
    }

private:
    std::vector<Cached> entries_;
};

// Changes the image in place. Any setting other than Off, Low and High counts as Standard, and any
// medium other than Glossy as Matte.
void sharpen_for_print(pipeline::output::DeepImage& deep, const print::print_color::PrintColorSettings& color) {
    using print::print_color::PrintSharpen;
    if (color.sharpen == PrintSharpen::Off) return;
    const auto amount = color.sharpen == PrintSharpen::Low    ? export_::SharpenAmount::Low
                        : color.sharpen == PrintSharpen::High ? export_::SharpenAmount::High
                                                              : export_::SharpenAmount::Standard;
    const auto target =
        color.media == print::print_color::PrintMedia::Glossy ? export_::SharpenFor::Glossy : export_::SharpenFor::Matte;
    export_::output_sharpen_deep(deep, target, amount);
}

// Checks that the samples are exactly three per pixel. Dividing first keeps the product from
// overflowing, and a zero width is refused before it can divide. For 4 x 3 pixels and 36 values,
// 36 / 4 / 3 is 3, which covers the height, and 4 * 3 * 3 is 36.
bool whole_rgb(const pipeline::output::DeepImage& deep, std::size_t values) {
    return deep.width != 0 && deep.height <= values / deep.width / 3 && values == deep.width * deep.height * 3;
}

// The item's render as a page-encoded image, or why it cannot be had.
PrintResult<Image16> rendered(Item& item, const print::print_color::PrintColorSettings& color) {
    auto outcome = item.render();
    // The callable is dropped right after its one run, before the result is looked at, so what it
    // holds is released on failure as well.
    item.render = nullptr;
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (!*outcome) return failure(base::ErrorKind::Internal, "the render has no 16-bit samples");
    pipeline::output::DeepImage& deep = **outcome;
    // The sample buffer is a variant, so the count is taken through visit before the 16-bit type
    // is asked for.
    const std::size_t values = std::visit([](const auto& v) { return v.size(); }, deep.samples);
    // A render whose samples do not cover it is refused below; sharpening would read past them.
    if (whole_rgb(deep, values)) sharpen_for_print(deep, color);
    auto* samples = std::get_if<pipeline::output::SampleBuffer<std::uint16_t>>(&deep.samples);
    if (!samples) return failure(base::ErrorKind::Internal, "the render is not 16-bit");
    if (deep.space != pipeline::output::OutputSpace::Rec2020 || !whole_rgb(deep, values))
        return failure(base::ErrorKind::Internal, "the render is not Rec. 2020 RGB");
    // The samples are moved out of the render, not copied.
    return Image16{std::move(*samples).into_vector(), deep.width, deep.height};
}

}  // namespace

// Consumes the prepared job: renders are run or dropped along the way, so it can run only once,
// hence the &&. Pages are built one after another and each is handed to out before the next
// begins, which keeps a single page raster alive here at a time.
PrintResult<void> Prepared::run_into(const Progress& given, const PageOut& out) && {
    const auto progress = [&given](std::size_t finished, std::string_view label) {
        return !given || given(finished, label);  // no callback: nothing to report, never cancelled
    };
    RenderCache cache;
    std::size_t finished = 0;
    std::size_t next = 0;
    for (std::size_t k = 0; k < page_sizes.size(); ++k) {
        const auto [W, H] = page_sizes[k];
        auto page = Image16::filled(W, H, background);
        if (!page) return std::unexpected(std::move(page.error()));
        std::vector<PixelRect> drawn;
        // next runs on across pages, so items must be sorted by page. With items on pages 0, 0 and
        // 1, page 0 takes two and page 1 the third. An item out of order would stop the walk
        // there, and the ones after it would not be drawn.
        for (; next < items.size() && items[next].page == k; ++next) {
            Item& item = items[next];
            // Asked before each photo, so a cancel takes effect before the next render starts.
            if (!progress(finished, item.file_name))
                return failure(base::ErrorKind::Cancelled, std::string(PRINT_CANCELLED));
            const Image16* image = cache.find(item);
            if (image) {
                // A hit makes this item's own render needless; clearing it frees what it holds
                // without running it.
                item.render = nullptr;
            } else {
                auto made = rendered(item, color);
                if (!made) return std::unexpected(std::move(made.error()).within(item.file_name + ": "));
                // The pointer stays good for the drawing below, because nothing is added to the
                // cache before the next item.
                image = &cache.add(item, std::move(*made));
            }
            auto rect = draw_cell(*page, *image, item.x, item.y, item.width, item.height, style);
            if (!rect) return std::unexpected(std::move(rect.error()).within(item.file_name + ": "));
            drawn.push_back(*rect);
            ++finished;
        }
        // Marks need the rectangles of all photos on the page, so they wait until the page's cells
        // are filled. The texts go on last.
        draw_crop_marks(*page, drawn, marks);
        draw_page_texts(*page, k, marks);
        // The pixels are moved out, so page must not be used after this. A failure from out ends
        // the run and is returned as it is.
        if (auto taken = out(PageRaster{std::move(page->pixels), W, H, ppi}); !taken) return taken;
    }
    // Also reports the full count with an empty label. A cancel here still fails the run, though
    // out has received all pages by then.
    if (!progress(finished, "")) return failure(base::ErrorKind::Cancelled, std::string(PRINT_CANCELLED));
    return {};
}

// Collects the pages of run_into in memory. On failure or cancel the pages made so far are
// discarded.
PrintResult<std::vector<PageRaster>> Prepared::run(const Progress& progress) && {
    std::vector<PageRaster> pages;
    pages.reserve(page_sizes.size());
    auto ran = std::move(*this).run_into(progress, [&pages](PageRaster page) -> PrintResult<void> {
        pages.push_back(std::move(page));
        return {};
    });
    if (!ran) return std::unexpected(std::move(ran.error()));
    return pages;
}

}  // namespace zorva::engine::print_job
