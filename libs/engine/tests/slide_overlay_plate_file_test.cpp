// A plate's picture read by the program's own logo reader, which admits it as a photo: its
// header alone places the plate, the slide decodes it at the plate's size, and one over a
// photo's limits is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "limited_child.h"
#include "png_file.h"
#include "shared_tools.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/slideshow/compose.h"
#include "zorva/slideshow/overlay/draw.h"

namespace {

namespace ov = zorva::slideshow::overlay;
namespace cs = zorva::slideshow::compose;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;
using ov::Kind;
using ov::OverlaySettings;
using ov::SlideOverlays;

Rgba8Image black(std::size_t w, std::size_t h) { return Rgba8Image::filled(w, h, Rgba8{0, 0, 0, 255}); }

cs::Layout slide_layout(std::uint64_t w, std::uint64_t h) {
    zorva::slideshow::settings::SlideSettings s;
    s.margin_left = s.margin_right = s.margin_top = s.margin_bottom = 0;
    return cs::layout(s, w, h, 1.5);
}

bool has_plate(const std::vector<ov::OverlayBox>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(), [](const ov::OverlayBox& b) { return b.kind.item == Kind::Item::IdentityPlate; });
}

bool changed(const Rgba8Image& a, const Rgba8Image& b) { return !std::equal(a.pixels().begin(), a.pixels().end(), b.pixels().begin()); }

}  // namespace

// Identity plates made of huge pictures, each tried in a child whose address space is capped:
// the warnings and the placing of the plate (what the UI thread asks of it) read its header
// only, and a slide's plate is decoded when the slide is drawn, at the plate's size. So a
// 16000 x 16000 PNG whose data is cut short still places its plate (and draws nothing), a
// whole one draws within a little memory, and one over a photo's limits is refused with the
// decoders' message. Before, the warnings and the placing decoded the picture whole (4 GB).
TEST(SlideOverlayPlate, AHugePictureIsReadOnlyAtThePlatesSize) {
    zorva_test::TempDir dir;
    const auto half_white = [](std::uint32_t w) {
        std::vector<std::uint8_t> row((w + 7) / 8, 0);
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(row.size() / 2), row.end(), 0xFF);
        return row;
    };
    const auto whole = dir / "whole.png", cut = dir / "cut.png", over = dir / "over.png";
    ASSERT_TRUE(zorva_test::write_bilevel_png(whole, 16000, 16000, half_white));
    ASSERT_TRUE(zorva_test::write_bilevel_png(cut, 16000, 16000, half_white, 8));
    ASSERT_TRUE(zorva_test::write_bilevel_png(over, 40000, 40000, half_white, 8));
    ASSERT_LT(std::filesystem::file_size(cut), 1000u);
    struct Case {
        std::filesystem::path logo;
        std::string warnings;  // joined by "; "
        bool placed, drawn;
    };
    const Case cases[] = {
        {whole, "", true, true},
        {cut, "", true, false},
        {over, "identity plate image " + over.string() + " can't be read; nothing is drawn", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logo.filename().string());
        OverlaySettings s;
        s.identity_plate.enabled = true;
        s.identity_plate.image = c.logo.string();
        s.identity_plate.opacity = 1;
        const auto placing = zorva_test::in_limited_child(std::uint64_t{512} << 20, [&] {
            std::string said;
            for (const auto& w : s.warnings(zorva::engine::export_::logos())) said += (said.empty() ? "" : "; ") + w;
            const SlideOverlays o = SlideOverlays::resolve(s, nullptr, zorva::engine::export_::logos());
            return said + "\n" + (has_plate(o.boxes(slide_layout(1920, 1080))) ? "placed" : "not placed");
        });
        ASSERT_TRUE(placing.ok) << placing.answer;
        EXPECT_EQ(placing.answer, c.warnings + "\n" + (c.placed ? "placed" : "not placed"));
        EXPECT_LT(placing.peak_growth, std::uint64_t{16} << 20);
        const auto drawing = zorva_test::in_limited_child(std::uint64_t{512} << 20, [&] {
            const SlideOverlays o = SlideOverlays::resolve(s, nullptr, zorva::engine::export_::logos());
            Rgba8Image img = black(1920, 1080);
            o.draw_front(img, slide_layout(1920, 1080));
            const auto drawn = changed(img, black(1920, 1080));
            return std::string(drawn ? "drawn" : "not drawn");
        });
        ASSERT_TRUE(drawing.ok) << drawing.answer;
        EXPECT_EQ(drawing.answer, c.drawn ? "drawn" : "not drawn");
        EXPECT_LT(drawing.peak_growth, std::uint64_t{64} << 20);
    }
    EXPECT_EQ(zorva::engine::export_::read_graphic(over.string()).error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::TooLarge,
                                       "can't decode " + over.string() + ": image too large: 40000\u00D740000"}));
}
