/*
 * Checks photo export in three stages: choosing the render's colour space and sample type,
 * estimating memory and refusing costly enlargements, and preparing and running exports. The early
 * tests call the deciding functions directly with tables of rows. The later ones go through a
 * session: a photo is added, prepare_batch turns ids and options into PreparedExport entries, and
 * run() on an entry yields the name, bytes and sidecars. Photos have to be in the session before
 * their ids are prepared. The Prepare fixture uses bare records with chosen dimensions and stops
 * before run(), while SourceFiles works on real files and does run the exports.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "export_photos.h"
#include "export_samples.h"
#include "library_samples.h"
#include "shared_tools.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/export/prepare.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/value_dump.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
using namespace zorva::engine::export_;
using zorva::pipeline::OutputKind;
using zm::PhotoId;

// Malformed JSON throws in samples::params, so a typo in a row can't quietly turn into default
// options.
ExportOptions options_of(std::string_view text) { return ExportOptions::from_json(samples::params(text)); }

// ---- the main render's space and precision ----

struct TargetRow {
    const char* name;
    const char* params;
    OutputSpace space;
    OutputKind kind;
};

TEST(ExportPrepare, RenderTargetByFormatDepthAndHdr) {
    using enum OutputSpace;
    // A request isn't always granted as written. A 10-bit PNG renders at 8 bits, an Adobe RGB AVIF
    // in sRGB, and an Adobe RGB JPEG XL in Rec. 2020 unless it is lossless. HDR overrides even an
    // explicit sRGB for PNG, but TIFF honours it only at 32 bits, and PSD drops it and stays
    // Deep16. For JPEG the main picture stays 8-bit SDR.
    const TargetRow rows[] = {
        {"jpeg_in_p3", R"({"format":"jpeg","colorSpace":"displayP3"})", DisplayP3, OutputKind::Rgba8},
        {"jpeg_hdr_main_is_sdr", R"({"format":"jpeg","hdr":true})", Srgb, OutputKind::Rgba8},
        {"png_8", R"({"format":"png"})", Srgb, OutputKind::Rgba8},
        {"png_10_stays_8", R"({"format":"png","bitDepth":10})", Srgb, OutputKind::Rgba8},
        {"png_16", R"({"format":"png","bitDepth":16,"colorSpace":"adobeRgb"})", AdobeRgb, OutputKind::Deep16},
        {"png_hdr", R"({"format":"png","hdr":true,"colorSpace":"srgb"})", Rec2020, OutputKind::DeepHdr},
        {"tiff_default_16", R"({"format":"tiff"})", Srgb, OutputKind::Deep16},
        {"tiff_8", R"({"format":"tiff","bitDepth":8})", Srgb, OutputKind::Rgba8},
        {"tiff_10", R"({"format":"tiff","bitDepth":10})", Srgb, OutputKind::Deep16},
        {"tiff_float", R"({"format":"tiff","bitDepth":32,"colorSpace":"proPhoto"})", ProPhoto, OutputKind::DeepFloat},
        {"tiff_float_hdr", R"({"format":"tiff","bitDepth":32,"hdr":true})", Srgb, OutputKind::DeepHdr},
        {"tiff_16_hdr_as_sdr", R"({"format":"tiff","bitDepth":16,"hdr":true})", Srgb, OutputKind::Deep16},
        {"psd_8", R"({"format":"psd","bitDepth":8})", Srgb, OutputKind::Rgba8},
        {"psd_default_16", R"({"format":"psd","hdr":true})", Srgb, OutputKind::Deep16},
        {"webp", R"({"format":"webp","bitDepth":16,"colorSpace":"rec2020"})", Rec2020, OutputKind::Rgba8},
        {"avif_ignores_space", R"({"format":"avif","colorSpace":"adobeRgb"})", Srgb, OutputKind::Rgba8},
        {"avif_10", R"({"format":"avif","bitDepth":10})", Srgb, OutputKind::Deep16},
        {"avif_hdr", R"({"format":"avif","hdr":true})", Rec2020, OutputKind::DeepHdr},
        {"jxl_lossy_adobe", R"({"format":"jxl","colorSpace":"adobeRgb"})", Rec2020, OutputKind::Rgba8},
        {"jxl_lossless_adobe", R"({"format":"jxl","colorSpace":"adobeRgb","jxlLossless":true})", AdobeRgb,
         OutputKind::Rgba8},
        {"jxl_lossy_p3_16", R"({"format":"jxl","colorSpace":"displayP3","bitDepth":16})", DisplayP3,
         OutputKind::Deep16},
        {"jxl_hdr", R"({"format":"jxl","hdr":true})", Rec2020, OutputKind::DeepHdr},
        {"rendered_dng", R"({"format":"rendereddng","colorSpace":"p3"})", DisplayP3, OutputKind::DeepFloat},
        {"rendered_dng_hdr", R"({"format":"rendereddng","hdr":true})", Srgb, OutputKind::DeepHdr},
    };
    for (const TargetRow& r : rows) {
        // The trace names the row in a failure message; EXPECT_EQ lets the remaining rows run
        // after one fails.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(render_target(options_of(r.params)), (RenderTarget{r.space, r.kind}));
    }
}

// ---- memory estimate and its check ----

TEST(ExportPrepare, GateBytesCountTheDecodedSourceAtItsTierAndTheOutput) {
    // 6000 × 4000 at full size: 12 × 24 MP plus 36 × the output.
    EXPECT_EQ(render_gate_bytes(6000, 4000, std::nullopt, 3000, 2000), 12ull * 24'000'000 + 36ull * 6'000'000);
    // At the preview tier the long edge is 2560: scale 2560 / 6000.
    const double s = 2560.0 / 6000.0;
    // The scaled pixel count is truncated to a whole number before the multiplication: s * s * 24
    // MP is 4,369,066.67, counted as 4,369,066. That gives 52,428,792 bytes for the source plus
    // 100,638,720 for the output. Rounding it in another way would miss the expected value.
    EXPECT_EQ(render_gate_bytes(6000, 4000, 2560, 2048, 1365),
              12ull * static_cast<std::uint64_t>(s * s * 24'000'000.0) + 36ull * 2048 * 1365);
    // A picture smaller than the cap is decoded whole.
    EXPECT_EQ(render_gate_bytes(400, 300, 512, 400, 300), 12ull * 120'000 + 36ull * 120'000);
    // An empty source costs nothing, leaving 36 bytes for the single output pixel.
    EXPECT_EQ(render_gate_bytes(0, 0, std::nullopt, 1, 1), 36u);
    // The product would overflow 64 bits, so the estimate saturates. A wrapped value would look
    // small and pass the memory check.
    EXPECT_EQ(render_gate_bytes(1, 1, std::nullopt, UINT64_MAX, 2), UINT64_MAX);
    // These caps are the third argument of render_gate_bytes; no value means the source is decoded
    // at its own size.
    EXPECT_EQ(source_cap(zorva::engine::Level::Thumbnail), 512u);
    EXPECT_EQ(source_cap(zorva::engine::Level::Preview), 2560u);
    EXPECT_EQ(source_cap(zorva::engine::Level::Full), std::nullopt);
}

TEST(ExportPrepare, MemoryCheckRefusesOnlyEnlargingExportsAboveTheirLimits) {
    constexpr std::uint64_t GiB = 1ull << 30;
    // native is the photo's own pixel count. A row counts as enlarging when w * h is greater than
    // it, so 20000 × 20000 against 400,000,000 is not enlarging and passes with any gate.
    struct Row {
        const char* name;
        std::uint64_t w, h, native, gate;
        EnlargeLimits limits;  // native gate bytes, export allowance, machine memory
        bool refused;
    };
    // Limits are inclusive: a gate of 3 GiB against a 3 GiB allowance passes. The 11000 × 11000
    // row does enlarge, 121 million pixels from 100 million, and exceeds the allowance, but it
    // passes because its 5 GiB is no more than the photo already needs at its own size. With the
    // machine's memory unknown, the allowance alone decides.
    const Row rows[] = {
        {"enlarging_over_memory", 20000, 20000, 100, 40 * GiB, {GiB, 64 * GiB, 16 * GiB}, true},
        {"enlarging_over_the_allowance", 20000, 20000, 100, 14 * GiB, {GiB, 3 * GiB, 16 * GiB}, true},
        {"enlarging_within_the_allowance", 8000, 8000, 100, 3 * GiB, {GiB, 3 * GiB, 16 * GiB}, false},
        {"within_what_the_photo_takes_at_its_size", 11000, 11000, 100'000'000, 5 * GiB, {5 * GiB, 3 * GiB, 16 * GiB},
         false},
        {"native_size_never_refused", 20000, 20000, 400'000'000, 40 * GiB, {GiB, 3 * GiB, 16 * GiB}, false},
        {"smaller_never_refused", 100, 100, 400'000'000, 40 * GiB, {GiB, 3 * GiB, 16 * GiB}, false},
        {"memory_unknown_still_the_allowance", 20000, 20000, 100, 40 * GiB, {GiB, 3 * GiB, std::nullopt}, true},
        {"memory_unknown_within_the_allowance", 8000, 8000, 100, 2 * GiB, {GiB, 3 * GiB, std::nullopt}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(memory_refusal(r.w, r.h, r.native, r.gate, r.limits).has_value(), r.refused);
    }
    // The need is rounded up, so one byte over 40 GiB reads as 41 GB. The 64 GiB allowance is not
    // exceeded here, which leaves the machine's memory, about 15.67 GiB and shown as 16 GB, as the
    // reason given.
    EXPECT_EQ(memory_refusal(20000, 20000, 100, 40 * GiB + 1, {GiB, 64 * GiB, 16 * GiB - GiB / 3}),
              "exporting at 20000 × 20000 needs about 41 GB of memory, more than this computer has (16 GB); choose "
              "a smaller size");
    // Here 24 GiB of memory would be enough, so the message blames the allowance instead, printed
    // with one decimal.
    EXPECT_EQ(memory_refusal(23065, 17299, 307'200, 14 * GiB + 1, {GiB / 64, 3 * GiB, 24 * GiB}),
              "exporting at 23065 × 17299 needs about 15 GB of memory, more than an export may use (3.0 GB, twice the "
              "memory budget); choose a smaller size");
}

// ---- preparation against a session ----

struct Prepare : testing::Test {
    // GoogleTest builds a new fixture for each test, so the photo ids reused below never meet in
    // one session.
    zorva::engine::Session session;

    void add(zm::Photo p) { samples::add(session, std::move(p)); }
    // Only the record matters to these tests. The dimensions drive the size limits and render
    // estimates, and file_size drives the estimate for exports that start from the source file.
    zm::Photo sized(std::uint64_t id, std::uint32_t w, std::uint32_t h) {
        auto p = samples::photo(id);
        p.width = w;
        p.height = h;
        p.file_size = 5'000'000;
        return p;
    }
    // Passes the batch result on untouched, so tests can compare the error's kind and message
    // exactly.
    std::expected<std::vector<PreparedExport>, zorva::base::ErrorCause> prepare(std::vector<PhotoId> ids, std::string_view params) {
        return prepare_batch(session, ids, options_of(params));
    }
};

// 20000 × 20000 is exactly 400,000,000 pixels and passes. One more row makes 400,020,000, which is
// refused although the message rounds it to 400, so the comparison uses the exact pixel count.
TEST_F(Prepare, MegapixelLimitIsFourHundredInclusive) {
    add(sized(1, 20000, 20000));
    add(sized(2, 20000, 20001));
    const auto ok = prepare({PhotoId{1}}, R"({"format":"jpeg"})");
    ASSERT_TRUE(ok) << ok.error();
    const auto over = prepare({PhotoId{2}}, R"({"format":"jpeg"})");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(),
              (zorva::base::ErrorCause{
                  zorva::base::ErrorKind::TooLarge,
                  "2.jpg: a 20000 × 20001 export (400 megapixels) is over the 400 megapixel limit; choose a smaller size"}));
    // A size rule brings it under.
    EXPECT_TRUE(prepare({PhotoId{2}}, R"({"format":"jpeg","longEdge":4000})"));
}

// Enlarging is charged for the size asked for: with a 1.5 GiB budget (3 GiB for exports) a
// 640 × 480 photo enlarged to 399 megapixels is refused before anything runs, while 60
// megapixels, or the same size without enlarging, is prepared.
TEST_F(Prepare, EnlargingBeyondTheExportAllowanceIsRefused) {
    const samples::Budget budget(1536ull << 20);
    add(sized(1, 640, 480));
    // At 4:3, 399 megapixels comes to 23065 × 17299. Its 399,001,435 pixels at 36 bytes, plus 12
    // bytes for each of the 307,200 source pixels, make 14,367,738,060 bytes. That is 13.4 GiB,
    // reported as 14 GB.
    const auto big = prepare({PhotoId{1}}, R"({"format":"jpeg","megapixels":399,"dontEnlarge":false})");
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::TooLarge,
                                       "1.jpg: exporting at 23065 × 17299 needs about 14 GB of memory, more than an "
                                       "export may use (3.0 GB, twice the memory budget); choose a smaller size"}));
    // A 32-bit TIFF gives the same error as the JPEG: the estimate depends on dimensions, not on
    // the output's format or depth.
    const auto tiff = prepare({PhotoId{1}}, R"({"format":"tiff","bitDepth":32,"megapixels":399,"dontEnlarge":false})");
    ASSERT_FALSE(tiff);
    EXPECT_EQ(tiff.error(), big.error());
    const auto fits = prepare({PhotoId{1}}, R"({"format":"jpeg","megapixels":60,"dontEnlarge":false})");
    ASSERT_TRUE(fits) << fits.error();
    // 8944 × 6708 is just under 60 megapixels and needs about 2.0 GiB, within the 3 GiB allowance.
    // The source is charged without a cap because an enlargement needs it at full size.
    EXPECT_EQ((*fits)[0].gate_bytes, render_gate_bytes(640, 480, std::nullopt, 8944, 6708));
    EXPECT_TRUE(prepare({PhotoId{1}}, R"({"format":"jpeg","megapixels":399})"));  // not enlarged
}

// Photo 1 could be exported alone, but prepare_batch answers either entries for the whole batch or
// a single error. Original and DNG exports both start from a source file, so the demo photo stops
// them with the same error.
TEST_F(Prepare, OnePhotoThatCannotBePreparedFailsTheWholeBatch) {
    add(sized(1, 600, 400));
    auto demo = zm::Photo::create(PhotoId{2}, zm::Source::demo(3), "Demo 3.jpg", "JPG", 600, 400, "2026-01-01T00:00:00");
    add(demo);
    const auto original = prepare({PhotoId{1}, PhotoId{2}}, R"({"format":"original"})");
    ASSERT_FALSE(original);
    EXPECT_EQ(original.error().message, "Demo 3.jpg is a generated demo photo: it has no original file to export");
    const auto dng = prepare({PhotoId{1}, PhotoId{2}}, R"({"format":"dng"})");
    ASSERT_FALSE(dng);
    EXPECT_EQ(dng.error(), original.error());
    const auto missing = prepare({PhotoId{1}, PhotoId{9}}, R"({"format":"jpeg"})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::NotFound, "no such photo"}));
    // A demo photo renders.
    EXPECT_TRUE(prepare({PhotoId{2}}, R"({"format":"png"})"));
}

TEST_F(Prepare, NamesGateBytesAndFolders) {
    add(sized(1, 600, 400));
    // Listing a photo twice is allowed and gives two entries, numbered by their place in the batch
    // with {seq} padded to three digits.
    auto batch = prepare({PhotoId{1}, PhotoId{1}}, R"({"format":"jpeg","naming":"x-{seq}","longEdge":300})");
    ASSERT_TRUE(batch) << batch.error();
    ASSERT_EQ(batch->size(), 2u);
    EXPECT_EQ((*batch)[0].name, "x-001.jpg");
    EXPECT_EQ((*batch)[1].name, "x-002.jpg");
    EXPECT_EQ((*batch)[0].original_folder, "/p");
    EXPECT_EQ((*batch)[0].guard, (*batch)[1].guard);
    // A 300-pixel long edge fits the 512 tier, so the 600 × 400 source is charged at that tier:
    // 174,762 pixels at 12 bytes plus 60,000 output pixels at 36, or 4,257,144 bytes.
    EXPECT_EQ((*batch)[0].gate_bytes, render_gate_bytes(600, 400, 512, 300, 200));

    auto original = prepare({PhotoId{1}}, R"({"format":"original"})");
    ASSERT_TRUE(original);
    EXPECT_EQ((*original)[0].name, "1.jpg");
    // Copying an original is charged at its file size, with no pixel cost.
    EXPECT_EQ((*original)[0].gate_bytes, 5'000'000u);
    auto dng = prepare({PhotoId{1}}, R"({"format":"dng"})");
    ASSERT_TRUE(dng);
    EXPECT_EQ((*dng)[0].name, "1.dng");
    // DNG adds 6 bytes per source pixel to the file size: 5,000,000 + 1,440,000. A JPEG photo gets
    // through preparation here; the demand for a raw source comes only when the entry is run.
    EXPECT_EQ((*dng)[0].gate_bytes, 5'000'000u + 6u * 600 * 400);
}

// ---- source-file work on real files ----

struct SourceFiles : testing::Test {
    // Members are destroyed in reverse order, so the session goes before the directory that holds
    // its photos' files.
    zorva_test::TempDir tmp;
    zorva::engine::Session session = zorva::engine::Session().with_fs();

    // The place is written to both city and location, so a location left in either field shows up
    // when the sidecar is searched.
    PhotoId add(std::uint64_t id, const fs::path& path, std::string_view place = {}) {
        auto p = export_photos::photo_of(session, id, path);
        p.meta.city = std::string(place);
        p.meta.location = std::string(place);
        samples::add(session, std::move(p));
        return PhotoId{id};
    }
    std::expected<Exported, zorva::base::ErrorCause> run_one(PhotoId id, std::string_view params) {
        auto batch = prepare_batch(session, std::vector{id}, options_of(params));
        // The prefix marks errors from preparation. Tests that expect a message without it thereby
        // also check that the refusal came from run().
        if (!batch) return std::unexpected(zorva::base::ErrorCause{batch.error().kind, "prepare: " + batch.error().message});
        return (*batch)[0].run();
    }
};

TEST_F(SourceFiles, OriginalIsCopiedByteForByteWithItsSidecar) {
    const fs::path plain = tmp / "plain.png";
    fs::copy_file(export_photos::LINEAR_PNG, plain);
    const PhotoId id = add(1, plain, "Kyoto");
    // The file is copied unchanged in both passes; removing the location affects only the sidecar
    // written beside it.
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        const auto out = run_one(id, remove ? R"({"format":"original","removeLocation":true})" : R"({"format":"original"})");
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(out->name, "plain.png");
        EXPECT_EQ(out->bytes, zorva_test::read_file(plain));
        EXPECT_EQ(out->width, 64u);
        EXPECT_EQ(out->height, 64u);
        ASSERT_EQ(out->sidecars.size(), 1u);
        EXPECT_EQ(out->sidecars[0].first, "xmp");
        const std::string& xmp = out->sidecars[0].second;
        EXPECT_NE(xmp.find("bn:settings"), std::string::npos);
        // Compares two booleans: the place must be missing when removal was asked for and present
        // when it wasn't.
        EXPECT_EQ(xmp.find("Kyoto") == std::string::npos, remove) << xmp;
    }
}

TEST_F(SourceFiles, RefusalsOfOriginalAndDng) {
    const PhotoId gps = add(1, export_photos::GPS_JPEG);
    const PhotoId heic = add(2, export_photos::HEIC);
    // GPS embedded in the file can't be dropped from an exact copy, so the export is refused
    // instead of leaking the position. The same photo exports once removal isn't requested.
    const auto located = run_one(gps, R"({"format":"original","removeLocation":true})");
    ASSERT_FALSE(located);
    EXPECT_EQ(located.error().message, "DSCN0010.jpg: can't remove the location from an original file that embeds GPS; "
                                       "export as JPEG, TIFF or DNG instead");
    EXPECT_TRUE(run_one(gps, R"({"format":"original"})"));
    for (const auto& [id, name] : {std::pair{gps, "DSCN0010.jpg"}, std::pair{heic, "IMG_5195.HEIC"}}) {
        const auto dng = run_one(id, R"({"format":"dng"})");
        ASSERT_FALSE(dng);
        EXPECT_EQ(dng.error().message, std::string(name) + ": DNG export needs a raw photo");
    }
    // The file went away after preparation.
    const fs::path gone = tmp / "gone.jpg";
    fs::copy_file(export_photos::GPS_JPEG, gone);
    const PhotoId later = add(3, gone);
    auto batch = prepare_batch(session, std::vector{later}, options_of(R"({"format":"original"})"));
    ASSERT_TRUE(batch);
    // Preparation doesn't keep the file's contents, so deleting it now makes run() fail, with
    // NotFound and the full path in front of the message.
    fs::remove(gone);
    const auto missing = (*batch)[0].run();
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message.starts_with(gone.string() + ": ")) << missing.error();
    EXPECT_EQ(missing.error().kind, zorva::base::ErrorKind::NotFound);
    // Run twice: the work is gone.
    EXPECT_EQ((*batch)[0].run().error().message, "export: photo missing from the batch");
}

TEST_F(SourceFiles, DngOfARawIsReducedOnlyWhenLossy) {
    const fs::path raw = tmp / "mosaic.dng";
    zorva_test::write_file(raw, export_photos::mosaic_dng());
    const PhotoId id = add(1, raw);
    zorva_test::require_tool("raw-identify");
    struct Row {
        const char* name;
        const char* params;
        const char* size;  // raw-identify's "Image size"
    };
    // A size rule alone doesn't shrink a DNG. The 64 × 64 mosaic stays whole under lossless
    // compression even with longEdge 32, and is halved only when lossy is chosen too.
    const Row rows[] = {
        {"lossless_not_reduced", R"({"format":"dng","longEdge":32})", "64 x 64"},
        {"lossy_full", R"({"format":"dng","dngCompression":"lossy"})", "64 x 64"},
        {"lossy_reduced", R"({"format":"dng","dngCompression":"lossy","longEdge":32})", "32 x 32"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto out = run_one(id, r.params);
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(out->name, "mosaic.dng");
        EXPECT_TRUE(out->sidecars.empty());
        // The export is also called mosaic.dng, so saving it under that name would overwrite the
        // source the next rows read.
        const fs::path file = tmp / (std::string(r.name) + ".dng");
        zorva_test::write_file(file, out->bytes);
        const auto info = zorva_test::run("raw-identify -v " + zorva_test::shell_quote(file));
        EXPECT_EQ(info.status, 0) << info.output;
        // The run of spaces is part of the match and has to agree with the tool's column layout.
        EXPECT_NE(info.output.find(std::string("Image size:    ") + r.size), std::string::npos) << info.output;
    }
}

}  // namespace
