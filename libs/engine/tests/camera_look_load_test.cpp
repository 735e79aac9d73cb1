// A Sony raw without a colour matrix of its own (its matrix comes from the raw library's
// camera table) loaded through the session's media cache renders with the camera look fitted
// to its embedded preview: the source carries the look's tone.

#include <gtest/gtest.h>

#include <filesystem>

#include "camera_look_fixture.h"
#include "engine_samples.h"
#include "zorva/engine/camera_preview.h"
#include "zorva/engine/lens_profiles.h"
#include "zorva/engine/session.h"
#include "zorva/meta/extract.h"
#include "zorva/tiff/writer.h"

namespace camera_look_load {
namespace {

namespace fs = std::filesystem;
namespace cp = zorva::engine::camera_preview;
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

TEST(CameraLookLoad, AMakerRawFromTheMediaCacheRendersWithItsLook) {
    const zorva_test::TempDir dir;
    const auto sensor = fx::sensor(768, 512, {0, 0, 768, 512});
    const auto file = sony_raw(sensor, fx::preview_jpeg(384, 256, 0, 0, 1, 1, dir, 92));
    const fs::path path = dir / "DSC00001.ARW";
    zorva_test::write_file(path, file);

    auto raw = zorva::raw::decode(file);
    ASSERT_TRUE(raw) << raw.error().message();
    ASSERT_EQ(raw->format, zorva::raw::RawFormat::Arw);
    ASSERT_TRUE(raw->color.color_matrix2) << "the raw library's camera table gives the matrix";
    const auto lens = zorva::engine::lens_profiles::for_raw(raw->info(), [&] { return zorva::meta::extract(file); });
    const auto expected = cp::starting_colour(*raw, file, cp::lens_geometry(raw->opcodes3), lens);
    ASSERT_TRUE(expected.look) << "the preview fits";

    zorva::engine::Session s = zorva::engine::Session().with_fs();
    const auto probed = s.media.prober->call(path.string());
    ASSERT_TRUE(probed) << probed.error().message;
    auto photo = zm::Photo::create(zm::PhotoId{1}, zm::Source::file(path.string()), path.filename().string(),
                                   probed->format, probed->width, probed->height, "2026-12-30T04:00:00");
    photo.content_hash = probed->content_hash;
    photo.file_size = probed->file_size;
    samples::add(s, photo);
    const auto picture = s.source_now(zm::PhotoId{1}, zorva::engine::Level::Preview);
    ASSERT_TRUE(picture) << picture.error().message;
    const auto info = s.source_info(zm::PhotoId{1});
    ASSERT_TRUE(info.camera_tone);
    EXPECT_EQ(*info.camera_tone, expected.look->tone);
}

}  // namespace
}  // namespace camera_look_load
