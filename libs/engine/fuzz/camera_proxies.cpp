// libFuzzer target over the fit proxies: any bytes that decode as a raw are made into proxies
// as a DNG, as a turned CR3 and with a lens geometry, with the preview taken from the same
// bytes. Every answer must be a value or nothing (no exception, no crash), and proxies that
// exist must be two images of one size with one clip flag per pixel.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "zorva/engine/develop/camera_preview/proxies.h"
#include "zorva/raw/probe.h"

namespace {

namespace cp = zorva::engine::camera_preview;
namespace lk = zorva::looks;

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    auto raw = zorva::raw::decode_with(bytes, false, std::uint64_t{64} << 20);
    if (!raw) return 0;
    zorva::raw::color::CameraTransform transform;
    transform.gains = {2.0f, 1.0f, 1.5f};
    const lk::LensGeometry lens{{1.02, -0.01, 0.005, 0, 0, 0}, 0.48, 0.53};
    for (int variant = 0; variant < 3; ++variant) {
        if (variant == 1) {
            raw->format = zorva::raw::RawFormat::Cr3;
            raw->orientation = zorva::base::Orientation::Rotate90;
        }
        const auto p = cp::proxies(*raw, bytes, transform, 96, variant == 2 ? std::optional(lens) : std::nullopt,
                                   variant == 2 ? 0.9 : 0.0);
        if (!p) continue;
        check(p->raw_proxy.width() == p->preview_proxy.width() && p->raw_proxy.height() == p->preview_proxy.height());
        check(p->clipped.size() == p->raw_proxy.pixels().size());
        check(p->raw_proxy.width() <= 96 && p->raw_proxy.height() <= 96);
    }
    return 0;
}
