// A Sony raw without a colour matrix of its own (its matrix comes from the raw library's
// camera table) loaded through the session's media cache renders with the camera look fitted
// to its embedded preview: the source carries the look's tone. The render keys change with the
// camera profiles in effect.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>


#include "camera_look_fixture.h"
#include "engine_samples.h"
#include "rerun_child.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/develop/camera_profiles.h"
#include "zorva/engine/files/fs.h"
#include "zorva/engine/files/look_memo.h"
#include "zorva/engine/render/keys.h"
#include "zorva/engine/develop/camera_preview.h"
#include "zorva/engine/develop/lens_profiles.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/meta/extract.h"
#include "zorva/tiff/writer.h"

namespace camera_look_load {
namespace {

namespace fs = std::filesystem;
namespace cp = zorva::engine::camera_preview;
namespace lk = zorva::looks;
namespace fx = camera_proxy_fixture;
namespace zm = zorva::catalog::model;
using zorva::tiff::Value;

// A plain Sony TIFF raw: 16-bit RGGB strips, the make and model, and the preview after it.
fx::Blob sony_raw(const fx::Sensor& s, const fx::Blob& jpeg) {
    zorva::tiff::IfdBuilder ifd;
    ifd.set(254, Value::Long{{0}});
    ifd.set(256, Value::Long{{static_cast<std::uint32_t>(s.width)}});
    ifd.set(257, Value::Long{{static_cast<std::uint32_t>(s.height)}});
    ifd.set(258, Value::Short{{16}}).set(259, Value::Short{{1}}).set(262, Value::Short{{32803}});
    ifd.set(271, Value::Ascii{"SONY"}).set(272, Value::Ascii{"ILCE-7M4"}).set(277, Value::Short{{1}});
    ifd.set(33421, Value::Short{{2, 2}}).set(33422, Value::Byte{{0, 1, 1, 2}});
    fx::Blob samples;
    for (const std::uint16_t v : s.samples) fx::put_u16(samples, v);
    ifd.set_image(zorva::tiff::StripData{static_cast<std::uint32_t>(s.height), {samples}});
    auto tiff = zorva::tiff::TiffWriter{}.write({ifd});
    EXPECT_TRUE(tiff);
    return tiff ? fx::with_preview(std::move(*tiff), jpeg) : fx::Blob{};
}

// The Sony raw written as `name` in `dir`.
fs::path write_sony_raw(const zorva_test::TempDir& dir, const char* name, fx::Blob* bytes = nullptr) {
    const auto sensor = fx::sensor(768, 512, {0, 0, 768, 512});
    const auto file = sony_raw(sensor, fx::preview_jpeg(384, 256, 0, 0, 1, 1, dir, 92));
    const fs::path path = dir / name;
    zorva_test::write_file(path, file);
    if (bytes) *bytes = file;
    return path;
}

// The file as photo 1 of the session's library, as an import probes it.
void add_photo(zorva::engine::Session& s, const fs::path& path) {
    const auto probed = s.media.prober->call(path.string());
    ASSERT_TRUE(probed) << probed.error().message;
    auto photo = zm::Photo::create(zm::PhotoId{1}, zm::Source::file(path.string()), path.filename().string(),
                                   probed->format, probed->width, probed->height, "2026-12-30T04:00:00");
    photo.content_hash = probed->content_hash;
    photo.file_size = probed->file_size;
    samples::add(s, photo);
}

void set_mtime(const fs::path& p, std::int64_t seconds) {
    const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST(CameraLookLoad, AMakerRawFromTheMediaCacheRendersWithItsLook) {
    const zorva_test::TempDir dir;
    fx::Blob file;
    const fs::path path = write_sony_raw(dir, "DSC00001.ARW", &file);

    auto raw = zorva::raw::decode(file);
    ASSERT_TRUE(raw) << raw.error().message();
    ASSERT_EQ(raw->format, zorva::raw::RawFormat::Arw);
    ASSERT_TRUE(raw->color.color_matrix2) << "the raw library's camera table gives the matrix";
    const auto lens = zorva::engine::lens_profiles::for_raw(raw->info(), [&] { return zorva::meta::extract(file); });
    const auto expected = cp::starting_colour(*raw, file, lk::lens_geometry(raw->opcodes3), lens);
    ASSERT_TRUE(expected.look) << "the preview fits";

    zorva::engine::Session s = zorva::engine::Session().with_fs();
    add_photo(s, path);
    const auto picture = zorva::engine::PhotoSources{s}.source_now(zm::PhotoId{1}, zorva::engine::Level::Preview);
    ASSERT_TRUE(picture) << picture.error().message;
    const auto info = zorva::engine::SourceFacts{s}.source_info(zm::PhotoId{1});
    ASSERT_TRUE(info.camera_tone);
    EXPECT_EQ(*info.camera_tone, expected.look->tone);
}

// The look is fitted once per file: the session's thumbnail and preview loads share one kept
// result, and a load with it kept takes it as it is (a kept result without a look loads with
// no look, where a fit would find one again). A changed file is fitted anew.
TEST(CameraLookLoad, TheLookIsFittedOncePerFileUntilTheFileChanges) {
    const zorva_test::TempDir dir;
    const fs::path path = write_sony_raw(dir, "DSC00002.ARW");
    zorva::engine::Session s = zorva::engine::Session().with_fs();
    add_photo(s, path);
    const auto& memo = *s.library.sources.looks;
    ASSERT_TRUE(zorva::engine::PhotoSources{s}.source_now(zm::PhotoId{1}, zorva::engine::Level::Thumbnail));
    ASSERT_TRUE(zorva::engine::PhotoSources{s}.source_now(zm::PhotoId{1}, zorva::engine::Level::Preview));
    EXPECT_EQ(memo.size(), 1u) << "both loads share the file's one fit";

    namespace zf = zorva::engine::files;
    const auto stamp = zf::FileStamp::of(path.string());
    ASSERT_TRUE(stamp);
    const zf::LookKey key{path.string(), *stamp, zorva::engine::camera_profiles::cache_key()};
    auto kept = memo.find(key);
    ASSERT_TRUE(kept && kept->start.look) << "kept under the file as it is";

    const auto loader = zf::fs_hooks().loader;
    zf::LookMemo mine;
    const auto fitted = loader->call_remembering(path.string(), 256, mine);
    ASSERT_TRUE(fitted) << fitted.error().message;
    ASSERT_TRUE(fitted->info.camera_tone) << "a fit finds the look";
    kept->start.look.reset();
    mine.keep(key, *kept);
    const auto recalled = loader->call_remembering(path.string(), 256, mine);
    ASSERT_TRUE(recalled) << recalled.error().message;
    EXPECT_FALSE(recalled->info.camera_tone) << "the kept result is taken: no fit again";

    set_mtime(path, 1'700'000'000);
    const auto changed = loader->call_remembering(path.string(), 256, mine);
    ASSERT_TRUE(changed) << changed.error().message;
    EXPECT_TRUE(changed->info.camera_tone) << "a changed file is fitted again";
}

// A DNG conversion after the photo was loaded takes the load's fit (the raw has no lens data, so
// the two fits are one): its DNG has the bytes of a conversion that fits for itself, and a kept
// fit changed in the memo is what the next conversion declares, where a fit would not be.
TEST(CameraLookLoad, ADngConversionTakesTheFitTheLoadKept) {
    const zorva_test::TempDir dir;
    const fs::path path = write_sony_raw(dir, "DSC00003.ARW");
    zorva::engine::Session s = zorva::engine::Session().with_fs();
    add_photo(s, path);
    ASSERT_TRUE(zorva::engine::PhotoSources{s}.source_now(zm::PhotoId{1}, zorva::engine::Level::Thumbnail));
    auto& memo = *s.library.sources.looks;
    ASSERT_EQ(memo.size(), 1u);
    namespace cv = zorva::engine::cmd::convert;
    const auto converted = [&](zorva::engine::files::LookMemo* looks) {
        const auto written = cv::write_dng_with(path, std::string(), cv::lossless_dng, looks);
        EXPECT_TRUE(written) << (written ? "" : written.error().message);
        const auto bytes = written ? zorva_test::read_file(*written) : std::vector<std::uint8_t>{};
        if (written) fs::remove(*written);
        return bytes;
    };
    const auto plain = converted(nullptr);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(converted(&memo), plain) << "the load's fit gives the conversion's bytes";
    EXPECT_EQ(memo.size(), 1u) << "no second fit kept beside the load's";

    namespace zf = zorva::engine::files;
    const auto recall = zf::recall_for(path.string(), memo);
    ASSERT_TRUE(recall);
    auto kept = memo.find(recall->key);
    ASSERT_TRUE(kept && kept->start.look);
    kept->start.look.reset();
    memo.keep(recall->key, *kept);
    EXPECT_NE(converted(&memo), plain) << "the kept fit is taken as it is";
}

// ---- the render keys and the camera profiles in effect, in child processes (read once a run)

constexpr const char* KEYS_CHILD = "ZORVA_LOOK_KEYS_CHILD";

// The profiles' key, then the thumbnail, view and variant keys of one photo's settings.
TEST(CameraLookLoadChild, Keys) {
    if (!std::getenv(KEYS_CHILD)) return;  // only in a child run
    namespace rk = zorva::engine::render_keys;
    const std::string source = "sha:0123";
    std::fprintf(stderr, "keys %016llx %s %s %s\n",
                 static_cast<unsigned long long>(zorva::engine::camera_profiles::cache_key()),
                 rk::thumbnail_key(source, 77, 256, 0).to_hex().c_str(), rk::view_key(source, 77, false).to_hex().c_str(),
                 rk::variant_key(source, 77, 1024).to_hex().c_str());
}

std::vector<std::string> keys_with(const std::optional<std::string>& profiles) {
    const auto run = zorva_test::rerun_in_child("CameraLookLoadChild.Keys",
                                                {{KEYS_CHILD, "1"}, {"ZORVA_CAMERA_PROFILES", profiles}}, 2);
    EXPECT_TRUE(run.ok) << run.text;
    const auto at = run.text.find("keys ");
    if (at == std::string::npos) return {};
    std::istringstream line(run.text.substr(at + 5, run.text.find('\n', at) - at - 5));
    std::vector<std::string> out;
    for (std::string k; line >> k;) out.push_back(k);
    return out;
}

TEST(CameraLookLoad, RenderKeysFollowTheCameraProfilesKey) {
    const zorva_test::TempDir dir;
    // A user profile for the model, beside the built-in ones.
    zorva_test::write_text(dir / "ILCE-7M4.json",
                           R"({"version": 1, "model": "ILCE-7M4", "files": 7, "samples": 1000, )"
                           R"("matrix": [[1.1, 0, 0], [0, 1, 0], [0, 0.2, 0.9]]})");
    const auto built_in = keys_with(std::nullopt), user = keys_with(dir.path().string()), again = keys_with(dir.path().string());
    ASSERT_EQ(built_in.size(), 4u);
    ASSERT_EQ(user.size(), 4u);
    ASSERT_NE(built_in[0], user[0]) << "the profiles in effect differ";
    for (std::size_t k = 1; k < 4; ++k) EXPECT_NE(built_in[k], user[k]) << "render key " << k;
    EXPECT_EQ(again, user) << "the same profiles give the same keys";
}

}  // namespace
}  // namespace camera_look_load
