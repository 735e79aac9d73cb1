// libFuzzer target over the frame loader: any bytes, as a raw file or a rendered image, full
// size and fitted (which takes the cheap demosaic), with and without the orientation applied.
// Every answer must be a frame or a read error; a frame must be consistent with itself.
//
// Seeds (fuzz/corpus/frame): a 16 x 12 DNG with lens opcodes, a JPEG with an EXIF orientation
// and a PNG, made by tests/py/make_frames.py at that size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "zorva/merge/frame.h"
#include "zorva/raw/color_data.h"
#include "zorva/raw/raw_image.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// A colour source that changes what it is given, as the engine's may.
std::optional<zorva::raw::ColorData> touched(zorva::raw::RawImage& image, std::span<const std::uint8_t>) {
    auto c = image.color;
    c.baseline_exposure += 0.5;
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (int variant = 0; variant < 3; ++variant) {
        const auto side = variant == 0 ? std::nullopt : std::optional<std::uint64_t>(variant == 1 ? 64 : 7);
        auto frame = zorva::merge::frame::load_frame_with(bytes, side, variant == 2,
                                                          variant == 1 ? touched : zorva::merge::frame::ColorSource{});
        if (!frame) {
            check(frame.error().message().starts_with("could not read a photo: "));
            continue;
        }
        check(!side || (frame->image.width() <= *side && frame->image.height() <= *side));
        check(frame->clip > 0 && frame->clip <= 1.0f);
        for (const auto& p : frame->image.pixels())
            if (frame->is_raw) check(p.r >= 0 && p.g >= 0 && p.b >= 0);
        if (!frame->is_raw) check(frame->opcodes.empty() && !frame->wb_multipliers);
        frame->orient();
        check(frame->orientation == zorva::base::Orientation::Normal);
    }
    return 0;
}
