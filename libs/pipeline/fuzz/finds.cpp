// libFuzzer target over the finds on pictures: dust::detect and blemish::detect on random 8-bit
// pictures (faces anywhere, of any size, also far outside the picture or undefined), and
// redeye::detect, resolve and apply on random float pictures and records (any bit pattern).
// Nothing may crash, read out of bounds or convert a float out of range.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zorva/pipeline/blemish.h"
#include "zorva/pipeline/dust.h"
#include "zorva/pipeline/redeye.h"

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    template <class T>
    T bits() {
        std::uint8_t b[sizeof(T)];
        for (auto& v : b) v = byte();
        T out;
        std::memcpy(&out, b, sizeof out);
        return out;
    }
    // Mostly a plain fraction near the picture, sometimes any double at all.
    double coordinate() {
        const std::uint8_t kind = byte();
        if (kind < 200) return (static_cast<double>(bits<std::uint16_t>()) - 16384.0) / 32768.0;
        return bits<double>();
    }
};

zorva::raster::Rgba8Image picture8(Reader& in) {
    const std::size_t w = 1 + in.byte() % 160, h = 1 + in.byte() % 160;
    const std::uint8_t shade = in.byte();
    zorva::raster::PixelVec<zorva::raster::Rgba8> px(w * h);
    for (auto& p : px) {
        const std::uint8_t v = in.size > 0 ? in.byte() : shade;
        p = {v, static_cast<std::uint8_t>(v ^ shade), static_cast<std::uint8_t>(v + shade), 255};
    }
    return zorva::raster::Rgba8Image(w, h, std::move(px));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorva::pipeline;
    Reader in{data, size};
    const std::uint8_t what = in.byte() % 3;
    if (what == 0) {
        const auto picture = picture8(in);
        (void)dust::detect(picture, in.bits<float>());
    } else if (what == 1) {
        std::vector<blemish::FaceBox> faces(in.byte() % 4);
        for (auto& f : faces) {
            f.rect = {in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
            for (auto& l : f.landmarks) l = {in.coordinate(), in.coordinate()};
            if (in.byte() & 1) f.rect.x1 = f.rect.x0 + 1.2;  // wide enough to be looked at
        }
        const float sensitivity = in.bits<float>();
        const auto picture = picture8(in);
        (void)blemish::detect(picture, faces, sensitivity);
    } else {
        const std::size_t w = 1 + in.byte() % 64, h = 1 + in.byte() % 64;
        const auto orientation = static_cast<zorva::geom::Orientation>(in.byte() % 8);
        std::vector<zorva::develop::settings::RedEye> eyes(1 + in.byte() % 3);
        for (auto& e : eyes) {
            e.center = {in.coordinate(), in.coordinate()};
            e.rx = in.coordinate();
            e.ry = in.coordinate();
            e.pupil_size = in.bits<double>();
            e.darken = in.bits<double>();
            e.pet = in.byte() & 1;
            if (in.byte() & 1) e.catchlight = zorva::geom::Point{in.coordinate(), in.coordinate()};
        }
        zorva::pipeline::geometry::Frame frame;
        frame.ow = in.byte() & 1 ? in.bits<double>() : static_cast<double>(w);
        frame.oh = in.byte() & 1 ? in.bits<double>() : static_cast<double>(h);
        const double scale = in.byte() & 1 ? in.bits<double>() : static_cast<double>(std::max(w, h));
        const zorva::geom::Affine to_out{in.coordinate() * 64, 0, 0, in.coordinate() * 64, in.coordinate(),
                                         in.coordinate()};
        zorva::raster::PixelVec<zorva::raster::Rgb> px(w * h);
        for (auto& p : px) p = {in.bits<float>(), in.bits<float>(), in.bits<float>()};
        zorva::raster::RgbImage source(w, h, std::move(px));
        const auto prepared = redeye::resolve(eyes, source, orientation, frame, to_out, scale);
        redeye::apply(source, prepared);
    }
    return 0;
}
