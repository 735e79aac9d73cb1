// The Export dialog's form over the application's frames: which rows each format shows (as
// the control channel lists them), the choice rows' ids and selection, the size block's
// mode changes, presets applied, Save preset, and the parameters read back.

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/form_frames.h"
#include "shown_texts_checked.h"
#include "zorva/engine/export/options.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/dialogs/export_form.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/engine/export/presets.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
namespace ex = engine::export_;
namespace kinds = state::dialogs;
using F = ex::ExportFormat;

// Each row of the form named by its first id.
const std::vector<std::string> ROW_IDS{
    "button:exportDngKind-0",  "button:exportBitDepth-0",   "check:exportHdr",         "button:exportHdrCurve-0",
    "button:exportColorSpace-0", "check:exportJxlLossless", "slider:export.quality",   "button:exportJxlEffort-0",
    "check:exportJxlProgressive", "slider:export.limitKb",  "check:exportFullSize",    "button:exportSharpen-0",
    "button:exportMetadata-0", "check:exportWatermark",     "button:exportTiffCompression-0",
    "button:exportDngCompression-0"};

// Random choices from a generator with a given seed, so a failing seed gives the same choices when
// run again with the same library.
struct Seeded {
    std::mt19937 rng;
    // Gives 0 to n - 1. n must be at least 1: with 0 the upper bound would wrap to the largest
    // value.
    std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng); }
    bool flip() { return below(2) == 1; }
};

// Starting point for the form cases: the three options that decide most rows are passed in, and
// everything else but the sharpening keeps the dialog's defaults.
kinds::Export with(F format, bool hdr, bool lossless) {
    kinds::Export d;
    d.options.format = format;
    d.options.hdr = hdr;
    d.options.jxl_lossless = lossless;
    d.options.sharpen = ex::SharpenFor::Screen;
    return d;
}

TEST(ExportForm, EachFormatShowsItsRows) {
    // The rows shared by the formats that write new pixels. Original and DNG go without them, but
    // a rendered DNG has them.
    const std::set<std::string> pixels{"check:exportFullSize", "button:exportSharpen-0", "button:exportMetadata-0",
                                       "check:exportWatermark"};
    // Takes the set by value, so adding the shared rows changes only the copy that is returned.
    const auto plus = [&](std::set<std::string> extra, bool with_pixels = true) {
        if (with_pixels) extra.insert(pixels.begin(), pixels.end());
        return extra;
    };
    struct Case {
        F format;
        bool hdr, lossless;
        std::set<std::string> rows;
    };
    const std::string depth = "button:exportBitDepth-0", hdr = "check:exportHdr", space = "button:exportColorSpace-0",
                      quality = "slider:export.quality";
    // HDR hides the color space row for PNG and JPEG XL but not for JPEG or TIFF, and AVIF never
    // has one. AVIF alone gains the curve row with HDR. Lossless JPEG XL loses its quality slider.
    // PSD, WebP, Original and both DNG kinds show no HDR box, so there the flag must change
    // nothing.
    const std::vector<Case> cases{
        {F::Jpeg, false, false, plus({hdr, space, quality, "slider:export.limitKb"})},
        {F::Jpeg, true, false, plus({hdr, space, quality, "slider:export.limitKb"})},
        {F::Png, false, false, plus({depth, hdr, space})},
        {F::Png, true, false, plus({depth, hdr})},
        {F::Tiff, false, false, plus({depth, hdr, space, "button:exportTiffCompression-0"})},
        {F::Tiff, true, false, plus({depth, hdr, space, "button:exportTiffCompression-0"})},
        {F::Psd, false, false, plus({depth, space})},
        {F::Psd, true, false, plus({depth, space})},
        {F::Webp, false, false, plus({space})},
        {F::Webp, true, false, plus({space})},
        {F::Avif, false, false, plus({depth, hdr, quality})},
        {F::Avif, true, false, plus({depth, hdr, quality, "button:exportHdrCurve-0"})},
        {F::Jxl, false, false,
         plus({depth, hdr, space, quality, "check:exportJxlLossless", "button:exportJxlEffort-0",
               "check:exportJxlProgressive"})},
        {F::Jxl, false, true,
         plus({depth, hdr, space, "check:exportJxlLossless", "button:exportJxlEffort-0", "check:exportJxlProgressive"})},
        {F::Jxl, true, false,
         plus({depth, hdr, quality, "check:exportJxlLossless", "button:exportJxlEffort-0", "check:exportJxlProgressive"})},
        {F::Jxl, true, true,
         plus({depth, hdr, "check:exportJxlLossless", "button:exportJxlEffort-0", "check:exportJxlProgressive"})},
        {F::Original, false, false, plus({}, false)},
        {F::Original, true, false, plus({}, false)},
        {F::Dng, false, false, plus({"button:exportDngKind-0", "button:exportDngCompression-0"}, false)},
        {F::Dng, true, false, plus({"button:exportDngKind-0", "button:exportDngCompression-0"}, false)},
        {F::RenderedDng, false, false, plus({"button:exportDngKind-0", space})},
        {F::RenderedDng, true, false, plus({"button:exportDngKind-0", space})},
    };
    // One app serves all cases; opening the next dialog replaces the one before.
    testing_support::FormFrames h;
    for (const auto& c : cases) {
        h.open(with(c.format, c.hdr, c.lossless));
        // Only ids listed in ROW_IDS are looked for, so a new row must be added there before this
        // comparison can notice it.
        EXPECT_EQ(h.present(ROW_IDS), c.rows) << "format " << static_cast<int>(c.format) << " hdr " << c.hdr << " lossless "
                                    << c.lossless;
    }
}

TEST(ExportForm, NotesAndLinesFollowTheFormatAndHdr) {
    struct Case {
        kinds::Export d;
        std::string line;
        bool shown;
    };
    auto tiff16 = with(F::Tiff, true, false);
    tiff16.options.bit_depth = 16;
    // Differs from the 16-bit case in the depth alone, so the missing note can only come from the
    // change to 32 bits.
    auto tiff32 = tiff16;
    tiff32.options.bit_depth = 32;
    auto hlg = with(F::Avif, true, false);
    hlg.options.hdr_transfer = ex::HdrCurve::Hlg;
    auto prophoto = with(F::Jxl, false, false);
    prophoto.options.color_space = ex::OutputSpace::ProPhoto;
    // The same color space with lossless on: the note about replaced color spaces must go away.
    auto prophoto_lossless = prophoto;
    prophoto_lossless.options.jxl_lossless = true;
    const std::string jxl_note = "Lossy JPEG XL writes Adobe RGB and ProPhoto as Rec. 2020; choose Lossless to keep them.";
    // Rows marked false matter as much as the others, since they show that a note leaves once its
    // cause is gone.
    const std::vector<Case> cases{
        {tiff16, "HDR TIFF needs 32-bit float.", true},
        {tiff32, "HDR TIFF needs 32-bit float.", false},
        {with(F::Avif, false, false), "Color space: sRGB (AVIF)", true},
        {with(F::Avif, true, false), "Color space: Rec. 2020 PQ (HDR AVIF)", true},
        {hlg, "Color space: Rec. 2020 HLG (HDR AVIF)", true},
        {with(F::Png, true, false), "Color space: Rec. 2020 PQ, 16-bit (HDR PNG)", true},
        {with(F::Jxl, true, false), "Color space: Rec. 2020 PQ (HDR JPEG XL)", true},
        {prophoto, jxl_note, true},
        {prophoto_lossless, jxl_note, false},
        {with(F::Original, false, false), "The original files, unchanged, each with an XMP sidecar holding its edits.", true},
        {with(F::Dng, false, false),
         "Raw photos as DNG, with the edits embedded. Size, color and output options don't apply.", true},
    };
    testing_support::FormFrames h;
    for (const auto& c : cases) {
        h.open(c.d);
        EXPECT_EQ(h.shows_text(c.line), c.shown) << c.line;
    }
}

TEST(ExportForm, FormatChangesClearTheDepthAndKeepARenderedDng) {
    testing_support::FormFrames h;
    auto png8 = with(F::Png, false, false);
    // 8 bits is set explicitly so that the format change has something to clear.
    png8.options.bit_depth = 8;
    h.open(png8);
    h.click("button:exportFormat-2");
    ASSERT_TRUE(h.dialog());
    EXPECT_EQ(h.dialog()->options.format, F::Tiff);
    EXPECT_EQ(h.dialog()->options.bit_depth, 16) << "TIFF's first depth applies";
    // The choice row must agree with the option: 16-bit is at position 0.
    EXPECT_EQ(h.selected("exportBitDepth"), 0u);
    EXPECT_TRUE(h.find("button:exportBitDepth-2")) << "32-bit float at position 2";

    // Both DNG kinds share format button 7. Clicking it while a rendered DNG is set must keep that
    // kind and not fall back to the raw one; only the kind row switches between them.
    h.open(with(F::RenderedDng, false, false));
    EXPECT_EQ(h.selected("exportFormat"), 7u) << "a rendered DNG shows DNG selected";
    h.click("button:exportFormat-7");
    EXPECT_EQ(h.dialog()->options.format, F::RenderedDng);
    h.click("button:exportDngKind-0");
    EXPECT_EQ(h.dialog()->options.format, F::Dng);
}

TEST(ExportForm, ChoiceRowsUsePositionsAndDistinctKeys) {
    testing_support::FormFrames h;
    auto tiff = with(F::Tiff, false, false);
    // A value that has no button must not be replaced just because the form was drawn.
    tiff.options.tiff_compression = ex::TiffCompression::PackBits;  // no button holds it
    h.open(tiff);
    // selected() is empty here, which is different from position 0; showing the first button as
    // chosen would misstate the option.
    EXPECT_FALSE(h.selected("exportTiffCompression"));
    EXPECT_EQ(h.dialog()->options.tiff_compression, ex::TiffCompression::PackBits) << "unchanged until a click";
    h.click("button:exportTiffCompression-1");
    EXPECT_EQ(h.dialog()->options.tiff_compression, ex::TiffCompression::Lzw);
    h.open(with(F::Dng, false, false));
    // Button ids are made of a key and a position, so the two compression rows need different keys
    // or their buttons would share ids.
    EXPECT_TRUE(h.find("button:exportDngCompression-3"));
    EXPECT_FALSE(h.find("button:exportTiffCompression-0"));
}

TEST(ExportForm, ResizeModeChangesResetTheValue) {
    struct Case {
        ex::ResizeMode from, to;
        float value, expected;
    };
    using M = ex::ResizeMode;
    // A value survives only where it keeps its meaning: 3000 stays when one edge changes to
    // another. Switching between pixels, percent and megapixels starts from the new mode's
    // default, 2048, 50 or 12, since 50 percent taken as 50 pixels would make a tiny picture.
    const std::vector<Case> cases{{M::Percent, M::LongEdge, 50, 2048},
                                  {M::LongEdge, M::ShortEdge, 3000, 3000},
                                  {M::LongEdge, M::Megapixels, 3000, 12},
                                  {M::Width, M::Percent, 3000, 50},
                                  {M::Megapixels, M::Dimensions, 12, 2048}};
    for (const auto& c : cases) {
        // The height is 2048 in each of these cases, so only the value is in question.
        ex::Resize r{c.from, c.value, 2048, true};
        panels::dialogs::change_resize_mode(r, static_cast<std::uint8_t>(c.from), static_cast<std::uint8_t>(c.to));
        EXPECT_EQ(r.value, c.expected) << static_cast<int>(c.from) << "→" << static_cast<int>(c.to);
    }
    // With a height of 0 the change to mode 4 takes the height from the value, here 3000, so the
    // picture never has no height.
    ex::Resize zero_height{M::LongEdge, 3000, 0, true};
    panels::dialogs::change_resize_mode(zero_height, 0, 4);
    EXPECT_EQ(zero_height.height, 3000u);
}

TEST(ExportForm, HeaderCountsAtLeastOnePhoto) {
    // The header never says 0: an empty target reads as one photo.
    EXPECT_EQ(panels::dialogs::photo_count_text(0), "1 photo");
    EXPECT_EQ(panels::dialogs::photo_count_text(1), "1 photo");
    EXPECT_EQ(panels::dialogs::photo_count_text(5), "5 photos");
}

TEST(ExportForm, ParamsReadBackEqual) {
    // Forty fixed seeds; the seed is printed on failure and builds a fresh generator, so one case
    // can be repeated alone.
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        Seeded r{std::mt19937(seed)};
        kinds::Export d;
        // Casts a number to the enum, so the formats must be numbered from 0 to 9. A new format
        // needs a larger bound here to be covered; the same holds for the other casts below.
        d.options.format = static_cast<F>(r.below(10));
        d.options.quality = static_cast<std::uint8_t>(1 + r.below(100));
        d.options.hdr = r.flip();
        d.options.metadata = static_cast<ex::MetadataPolicy>(r.below(4));
        d.options.conflict = static_cast<ex::Conflict>(r.below(3));
        d.options.naming = "{name}-{seq}";
        d.options.start_number = r.below(1000);
        d.options.subfolder = "sub";
        if (r.flip()) d.options.bit_depth = 16;
        if (r.flip()) d.options.watermark = ex::Watermark{.text = "© Test"};
        d.full_size = r.flip();
        // Whole numbers from 16 to 4015 are exact in a float, so writing them as JSON and reading
        // them back can be compared for equality.
        d.resize = {static_cast<ex::ResizeMode>(r.below(7)), static_cast<float>(16 + r.below(4000)), 16 + r.below(4000), r.flip()};
        // 0 stands for no limit. It comes from the coin flip, and now and then from the draw
        // itself.
        d.limit_kb = r.flip() ? r.below(20000) : 0;
        const auto back = ex::ExportOptions::from_json(panels::dialogs::export_dialog_params(d));
        auto expected = d.options;
        // The dialog keeps its size block even at full size, while the options express full size
        // as no resize at all. The expectation is translated the same way, and the limit likewise.
        expected.resize = d.full_size ? std::nullopt : std::optional(d.resize);
        expected.limit_kb = d.limit_kb ? std::optional(d.limit_kb) : std::nullopt;
        EXPECT_EQ(back, expected) << "seed " << seed;
    }
}

TEST(ExportForm, PresetsApplyAndSave) {
    testing_support::FormFrames h;
    std::string builtin_full, builtin_sized;
    // Sorts the built-in presets by what they expand to, not by name. If one kind has no preset
    // its name stays empty and that part below is skipped.
    for (const auto& listed : engine::ExportPresets{h.app.session()}.all()) {
        if (!listed.builtin) continue;
        const auto params = engine::ExportPresets{h.app.session()}.expand(json{{"preset", listed.preset.name}});
        ASSERT_TRUE(params);
        const auto read = ex::ExportOptions::from_json(*params);
        (read.resize ? builtin_sized : builtin_full) = listed.preset.name;
    }
    kinds::Export d;
    d.folder = "/typed/here";
    d.full_size = false;
    // An unusual width, so that any leftover of it is easy to spot after a preset is applied.
    d.resize = {ex::ResizeMode::Width, 777, 600, false};
    if (!builtin_full.empty()) {
        ASSERT_TRUE(panels::dialogs::apply_export_preset(h.app, d, builtin_full));
        EXPECT_TRUE(d.full_size);
        // A preset without a size also puts the size block back to its default. Otherwise 777
        // would return as soon as full size is switched off.
        EXPECT_EQ(d.resize, (ex::Resize{ex::ResizeMode::LongEdge, 2048, 2048, true}));
        // The folder is the user's own entry and no preset may change it.
        EXPECT_EQ(d.folder, "/typed/here");
    }
    if (!builtin_sized.empty()) {
        ASSERT_TRUE(panels::dialogs::apply_export_preset(h.app, d, builtin_sized));
        EXPECT_FALSE(d.full_size);
        EXPECT_EQ(d.folder, "/typed/here");
    }
    // A user preset with a size and a limit.
    kinds::Export saved;
    saved.options.format = F::Png;
    saved.resize = {ex::ResizeMode::ShortEdge, 1200, 2048, true};
    saved.limit_kb = 500;
    // The spaces around the name are trimmed on saving; the toast and the lookup below use "Web
    // small".
    saved.preset_name = "  Web small  ";
    panels::dialogs::save_export_preset(h.app, saved);
    EXPECT_EQ(saved.preset_name, "") << "the name field empties on success";
    ASSERT_TRUE(h.app.state().runtime.toast);
    EXPECT_EQ(h.app.state().runtime.toast->text, "Saved export preset “Web small”");
    // Cleared so that the last check of this test can only see a toast from the blank name.
    h.app.state().runtime.toast.reset();
    kinds::Export applied;
    applied.folder = "/kept";
    ASSERT_TRUE(panels::dialogs::apply_export_preset(h.app, applied, "Web small"));
    EXPECT_EQ(applied.options.format, F::Png);
    EXPECT_FALSE(applied.full_size);
    // Mode, value, height and flag all have to survive saving, listing and applying.
    EXPECT_EQ(applied.resize, saved.resize);
    EXPECT_EQ(applied.limit_kb, 500u);
    EXPECT_EQ(applied.folder, "/kept");
    // An unknown name is reported as false.
    EXPECT_FALSE(panels::dialogs::apply_export_preset(h.app, applied, "No such preset"));

    const std::size_t before = h.sent.size();
    kinds::Export blank;
    blank.preset_name = "   ";
    panels::dialogs::save_export_preset(h.app, blank);
    EXPECT_EQ(h.sent.size(), before) << "a blank name sends nothing";
    EXPECT_FALSE(h.app.state().runtime.toast);
}

TEST(ExportForm, OkSendsTheFolderAsTypedInTheBackground) {
    testing_support::FormFrames h;
    kinds::Export d;
    // An empty folder must be sent as empty text, not left out and not filled with a guess.
    d.folder = "";
    h.open(d);
    h.click("button:dialogOk");
    ASSERT_FALSE(h.sent.empty());
    // Each entry in "sent" pairs the command id with its parameters as JSON text.
    const auto& [id, text] = h.sent.back();
    EXPECT_EQ(id, "app.export");
    const json params = zorva::json::parse_text(text);
    EXPECT_EQ(params.at("dir"), "");
    EXPECT_EQ(params.at("background"), true);
}

// Apple Photos is a macOS program: the box is off limits and says why under the pointer, and
// it stays off even for options that ask for it (a preset made on a Mac), so that the export
// sent does not ask for it and is not refused over it.
TEST(ExportForm, AddToApplePhotosStaysOffAndSaysWhy) {
    // Looks the box up anew on each call, as its state belongs to the frame just drawn. It returns
    // a copy, or nullopt when the box is not shown.
    const auto box = [](const ZorvaApp& app) -> std::optional<kit::WidgetInfo> {
        for (const auto& w : app.kit().widgets())
            if (w.role == kit::Role::CheckBox && w.label == "Add to Apple Photos") return w;
        return std::nullopt;
    };
    testing_support::FormFrames h;
    // Starts with the option on and an album named, as an applied preset could leave it.
    kinds::Export asks;
    asks.options.add_to_photos = true;
    asks.options.photos_album = "Trip";
    h.open(asks);
    ASSERT_TRUE(box(h.app));
    EXPECT_FALSE(box(h.app)->enabled);
    EXPECT_FALSE(h.dialog()->options.add_to_photos);
    h.click("exportAddToPhotos");
    EXPECT_FALSE(h.dialog()->options.add_to_photos) << "a click on the box off limits ticks nothing";
    // The album field belongs to a ticked box, so it stays hidden although an album name is set.
    EXPECT_FALSE(h.find("field:exportPhotosAlbum"));

    const NamedRect* at = h.find("exportAddToPhotos");
    ASSERT_TRUE(at);
    // This frame only brings the pointer to the middle of the box; the next one is recorded, when
    // the form is laid out with the pointer already resting there.
    h.frame({kit::testing::move(at->x + at->width / 2, at->y + at->height / 2)});
    const auto laid_out = zorva_test::shown_texts::laid_out_during([&] { h.frame(); });
    EXPECT_EQ(std::ranges::count(laid_out, std::string("Apple Photos is not on this computer")), 1)
        << "the reason shows while the pointer rests on the box";

    h.click("button:dialogOk");
    ASSERT_FALSE(h.sent.empty());
    EXPECT_EQ(h.sent.back().first, "app.export");
    // The default makes a missing key count as false, so leaving the option out passes as well.
    EXPECT_FALSE(zorva::json::parse_text(h.sent.back().second).value("addToPhotos", false));
}

// The File name row takes the import dialog's tag helpers: the Tags switch opens the tag list,
// a tag clicked goes in at the field's cursor (at its end before it was entered), an unknown tag is named under the row, and a
// template with {seq shows the start number.
TEST(ExportForm, FileNameTagsGoInAtTheCursor) {
    testing_support::FormFrames h;
    auto d = with(F::Jpeg, false, false);
    // Has no tag in it, so neither the tag list nor the start number may show at first.
    d.options.naming = "trip-";
    h.open(d);
    EXPECT_FALSE(h.find("button:exportNamingTag-0"));
    EXPECT_FALSE(h.find("slider:export.startNumber"));
    h.click("button:exportNamingTags");
    ASSERT_TRUE(h.find("button:exportNamingTag-0")) << "the tag list is open";
    h.click("button:exportNamingTag-0");
    EXPECT_EQ(h.dialog()->options.naming, "trip-{name}") << "at the end of a field never entered";
    // The cursor now stands behind the tag just inserted. If it had stayed where it was, {num}
    // would land before {name}.
    h.click("button:exportNamingTag-1");
    EXPECT_EQ(h.dialog()->options.naming, "trip-{name}{num}") << "after the tag put in before";
    EXPECT_FALSE(h.shows_text("Unknown tag {camra} stays as typed (see Tags)"));

    // Written straight into the dialog's state, past the text field, so frames must run before the
    // rows can follow the new text.
    h.dialog()->options.naming = "{camra}-{seq}";
    h.frame();
    h.frame();
    EXPECT_TRUE(h.shows_text("Unknown tag {camra} stays as typed (see Tags)"));
    // The {seq} tag is what brings the slider up; the misspelled tag beside it does not prevent
    // that.
    EXPECT_TRUE(h.find("slider:export.startNumber"));
}

TEST(ExportForm, WatermarkRowsFollowTheStyleAndAnchor) {
    testing_support::FormFrames h;
    h.open(with(F::Jpeg, false, false));
    h.click("check:exportWatermark");
    // The watermark is an optional that exists only while the box is ticked, so it is checked
    // before its members are read.
    ASSERT_TRUE(h.dialog()->options.watermark);
    EXPECT_EQ(h.dialog()->options.watermark->text, "© ");
    EXPECT_EQ(h.dialog()->options.watermark->anchor, ex::Anchor::BottomRight);
    EXPECT_TRUE(h.find("field:exportWmText"));
    h.click("button:exportWmStyle-1");
    // The style cannot be read from the image path alone: the path is still empty here, and the
    // row would jump back to Text.
    EXPECT_EQ(h.selected("exportWmStyle"), 1u) << "Graphic stays chosen without a file";
    EXPECT_TRUE(h.find("field:exportWmImage"));
    // Sets a path directly and draws a frame, so that the switch back to Text has something to
    // clear.
    h.dialog()->options.watermark->image = "logo.png";
    h.frame();
    h.click("button:exportWmStyle-0");
    EXPECT_EQ(h.dialog()->options.watermark->image, "") << "Text empties the image path";
}

}  // namespace
}  // namespace zorva::ui
