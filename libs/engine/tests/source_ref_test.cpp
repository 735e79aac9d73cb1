/*
 * Checks how a SourceRef, which says where a photo's pixels come from, is loaded into a
 * DecodedSource, and how MediaCache picks that reference for a photo and a level. The file tests
 * go through fake loaders that count their calls, so they can tell an answer from memory from a
 * new read. The smart preview tests write small real files into a temporary folder, while the
 * choosing tests mostly look at the kind of reference returned without loading it. Pictures are
 * flat grey, so one pixel is enough to show which picture came back and how it was mixed.
 */
#include "zorva/engine/render/source_ref.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine_samples.h"
#include "shared_tools.h"
#include "zorva/codecs/jpeg_encode.h"
#include "zorva/engine/files/media.h"
#include "zorva/engine/library/smart.h"

namespace {

namespace ze = zorva::engine;
namespace zm = zorva::catalog::model;
namespace files = zorva::engine::files;
using ze::DecodedSource;
using ze::Level;
using ze::SourceRef;
using zm::PhotoId;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

// The pixel vector must hold exactly w * h entries to match the size. With one value throughout, a
// test may look at whichever pixel it likes.
RgbImage flat(std::size_t w, std::size_t h, float v) {
    return RgbImage(w, h, zorva::raster::PixelVec<Rgb>(w * h, Rgb{v, v, v}));
}

// The tests compare these pointers to tell a picture that was passed on from one that was made
// anew.
std::shared_ptr<const RgbImage> shared(RgbImage image) { return std::make_shared<const RgbImage>(std::move(image)); }

// The picture is 0.2 and its twin 0.6, so a blend at amount a comes to 0.2 + 0.4 * a: 0.5 gives
// 0.4. The picture is always 8 x 4; passing another size makes a twin that cannot be blended with
// it.
DecodedSource with_twin(std::size_t twin_w, std::size_t twin_h) {
    DecodedSource s;
    s.picture = shared(flat(8, 4, 0.2f));
    s.twin = std::make_shared<ze::Twin>();
    s.twin->picture = shared(flat(twin_w, twin_h, 0.6f));
    return s;
}

// ---- the picture for a denoise amount ----

struct AmountCase {
    const char* name;
    double amount;
    float value;  // of every channel
};

class ImageFor : public testing::TestWithParam<AmountCase> {};

// An amount is rounded to thousandths, but a rounded value never reaches either end by itself.
// 0.0004 would round to 0 and is raised to 1 thousandth, and 0.9996 would round to 1000 and is
// held at 999. Only 0 or less gives the plain picture, and only 1 or more gives the pure twin.
TEST_P(ImageFor, BlendsByThousandths) {
    const DecodedSource s = with_twin(8, 4);
    const auto picture = s.image_for(GetParam().amount);
    ASSERT_EQ(picture->width(), 8u);
    // One thousandth moves the value by 0.4 * 0.001 = 0.0004, far more than this tolerance, so a
    // key off by one fails here.
    EXPECT_NEAR(picture->pixels()[5].g, GetParam().value, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Amounts, ImageFor,
                         testing::Values(AmountCase{"negative", -1, 0.2f}, AmountCase{"zero", 0, 0.2f},
                                         AmountCase{"one_thousandth", 0.0004, 0.2f + 0.4f * 0.001f},
                                         AmountCase{"half", 0.5, 0.4f},
                                         AmountCase{"just_below_one", 0.9996, 0.2f + 0.4f * 0.999f},
                                         AmountCase{"one", 1, 0.6f}, AmountCase{"above_one", 3, 0.6f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodedSource, TheLastBlendIsKeptAndATwinOfAnotherSizeIsIgnored) {
    const DecodedSource s = with_twin(8, 4);
    // Pointers are compared: at both ends the stored picture itself comes back, with no blend made
    // and no copy taken.
    EXPECT_EQ(s.image_for(0), s.picture);
    EXPECT_EQ(s.image_for(1), s.twin->picture);
    const auto half = s.image_for(0.5);
    // 0.5004 * 1000 = 500.4 rounds to the key 500, so the blend made for 0.5 is handed out again.
    EXPECT_EQ(s.image_for(0.5004), half);  // 500 thousandths again
    EXPECT_EQ(s.twin->memo_key, 500u);
    // There is a single memo, so 0.25 replaces 0.5 in it. The test still holds the old blend
    // through half, so the new one cannot sit at the same address and the comparison means
    // something.
    EXPECT_NE(s.image_for(0.25), half);
    EXPECT_EQ(s.twin->memo_key, 250u);

    // A 4 x 4 twin does not fit the 8 x 4 picture pixel for pixel, so the plain picture is
    // returned even at amount 1, where no blending would be needed.
    const DecodedSource other = with_twin(4, 4);
    EXPECT_EQ(other.image_for(0.5), other.picture);
    EXPECT_EQ(other.image_for(1), other.picture);
}

// ---- loading ----

struct Calls {
    // Runs of the plain loader. The loaders hold the struct by shared pointer, so the test sees
    // the counts although SourceRef takes a copy of the File.
    int plain = 0;
    int pair = 0;
};

// The errors are compared whole, kind and message, so this one object serves both as the fake
// loader's answer and as the expected result.
const zorva::base::ErrorCause cannot_read{zorva::base::ErrorKind::Io, "cannot read /photos/a.nef"};

// Builds a file reference whose loaders never touch the disk. With plain_ok false the plain loader
// fails; with twin_back false the pair loader still succeeds but brings no twin. The plain pixels
// are 0.1 and the twin's 0.3, which tells them apart. No table of failed files is set, so each
// load reaches a loader.
SourceRef::File file_ref(std::shared_ptr<Calls> calls, bool plain_ok = true, bool twin_back = true) {
    SourceRef::File f;
    f.path = "/photos/a.nef";
    f.max_side = 512;
    f.loader = std::make_shared<const files::PlainLoader>(files::PlainLoader{
        [calls, plain_ok](const std::string&, std::uint64_t) -> std::expected<files::Loaded, zorva::base::ErrorCause> {
            ++calls->plain;
            if (!plain_ok) return std::unexpected(cannot_read);
            return files::Loaded{flat(6, 4, 0.1f), {}};
        }});
    f.pair_loader = std::make_shared<const files::PairLoader>(files::PairLoader{
        [calls, twin_back](const std::string&, std::uint64_t,
                           const files::DenoiseSpec&) -> std::expected<files::LoadedPair, zorva::base::ErrorCause> {
            ++calls->pair;
            files::LoadedPair p{flat(6, 4, 0.1f), std::nullopt, {}};
            if (twin_back) p.twin = flat(6, 4, 0.3f);
            return p;
        }});
    return f;
}

// The outer optional says whether the spec has a check at all, the inner expected what that check
// answers: yes, no or an error. An empty optional leaves spec.check unset, which is a different
// case from a check answering false.
files::DenoiseSpec spec_answering(std::optional<std::expected<bool, zorva::base::ErrorCause>> answer) {
    files::DenoiseSpec spec{"/lib/denoise/a.bnd", "key-a", {}};
    if (answer) spec.check = [answer] { return *answer; };
    return spec;
}

// The check decides the path. An error ends the load, false takes the plain loader, and true takes
// the pair loader and demands a twin. Without a check the pair loader runs too, but a missing twin
// is then accepted.
TEST(LoadSource, FileReferencesFollowTheDenoiseCheck) {
    {
        auto calls = std::make_shared<Calls>();
        auto f = file_ref(calls);
        const auto plain = SourceRef{f}.load_source();
        ASSERT_TRUE(plain);
        EXPECT_FALSE(plain->twin);
        EXPECT_TRUE(plain->info);
        EXPECT_EQ(calls->plain, 1);
    }
    {
        auto calls = std::make_shared<Calls>();
        auto f = file_ref(calls);
        const zorva::base::ErrorCause missing{zorva::base::ErrorKind::NotFound, "the denoise model is missing"};
        f.spec = spec_answering(std::unexpected(missing));
        EXPECT_EQ(SourceRef{f}.load_source().error(), missing);
        f.spec = spec_answering(false);
        EXPECT_FALSE(SourceRef{f}.load_source()->twin);
        // One call, made for the answer false: the check that failed before it ended the load
        // without running a loader.
        EXPECT_EQ(calls->plain, 1);
        EXPECT_EQ(calls->pair, 0);
        f.spec = spec_answering(true);
        const auto pair = SourceRef{f}.load_source();
        ASSERT_TRUE(pair && pair->twin);
        EXPECT_EQ(pair->twin->picture->pixels()[0].r, 0.3f);
        // Loading makes no blend; the memo is filled by image_for on the first amount between the
        // two ends.
        EXPECT_FALSE(pair->twin->memo);
        f.spec = spec_answering(std::nullopt);  // no check: the pair loader decides
        EXPECT_TRUE(SourceRef{f}.load_source()->twin);
        // One call for the check that said yes and one for the spec without a check.
        EXPECT_EQ(calls->pair, 2);
    }
    {
        auto calls = std::make_shared<Calls>();
        auto f = file_ref(calls, true, false);
        f.spec = spec_answering(true);
        // The check had said that the denoised picture is there, so a pair without a twin is an
        // error instead of a silent return to the plain picture.
        EXPECT_EQ(SourceRef{f}.load_source().error(),
                  (zorva::base::ErrorCause{zorva::base::ErrorKind::Corrupt,
                                           "the cached AI Denoise picture could not be read; clear the denoise cache "
                                           "and retry"}));
        f.spec = spec_answering(std::nullopt);
        const auto without = SourceRef{f}.load_source();
        ASSERT_TRUE(without);
        EXPECT_FALSE(without->twin);
    }
    // With no loader set, the load ends in an Unsupported error that names the path.
    SourceRef::File none;
    none.path = "/photos/b.jpg";
    EXPECT_EQ(SourceRef{none}.load_source().error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, "no decoder available for /photos/b.jpg"}));
}

// A file the loader failed on is answered from the table until the file changes (its size,
// its times); failures of memory or time, and files that cannot be looked at, are tried again.
TEST(LoadSource, AFileThatFailedIsReadAgainOnlyOnceItChanges) {
    const zorva_test::TempDir temp;
    const auto path = temp / "cut.jpg";
    // The stream is a temporary, closed at the end of the statement, so the new size is on disk
    // before the next load looks at the file. Each write replaces the whole content.
    const auto write = [&](std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; };
    // The space after \xD8 ends the hex escape; without it the c of "cut" would be read as another
    // hex digit.
    write("\xFF\xD8 cut");
    auto calls = std::make_shared<int>(0);
    const zorva::base::ErrorCause damaged{zorva::base::ErrorKind::Malformed, "malformed JPEG: no frame header"};
    // Shared with the loader, so the test can change the outcome between loads. An empty message
    // stands for success.
    auto answer = std::make_shared<zorva::base::ErrorCause>(damaged);
    SourceRef::File f;
    f.path = path.string();
    // Each load copies f into a new SourceRef; the shared pointer lets those copies use one table,
    // without which no failure would be remembered between loads.
    f.failed = std::make_shared<files::FailedFiles>();
    f.loader = std::make_shared<const files::PlainLoader>(files::PlainLoader{
        [calls, answer](const std::string&, std::uint64_t) -> std::expected<files::Loaded, zorva::base::ErrorCause> {
            ++*calls;
            if (!answer->message.empty()) return std::unexpected(*answer);
            return files::Loaded{flat(6, 4, 0.1f), {}};
        }});
    // f is captured by reference, so the later change of f.path reaches this helper.
    const auto load = [&] { return SourceRef{f}.load_source(); };
    // Answered from the table, of its kind.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(load().error(), damaged);
    EXPECT_EQ(*calls, 1);

    // 17 bytes in place of 6, so the change shows even if both writes fall within one tick of the
    // file's clock. The new failure is remembered in turn: two loads, one more call.
    write("\xFF\xD8 cut, then more");  // another size
    EXPECT_FALSE(load());
    EXPECT_FALSE(load());
    EXPECT_EQ(*calls, 2);
    // The size stays the same and the time moves back an hour: a different time is enough, it need
    // not be a newer one.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
    EXPECT_FALSE(load());
    EXPECT_FALSE(load());
    EXPECT_EQ(*calls, 3);

    // Mended: it loads, and a later failure is read again.
    write("\xFF\xD8 mended");
    answer->message.clear();
    EXPECT_TRUE(load());
    EXPECT_TRUE(load());
    // Two more calls for two loads, since successes are not kept in the table.
    EXPECT_EQ(*calls, 5);

    using zorva::base::ErrorKind;
    // The file stays untouched during these loads, so a remembered failure would show as fewer
    // than two new calls for a case.
    for (const zorva::base::ErrorCause& passing :
         {zorva::base::ErrorCause{ErrorKind::TooLarge,
                                  "limit exceeded: the raw decoder took longer than 1000 ms on this file"},
          zorva::base::ErrorCause{ErrorKind::TooLarge, "limit exceeded: out of memory"},
          zorva::base::ErrorCause{ErrorKind::TooLarge, "/p/cut.jpg: Cannot allocate memory"},
          zorva::base::ErrorCause{ErrorKind::Cancelled, "stopped"}}) {
        *answer = passing;
        const int before = *calls;
        EXPECT_EQ(load().error(), passing);
        EXPECT_EQ(load().error(), passing);
        EXPECT_EQ(*calls, before + 2) << passing.message;
    }

    *answer = damaged;
    // A file that does not exist has no size or times to remember it by, so even the lasting kind
    // of failure reaches the loader on both loads.
    f.path = (temp / "gone.jpg").string();
    const int before = *calls;
    EXPECT_FALSE(load());
    EXPECT_FALSE(load());
    EXPECT_EQ(*calls, before + 2);
}

// 1000 x 500 fitted into 512 keeps its proportions and becomes 512 x 256. The twin is dropped
// because it would no longer match the reduced picture, while the info is carried over.
TEST(LoadSource, AFittedCopyIsBoxedDownWithoutItsTwin) {
    DecodedSource big = with_twin(8, 4);
    big.picture = shared(flat(1000, 500, 0.5f));
    big.info = zorva::pipeline::SourceInfo{};
    big.info->as_shot_temp = 4000;
    const auto fitted = SourceRef{SourceRef::Fitted{big, 512}}.load_source();
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->picture->width(), 512u);
    EXPECT_EQ(fitted->picture->height(), 256u);
    EXPECT_FALSE(fitted->twin);
    EXPECT_EQ(fitted->info->as_shot_temp, 4000);
    EXPECT_NEAR(fitted->picture->pixels()[100].b, 0.5f, 1e-6);
    // Already small enough: the same pictures.
    const auto kept = SourceRef{SourceRef::Fitted{big, 2000}}.load_source();
    // The longer side, 1000, is within 2000, so the same picture pointer comes back and the twin
    // may stay.
    EXPECT_EQ(kept->picture, big.picture);
    EXPECT_TRUE(kept->twin);
    const auto cached = SourceRef{SourceRef::Cached{big}}.load_source();
    EXPECT_EQ(cached->picture, big.picture);
}

// ---- smart previews ----

std::vector<std::uint8_t> jpeg_of(std::uint32_t w, std::uint32_t h, std::uint8_t v) {
    // Three samples a pixel; the width is widened to size_t first so that the product is not
    // worked out in 32 bits.
    const std::vector<std::uint8_t> samples(std::size_t{w} * h * 3, v);
    return *zorva::codecs::jpeg::encode_baseline({samples, w, h, 3}, 97);
}

// Writes the layout the reader expects: a line with the magic, a line of JSON and then the JPEG
// bytes up to the end of the file. The header is taken as it is, so a test can pass a bad one.
void write_smart(const std::filesystem::path& path, std::string_view header, const std::vector<std::uint8_t>& body) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << "BNSP1\n" << header << '\n';
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}

TEST(SmartPreview, ValidityReadsTheHeaderAndBothEndsOfTheJpeg) {
    const zorva_test::TempDir temp;
    const auto jpeg = jpeg_of(16, 8, 255);
    struct Case {
        const char* name;
        std::string header;
        std::vector<std::uint8_t> body;
        bool valid;
    };
    auto cut = jpeg;
    // Removes the end-of-image marker, the last two bytes of a JPEG, while the start stays good.
    cut.resize(cut.size() - 10);
    // Width and height must be whole numbers above zero, so 16.0 is refused although it equals 16.
    // Further keys do no harm, as the first case shows. The last header is sound JSON but 4113
    // bytes long, and is refused for its length alone.
    const Case cases[] = {
        {"complete", R"({"enc":2,"h":8,"look_version":9,"scale":2.0,"w":16})", jpeg, true},
        {"float_width", R"({"h":8,"w":16.0})", jpeg, false},
        {"zero_height", R"({"h":0,"w":16})", jpeg, false},
        {"no_jpeg_start", R"({"h":8,"w":16})", std::vector<std::uint8_t>(jpeg.begin() + 2, jpeg.end()), false},
        {"cut_short", R"({"h":8,"w":16})", cut, false},
        {"bad_json", R"({"h":8,"w":16)", jpeg, false},
        {"header_too_long", R"({"h":8,"w":16,"pad":")" + std::string(4090, 'x') + "\"}", jpeg, false},
    };
    for (const Case& c : cases) {
        const auto path = temp / (std::string(c.name) + ".bnsp");
        write_smart(path, c.header, c.body);
        EXPECT_EQ(ze::smart::is_valid(path), c.valid) << c.name;
    }
    EXPECT_FALSE(ze::smart::is_valid(temp / "missing.bnsp"));

    // The stored values times the scale.
    const auto loaded = ze::smart::load(temp / "complete.bnsp");
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->info);
    EXPECT_EQ(loaded->picture->width(), 16u);
    // Samples of 255 decode to 1.0 and the header's scale of 2.0 doubles them, so values above 1
    // survive. The tolerance leaves room for JPEG loss.
    EXPECT_NEAR(loaded->picture->pixels()[0].r, 2.0f, 0.01f);
    // These bytes end before the magic is complete. The next input has the magic but no line feed
    // after its header, so the start of the JPEG cannot be found, and it gets the other message.
    EXPECT_EQ(ze::smart::decode(std::vector<std::uint8_t>{'B', 'N', 'S', 'P'}).error().message, "not a smart preview");
    const std::string no_lf = "BNSP1\n{\"w\":1}";
    EXPECT_EQ(
        ze::smart::decode(std::span(reinterpret_cast<const std::uint8_t*>(no_lf.data()), no_lf.size())).error().message,
        "bad smart preview");
}

// The smart preview is tried only after the file itself has failed. If it fails as well, the
// message joins both failures but the kind stays that of the file.
TEST(SmartPreview, AnUnreadableFileFallsBackToAValidSmartPreview) {
    const zorva_test::TempDir temp;
    const auto good = temp / "good.bnsp";
    write_smart(good, R"({"h":8,"w":16})", jpeg_of(16, 8, 128));
    auto calls = std::make_shared<Calls>();
    auto f = file_ref(calls, false);
    EXPECT_EQ(SourceRef{f}.load_source().error(), cannot_read);
    f.smart_path = good.string();
    const auto smart = SourceRef{f}.load_source();
    ASSERT_TRUE(smart) << smart.error();
    EXPECT_EQ(smart->picture->width(), 16u);

    // Valid by its ends, but not a picture inside.
    const auto broken = temp / "broken.bnsp";
    // Starts with FF D8 and ends with FF D9, which is what the validity check looks at, so the
    // failure only comes when the picture is decoded.
    write_smart(broken, R"({"h":8,"w":16})", {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9});
    f.smart_path = broken.string();
    const auto both = SourceRef{f}.load_source();
    ASSERT_FALSE(both);
    EXPECT_TRUE(both.error().message.starts_with("cannot read /photos/a.nef; smart preview: ")) << both.error();
    EXPECT_EQ(both.error().kind, cannot_read.kind) << "the file's own failure is told";

    // A checked denoised picture must not be stood in for.
    f.smart_path = good.string();
    // The check's false leads to the plain loader, which fails; the error comes back unchanged
    // even though a good smart preview is set.
    f.spec = spec_answering(false);
    EXPECT_EQ(SourceRef{f}.load_source().error(), cannot_read);
}

// ---- choosing a source reference ----

struct Choosing : testing::Test {
    ze::MediaCache media;
    ze::SourceCache sources;
    zm::Photo photo = samples::photo(1);
    std::set<std::string> present;  // what the availability check finds

    void SetUp() override {
        // The check reads present at each call, so a test can take files on and off line by
        // assigning the set between two choices.
        media.availability() = ze::Availability([this](std::string_view p) { return present.contains(std::string(p)); });
        // Enough for choosing a reference; these tests do not load a photo's file through it.
        media.plain_loader = std::make_shared<const files::PlainLoader>();
    }
};

// A cached Preview answers a request for that level directly and one for a Thumbnail by being
// fitted to 512. A denoise spec for the photo or a false last argument turns this off and leads
// back to the file.
TEST_F(Choosing, CachedSourcesComeFirstAndThumbnailsAreCutFromPreviews) {
    EXPECT_TRUE(
        std::holds_alternative<SourceRef::File>(media.source_ref_with(sources, photo, Level::Preview, true).value));
    DecodedSource preview;
    preview.picture = shared(flat(2000, 1000, 0.3f));
    sources.insert_source(PhotoId{1}, Level::Preview, preview);
    EXPECT_TRUE(media.source_ref_with(sources, photo, Level::Preview, true).is_plain_cached());
    const auto thumb = media.source_ref_with(sources, photo, Level::Thumbnail, true);
    ASSERT_TRUE(std::holds_alternative<SourceRef::Fitted>(thumb.value));
    EXPECT_EQ(std::get<SourceRef::Fitted>(thumb.value).max_side, 512u);
    // Not when the photo has a denoised picture, nor when the cache may not be used.
    sources.denoise_index.specs[PhotoId{1}] = {"/d/1", "k", {}};
    EXPECT_TRUE(
        std::holds_alternative<SourceRef::File>(media.source_ref_with(sources, photo, Level::Thumbnail, true).value));
    const auto fresh = media.source_ref_with(sources, photo, Level::Preview, false);
    ASSERT_TRUE(std::holds_alternative<SourceRef::File>(fresh.value));
    // The 2000 x 1000 preview is still cached here, so it is the false argument alone that asks
    // for the file again, at the Preview limit of 2560.
    EXPECT_EQ(std::get<SourceRef::File>(fresh.value).max_side, 2560u);
    // Without a pair loader no spec is attached.
    EXPECT_FALSE(std::get<SourceRef::File>(fresh.value).spec);
    // The spec was in the index before; it is attached only now that there is a loader able to use
    // it.
    media.pair_loader = std::make_shared<const files::PairLoader>();
    const auto paired = media.source_ref_with(sources, photo, Level::Full, false);
    EXPECT_EQ(std::get<SourceRef::File>(paired.value).spec->key, "k");
    EXPECT_EQ(std::get<SourceRef::File>(paired.value).max_side, files::FULL_SIZE);
}

TEST_F(Choosing, AnOfflinePhotoLoadsFromItsSmartPreviewInEitherLayout) {
    sources.smart_previews_dir = "/lib/Smart Previews";
    const auto sharded = ze::smart::sharded_file_path(*sources.smart_previews_dir, photo).string();
    const auto flat_path = ze::smart::flat_file_path(*sources.smart_previews_dir, photo).string();
    EXPECT_EQ(std::filesystem::path(sharded).filename().string().size(), 37u);
    // The sharded layout puts a file in a folder named after the first two characters of its file
    // name.
    EXPECT_EQ(std::filesystem::path(sharded).parent_path().filename().string(),
              std::filesystem::path(sharded).filename().string().substr(0, 2));

    // Online: the file, with the (flat, as nothing is there) smart preview to fall back on.
    present = {"/p/1.jpg"};
    auto online = media.source_ref_with(sources, photo, Level::Preview, true);
    EXPECT_EQ(std::get<SourceRef::File>(online.value).smart_path, flat_path);
    // Offline with only the older flat file.
    present = {flat_path};
    auto offline = media.source_ref_with(sources, photo, Level::Preview, true);
    ASSERT_TRUE(std::holds_alternative<SourceRef::Smart>(offline.value));
    EXPECT_EQ(std::get<SourceRef::Smart>(offline.value).path, flat_path);
    // With both layouts present the sharded file wins over the flat one.
    present = {flat_path, sharded};
    EXPECT_EQ(std::get<SourceRef::Smart>(media.source_ref_with(sources, photo, Level::Preview, true).value).path,
              sharded);
    // Offline without any smart preview: the file, which will fail to load.
    present = {};
    EXPECT_TRUE(
        std::holds_alternative<SourceRef::File>(media.source_ref_with(sources, photo, Level::Preview, true).value));
}

TEST_F(Choosing, DemoScenesArePaintedAtTheLevelsSide) {
    auto demo = zm::Photo::create(PhotoId{2}, zm::Source::demo(4), "d.jpg", "JPG", 6000, 4000, "2026-09-28T09:30:00");
    const auto full = media.source_ref_with(sources, demo, Level::Full, true);
    ASSERT_TRUE(std::holds_alternative<SourceRef::Demo>(full.value));
    // Full takes the longer side of the photo's 6000 x 4000, while Preview keeps to its own 2560.
    EXPECT_EQ(std::get<SourceRef::Demo>(full.value).max_side, 6000u);
    EXPECT_EQ(std::get<SourceRef::Demo>(full.value).scene.number, 4u);
    EXPECT_EQ(std::get<SourceRef::Demo>(media.source_ref_with(sources, demo, Level::Preview, true).value).max_side,
              2560u);
    // A reference is made even for a scene number that does not exist; the failure comes when it
    // is loaded.
    const auto unknown = media.origin_ref(zm::Source::demo(99), 512);
    EXPECT_EQ(unknown.load_source().error().message, "no decoder available for demo:99");
    // Taken back before it was painted: cancelled, which a render takes as a stop.
    const zorva::base::CancelFlag stop{true};
    // Scene 4 is one that can be painted, so the flag, already set before the call, is the only
    // reason to fail.
    const auto taken_back = media.origin_ref(zm::Source::demo(4), 17).load_source(&stop);
    ASSERT_FALSE(taken_back);
    EXPECT_EQ(taken_back.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Cancelled, "cancelled"}));
}

// The salt is 0 unless the photo has a spec in the index and its settings use denoise, so photos
// without denoise in use share the value 0.
TEST(DenoiseSalt, OnlyForAPhotoWithADenoisedPictureInUse) {
    ze::SourceCache sources;
    zorva::develop::settings::DevelopSettings doc;
    EXPECT_EQ(sources.denoise_salt(PhotoId{1}, doc), 0u);
    sources.denoise_index.specs[PhotoId{1}] = {"/d/1", "k1", {}};
    sources.denoise_index.specs[PhotoId{3}] = {"/d/3", "k3", {}};
    EXPECT_EQ(sources.denoise_salt(PhotoId{1}, doc), 0u);
    doc.enhance().denoise = 30;
    const auto salt = sources.denoise_salt(PhotoId{1}, doc);
    // The lowest bit is set, so a salt in use can never equal the 0 that means no denoise.
    EXPECT_EQ(salt & 1, 1u);
    // Same settings, but another spec: the salt depends on more than the amount.
    EXPECT_NE(sources.denoise_salt(PhotoId{3}, doc), salt);
    EXPECT_EQ(sources.denoise_salt(PhotoId{2}, doc), 0u);
    // Photo 2 was asked about just before and is not listed, so looking up a salt adds no entry to
    // the index.
    EXPECT_EQ(sources.denoise_index.ids(), (std::vector<PhotoId>{PhotoId{1}, PhotoId{3}}));
}

}  // namespace
