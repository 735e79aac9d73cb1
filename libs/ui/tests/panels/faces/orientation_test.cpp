// Face boxes on the orientation sample JPEGs: a region stored in the file's own pixel grid
// covers, on the loupe, the same pixels that ImageMagick's -auto-orient puts there; a box
// written back after a resize goes through the inverse orientation and returns to itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "fixtures/loupe_tool_frames.h"
#include "shared_tools.h"
#include "zorva/meta/extract.h"
#include "zorva/meta/region.h"
#include "zorva/ui/panels/detail/faces.h"

namespace zorva::ui::panels::detail {
namespace {

namespace fs = std::filesystem;
using geom::Orientation;
using testing_support::LoupeFrames;

// The picture's RGB bytes as ImageMagick gives them, with its size.
struct Pixels {
    std::size_t width = 0, height = 0;
    std::string rgb;
};

Pixels magick(const fs::path& file, const std::string& options) {
    const auto size = zorva_test::run(fmt::format("convert {} {} -format '%w %h' info:", zorva_test::shell_quote(file), options),
                                      zorva_test::Stderr::dropped);
    Pixels p;
    EXPECT_EQ(std::sscanf(size.output.c_str(), "%zu %zu", &p.width, &p.height), 2) << size.output;
    p.rgb = zorva_test::run(fmt::format("convert {} {} -depth 8 RGB:-", zorva_test::shell_quote(file), options),
                            zorva_test::Stderr::dropped)
                .output;
    EXPECT_EQ(p.rgb.size(), p.width * p.height * 3);
    return p;
}

// The pixels of [x0, x1) × [y0, y1), sorted: the same set whichever way the block was turned.
std::vector<std::uint32_t> block(const Pixels& p, std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1) {
    std::vector<std::uint32_t> out;
    for (std::size_t y = y0; y < y1; ++y)
        for (std::size_t x = x0; x < x1; ++x) {
            const auto* c = reinterpret_cast<const std::uint8_t*>(p.rgb.data() + (y * p.width + x) * 3);
            out.push_back(std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2]);
        }
    std::sort(out.begin(), out.end());
    return out;
}

std::size_t whole(double v) {
    EXPECT_NEAR(v, std::round(v), 0.05);
    return static_cast<std::size_t>(std::lround(v));
}

TEST(FaceOrientation, ABoxCoversWhatAutoOrientShowsThereAndResizesComeBack) {
    ASSERT_TRUE(zorva_test::have_tool("convert")) << "ImageMagick's convert is missing: run scripts/install-deps";
    const fs::path dir = fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/orientation";
    // Whole pixels at 450 and 600 a side: a block away from the centre and the diagonals.
    const geom::Rect stored{0.2, 0.1, 0.4, 0.6};
    std::size_t seen = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".jpg") continue;
        ++seen;
        SCOPED_TRACE(entry.path().filename().string());
        const auto meta = meta::extract(zorva_test::read_file(entry.path()));
        const Orientation o = meta.orientation.value_or(Orientation::Normal);
        const Pixels file = magick(entry.path(), "");
        const Pixels shown = magick(entry.path(), "-auto-orient");

        develop::settings::DevelopSettings settings;
        settings.orientation = o;
        LoupeFrames f(settings, state::RightPanel::Edit, static_cast<std::uint32_t>(file.width),
                      static_cast<std::uint32_t>(file.height), [&](catalog::model::Photo& p) {
                          p.meta.regions = {{stored, meta::RegionKind::face(), std::nullopt, std::nullopt}};
                      });
        const CanvasMap map = f.map();
        const Rect box = region_on_screen(map, o, stored);
        // The box drawn is that rectangle: its remove cross sits in its corner.
        f.move(box.center());
        const kit::Pos2 cross = f.centre_of("regionRemove:0");
        EXPECT_NEAR(cross.x, box.max.x - 13, 1e-3);
        EXPECT_NEAR(cross.y, box.min.y + 13, 1e-3);

        // Its pixels on the oriented picture are the stored block's.
        const auto to_x = [&](float x) { return (x - map.rect.min.x) / map.rect.width() * static_cast<double>(shown.width); };
        const auto to_y = [&](float y) { return (y - map.rect.min.y) / map.rect.height() * static_cast<double>(shown.height); };
        const auto on_screen = block(shown, whole(to_x(box.min.x)), whole(to_y(box.min.y)), whole(to_x(box.max.x)),
                                     whole(to_y(box.max.y)));
        const auto in_file = block(file, whole(stored.x0 * file.width), whole(stored.y0 * file.height),
                                   whole(stored.x1 * file.width), whole(stored.y1 * file.height));
        EXPECT_EQ(on_screen.size(), in_file.size());
        EXPECT_TRUE(on_screen == in_file) << "the box covers other pixels";

        // Written back: the inverse orientation returns the stored rectangle.
        const geom::Rect back = geom::map_norm_rect(geom::inverse(o), geom::map_norm_rect(o, stored));
        EXPECT_NEAR(back.x0, stored.x0, 1e-12);
        EXPECT_NEAR(back.y0, stored.y0, 1e-12);
        EXPECT_NEAR(back.x1, stored.x1, 1e-12);
        EXPECT_NEAR(back.y1, stored.y1, 1e-12);
        const geom::Rect from_screen = region_from_screen(map, o, box);
        EXPECT_NEAR(from_screen.x0, stored.x0, 1e-5);
        EXPECT_NEAR(from_screen.y0, stored.y0, 1e-5);
        EXPECT_NEAR(from_screen.x1, stored.x1, 1e-5);
        EXPECT_NEAR(from_screen.y1, stored.y1, 1e-5);
    }
    EXPECT_EQ(seen, 16u);
}

}  // namespace
}  // namespace zorva::ui::panels::detail
