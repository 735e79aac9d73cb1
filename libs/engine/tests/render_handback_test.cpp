/*
 * Builds face-tile, thumbnail, sized and export jobs on a session and checks both what they draw
 * and what the session learns from them. A result goes from RenderJobs through run() to
 * PhotoSources::accept, which moves the decoded source into the session and may record the photo's
 * as-shot white or its damage. The Handback fixture replaces the plain file loader with one that
 * paints a small grey picture and counts its calls, so a test can tell a fresh load from a kept
 * source. Running consumes a job, so a test that needs the same job twice builds it twice.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <type_traits>

#include "engine_samples.h"
#include "zorva/engine/export/prepare.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/render/keys.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/preview/cache.h"
#include "zorva/engine/render/jobs.h"

namespace {

namespace ze = zorva::engine;
namespace zm = zorva::catalog::model;
namespace files = zorva::engine::files;
using ze::Level;
using zm::PhotoId;
using zorva::raster::RgbImage;

RgbImage grey(std::size_t w, std::size_t h) {
    return RgbImage(w, h, zorva::raster::PixelVec<zorva::raster::Rgb>(w * h, zorva::raster::Rgb{0.2f, 0.2f, 0.2f}));
}

// A DNG: no fitted look, so its white balance is never relative.
zm::Photo raw_photo(std::uint64_t id, std::string format = "DNG") {
    // Id 1 gives the name "1.DNG" and the path "/p/1.DNG". The denoise test expects that name,
    // capitals included, at the front of its error messages.
    const std::string name = std::to_string(id) + "." + format;
    auto p = zm::Photo::create(PhotoId{id}, zm::Source::file("/p/" + name), name, format, 6000, 4000,
                               "2026-09-28T09:30:00");
    p.kind = zm::MediaKind::Raw;
    return p;
}

const zorva::base::ErrorCause no_such_photo{zorva::base::ErrorKind::NotFound, "no such photo"};

struct Handback : testing::Test {
    ze::Session session;
    // The loader holds its own pointer to this count, so it stays valid while either side lives;
    // being atomic, it can be raised by a load on another thread.
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
    // What the loader reports as the as-shot white.
    std::shared_ptr<std::pair<double, double>> white = std::make_shared<std::pair<double, double>>(5000.0, 10.0);

    void SetUp() override {
        // Local copies, because using the members in the lambda would mean capturing this. The
        // loader shares ownership of both, and a test that writes to *white changes what the next
        // load reports.
        auto loads_ = loads;
        auto white_ = white;
        session.media.plain_loader = std::make_shared<const files::PlainLoader>(files::PlainLoader{
            [loads_, white_](const std::string&, std::uint64_t) -> std::expected<files::Loaded, zorva::base::ErrorCause> {
                ++*loads_;
                zorva::pipeline::SourceInfo info;
                // Set whatever the path, the JPEG's included. For photo 2 it is therefore the
                // photo's own record that must keep a white from being learned.
                info.raw = true;
                info.as_shot_temp = white_->first;
                info.as_shot_tint = white_->second;
                // The size asked for is ignored: 120 x 80 keeps the 3:2 shape of a 6000 x 4000
                // photo, and a width of 120 marks this picture in a later check.
                return files::Loaded{grey(120, 80), info};
            }});
        samples::add(session, raw_photo(1));
        samples::add(session, samples::photo(2));
    }

    // Looks the photo up afresh, so a check made after an edit sees the catalog as it is then. The
    // id must already have been added, as the lookup is dereferenced directly.
    const zm::Photo& photo(std::uint64_t id) { return *session.library.catalog.find_photo(PhotoId{id}); }
};

// ---- face tiles ----

struct FaceCase {
    const char* name;
    // The stored size, before orientation: the rotated case keeps 4000 x 3000 here while its
    // fractions refer to an upright 3000 x 4000.
    std::uint32_t width, height;
    zorva::geom::Orientation orientation;
    // Left, top, right and bottom as fractions of the upright frame. They may leave the range 0 to
    // 1, as in the case from -1 to 2, and may enclose no area.
    std::array<double, 4> face;
    // Pixels asked for. In these cases the tile is the next multiple of 16, held at 512: 100
    // becomes 112, 20 becomes 32 and 600 becomes 512.
    std::uint64_t size;
    std::uint64_t tile;                  // M
    std::array<double, 4> crop;          // expected normalised crop
};

class FaceTiles : public testing::TestWithParam<FaceCase> {};

TEST_P(FaceTiles, CropASquareAroundTheFace) {
    const FaceCase& c = GetParam();
    ze::Session session;
    auto p = samples::photo(1);
    p.width = c.width;
    p.height = c.height;
    // The settings are copied, changed and wrapped anew, and the photo is added last, so the
    // catalog has the size and orientation before the job is built.
    auto doc = *p.develop;
    doc.orientation = c.orientation;
    p.develop = zm::SharedSettings(doc);
    samples::add(session, p);
    const auto job = ze::RenderJobs{session}.face(PhotoId{1}, c.face, c.size);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->options.width, c.tile);
    EXPECT_EQ(job->options.height, c.tile);
    EXPECT_TRUE(job->options.crop);
    const auto& r = job->settings->crop.geometry.rect;
    EXPECT_NEAR(r.x0, c.crop[0], 1e-9);
    EXPECT_NEAR(r.y0, c.crop[1], 1e-9);
    EXPECT_NEAR(r.x1, c.crop[2], 1e-9);
    EXPECT_NEAR(r.y1, c.crop[3], 1e-9);
    ASSERT_TRUE(job->cache);
    // The cache key comes from the job's cropped settings and the rounded tile size, not from the
    // size asked for, so sizes that round to the same tile share an entry.
    EXPECT_EQ(job->cache->key,
              ze::RenderJobs{session}.variant_key(*session.library.catalog.find_photo(PhotoId{1}), *job->settings, c.tile));
    EXPECT_EQ(job->key, job->cache->key.words[0] ^ job->cache->key.words[1]);
    EXPECT_FALSE(job->cut);  // not a raw at its defaults
}

using zorva::geom::Orientation;
// In the rotated case the face is 300 x 400 pixels around (1500, 2000). The longer side sets the
// square, hence the edges 1500 - 340 = 1160 and 2000 - 340 = 1660. The oversized case centres a
// square of 3000 pixels, so its left edge is 2000 - 1500 = 500.
INSTANTIATE_TEST_SUITE_P(
    Faces, FaceTiles,
    testing::Values(
        // 0.1 x 0.1 of a 4000 x 3000 photo: side 1.7 x 400 = 680, centred at (1000, 750).
        FaceCase{"ordinary", 4000, 3000, Orientation::Normal, {0.2, 0.2, 0.3, 0.3}, 100, 112,
                 {(1000 - 340.0) / 4000, (750 - 340.0) / 3000, (1000 + 340.0) / 4000, (750 + 340.0) / 3000}},
        // Larger than the photo: a square of the short side, inside the photo.
        FaceCase{"larger_than_the_photo", 4000, 3000, Orientation::Normal, {-1, -1, 2, 2}, 600, 512,
                 {500.0 / 4000, 0, 3500.0 / 4000, 1}},
        // Of zero size: one pixel around its centre, at the size asked (20 -> 32).
        FaceCase{"zero_size", 4000, 3000, Orientation::Normal, {0.5, 0.5, 0.5, 0.5}, 20, 32,
                 {1999.5 / 4000, 1499.5 / 3000, 2000.5 / 4000, 1500.5 / 3000}},
        // Turned a quarter: the upright frame is 3000 x 4000, the side 1.7 x 400 = 680.
        FaceCase{"rotated", 4000, 3000, Orientation::Rotate90, {0.45, 0.45, 0.55, 0.55}, 512, 512,
                 {1160.0 / 3000, 1660.0 / 4000, 1840.0 / 3000, 2340.0 / 4000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Handback, FaceTileOfARawAtItsDefaultsIsCutFromTheEmbeddedPreview) {
    // The loader is present but finds no preview: the job can still be planned as a cut, and the
    // run further down has to fall back to a render.
    session.media.preview_loader = std::make_shared<const files::PreviewLoader>(
        files::PreviewLoader{[](const std::string&, std::uint64_t) { return std::optional<zorva::raster::Rgba8Image>(); }});
    // Answers yes for any path, so the plan does not depend on a real /p/3.DNG.
    session.media.availability() = ze::Availability([](std::string_view) { return true; });
    auto p = raw_photo(3);
    // A cut needs the settings to be at the camera's defaults, since an edit would not show in the
    // embedded preview.
    p.develop = zm::SharedSettings(p.camera_defaults());
    samples::add(session, p);
    // The face covers 600 x 400 pixels of the photo and the longer side counts. The wanted preview
    // size is the long side at which the 1020-pixel square comes out 256 pixels wide.
    const auto job = ze::RenderJobs{session}.face(PhotoId{3}, {0.4, 0.4, 0.5, 0.5}, 256);
    ASSERT_TRUE(job && job->cut);
    // Side 1.7 x 600 = 1020; 6000 x 256 / 1020 = 1506.
    EXPECT_EQ(job->cut->want, 1506u);
    EXPECT_EQ(job->cut->min_side, 1130u);
    EXPECT_EQ(job->cut->size, 256u);
    EXPECT_DOUBLE_EQ(job->cut->aspect, 1.5);
    EXPECT_EQ(job->level, Level::Preview);
    // Without a preview to cut from, the tile renders.
    auto result = std::move(*ze::RenderJobs{session}.face(PhotoId{3}, {0.4, 0.4, 0.5, 0.5}, 256)).run();
    ASSERT_TRUE(result.rendered) << result.rendered.error();
    // The tile keeps the size asked for although the crop spans about 20 pixels of the loader's
    // picture (1020 / 6000 x 120).
    EXPECT_EQ(result.rendered->image.width(), 256u);
}

// ---- export ----

using zorva::pipeline::OutputKind;
using zorva::pipeline::output::OutputSpace;

TEST_F(Handback, ExportKeyFoldsTheOutputSpaceAndKind) {
    const auto plain = ze::RenderJobs{session}.render(PhotoId{2}, 800, 600, false, true);
    const auto job = ze::RenderJobs{session}.for_export(PhotoId{2}, 800, 600, OutputSpace::Srgb, OutputKind::Rgba8);
    ASSERT_TRUE(job);
    // Multiplication binds tighter than XOR, so each factor scales its constant first. The factors
    // start at 1: even Srgb with Rgba8 changes the key, which keeps an export apart from the plain
    // render of the same size.
    EXPECT_EQ(job->key, plain->key ^ 1 * 0xA0761D6478BD642FULL ^ 1 * 0xE7037ED1A0B428DBULL);
    const auto deep = ze::RenderJobs{session}.for_export(PhotoId{2}, 800, 600, OutputSpace::AdobeRgb, OutputKind::Deep16);
    // AdobeRgb counts as 3 and Deep16 as 2. Both products exceed 64 bits and wrap, which is well
    // defined for unsigned numbers.
    EXPECT_EQ(deep->key, plain->key ^ 3 * 0xA0761D6478BD642FULL ^ 2 * 0xE7037ED1A0B428DBULL);
    EXPECT_EQ(deep->options.kind, OutputKind::Deep16);
    EXPECT_EQ(deep->options.space, OutputSpace::AdobeRgb);
    const auto missing = ze::RenderJobs{session}.for_export(PhotoId{99}, 800, 600, OutputSpace::Srgb, OutputKind::Rgba8);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "no such photo");
    EXPECT_EQ(missing.error().kind(), zorva::base::ErrorKind::NotFound);
}

// The space and kind are the pipeline's own enums: a byte that names neither cannot reach the
// job, and every pair asked for is a key of its own.
TEST_F(Handback, AnExportJobTakesOnlyTheSpacesAndKindsThereAre) {
    using Byte = std::uint8_t;
    // The outer parentheses keep the commas of the template arguments from splitting the macro's
    // argument. Taking the address this way also needs for_export to have a single overload.
    EXPECT_FALSE((std::is_invocable_v<decltype(&ze::RenderJobs::for_export), ze::RenderJobs&, PhotoId, std::uint64_t,
                                      std::uint64_t, Byte, Byte>));
    std::set<std::uint64_t> keys;
    for (const auto space : {OutputSpace::Srgb, OutputSpace::DisplayP3, OutputSpace::AdobeRgb, OutputSpace::ProPhoto,
                             OutputSpace::Rec2020})
        for (const auto kind : {OutputKind::Rgba8, OutputKind::Deep16, OutputKind::DeepFloat, OutputKind::DeepHdr})
            keys.insert(ze::RenderJobs{session}.for_export(PhotoId{2}, 800, 600, space, kind)->key);
    // Five spaces times four kinds. A set drops duplicates, so 20 entries mean that no two pairs
    // share a key.
    EXPECT_EQ(keys.size(), 20u);
}

// An export renders once: it lets its source go (the result carries none) and draws what the
// same job keeping its source draws.
TEST_F(Handback, AnExportLetsItsSourceGoAndDrawsTheSamePicture) {
    for (const auto mode : {OutputKind::Rgba8, OutputKind::Deep16}) {
        // Neither result is accepted in this test, so the session gains no source and each job has
        // to load the picture for itself.
        auto once = ze::RenderJobs{session}.for_export(PhotoId{2}, 400, 300, OutputSpace::Srgb, mode);
        auto keeping = ze::RenderJobs{session}.for_export(PhotoId{2}, 400, 300, OutputSpace::Srgb, mode);
        ASSERT_TRUE(once && keeping);
        EXPECT_TRUE(once->one_off);
        // This flag is the one difference between the two jobs, so a mismatch in the pictures
        // would come from letting the source go.
        keeping->one_off = false;
        const auto a = std::move(*once).run();
        const auto b = std::move(*keeping).run();
        ASSERT_TRUE(a.rendered && b.rendered) << static_cast<int>(mode);
        EXPECT_FALSE(a.source.has_value());
        EXPECT_EQ(a.rendered->image, b.rendered->image);
        // Of these two kinds, Deep16 alone carries deep samples. They are compared separately, as
        // the images could agree while the samples differ.
        ASSERT_EQ(a.rendered->deep.has_value(), mode == OutputKind::Deep16);
        if (mode == OutputKind::Deep16) {
            EXPECT_TRUE(a.rendered->deep->samples == b.rendered->deep->samples);
        }
    }
}

// An export of a source the session keeps renders from it without taking its pixels: the
// exports after it find them whole.
TEST_F(Handback, AnExportOfAKeptSourceLeavesItsPixelsToTheSession) {
    // Built anew at each call: run() consumes the job, and the later exports must be planned
    // against the sources the session holds by then.
    const auto export_job = [&] {
        return ze::RenderJobs{session}.for_export(PhotoId{2}, 400, 300, OutputSpace::Srgb, OutputKind::Deep16);
    };
    auto keeping = export_job();
    ASSERT_TRUE(keeping);
    // With one_off left on, the result would carry no source and there would be nothing to accept.
    keeping->one_off = false;
    auto kept = std::move(*keeping).run();
    ASSERT_TRUE(kept.rendered && kept.rendered->deep && kept.source);
    zorva::engine::PhotoSources{session}.accept(kept);
    const int loaded = *loads;
    // Two rounds are needed: the first export would draw correctly even if it took the pixels, and
    // the second would then find them gone.
    for (int i = 0; i < 2; ++i) {
        const auto once = std::move(*export_job()).run();
        ASSERT_TRUE(once.rendered && once.rendered->deep) << i;
        EXPECT_TRUE(once.rendered->deep->samples == kept.rendered->deep->samples) << "export " << i;
    }
    EXPECT_EQ(*loads, loaded) << "the exports render the kept source";
}

TEST_F(Handback, ExportOfADenoisedRawNeedsAModel) {
    session.media.pair_loader = std::make_shared<const files::PairLoader>();
    auto doc = *photo(1).develop;
    doc.enhance().denoise = 40;
    ASSERT_TRUE(zorva::engine::DevelopEdits{session}.set_develop(PhotoId{1}, doc, "Denoise"));
    // Building is enough, since the refusal comes from for_export and not from run(). The job is
    // built again for each check because the session changes in between.
    const auto exported = [&] { return ze::RenderJobs{session}.for_export(PhotoId{1}, 800, 600, OutputSpace::Srgb, OutputKind::Rgba8); };
    EXPECT_EQ(exported().error().message(),
              "1.DNG: Denoise is on for this photo but no denoise model is chosen; choose one in Settings, or set "
              "Denoise to 0");
    EXPECT_EQ(exported().error().kind(), zorva::base::ErrorKind::NotFound);
    // With a model present the refusal moves on to the library, which shows that the model is
    // checked first.
    session.denoise.active.emplace();
    EXPECT_EQ(exported().error().message(), "1.DNG: Denoise needs a library on disk to keep its pictures in");
    EXPECT_EQ(exported().error().kind(), zorva::base::ErrorKind::Unsupported);
    // Denoise 0 never looks at denoise.
    doc.enhance().denoise = 0;
    ASSERT_TRUE(zorva::engine::DevelopEdits{session}.set_develop(PhotoId{1}, doc, "Denoise"));
    // There is again no model, and still no library on disk, so the export can succeed only
    // because Denoise is 0.
    session.denoise.active.reset();
    EXPECT_TRUE(exported());
}

// ---- hand-back ----

TEST_F(Handback, AcceptKeepsTheSourceAndLearnsTheAsShotWhiteOnce) {
    auto result = std::move(*ze::RenderJobs{session}.thumb(PhotoId{1}, 128)).run();
    ASSERT_TRUE(result.rendered) << result.rendered.error();
    ASSERT_TRUE(result.source);
    const auto commits = session.library.queued.size();
    zorva::engine::PhotoSources{session}.accept(result);
    EXPECT_FALSE(result.source);
    EXPECT_TRUE(session.library.sources.has_source(PhotoId{1}, Level::Thumbnail));
    ASSERT_TRUE(photo(1).as_shot_wb);
    EXPECT_EQ(photo(1).as_shot_wb->first.get(), 5000.0);
    EXPECT_EQ(photo(1).as_shot_wb->second.get(), 10.0);
    // Learning the white queues exactly one commit but leaves no undo step, so undoing an edit
    // cannot take the white away.
    EXPECT_EQ(session.library.queued.size(), commits + 1);
    EXPECT_TRUE(session.library.stacks.undo.empty());

    // The same white again: nothing more is recorded.
    session.library.sources.forget(PhotoId{1});
    // With the kept source forgotten, this render loads the file again, at Preview level for 1000
    // x 700, and brings the same 5000 and 10 to accept a second time.
    auto again = std::move(*ze::RenderJobs{session}.render(PhotoId{1}, 1000, 700, false, true)).run();
    zorva::engine::PhotoSources{session}.accept(again);
    EXPECT_EQ(session.library.queued.size(), commits + 1);
    EXPECT_TRUE(session.library.sources.has_source(PhotoId{1}, Level::Preview));
}

TEST_F(Handback, AcceptDropsTheSourceOfAPhotoWhoseFileChanged) {
    auto result = std::move(*ze::RenderJobs{session}.thumb(PhotoId{2}, 128)).run();
    ASSERT_TRUE(result.source);
    // Relinked to another file meanwhile.
    ASSERT_TRUE(session.apply_system(zorva::catalog::ops::Relink{PhotoId{2}, "2.jpg", zm::Source::file("/elsewhere/2.jpg"), std::nullopt}));
    // The result was made from the old path, but the photo's id is unchanged, so accept has to
    // compare more than the id before it keeps the pixels.
    zorva::engine::PhotoSources{session}.accept(result);
    EXPECT_FALSE(session.library.sources.has_source(PhotoId{2}, Level::Thumbnail));
}

TEST_F(Handback, AWhiteIsNotLearnedForRelativeOrNonRawSources) {
    *white = {4200, 3};
    auto result = std::move(*ze::RenderJobs{session}.thumb(PhotoId{2}, 128)).run();  // a JPEG
    zorva::engine::PhotoSources{session}.accept(result);
    EXPECT_FALSE(photo(2).as_shot_wb);

    // The facts are passed in directly, without a load. Photo 1 does take a usable white, as the
    // last check shows, so the refusals before it are due to the facts and not to the photo.
    zorva::pipeline::SourceInfo relative;
    relative.raw = true;
    relative.relative_wb = true;
    zorva::engine::PhotoSources{session}.learn_as_shot_wb(PhotoId{1}, relative);
    zorva::pipeline::SourceInfo broken;
    broken.raw = true;
    broken.as_shot_temp = std::nan("");
    zorva::engine::PhotoSources{session}.learn_as_shot_wb(PhotoId{1}, broken);
    EXPECT_FALSE(photo(1).as_shot_wb);

    // A camera without white-balance data of its own: its white stays relative.
    samples::add(session, raw_photo(7, "CR3"));
    zorva::pipeline::SourceInfo reported;
    reported.raw = true;
    reported.as_shot_temp = 5100;
    // The same facts are refused for photo 7 and taken for photo 1, so what the loader reports
    // does not decide alone.
    zorva::engine::PhotoSources{session}.learn_as_shot_wb(PhotoId{7}, reported);
    EXPECT_FALSE(photo(7).as_shot_wb);
    zorva::engine::PhotoSources{session}.learn_as_shot_wb(PhotoId{1}, reported);
    EXPECT_TRUE(photo(1).as_shot_wb);
}

// A render asked for by size is charged for the picture it will make: photo 2 (6000 × 4000)
// in a box of 16384 is enlarged to 16384 × 10923, more than a render may use with a 1.5 GiB
// budget; in a box of 8192 it fits. Refused, it loads nothing.
TEST_F(Handback, SizedRenderIsChargedForTheSizeItMakes) {
    // A named local lives to the end of the test; an unnamed one would be destroyed on this very
    // line.
    const samples::Budget budget(1536ull << 20);
    const zorva::base::ErrorCause refusal{
        zorva::base::ErrorKind::TooLarge,
        "rendering at 16384 × 10923 needs about 7 GB of memory, more than a render may use (3.0 GB, twice the memory "
        "budget); choose a smaller size"};
    EXPECT_EQ(zorva::engine::PhotoSources{session}.sized_render(PhotoId{2}, 16384, 16384).error(), refusal);
    EXPECT_EQ(zorva::engine::PhotoSources{session}.render_now(PhotoId{2}, 16384, 16384).error(), refusal);
    EXPECT_EQ(*loads, 0);
    const auto fits = zorva::engine::PhotoSources{session}.sized_render(PhotoId{2}, 8192, 8192);
    ASSERT_TRUE(fits) << fits.error();
    // The charge counts the 6000 x 4000 source as well as the picture made, whose height is 8192 x
    // 4000 / 6000 = 5461.3, rounded to 5461.
    EXPECT_EQ(fits->gate_bytes, zorva::engine::export_::render_gate_bytes(6000, 4000, std::nullopt, 8192, 5461));
    EXPECT_EQ(zorva::engine::PhotoSources{session}.sized_render(PhotoId{42}, 300, 200).error(), no_such_photo);
}

// A file that decoded only in part is known as damaged from its latest load, whether the
// load came back with a render or was made on the calling thread.
TEST_F(Handback, ADamagedFileIsKnownFromItsLatestLoad) {
    EXPECT_FALSE(zorva::engine::SourceFacts{session}.damage_of(PhotoId{2}));
    // Filled in by hand so that the source's facts can be chosen. The other fields stay set for
    // both hand-backs, but the source must be given again, as the first accept takes it.
    ze::RenderResult result;
    result.library = session.library_generation();  // as a job built now carries it
    result.photo = PhotoId{2};
    result.level = Level::Thumbnail;
    zorva::pipeline::SourceInfo cut;
    cut.damage = "the file is cut short: part of the picture is missing";
    result.source = ze::DecodedSource{cut, std::make_shared<const RgbImage>(grey(40, 30)), nullptr, std::nullopt};
    zorva::engine::PhotoSources{session}.accept(result);
    EXPECT_EQ(zorva::engine::SourceFacts{session}.damage_of(PhotoId{2}), cut.damage);
    EXPECT_FALSE(zorva::engine::SourceFacts{session}.damage_of(PhotoId{1}));
    // The file mended: its next load says so.
    result.source = ze::DecodedSource{zorva::pipeline::SourceInfo{}, std::make_shared<const RgbImage>(grey(40, 30)),
                                      nullptr, std::nullopt};
    zorva::engine::PhotoSources{session}.accept(result);
    EXPECT_FALSE(zorva::engine::SourceFacts{session}.damage_of(PhotoId{2}));

    auto loads_ = loads;
    session.media.plain_loader = std::make_shared<const files::PlainLoader>(files::PlainLoader{
        [loads_](const std::string&, std::uint64_t) -> std::expected<files::Loaded, zorva::base::ErrorCause> {
            ++*loads_;
            zorva::pipeline::SourceInfo info;
            info.damage = "the file is damaged: part of the picture could not be read";
            return files::Loaded{grey(120, 80), info};
        }});
    // Asked for at Preview level, because the sources accepted above are Thumbnail ones. The
    // damage is noted without the test calling accept.
    ASSERT_TRUE(zorva::engine::PhotoSources{session}.source_now(PhotoId{2}, Level::Preview));
    EXPECT_EQ(zorva::engine::SourceFacts{session}.damage_of(PhotoId{2}), "the file is damaged: part of the picture could not be read");
}

TEST_F(Handback, RenderNowAndSourceNowCacheWhatTheyLoad) {
    // A box of 300 x 200 is served from the Thumbnail level, and the call keeps the source it
    // loaded by itself.
    const auto rendered = zorva::engine::PhotoSources{session}.render_now(PhotoId{2}, 300, 200);
    ASSERT_TRUE(rendered) << rendered.error();
    EXPECT_TRUE(session.library.sources.has_source(PhotoId{2}, Level::Thumbnail));
    EXPECT_EQ(zorva::engine::PhotoSources{session}.render_now(PhotoId{42}, 300, 200).error(), no_such_photo);

    const auto picture = zorva::engine::PhotoSources{session}.source_now(PhotoId{1}, Level::Preview);
    ASSERT_TRUE(picture);
    // The width the loader painted, not the 6000 of the photo's record: the decoded picture is
    // handed over at its own size.
    EXPECT_EQ((*picture)->width(), 120u);
    EXPECT_TRUE(session.library.sources.has_source(PhotoId{1}, Level::Preview));
    EXPECT_TRUE(photo(1).as_shot_wb);
    EXPECT_EQ(zorva::engine::PhotoSources{session}.source_now(PhotoId{42}, Level::Full).error(), no_such_photo);

    // The cached source's facts stand over the record's.
    EXPECT_EQ(zorva::engine::SourceFacts{session}.source_info(PhotoId{1}).as_shot_temp, 5000.0);
    // The loader states no long side. 6000 is the longer side in the photo's record, so the
    // 120-pixel picture does not pass for the full size.
    EXPECT_EQ(zorva::engine::SourceFacts{session}.source_info(PhotoId{1}).full_long_side, 6000u);
    // An unknown photo yields facts with a temperature of 6500 instead of an error, so this call
    // cannot tell whether a photo exists.
    EXPECT_EQ(zorva::engine::SourceFacts{session}.source_info(PhotoId{42}).as_shot_temp, 6500.0);
}

}  // namespace
